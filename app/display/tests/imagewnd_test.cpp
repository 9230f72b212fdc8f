// The image window and the overview picture: palettes, image rows, zoom and scroll bars,
// scrolling, hit tests, drags with their notifications and tooltips, overlays, the saved
// BMP and TIFF files and the printed form.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <vector>

#include "AppServices.h"
#include "PlainAppServices.h"
#include "Dc.h"
#include "ImageWnd2D.h"
#include "PackedDib.h"
#include "Simple2DImage.h"
#include "VornAPLDoc.h"
#include "page_flags.h"

namespace {

// The parent of the windows: records every notification with the window's state then.
class NotifyParent : public QWidget, public INotifyReceiver {
public:
    struct Entry {
        unsigned int code;
        CRect roi;
        CRect select;
        int dragKind;
    };
    long OnNotify(std::uintptr_t, const NMHDR& header) override {
        auto* wnd = dynamic_cast<CImageWnd2D*>(header.hwndFrom);
        entries.push_back({header.code, wnd ? wnd->GetRoi() : CRect{},
                           wnd ? wnd->GetSelectRect() : CRect{}, wnd ? wnd->GetDragKind() : -1});
        return 0;
    }
    std::vector<Entry> entries;
};

std::vector<std::uint8_t> Rows(int width, int height, std::uint8_t value) {
    return std::vector<std::uint8_t>(static_cast<std::size_t>((width + 3) / 4 * 4) * height, value);
}

class ImageWndTest : public ::testing::Test {
protected:
    ImageWndTest() {
        m_app.documents.hasDocument = 1;
        m_wnd = new CImageWnd2D(&m_parent);
        m_wnd->setObjectName("1152");
        m_parent.resize(400, 400);
        m_wnd->setGeometry(0, 0, 220, 220);
    }
    // A 200 x 200 image at zoom 100 in a client of 220 x 220: no scroll bars, all of it drawn.
    void Image200(std::uint8_t value = 100) {
        const auto rows = Rows(200, 200, value);
        m_wnd->SetImage(200, 200, rows.data());
        m_wnd->SetZoom(100, -1, -1);
        Paint();
    }
    QImage Paint() {
        QImage target(m_wnd->ClientWidth(), m_wnd->ClientHeight(), QImage::Format_RGB32);
        QPainter painter(&target);
        CDC dc(&painter, false);
        m_wnd->Draw(&dc, 0, 0, target.width(), target.height());
        return target;
    }
    void Press(int x, int y) { QTest::mousePress(m_wnd, Qt::LeftButton, {}, QPoint(x, y)); }
    void Move(int x, int y) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), m_wnd->mapToGlobal(QPointF(x, y)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_wnd, &move);
    }
    void Release(int x, int y) { QTest::mouseRelease(m_wnd, Qt::LeftButton, {}, QPoint(x, y)); }

    CPlainAppServices m_app;
    CScopedAppServices m_scope{m_app.Parts()};
    NotifyParent m_parent;
    CImageWnd2D* m_wnd;
};

TEST_F(ImageWndTest, PalettesAndPixelRows) {
    EXPECT_EQ(m_wnd->GetPaletteKind(), PALETTE_GRAY);
    EXPECT_EQ(m_wnd->GetPaletteEntry(77), qRgb(77, 77, 77) & 0xFFFFFF);
    std::vector<std::uint8_t> rows = Rows(1021, 2, 0);
    rows[1024 + 5] = 204;
    ASSERT_EQ(m_wnd->SetImage(1021, 2, rows.data()), 1);
    EXPECT_EQ(m_wnd->GetStride(), 1024);
    EXPECT_EQ(m_wnd->GetImage().bytesPerLine(), 1024);
    m_wnd->SetPalette(PALETTE_RAINBOW);
    struct {
        int index;
        QRgb rgb;
    } const rainbow[] = {{0, qRgb(0, 0, 0)},     {51, qRgb(0, 0, 255)},    {102, qRgb(0, 250, 255)},
                         {153, qRgb(0, 255, 0)}, {204, qRgb(250, 255, 0)}, {255, qRgb(255, 0, 0)},
                         {52, qRgb(0, 0, 255)},  {205, qRgb(255, 250, 0)}};
    for (const auto& row : rainbow)
        EXPECT_EQ(m_wnd->GetPaletteEntry(row.index), row.rgb & 0xFFFFFF) << row.index;
    // The pixels survive the palette change, and the image shows them through the new one.
    EXPECT_EQ(m_wnd->GetBits()[1024 + 5], 204);
    EXPECT_EQ(m_wnd->GetImage().pixel(5, 1) & 0xFFFFFF, qRgb(250, 255, 0) & 0xFFFFFF);
    // An unknown kind is stored and keeps the entries.
    m_wnd->SetPalette(7);
    EXPECT_EQ(m_wnd->GetPaletteKind(), 7);
    EXPECT_EQ(m_wnd->GetPaletteEntry(51), qRgb(0, 0, 255) & 0xFFFFFF);
}

