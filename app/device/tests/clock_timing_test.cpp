// The clock-count arithmetic of the rate cameras over every camera type of the command library:
// which types run their clock at 8 x "?FPH", read out within "?STC", wait for frames with a
// time-out and hold their exposure within the line time, and what the device's own count to
// time conversion gives each of them. Then the camera-type rules of the Connection dialog, the
// shell's menus, panes, bars and measurement and of Factory Setup's pages over the same types.
#include "CameraTypeGroups.h"
#include "ClockTiming.h"
#include "VornUSBCmd.h"
#include "device_fixture.h"

#include <gtest/gtest.h>

namespace {

struct TypeRules {
    int type;
    bool clockTimes8;     // 8x: the clock runs at 8 x the "?FPH" answer
    bool readoutInStc;    // STC: a line is exposure + "?STC", without the readout clocks
    bool frameTimeout;    // TO: trigger modes 2 and 6 wait for frames with a time-out
    bool exposureInLine;  // XL: the exposure may not exceed the line time
    // The rules of the shell's menus and cooling bar.
    bool scanningModes;       // SM: the Line and Area Scanning Mode commands
    bool monitorDataModes;    // MD: the Data Skipping and Continuous Data Mode commands
    bool onBoardCooler;       // OC: the cooling bar ramps the on-board cooler
    bool temperatureMonitor;  // TM: the cooling bar's "Temperature Monitor"
    // The rules of a new measurement, the measurement and exposure bars and Factory Setup.
    bool ad9824;            // AD: an AD9824 front end; line measurements start continuous
    bool familyArea;        // FA: measured as areas whatever kind the camera reports
    bool areaSensor;        // AS: averaging in area mode too
    bool scanning2002;      // S2: the exposure bar's line value has no unit
    bool clockDelay;        // CD: the clock-delay pulse timing page, never the pulse page
    ExposureTiming timing;  // ET: how the exposure bar writes the timing
    // The rules of the Connection dialog, the measure-mode settings, Factory Setup's sheet, the
    // rate panes, the exposure and measurement bars and the measurement.
    bool admitted;         // AT: kept connected by the Connection dialog
    int model;             // MM: the model (K and its number) whose measure-mode settings it keeps
    bool sensor3435;       // S4: with sensor 34 or 35, the camera without a line time
    bool timingGenerator;  // TG: a timing-generator line sensor with a sensor but 34 and 35
    bool frameRate;        // FR: the rate in frames per second
    bool sharedCounter;    // SC: exposure and line time in one counter
    int linePeriodFrom;    // LP: the first trigger index whose exposure follows the line period
    int multiLineTrigger;  // MT: the trigger index that takes the count into the line storage
    bool lineStorage;      // LS: the measurement bar counts lines the camera stores
    bool adcTemperature;   // A8: the sensor temperature an 8-bit A/D value
    // The rules of Factory Setup's pages.
    bool readoutChoice;  // RF: the readout frequency chosen on the clock page
    bool offsetAdjust;   // OA: the signal-processor page's offset adjustment per channel
    bool sensorSwitch;   // SS: switched only among few sensors, a factory default sensor
};

constexpr ExposureTiming W = ExposureTiming::WaitCommand;
constexpr ExposureTiming E = ExposureTiming::ExposureCommand;
constexpr ExposureTiming L = ExposureTiming::LineTimeCommand;
constexpr ExposureTiming T = ExposureTiming::TriggerModeOnly;
constexpr int N = -1;  // no such trigger

// Every type the command library knows, with what each rule answers for it.
// clang-format off
const TypeRules kTypes[] = {
    // Each row: the type, then 8x, STC, TO, XL, SM, MD, OC, TM, AD, FA, AS, S2, CD, ET, AT, MM,
    // S4, TG, FR, SC, LP, MT, LS, A8, RF, OA, SS.
    {CAMTYPE_NONE, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, T, 0, 20946, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0},
    {CAMTYPE_0101, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, T, 0, 20946, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0},
    {CAMTYPE_0102, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, T, 0, 20946, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0},
    {CAMTYPE_0103, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, T, 0, 20946, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0},
    {CAMTYPE_0301, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, T, 0, 20946, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0},
    {CAMTYPE_1001, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, T, 0, 20946, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0},
    {CAMTYPE_1002, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, T, 0, 20946, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0},
    {CAMTYPE_1101, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, T, 0, 20946, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0},
    {CAMTYPE_2001, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, T, 0, 20946, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0},
    {CAMTYPE_2002, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, T, 0, 20946, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0},
    {CAMTYPE_2003, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, T, 1, 20946, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0},
    {CAMTYPE_2004, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 0, T, 1, 21449, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0},
    {CAMTYPE_2005, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1, T, 1, 21450, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0},
    {CAMTYPE_3000, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, T, 0, 20946, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0},
    {CAMTYPE_20006, 1, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, W, 1, 20946, 0, 0, 1, 1, 4, N, 0, 0, 0, 0, 0},
    {CAMTYPE_20007, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, L, 1, 21327, 1, 1, 0, 0, N, N, 0, 0, 0, 0, 0},
    {CAMTYPE_20008, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, L, 1, 21372, 0, 1, 0, 0, N, N, 0, 0, 0, 0, 0},
    {CAMTYPE_20009, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, E, 1, 21684, 0, 0, 0, 0, N, 3, 1, 1, 1, 1, 1},
    {CAMTYPE_20010, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, W, 1, 20946, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0},
    {CAMTYPE_20011, 0, 0, 0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 0, T, 1, 22031, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0},
    {CAMTYPE_20012, 0, 0, 0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1, T, 1, 22032, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0},
    {CAMTYPE_20013, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, L, 1, 21372, 0, 1, 0, 0, N, N, 0, 0, 0, 0, 0},
    {CAMTYPE_20014, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, L, 1, 21372, 0, 1, 0, 0, N, N, 0, 0, 0, 0, 0},
};
// clang-format on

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

// The rules the Connection dialog, the main frame's Scanning and Monitor Mode commands and rate
// panes, the cooling, measurement and exposure bars, a measurement and Factory Setup's pages
// branch on.
TEST(CameraTypeGroups, ShellRulesOfEachCameraType) {
    for (const TypeRules& t : kTypes) {
        SCOPED_TRACE(testing::Message() << std::hex << "type 0x" << t.type);
        EXPECT_EQ(HasScanningModes(t.type), t.scanningModes);
        EXPECT_EQ(HasMonitorDataModes(t.type), t.monitorDataModes);
        EXPECT_EQ(HasOnBoardCooler(t.type), t.onBoardCooler);
        EXPECT_EQ(HasTemperatureMonitor(t.type), t.temperatureMonitor);
        EXPECT_EQ(HasAd9824(t.type), t.ad9824);
        EXPECT_EQ(HasFamily2002AreaSensor(t.type), t.familyArea);
        EXPECT_EQ(HasAreaSensor(t.type), t.areaSensor);
        EXPECT_EQ(IsScanningFamily2002Type(t.type), t.scanning2002);
        EXPECT_EQ(HasClockDelayTiming(t.type), t.clockDelay);
        EXPECT_EQ(ExposureTimingOf(t.type), t.timing);
        EXPECT_EQ(IsAdmittedType(t.type), t.admitted);
        const std::string model = "K" + std::to_string(t.model);
        EXPECT_EQ(MeasureModeModel(t.type), model);
        EXPECT_EQ(CVornDevice::MeasureModeSection(t.type), "MeasureMode.Status." + model);
        for (int sensor : {34, 35}) {
            EXPECT_EQ(IsSensor34or35(t.type, sensor), t.sensor3435) << "sensor " << sensor;
            EXPECT_EQ(IsTimingGeneratorLine(t.type, sensor), t.timingGenerator && !t.sensor3435)
                << "sensor " << sensor;
        }
        for (int sensor : {0, 33, 36}) {
            EXPECT_FALSE(IsSensor34or35(t.type, sensor)) << "sensor " << sensor;
            EXPECT_EQ(IsTimingGeneratorLine(t.type, sensor), t.timingGenerator)
                << "sensor " << sensor;
        }
        EXPECT_EQ(HasFrameRate(t.type), t.frameRate);
        EXPECT_EQ(SharesExposureCounter(t.type), t.sharedCounter);
        for (int index = 0; index < 8; ++index) {
            EXPECT_EQ(ExposureFollowsLinePeriod(t.type, index),
                      t.linePeriodFrom >= 0 && index >= t.linePeriodFrom)
                << "trigger index " << index;
            EXPECT_EQ(IsMultiLineTrigger(t.type, index), index == t.multiLineTrigger)
                << "trigger index " << index;
        }
        EXPECT_EQ(HasLineStorageCount(t.type), t.lineStorage);
        EXPECT_EQ(HasAdcSensorTemperature(t.type), t.adcTemperature);
        EXPECT_EQ(HasReadoutFrequencyChoice(t.type), t.readoutChoice);
        EXPECT_EQ(HasOffsetAdjust(t.type), t.offsetAdjust);
        EXPECT_EQ(LimitsSensorSwitch(t.type), t.sensorSwitch);
    }
}

}  // namespace
