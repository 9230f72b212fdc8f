// Printing: the date line, the page frame (font fitting, header, cells, graphic box) on an
// image, and the single line profile view's page printed to PDF through the print commands.
#include <QCheckBox>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "CmdTarget.h"
#include "GraphSettingDlg.h"
#include "GraphWnd2D.h"
#include "Histogram.h"
#include "ImagePrintPage.h"
#include "Meas2DGraphView.h"
#include "ViewCommands.h"
#include "ViewPrint.h"
#include "VornDevice.h"
#include "view_fixture.h"

namespace {

// Takes the calendar values as people write them; std::tm counts years from 1900 and months from
// 0, so December 2026 is stored as tm_year 126 and tm_mon 11. The weekday, day of the year and
// daylight saving fields stay 0.
std::tm Time(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// The cases sit on the turns of the twelve-hour clock: hour 0 prints as 12 AM, 11 stays AM, 12 is
// already PM and 15 becomes 3 PM. The two blanks before the time and the one after AM or PM belong
// to the text, and the page tests below look the date up with exactly these blanks.
TEST(PrintDate, DropsLeadingZerosAndUsesTwelveHours) {
    const struct {
        std::tm time;
        const char* text;
    } cases[] = {{Time(2026, 12, 5, 15, 7, 9), "Dec 5, 2026  3:7:9 PM "},
                 {Time(2027, 1, 31, 0, 0, 0), "Jan 31, 2027  12:0:0 AM "},
                 {Time(2027, 6, 10, 12, 30, 45), "Jun 10, 2027  12:30:45 PM "},
                 {Time(2027, 9, 1, 11, 59, 5), "Sep 1, 2027  11:59:5 AM "}};
    for (const auto& c : cases) EXPECT_EQ(FormatPrintDate(c.time), c.text);
}

// Fixes the print clock so that the date line has a known text, and records what the pages print.
// The clock is set through a free function and would stay fixed for later tests, so the destructor
// hands back an empty one.
class PageFrameTest : public ::testing::Test {
protected:
    PageFrameTest() {
        SetPrintClock([] { return Time(2026, 12, 5, 15, 7, 9); });
    }
    ~PageFrameTest() override { SetPrintClock({}); }
    // Is never passed to a page: it takes in the printed texts and boxes just by existing, so it
    // has to be alive while a page prints.
    CPrintRecorder m_recorder;
};

TEST_F(PageFrameTest, FontStepsDownToFourPointsOnANarrowPage) {
    QImage image(2000, 1000, QImage::Format_RGB32);
    QPainter painter(&image);
    const std::string row(40, 'W');
    {
        CViewPrintPage wide(painter, QRect(0, 0, 2000, 1000));
        // FitFont gets a function, not a number, because the width of the row changes with each
        // font size it tries.
        wide.FitFont([&] { return wide.TextWidth(row); });
        EXPECT_EQ(wide.GetPointSize(), 10);
    }
    {
        CViewPrintPage narrow(painter, QRect(0, 0, 100, 1000));
        narrow.FitFont([&] { return narrow.TextWidth(row); });
        // 40 letters in 100 pixels leave 2.5 pixels for each, which no size down to the limit can
        // meet; the search has to end at 4 all the same.
        EXPECT_EQ(narrow.GetPointSize(), 4);  // used although the row does not fit
    }
    {
        // A width that fits only a smaller font stops at the first size that fits.
        CViewPrintPage page(painter, QRect(0, 0, 2000, 1000));
        page.FitFont([&] { return page.TextWidth(row); });
        const int at10 = page.TextWidth(row);
        // Seven tenths of the width at 10 points, since text width grows roughly with the point
        // size: the fit should come near 7 points, well clear of both limits checked below.
        // Multiplying before dividing keeps the integer rounding below one pixel.
        CViewPrintPage middle(painter, QRect(0, 0, at10 * 7 / 10, 1000));
        middle.FitFont([&] { return middle.TextWidth(row); });
        EXPECT_LT(middle.GetPointSize(), 10);
        EXPECT_GT(middle.GetPointSize(), 4);
        EXPECT_LE(middle.TextWidth(row), at10 * 7 / 10);
    }
}

TEST_F(PageFrameTest, HeaderCellsAndBox) {
    QImage image(1000, 800, QImage::Format_RGB32);
    QPainter painter(&image);
    CViewPrintPage page(painter, QRect(0, 0, 1000, 800));
    // The title is centred on half the page width and the date ends at the right page edge one row
    // lower. The header then leaves the print position at the left margin, a tenth of the width,
    // and four rows down, where the content begins.
    page.PrintHeader("Title");
    const int h = page.TextHeight();
    const auto* title = m_recorder.Find("Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->x, 500);
    EXPECT_EQ(title->y, 0);
    EXPECT_EQ(title->align, PRINT_ALIGN_CENTER);
    const auto* date = m_recorder.Find("Dec 5, 2026  3:7:9 PM ");
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->x, 1000);
    EXPECT_EQ(date->y, h);
    EXPECT_EQ(date->align, PRINT_ALIGN_RIGHT);
    EXPECT_EQ(page.x, 100);
    EXPECT_EQ(page.y, 4 * h);

    // A cell: values end at the separator's end plus the template's width, the unit a blank
    // and its own width further, " ]" from there.
    m_recorder.texts.clear();
    const std::string unit = "mV";
    // Each entry is a separator, a width template and a value. The template reserves the room, so
    // the value's right edge stays put however many digits it has: "12" ends where "000000" would
    // end.
    const int end =
        page.Cell(10, 50, {{"[ x:", "000000", "12"}, {", y:", "000000.00", "3.50"}}, &unit);
    // Two separators, two values, the unit and the closing bracket, in print order; the indexes
    // below rely on the recorder having been emptied just before.
    ASSERT_EQ(m_recorder.texts.size(), 6u);
    const int v1 = 10 + page.TextWidth("[ x:") + page.TextWidth("000000");
    EXPECT_EQ(m_recorder.texts[1].x, v1);
    EXPECT_EQ(m_recorder.texts[1].align, PRINT_ALIGN_RIGHT);
    EXPECT_EQ(m_recorder.texts[2].text, ", y:");
    // The next separator begins at the same x at which the value before it ends.
    EXPECT_EQ(m_recorder.texts[2].x, v1);
    const int v2 = v1 + page.TextWidth(", y:") + page.TextWidth("000000.00");
    EXPECT_EQ(m_recorder.texts[3].x, v2);
    EXPECT_EQ(m_recorder.texts[4].text, "mV");
    EXPECT_EQ(m_recorder.texts[4].x, v2 + page.TextWidth(" mV"));
    EXPECT_EQ(m_recorder.texts[5].text, " ]");
    // Both texts share one x because the unit ends there and the bracket starts there.
    EXPECT_EQ(m_recorder.texts[5].x, m_recorder.texts[4].x);
    EXPECT_EQ(end, m_recorder.texts[5].x + page.TextWidth(" ]"));

    // Box: margins of a tenth; 2:1 by width on a wide box, by height on a tall one.
    const QRect free = page.GraphicBox(300, false);
    // QRect's right and bottom are the last pixels inside: margins of 100 and 80 on a 1000 x 800
    // page end the box at 899 and 719.
    EXPECT_EQ(free, QRect(QPoint(100, 300), QPoint(899, 719)));
    // From y 300 there are 420 rows down to the margin, so the full width of 800 with a height of
    // 400 fits. From y 600 only 120 rows remain, so the height decides and the width shrinks to
    // 240.
    EXPECT_EQ(page.GraphicBox(300, true), QRect(100, 300, 800, 400));
    EXPECT_EQ(page.GraphicBox(600, true), QRect(100, 600, 240, 120));
}

// The image page on a 1000 x 1400 page: an image of 200 x 100 pixels drawn fitted into its box.
class ImagePageTest : public PageFrameTest {
protected:
    ImagePageTest() : m_image(1000, 1400, QImage::Format_RGB32), m_painter(&m_image) {
        m_info.valid = 1;
        // Counted from 0; the page shows it as "[ 3 ]".
        m_info.framePosition = 2;
        m_info.unitId = 0;
        m_info.unit = "ADU";
        m_info.maxX = 12;
        m_info.maxY = 7;
        m_info.maxValue = 4095;
        m_info.cursorX = 3;
        m_info.cursorY = 4;
        // This and the column position 41.9 have a fraction so that truncation can be told from
        // rounding: 100.7 has to print as 100, not 101.
        m_info.levelMinimum = 100.7;
        m_info.levelMaximum = 3000;
        m_info.column.maxPosition = 41.9;
        m_info.column.maxValue = 77;
        m_info.row.minPosition = 5.2;
        m_info.imageWidth = 200;
        m_info.imageHeight = 100;
        // Returns the size really drawn. The smaller of the two factors keeps the whole image
        // inside the box: 800 x 300 gives min(4, 3) = 3, hence 600 x 300.
        m_info.drawImage = [](CDC&, const QRect& box) {
            const double s = std::min(box.width() / 200.0, box.height() / 100.0);
            return QSize(static_cast<int>(200 * s), static_cast<int>(100 * s));
        };
        // The profile callbacks only count their calls, so a test can tell whether the page asked
        // for them.
        m_info.drawXProfile = [this](CDC&, const QRect&) { ++m_profiles; };
        m_info.drawYProfile = [this](CDC&, const QRect&) { ++m_profiles; };
    }
    void Print() {
        CViewPrintPage page(m_painter, QRect(0, 0, 1000, 1400));
        PrintImagePage(page, m_info);
        // Read after printing, so that it is the row height of the font the page ended up with;
        // the tests measure row distances in it.
        m_h = page.TextHeight();
    }
    // Must be declared before the painter: members are built in this order and destroyed in
    // reverse, so the painter ends before the image it paints on goes away.
    QImage m_image;
    QPainter m_painter;
    tagIMAGE_PRINT_INFO m_info;
    int m_profiles = 0;
    int m_h = 0;
};

TEST_F(ImagePageTest, RowsAndTheImageAloneInATwoToOneBox) {
    Print();
    ASSERT_NE(m_recorder.Find("Image"), nullptr);
    ASSERT_NE(m_recorder.Find("[ 3 ]"), nullptr);
    const auto* maximum = m_recorder.Find("Maximum");
    const auto* xLine = m_recorder.Find("Cursor X Line");
    const auto* yLine = m_recorder.Find("Cursor Y Line");
    const auto* level = m_recorder.Find("Image level");
    ASSERT_TRUE(maximum && xLine && yLine && level);
    // Rows counted from the image's own "Maximum": the level is on row 2, the X line block starts
    // on row 3, the Y line block on row 6 and the image on row 11.
    EXPECT_EQ(xLine->y, maximum->y + 3 * m_h);
    EXPECT_EQ(yLine->y, maximum->y + 6 * m_h);
    EXPECT_EQ(level->y, maximum->y + 2 * m_h);
    ASSERT_NE(m_recorder.Find("    12"), nullptr);  // "%6d" positions
    ASSERT_NE(m_recorder.Find("  4095"), nullptr);  // "%6.0f" in ADU
    ASSERT_NE(m_recorder.Find("    41"), nullptr);  // the line position truncated
    ASSERT_NE(m_recorder.Find("   100"), nullptr);  // level minimum truncated, never a double
    ASSERT_NE(m_recorder.Find(" [ y:"), nullptr);
    ASSERT_NE(m_recorder.Find(" [ x:"), nullptr);
    // The line rows are indented by the label column.
    int indented = 0;
    // The label "Maximum" is used again in the blocks of both cursor lines, further right than the
    // image's own, which makes two.
    for (const auto& t : m_recorder.texts)
        if (t.text == "Maximum" && t.x > maximum->x) ++indented;
    EXPECT_EQ(indented, 2);

    const auto* image = m_recorder.FindBox("image");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->box.top(), maximum->y + 11 * m_h);
    EXPECT_EQ(image->box.left(), 100);
    EXPECT_EQ(image->box.width(), 2 * image->box.height());
    EXPECT_EQ(m_profiles, 0);
}

TEST_F(ImagePageTest, ProfilesLineUpWithTheImage) {
    // Has to be set before Print, which reads the page data once. The X profile then goes below
    // the image with the same left and right edges, the Y profile beside it with the same top and
    // bottom.
    m_info.profileShown = 1;
    Print();
    const auto* image = m_recorder.FindBox("image");
    const auto* xp = m_recorder.FindBox("x profile");
    const auto* yp = m_recorder.FindBox("y profile");
    ASSERT_TRUE(image && xp && yp);
    EXPECT_EQ(m_profiles, 2);
    EXPECT_EQ(xp->box.left(), image->box.left());
    EXPECT_EQ(xp->box.right(), image->box.right());
    EXPECT_GT(xp->box.top(), image->box.bottom());
    EXPECT_EQ(yp->box.top(), image->box.top());
    EXPECT_EQ(yp->box.bottom(), image->box.bottom());
    EXPECT_GT(yp->box.left(), image->box.right());
    EXPECT_LE(yp->box.right(), 900);  // inside the right margin
}

TEST_F(ImagePageTest, WithoutValidDataEveryNumberIsDashes) {
    m_info.valid = 0;
    // A unit other than ADU prints values with two decimals, so dashes of both shapes appear:
    // "------.--" for values and "------" for whole numbers.
    m_info.unitId = 1;
    Print();
    for (const auto& t : m_recorder.texts) {
        const bool digits = t.text.find_first_of("0123456789") != std::string::npos;
        if (digits) {
            // The frame number and the date do not depend on valid data, so they are the two texts
            // that may still hold digits.
            EXPECT_TRUE(t.text == "[ 3 ]" || t.text.find("2026") != std::string::npos) << t.text;
        }
    }
    ASSERT_NE(m_recorder.Find("------.--"), nullptr);
    ASSERT_NE(m_recorder.Find("------"), nullptr);
}

TEST_F(ImagePageTest, AnEmptyImageDrawsNothing) {
    // One side of 0 is enough to leave the image out; the height is still 100.
    m_info.imageWidth = 0;
    Print();
    EXPECT_EQ(m_recorder.FindBox("image"), nullptr);
}

// Runs the view's own commands against a small document with known contents, with a test print
// service that writes a PDF and counts dialogs, direct prints and previews.
class GraphPrintTest : public ViewTest {
protected:
    void SetUp() override {
        SetPrintClock([] { return Time(2026, 12, 5, 15, 7, 9); });
        // The process id keeps test processes running at the same time from writing to or deleting
        // each other's file.
        m_pdf = (std::filesystem::temp_directory_path() /
                 ("views_print_" + std::to_string(::getpid()) + ".pdf"))
                    .string();
        m_printer.pdfPath = m_pdf;
        // The service set before is kept and put back in TearDown, because m_printer dies with
        // this test.
        m_prevPrint = SetPrintService(&m_printer);
        m_doc.SetFormat(8, 4, 12, 2);
        // The 32 pixels all differ, as y stays below 10. Row 1 holds 1, 11, .. 71, and the
        // statistics and histogram numbers below follow from that.
        m_doc.StoreFrame([](int x, int y) { return static_cast<std::uint16_t>(10 * x + y); });
        // Pixel x lies at 100 + 0.5 x, so the cursor at 3 reads 101.5 and the last pixel, 7, reads
        // 103.5.
        m_doc.SetXAxisScale(GRAPH_SINGLE_LINE, 1, 100.0, 0.0, 0.5, "nm", 0);
        m_doc.SetYAxisScale(GRAPH_SINGLE_LINE, 1, 2.0, "mV", 0);
        m_doc.SetCursorX(3, 0);
        m_doc.SetCursorY(1, 0);
        m_view = std::make_unique<CMeas2DGraphView>();
        m_doc.AddView(m_view.get());
        m_view->OnInitialUpdate();
    }
    void TearDown() override {
        // The view goes first, while the document it was added to still exists.
        m_view.reset();
        SetPrintService(m_prevPrint);
        SetPrintClock({});
        // Does no harm when a test printed nothing: removing a path that does not exist just
        // returns false.
        std::filesystem::remove(m_pdf);
    }
    std::string PdfMagic() {
        std::ifstream in(m_pdf, std::ios::binary);
        // Zeros stay in place when the file is missing or shorter than four bytes, so the
        // comparison with "%PDF" fails instead of reading undefined bytes.
        char bytes[4] = {0, 0, 0, 0};
        in.read(bytes, 4);
        return std::string(bytes, 4);
    }

