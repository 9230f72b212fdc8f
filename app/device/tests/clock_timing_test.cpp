// The clock-count arithmetic of the rate cameras over every camera type of the command library:
// which types run their clock at 8 x "?FPH", read out within "?STC", wait for frames with a
// time-out and hold their exposure within the line time, and what the device's own count to
// time conversion gives each of them. Then the camera-type rules of the shell's menus and
// cooling bar over the same types.
#include "CameraTypeGroups.h"
#include "ClockTiming.h"
#include "VornUSBCmd.h"
#include "device_fixture.h"

#include <gtest/gtest.h>

namespace {

struct TypeRules {
    int type;
    bool clockTimes8;     // the clock runs at 8 x the "?FPH" answer
    bool readoutInStc;    // a line is exposure + "?STC", without the readout clocks
    bool frameTimeout;    // trigger modes 2 and 6 wait for frames with a time-out
    bool exposureInLine;  // the exposure may not exceed the line time
};

// Every type the command library knows, with what each rule answers for it.
const TypeRules kTypes[] = {
    {CAMTYPE_NONE, false, false, false, false},  {CAMTYPE_0101, false, false, false, false},
    {CAMTYPE_0102, false, false, false, false},  {CAMTYPE_0103, false, false, false, false},
    {CAMTYPE_0301, false, false, false, false},  {CAMTYPE_1001, false, false, false, false},
    {CAMTYPE_1002, false, false, false, false},  {CAMTYPE_1101, false, false, false, false},
    {CAMTYPE_2001, false, false, false, false},  {CAMTYPE_2002, false, false, false, false},
    {CAMTYPE_2003, false, false, false, false},  {CAMTYPE_2004, false, false, false, false},
    {CAMTYPE_2005, false, false, false, false},  {CAMTYPE_3000, false, false, false, false},
    {CAMTYPE_20006, true, false, true, false},   {CAMTYPE_20007, false, false, false, false},
    {CAMTYPE_20008, false, false, false, false}, {CAMTYPE_20009, false, true, false, false},
    {CAMTYPE_20010, false, false, false, false}, {CAMTYPE_20011, false, false, false, false},
    {CAMTYPE_20012, false, false, false, false}, {CAMTYPE_20013, false, false, false, true},
    {CAMTYPE_20014, false, false, false, true},
};

class ClockTimingTest : public DeviceTest {};

TEST_F(ClockTimingTest, EachCameraTypeFollowsItsRules) {
    for (const TypeRules& t : kTypes) {
        SCOPED_TRACE(testing::Message() << std::hex << "type 0x" << t.type);
        // The device's conversion counts on the "?FPH" answer alone, for any type; on the types
        // that use it (the exposure bar of the 0x20007 family, the K21372 TG pulse width page)
        // that is what the type's clock rule gives.
        MakeCamera();
        Connect(t.type);
        if (HasFatalFailure()) return;
        m_text->SetState("FPH", "2500");
        EXPECT_DOUBLE_EQ(ClockCountToTime(*m_device, 1000), 400.0);
        if (IsFamily20007Type(t.type)) {
            EXPECT_DOUBLE_EQ(ClockCountToTime(*m_device, 1000),
                             ClockCountMicroseconds(1000, ClockMegahertz(t.type, 2500)));
        }
        m_text->SetState("FPH", "-5");
        EXPECT_EQ(ClockCountToTime(*m_device, 1000), 0.0) << "no clock";
        TearDown();

        // "?FPH" answers 2500 kHz: 2.5 MHz, or 20 MHz on the 8 x clock.
        const double megahertz = ClockMegahertz(t.type, 2500);
        EXPECT_DOUBLE_EQ(megahertz, t.clockTimes8 ? 20.0 : 2.5);
        EXPECT_DOUBLE_EQ(ClockCountMicroseconds(1000, megahertz), t.clockTimes8 ? 50.0 : 400.0);
        EXPECT_EQ(LineClocks(t.type, 1000, 200), t.readoutInStc ? 1200 : 1200 + 38786);
        for (int index = 0; index < 8; ++index)
            EXPECT_EQ(UsesFrameTimeout(t.type, index), t.frameTimeout && (index == 2 || index == 6))
                << "trigger index " << index;
        EXPECT_EQ(LimitsExposureToLineTime(t.type), t.exposureInLine);
    }
}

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

// The rules the main frame's Scanning and Monitor Mode commands and the cooling bar branch on.
TEST(CameraTypeGroups, ShellRulesOfEachCameraType) {
    const struct {
        int type;
        bool scanningModes, monitorDataModes, onBoardCooler, temperatureMonitor;
    } types[] = {
        {CAMTYPE_NONE, false, true, false, false},   {CAMTYPE_0101, false, true, false, false},
        {CAMTYPE_0102, false, true, false, false},   {CAMTYPE_0103, false, true, false, false},
        {CAMTYPE_0301, false, true, false, false},   {CAMTYPE_1001, false, true, false, false},
        {CAMTYPE_1002, false, false, false, false},  {CAMTYPE_1101, false, true, false, false},
        {CAMTYPE_2001, false, true, false, false},   {CAMTYPE_2002, false, false, false, false},
        {CAMTYPE_2003, true, false, false, false},   {CAMTYPE_2004, true, false, false, false},
        {CAMTYPE_2005, true, false, false, false},   {CAMTYPE_3000, false, true, false, false},
        {CAMTYPE_20006, false, false, true, true},   {CAMTYPE_20007, false, false, false, false},
        {CAMTYPE_20008, false, false, false, false}, {CAMTYPE_20009, true, false, false, true},
        {CAMTYPE_20010, true, false, false, false},  {CAMTYPE_20011, true, false, false, true},
        {CAMTYPE_20012, true, false, false, true},   {CAMTYPE_20013, false, false, false, false},
        {CAMTYPE_20014, false, false, false, false},
    };
    for (const auto& t : types) {
        SCOPED_TRACE(testing::Message() << std::hex << "type 0x" << t.type);
        EXPECT_EQ(HasScanningModes(t.type), t.scanningModes);
        EXPECT_EQ(HasMonitorDataModes(t.type), t.monitorDataModes);
        EXPECT_EQ(HasOnBoardCooler(t.type), t.onBoardCooler);
        EXPECT_EQ(HasTemperatureMonitor(t.type), t.temperatureMonitor);
    }
}

}  // namespace
