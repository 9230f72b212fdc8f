// The spreadsheet grid over lent buffers (texts, formats, editing, selection, printing) and the
// spreadsheet view over a document with three known frames (layouts, update rules, write-back,
// copying).
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QPrinter>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "CmdTarget.h"
#include "Dc.h"
#include "SpreadSheetGrid.h"
#include "SpreadSheetView.h"
#include "ViewCommands.h"
#include "ViewPrint.h"
#include "frames_fixture.h"
#include "view_fixture.h"

namespace {

// ------------------------------------------------------------------------------------ the grid

class GridTest : public ::testing::Test {
protected:
    // The tests that click or measure cells rely on the grid having a real size before its first
    // layout.
    GridTest() { m_grid.resize(400, 300); }
    // One data row of `count` values, untransposed.
    void Row(std::vector<std::uint16_t> values, int bits) {
        // The grid keeps the pointer given below, not a copy, so the values live in a member that
        // stays put while cells are read and edited. Edits write straight into this vector.
        m_values = std::move(values);
        m_grid.SetBitDepth(bits);
        const int n = static_cast<int>(m_values.size());
        // After the width and row count come the shown range (left, top, right, bottom, both ends
        // included), then the value, dark, average and deviation buffers. Null marks a buffer as
        // absent.
        m_grid.SetData(n, 1, 0, 0, n - 1, 0, m_values.data(), nullptr, nullptr, nullptr, 1);
    }
    // Row 0 and column 0 are the headings, so the first data cell is (1, 1). The Qt model has no
    // heading cells, so its indexes are one lower in both directions.
    std::string Cell(int row, int column) { return m_grid.GetCellText(row, column); }

    CSpreadSheetGrid m_grid;
    std::vector<std::uint16_t> m_values;
    std::vector<std::uint16_t> m_dark;
};

// Decimal texts are padded with blanks to the digits of full scale, and hex texts with zeros. 255
// takes 4 places on 12 bits (4095) and 5 on 16 bits (65535), but 3 and 4 hex digits.
TEST_F(GridTest, ValueWidthsFollowTheBitDepthAndTheBase) {
    struct Case {
        int bits, base;
        std::uint16_t value;
        const char* text;
    } const cases[] = {
        {12, 0, 255, " 255"}, {12, 1, 255, "0FF"},    {12, 0, 4095, "4095"}, {16, 0, 255, "  255"},
        {16, 1, 255, "00FF"}, {16, 1, 65535, "FFFF"}, {8, 0, 7, "  7"},      {8, 1, 7, "07"},
    };
    for (const Case& c : cases) {
        Row({c.value}, c.bits);
        m_grid.SetNumberBase(c.base);
        EXPECT_EQ(Cell(1, 1), c.text) << c.bits << " " << c.base;
    }
    // A base other than 0 or 1 is refused and the old one stays, here the 1 left by the last case.
    EXPECT_EQ(m_grid.SetNumberBase(2), 0);
    EXPECT_EQ(m_grid.GetNumberBase(), 1);
}

// Transposing turns data rows into columns. The buffer holds AVE {1234, 9}, SD {5, 6} and the
// frame {7, 8}, so grid row 2 (pixel 1) reads 9, 6, 8. The two real arrays replace the integers of
// the first two rows while the base is decimal.
TEST_F(GridTest, TransposedStatisticsShowRealAverageAndDeviationInDecimal) {
    // Data rows: AVE, SD, then one frame; two pixels.
    m_values = {1234, 9, 5, 6, 7, 8};
    const double averages[2] = {1234.566, 2.0};
    const double deviations[2] = {0.004, 9.125};
    m_grid.SetBitDepth(12);
    m_grid.SetTransposed(1);
    // Captions are given in data row order and name the leading rows. Rows after them are numbered
    // from 1, so data row 2 is headed "1".
    m_grid.AddCaption("AVE");
    m_grid.AddCaption("SD");
    m_grid.SetData(2, 3, 0, 0, 1, 2, m_values.data(), nullptr, averages, deviations, 1);
    EXPECT_EQ(m_grid.GetRowCount(), 3);     // two pixels
    EXPECT_EQ(m_grid.GetColumnCount(), 4);  // AVE, SD, frame 1
    EXPECT_EQ(Cell(0, 0), "Pixel Number");
    // The corner text is drawn by a label of its own. GetHeadingText leaves the corner empty while
    // GetCellText still reports it, so the two calls differ here on purpose.
    EXPECT_EQ(m_grid.GetHeadingText(0, 0), "");
    auto* corner = m_grid.findChild<QLabel*>("corner");
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->text(), "Pixel Number");
    EXPECT_EQ(Cell(0, 1), "AVE");
    EXPECT_EQ(Cell(0, 3), "1");
    EXPECT_EQ(Cell(2, 0), "1");
    EXPECT_EQ(Cell(1, 1), "1234.57");
    EXPECT_EQ(Cell(1, 2), "0.00");
    // 9.125 is exact in binary, so this pins a tie that rounds up to 9.13. Rounding half to even,
    // as printf does by default on common platforms, would give 9.12.
    EXPECT_EQ(Cell(2, 2), "9.13");
    EXPECT_EQ(Cell(2, 3), "   8");
    // The real columns are wider, also when the shown rows start past the first caption.
    EXPECT_GT(m_grid.columnWidth(0), m_grid.columnWidth(2));
    // columnWidth takes model columns: 0 is AVE, 1 is SD and 2 is the frame.
    EXPECT_EQ(m_grid.columnWidth(1), m_grid.columnWidth(0));
    // The top of the range is now data row 1, so SD becomes the first column. Captions and widths
    // must follow the data row and not the place on the screen.
    m_grid.SetData(2, 3, 0, 1, 1, 2, m_values.data(), nullptr, averages, deviations, 1);
    EXPECT_EQ(Cell(0, 1), "SD");
    EXPECT_GT(m_grid.columnWidth(0), m_grid.columnWidth(1));
    m_grid.SetData(2, 3, 0, 0, 1, 2, m_values.data(), nullptr, averages, deviations, 1);
    m_grid.SetNumberBase(1);
    // Hex has no decimals, so the cell falls back to the integer in the value buffer: 1234 is 4D2,
    // at the 3 digits of 12 bits.
    EXPECT_EQ(Cell(1, 1), "4D2");  // the integer average
    // The statistics take no edits.
    EXPECT_TRUE(m_grid.IsReadOnlyCell(1, 1));
    EXPECT_EQ(m_grid.SetCellFromText(1, 2, "5"), 0);
    EXPECT_EQ(m_grid.SetCellFromText(1, 3, "A"), 1);
    // Column 3 is data row 2, and row 1 is pixel 0, so the edit lands at 2 * 2 + 0 = 4. "A" is
    // read as hex because the base is still 1.
    EXPECT_EQ(m_values[4], 10);
}