    CTestPrintService m_printer;
    IPrintService* m_prevPrint = nullptr;
    std::string m_pdf;
    std::unique_ptr<CMeas2DGraphView> m_view;
};

TEST_F(GraphPrintTest, PrintsTheStatisticsAndTheGraphToPdf) {
    CPrintRecorder recorder;
    EXPECT_TRUE(m_view->OnCmdMsg(IDV_PRINT));
    EXPECT_EQ(m_printer.dialogs, 1);
    EXPECT_EQ(recorder.pages, 1);
    EXPECT_EQ(PdfMagic(), "%PDF");

    const auto* title = recorder.Find("Single Line Profile");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->align, PRINT_ALIGN_CENTER);
    EXPECT_EQ(title->points, 10);  // an A4 page is wide enough
    ASSERT_NE(recorder.Find("Dec 5, 2026  3:7:9 PM "), nullptr);
    const auto* lineNo = recorder.Find("Line No.");
    ASSERT_NE(lineNo, nullptr);
    const auto* lineValue = recorder.Find("[ 1 ]");
    ASSERT_NE(lineValue, nullptr);
    EXPECT_EQ(lineValue->y, lineNo->y);
    EXPECT_GT(lineValue->x, lineNo->x);

    // Row 1 over the whole line (ROI = whole area): maximum 71 at x 103.5, in mV x 2.
    const auto* maximum = recorder.Find("Maximum");
    const auto* minimum = recorder.Find("Minimum");
    const auto* cursor = recorder.Find("Cursor (Left)");
    ASSERT_TRUE(maximum && minimum && cursor);
    EXPECT_EQ(maximum->x, lineNo->x);
    EXPECT_GT(maximum->y, lineNo->y);
    // Equal steps show that the statistics rows are evenly spaced, which lets the row height be
    // taken from two of them further down.
    EXPECT_EQ(minimum->y - maximum->y, cursor->y - minimum->y);
    ASSERT_NE(recorder.Find("   103.5"), nullptr);
    ASSERT_NE(recorder.Find("   142.00"), nullptr);
    ASSERT_NE(recorder.Find("     2.00"), nullptr);  // minimum 1 ADU x 2
    ASSERT_NE(recorder.Find("   101.5"), nullptr);   // cursor x
    ASSERT_NE(recorder.Find("    62.00"), nullptr);  // cursor value 31 x 2
    const auto* sd = recorder.Find("Standard deviation ");
    ASSERT_NE(sd, nullptr);
    EXPECT_EQ(sd->y, maximum->y);
    EXPECT_GT(sd->x, maximum->x);
    ASSERT_NE(recorder.Find("    72.00"), nullptr);  // average of 2, 22, .., 142

