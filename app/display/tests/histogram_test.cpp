// The histogram: counting with the mask and the log scale, ranges and transform, the zoom by
// rectangle (narrow, wide, above 32767 levels) and Reset, painting, and the dialog's controls.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "DialogService.h"
#include "Histogram.h"

namespace {

// A level beyond the bins is wrapped by the mask, neither clamped nor dropped: 12 bits give 4096
// bins, and 65535 & 4095 is 4095. The six pixels therefore end up as three bins of 2. GetBin
// answers 0 for an index outside the bins, so callers can probe past either end.
TEST(HistogramData, TwelveBitsCountIntoMaskedBins) {
    CHistogramWnd wnd;
    ASSERT_EQ(1, wnd.SetBitDepth(12));
    const std::vector<std::uint16_t> pixels = {5000, 904, 0, 4095, 4096, 65535};
    ASSERT_EQ(1, wnd.SetImageData(pixels.data(), 3, 2));
    const CHistoGramData& data = wnd.Data();
    EXPECT_EQ(4096, data.GetBinCount());
    EXPECT_EQ(2.0f, data.GetBin(904));   // 5000 & 4095 and 904
    EXPECT_EQ(2.0f, data.GetBin(0));     // 0 and 4096
    EXPECT_EQ(2.0f, data.GetBin(4095));  // 4095 and 65535
    EXPECT_EQ(0.0f, data.GetBin(4096));  // outside the bins
    EXPECT_EQ(0.0f, data.GetBin(-1));
}

// The log scale shows log10 of the count, with an empty bin held at 0. Since log10(1) is also 0, a
// level with a single pixel cannot be told from an unused one in this mode.
TEST(HistogramData, LogModeShowsOnePixelLikeNone) {
    CHistogramWnd wnd;
    wnd.SetBitDepth(8);
    // One of the 101 pixels is overwritten below, which leaves exactly 100 at level 7 and a log10
    // of exactly 2.
    std::vector<std::uint8_t> pixels(101, 7);
    pixels[0] = 3;
    ASSERT_EQ(1, wnd.SetImageData(pixels.data(), 101, 1));
    wnd.SetLogMode(1);
    EXPECT_EQ(0.0f, wnd.Data().GetBin(3));  // one pixel
    EXPECT_EQ(2.0f, wnd.Data().GetBin(7));  // 100 pixels
    EXPECT_EQ(0.0f, wnd.Data().GetBin(4));  // none
    EXPECT_FALSE(wnd.HasBackBuffer());
    // Leaving log mode brings the plain counts back without a new SetImageData.
    wnd.SetLogMode(0);
    EXPECT_EQ(100.0f, wnd.Data().GetBin(7));
}

TEST(HistogramData, SizesAndDepthsAreChecked) {
    CHistogramWnd wnd;
    const std::uint8_t pixel = 1;
    EXPECT_EQ(1, wnd.SetImageData(&pixel, 0, 5));  // no pixels, accepted
    EXPECT_EQ(0, wnd.SetImageData(&pixel, 0, 0));
    EXPECT_EQ(0, wnd.SetImageData(nullptr, 1, 1));
    EXPECT_EQ(0, wnd.SetImageData(&pixel, -1, 3));
    EXPECT_EQ(0, wnd.SetBitDepth(25));
    EXPECT_EQ(0, wnd.SetBitDepth(-1));
    // The refused depths leave the old one in force, which is 8 for a new window.
    EXPECT_EQ(8, wnd.GetBitDepth());
    ASSERT_EQ(1, wnd.SetBitDepth(0));  // one bin
    EXPECT_EQ(1, wnd.Data().GetBinCount());
    ASSERT_EQ(1, wnd.SetBitDepth(20));
    // Both values share their low 20 bits, 0x1FFFFF & 0xFFFFF being 0xFFFFF, so they meet in the
    // last bin.
    const std::uint32_t wide[2] = {0xFFFFF, 0x1FFFFF};
    ASSERT_EQ(1, wnd.SetImageData(wide, 2, 1));
    EXPECT_EQ(2.0f, wnd.Data().GetBin(0xFFFFF));
}

TEST(HistogramData, RangesAndTransform) {
    CHistoGramData data;
    data.SetBits(4);
    const std::uint8_t pixels[] = {1, 1, 1, 2, 15};
    ASSERT_EQ(1, data.SetData(pixels, 5, 1));
    data.UpdateRanges();
    EXPECT_EQ(0.0, data.GetLevelStart());
    EXPECT_EQ(15.0, data.GetLevelEnd());
    EXPECT_EQ(3.0, data.GetCountMaximum());
    // The arguments are left, top, right and bottom. Levels 0 to 15 spread over 150 pixels, 10
    // each, and counts 0 to 3 over 60 pixels, 20 each, growing upwards from 80. Backwards, x 85
    // gives (85 - 10) / 10 = 7.5 and y 50 gives (80 - 50) / 20 = 1.5.
    data.SetTransform(10, 20, 160, 80);
    EXPECT_EQ(10, data.ToPixel(0, 0));
    EXPECT_EQ(160, data.ToPixel(0, 15));
    EXPECT_EQ(80, data.ToPixel(1, 0));
    EXPECT_EQ(20, data.ToPixel(1, 3));
    // Axis 0 is the level and axis 1 the count; another axis number gives 0.
    EXPECT_EQ(0, data.ToPixel(2, 3));
    EXPECT_DOUBLE_EQ(7.5, data.ToValue(0, 85));
    EXPECT_DOUBLE_EQ(1.5, data.ToValue(1, 50));

    // Every bin 0: the count axis has no extent and all points lie on the bottom edge.
    CHistoGramData empty;
    empty.SetBits(4);
    const std::uint8_t none = 0;
    // A width of 0 is accepted and counts nothing, so all 16 bins stay 0.
    ASSERT_EQ(1, empty.SetData(&none, 0, 1));
    empty.UpdateRanges();
    empty.SetTransform(10, 20, 160, 80);
    EXPECT_EQ(0.0, empty.GetCountMaximum());
    EXPECT_EQ(80, empty.ToPixel(1, 0));
    EXPECT_EQ(80, empty.ToPixel(1, 5));
    EXPECT_EQ(0.0, empty.ToValue(1, 30));  // a zero scale gives the axis start
}

// Each test gets a fresh window of fixed size, on which the pixel positions below depend. Paint
// has to come before Drag, because Drag takes its height from the plot rectangle.
class HistogramWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        wnd.resize(440, 264);
        wnd.show();
    }
    // Paints once so the plot rectangle is known.
    QImage Paint() {
        QImage image(wnd.size(), QImage::Format_RGB32);
        QPainter painter(&image);
        wnd.DrawHistogram(painter, wnd.rect());
        return image;
    }
    void Drag(int x0, int x1) {
        const QRect plot = wnd.GetPlotRect();
        // Starting at mid-height keeps the press inside the plot, as a press outside it starts no
        // zoom. The later points drift down by 10 so that the rectangle has a height too.
        const int y = plot.center().y();
        QTest::mousePress(&wnd, Qt::LeftButton, {}, QPoint(x0, y));
        QTest::mouseMove(&wnd, QPoint((x0 + x1) / 2, y + 5));
        QTest::mouseMove(&wnd, QPoint(x1, y + 10));
        QTest::mouseRelease(&wnd, Qt::LeftButton, {}, QPoint(x1, y + 10));
    }
    CHistogramWnd wnd;
};

