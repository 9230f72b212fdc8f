// The clock-count arithmetic of the rate cameras: counts to microseconds, rates and periods, and
// the counter that exposure and line time share on type 0x20006. Which type runs which clock is
// checked with the other type rules (type_rules_test.cpp).
#include "ClockTiming.h"
#include "VornUSBCmd.h"

#include <gtest/gtest.h>

namespace {

TEST(ClockTiming, CountsToMicrosecondsAndRates) {
    // Without an answer (a frequency of 0 or below) a count is no time at all.
    EXPECT_EQ(ClockCountMicroseconds(1000, ClockMegahertz(CAMTYPE_20006, 0)), 0.0);
    EXPECT_EQ(ClockCountMicroseconds(1000, ClockMegahertz(CAMTYPE_20007, -5)), 0.0);
    EXPECT_DOUBLE_EQ(FphMegahertz(2500), 2.5);
    // The largest count on the slowest clock the answer can give.
    EXPECT_DOUBLE_EQ(ClockCountMicroseconds(kClockCountMax, FphMegahertz(1)), 16777215000.0);

    // Unit 1 shows the period; the rate of a 250 us line is 4000 per second.
    EXPECT_DOUBLE_EQ(RateOrPeriod(250.0, 1), 250.0);
    EXPECT_DOUBLE_EQ(RateOrPeriod(250.0, 0), 4000.0);
    EXPECT_EQ(RateOrPeriod(0.0, 0), 0.0);
    EXPECT_DOUBLE_EQ(InvertMicroseconds(4000.0), 250.0);
    EXPECT_EQ(InvertMicroseconds(0.0), 0.0);
}

TEST(ClockTiming, ExposureAndLineOfTheAreaCameraShareTheCounter) {
    // Exposure + line stays within 16777215 - 69719 clock counts.
    EXPECT_EQ(CountRoomBeside(0), 16777215 - 69719);
    EXPECT_EQ(CountRoomBeside(1000) + 1000, 16777215 - 69719);
    // Beside a line that takes the whole counter there is no room: the caller's bound holds.
    EXPECT_LT(CountRoomBeside(kClockCountMax), 0);
}

}  // namespace