    // The graph: a 2:1 box six rows below the first statistics row.
    const auto* box = recorder.FindBox("graph");
    ASSERT_NE(box, nullptr);
    const int h = minimum->y - maximum->y;
    EXPECT_EQ(box->box.top(), maximum->y + 6 * h);
    // The second form allows for an odd width: 801 gives a height of 400, and twice that is 800,
    // not 801.
    EXPECT_TRUE(box->box.width() == 2 * box->box.height() ||
                box->box.height() == box->box.width() / 2);
}

TEST_F(GraphPrintTest, DashesAveragingLineNumberAndNarrowPages) {
    m_doc.ForceFramePosition(5);  // past the one stored frame: no valid data
    // The view is told of the new position by hand, so it takes up the missing data before it
    // prints.
    m_view->OnUpdate(nullptr, HINT_FRAME_POS);
    // 30 mm is too narrow for the rows, which drives the font down to its limit of 4 points.
    m_printer.pageMillimetres = QSize(30, 200);
    CPrintRecorder recorder;
    EXPECT_TRUE(m_view->OnCmdMsg(IDV_PRINT_DIRECT));
    EXPECT_EQ(m_printer.dialogs, 0);
    EXPECT_EQ(m_printer.directs, 1);
    // The number is the position plus one and is printed even without valid data.
    ASSERT_NE(recorder.Find("[ 6 ]"), nullptr);
    EXPECT_EQ(recorder.Find("Single Line Profile")->points, 4);
    ASSERT_NE(recorder.Find("------.-"), nullptr);
    ASSERT_NE(recorder.Find("------.--"), nullptr);

    m_app.settings.averagingFlag = 1;
    // A fresh recorder, so its page count and texts belong to the preview alone. With averaging
    // on, "[ 1 ]" is printed although the frame position is still 5.
    CPrintRecorder averaged;
    EXPECT_TRUE(m_view->OnCmdMsg(IDV_PRINT_PREVIEW));
    EXPECT_EQ(m_printer.previews, 1);
    EXPECT_EQ(averaged.pages, 1);
    ASSERT_NE(averaged.Find("[ 1 ]"), nullptr);
}