// Each pixel takes two columns, its value and then its dark value, so pixel p sits in columns 2p +
// 1 and 2p + 2. Three pixels and the heading column make 7. Only the value column carries the
// pixel number.
TEST_F(GridTest, DarkModeDoublesThePixelDirection) {
    m_values = {11, 22, 33};
    m_dark = {1, 2, 3};
    m_grid.SetBitDepth(12);
    m_grid.SetData(3, 1, 0, 0, 2, 0, m_values.data(), m_dark.data(), nullptr, nullptr, 1);
    ASSERT_EQ(m_grid.SetDarkMode(1), 1);
    EXPECT_EQ(m_grid.GetColumnCount(), 7);
    EXPECT_EQ(m_grid.GetHeadingText(0, 1), "0");
    EXPECT_EQ(m_grid.GetHeadingText(0, 2), "");
    EXPECT_EQ(m_grid.GetHeadingText(0, 3), "1");
    EXPECT_EQ(Cell(1, 1), "  11");
    EXPECT_EQ(Cell(1, 2), "   1");
    EXPECT_EQ(Cell(1, 6), "   3");
    EXPECT_EQ(m_grid.SetCellFromText(1, 4, "9"), 1);
    // Column 4 is the dark cell of pixel 1 (2 * 1 + 2), so the edit goes to the dark buffer and
    // not to the value buffer.
    EXPECT_EQ(m_dark[1], 9);
    // Only the refusal is checked here. The cells read next show that dark mode is still on.
    EXPECT_EQ(m_grid.SetDarkMode(2), 0);

    // A range that starts past 0 shows its own pixels, value then dark.
    m_grid.SetData(3, 1, 1, 0, 2, 0, m_values.data(), m_dark.data(), nullptr, nullptr, 1);
    EXPECT_EQ(m_grid.GetHeadingText(0, 1), "1");
    EXPECT_EQ(Cell(1, 1), "  22");
    // The 9 is the edit made above, read back through the new range. Pixel 1 now starts at column
    // 1, so the column has to be offset by the left end of the range.
    EXPECT_EQ(Cell(1, 2), "   9");
    EXPECT_EQ(Cell(1, 3), "  33");
    // Without a dark buffer the dark cells are empty and take no edits.
    m_grid.SetData(3, 1, 0, 0, 2, 0, m_values.data(), nullptr, nullptr, nullptr, 1);
    EXPECT_EQ(Cell(1, 2), "");
    EXPECT_EQ(m_grid.SetCellFromText(1, 2, "4"), 0);
}

// A refused text returns 0 and leaves the buffer as it was. Full scale comes from the bit depth,
// 4095 on 12 bits, and 70000 would not even fit the 16-bit element.
TEST_F(GridTest, EditedTextsAboveFullScaleOrEmptyAreRefused) {
    Row({100, 200}, 12);
    EXPECT_EQ(m_grid.SetCellFromText(1, 1, "4096"), 0);
    EXPECT_EQ(m_grid.SetCellFromText(1, 1, "70000"), 0);
    EXPECT_EQ(m_grid.SetCellFromText(1, 1, ""), 0);
    EXPECT_EQ(m_grid.SetCellFromText(1, 1, "  "), 0);
    EXPECT_EQ(m_values[0], 100);
    // Leading blanks must pass, since the shown texts are themselves padded with them.
    EXPECT_EQ(m_grid.SetCellFromText(1, 1, " 4095"), 1);
    EXPECT_EQ(m_values[0], 4095);
    m_grid.SetNumberBase(1);
    EXPECT_EQ(m_grid.SetCellFromText(1, 2, "1f"), 1);
    EXPECT_EQ(m_values[1], 31);
    // One bad character refuses the whole text; the leading "1" is not stored on its own.
    EXPECT_EQ(m_grid.SetCellFromText(1, 2, "1g"), 0);
}

