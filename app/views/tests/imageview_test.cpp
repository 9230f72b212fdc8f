// The image view on a document with a known frame: level correction into the image window's
// rows, ROI and cursor-line statistics with their fields and dashes, the profiles, zoom
// and palette commands with their check marks, keys, drags in the image and in the profiles,
// printing and picture saving, the frame's placement across reopening, and Ctrl+drag binning
// against a simulated camera.
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "CmdTarget.h"
#include "DocTemplate.h"
#include "GraphTestUtil.h"
#include "GraphWnd2DVH.h"
#include "ImageWnd2D.h"
#include "LevelMap.h"
#include "Meas2DImageView.h"
#include "ViewCommands.h"
#include "ViewPrint.h"
#include "VornUSBDrv.h"
#include "WorkWindowFrame.h"
#include "cooling_fixture.h"
#include "view_fixture.h"

namespace {

// A profile window painted as on screen, so that its plot rectangle is the one the view set.
void PaintProfile(CGraphWnd2DVH* wnd) {
    Render(wnd->width(), wnd->height(), false,
           [&](CDC* dc) { wnd->Draw(dc, 0, 0, wnd->width(), wnd->height()); });
}

// The client point of a position on the profile's data axis and of a value `share` of the way
// from the series' smallest to its largest value (as the window shows them now).
QPoint ProfilePoint(CGraphWnd2DVH* wnd, double position, double share) {
    PaintProfile(wnd);
    CGraph2DVH* g = wnd->GetGraph();
    double lo = 0.0, hi = 0.0;
    g->GetSeriesRange(0, 1, &lo, &hi);
    const int p = g->info.ToPixel(0, position);
    const int v = g->info.ToPixel(1, lo + share * (hi - lo));
    return g->info.orientation != 0 ? QPoint(v, p) : QPoint(p, v);
}

// A mouse drag with the left button, as the user makes it, given to the window itself.
void DragProfile(CGraphWnd2DVH* wnd, QPoint from, QPoint to) {
    const auto send = [wnd](QEvent::Type type, QPoint at, Qt::MouseButton button,
                            Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), wnd->mapToGlobal(QPointF(at)), button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(wnd, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

class ImageViewTest : public ViewTest {
protected:
    // 40 x 30 pixels on 12 bits, pixel (x, y) = 100 x + y with the high nibble set (masked).
    void SetUp() override {
        m_doc.SetFormat(40, 30, 12, 2);
        m_doc.StoreFrame(
            [](int x, int y) { return static_cast<std::uint16_t>(0xF000 | (100 * x + y)); });
        m_doc.SetImageScale(0, 1.0, "ADU", 0);
        m_doc.SetLevelCorrection(LEVEL_FIXED, 0, 0, 0, 0);
        m_doc.SetROI(DocRect{2, 3, 10, 8}, 0);
        m_doc.SetCursorX(5, 0);
        m_doc.SetCursorY(4, 0);
        Open();
    }
    void Open() {
        m_view = std::make_unique<CMeas2DImageView>();
        m_view->resize(900, 800);
        m_view->show();
        m_doc.AddView(m_view.get());
        m_view->OnInitialUpdate();
    }
    void TearDown() override { m_view.reset(); }
    std::string Field(int id) { return m_view->GetFieldText(id); }
    CCmdUI Update(int id) {
        CCmdUI ui(id);
        EXPECT_TRUE(m_view->OnUpdateCmdMsg(ui));
        return ui;
    }
    std::uint8_t Pixel(int x, int y) {
        CImageWnd2D* w = m_view->GetImageWnd();
        return w->GetBits()[static_cast<std::size_t>(y) * w->GetStride() + x];
    }
    void Notify(QWidget* from, unsigned int code) {
        NMHDR header;
        header.hwndFrom = from;
        header.idFrom = ControlId(from);
        header.code = code;
        m_view->OnNotify(0, header);
    }

    std::unique_ptr<CMeas2DImageView> m_view;
};

TEST_F(ImageViewTest, LevelCorrectionWritesTheWindowRows) {
    CImageWnd2D* w = m_view->GetImageWnd();
    int size[2] = {};
    w->GetImageSize(size);
    EXPECT_EQ(size[0], 40);
    EXPECT_EQ(w->GetStride(), 40);
    // Fixed on 12 bits: value >> 4 (3929 -> 245).
    EXPECT_EQ(Pixel(39, 29), 3929 >> 4);
    EXPECT_EQ(Pixel(10, 5), 1005 >> 4);
    EXPECT_EQ(Field(IDC_IMG_LEVEL_MAX), "  4095");
    // Manual 1000..1999: below 0, 1500 in the middle (128), above 255.
    m_doc.SetLevelCorrection(LEVEL_MANUAL, 1000, 1999, 0, 1);
    EXPECT_EQ(Pixel(9, 29), 0);    // 929
    EXPECT_EQ(Pixel(10, 0), 0);    // 1000
    EXPECT_EQ(Pixel(15, 0), 128);  // 1500
    EXPECT_EQ(Pixel(20, 0), 255);  // 2000
    // Auto over the ROI: 203 .. 1008.
    m_doc.SetLevelCorrection(LEVEL_AUTO, 0, 0, 1, 1);
    EXPECT_DOUBLE_EQ(m_view->GetLevelMinimum(), 203);
    EXPECT_DOUBLE_EQ(m_view->GetLevelMaximum(), 1008);
    EXPECT_EQ(Pixel(2, 3), 0);
    EXPECT_EQ(Pixel(30, 0), 255);
}

TEST_F(ImageViewTest, RoiStatisticsAndFields) {
    // ROI x 2..10, y 3..8: maximum 1008 at (10, 8), minimum 203 at (2, 3); cursor (5, 4) = 504.
    EXPECT_EQ(m_view->IsDataValid(), 1);
    EXPECT_EQ(Field(IDC_IMG_MAX_X), "    10");
    EXPECT_EQ(Field(IDC_IMG_MAX_Y), "     8");
    EXPECT_EQ(Field(IDC_IMG_MAX_VALUE), "  1008");
    EXPECT_EQ(Field(IDC_IMG_MIN_VALUE), "   203");
    EXPECT_EQ(Field(IDC_IMG_CURSOR_VALUE), "   504");
    EXPECT_EQ(Field(IDC_IMG_AVERAGE), "   605.50");
    EXPECT_EQ(Field(IDC_IMG_MAX_UNIT), "ADU");
    // Cursor lines: the column at x 5 over rows 3..8 (503..508), the row at y 4 over 2..10.
    EXPECT_EQ(Field(IDC_XL_MAX_POS), "8");
    EXPECT_EQ(Field(IDC_XL_MAX_VALUE), "508");
    EXPECT_EQ(Field(IDC_XL_MIN_VALUE), "503");
    EXPECT_EQ(Field(IDC_YL_MAX_VALUE), "1004");
    EXPECT_EQ(Field(IDC_YL_AVERAGE), "   604.00");
    // In mV at ratio 0.5: values "%9.2f", the line values too.
    m_doc.SetImageScale(1, 0.5, "mV", 1);
    EXPECT_EQ(Field(IDC_IMG_MAX_VALUE), "   504.00");
    EXPECT_EQ(Field(IDC_YL_MAX_VALUE), "   502.00");
    EXPECT_EQ(Field(IDC_YL_MAX_UNIT), "mV");
    // The cursor outside the ROI reads 0.
    m_doc.SetCursorX(30, 1);
    EXPECT_DOUBLE_EQ(m_view->GetCursorValue(), 0.0);
    // Equal values: the first in row order; a one-pixel ROI has deviation 0.
    m_doc.StoreFrame([](int, int) { return std::uint16_t{7}; });
    m_doc.SetROI(DocRect{4, 4, 6, 6}, 1);
    EXPECT_EQ(m_view->GetMaxX(), 4);
    EXPECT_EQ(m_view->GetMaxY(), 4);
    m_doc.SetROI(DocRect{4, 4, 4, 4}, 1);
    EXPECT_DOUBLE_EQ(m_view->GetStdDev(), 0.0);
}

// The shown image, its levels and the ROI's statistics against a naive reference built from
// the document's display-oriented frame: the window's rows pixel by pixel, the levels, the
// extremes at their first position in display order, mean, deviation and the cursor value.
void ExpectTheShownFrame(CViewTestDoc& doc, CMeas2DImageView& view, int rotate, int reverse,
                         int mode, int manualMinimum, int manualMaximum, int roiFlag) {
    const int bits = doc.GetImageFormat().bitsPerPixel;
    const auto Pixel = [&view](int x, int y) {
        CImageWnd2D* w = view.GetImageWnd();
        return w->GetBits()[static_cast<std::size_t>(y) * w->GetStride() + x];
    };
    doc.SetRotateType(rotate, 0);
    doc.SetReverseType(reverse, 0);
    doc.SetLevelCorrection(mode, manualMinimum, manualMaximum, roiFlag, 0);
    view.UpdateImage();

    int w = 0, h = 0;
    doc.GetImageSize(-1, &w, &h);
    std::vector<std::uint16_t> shown(static_cast<std::size_t>(w) * h);
    {
        CFrameStoreGuard guard(doc.FrameStoreLock());
        ASSERT_EQ(doc.ExtractFrame(shown.data(), -1, -1, -1, 1), 1);
    }
    const auto at = [&](int x, int y) { return shown[static_cast<std::size_t>(y) * w + x]; };
    const DocRect roi = doc.GetROI();
    // The reference statistics, row by row in display order.
    std::uint32_t hi = 0, lo = 0xFFFF;
    int hiX = -1, hiY = -1, loX = -1, loY = -1;
    std::uint64_t n = 0, sum = 0, squares = 0;
    for (int y = roi.top; y <= roi.bottom; ++y)
        for (int x = roi.left; x <= roi.right; ++x) {
            const std::uint32_t v = at(x, y);
            if (v > hi || hiX < 0) hi = v, hiX = x, hiY = y;
            if (v < lo || loX < 0) lo = v, loX = x, loY = y;
            ++n, sum += v, squares += std::uint64_t{v} * v;
        }
    EXPECT_EQ(view.GetMaxX(), hiX);
    EXPECT_EQ(view.GetMaxY(), hiY);
    EXPECT_EQ(view.GetMinX(), loX);
    EXPECT_EQ(view.GetMinY(), loY);
    EXPECT_EQ(view.GetMaxValue(), hi);
    EXPECT_EQ(view.GetMinValue(), lo);
    EXPECT_EQ(view.GetMean(), static_cast<double>(sum) / static_cast<double>(n));
    const unsigned __int128 spread =
        static_cast<unsigned __int128>(n) * squares - static_cast<unsigned __int128>(sum) * sum;
    const double variance =
        static_cast<double>(spread) / (static_cast<double>(n) * static_cast<double>(n - 1));
    EXPECT_EQ(view.GetStdDev(), std::sqrt(variance));
    EXPECT_EQ(view.GetCursorValue(), at(doc.GetCursorX(), doc.GetCursorY()));

    int minimum = manualMinimum, maximum = manualMaximum;
    if (mode == LEVEL_FIXED) {
        minimum = 0, maximum = (1 << bits) - 1;
    } else if (mode == LEVEL_AUTO && roiFlag != 0) {
        minimum = static_cast<int>(lo), maximum = static_cast<int>(hi);
    } else if (mode == LEVEL_AUTO) {
        minimum = *std::min_element(shown.begin(), shown.end());
        maximum = *std::max_element(shown.begin(), shown.end());
    }
    EXPECT_EQ(view.GetLevelMinimum(), minimum);
    EXPECT_EQ(view.GetLevelMaximum(), maximum);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            wrong += Pixel(x, y) != MapLevel(at(x, y), bits, mode != LEVEL_FIXED, minimum, maximum);
    EXPECT_EQ(wrong, 0);
}

// Every orientation, dark state and level mode against a naive reference built from the
// document's display-oriented frame: the window's rows pixel by pixel, the levels, the ROI's
// statistics (extremes at their first position in display order) and the cursor value. The
// frame is odd-sized and larger than the image turn's blocks; its values repeat so that the
// extremes are tied at many positions; the ROI is off the origin.
TEST_F(ImageViewTest, EveryOrientationMatchesTheDisplayedFrame) {
    constexpr int kW = 37, kH = 21, kBits = 12;
    m_doc.SetFormat(kW, kH, kBits, 2);
    m_doc.StoreFrame([](int x, int y) {
        return static_cast<std::uint16_t>(0xF000 |
                                          (((x * 7 + y * 5) % 11) * 300 + 100 + (x ^ y) % 3));
    });
    std::vector<std::uint16_t> dark(kW * kH);
    for (int i = 0; i < kW * kH; ++i) dark[i] = static_cast<std::uint16_t>((i % 5) * 40);
    m_doc.SetROI(DocRect{5, 3, 30, 17}, 0);
    m_doc.SetCursorX(9, 0);
    m_doc.SetCursorY(6, 0);

    struct Levels {
        int mode, minimum, maximum, roiFlag;
    };
    const Levels levels[] = {{LEVEL_FIXED, 0, 0, 0},
                             {LEVEL_AUTO, 0, 0, 1},
                             {LEVEL_AUTO, 0, 0, 0},
                             {LEVEL_MANUAL, 900, 2500, 0}};
    for (int darkState = 0; darkState < 3; ++darkState) {
        if (darkState == 1) {
            ASSERT_EQ(m_doc.InstallDarkFrame(dark.data(), kW, kH, 0), 1);
        }
        if (darkState == 2) m_doc.EnableDarkSubtraction(1, 0);
        for (int rotate = 0; rotate < 4; ++rotate)
            for (int reverse = 0; reverse < 3; ++reverse)
                for (const Levels& lv : levels) {
                    SCOPED_TRACE(::testing::Message()
                                 << "dark " << darkState << " rotate " << rotate << " reverse "
                                 << reverse << " mode " << lv.mode << " roi " << lv.roiFlag);
                    ExpectTheShownFrame(m_doc, *m_view, rotate, reverse, lv.mode, lv.minimum,
                                        lv.maximum, lv.roiFlag);
                }
    }
}

// A turned frame of several bands, its last band not a whole number of turned blocks.
TEST_F(ImageViewTest, TurnedFrameOfSeveralBandsMatchesTheDisplayedFrame) {
    m_doc.SetFormat(2101, 250, 16, 2);
    m_doc.StoreFrame(
        [](int x, int y) { return static_cast<std::uint16_t>((x * 131 + y * 977) % 60001); });
    m_doc.SetROI(DocRect{300, 20, 1999, 231}, 0);
    m_doc.SetCursorX(700, 0);
    m_doc.SetCursorY(200, 0);
    for (int rotate : {1, 3})
        for (int reverse = 0; reverse < 3; ++reverse) {
            SCOPED_TRACE(::testing::Message() << "rotate " << rotate << " reverse " << reverse);
            ExpectTheShownFrame(m_doc, *m_view, rotate, reverse, LEVEL_AUTO, 0, 0, 1);
        }
}

TEST_F(ImageViewTest, DashesWithoutValidData) {
    m_doc.ForceFramePosition(3);
    m_doc.SetImageScale(1, 2.0, "mV", 1);
    EXPECT_EQ(m_view->IsDataValid(), 0);
    EXPECT_EQ(Field(IDC_IMG_MAX_X), "------");
    EXPECT_EQ(Field(IDC_IMG_MAX_VALUE), "------.--");
    EXPECT_EQ(Field(IDC_IMG_LEVEL_MIN), "------");
    EXPECT_EQ(Field(IDC_IMG_STD_DEV), "------.--");
    EXPECT_EQ(Field(IDC_IMG_AVERAGE_UNIT), "mV");
}

TEST_F(ImageViewTest, ProfilesFollowCursorAndRoi) {
    m_doc.SetProfileShown(1, 1);
    CGraph2DVH* xg = m_view->GetXProfile()->GetGraph();
    CGraph2DVH* yg = m_view->GetYProfile()->GetGraph();
    EXPECT_FALSE(m_view->GetXProfile()->isHidden());
    EXPECT_EQ(xg->GetTitle(), "Y Line = 4");
    EXPECT_EQ(yg->GetTitle(), "X Line = 5");
    EXPECT_DOUBLE_EQ(xg->GetCursorLine(), 5.0);
    EXPECT_DOUBLE_EQ(xg->GetRangeStartLine(), 2.0);
    EXPECT_DOUBLE_EQ(xg->GetRangeEndLine(), 10.0);
    EXPECT_DOUBLE_EQ(yg->GetRangeStartLine(), 3.0);
    EXPECT_EQ(xg->GetCursorLineInfo().color, RGB(255, 0, 0));
    EXPECT_EQ(yg->GetRangeStartLineInfo().color, RGB(255, 153, 0));
    double lo = 0, hi = 0;
    xg->GetSeriesRange(0, 1, &lo, &hi);
    EXPECT_DOUBLE_EQ(lo, 4.0);  // row 4: 4 .. 3904
    EXPECT_DOUBLE_EQ(hi, 3904.0);
    // Profiles off: the graphs hide and the image takes the base position.
    m_doc.SetProfileShown(0, 1);
    EXPECT_TRUE(m_view->GetXProfile()->isHidden());
    EXPECT_EQ(m_view->GetImageWnd()->x(), 8);
}

TEST_F(ImageViewTest, ZoomAndPaletteCommandsWithCheckMarks) {
    EXPECT_EQ(Update(IDV_ZOOM_AUTO).m_checked, 1);
    EXPECT_EQ(Update(IDV_PALETTE_GRAY).m_checked, 1);
    EXPECT_TRUE(m_view->OnCmdMsg(IDV_ZOOM_400));
    EXPECT_EQ(m_view->GetImageWnd()->GetZoom(), 400);
    EXPECT_EQ(Update(IDV_ZOOM_400).m_checked, 1);
    EXPECT_EQ(Update(IDV_ZOOM_AUTO).m_checked, 0);
    EXPECT_TRUE(m_view->OnCmdMsg(IDV_ZOOM_AUTO));
    EXPECT_EQ(m_view->GetImageWnd()->GetZoom(), m_view->GetAutoZoom());
    EXPECT_EQ(Update(IDV_ZOOM_400).m_checked, 0);
    // The fit: the client less 20 pixels over the image.
    CImageWnd2D* w = m_view->GetImageWnd();
    const int expected =
        std::min((w->ClientWidth() - 20) * 100 / 40, (w->ClientHeight() - 20) * 100 / 30);
    EXPECT_NEAR(m_view->GetAutoZoom(), expected, 1);
    m_view->OnCmdMsg(IDV_PALETTE_RAINBOW);
    EXPECT_EQ(w->GetPaletteKind(), PALETTE_RAINBOW);
    EXPECT_EQ(Update(IDV_PALETTE_RAINBOW).m_checked, 1);
    // Rotation by 90 refits the zoom to the turned shape.
    m_view->OnCmdMsg(IDV_ROTATE_90);
    int size[2] = {};
    w->GetImageSize(size);
    EXPECT_EQ(size[0], 30);
    EXPECT_EQ(w->GetZoom(), m_view->GetAutoZoom());
    EXPECT_EQ(Update(IDV_ROTATE_90).m_checked, 1);
}

TEST_F(ImageViewTest, KeysMoveCursorAndRoiWithinLimits) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        int cursorX, cursorY;
        DocRect roi;
    };
    // The profile lines are off: bare arrows do nothing.
    m_view->HandleKey(Qt::Key_Right, Qt::NoModifier);
    EXPECT_EQ(m_doc.GetCursorX(), 5);
    m_doc.SetProfileShown(1, 1);
    const Case cases[] = {
        {Qt::Key_Right, Qt::NoModifier, 6, 4, DocRect{2, 3, 10, 8}},
        {Qt::Key_Up, Qt::NoModifier, 6, 3, DocRect{2, 3, 10, 8}},
        {Qt::Key_Left, Qt::ShiftModifier, 6, 3, DocRect{1, 3, 10, 8}},
        {Qt::Key_Right, Qt::ControlModifier, 6, 3, DocRect{1, 3, 11, 8}},
        {Qt::Key_Down, Qt::ShiftModifier, 6, 3, DocRect{1, 4, 11, 8}},
        {Qt::Key_Up, Qt::ControlModifier, 6, 3, DocRect{1, 4, 11, 7}},
        {Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier, 6, 3, DocRect{1, 4, 11, 7}},
    };
    for (const Case& c : cases) {
        m_view->HandleKey(c.key, c.mods);
        EXPECT_EQ(m_doc.GetCursorX(), c.cursorX) << c.key;
        EXPECT_EQ(m_doc.GetCursorY(), c.cursorY) << c.key;
        EXPECT_TRUE(m_doc.GetROI() == c.roi) << c.key;
    }
    // Shift+Right on a one-pixel-wide ROI would pass its right edge: refused.
    m_doc.SetROI(DocRect{4, 4, 4, 4}, 1);
    m_view->HandleKey(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_TRUE(m_doc.GetROI() == (DocRect{4, 4, 4, 4}));
    // Ctrl+Left at the left edge: the right edge may not pass the left.
    m_view->HandleKey(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_TRUE(m_doc.GetROI() == (DocRect{4, 4, 4, 4}));
}

TEST_F(ImageViewTest, DragsZoomCentreAndMoveTheCursor) {
    EXPECT_EQ(ZoomForSelection(CRect{10, 10, 109, 59}, 400, 300), 400);
    EXPECT_EQ(ZoomForSelection(CRect{0, 0, 9, 59}, 400, 300), 500);
    CImageWnd2D* w = m_view->GetImageWnd();
    // A rectangle: zoom to it with its corner at the window's corner, auto zoom off.
    w->SetSelectRect(2, 1, 39, 9);
    const int zoom = ZoomForSelection(CRect{2, 1, 39, 9}, w->ClientWidth(), w->ClientHeight());
    Notify(w, IMAGE_HIT_NONE);
    EXPECT_EQ(w->GetZoom(), zoom);
    EXPECT_EQ(m_view->GetAutoZoomFlag(), 0);
    EXPECT_EQ(w->GetHScroll(), 2);
    EXPECT_EQ(w->GetVScroll(), w->ScrollBar(1)->isHidden() ? 0 : 1);
    // The cross moved: the document's cursor follows.
    w->SetCursorPoint(12, 7);
    Notify(w, IMAGE_HIT_CROSS);
    EXPECT_EQ(m_doc.GetCursorX(), 12);
    EXPECT_EQ(m_doc.GetCursorY(), 7);
    // A ROI corner: stored in the document.
    w->SetRoi(1, 2, 20, 21);
    Notify(w, IMAGE_HIT_ROI_TOPLEFT);
    EXPECT_TRUE(m_doc.GetROI() == (DocRect{1, 2, 20, 21}));
    // Cursor centre: the middle of the visible part of the image. All of it at 200 %; at
    // 3000 % only the first columns and rows.
    m_view->OnCmdMsg(IDV_ZOOM_200);
    m_view->OnCmdMsg(IDV_CURSOR_CENTER);
    EXPECT_EQ(m_doc.GetCursorX(), 20);
    EXPECT_EQ(m_doc.GetCursorY(), 15);
    w->SetZoom(3000, 0, 0);
    m_view->OnCmdMsg(IDV_CURSOR_CENTER);
    const int x1 = static_cast<int>(std::ceil((w->ClientWidth() - 20) * 100 / 3000.0));
    EXPECT_EQ(m_doc.GetCursorX(), x1 / 2);
    EXPECT_EQ(w->GetCursorX(), m_doc.GetCursorX());
}

TEST_F(ImageViewTest, PrintedPageAndSavedPictures) {
    CPrintRecorder recorder;
    CTestPrintService printer;
    IPrintService* previous = SetPrintService(&printer);
    QTemporaryDir dir;
    printer.pdfPath = dir.filePath("page.pdf").toStdString();
    m_view->OnCmdMsg(IDV_PRINT_DIRECT);
    ASSERT_NE(recorder.Find("Image"), nullptr);
    EXPECT_NE(recorder.Find("Frame No."), nullptr);
    EXPECT_NE(recorder.Find("Cursor X Line"), nullptr);
    const tagPRINT_BOX_INFO* image = recorder.FindBox("image");
    ASSERT_NE(image, nullptr);
    EXPECT_GT(image->box.width(), 0);
    EXPECT_EQ(recorder.FindBox("x profile"), nullptr);
    recorder.boxes.clear();
    m_doc.SetProfileShown(1, 1);
    m_view->OnCmdMsg(IDV_PRINT_DIRECT);
    const tagPRINT_BOX_INFO* x = recorder.FindBox("x profile");
    const tagPRINT_BOX_INFO* y = recorder.FindBox("y profile");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    // The profiles line up with the drawn image: the X profile as wide, the Y profile as high.
    EXPECT_EQ(x->box.width(), m_view->GetImageWnd()->GetDrawnWidth());
    EXPECT_EQ(y->box.height(), m_view->GetImageWnd()->GetDrawnHeight());
    SetPrintService(previous);

    // Save Image: "a.BMP" is a BMP, "a.tif" a TIFF.
    for (const char* name : {"a.BMP", "a.tif"}) {
        m_files.QueueFile({dir.filePath(name).toStdString(), 0});
        m_view->OnCmdMsg(IDV_SAVE_IMAGE);
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        const QByteArray magic = f.read(2);
        EXPECT_EQ(magic, std::string(name) == "a.BMP" ? QByteArray("BM") : QByteArray("II"))
            << name;
    }
}

TEST_F(ImageViewTest, NoFramesShowsBlackImageAndDashes) {
    m_view.reset();
    CViewTestDoc empty;
    empty.SetFormat(16, 8, 16, 2);
    m_view = std::make_unique<CMeas2DImageView>();
    empty.AddView(m_view.get());
    m_view->OnInitialUpdate();
    EXPECT_EQ(m_view->GetFieldText(IDC_IMG_MAX_X), "------");
    EXPECT_EQ(m_view->GetImageWnd()->GetBits()[0], 0);
    m_view.reset();
}

TEST_F(ImageViewTest, ProfileLineDragsMoveTheCursorAndTheRoi) {
    m_doc.SetProfileShown(1, 1);
    CGraphWnd2DVH* xp = m_view->GetXProfile();
    CGraphWnd2DVH* yp = m_view->GetYProfile();
    struct Case {
        CGraphWnd2DVH* wnd;
        double from, to;  // along the profile's data axis
        int cursorX, cursorY;
        DocRect roi;
    } const cases[] = {
        // The cursor lines: x 5 -> 12.5 on the X profile, y 4 -> 9.5 on the Y profile, each
        // truncated; the other coordinate stays.
        {xp, 5, 12.5, 12, 4, DocRect{2, 3, 10, 8}},
        {yp, 4, 9.5, 12, 9, DocRect{2, 3, 10, 8}},
        // The range lines give the ROI edges: the X profile's start, the Y profile's end.
        {xp, 2, 6.5, 12, 9, DocRect{6, 3, 10, 8}},
        {yp, 8, 20.5, 12, 9, DocRect{6, 3, 10, 20}},
    };
    for (const Case& c : cases) {
        DragProfile(c.wnd, ProfilePoint(c.wnd, c.from, 0.5), ProfilePoint(c.wnd, c.to, 0.5));
        EXPECT_EQ(m_doc.GetCursorX(), c.cursorX) << c.to;
        EXPECT_EQ(m_doc.GetCursorY(), c.cursorY) << c.to;
        EXPECT_TRUE(m_doc.GetROI() == c.roi) << c.to;
        // The profiles show the document's state again.
        EXPECT_DOUBLE_EQ(xp->GetGraph()->GetCursorLine(), c.cursorX);
        EXPECT_DOUBLE_EQ(yp->GetGraph()->GetRangeEndLine(), c.roi.bottom);
        EXPECT_EQ(yp->GetGraph()->GetTitle(), "X Line = " + std::to_string(c.cursorX));
    }
}

TEST_F(ImageViewTest, ProfileRectangleDragZoomsToTheRangeAroundTheCursorLine) {
    m_doc.SetProfileShown(1, 1);
    m_doc.SetCursorX(20, 1);
    m_doc.SetCursorY(15, 1);
    CImageWnd2D* w = m_view->GetImageWnd();
    struct Case {
        CGraphWnd2DVH* wnd;
        double from, to;  // along the profile's data axis, across most of its values
    } const cases[] = {
        // Rows 12.5 .. 20.5 of the column at x 20: the selection is as wide as the drag
        // across the values (at 400 %), so wider than high; the cursor's column goes to the
        // middle of the window.
        {m_view->GetYProfile(), 12.5, 20.5},
        // Columns 12.5 .. 24.5 of the row at y 15: as high as the drag is long, so not wider
        // than high; the cursor's row goes to the middle.
        {m_view->GetXProfile(), 12.5, 24.5},
    };
    for (const Case& c : cases) {
        const bool column = c.wnd == m_view->GetYProfile();
        m_view->OnCmdMsg(IDV_ZOOM_400);
        const int clientWidth = w->ClientWidth();  // before the zoom brings scroll bars
        const int clientHeight = w->ClientHeight();
        DragProfile(c.wnd, ProfilePoint(c.wnd, c.from, 0.1), ProfilePoint(c.wnd, c.to, 0.9));
        const CRect drag = c.wnd->GetDragRect();
        const int half = (drag.right - drag.left) * 100 / 400 / 2;
        ASSERT_GT(half, 4) << column;
        const int a = static_cast<int>(c.from), b = static_cast<int>(c.to);
        const CRect expected =
            column ? CRect{20 - half, a, 20 + half, b} : CRect{a, 15 - half, b, 15 + half};
        const CRect s = w->GetSelectRect();
        EXPECT_TRUE(s.left == expected.left && s.top == expected.top && s.right == expected.right &&
                    s.bottom == expected.bottom)
            << column << ": " << s.left << "," << s.top << "," << s.right << "," << s.bottom;
        const int zoom = std::min(3000, (s.right - s.left) > (s.bottom - s.top)
                                            ? clientWidth * 100 / (s.right - s.left + 1)
                                            : clientHeight * 100 / (s.bottom - s.top + 1));
        EXPECT_EQ(w->GetZoom(), zoom) << column;
        EXPECT_EQ(m_view->GetAutoZoomFlag(), 0);
        // The cursor line in the middle of the window across it; along it the selection's start.
        if (column) {
            EXPECT_EQ(w->GetHScroll(), std::max(0, 20 - w->ClientWidth() * 100 / zoom / 2));
            EXPECT_EQ(w->GetVScroll(), a);
        } else {
            EXPECT_EQ(w->GetHScroll(), a);
            EXPECT_EQ(w->GetVScroll(), std::max(0, 15 - w->ClientHeight() * 100 / zoom / 2));
        }
        EXPECT_EQ(m_doc.GetCursorX(), 20);
        EXPECT_EQ(m_doc.GetCursorY(), 15);
    }
}

TEST_F(ImageViewTest, FramePlacementIsKeptAcrossCloseAndReopen) {
    m_view.reset();
    QMdiArea area;
    area.resize(1400, 1000);
    area.show();
    CMultiDocTemplate image(
        130, VIEWID_IMAGE, [] { return new CMeas2DImageView; },
        [] { return new CWorkWindowFrame; });
    CMultiDocTemplate::SetMdiClient(&area);
    CMultiDocTemplate::SetTemplates({&image});
    QMdiSubWindow* frame = m_doc.OpenView(VIEWID_IMAGE);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->windowTitle(), "Measure [ Image ]");
    // The first frame holds the form (700 x 670) plus 5 pixels each way.
    EXPECT_EQ(frame->contentsRect().size(), QSize(705, 675));
    frame->setGeometry(37, 41, 610, 480);
    const QRect placed = frame->geometry();
    frame->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_doc.GetViews().empty());
    EXPECT_EQ(m_doc.FindViewFrame(VIEWID_IMAGE), nullptr);
    frame = m_doc.OpenView(VIEWID_IMAGE);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->geometry(), placed);
    frame->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CMultiDocTemplate::SetTemplates({});
    CMultiDocTemplate::SetMdiClient(nullptr);
}

