// The views' statistics conventions, field formats and the X calibration of the profile view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Meas2DGraphView.h"
#include "MeasFormView.h"
#include "ViewStatistics.h"

TEST(ViewStatistics, MasksByBitDepth) {
    const struct {
        int bits;
        std::uint32_t mask;
    } cases[] = {{10, 0x3FF}, {12, 0xFFF}, {14, 0x3FFF}, {16, 0xFFFF}, {8, 0xFFFFFFFF},
                 {0, 0xFFFFFFFF}};
    for (const auto& c : cases) EXPECT_EQ(ViewBitMask(c.bits), c.mask) << c.bits;
}

TEST(ViewStatistics, RowSumsMatchAPlainLoop) {
    // Lengths around the vector steps, the values at the signed/unsigned border and the ends of
    // the range, masks that cut and keep; long rows of maxima and of zeros that fill the
    // partial sums of every vector width to their limits.
    std::vector<std::uint16_t> mixed;
    for (int i = 0; i < 1000; ++i)
        mixed.push_back(static_cast<std::uint16_t>(
            i % 5 == 0 ? 65535 : i % 7 == 0 ? 0 : i % 3 == 0 ? 32768 : i % 2 ? 32767 : i * 37));
    const std::vector<std::uint16_t> maxima(1100000, 65535), zeros(1100000, 0);
    const struct {
        const std::vector<std::uint16_t>* values;
        int n;
        std::uint16_t mask;
    } cases[] = {{&mixed, 0, 0xFFFF},     {&mixed, 1, 0xFFFF},     {&mixed, 7, 0xFFFF},
                 {&mixed, 8, 0xFFFF},     {&mixed, 9, 0xFFF},      {&mixed, 15, 0xFFFF},
                 {&mixed, 16, 0xFFFF},    {&mixed, 17, 0xFFFF},    {&mixed, 31, 0xFFFF},
                 {&mixed, 1000, 0xFFFF},  {&mixed, 1000, 0x3FF},   {&maxima, 1100000, 0xFFFF},
                 {&zeros, 1100000, 0xFFFF}};
    // Both the widest vector unit the processor has and the baseline one.
    for (const bool baseline : {false, true}) {
        LimitViewRowSumsToBaseline(baseline);
        for (const auto& c : cases) {
            std::uint32_t low = 0xFFFF, high = 0;
            std::uint64_t sum = 0, squares = 0;
            for (int i = 0; i < c.n; ++i) {
                const std::uint32_t v = (*c.values)[i] & c.mask;
                low = std::min(low, v);
                high = std::max(high, v);
                sum += v;
                squares += static_cast<std::uint64_t>(v) * v;
            }
            const tagVIEW_ROW_SUMS r = SumViewRow(c.values->data(), c.n, c.mask);
            EXPECT_EQ(r.low, low) << c.n << (baseline ? " baseline" : "");
            EXPECT_EQ(r.high, high) << c.n << (baseline ? " baseline" : "");
            EXPECT_EQ(r.sum, sum) << c.n << (baseline ? " baseline" : "");
            EXPECT_EQ(r.squares, squares) << c.n << (baseline ? " baseline" : "");
        }
    }
    LimitViewRowSumsToBaseline(false);
}

TEST(ViewStatistics, RangeOnlyFirstOfEqualExtremesSampleDeviation) {
    // Outside the range: a larger and a smaller value that must not count.
    const double y[] = {100, 5, 9, 2, 9, 2, -50};
    const tagVIEW_STATISTICS s = ComputeViewStatistics(y, 7, 1, 5);
    EXPECT_EQ(s.count, 5);
    EXPECT_EQ(s.maxIndex, 2);
    EXPECT_EQ(s.minIndex, 3);
    EXPECT_DOUBLE_EQ(s.maximum, 9);
    EXPECT_DOUBLE_EQ(s.minimum, 2);
    EXPECT_DOUBLE_EQ(s.mean, 27.0 / 5);
    // Sample deviation: squares / (count - 1).
    double sq = 0;
    for (int j = 1; j <= 5; ++j) sq += (y[j] - 5.4) * (y[j] - 5.4);
    EXPECT_NEAR(s.stdDev, std::sqrt(sq / 4), 1e-12);
}