TEST_F(ImageWndTest, ImageSizeScrollStateAndRefusals) {
    const auto rows = Rows(1000, 800, 1);
    m_wnd->SetImage(1000, 800, rows.data());
    m_wnd->SetZoom(100, 300, 200);
    EXPECT_EQ(m_wnd->GetHScroll(), 300);
    EXPECT_EQ(m_wnd->GetVScroll(), 200);
    // The same size keeps the positions, a new size resets them.
    m_wnd->SetImage(1000, 800, nullptr);
    EXPECT_EQ(m_wnd->GetHScroll(), 300);
    m_wnd->SetImage(1001, 800, nullptr);
    EXPECT_EQ(m_wnd->GetHScroll(), 0);
    EXPECT_EQ(m_wnd->GetVScroll(), 0);
    // A buffer shorter than stride x height is refused and changes nothing.
    EXPECT_EQ(m_wnd->SetImage(10, 10, rows.data(), 12 * 10 - 1), 0);
    int size[2] = {};
    m_wnd->GetImageSize(size);
    EXPECT_EQ(size[0], 1001);
    EXPECT_EQ(m_wnd->SetImage(10, 10, rows.data(), 12 * 10), 1);
    // A size of 0 leaves no image: background only, nothing to save, drag or copy.
    m_wnd->SetImage(0, 5, nullptr);
    EXPECT_EQ(m_wnd->GetBits(), nullptr);
    const QImage shown = Paint();
    EXPECT_EQ(shown.pixel(50, 50) & 0xFFFFFF,
              ToQColor(GetSysColor(COLOR_ACTIVEBORDER)).rgb() & 0xFFFFFF);
    EXPECT_EQ(m_wnd->GetDrawnWidth(), 0);
    EXPECT_EQ(m_wnd->CopyToClipboard(), 0);
    Press(50, 50);
    EXPECT_EQ(m_wnd->GetDragKind(), 0);
}

// The picture is a block filled whole: mapped for huge pages ("hg" in /proc/self/smaps where the
// kernel offers them), zeroed, with rows of whole words; a copy of it keeps its pixels after the
// window moves on to a picture of another size.
TEST_F(ImageWndTest, APictureIsMappedForHugePagesAndOutlivesTheWindowsHold) {
    ASSERT_EQ(m_wnd->SetImage(2047, 1500, nullptr), 1);
    const std::uint8_t* bits = m_wnd->GetBits();
    ASSERT_NE(bits, nullptr);
    if (KernelOffersHugePages()) {
        EXPECT_TRUE(HasMappingFlag(bits, "hg"));
    }
    EXPECT_EQ(m_wnd->GetStride(), 2048);
    for (std::size_t i = 0; i < std::size_t{2048} * 1500; i += 4093) ASSERT_EQ(bits[i], 0) << i;
    std::vector<std::uint8_t> rows = Rows(2047, 1500, 0);
    rows[std::size_t{2048} * 1499 + 2046] = 99;
    ASSERT_EQ(m_wnd->SetImage(2047, 1500, rows.data()), 1);
    const QImage kept = m_wnd->GetImage();
    ASSERT_EQ(m_wnd->SetImage(300, 200, nullptr), 1);
    EXPECT_EQ(kept.pixelIndex(2046, 1499), 99);
    EXPECT_EQ(m_wnd->GetBits()[0], 0);
}