// ---- Ctrl+drag binning against a simulated camera

bool CtrlDown() { return true; }

class ImageBinningTest : public CoolingTest {
protected:
    void SetUp() override {
        MakeCamera({});
        Connect();
        if (HasFatalFailure()) return;
        m_app.settings.device = m_device.get();
        m_app.messenger.mainWindow = 1;
        m_app.documents.currentDocument = &m_doc;
        m_app.documents.hasDocument = 1;
        m_app.settings.scanningMode = 2;
        m_app.messenger.frameHandler = ViewUpdateRunner([this] { return &m_doc; });
        m_doc.SetFormat(40, 30, 12, 2);
        m_doc.StoreFrame([](int x, int y) { return static_cast<std::uint16_t>(100 * x + y); });
        m_view = std::make_unique<CMeas2DImageView>();
        m_view->resize(900, 800);
        m_view->show();
        m_doc.AddView(m_view.get());
        m_view->OnInitialUpdate();
        CMeas2DImageView::SetControlKeySource(CtrlDown);
    }
    void TearDown() override {
        CMeas2DImageView::SetControlKeySource(nullptr);
        m_view.reset();
        CoolingTest::TearDown();
    }
    // A rectangle dragged in the image with Ctrl held, the cross at (cx, cy); the queued
    // dialog runs once the drag has ended.
    void CtrlDrag(int cx, int cy) {
        CImageWnd2D* w = m_view->GetImageWnd();
        w->SetCursorPoint(cx, cy);
        w->SetSelectRect(2, 5, 12, 20);
        NMHDR header;
        header.hwndFrom = w;
        header.idFrom = IDC_IMG_WINDOW;
        header.code = IMAGE_HIT_NONE;
        m_view->OnNotify(0, header);
        EXPECT_TRUE(m_app.operations.cameraSetups.size() == m_setups)
            << "the dialog waits for the drag's end";
        QCoreApplication::processEvents();
    }
    bool BinningEnabled() {
        CCmdUI ui(IDV_BINNING);
        EXPECT_TRUE(m_view->OnUpdateCmdMsg(ui));
        return ui.m_enabled;
    }
    int Refreshes() {
        int n = 0;
        for (const auto& m : m_app.messenger.frameMessages)
            if (m.msg == WM_MEAS_STATE &&
                m.wParam == static_cast<std::uintptr_t>(MEAS_STATE_REFRESH))
                ++n;
        return n;
    }