TEST_F(HistogramWindowTest, PlotLayoutAndBlueBars) {
    wnd.SetBitDepth(8);
    std::vector<std::uint8_t> pixels(1000, 128);
    ASSERT_EQ(1, wnd.SetImageData(pixels.data(), 100, 10));
    const QImage image = Paint();
    // Fractions of the client: 3/22 left, 1/12 top, 1/12 of the rest right, 2/11 bottom.
    const int left = 3 * 440 / 22, top = 264 / 12;
    // In whole numbers: left 60, top 22, right 440 - 380 / 12 = 409, bottom 264 - 484 / 11 = 220.
    const int right = 440 - (440 - left) / 12, bottom = 264 - 2 * (264 - top) / 11;
    EXPECT_EQ(QRect(QPoint(left, top), QPoint(right, bottom)), wnd.GetPlotRect());
    EXPECT_EQ(QColor(Qt::black).rgb(), image.pixel(0, 0));  // frame
    EXPECT_EQ(QColor(Qt::white).rgb(), image.pixel(left + 3, top + 3));
    const int x = wnd.Data().ToPixel(0, 128);
    EXPECT_EQ(QColor(0, 0, 255).rgb(), image.pixel(x, (top + bottom) / 2));
    EXPECT_EQ(QColor(0, 0, 255).rgb(), image.pixel(x, top + 1));  // the tallest bar
    EXPECT_EQ(QColor(Qt::white).rgb(), image.pixel(wnd.Data().ToPixel(0, 40), bottom - 3));
    EXPECT_EQ(1000.0, wnd.Data().GetCountMaximum());
    EXPECT_GT(wnd.GetLevelTickStep(), 0.0);

    // Line style: the polyline runs along the bottom away from the peak.
    CHistogramWnd::SetStyle(0);
    const QImage line = Paint();
    EXPECT_EQ(QColor(0, 0, 255).rgb(), line.pixel(wnd.Data().ToPixel(0, 40), bottom));
    // A level is about 349 / 255 = 1.4 pixels wide, so 3 pixels beside the peak the line is
    // already back at the bottom.
    EXPECT_EQ(QColor(Qt::white).rgb(), line.pixel(x + 3, (top + bottom) / 2 + 20));
    // The style is static and shared by all histogram windows, so it is put back to bars here.
    CHistogramWnd::SetStyle(1);
}

