// The tick-scale routine shared by every graph.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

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
    ::testing::Values(ScaleCase{0, 1000, 5, 0, 200},       //
                      ScaleCase{5, 5, 5, 5, 5},            // equal: start min, step |max|
                      ScaleCase{10, 0, 5, 10, 10},         // reversed
                      ScaleCase{0.5, 0.5, 5, 0.5, 1},      // equal bounds below 1: step 1
                      ScaleCase{-0.5, 0.5, 5, -0.4, 0.2},  //
                      ScaleCase{-25, 75, 5, -20, 20},      // never below the minimum
                      ScaleCase{-10, 10, 5, -10, 5},       // default 2D range
                      ScaleCase{-10, 10, 3, -10, 5},       //
                      ScaleCase{0, 1, 3, 0, 0.25},         // 4 intervals: the 0.25 entry
                      ScaleCase{0, 7, 3, 0, 2},            // 3.5 intervals lie nearer 4 than 7 do
                      ScaleCase{-75, -25, 5, -70, 10},     // all negative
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

// The first tick as a running sum of steps, as long as the sum stays exact: what the computed
// first tick must equal.
double SummedFirstTick(double min, double max, double step) {
    double a = 0.0;
    if (min <= 0.0 && 0.0 <= max) {
        while (a - step >= min) a -= step;
        return a;
    }
    if (min > 0.0) {
        while (a < min) a += step;
        return a;
    }
    while (a - step >= min) a -= step;
    return a;
}

TEST(NiceScaleSteps, ComputedStartEqualsTheExactSumOfSteps) {
    // Integer and binary-fraction steps sum exactly: the computed start must match.
    for (double min : {-997.0, -200.0, -3.5, -0.75, 0.0, 0.25, 3.0, 17.0, 999.0, 4096.5}) {
        for (double width : {0.5, 1.0, 7.0, 40.0, 1000.0, 65535.0}) {
            double start = 0, step = 0;
            CGraph2DInfo::CalcNiceScale(min, min + width, 5, &start, &step);
            SCOPED_TRACE(::testing::Message() << min << " + " << width << " step " << step);
            if (step != std::ldexp(std::round(std::ldexp(step, 8)), -8)) continue;  // 0.1 etc.
            EXPECT_EQ(start, SummedFirstTick(min, min + width, step));
        }
    }
}

TEST(NiceScaleSteps, RangesFarFromZeroStartOnTheirFirstMultiple) {
    struct Far {
        double min, max, step;
    } cases[] = {{99999999998.0, 99999999999.0, 0.2},
                 {1e11, 1e11 + 1, 0.2},
                 {1e12, 1e12 + 5, 1},
                 {-1e12 - 5, -1e12, 1}};
    for (const Far& c : cases) {
        SCOPED_TRACE(c.min);
        double start = 0, step = 0;
        CGraph2DInfo::CalcNiceScale(c.min, c.max, 5, &start, &step);
        EXPECT_DOUBLE_EQ(step, c.step);
        EXPECT_EQ(start, c.min);  // every minimum here is a multiple of its step
        std::vector<double> ticks;
        ForEachTick(start, step, c.max, [&](double v) { ticks.push_back(v); });
        ASSERT_EQ(ticks.size(), static_cast<std::size_t>(std::llround((c.max - c.min) / step)) + 1);
        EXPECT_EQ(ticks.back(), c.max);
        for (std::size_t k = 1; k < ticks.size(); ++k) EXPECT_GT(ticks[k], ticks[k - 1]);
    }
}

TEST(Ticks, EachTickIsComputedFromItsIndexAndEndsAtTheMaximum) {
    std::vector<double> ticks;
    ForEachTick(0.3, 0.1, 0.7, [&](double v) { ticks.push_back(v); });
    // A running sum would give 0.7999999999999999 for the fifth and draw a sixth tick.
    ASSERT_EQ(ticks.size(), 5u);
    EXPECT_EQ(ticks[4], 0.3 + 4 * 0.1);
    struct Count {
        double start, step, max;
        long long count;
    } cases[] = {{0, 1, 10, 11},          {0, 1, 9.999, 10}, {5, 1, 4, 0},
                 {5, 0, 10, 1},         // no step: the start alone
                 {1e300, 1, 2e300, 1},  // a step that cannot move the start
                 {0, 1e-9, 1, kMaxTicks}, {-20, 20, 75, 5}};
    for (const Count& c : cases) {
        EXPECT_EQ(TickCount(c.start, c.step, c.max), c.count) << c.start << " " << c.step;
        long long calls = 0;
        ForEachTick(c.start, c.step, c.max, [&](double) { ++calls; });
        EXPECT_EQ(calls, c.count);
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
    EXPECT_EQ(info.ToPixel(0, 0.05), 100);  // 100.5 truncated
    EXPECT_EQ(info.ToPixel(0, -10.05), 0);  // -0.5 truncated toward zero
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
