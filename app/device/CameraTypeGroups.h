// The camera-type rules the application branches on, each named for what its types share, and
// IsOneOf, the set test they are written with. Every test of a camera type in the application
// goes through a rule here, one that singles out one type too, so that what a type does is read
// in one place and a new camera type joins the rules here (tests/type_rules_test.cpp gives every
// type's answer to each rule; scripts/check_camera_type_tests.py finds a type compared elsewhere).
// A table of values by type is data, not a test.
#pragma once

#include <initializer_list>

inline bool IsOneOf(int value, std::initializer_list<int> set) {
    for (int v : set)
        if (v == value) return true;
    return false;
}

// The line and frame rate cameras of the two newest command families: their trigger and
// pulse-output settings go out as command pairs ("TGM" and "TGM_EXP", "EPM" with "EPM_DEL" and
// "EPM_WID") and the rate pane shows their line or frame rate. Their AD9826 front end has six
// gain-table entries, and a PGA code's gain follows the AD9826's curve.
inline bool IsRateType(int type) {
    return IsOneOf(type, {0x20006, 0x20007, 0x20008, 0x20009, 0x20010, 0x20013, 0x20014});
}

// Group G: the rate cameras but the area sensor 0x20006, whose setup pages differ from the
// others' (no binning format, no CCD operating mode, a fixed standard time unit).
inline bool IsGroupGCameraType(int type) { return type != 0x20006 && IsRateType(type); }

// The InGaAs cameras (command family 0x20006): an area sensor and two line sensors, with five IIC
// chips on board (digital potentiometer, DAC, 12-bit and 8-bit A/D converters, port expander)
// and a dark-frame calibration. Their AD9826 offset registers hold sign and magnitude, and with
// a sensor 26 to 33 those registers follow the camera's gain and offset.
inline bool IsInGaAsType(int type) { return IsOneOf(type, {0x20006, 0x20009, 0x20010}); }

// The InGaAs line sensors: integration capacity, temperatures from the 8-bit A/D converter, the
// multi-line switch and area scanning that joins the lines to one image.
inline bool IsInGaAsLineType(int type) { return type == 0x20009 || type == 0x20010; }

// The cameras whose temperature control runs on their own cooling electronics (the control
// register's status, the user parameters kept with the camera's parameters).
inline bool HasCoolingElectronics(int type) { return type == 0x20006 || type == 0x20010; }

// The cameras whose cooling switch also switches the Peltier power and whose temperatures are
// read on thermistor channels.
inline bool IsThermistorType(int type) { return type == 0x20011 || type == 0x20012; }

// The camera whose cooler the application drives itself over the camera's chip bus: the cooling
// bar ramps its set-point towards the target and offers no fan switch and no Stop for it, a
// disconnection stops the ramp first, and the cooler's user parameters are loaded and saved with
// the camera's registers.
inline bool HasOnBoardCooler(int type) { return type == 0x20006; }

// The cameras whose cooling the application switches on and off (the cooling bar's "Cooling",
// Factory Setup 3).
inline bool HasCoolingSwitch(int type) { return HasOnBoardCooler(type) || IsThermistorType(type); }

// The cameras whose temperatures the cooling bar's "Temperature Monitor" shows.
inline bool HasTemperatureMonitor(int type) {
    return HasOnBoardCooler(type) || type == 0x20009 || IsThermistorType(type);
}

// The cameras that measure in line or area scanning mode at the user's choice (the Line and
// Area Scanning Mode commands).
inline bool HasScanningModes(int type) {
    return IsOneOf(type, {0x2003, 0x2004, 0x2005, 0x20009, 0x20010, 0x20011, 0x20012});
}

// The line cameras of command family 0x20007 ("LRT" line time; gains 1 to 3).
inline bool IsFamily20007Type(int type) {
    return IsOneOf(type, {0x20007, 0x20008, 0x20013, 0x20014});
}

// The K21372 line cameras of that family: MPP mode and the transfer-gate pulse width.
inline bool IsK21372Type(int type) { return IsOneOf(type, {0x20008, 0x20013, 0x20014}); }

// The K21372 cameras whose exposure may not exceed their line time: the exposure bar refuses an
// exposure count above the line count.
inline bool LimitsExposureToLineTime(int type) { return type == 0x20013 || type == 0x20014; }

// The cameras of command family 0x2002 (gain in linear decibels, offset in steps of 4).
inline bool IsFamily2002Type(int type) {
    return IsOneOf(type, {0x2002, 0x2003, 0x2004, 0x2005, 0x20011, 0x20012});
}

// The cameras with an AD9824 front end: family 0x2002 and type 0x1002. Their line measurement
// starts in continuous monitoring.
inline bool HasAd9824(int type) { return type == 0x1002 || IsFamily2002Type(type); }

