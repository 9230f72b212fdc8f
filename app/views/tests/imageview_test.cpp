// The image view on a document with a known frame: level correction into the image window's
// rows, ROI and cursor-line statistics with their fields and dashes, the profiles, zoom
// and palette commands with their check marks, keys, drags, printing and picture saving.
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <QScrollBar>
#include <cstdio>
#include <memory>

#include "CmdTarget.h"
#include "GraphWnd2DVH.h"
#include "ImageWnd2D.h"
#include "LevelMap.h"
#include "Meas2DImageView.h"
#include "ViewCommands.h"
#include "ViewPrint.h"
#include "view_fixture.h"

namespace {

class ImageViewTest : public ViewTest {
protected:
    // 40 x 30 pixels on 12 bits, pixel (x, y) = 100 x + y with the high nibble set (masked).
    void SetUp() override {
        m_doc.SetFormat(40, 30, 12, 2);
        m_doc.StoreFrame([](int x, int y) { return static_cast<std::uint16_t>(0xF000 | (100 * x + y)); });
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
    EXPECT_EQ(Pixel(9, 29), 0);     // 929
    EXPECT_EQ(Pixel(10, 0), 0);     // 1000
    EXPECT_EQ(Pixel(15, 0), 128);   // 1500
    EXPECT_EQ(Pixel(20, 0), 255);   // 2000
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
    EXPECT_DOUBLE_EQ(lo, 4.0);     // row 4: 4 .. 3904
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
    const int expected = std::min((w->ClientWidth() - 20) * 100 / 40, (w->ClientHeight() - 20) * 100 / 30);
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
        EXPECT_EQ(magic, std::string(name) == "a.BMP" ? QByteArray("BM") : QByteArray("II")) << name;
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

}  // namespace