TEST_F(GraphPrintTest, CancelledOrAcquiringPrintsNothing) {
    CPrintRecorder recorder;
    m_printer.accept = false;
    m_view->OnCmdMsg(IDV_PRINT);
    EXPECT_EQ(m_printer.dialogs, 1);
    EXPECT_EQ(recorder.pages, 0);
    m_printer.accept = true;
    // 0 already means that an acquisition runs; -1 below means none does. While it runs the
    // commands stop before the dialog, so the dialog count stays at the 1 from the cancelled
    // print.
    m_doc.SetAcquiring(0);
    m_view->OnCmdMsg(IDV_PRINT);
    m_view->OnCmdMsg(IDV_PRINT_PREVIEW);
    EXPECT_EQ(m_printer.dialogs, 1);
    EXPECT_EQ(m_printer.previews, 0);
    EXPECT_EQ(recorder.pages, 0);
    m_doc.SetAcquiring(-1);
    EXPECT_FALSE(std::filesystem::exists(m_pdf));
}

// The histogram counts its own copy of the shown frame, in the element size of the depth.
TEST_F(GraphPrintTest, HistogramCountsTheShownFrame) {
    CTestDialogService dialogs;
    CScopedDialogService scope(&dialogs);
    int bins = 0, width = 0, height = 0;
    float at21 = -1.0f, at0 = -1.0f;
    // Runs in place of the user while the dialog is open. The values are copied out here because
    // the dialog belongs to the command and is not reachable after it returns.
    dialogs.SetHandler([&](QDialog& dialog) {
        auto& data = dynamic_cast<CHistogramDlg&>(dialog).GetHistogramWnd().Data();
        bins = data.GetBinCount();
        width = data.GetWidth();
        height = data.GetHeight();
        at21 = data.GetBin(21);
        at0 = data.GetBin(0);
        return 1;
    });
    EXPECT_TRUE(m_view->OnCmdMsg(IDV_HISTOGRAM));
    // One bin for each value of 12 bits: 2 to the power of 12.
    EXPECT_EQ(bins, 4096);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 4);
    // The value 21 occurs once, at x 2, y 1, and 0 once, at x 0, y 0.
    EXPECT_EQ(at21, 1.0f);
    EXPECT_EQ(at0, 1.0f);

    // No valid frame at the position: the histogram shows nothing.
    m_doc.ForceFramePosition(3);
    bins = -1;
    // Set to an impossible value, so that the 0 expected below can come only from the second
    // dialog.
    width = -1;
    EXPECT_TRUE(m_view->OnCmdMsg(IDV_HISTOGRAM));
    EXPECT_EQ(width, 0);
}