TEST_F(GridTest, EditorTakesDigitsAndHexLettersOnlyInHexMode) {
    CInPlaceEditNum decimal(nullptr, 1, 1, "", 0);
    QTest::keyClicks(&decimal, "1a2 Fg");
    // Blanks are let through along with the digits, which matches the padded cell texts. Letters
    // are dropped one key at a time without disturbing what was typed before.
    EXPECT_EQ(decimal.text().toStdString(), "12 ");
    CInPlaceEditNum hex(nullptr, 1, 1, "", 1);
    QTest::keyClicks(&hex, "1a2Fg");
    // Letters keep the case they were typed in, and only A to F in either case are taken.
    EXPECT_EQ(hex.text().toStdString(), "1a2F");
    CInPlaceEditNum other(nullptr, 1, 1, "", 7);  // anything but 1 is decimal
    EXPECT_EQ(other.IsHex(), 0);
    EXPECT_EQ(decimal.alignment() & Qt::AlignRight, Qt::AlignRight);
}

TEST_F(GridTest, TabEndsTheEditAndEditsTheNextCell) {
    Row({1, 2, 3}, 12);
    m_grid.show();
    std::vector<std::pair<int, bool>> notes;
    // Each note packs the code and the column into one number, code * 10 + column, which is unique
    // while columns stay below 10. The row is left out because there is only one.
    m_grid.SetNotifyHandler([&](int code, int, int column, bool modified) {
        notes.push_back({code * 10 + column, modified});
    });
    // Editing starts at the current cell. Model index (0, 0) is grid cell (1, 1), so the notes
    // report column 1.
    m_grid.setCurrentIndex(m_grid.model()->index(0, 0));
    ASSERT_TRUE(m_grid.BeginEdit());
    ASSERT_NE(m_grid.Editor(), nullptr);
    EXPECT_EQ(m_grid.IsEditing(), 1);
    EXPECT_EQ(m_grid.Editor()->objectName(), "8");
    m_grid.Editor()->setText("44");
    // Tab stores the text, closes this editor and opens one on the next cell. The editor is
    // fetched again after each key, because a pointer held from before could belong to an ended
    // edit.
    QTest::keyClick(m_grid.Editor(), Qt::Key_Tab);
    EXPECT_EQ(m_values[0], 44);
    ASSERT_NE(m_grid.Editor(), nullptr);  // editing the next cell
    EXPECT_EQ(m_grid.Editor()->GetColumn(), 2);
    // Cells are given as QPoint(column, row), so this is column 2 of row 1. The selected blocks
    // use the same order.
    EXPECT_EQ(m_grid.GetFocusCell(), QPoint(2, 1));
    // Esc leaves the edit open; Return ends it unchanged.
    QTest::keyClick(m_grid.Editor(), Qt::Key_Escape);
    ASSERT_NE(m_grid.Editor(), nullptr);
    QTest::keyClick(m_grid.Editor(), Qt::Key_Return);
    EXPECT_EQ(m_grid.Editor(), nullptr);
    EXPECT_EQ(m_grid.IsEditing(), 0);
    // Code -105 comes when an edit opens and -106 when it ends. The flag is true only for the end
    // of column 1, where the text was changed to 44; column 2 was closed untouched.
    EXPECT_EQ(notes,
              (std::vector<std::pair<int, bool>>{
                  {-1050 + 1, false}, {-1060 + 1, true}, {-1050 + 2, false}, {-1060 + 2, false}}));
    // Switching editing off cancels an open edit without storing it.
    ASSERT_TRUE(m_grid.BeginEdit());
    m_grid.Editor()->setText("9");
    m_grid.SetEditable(0);
    EXPECT_EQ(m_grid.Editor(), nullptr);
    // The cancelled edit was on column 2, where the focus had stayed, so its old value 2 must
    // still be in the buffer.
    EXPECT_EQ(m_values[1], 2);
    EXPECT_FALSE(m_grid.BeginEdit());
}

TEST_F(GridTest, SelectionIsTheBlockBetweenAnchorAndFocusAndHeadingsSelectNothing) {
    m_values.assign(12, 5);
    m_grid.SetBitDepth(12);
    m_grid.SetData(4, 3, 0, 0, 3, 2, m_values.data(), nullptr, nullptr, nullptr, 1);
    m_grid.show();
    // A left edge of -1 means that nothing is selected yet.
    EXPECT_EQ(m_grid.GetSelectedBlock().left(), -1);
    // Model index (1, 1) is grid cell row 2, column 2, and (2, 3) is row 3, column 4.
    const QRect second = m_grid.visualRect(m_grid.model()->index(1, 1));
    const QRect third = m_grid.visualRect(m_grid.model()->index(2, 3));
    QTest::mouseClick(m_grid.viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
    // The plain click sets the anchor and the shifted click moves only the focus. The focus ends
    // above and to the left of the anchor, so the block has to be put in order: (4, 3) and (2, 2)
    // give (2, 2) to (4, 3).
    QTest::mouseClick(m_grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, second.center());
    EXPECT_EQ(m_grid.GetSelectedBlock(), QRect(QPoint(2, 2), QPoint(4, 3)));
    // A click on a heading changes neither the focus nor the block.
    QHeaderView* header = m_grid.horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionPosition(0) + 3, header->height() / 2));
    EXPECT_EQ(m_grid.GetSelectedBlock(), QRect(QPoint(2, 2), QPoint(4, 3)));
    m_grid.SelectAllCells();
    // Selecting everything starts at (1, 1): the heading row and column are not part of the block.
    EXPECT_EQ(m_grid.GetSelectedBlock(), QRect(QPoint(1, 1), QPoint(4, 3)));
}

