// The camera-type rules of CameraTypeGroups.h over every camera type of the command library: a
// row a type, a column a rule. The clock rules are checked through the clock arithmetic that
// follows them, and through the device's own count-to-time conversion on a connected camera.
#include "CameraTypeGroups.h"
#include "ClockTiming.h"
#include "VornUSBCmd.h"
#include "device_fixture.h"

#include <gtest/gtest.h>

namespace {

struct TypeRules {
    int type;
    // The families.
    bool rate;         // RT: a rate camera (command pairs, the rate pane, six AD9826 gains)
    bool groupG;       // GG: a rate camera but the area sensor 0x20006
    bool inGaAs;       // IG: an InGaAs camera (five IIC chips, signed AD9826 offsets)
    bool inGaAsLine;   // IL: an InGaAs line sensor
    bool family20007;  // F7: command family 0x20007 ("LRT" line time)
    bool k21372;       // KT: a K21372 line camera (MPP mode, transfer-gate pulse width)
    bool family2002;   // F2: command family 0x2002 (gain in linear decibels)
    // The clock and the rate.
    bool clockTimes8;     // 8x: the clock runs at 8 x the "?FPH" answer
    bool readoutInStc;    // ST: a line is exposure + "?STC", without the readout clocks
    bool frameTimeout;    // TO: trigger modes 2 and 6 wait for frames with a time-out
    bool exposureInLine;  // XL: the exposure may not exceed the line time
    bool ownRate;         // RR: reports its rate itself
    // The cooling.
    bool onBoardCooler;       // OC: the cooling bar ramps the on-board cooler
    bool coolingElectronics;  // CE: temperature control on the camera's own electronics
    bool thermistor;          // TH: temperatures on thermistor channels
    bool coolingSwitch;       // CS: the cooling bar's "Cooling" switch
    bool temperatureMonitor;  // TM: the cooling bar's "Temperature Monitor"
    // The shell's menus.
    bool scanningModes;     // SM: the Line and Area Scanning Mode commands
    bool monitorDataModes;  // MD: the Data Skipping and Continuous Data Mode commands
    // A new measurement, the measurement and exposure bars and Factory Setup.
    bool ad9824;            // AD: an AD9824 front end; line measurements start continuous
    bool familyArea;        // FA: measured as areas whatever kind the camera reports
    bool areaSensor;        // AS: averaging in area mode too
    bool scanning2002;      // S2: the exposure bar's line value has no unit
    bool clockDelay;        // CD: the clock-delay pulse timing page, never the pulse page
    ExposureTiming timing;  // ET: how the exposure bar writes the timing
    // The Connection dialog, the measure-mode settings, Factory Setup's sheet, the rate panes,
    // the exposure and measurement bars and the measurement.
    bool admitted;         // AT: kept connected by the Connection dialog
    int model;             // MM: the model (K and its number) whose measure-mode settings it keeps
    bool sensorDecides;    // DS: asked for its sensor, which decides its line time and pages
    bool sensor3435;       // S4: with sensor 34 or 35, the camera without a line time
    bool timingGenerator;  // TG: a timing-generator line sensor with a sensor but 34 and 35
    bool frameRate;        // FR: the rate in frames per second
    bool sharedCounter;    // SC: exposure and line time in one counter
    int linePeriodFrom;    // LP: the first trigger index whose exposure follows the line period
    int multiLineTrigger;  // MT: the trigger index that takes the count into the line storage
    bool lineStorage;      // LS: the measurement bar counts lines the camera stores
    bool adcTemperature;   // A8: the sensor temperature an 8-bit A/D value
    // Factory Setup's pages and the sensor bar.
    bool readoutChoice;  // RF: the readout frequency chosen on the clock page
    bool offsetAdjust;   // OA: the signal-processor page's offset adjustment per channel
    bool sensorSwitch;   // SS: switched only among few sensors, a factory default sensor
    bool signalPage;     // SP: the CCD signal processor page
    bool offsetFrom0;    // O0: the AD9826 page's offsets from 0, not -255
    bool tgInClocks;     // TC: the transfer-gate pulse width in clock counts
    // The measurement, its views and files, and the setup pages of the user's and the settings.
    bool frameSequence;    // FS: several frames of an area measurement are a frame sequence
    bool lineAveraging;    // LA: averaging offered only in line mode
    bool areaBinning;      // AB: the pixel page shows area binning while it scans areas
    bool b3350;            // B3: a B3350 thermistor of 9 kOhm (new measurement's values)
    bool pixelClockPage;   // PC: User Setup's pixel clock and calibration pages
    bool waitWithTrigger;  // WT: the trigger mode read with the wait time
    bool electrons;        // EL: the image settings' unit of electrons
};

constexpr ExposureTiming W = ExposureTiming::WaitCommand;
constexpr ExposureTiming E = ExposureTiming::ExposureCommand;
constexpr ExposureTiming L = ExposureTiming::LineTimeCommand;
constexpr ExposureTiming T = ExposureTiming::TriggerModeOnly;
constexpr int N = -1;  // no such trigger

// Every type the command library knows, with what each rule answers for it.
// clang-format off
const TypeRules kTypes[] = {
    //                RT GG IG IL F7 KT F2 8x ST TO XL RR OC CE TH CS TM SM MD AD FA AS S2 CD ET AT MM    DS S4 TG FR SC LP MT LS A8 RF OA SS SP O0 TC FS LA AB B3 PC WT EL
    {CAMTYPE_NONE,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, T, 0, 20946,0, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1},
    {CAMTYPE_0101,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, T, 0, 20946,0, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1},
    {CAMTYPE_0102,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, T, 0, 20946,0, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1},
    {CAMTYPE_0103,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, T, 0, 20946,0, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1},
    {CAMTYPE_0301,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, T, 0, 20946,0, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1},
    {CAMTYPE_1001,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, T, 0, 20946,0, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1},
    {CAMTYPE_1002,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, T, 0, 20946,0, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1},
    {CAMTYPE_1101,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, T, 0, 20946,0, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1},
    {CAMTYPE_2001,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, T, 0, 20946,0, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1},
    {CAMTYPE_2002,   0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, T, 0, 20946,0, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1},
    {CAMTYPE_2003,   0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, T, 1, 20946,0, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1},
    {CAMTYPE_2004,   0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 0, T, 1, 21449,0, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1},
    {CAMTYPE_2005,   0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, T, 1, 21450,0, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1},
    {CAMTYPE_3000,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, T, 0, 20946,0, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1},
    {CAMTYPE_20006,  1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, W, 1, 20946,0, 0, 0, 1, 1, 4, N, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0},
    {CAMTYPE_20007,  1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, L, 1, 21327,1, 1, 1, 0, 0, N, N, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1},
    {CAMTYPE_20008,  1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, L, 1, 21372,0, 0, 1, 0, 0, N, N, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1},
    {CAMTYPE_20009,  1, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, E, 1, 21684,0, 0, 0, 0, 0, N, 3, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1},
    {CAMTYPE_20010,  1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, W, 1, 20946,0, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1},
    {CAMTYPE_20011,  0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, T, 1, 22031,0, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1},
    {CAMTYPE_20012,  0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, T, 1, 22032,0, 0, 0, 0, 0, N, N, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1},
    {CAMTYPE_20013,  1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, L, 1, 21372,0, 0, 1, 0, 0, N, N, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 1},
    {CAMTYPE_20014,  1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, L, 1, 21372,0, 0, 1, 0, 0, N, N, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1},
};
// clang-format on

TEST(CameraTypeRules, EachCameraTypeFollowsEveryRule) {
    for (const TypeRules& t : kTypes) {
        SCOPED_TRACE(testing::Message() << std::hex << "type 0x" << t.type);
        EXPECT_EQ(IsRateType(t.type), t.rate);
        EXPECT_EQ(IsGroupGCameraType(t.type), t.groupG);
        EXPECT_EQ(IsInGaAsType(t.type), t.inGaAs);
        EXPECT_EQ(IsInGaAsLineType(t.type), t.inGaAsLine);
        EXPECT_EQ(IsFamily20007Type(t.type), t.family20007);
        EXPECT_EQ(IsK21372Type(t.type), t.k21372);
        EXPECT_EQ(IsFamily2002Type(t.type), t.family2002);

        EXPECT_EQ(HasEightTimesClock(t.type), t.clockTimes8);
        EXPECT_EQ(ReadsOutWithinStc(t.type), t.readoutInStc);
        for (int index = 0; index < 8; ++index)
            EXPECT_EQ(UsesFrameTimeout(t.type, index), t.frameTimeout && (index == 2 || index == 6))
                << "trigger index " << index;
        EXPECT_EQ(LimitsExposureToLineTime(t.type), t.exposureInLine);
        EXPECT_EQ(ReportsOwnRate(t.type), t.ownRate);
        // "?FPH" answers 2500 kHz: 2.5 MHz, or 20 MHz on the 8 x clock.
        const double megahertz = ClockMegahertz(t.type, 2500);
        EXPECT_DOUBLE_EQ(megahertz, t.clockTimes8 ? 20.0 : 2.5);
        EXPECT_DOUBLE_EQ(ClockCountMicroseconds(1000, megahertz), t.clockTimes8 ? 50.0 : 400.0);
        EXPECT_EQ(LineClocks(t.type, 1000, 200), t.readoutInStc ? 1200 : 1200 + 38786);

        EXPECT_EQ(HasOnBoardCooler(t.type), t.onBoardCooler);
        EXPECT_EQ(HasCoolingElectronics(t.type), t.coolingElectronics);
        EXPECT_EQ(IsThermistorType(t.type), t.thermistor);
        EXPECT_EQ(HasCoolingSwitch(t.type), t.coolingSwitch);
        EXPECT_EQ(HasTemperatureMonitor(t.type), t.temperatureMonitor);

        EXPECT_EQ(HasScanningModes(t.type), t.scanningModes);
        EXPECT_EQ(HasMonitorDataModes(t.type), t.monitorDataModes);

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
        EXPECT_EQ(DependsOnSensor(t.type), t.sensorDecides);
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
        EXPECT_EQ(OffersSignalProcessorPage(t.type), t.signalPage);
        EXPECT_EQ(HasNonNegativeAd9826Offset(t.type), t.offsetFrom0);
        EXPECT_EQ(SetsTgWidthInClocks(t.type), t.tgInClocks);

        EXPECT_EQ(MeasuresFrameSequences(t.type), t.frameSequence);
        EXPECT_EQ(AveragesOnlyInLineMode(t.type), t.lineAveraging);
        EXPECT_EQ(ShowsAreaBinningWhenScanningAreas(t.type), t.areaBinning);
        EXPECT_EQ(HasB3350Thermistor(t.type), t.b3350);
        EXPECT_EQ(OffersPixelClockSetup(t.type), t.pixelClockPage);
        EXPECT_EQ(ReadsWaitWithTriggerMode(t.type), t.waitWithTrigger);
        EXPECT_EQ(HasElectronUnit(t.type), t.electrons);
    }
}

class CameraTypeRulesDeviceTest : public DeviceTest {};

TEST_F(CameraTypeRulesDeviceTest, EachCameraTypeConvertsCountsByTheFphAnswer) {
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
        if (t.family20007) {
            EXPECT_DOUBLE_EQ(ClockCountToTime(*m_device, 1000),
                             ClockCountMicroseconds(1000, ClockMegahertz(t.type, 2500)));
        }
        m_text->SetState("FPH", "-5");
        EXPECT_EQ(ClockCountToTime(*m_device, 1000), 0.0) << "no clock";
        TearDown();
    }
}

}  // namespace