TEST_F(HistogramWindowTest, NarrowZoomOnlySwitchesToManualAndResetRestores) {
    wnd.SetBitDepth(8);
    std::vector<std::uint8_t> pixels(256);
    for (int i = 0; i < 256; ++i) pixels[i] = static_cast<std::uint8_t>(i);
    wnd.SetImageData(pixels.data(), 256, 1);
    Paint();
    const CHistoGramData& data = wnd.Data();
    const int x100 = data.ToPixel(0, 100);
    // Two levels are only about 3 pixels apart. Such a drag sets the manual flag but leaves the
    // range at 0 to 255, which is why x100 is still valid for the next drag.
    Drag(x100, data.ToPixel(0, 102));
    EXPECT_EQ(1, data.GetManualRange());
    EXPECT_EQ(0.0, data.GetLevelStart());
    EXPECT_EQ(255.0, data.GetLevelEnd());

    Drag(data.ToPixel(0, 150), x100);  // drawn right to left
    // One pixel covers about 0.7 levels, so the round trip through pixels can miss the exact level
    // by a fraction.
    EXPECT_NEAR(100.0, data.GetLevelStart(), 1.0);
    EXPECT_NEAR(150.0, data.GetLevelEnd(), 1.0);
    Paint();  // the manual range stays at the next paint
    EXPECT_NEAR(100.0, data.GetLevelStart(), 1.0);

    wnd.ResetRange();
    Paint();
    EXPECT_EQ(0, data.GetManualRange());
    EXPECT_EQ(0.0, data.GetLevelStart());
    EXPECT_EQ(255.0, data.GetLevelEnd());
    // A press outside the plot starts nothing.
    QTest::mousePress(&wnd, Qt::LeftButton, {}, QPoint(2, 2));
    // This point lies inside the plot, so only the place of the press decides that no zoom begins.
    QTest::mouseMove(&wnd, QPoint(300, 100));
    QTest::mouseRelease(&wnd, Qt::LeftButton, {}, QPoint(300, 100));
    EXPECT_EQ(0, data.GetManualRange());
}