// The page count depends on the page size and the data range, so OnBeginPrinting has to run again
// after either changes. Every page repeats the headings, which is why the per-page counts include
// one heading row and one heading column.
TEST_F(GridTest, PrintingKeepsOneDataRowPerPageAndSplitsColumnsByTwenty) {
    m_values.assign(1000, 7);
    m_grid.SetBitDepth(12);
    QImage paper(850, 1100, QImage::Format_RGB32);
    QPainter painter(&paper);
    CDC dc(&painter, true);
    // Tall: one column of 1000 rows.
    m_grid.SetData(1, 1000, 0, 0, 0, 999, m_values.data(), nullptr, nullptr, nullptr, 1);
    m_grid.OnBeginPrinting(&dc, 850, 1100);
    const int perPage = m_grid.GetRowsPerPage() - 1;
    ASSERT_GE(perPage, 1);
    // Rounded up, so a last page that is only partly filled still counts.
    EXPECT_EQ(m_grid.GetPageCount(), (1000 + perPage - 1) / perPage);
    EXPECT_GT(m_grid.GetPageCount(), 1);
    // Wide: 45 columns of one row give three pages across.
    m_grid.SetData(45, 1, 0, 0, 44, 0, m_values.data(), nullptr, nullptr, nullptr, 1);
    m_grid.OnBeginPrinting(&dc, 850, 1100);
    // 20 data columns and the heading column. The 45 columns split into 20, 20 and 5, which gives
    // the three pages.
    EXPECT_EQ(m_grid.GetColumnsPerPage(), 21);
    EXPECT_EQ(m_grid.GetPageCount(), 3);
    // A page as wide as it is low still prints a data row.
    m_grid.OnBeginPrinting(&dc, 10000, 10);
    // The heading row and one data row are the minimum. With no data row on a page, the page count
    // would divide by zero.
    EXPECT_EQ(m_grid.GetRowsPerPage(), 2);
    painter.end();

    // To PDF: three pages (a file of this process: test programs of other builds run at once).
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("vorn_sheet_grid_" + std::to_string(::getpid()) + ".pdf"))
                                 .string();
    {
        // The scope matters: the painter and then the printer are destroyed at its end, which
        // completes the PDF before it is read back.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(path));
        QPainter pdf(&printer);
        CDC pdc(&pdf, true);
        // The page is measured in pixels at the printer's own resolution, the unit the painter
        // draws in.
        const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
        m_grid.OnBeginPrinting(&pdc, page.width(), page.height());
        ASSERT_EQ(m_grid.GetPageCount(), 3);
        for (int p = 1; p <= m_grid.GetPageCount(); ++p) {
            // The printer already stands on its first page once painting begins, so a new page is
            // asked for only from the second one on. Otherwise the file would start with an empty
            // page.
            if (p > 1) printer.newPage();
            m_grid.OnPrint(&pdc, p, page.width(), page.height());
        }
        m_grid.OnEndPrinting();
    }
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    auto count = [&bytes](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = bytes.find(what); at != std::string::npos;
             at = bytes.find(what, at + 1))
            ++n;
        return n;
    };
    // The page tree node "/Type /Pages" also matches "/Type /Page", so its matches are taken off
    // again.
    const std::size_t pages = count("/Type /Page") - count("/Type /Pages");
    EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
    EXPECT_EQ(pages, 3u);
    std::filesystem::remove(path);
}

// ------------------------------------------------------------------------------------ the view

// Frame f's pixel (x, y) = 10x + y + 100f on 12 bits.
std::uint16_t Pattern(int f, int x, int y) {
    // In the small images each pixel of each frame has its own value, so a swapped index shows up
    // as a wrong number. For example frame 2, pixel (3, 1) is 231. With thousands of frames the
    // value wraps at 16 bits.
    return static_cast<std::uint16_t>(10 * x + y + 100 * f);
}

class SheetTest : public ViewTest {
protected:
    // The document's format, frames and sheet mode are set by the test before this call, so the
    // first build in OnInitialUpdate already uses them. The view must be attached first, since it
    // reads its data from the document.
    void Open() {
        m_view = std::make_unique<CSpreadSheetView>();
        m_doc.AddView(m_view.get());
        m_view->resize(700, 500);
        m_view->OnInitialUpdate();
    }
    void TearDown() override {
        m_view.reset();
        // The query is static and outlives the test. Some tests capture locals by reference in it,
        // so it has to be cleared before another test opens a view.
        CSpreadSheetView::SetCameraTypeQuery(nullptr);
    }
    CSpreadSheetGrid* Grid() { return m_view->GetGrid(); }
    std::string Cell(int row, int column) { return Grid()->GetCellText(row, column); }
    // Edits a cell through the editor as a user would.
    void EditCell(int row, int column, const char* text) {
        m_view->show();
        // Grid cell (1, 1) is model index (0, 0), hence the two subtractions. This holds while the
        // model's window starts at the first row.
        Grid()->setCurrentIndex(Grid()->model()->index(row - 1, column - 1));
        // A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(Grid()->BeginEdit());
        Grid()->Editor()->setText(text);
        // Passing 0 ends the edit and stores its text.
        Grid()->FinishEdit(0);
    }
    int Pixel(int frame, int x, int y) {
        int w = 0, h = 0;
        m_doc.GetImageSize(-1, &w, &h);
        std::vector<std::uint16_t> buffer(static_cast<std::size_t>(w * h));
        // The frame store lock is held while the frame is copied out. The value returned is what
        // the document holds, independent of what the grid shows.
        CFrameStoreGuard guard(m_doc.FrameStoreLock());  // as every reader outside an update
        EXPECT_EQ(m_doc.ExtractFrame(buffer.data(), frame, -1, -1, 0), 1);
        return buffer[static_cast<std::size_t>(x + y * w)];
    }

    std::unique_ptr<CSpreadSheetView> m_view;
};