TEST(ViewStatistics, OnePointAndClampedAndEmptyRanges) {
    const double y[] = {3, 7, 1};
    const tagVIEW_STATISTICS one = ComputeViewStatistics(y, 3, 1, 1);
    EXPECT_EQ(one.count, 1);
    EXPECT_DOUBLE_EQ(one.maximum, 7);
    EXPECT_DOUBLE_EQ(one.minimum, 7);
    EXPECT_DOUBLE_EQ(one.stdDev, 0);
    // A range past the line is cut to it (a stale ROI after turning the image).
    const tagVIEW_STATISTICS wide = ComputeViewStatistics(y, 3, -4, 40);
    EXPECT_EQ(wide.count, 3);
    EXPECT_EQ(wide.minIndex, 2);
    EXPECT_EQ(ComputeViewStatistics(y, 3, 5, 9).count, 0);
    EXPECT_EQ(ComputeViewStatistics(y, 3, 2, 1).count, 0);
}

TEST(ViewStatistics, FormatsAndDashes) {
    EXPECT_EQ(FormatReal(1234.567), "  1234.57");
    EXPECT_EQ(FormatReal(-0.5), "    -0.50");
    EXPECT_EQ(FormatAdu(4095.0), "  4095");
    EXPECT_EQ(FormatPixel(42), "    42");
    EXPECT_EQ(FormatPosition(611.5), "   611.5");
    EXPECT_EQ(FormatValue(12.0, 0), "    12");
    EXPECT_EQ(FormatValue(12.0, 1), "    12.00");
    EXPECT_EQ(DashesInteger(), "------");
    EXPECT_EQ(DashesReal(), "------.--");
    EXPECT_EQ(DashesPosition(), "------.-");
    EXPECT_EQ(DashesValue(0), "------");
    EXPECT_EQ(DashesValue(2), "------.--");
}

TEST(ViewStatistics, TruncationKeepsTheSign) {
    EXPECT_DOUBLE_EQ(TruncateHundredths(-3.456), -3.45);
    EXPECT_DOUBLE_EQ(TruncateHundredths(10.25), 10.25);
    EXPECT_DOUBLE_EQ(TruncateHundredths(0.999), 0.99);
}

TEST(ViewStatistics, XScaleCompletion) {
    const struct {
        int mode, n;
        double start, end, ratio;
        double wantStart, wantEnd, wantRatio;
    } cases[] = {
        {1, 1024, 100, 0, 0.5, 100, 611.5, 0.5},  // end from the start
        {0, 11, 0, 50, 2, 30, 50, 2},             // start from the end
        {2, 5, 10, 30, 0, 10, 30, 5},             // ratio from both ends
        {2, 1, 10, 30, 0, 10, 30, 20},            // one pixel: end - start
    };
    for (const auto& c : cases) {
        double start = c.start, end = c.end, ratio = c.ratio;
        CompleteXScale(c.mode, c.n, &start, &end, &ratio);
        EXPECT_DOUBLE_EQ(start, c.wantStart) << c.mode;
        EXPECT_DOUBLE_EQ(end, c.wantEnd) << c.mode;
        EXPECT_DOUBLE_EQ(ratio, c.wantRatio) << c.mode;
    }
}

TEST(ViewStatistics, PictureFormatByExtension) {
    EXPECT_EQ(PictureIsTiff("/tmp/a.bmp"), 0);
    EXPECT_EQ(PictureIsTiff("/tmp/a.BMP"), 0);
    EXPECT_EQ(PictureIsTiff("/tmp/a"), 1);
    EXPECT_EQ(PictureIsTiff("/tmp/a.tif"), 1);
    EXPECT_EQ(PictureIsTiff("/tmp/x.bmp/a"), 1);
}
