// The views' statistics conventions, field formats and the X calibration of the profile view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Meas2DGraphView.h"
#include "MeasFormView.h"
#include "ViewStatistics.h"

// Only 10, 12, 14 and 16 bits have a mask of their own here; 8 and 0 let all 32 bits through.
TEST(ViewStatistics, MasksByBitDepth) {
    const struct {
        int bits;
        std::uint32_t mask;
    } cases[] = {{10, 0x3FF},  {12, 0xFFF},     {14, 0x3FFF},
                 {16, 0xFFFF}, {8, 0xFFFFFFFF}, {0, 0xFFFFFFFF}};
    for (const auto& c : cases) EXPECT_EQ(ViewBitMask(c.bits), c.mask) << c.bits;
}

TEST(ViewStatistics, RangeOnlyFirstOfEqualExtremesSampleDeviation) {
    // Outside the range: a larger and a smaller value that must not count.
    const double y[] = {100, 5, 9, 2, 9, 2, -50};
    const tagVIEW_STATISTICS s = ComputeViewStatistics(y, 7, 1, 5);
    // The range 1 to 5 includes both ends, so it covers 5, 9, 2, 9, 2.
    EXPECT_EQ(s.count, 5);
    // Indexes count from the start of the array, not of the range. Of the two nines at 2 and 4 the
    // first wins, as does the first of the two twos.
    EXPECT_EQ(s.maxIndex, 2);
    EXPECT_EQ(s.minIndex, 3);
    EXPECT_DOUBLE_EQ(s.maximum, 9);
    EXPECT_DOUBLE_EQ(s.minimum, 2);
    EXPECT_DOUBLE_EQ(s.mean, 27.0 / 5);
    // Sample deviation: squares / (count - 1).
    double sq = 0;
    for (int j = 1; j <= 5; ++j) sq += (y[j] - 5.4) * (y[j] - 5.4);
    // The squares add up to 49.2, and 49.2 / 4 = 12.3 gives about 3.507.
    EXPECT_NEAR(s.stdDev, std::sqrt(sq / 4), 1e-12);
}

TEST(ViewStatistics, OnePointAndClampedAndEmptyRanges) {
    const double y[] = {3, 7, 1};
    const tagVIEW_STATISTICS one = ComputeViewStatistics(y, 3, 1, 1);
    EXPECT_EQ(one.count, 1);
    EXPECT_DOUBLE_EQ(one.maximum, 7);
    EXPECT_DOUBLE_EQ(one.minimum, 7);
    // A single point would divide by count - 1 = 0, so the deviation is defined as 0.
    EXPECT_DOUBLE_EQ(one.stdDev, 0);
    // A range past the line is cut to it (a stale ROI after turning the image).
    const tagVIEW_STATISTICS wide = ComputeViewStatistics(y, 3, -4, 40);
    EXPECT_EQ(wide.count, 3);
    EXPECT_EQ(wide.minIndex, 2);
    // A range wholly past the line, or one whose end lies before its start, yields a count of 0.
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
    // The dashes have the width of the field they stand in for: 6 for integers, 9 for reals and 8
    // for positions.
    EXPECT_EQ(DashesInteger(), "------");
    EXPECT_EQ(DashesReal(), "------.--");
    EXPECT_EQ(DashesPosition(), "------.-");
    EXPECT_EQ(DashesValue(0), "------");
    EXPECT_EQ(DashesValue(2), "------.--");
}

TEST(ViewStatistics, TruncationKeepsTheSign) {
    // Digits are cut towards zero; rounding down would give -3.46.
    EXPECT_DOUBLE_EQ(TruncateHundredths(-3.456), -3.45);
    EXPECT_DOUBLE_EQ(TruncateHundredths(10.25), 10.25);
    EXPECT_DOUBLE_EQ(TruncateHundredths(0.999), 0.99);
}

// The mode names the quantity to compute, 0 start, 1 end, 2 ratio, from the other two over n - 1
// steps. End: 100 + 1023 * 0.5 = 611.5. Start: 50 - 10 * 2 = 30. Ratio: 20 / 4 = 5. One pixel has
// no step, so the division is left out.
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
        // The function writes through its pointers, so it works on copies of the constant case.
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
    // Only the ending of the file name counts. A ".bmp" in a folder name leaves the format at
    // TIFF, as does a missing extension.
    EXPECT_EQ(PictureIsTiff("/tmp/x.bmp/a"), 1);
}