// Each row is a pixel and each column one of five statistics or a frame, so frame n stands in
// column 5 + n. Three frames give 1 + 5 + 3 = 9 columns.
TEST_F(SheetTest, LineModeShowsStatisticsThenFrames) {
    m_app.settings.scanningMode = 1;
    m_doc.SetFormat(4, 1, 12, 2);
    StoreFrames(m_doc, 3, Pattern);
    Open();
    EXPECT_EQ(m_view->GetLayout(), CSpreadSheetView::LAYOUT_LINE);
    ASSERT_EQ(Grid()->GetColumnCount(), 9);
    std::vector<std::string> headings;
    for (int c = 1; c < 9; ++c) headings.push_back(Grid()->GetHeadingText(0, c));
    EXPECT_EQ(headings,
              (std::vector<std::string>{"AVE", "SD", "P-P", "MAX", "MIN", "1", "2", "3"}));
    EXPECT_EQ(Grid()->GetRowCount(), 5);
    // Pixel 2: frames 20, 120, 220.
    EXPECT_EQ(Cell(3, 0), "2");
    EXPECT_EQ(Cell(3, 1), "120.00");
    // Sample deviation of 20, 120 and 220: the squares 10000 + 0 + 10000 divided by 2 give 10000,
    // whose root is 100. Dividing by 3 would give 81.65.
    EXPECT_EQ(Cell(3, 2), "100.00");
    EXPECT_EQ(Cell(3, 3), " 200");
    EXPECT_EQ(Cell(3, 4), " 220");
    EXPECT_EQ(Cell(3, 5), "  20");
    EXPECT_EQ(Cell(3, 8), " 220");

    // Hex then decimal rebuilds, and AVE shows its decimals again.
    ASSERT_TRUE(m_view->OnCmdMsg(IDV_SHEET_HEX_MODE));
    // Hex shows the integer average, 120 = 0x78, at the three digits of 12 bits.
    EXPECT_EQ(Cell(3, 1), "078");
    EXPECT_EQ(m_doc.GetNumberBase(), 1);
    ASSERT_TRUE(m_view->OnCmdMsg(IDV_SHEET_DEC_MODE));
    EXPECT_EQ(Cell(3, 1), "120.00");
    CCmdUI ui(IDV_SHEET_X_PROFILE_DATA);
    // The command is still recognised in line mode; only its enabled flag is off.
    ASSERT_TRUE(m_view->OnUpdateCmdMsg(ui));
    EXPECT_FALSE(ui.m_enabled);  // area mode only
}