// Levels above 32767 do not fit a signed 16-bit number, where 40000 would turn into -25536.
TEST_F(HistogramWindowTest, SixteenBitZoomAboveFortyThousandKeepsItsLevels) {
    wnd.SetBitDepth(16);
    std::vector<std::uint16_t> pixels = {40000, 50000, 65535, 100};
    wnd.SetImageData(pixels.data(), 2, 2);
    Paint();
    const CHistoGramData& data = wnd.Data();
    // From inside the plot to beyond its right edge: the end is limited to the plot.
    Drag(data.ToPixel(0, 40000), wnd.width() - 1);
    // Each pixel spans about 65535 / 349 = 188 levels, hence the wide tolerance.
    EXPECT_NEAR(40000.0, data.GetLevelStart(), 200.0);
    EXPECT_EQ(65535.0, data.GetLevelEnd());
    const QImage image = Paint();
    // The zoomed range holds three levels with one pixel each, so the bar at 50000 has full height
    // and crosses the middle of the plot.
    EXPECT_EQ(1.0, data.GetCountMaximum());
    EXPECT_EQ(QColor(0, 0, 255).rgb(),
              image.pixel(data.ToPixel(0, 50000), wnd.GetPlotRect().center().y()));
}

TEST(HistogramDialog, ControlsAndCommands) {
    CHistogramDlg dialog;
    EXPECT_EQ(-1, dialog.m_mode);
    EXPECT_EQ("223", dialog.objectName().toStdString());
    EXPECT_EQ("Histogram", dialog.windowTitle().toStdString());
    for (int id : {1457, 1452, 1453, 1455, 1456, 1454, 1})
        EXPECT_NE(nullptr, dialog.findChild<QWidget*>(QString::number(id))) << id;
    EXPECT_EQ(&dialog.GetHistogramWnd(), dialog.findChild<QWidget*>("1457"));

    dialog.GetHistogramWnd().SetBitDepth(8);
    std::vector<std::uint8_t> pixels(10, 9);
    dialog.GetHistogramWnd().SetImageData(pixels.data(), 10, 1);
    // m_mode carries the scale in and out of the dialog: 0 checks button 1452 on opening, and
    // choosing 1453 returns 1 after acceptance.
    dialog.m_mode = 0;

    CTestDialogService service;
    CScopedDialogService scoped(&service);
    // The handler plays the user while DoModal runs, so it must be set beforehand. The clicks act
    // on the histogram at once, before the dialog is accepted.
    service.SetHandler([](QDialog& d) {
        auto* normal = d.findChild<QRadioButton*>("1452");
        auto* log = d.findChild<QRadioButton*>("1453");
        EXPECT_TRUE(normal->isChecked());
        EXPECT_TRUE(d.findChild<QRadioButton*>("1455")->isChecked());
        log->click();
        auto& wnd = static_cast<CHistogramDlg&>(d).GetHistogramWnd();
        EXPECT_EQ(1, wnd.GetLogMode());
        EXPECT_EQ(1.0f, wnd.Data().GetBin(9));  // log10(10)
        d.findChild<QRadioButton*>("1456")->click();
        EXPECT_EQ(0, CHistogramWnd::GetStyle());
        d.findChild<QPushButton*>("1")->click();
        return d.result();
    });
    EXPECT_EQ(QDialog::Accepted, dialog.DoModal());
    EXPECT_EQ(1, dialog.m_mode);
    // A new window resets the style to bars.
    CHistogramWnd another;
    EXPECT_EQ(1, CHistogramWnd::GetStyle());
}

}  // namespace
