// Rows of the application's permission table: which control bar, setup page or menu group may
// be used in a measurement state (0 idle, 1 acquiring, 2 monitoring) and cooling flag. Asked
// through CAppSettings::GetPermission; the application object holds the table.
#pragma once

enum PermissionItem : int {
    PERM_COOLING_BAR = 0,           // Cooling Control bar
    PERM_EXPOSURE_BAR = 1,          // Exposure Timebase bar
    PERM_MEASURE_BAR = 2,           // Measurement Control bar
    PERM_BINNING_PAGE = 3,          // camera setup page "Binning Format"
    PERM_PULSE_OUT_PAGE = 4,        // camera setup page "Pulse Out"
    PERM_RESERVED_5 = 5,            // asked by nobody; keeps the row numbers
    PERM_PCLK_PAGE = 6,             // camera setup page "PCLK"
    PERM_CAMERA_INFO_PAGE = 7,      // Factory Setup 1 page "Camera Information"
    PERM_RESERVED_8 = 8,            // asked by nobody
    PERM_FACTORY_PAGE = 9,          // factory pages "CCD Signal Processor", "Signal Processor",
                                    // "TEC Controller", "DPOT Tolerance", "TEC Parameter"
    PERM_CLOCK_PAGE = 10,           // Factory Setup 2 page "CLK Frequency" (clock synthesizer)
    PERM_OFFSET_VOLTAGE_PAGE = 11,  // Factory Setup 2 page "Offset Voltage"
    PERM_TEC_TIME_PAGE = 12,        // Factory Setup 3 page "Time"
    PERM_PID_PAGE = 13,             // Factory Setup 3 page "PID Parameter"
    PERM_TEC_VOLTAGE_PAGE = 14,     // Factory Setup 3 page "TEC Voltage"
    PERM_TEC_INFO_PAGE = 15,        // Factory Setup 3 page "TEC Cont. Information"
    PERM_CAMERA_PARAM_MENU = 16,    // Load/Save Camera Parameter, the Factory Setup 2 menu
    PERM_TEC_PARAM_MENU = 17,       // Load/Save/Reset menu of Factory Setup 3
    PERM_GAIN_OFFSET_BAR = 18,      // Gain & Offset Control bar
    PERM_CCD_MODE_PAGE = 19,        // camera setup page "CCD Operating Mode"
    PERM_PULSE_TIMING_PAGE = 20,    // Factory Setup 2 page "Pulse timing"
    PERM_RESERVED_21 = 21,          // asked by nobody
    PERM_PULSE_OUT_BAR = 22,        // Pulse Out Control bar
    PERM_GRAPH_SCALE_PAGE = 23,     // graph setup page "Scale"
    PERM_GRAPH_CALC_PAGE = 24,      // graph setup page "Calculation"
    PERM_CALIBRATION_PAGE = 25,     // camera setup page "Calibration"
    PERM_CLK_FREQ_PAGE = 26,        // Factory Setup 2 page "CLK Frequency" (vertical/horizontal)
    PERM_SENSOR_BAR = 27,           // Sensor Control bar
    PERM_LED_PAGE = 28,        // camera setup pages "LED Operation Setup", "Integration Capacity"
    PERM_TIME_UNIT_PAGE = 29,  // camera setup page "Standard Time Unit"
    PERM_COOLING_PAGE = 30,    // camera setup page "Cooling Control" (as the cooling bar)
    PERM_ROW_COUNT = 31,
};

// Measurement states that are columns of the table; any other state answers 0.
enum : int { PERM_STATE_COUNT = 3, PERM_COOLING_COUNT = 2 };