// The cameras of family 0x2002 that scan in line or area mode at the user's choice (all but
// 0x2002 itself): their exposure bar shows the line value without a time unit.
inline bool IsScanningFamily2002Type(int type) {
    return IsFamily2002Type(type) && HasScanningModes(type);
}

// The cameras of family 0x2002 with an area sensor (the R30587-xx-01 and R31238 sensors): a new
// measurement measures an area, whatever kind of sensor the camera reports.
inline bool HasFamily2002AreaSensor(int type) {
    return IsOneOf(type, {0x2004, 0x2005, 0x20011, 0x20012});
}

// The cameras with an area sensor, these and the InGaAs area sensor 0x20006: the measurement bar
// offers averaging in area mode too (other cameras average in line mode or in factory mode).
inline bool HasAreaSensor(int type) { return type == 0x20006 || HasFamily2002AreaSensor(type); }

// The cameras of family 0x2002 with the R31238 sensors: their pulse timing is set as clock
// delays, so Factory Setup shows the clock-delay "Pulse timing" page and never the pulse page.
inline bool HasClockDelayTiming(int type) { return type == 0x2005 || type == 0x20012; }

// How the exposure bar writes a camera's timing, by the commands the camera has beside its
// trigger mode.
enum class ExposureTiming {
    WaitCommand,      // 0x20006, 0x20010: the wait time ("OVC") is written first
    ExposureCommand,  // 0x20009: its own exposure ("TGM_EXP") and wait ("OVC") commands, the
                      // line value a reset time, and the multi-line coupling with the
                      // measurement bar
    LineTimeCommand,  // family 0x20007: the line time ("LRT") is written first
    TriggerModeOnly,  // the others: one trigger-mode command, or the drive-mode command
};
inline ExposureTiming ExposureTimingOf(int type) {
    if (type == 0x20006 || type == 0x20010) return ExposureTiming::WaitCommand;
    if (type == 0x20009) return ExposureTiming::ExposureCommand;
    if (IsFamily20007Type(type)) return ExposureTiming::LineTimeCommand;
    return ExposureTiming::TriggerModeOnly;
}

// The cameras whose monitoring takes the data mode the user chooses (the Data Skipping and
// Continuous Data Mode commands): none with an AD9824 front end and no rate camera.
inline bool HasMonitorDataModes(int type) { return !HasAd9824(type) && !IsRateType(type); }

// The cameras the Connection dialog keeps connected: the scanning cameras of family 0x2002 and
// the rate cameras. Another type is disconnected again with the message that it is not permitted.
inline bool IsAdmittedType(int type) { return IsScanningFamily2002Type(type) || IsRateType(type); }

// The camera model whose measure-mode settings a type keeps ("MeasureMode.Status.<model>");
// the types no other model claims keep those of K20946.
inline const char* MeasureModeModel(int type) {
    switch (type) {
        case 0x2004:
            return "K21449";
        case 0x2005:
            return "K21450";
        case 0x20007:
            return "K21327";
        case 0x20008:
        case 0x20013:
        case 0x20014:
            return "K21372";
        case 0x20009:
            return "K21684";
        case 0x20011:
            return "K22031";
        case 0x20012:
            return "K22032";
        default:
            return "K20946";
    }
}

// The camera whose line time and Factory Setup pages follow the sensor it reports (34 and 35
// against the others): the exposure bar and Factory Setup's page list ask it for its sensor.
inline bool DependsOnSensor(int type) { return type == 0x20007; }

// The 0x20007 camera with sensor 34 or 35: it has no line time of its own (the exposure bar
// neither shows nor writes one), and Factory Setup offers it the AD9826 page with the pulse
// pages of the other cameras.
inline bool IsSensor34or35(int type, int sensor) {
    return DependsOnSensor(type) && (sensor == 34 || sensor == 35);
}

// The timing-generator line sensors: the K21372 cameras and the 0x20007 camera with any sensor
// but 34 and 35. Factory Setup offers them the AD9826 page and the clock-delay page in place of
// the pulse page.
inline bool IsTimingGeneratorLine(int type, int sensor) {
    return IsK21372Type(type) || (DependsOnSensor(type) && !IsSensor34or35(type, sensor));
}

// The camera that reports its line rate itself: the rate pane shows the reported rate (in
// microseconds its period) and computes none from clock counts.
inline bool ReportsOwnRate(int type) { return type == 0x20010; }

// The camera whose clock runs at 8 x its horizontal frequency answer ("?FPH"); the others' run at
// the answer.
inline bool HasEightTimesClock(int type) { return type == 0x20006; }