    CViewTestDoc m_doc;
    std::unique_ptr<CMeas2DImageView> m_view;
    std::size_t m_setups = 0;
};

TEST_F(ImageBinningTest, CtrlDragOpensBinningSetupWithTheSensorRectangleOnlyWhileIdle) {
    ASSERT_NE(VornGetDeviceTypeID(), 0);
    // Turned by 90: display (X, Y) is sensor (Y, 29 - X), so columns 2..12 and rows 5..20 of
    // the display are sensor columns 5..20 and rows 17..27.
    m_doc.SetRotateType(1, 1);
    QCoreApplication::processEvents();
    CImageWnd2D* w = m_view->GetImageWnd();
    const int zoom = w->GetZoom();
    EXPECT_TRUE(BinningEnabled());
    CtrlDrag(7, 9);
    ASSERT_EQ(m_app.operations.cameraSetups.size(), 1u);
    const auto& call = m_app.operations.cameraSetups[0];
    EXPECT_EQ(call.openMode, 1);
    EXPECT_EQ(call.hasRect, 1);
    EXPECT_EQ(call.rect[0], 5);
    EXPECT_EQ(call.rect[1], 17);
    EXPECT_EQ(call.rect[2], 20);
    EXPECT_EQ(call.rect[3], 27);
    EXPECT_EQ(Refreshes(), 1);
    // No zoom to the selection; the cross is applied.
    EXPECT_EQ(w->GetZoom(), zoom);
    EXPECT_EQ(m_view->GetAutoZoomFlag(), 1);
    EXPECT_EQ(m_doc.GetCursorX(), 7);
    EXPECT_EQ(m_doc.GetCursorY(), 9);
    // "&Binning..." opens the same page without a rectangle.
    m_setups = 1;
    EXPECT_TRUE(m_view->OnCmdMsg(IDV_BINNING));
    ASSERT_EQ(m_app.operations.cameraSetups.size(), 2u);
    EXPECT_EQ(m_app.operations.cameraSetups[1].hasRect, 0);
    EXPECT_EQ(Refreshes(), 2);

    // While the camera monitors no dialog opens; the cross still moves the cursor.
    m_setups = 2;
    ASSERT_EQ(StartIdleMonitor(), 1);
    ASSERT_TRUE(WaitForMeasureState(IMG_STATE_MONITOR));
    EXPECT_FALSE(BinningEnabled());
    CtrlDrag(3, 4);
    EXPECT_EQ(m_app.operations.cameraSetups.size(), 2u);
    EXPECT_EQ(m_doc.GetCursorX(), 3);
    EXPECT_EQ(m_doc.GetCursorY(), 4);
    m_device->AbortMeasure();
    ASSERT_TRUE(WaitForMeasureState(IMG_STATE_IDLE));

    // Without a camera nothing opens either.
    m_device->Connect(CONNECT_NONE, "", "", 0);
    EXPECT_FALSE(BinningEnabled());
    CtrlDrag(6, 6);
    EXPECT_EQ(m_app.operations.cameraSetups.size(), 2u);
    EXPECT_EQ(m_doc.GetCursorX(), 6);
    EXPECT_EQ(Refreshes(), 2);
}

}  // namespace