TEST_F(ImageWndTest, ZoomClampsAndScrollBars) {
    const auto rows = Rows(400, 100, 1);
    m_wnd->SetImage(400, 100, rows.data());
    m_wnd->SetZoom(0, -1, -1);
    EXPECT_EQ(m_wnd->GetZoom(), 1);
    m_wnd->SetZoom(5000, -1, -1);
    EXPECT_EQ(m_wnd->GetZoom(), 3000);
    // At 100 % the 400 pixels do not fit in 200 visible ones: range 0 .. 400 + 20, page 199.
    m_wnd->SetZoom(100, 50, 30);
    QScrollBar* h = m_wnd->ScrollBar(0);
    QScrollBar* v = m_wnd->ScrollBar(1);
    EXPECT_FALSE(h->isHidden());
    EXPECT_EQ(m_wnd->GetBarMaximum(0), 420);
    EXPECT_EQ(m_wnd->GetBarPage(0), 199);
    EXPECT_EQ(h->maximum(), 420 - 199 + 1);
    EXPECT_EQ(m_wnd->GetHScroll(), 50);
    // The height fits: that bar is hidden and its position ignored.
    EXPECT_TRUE(v->isHidden());
    EXPECT_EQ(m_wnd->GetVScroll(), 0);
    // The client loses the bar's height.
    EXPECT_EQ(m_wnd->ClientHeight(), 220 - h->sizeHint().height());
    // At 50 % everything fits.
    m_wnd->SetZoom(50, 10, -1);
    EXPECT_TRUE(h->isHidden());
    EXPECT_EQ(m_wnd->GetHScroll(), 0);
}

TEST_F(ImageWndTest, ScrollActionsClampAndNotify) {
    const auto rows = Rows(400, 100, 1);
    m_wnd->SetImage(400, 100, rows.data());
    m_wnd->SetZoom(100, 0, -1);
    QScrollBar* h = m_wnd->ScrollBar(0);
    const int last = 420 - 199 + 1;
    struct {
        QAbstractSlider::SliderAction action;
        int expected;
    } const steps[] = {
        {QAbstractSlider::SliderSingleStepSub, 0}, {QAbstractSlider::SliderSingleStepAdd, 1},
        {QAbstractSlider::SliderPageStepAdd, 21},  {QAbstractSlider::SliderToMaximum, 22},
        {QAbstractSlider::SliderToMinimum, 21},    {QAbstractSlider::SliderPageStepSub, 1},
        {QAbstractSlider::SliderPageStepSub, 0},
    };
    for (const auto& step : steps) {
        h->triggerAction(step.action);
        EXPECT_EQ(m_wnd->GetHScroll(), step.expected) << step.action;
        EXPECT_EQ(h->value(), step.expected);
    }
    h->setSliderPosition(5000);
    EXPECT_EQ(m_wnd->GetHScroll(), last);
    ASSERT_EQ(m_parent.entries.size(), std::size(steps) + 1);
    for (const auto& e : m_parent.entries) EXPECT_EQ(e.code, IMAGE_NOTIFY_HSCROLL);
}