// The camera that reads a line out within its "?STC" value: its line takes exposure + "?STC"
// clock counts, the others' the readout clocks besides.
inline bool ReadsOutWithinStc(int type) { return type == 0x20009; }

// The triggers (by their index in the camera's list) under which a measurement waits for each
// frame with a time-out: 0x20006's third and seventh.
inline bool UsesFrameTimeout(int type, int triggerIndex) {
    return type == 0x20006 && (triggerIndex == 2 || triggerIndex == 6);
}

// The camera that shows its rate in frames per second ("fps" in the rate pane and its menu);
// the other rate cameras show lines per second.
inline bool HasFrameRate(int type) { return type == 0x20006; }

// The camera whose exposure and line time share one clock counter: the exposure bar bounds each
// by the room the other leaves, and in factory mode shows the readout time in place of the wait
// time and a fixed line value.
inline bool SharesExposureCounter(int type) { return type == 0x20006; }

// The triggers of the exposure bar (by their index in the camera's list) under which the
// exposure follows the line period instead of the value typed: 0x20006's from the fifth on.
inline bool ExposureFollowsLinePeriod(int type, int triggerIndex) {
    return type == 0x20006 && triggerIndex >= 4;
}

// The trigger (by its index in the camera's list) that takes the measurement bar's count of lines
// into the camera's line storage: 0x20009's fourth. Under it the bar turns Multiline on itself
// and its Multiline check is not the user's.
inline bool IsMultiLineTrigger(int type, int triggerIndex) {
    return type == 0x20009 && triggerIndex == 3;
}

// The camera whose measurement bar counts lines the camera can store: Acquire takes several lines
// into its line storage with Multiline (and by monitoring without), Monitor with Multiline is
// made of repeated acquisitions.
inline bool HasLineStorageCount(int type) { return type == 0x20009; }

// The camera whose sensor temperature is an 8-bit A/D value of its B3950 thermistor: the
// temperature monitor reads the converter's channels for it, and the pane converts the value.
inline bool HasAdcSensorTemperature(int type) { return type == 0x20009; }

// The camera whose pixel readout frequency the user chooses (5 MHz, 1 MHz or 500 kHz, "SHF"):
// Factory Setup's clock page offers the choice, reads it from the horizontal frequency and
// writes it with the clocks, and after each apply the main window's frequency panes follow.
inline bool HasReadoutFrequencyChoice(int type) { return type == 0x20009; }

// The camera with an offset adjustment per channel ("OAS"): the signal-processor page reads and
// writes the three values.
inline bool HasOffsetAdjust(int type) { return type == 0x20009; }

// The camera that may be switched only to the few sensors its sensor at connection allows (the
// sensor bar offers only sensors 26 to 33 while one of them is in use), and is set to its factory
// default sensor when Factory Setup's device type list offers none.
inline bool LimitsSensorSwitch(int type) { return type == 0x20009; }

// The InGaAs area camera, whose area measurement of several frames is a frame sequence: full
// statistics over its frames, the spreadsheet's frame-sequence layout, a text file's pixel table,
// and with Multiline the frames taken into the camera's line storage.
inline bool MeasuresFrameSequences(int type) { return type == 0x20006; }

// The camera whose measurement bar offers averaging only in line mode, in factory mode too.
inline bool AveragesOnlyInLineMode(int type) { return type == 0x20009; }

// The camera whose pixel page shows its line binning as area binning while it scans areas.
inline bool ShowsAreaBinningWhenScanningAreas(int type) { return type == 0x20009; }

// The camera whose cooler's thermistor is a B3350 of 9 kOhm at 25 deg C (the values a new
// measurement sets); the others' is a B3950 of 10 kOhm.
inline bool HasB3350Thermistor(int type) { return type == 0x20006; }

// The camera whose AD9826 page takes offsets of 0 to 255 only; the others take -255 to 255.
inline bool HasNonNegativeAd9826Offset(int type) { return type == 0x20006; }

// The cameras to which User Setup offers the pixel clock page ("PCLK") and the calibration page:
// all but 0x20006.
inline bool OffersPixelClockSetup(int type) { return type != 0x20006; }

// The cameras to which Factory Setup offers the CCD signal processor page: all but 0x20006.
inline bool OffersSignalProcessorPage(int type) { return type != 0x20006; }

// The K21372 camera whose transfer-gate pulse width is set in clock counts (its time shown); the
// others set it in microseconds.
inline bool SetsTgWidthInClocks(int type) { return type == 0x20013; }

// The rate camera whose trigger mode is read with its wait time ("?OVC" after the exposure).
inline bool ReadsWaitWithTriggerMode(int type) { return type == 0x20006; }

// The cameras whose image settings offer the unit of electrons: all but 0x20006.
inline bool HasElectronUnit(int type) { return type != 0x20006; }