TEST_F(GraphPrintTest, PropertyWritesTheScalesAndMarksBack) {
    CTestDialogService dialogs;
    CScopedDialogService scope(&dialogs);
    CVornDevice device;
    m_app.settings.device = &device;
    CCmdUI ui(IDV_GRAPH_PROPERTY);
    EXPECT_TRUE(m_view->OnUpdateCmdMsg(ui));
    EXPECT_TRUE(ui.m_enabled);
    dialogs.SetHandler([](QDialog& dialog) {
        // The check box is found by its object name, which is its control number written as text.
        dialog.findChild<QCheckBox*>(QString::number(CGraphSettingDlg::IDC_MAX_MARK))
            ->setChecked(true);
        // The handler replaces the dialog's own run, so it has to call OnOK itself before it
        // returns 1 for accepted. The cancel case below does neither, and its ticked box must not
        // reach the document.
        dynamic_cast<CGraphSettingDlg&>(dialog).OnOK();
        return 1;
    });
    EXPECT_TRUE(m_view->OnCmdMsg(IDV_GRAPH_PROPERTY));
    int maxMark = 0, minMark = 0;
    m_doc.GetGraphMarks(GRAPH_SINGLE_LINE, 0, &maxMark, &minMark);
    EXPECT_EQ(maxMark, 1);
    EXPECT_EQ(minMark, 0);
    // The X scale came back consistent over the line (mode 1: end = 100 + 7 x 0.5).
    int mode = 0;
    double start = 0, end = 0, ratio = 0;
    std::string unit;
    m_doc.GetXAxisScale(GRAPH_SINGLE_LINE, &mode, &start, &end, &ratio, &unit);
    EXPECT_DOUBLE_EQ(start, 100.0);
    EXPECT_DOUBLE_EQ(end, 103.5);
    EXPECT_EQ(unit, "nm");

    // Cancel changes nothing.
    dialogs.SetHandler([](QDialog& dialog) {
        dialog.findChild<QCheckBox*>(QString::number(CGraphSettingDlg::IDC_MIN_MARK))
            ->setChecked(true);
        return 0;
    });
    m_view->OnCmdMsg(IDV_GRAPH_PROPERTY);
    m_doc.GetGraphMarks(GRAPH_SINGLE_LINE, 0, &maxMark, &minMark);
    EXPECT_EQ(minMark, 0);
    // The device is local to this test, so the settings must not keep pointing to it.
    m_app.settings.device = nullptr;
}

}  // namespace