TEST_F(ImageWndTest, HitTestsByZoom) {
    const auto rows = Rows(100, 100, 1);
    m_wnd->SetImage(100, 100, rows.data());
    m_wnd->SetCursorPoint(50, 50);
    m_wnd->SetRoi(20, 20, 80, 80);
    struct Case {
        int zoom;
        int px, py;  // image pixel probed (its top-left screen point)
        int dx;      // plus this many screen pixels
        int expected;
    };
    const Case cases[] = {
        // Below 100 % the tolerance is 5 image pixels.
        {50, 55, 50, 0, IMAGE_HIT_CROSS},
        {50, 56, 50, 0, IMAGE_HIT_HLINE},
        {50, 50, 16, 0, IMAGE_HIT_VLINE},
        {50, 50, 10, 0, IMAGE_HIT_NONE},
        {50, 24, 24, 0, IMAGE_HIT_ROI_TOPLEFT},
        {50, 76, 22, 0, IMAGE_HIT_ROI_TOPRIGHT},
        {50, 22, 78, 0, IMAGE_HIT_ROI_BOTTOMLEFT},
        {50, 80, 80, 0, IMAGE_HIT_ROI_BOTTOMRIGHT},
        {50, 20, 35, 0, IMAGE_HIT_ROI_LEFT},
        {50, 83, 35, 0, IMAGE_HIT_ROI_RIGHT},
        {50, 35, 17, 0, IMAGE_HIT_ROI_TOP},
        {50, 35, 85, 0, IMAGE_HIT_ROI_BOTTOM},
        {50, 35, 35, 0, IMAGE_HIT_NONE},
        // 100 %: 4 pixels.
        {100, 54, 50, 0, IMAGE_HIT_CROSS},
        {100, 55, 50, 0, IMAGE_HIT_HLINE},
        {100, 55, 35, 0, IMAGE_HIT_NONE},
        // 500 %: 0, the handles are exactly one pixel.
        {500, 20, 20, 4, IMAGE_HIT_ROI_TOPLEFT},
        {500, 21, 21, 0, IMAGE_HIT_NONE},
        // 600 %: 1 again.
        {600, 21, 21, 0, IMAGE_HIT_ROI_TOPLEFT},
        {600, 22, 22, 0, IMAGE_HIT_NONE},
    };
    for (const Case& c : cases) {
        m_wnd->resize(2000, 2000);
        m_wnd->SetZoom(c.zoom, -1, -1);
        Paint();
        const int x = 10 + (c.px - m_wnd->GetHScroll()) * c.zoom / 100 + c.dx;
        const int y = 10 + (c.py - m_wnd->GetVScroll()) * c.zoom / 100;
        EXPECT_EQ(m_wnd->HitTest(x, y), c.expected)
            << "zoom " << c.zoom << " pixel " << c.px << "," << c.py;
    }
    // Outside the work area: a rectangle.
    EXPECT_EQ(m_wnd->HitTest(5, 5), IMAGE_HIT_NONE);
    // Without a current document the cross and lines are not hit; the ROI still is.
    m_app.documents.hasDocument = 0;
    m_wnd->SetZoom(100, -1, -1);
    EXPECT_EQ(m_wnd->HitTest(10 + 50, 10 + 50), IMAGE_HIT_NONE);
    EXPECT_EQ(m_wnd->HitTest(10 + 20, 10 + 20), IMAGE_HIT_ROI_TOPLEFT);
}

TEST_F(ImageWndTest, DragToolTipShowsAtOnceAndPopsAfterItsDelay) {
    Image200();
    m_wnd->SetRoi(20, 20, 80, 80);
    QTimer* pop = m_wnd->GetToolTipTimer();
    ASSERT_NE(pop, nullptr);
    EXPECT_EQ(pop->interval(), 32767);
    EXPECT_TRUE(pop->isSingleShot());
    // Idle moves show nothing.
    Move(10 + 60, 10 + 60);
    EXPECT_FALSE(m_wnd->IsToolTipShown());
    EXPECT_FALSE(pop->isActive());
    // The first move of a drag shows the tip with that move, no event loop between.
    Press(10 + 20, 10 + 50);
    Move(10 + 40, 10 + 50);
    EXPECT_TRUE(m_wnd->IsToolTipShown());
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "x:40 y:50");
    EXPECT_TRUE(pop->isActive());
    // Outside the image the empty text hides it; back inside it shows again at once.
    Move(10 + 300, 10 + 50);
    EXPECT_FALSE(m_wnd->IsToolTipShown());
    EXPECT_FALSE(pop->isActive());
    Move(10 + 45, 10 + 50);
    EXPECT_TRUE(m_wnd->IsToolTipShown());
    EXPECT_EQ(QToolTip::text(), "x:45 y:50");
    // The auto-pop hides it while the drag goes on; the next move shows it anew.
    QMetaObject::invokeMethod(pop, "timeout");
    EXPECT_FALSE(m_wnd->IsToolTipShown());
    EXPECT_TRUE(m_wnd->IsToolTipActive());
    Move(10 + 46, 10 + 50);
    EXPECT_TRUE(m_wnd->IsToolTipShown());
    EXPECT_EQ(QToolTip::text(), "x:46 y:50");
    // The end of the drag deactivates it.
    Release(10 + 46, 10 + 50);
    EXPECT_FALSE(m_wnd->IsToolTipShown());
    EXPECT_FALSE(m_wnd->IsToolTipActive());
    EXPECT_FALSE(pop->isActive());
}

