// The tick-scale routine shared by every graph.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Graph2DInfo.h"

namespace {

struct ScaleCase {
    double min, max;
    int target;
    double start, step;
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << c.min << ".." << c.max << "/" << c.target;
}

class NiceScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(NiceScale, GivesStartAndStep) {
    const ScaleCase& c = GetParam();
    double start = -1.0, step = -1.0;
    CGraph2DInfo::CalcNiceScale(c.min, c.max, c.target, &start, &step);
    EXPECT_DOUBLE_EQ(step, c.step);
    EXPECT_DOUBLE_EQ(start, c.start);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NiceScale,
    ::testing::Values(ScaleCase{0, 1000, 5, 0, 200},        //
                      ScaleCase{5, 5, 5, 5, 5},             // equal: start min, step |max|
                      ScaleCase{10, 0, 5, 10, 10},          // reversed
                      ScaleCase{0.5, 0.5, 5, 0.5, 1},      // equal bounds below 1: step 1
                      ScaleCase{-0.5, 0.5, 5, -0.4, 0.2},   //
                      ScaleCase{-25, 75, 5, -20, 20},       // never below the minimum
                      ScaleCase{-10, 10, 5, -10, 5},        // default 2D range
                      ScaleCase{-10, 10, 3, -10, 5},        //
                      ScaleCase{0, 1, 3, 0, 0.25},          // 4 intervals: the 0.25 entry
                      ScaleCase{0, 7, 3, 0, 2},             // 3.5 intervals lie nearer 4 than 7 do
                      ScaleCase{-75, -25, 5, -70, 10},      // all negative
                      ScaleCase{1e12, 1e12 + 1e-3, 5, 1e12, 1e12 + 1e-3},  // too far from 0
                      ScaleCase{0, 1, 1, 0, 0.5}));

TEST(NiceScaleSteps, StartIsASumOfSteps) {
    double start = 0, step = 0;
    CGraph2DInfo::CalcNiceScale(0.3, 0.7, 3, &start, &step);
    EXPECT_EQ(step, 0.1);
    EXPECT_EQ(start, 0.1 + 0.1 + 0.1);  // 0.30000000000000004, not 0.3
    EXPECT_NE(start, 0.3);
}

TEST(NiceScaleSteps, NegativeStartLandsOnMinimumWhenItIsAMultiple) {
    double start = 0, step = 0;
    CGraph2DInfo::CalcNiceScale(-80, -20, 5, &start, &step);
    EXPECT_EQ(step, 10);
    EXPECT_EQ(start, -80);
}

TEST(NiceScaleSteps, InfiniteAndUnorderedRangesEnd) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double start = 0, step = 0;
    CGraph2DInfo::CalcNiceScale(0, inf, 5, &start, &step);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(step, inf);
    CGraph2DInfo::CalcNiceScale(-inf, 3, 5, &start, &step);
    EXPECT_EQ(start, -inf);
    CGraph2DInfo::CalcNiceScale(-1.7e308, 1.7e308, 5, &start, &step);  // max - min overflows
    EXPECT_EQ(start, -1.7e308);
    EXPECT_EQ(step, 1.7e308);
    CGraph2DInfo::CalcNiceScale(nan, 1, 5, &start, &step);
    EXPECT_TRUE(std::isnan(start));
    EXPECT_EQ(step, 1.0);
    // Ranges at the bottom of the number range end with a usable step.
    for (double max : {1e-320, 5e-324}) {
        CGraph2DInfo::CalcNiceScale(0, max, 5, &start, &step);
        EXPECT_EQ(start, 0);
        EXPECT_GT(step, 0.0);
        EXPECT_TRUE(std::isfinite(step));
    }
}

TEST(GraphTransform, PixelsClampThenTruncateAndZeroScaleGivesMinimum) {
    CGraph2DInfo info;
    EXPECT_EQ(info.ToValue(0, 50), -10.0);  // before the first transform
    EXPECT_EQ(info.ToValue(1, 50), -10.0);
    info.SetTransform(0, 0, 200, 100);  // X -10..10 over 200 px, Y -10..10 over 100 px
    EXPECT_EQ(info.ToPixel(0, 0.0), 100);
    EXPECT_EQ(info.ToPixel(1, 10.0), 0);
    EXPECT_EQ(info.ToPixel(1, -10.0), 100);
    EXPECT_EQ(info.ToPixel(0, 0.05), 100);    // 100.5 truncated
    EXPECT_EQ(info.ToPixel(0, -10.05), 0);    // -0.5 truncated toward zero
    EXPECT_EQ(info.ToPixel(0, 1e9), 32767);
    EXPECT_EQ(info.ToPixel(1, 1e9), -32768);
    EXPECT_EQ(info.ToPixel(0, std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(info.ToPixel(2, 1.0), 0);
    EXPECT_DOUBLE_EQ(info.ToValue(0, 150), 5.0);
    EXPECT_DOUBLE_EQ(info.ToValue(1, 25), 5.0);
    EXPECT_EQ(info.ToValue(2, 25), 0.0);
    info.xMin = info.xMax = 3.0;  // a zero range leaves a zero scale
    info.SetTransform(0, 0, 200, 100);
    EXPECT_EQ(info.xScale, 0.0);
    EXPECT_EQ(info.ToValue(0, 17), 3.0);
}

}  // namespace