TEST_F(SheetTest, CopyGivesTheShownTextsWithTabsAndLineFeeds) {
    m_doc.SetFormat(2, 2, 12, 2);
    StoreFrames(m_doc, 1, [](int, int x, int y) {
        return static_cast<std::uint16_t>(y == 0 ? (x == 0 ? 255 : 4095) : 1);
    });
    Open();
    EXPECT_EQ(m_view->GetLayout(), CSpreadSheetView::LAYOUT_IMAGE);
    Grid()->SelectBlock(QRect(QPoint(1, 1), QPoint(2, 1)));
    ASSERT_TRUE(m_view->OnCmdMsg(IDV_SHEET_COPY));
    // In the image layout the headings are not copied. The blanks of the padding stay, and the
    // last line also ends with a line feed.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), " 255\t4095\n");

    m_app.settings.scanningMode = 1;
    m_doc.SetFormat(4, 1, 12, 2);
    StoreFrames(m_doc, 3, Pattern);
    m_doc.UpdateViews(HINT_NEW_FRAMES);
    Grid()->SelectBlock(QRect(QPoint(6, 1), QPoint(7, 2)));  // frames 1 and 2 of pixels 0 and 1
    // The key path and the menu command must give the same kind of text. In this layout the
    // heading row and the pixel numbers come along with the block.
    QTest::keyClick(Grid(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              "Pixel Number\t1\t2\n0\t   0\t 100\n1\t  10\t 110\n");
}

// Built again into its kept buffer after a frame of the window was emptied, the view shows
// what a view opened afresh on the same frames shows: the emptied frame's row holds none of the
// values it held, in each layout that lists frames.
TEST_F(SheetTest, BuiltAgainAfterAFrameIsEmptiedShowsWhatAFreshViewShows) {
    struct Case {
        const char* name;
        int scanning, height, sheet;
    };
    for (const Case& c :
         {Case{"line", 1, 1, 0}, Case{"X profile", 2, 3, 1}, Case{"Y profile", 2, 3, 2}}) {
        SCOPED_TRACE(c.name);
        m_app.settings.scanningMode = c.scanning;
        m_doc.SetFormat(4, c.height, 12, 2);
        StoreFrames(m_doc, 3, Pattern);
        m_doc.SetSheetDataMode(c.sheet);
        Open();
        const auto cells = [this] {
            std::vector<std::string> out;
            for (int r = 0; r < Grid()->GetRowCount(); ++r)
                for (int col = 0; col < Grid()->GetColumnCount(); ++col)
                    out.push_back(Cell(r, col));
            return out;
        };
        const std::vector<std::string> full = cells();
        {
            CFrameStoreGuard guard(m_doc.FrameStoreLock());
            // The store is changed under its lock, and the guard's block ends before the views are
            // told to rebuild.
            ASSERT_EQ(const_cast<CMeasureData*>(m_doc.GetSlotInfo(0).store)->RemoveFrames(2), 1);
        }
        m_doc.UpdateViews(HINT_NEW_FRAMES);
        const std::vector<std::string> rebuilt = cells();
        // Without this check the test would also pass if neither view noticed the emptied frame.
        EXPECT_NE(rebuilt, full);
        m_view.reset();
        Open();
        EXPECT_EQ(rebuilt, cells());
        m_view.reset();
    }
}

TEST_F(SheetTest, ProfileAndFrameSequenceLayouts) {
    // Both profiles have no statistics columns, so frame n is simply column n. The region limits
    // the rows, and the cursor fixes the other coordinate: y = 1 for the X profile and x = 2 for
    // the Y profile.
    m_doc.SetFormat(4, 3, 12, 2);
    StoreFrames(m_doc, 3, Pattern);
    m_doc.SetCursorX(2, 0);
    m_doc.SetCursorY(1, 0);
    m_doc.SetROI(DocRect{1, 0, 3, 2}, 0);
    Open();
    ASSERT_TRUE(m_view->OnCmdMsg(IDV_SHEET_X_PROFILE_DATA));
    EXPECT_EQ(m_view->GetLayout(), CSpreadSheetView::LAYOUT_X_PROFILE);
    EXPECT_EQ(Grid()->GetRowCount(), 4);  // x 1..3
    EXPECT_EQ(Cell(1, 0), "1");
    EXPECT_EQ(Cell(1, 3), " 211");  // frame 3, x 1, y 1
    ASSERT_TRUE(m_view->OnCmdMsg(IDV_SHEET_Y_PROFILE_DATA));
    EXPECT_EQ(m_view->GetLayout(), CSpreadSheetView::LAYOUT_Y_PROFILE);
    EXPECT_EQ(Grid()->GetRowCount(), 4);  // y 0..2
    EXPECT_EQ(Cell(3, 2), " 122");        // frame 2, x 2, y 2

    CSpreadSheetView::SetCameraTypeQuery([] { return 0x20006; });
    // With this camera type the same image command gives the frame sequence layout instead of the
    // image.
    ASSERT_TRUE(m_view->OnCmdMsg(IDV_SHEET_IMAGE_DATA));
    EXPECT_EQ(m_view->GetLayout(), CSpreadSheetView::LAYOUT_FRAME_SEQUENCE);
    EXPECT_EQ(Grid()->GetColumnCount(), 9);
    // Pixels are numbered x + 4y. The region's corners (1, 0) and (3, 2) become 1 and 11, and all
    // 11 numbers between them are listed, also those such as 4 = (0, 1) that lie outside the
    // region's columns.
    EXPECT_EQ(Grid()->GetRowCount(), 12);  // flat 1..11
    EXPECT_EQ(Cell(6, 0), "6");
    // 6 = 2 + 4 * 1, so the value is 200 + 20 + 1. Column 8 is frame 3 after the five statistics.
    EXPECT_EQ(Cell(6, 8), " 221");  // flat 6 = (2, 1), frame 3
}

struct WriteCase {
    const char* name;
    int scanningMode;
    int sheetMode;
    int cameraType;
    int row, column;  // the edited cell
    // The frame counts from 0, while the column headings count from 1.
    int frame, x, y;  // where the value must land
};

class SheetWriteTest : public SheetTest, public ::testing::WithParamInterface<WriteCase> {};

// Each layout maps a cell back to a pixel in its own way. The new value 4000 fits 12 bits and is
// far above the largest stored one (232), so it cannot be there by chance.
TEST_P(SheetWriteTest, EditLandsOnThePixelOfTheCell) {
    const WriteCase& k = GetParam();
    m_app.settings.scanningMode = k.scanningMode;
    m_doc.SetFormat(4, k.scanningMode == 1 ? 1 : 3, 12, 2);
    StoreFrames(m_doc, 3, Pattern);
    m_doc.SetCursorX(2, 0);
    m_doc.SetCursorY(k.scanningMode == 1 ? 0 : 1, 0);
    m_doc.SetSheetDataMode(k.sheetMode);
    CSpreadSheetView::SetCameraTypeQuery([&k] { return k.cameraType; });
    Open();
    const int before = Pixel(k.frame, k.x, k.y);
    EditCell(k.row, k.column, "4000");
    EXPECT_EQ(Pixel(k.frame, k.x, k.y), 4000) << "was " << before;
    EXPECT_EQ(Cell(k.row, k.column), "4000");  // the rebuild shows it
}

// In Line, column 7 is frame 7 - 6 = 1 and row 3 is pixel 2. In FrameSequence, row 8 is flat pixel
// 7 = (3, 1) on a width of 4, and column 8 is frame 2. The profiles take their missing coordinate
// from the cursor, y = 1 or x = 2.
INSTANTIATE_TEST_SUITE_P(Layouts, SheetWriteTest,
                         ::testing::Values(WriteCase{"Image", 2, 0, 0, 3, 2, 0, 1, 2},
                                           WriteCase{"Line", 1, 0, 0, 3, 7, 1, 2, 0},
                                           WriteCase{"XProfile", 2, 1, 0, 4, 3, 2, 3, 1},
                                           WriteCase{"YProfile", 2, 2, 0, 3, 1, 0, 2, 2},
                                           WriteCase{"FrameSequence", 2, 0, 0x20006, 8, 8, 2, 3,
                                                     1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SheetTest, DarkValuesAndTheirCheckBox) {
    m_doc.SetFormat(3, 2, 12, 2);
    StoreFrames(m_doc, 1, Pattern);
    Open();
    EXPECT_FALSE(m_view->GetDarkCheck()->isEnabled());
    ASSERT_EQ(m_doc.CaptureDarkFrame(0, 1), 1);
    EXPECT_TRUE(m_view->GetDarkCheck()->isEnabled());  // enabled again with a dark frame
    m_view->GetDarkCheck()->click();
    EXPECT_EQ(Grid()->GetDarkMode(), 1);
    EXPECT_EQ(Grid()->GetHeadingText(0, 1), "0");
    EXPECT_EQ(Grid()->GetHeadingText(0, 2), "");
    // Row 2 is y = 1 and column 4 is the dark half of x = 1. The captured dark frame equals the
    // stored frame, so it reads 10 + 1.
    EXPECT_EQ(Cell(2, 4), "  11");  // dark value of (1, 1)
    EditCell(2, 4, "5");
    std::vector<std::uint16_t> dark(6);
    ASSERT_EQ(m_doc.ExtractDarkFrame(dark.data(), -1, -1), 1);
    // Pixel (1, 1) on a width of 3 is 1 + 1 * 3 = 4. Reading from the document shows that the edit
    // left the view's own buffer.
    EXPECT_EQ(dark[4], 5);
}

TEST_F(SheetTest, EditingFollowsTheMeasurementStateAndHintsDecideRebuilds) {
    m_doc.SetFormat(3, 2, 12, 2);
    StoreFrames(m_doc, 1, Pattern);
    Open();
    for (int state :
         {MEAS_STATE_ACQUIRE, MEAS_STATE_MONITOR, MEAS_STATE_STOPPED, MEAS_STATE_COMPLETED}) {
        m_doc.RunStateUpdate(state);
        // The comparison relies on the order of the state constants: acquiring and monitoring come
        // before stopped and completed.
        EXPECT_EQ(Grid()->IsEditable(), state >= MEAS_STATE_STOPPED ? 1 : 0) << state;
    }
    const int rebuilds = m_view->GetRebuildCount();
    m_doc.UpdateViews(HINT_SETTINGS);
    m_doc.UpdateViews(HINT_PROFILE);
    // Hints that change no cell must not cost a rebuild; the counter makes this visible where the
    // texts alone could not.
    EXPECT_EQ(m_view->GetRebuildCount(), rebuilds);  // no rebuild
    m_doc.UpdateViews(HINT_NEW_FRAMES);
    EXPECT_EQ(m_view->GetRebuildCount(), rebuilds + 1);
    // A measurement starting while a cell is edited cancels the edit.
    m_view->show();
    Grid()->setCurrentIndex(Grid()->model()->index(0, 0));
    ASSERT_TRUE(Grid()->BeginEdit());
    Grid()->Editor()->setText("99");
    m_doc.RunStateUpdate(MEAS_STATE_MONITOR);
    EXPECT_EQ(Grid()->IsEditing(), 0);
    // The pixel was 0 in the pattern, so the 99 typed into the open editor was dropped and not
    // written.
    EXPECT_EQ(Pixel(0, 0, 0), 0);
    // While the frames play, a frame-position update is skipped.
    m_doc.SetPlaybackFlag(1);
    StoreFrames(m_doc, 2, Pattern);
    m_doc.SetFramePosition(1, 1);
    // The position has moved to the second frame, yet the grid still shows the first one. The next
    // update after playback catches up and gives 100.
    EXPECT_EQ(Cell(1, 1), "   0");
    m_doc.SetPlaybackFlag(0);
    m_doc.UpdateViews(HINT_FRAME_POS);
    EXPECT_EQ(Cell(1, 1), " 100");
}

TEST_F(SheetTest, PrintsEveryPageThroughThePrintService) {
    m_doc.SetFormat(45, 2, 12, 2);
    StoreFrames(m_doc, 1, Pattern);
    Open();
    const std::string pdf = (std::filesystem::temp_directory_path() /
                             ("views_sheet_" + std::to_string(::getpid()) + ".pdf"))
                                .string();
    CTestPrintService printer;
    printer.pdfPath = pdf;
    // The service is a local object, so the previous one is put back as soon as printing is done.
    IPrintService* previous = SetPrintService(&printer);
    CCmdUI ui(IDV_PRINT);
    ASSERT_TRUE(m_view->OnUpdateCmdMsg(ui));
    EXPECT_TRUE(ui.m_enabled);
    ASSERT_TRUE(m_view->OnCmdMsg(IDV_PRINT));
    SetPrintService(previous);
    std::ifstream file(pdf, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    auto count = [&bytes](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = bytes.find(what); at != std::string::npos;
             at = bytes.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("/Type /Page") - count("/Type /Pages"), 3u);  // 45 columns, 20 a page
    std::filesystem::remove(pdf);
    m_doc.SetAcquiring(0);
    CCmdUI busy(IDV_PRINT);
    // The command is still handled while acquiring, but disabled. Here 0 already counts as
    // acquiring and -1 ends it.
    ASSERT_TRUE(m_view->OnUpdateCmdMsg(busy));
    EXPECT_FALSE(busy.m_enabled);
    m_doc.SetAcquiring(-1);
}

// Painted, the sheet reads the data rows it shows: as many whatever the number of frames, in
// each layout (the frames are columns in the transposed layouts, the image's rows are rows), and
// a frame further on is read when the grid scrolls to it and shows its values.
TEST_F(SheetTest, PaintingReadsTheShownRowsWhateverTheFrameCount) {
    struct Case {
        const char* name;
        int scanning, width, height, sheet, camera;
    };
    for (const Case& c :
         {Case{"line", 1, 64, 1, 0, 0}, Case{"X profile", 2, 64, 8, 1, 0},
          Case{"Y profile", 2, 8, 64, 2, 0}, Case{"frame sequence", 2, 8, 8, 0, 0x20006},
          Case{"image", 2, 64, 64, 0, 0}}) {
        SCOPED_TRACE(c.name);
        m_app.settings.scanningMode = c.scanning;
        m_doc.SetFormat(c.width, c.height, 12, 2);
        m_doc.SetSheetDataMode(c.sheet);
        CSpreadSheetView::SetCameraTypeQuery([&c] { return c.camera; });
        std::vector<std::size_t> read;
        for (const int frames : {40, 4000}) {
            StoreFrames(m_doc, frames, Pattern);
            // The format changes with each case, so the region is set to the whole new image.
            // Otherwise the shown rows would depend on an older region.
            m_doc.SetROI(DocRect{0, 0, c.width - 1, c.height - 1}, 0);
            Open();
            m_view->show();
            ASSERT_FALSE(m_view->grab().isNull());
            // The count is taken before the scrolling below, which reads further rows and would
            // spoil the comparison.
            read.push_back(m_view->GetRows().SegmentsRead());
            if (c.sheet != 0 || c.scanning == 1) {
                // The last frame's column, scrolled to and painted, shows its values.
                const int column = Grid()->GetColumnCount() - 1;
                // Model columns lack the heading column, hence the subtraction.
                Grid()->scrollTo(Grid()->model()->index(0, column - 1));
                ASSERT_FALSE(m_view->grab().isNull());
                EXPECT_EQ(Grid()->GetHeadingText(0, column), std::to_string(frames));
                // A profile shows the line through the cursor, so the fixed coordinate is the
                // cursor's and the other one is 0, the first row.
                const int x = c.sheet == 2 ? m_doc.GetCursorX() : 0;
                const int y = c.sheet == 1 ? m_doc.GetCursorY() : 0;
                char want[16];
                // The stored pattern can exceed 12 bits, so the expected value is masked like the
                // shown one. For frame 4000 at (0, 0), 399900 wraps to 6684 in 16 bits, and its
                // low 12 bits are 2588.
                std::snprintf(want, sizeof want, "%4u", Pattern(frames - 1, x, y) & 0xFFFu);
                EXPECT_EQ(Cell(1, column), want);
            }
            m_view.reset();
        }
        // A count of zero would make the equality below meaningless.
        EXPECT_GT(read[0], 0u);
        EXPECT_EQ(read[0], read[1]);
        EXPECT_LT(read[1], 200u);
    }
}

// A frame flattened pixel by pixel has more rows than the grid gives its model at once: the
// model holds a window of them, which the focus and the scrolling move; the last pixel is
// reached, shown with its own values, edited into its own pixel and copied with its number.
TEST_F(SheetTest, FrameSequenceRowsPastTheModelsWindowAreReachedAndEdited) {
    m_doc.SetFormat(300, 300, 12, 2);
    StoreFrames(m_doc, 2, Pattern);
    CSpreadSheetView::SetCameraTypeQuery([] { return 0x20006; });
    Open();
    ASSERT_EQ(m_view->GetLayout(), CSpreadSheetView::LAYOUT_FRAME_SEQUENCE);
    // 300 x 300 pixels and the heading row. The row count is that of the whole sheet, whereas the
    // model's is bounded, so the two must not be mixed up when an index is built.
    ASSERT_EQ(Grid()->GetRowCount(), 90000 + 1);
    EXPECT_LE(Grid()->model()->rowCount(), 1 << 16);
    m_view->show();
    // Frame 2's column, the last pixel (299, 299).
    const int last = Grid()->GetRowCount() - 1, column = 7;
    // Selecting by grid row moves the model's window along. A model index of row - 1, as EditCell
    // builds it, would be past the model's end here.
    Grid()->SelectBlock(QRect(QPoint(column, last), QPoint(column, last)));
    EXPECT_EQ(Grid()->GetFocusCell(), QPoint(column, last));
    EXPECT_EQ(Grid()->GetHeadingText(last, 0), "89999");
    EXPECT_EQ(Cell(last, column), "3389");  // 10 x 299 + 299 + 100
    ASSERT_FALSE(m_view->grab().isNull());
    ASSERT_TRUE(Grid()->BeginEdit());
    Grid()->Editor()->setText("17");
    Grid()->FinishEdit(0);
    // Row 90000 is flat pixel 89999 = 299 + 299 * 300. A row taken relative to the window would
    // write to a different pixel.
    EXPECT_EQ(Pixel(1, 299, 299), 17);
    Grid()->SelectBlock(QRect(QPoint(column, last), QPoint(column, last)));
    ASSERT_TRUE(m_view->OnCmdMsg(IDV_SHEET_COPY));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "Pixel Number\t2\n89999\t  17\n");
    // Scrolled back to the top, the first pixels show again.
    Grid()->scrollToTop();
    // Column 6 is frame 1, and its pixel 0 holds 0. This checks that the window also moves back.
    Grid()->SelectBlock(QRect(QPoint(6, 1), QPoint(6, 1)));
    EXPECT_EQ(Grid()->GetFocusCell(), QPoint(6, 1));
    EXPECT_EQ(Cell(1, 6), "   0");
}

TEST_F(SheetTest, WithoutFramesEveryCellIsEmpty) {
    m_doc.SetFormat(3, 2, 12, 2);
    Open();
    // There is no cell buffer at all in this state, so the text, selection and copy calls have to
    // cope with null.
    EXPECT_EQ(Grid()->Cells(), nullptr);
    EXPECT_EQ(Cell(1, 1), "");
    EXPECT_EQ(Grid()->GetHeadingText(0, 1), "");
    Grid()->SelectAllCells();
    ASSERT_TRUE(m_view->OnCmdMsg(IDV_SHEET_COPY));
}

}  // namespace