TEST_F(ImageWndTest, DragsNotifyOnceWithNormalisedRoi) {
    Image200();
    m_wnd->SetRoi(20, 20, 80, 80);
    m_wnd->SetCursorPoint(150, 150);
    // Drag the ROI's left edge past its right edge: reversed during the drag, ordered after.
    Press(10 + 20, 10 + 50);
    EXPECT_EQ(m_wnd->GetDragKind(), IMAGE_HIT_ROI_LEFT);
    Move(10 + 120, 10 + 50);
    EXPECT_EQ(m_wnd->GetRoi().left, 120);
    EXPECT_EQ(m_wnd->GetToolTipText(), "x:120 y:50");
    EXPECT_TRUE(m_wnd->IsToolTipActive());
    // Setters are ignored while the user holds the ROI.
    m_wnd->SetRoi(0, 0, 1, 1);
    m_wnd->SetCursorPoint(3, 3);
    EXPECT_EQ(m_wnd->GetRoi().left, 120);
    EXPECT_EQ(m_wnd->GetCursorX(), 150);
    // Outside the image the tooltip is empty and the position limited.
    Move(10 + 300, 10 + 50);
    EXPECT_EQ(m_wnd->GetToolTipText(), "");
    EXPECT_EQ(m_wnd->GetRoi().left, 199);
    Release(10 + 300, 10 + 50);
    ASSERT_EQ(m_parent.entries.size(), 1u);
    EXPECT_EQ(m_parent.entries[0].code, static_cast<unsigned>(IMAGE_HIT_ROI_LEFT));
    EXPECT_EQ(m_parent.entries[0].roi, (CRect{80, 20, 199, 80}));
    EXPECT_EQ(m_parent.entries[0].dragKind, 0);
    EXPECT_FALSE(m_wnd->IsToolTipActive());

    // The cross moves the cursor point.
    Press(10 + 150, 10 + 150);
    Move(10 + 140, 10 + 30);
    Release(10 + 140, 10 + 30);
    EXPECT_EQ(m_parent.entries.back().code, static_cast<unsigned>(IMAGE_HIT_CROSS));
    EXPECT_EQ(m_wnd->GetCursorX(), 140);
    EXPECT_EQ(m_wnd->GetCursorY(), 30);

    // A press in the margin starts a rectangle, drawn to the pixel under the mouse, ordered.
    Press(2, 2);
    EXPECT_EQ(m_wnd->GetDragKind(), IMAGE_HIT_NONE);
    EXPECT_EQ(m_wnd->GetSelectRect(), (CRect{0, 0, 0, 0}));
    Move(10 + 60, 10 + 40);
    EXPECT_EQ(m_wnd->GetSelectRect(), (CRect{0, 0, 60, 40}));
    // Losing the mouse (here: the window is disabled) ends the drag like a release.
    m_wnd->setEnabled(false);
    ASSERT_EQ(m_parent.entries.size(), 3u);
    EXPECT_EQ(m_parent.entries.back().code, static_cast<unsigned>(IMAGE_HIT_NONE));
    EXPECT_EQ(m_parent.entries.back().select, (CRect{0, 0, 60, 40}));
    EXPECT_EQ(m_wnd->GetDragKind(), 0);
    Release(10 + 60, 10 + 40);
    EXPECT_EQ(m_parent.entries.size(), 3u);
}

TEST_F(ImageWndTest, OverlayPixels) {
    Image200(100);
    m_wnd->SetRoi(0, 0, 199, 199);
    m_wnd->SetCursorPoint(50, 60);
    QImage shown = Paint();
    auto at = [&](int ix, int iy) { return shown.pixel(10 + ix, 10 + iy) & 0xFFFFFF; };
    // Grey: red vertical and blue horizontal lines in copy mode.
    EXPECT_EQ(at(50, 100), qRgb(255, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(at(100, 60), qRgb(0, 0, 255) & 0xFFFFFF);
    EXPECT_EQ(at(100, 100), qRgb(100, 100, 100) & 0xFFFFFF);
    // The margins show the scroll-bar colour, the rest the active border.
    EXPECT_EQ(shown.pixel(3, 3) & 0xFFFFFF,
              ToQColor(GetSysColor(COLOR_SCROLLBAR)).rgb() & 0xFFFFFF);
    EXPECT_EQ(m_wnd->GetWorkWidth(), 220);
    EXPECT_EQ(m_wnd->GetDrawnWidth(), 200);

    // Rainbow: the lines invert the pixels under them.
    m_wnd->SetPalette(PALETTE_RAINBOW);
    shown = Paint();
    const QRgb colour = m_wnd->GetPaletteEntry(100);
    EXPECT_EQ(at(50, 100), (~colour) & 0xFFFFFF);
    EXPECT_EQ(at(100, 100), colour);

    // Outside the ROI every other pixel turns black; the outline is orange and spring green.
    m_wnd->SetPalette(PALETTE_GRAY);
    m_app.documents.hasDocument = 0;
    m_wnd->SetRoi(100, 100, 149, 149);
    shown = Paint();
    const QRgb grey = qRgb(100, 100, 100) & 0xFFFFFF;
    const QRgb black = 0;
    const int sx = 10 + 30, sy = 10 + 30;
    EXPECT_NE(shown.pixel(sx, sy) & 0xFFFFFF, shown.pixel(sx + 1, sy) & 0xFFFFFF);
    EXPECT_TRUE(((shown.pixel(sx, sy) & 0xFFFFFF) == black) !=
                ((shown.pixel(sx + 1, sy) & 0xFFFFFF) == black));
    EXPECT_TRUE((shown.pixel(sx, sy) & 0xFFFFFF) == grey ||
                (shown.pixel(sx, sy) & 0xFFFFFF) == black);
    EXPECT_EQ(at(120, 120), grey);
    EXPECT_EQ(at(120, 100), qRgb(255, 153, 0) & 0xFFFFFF);
    EXPECT_EQ(at(120, 149), qRgb(255, 153, 0) & 0xFFFFFF);
    EXPECT_EQ(at(100, 120), qRgb(0, 255, 204) & 0xFFFFFF);
    EXPECT_EQ(at(149, 120), qRgb(0, 255, 204) & 0xFFFFFF);

    // A visible maximum mark in grey: a red triangle pointing down onto the point.
    m_wnd->SetRoi(0, 0, 199, 199);
    m_wnd->SetMaxMark(1, 120, 120);
    m_wnd->SetMinMark(0, 60, 60);
    shown = Paint();
    EXPECT_EQ(at(120, 118), qRgb(255, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(at(120, 122), grey);
    EXPECT_EQ(at(60, 62), grey);
}

TEST_F(ImageWndTest, SavedBmpAndTiffFiles) {
    QTemporaryDir dir;
    const std::string bmp = dir.filePath("a.bmp").toStdString();
    EXPECT_EQ(m_wnd->SavePicture(bmp.c_str(), 0), 0);  // no image yet
    const std::uint8_t rows[8] = {1, 2, 3, 0, 4, 5, 6, 0};
    m_wnd->SetImage(3, 2, rows);
    m_wnd->SetPalette(PALETTE_RAINBOW);
    ASSERT_EQ(m_wnd->SavePicture(bmp.c_str(), 0), 1);
    QFile file(QString::fromStdString(bmp));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray b = file.readAll();
    ASSERT_EQ(b.size(), 1086);
    auto le32 = [&](int at) {
        return GetLe32(reinterpret_cast<const std::uint8_t*>(b.data()) + at);
    };
    EXPECT_EQ(b.left(2), "BM");
    EXPECT_EQ(le32(10), 1078u);
    EXPECT_EQ(le32(14 + 8), 2u);     // positive height: bottom-up
    EXPECT_EQ(le32(14 + 32), 256u);  // biClrUsed
    EXPECT_EQ(static_cast<std::uint8_t>(b[14 + 40 + 4 * 51 + 0]), 255);  // blue of entry 51
    EXPECT_EQ(b.mid(1078, 8), QByteArray("\x04\x05\x06\x00\x01\x02\x03\x00", 8));

    const std::string tif = dir.filePath("a.tif").toStdString();
    ASSERT_EQ(m_wnd->SavePicture(tif.c_str(), 1), 1);
    TIFF* t = TIFFOpen(tif.c_str(), "r");
    ASSERT_NE(t, nullptr);
    std::uint32_t w = 0, h = 0;
    std::uint16_t photometric = 0;
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    ASSERT_EQ(TIFFGetField(t, TIFFTAG_COLORMAP, &red, &green, &blue), 1);
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(photometric, PHOTOMETRIC_PALETTE);
    EXPECT_EQ(green[102], 250 * 256);
    EXPECT_EQ(blue[102], 255 * 256);
    std::uint8_t line[3] = {};
    TIFFReadScanline(t, line, 0, 0);
    EXPECT_EQ(line[0], 1);
    EXPECT_EQ(line[2], 3);
    TIFFClose(t);

    // A folder that does not exist: 0, as the writer answers.
    EXPECT_EQ(m_wnd->SavePicture(dir.filePath("none/a.bmp").toStdString().c_str(), 0), 0);
}

TEST_F(ImageWndTest, PrintedFormFitsAndRestoresZoom) {
    Image200(100);
    m_wnd->SetZoom(300, -1, -1);
    m_wnd->SetRoi(0, 0, 199, 199);
    m_wnd->SetCursorPoint(100, 50);
    QImage page(500, 300, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        CDC dc(&painter, true);
        m_wnd->Draw(&dc, 50, 20, 450, 280);
    }
    // s = min(400 / 200, 260 / 200) = 1.3: 260 x 260 at (50, 20), no margins.
    EXPECT_EQ(m_wnd->GetDrawnWidth(), 260);
    EXPECT_EQ(m_wnd->GetDrawnHeight(), 260);
    EXPECT_EQ(m_wnd->GetZoom(), 300);
    EXPECT_EQ(page.pixel(50 + 100, 20 + 200) & 0xFFFFFF, qRgb(100, 100, 100) & 0xFFFFFF);
    EXPECT_EQ(page.pixel(50 + 130, 20 + 200) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(page.pixel(50 + 300, 20 + 200) & 0xFFFFFF, qRgb(255, 255, 255) & 0xFFFFFF);

    // To a PDF printer device.
    QTemporaryDir dir;
    QPdfWriter pdf(dir.filePath("a.pdf"));
    {
        QPainter painter(&pdf);
        CDC dc(&painter, true);
        m_wnd->Draw(&dc, 0, 0, 1000, 500);
    }
    EXPECT_EQ(m_wnd->GetDrawnWidth(), 500);
    EXPECT_GT(QFile(dir.filePath("a.pdf")).size(), 0);
}

TEST(Simple2DImageTest, BarsBorderAndCursorLines) {
    CPlainAppServices app;
    CScopedAppServices scope(app.Parts());
    CVornAPLDoc doc;
    app.documents.currentDocument = &doc;
    app.documents.hasDocument = 1;
    CSimple2DImage wnd;
    wnd.resize(100, 300);
    const auto rows = Rows(200, 50, 100);
    wnd.SetImage(200, 50, rows.data());
    wnd.SetZoom(100, 30, -1);
    EXPECT_EQ(wnd.GetPaletteKind(), PALETTE_GRAY);
    EXPECT_FALSE(wnd.ScrollBar(0)->isHidden());
    EXPECT_EQ(wnd.GetBarMaximum(0), 199);
    EXPECT_EQ(wnd.GetBarPage(0), 100);
    EXPECT_EQ(wnd.GetHScroll(), 30);
    EXPECT_TRUE(wnd.ScrollBar(1)->isHidden());
    wnd.SetCursorPoint(40, 10);

    auto paint = [&] {
        QImage target(wnd.ClientWidth(), wnd.ClientHeight(), QImage::Format_RGB32);
        QPainter painter(&target);
        CDC dc(&painter, false);
        wnd.Draw(&dc, 0, 0, target.width(), target.height());
        return target;
    };
    // No profile line active: no cursor line. No margin: pixel 30 at x 0.
    doc.HideProfileLines(3, 0);
    QImage shown = paint();
    EXPECT_EQ(shown.pixel(10, 20) & 0xFFFFFF, qRgb(100, 100, 100) & 0xFFFFFF);
    EXPECT_EQ(shown.pixel(0, 0) & 0xFFFFFF, qRgb(100, 100, 100) & 0xFFFFFF);
    // Below the 50 image rows: the active border.
    EXPECT_EQ(shown.pixel(10, 60) & 0xFFFFFF,
              ToQColor(GetSysColor(COLOR_ACTIVEBORDER)).rgb() & 0xFFFFFF);
    EXPECT_EQ(wnd.GetDrawnHeight(), 50);
    doc.ShowProfileLines(1, 0);
    shown = paint();
    EXPECT_EQ(shown.pixel(10, 20) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(shown.pixel(50, 10) & 0xFFFFFF, qRgb(0, 0, 255) & 0xFFFFFF);
}

}  // namespace
