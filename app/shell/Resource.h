// Numeric ids of the application shell: menus, commands, status panes, bars and string ids.
#pragma once

// Menu and template resources (the frame's menu, the six document templates).
enum : int {
    IDR_MAINFRAME = 128,   // frame menu, standard toolbar, accelerators, title "Vorn-USB"
    IDR_IMAGE_TYPE = 130,  // image template and menu
    IDR_SINGLE_LINE_TYPE = 132,
    IDR_MULTI_LINE_TYPE = 133,
    IDR_SPREADSHEET_TYPE = 134,
    IDR_MULTI_Y_TYPE = 144,
    IDR_MULTI_X_TYPE = 145,
    IDR_MEASURE_TOOLBAR = 188,
    IDR_RATE_MENU = 236,
};

// Commands.
enum : int {
    ID_CONNECTION = 32808,
    ID_CAMERA_SETUP = 32809,
    ID_CAMERA_COMMAND = 32810,
    ID_FACTORY_SETUP2 = 32811,
    ID_FACTORY_SETUP3 = 32812,
    ID_RESTRICTION_SETUP = 32813,
    ID_MONITOR = 32814,
    ID_ACQUIRE = 32815,
    ID_STOP = 32816,
    ID_ONLINE_HELP = 32822,
    ID_IMAGE_BW = 32843,
    ID_ZOOM_25 = 32845,
    ID_ZOOM_50 = 32846,
    ID_ZOOM_100 = 32847,
    ID_ZOOM_200 = 32848,
    ID_ZOOM_400 = 32849,
    ID_ROTATE_90 = 32850,
    ID_ROTATE_180 = 32851,
    ID_ROTATE_270 = 32852,
    ID_FLIP_NONE = 32853,
    ID_FLIP_VERTICAL = 32854,
    ID_FLIP_HORIZONTAL = 32855,
    ID_ROTATE_NONE = 32856,
    ID_IMAGE_RGB = 32857,
    ID_VIEW_COOLING_BAR = 32862,
    ID_VIEW_EXPOSURE_BAR = 32865,
    ID_GRAPH_AUTO_X = 32866,
    ID_GRAPH_AUTO_Y = 32867,
    ID_GRAPH_PROPERTY = 32868,
    ID_VIEW_IMAGE = 32881,
    ID_VIEW_MULTI_LINE = 32883,
    ID_VIEW_SPREADSHEET = 32884,
    ID_VIEW_SINGLE_LINE = 32885,
    ID_FILE_NEW = 32890,
    ID_FILE_OPEN = 32891,
    ID_FILE_CLOSE = 32892,
    ID_FILE_SAVE_AS = 32893,
    ID_SAVE_IMAGE = 32894,
    ID_VIEW_STANDARD_TOOLBAR = 32895,
    ID_VIEW_MEASURE_TOOLBAR = 32896,
    ID_VIEW_MEASURE_BAR = 32897,
    ID_GRAPH_ADJUST = 32906,
    ID_SHEET_COPY = 32910,
    ID_SELECT_ALL = 32911,
    ID_AUTO_FIT = 32913,
    ID_FACTORY_SETUP1 = 32919,
    ID_SHEET_DEC = 32920,
    ID_SHEET_HEX = 32921,
    ID_VIEW_GAIN_OFFSET_BAR = 32922,
    ID_VIEW_CONSOLE = 32924,
    ID_ZOOM_AUTO = 32925,
    ID_BINNING = 32926,
    ID_VIEW_PULSE_OUT_BAR = 32927,
    ID_LINE_SCANNING_MODE = 32929,
    ID_AREA_SCANNING_MODE = 32930,
    ID_IMAGE_PROPERTY = 32931,
    ID_VIEW_MULTI_X = 32932,
    ID_VIEW_MULTI_Y = 32933,
    ID_SHEET_IMAGE_DATA = 32938,
    ID_SHEET_X_PROFILE = 32939,
    ID_SHEET_Y_PROFILE = 32940,
    ID_CAMERA_PARAM_LOAD = 32946,
    ID_CAMERA_PARAM_SAVE = 32947,
    ID_COMMAND_HISTORY = 32949,
    ID_DATA_SKIPPING_MODE = 32953,
    ID_CONTINUOUS_DATA_MODE = 32954,
    ID_COPY_PROFILE_IMAGE = 32964,
    ID_COPY_IMAGE = 32965,
    ID_CURSOR_CENTER = 32966,
    ID_PROFILE_ON = 32968,
    ID_GRAPH_ROI_PORTION = 32969,
    ID_HISTOGRAM = 32970,
    ID_TIMER_ACQUIRE = 32971,
    ID_VIEW_SENSOR_BAR = 32972,
    ID_SAVE_FILE_INFO = 32975,
    ID_SYSTEM_GAIN = 32977,
    ID_RATE_PER_SECOND = 32982,
    ID_RATE_MICROSECONDS = 32983,
    // The commands of the standard menu items: printing, recent files, window arrangement,
    // about, exit, panes and the status bar.
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_DIRECT = 57608,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_FILE_MRU_FILE1 = 57616,  // to 57619: the four recent files
    ID_WINDOW_TILE_HORZ = 57651,
    ID_FIRST_MDICHILD = 0xFF00,  // the Window menu's list of open child windows, in order
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_VIEW_STATUS_BAR = 59393,
};

enum : int { RECENT_FILE_COUNT = 4 };

// Status bar (its id is ID_VIEW_STATUS_BAR) panes.
enum : int {
    ID_SEPARATOR = 0,
    ID_INDICATOR_CAPACITY = 59199,
    ID_INDICATOR_TMP = 59200,
    ID_INDICATOR_COOLING_ICON = 59213,
    ID_INDICATOR_TEMP_C = 59201,
    ID_INDICATOR_TEMP_H = 59202,
    ID_INDICATOR_TEMP_A = 59203,
    ID_INDICATOR_COUNT1 = 59257,
    ID_INDICATOR_COUNT2 = 59258,
    ID_INDICATOR_FPV = 59240,
    ID_INDICATOR_FPV_VALUE = 59241,
    ID_INDICATOR_FPH = 59250,
    ID_INDICATOR_FPH_VALUE = 59251,
    ID_INDICATOR_RATE = 59230,
    ID_INDICATOR_RATE_VALUE = 59231,
    ID_INDICATOR_LAMP = 59256,
};

// Dialog bars: template ids, also their control-bar ids, in creation order.
enum : int {
    IDD_CUSTOM_CMD_BAR = 138,
    IDD_GAIN_OFFSET_BAR = 199,
    IDD_EXPOSURE_BAR = 103,
    IDD_MEASURE_BAR = 179,
    IDD_COOLING_BAR = 102,
    IDD_PULSE_OUT_BAR = 205,
    IDD_SENSOR_BAR = 255,
};

// Controls of the Cooling Control bar.
enum : int {
    IDC_COOLING_SETPOINT = 1060,
    IDC_COOLING_CHECK = 1074,
    IDC_FAN_CHECK = 1075,
    IDC_TEMPERATURE_MONITOR = 1076,
    IDC_COOLING_STOP = 1400,
};

// Dialogs and their controls.
enum : int {
    IDD_PASSWORD = 178,
    IDC_PASSWORD_EDIT = 1153,
};

// Strings.
enum : unsigned {
    IDS_APP_NAME = 128,                // "Vorn-USB"
    IDS_CAMERA_COMMAND_TITLE = 15026,  // the console bar's title
    IDS_ACCESS_CODE = 20001,           // default access code of the factory mode
    IDS_LANGUAGE = 20002,              // "ENG" / "JPN"
    IDS_PROGRAM_NAME = 20003,          // language-independent program name
    IDS_PASSWORD_ERROR = 30001,
    IDS_TEMP_STATUS_ERROR = 30301,  // temperature alarm boxes
    IDS_TEMP_STATUS_OVERFLOW = 30302,
    IDS_TEMP_OUT_OF_RANGE = 30303,  // the cooling bar's out-of-range warning
    IDS_REMOVE_FACTORY_MODE = 40001,
    IDS_MODE_NOT_SUPPORTED = 41002,
    IDS_LINE_NUMBER_EXCEEDED = 41101,  // "%d": the camera's maximum storage lines
    IDS_EXPOSURE_OVER_LINE = 41102,
    IDS_NO_HISTORY_TO_SAVE = 41103,
    IDS_FILE_WRITE_FAILED = 41104,
    // Timer acquisition and its File Setting dialog.
    IDS_TA_ENTER_PATH = 41201,         // "Enter Path Name"
    IDS_TA_CREATE_DIR_FAILED = 41202,  // "Unable to Create Directory"
    IDS_TA_MIN_INTERVAL = 41203,       // followed by 41204 or 41205
    IDS_TA_MIN_INTERVAL_MIN = 41204,   // "1 min"
    IDS_TA_MIN_INTERVAL_SEC = 41205,   // "10 sec"
    IDS_TA_MAX_INTERVAL = 41206,       // followed by the unit 41207 or 41208
    IDS_TA_UNIT_MIN = 41207,           // "min"
    IDS_TA_UNIT_SEC = 41208,           // "sec"
    IDS_TA_IMAGE_SIZE_INVALID = 41209,
    IDS_TA_COUNT_ZERO = 41210,
    IDS_TA_SET_LINE_NUMBER = 41211,  // "%d": follows 41101 on the next line
    IDS_TA_SAVE_ERROR = 41212,       // "File Save Error"
    IDS_TA_ENTER_FILE_NAME = 41213,  // "Enter file Name"
    IDS_TA_LOG_START = 41214,        // log lines: each followed by a time or a number
    IDS_TA_LOG_ACQUIRED = 41215,     // "%04d": the acquisition's number
    IDS_TA_LOG_COMPLETION = 41216,
    IDS_TA_LOG_ABORTED = 41217,
    IDS_TA_LOG_COUNT = 41218,         // "%d": the count of the run
    IDS_TA_NOT_UNSIGNED = 41219,      // an edit that holds no unsigned integer
    IDS_TA_BUFFER_TOO_LARGE = 41220,  // a frame beyond what one acquisition can take
    IDS_TA_NO_MEMORY = 41221,         // the frame buffer could not be allocated
    IDS_SAVE_FAILED = 41231,          // Restriction Setup: "Save Failed"
    IDS_READY = 57345,
    IDS_OPEN_FAILED = 61700,       // "Could not open file."
    IDS_RECENT_NOT_FOUND = 61701,  // recent file: "\n\nCannot find this file...."
    // Menu popups and item texts that differ from the text of their command id.
    IDS_MENU_FILE = 33500,
    IDS_MENU_SETUP = 33501,
    IDS_MENU_MEASURE = 33502,
    IDS_MENU_VIEW = 33503,
    IDS_MENU_WINDOW = 33504,
    IDS_MENU_HELP = 33505,
    IDS_MENU_IMAGE = 33506,
    IDS_MENU_PROFILE = 33507,
    IDS_MENU_MONITOR_MODE = 33508,
    IDS_MENU_SHEET = 33509,
    IDS_MENU_ZOOM = 33510,
    IDS_MENU_ROTATE = 33511,
    IDS_MENU_FLIP = 33512,
    IDS_MENU_RECENT_FILE = 33513,  // the recent-file item while the list is empty
    IDS_MENU_SAVE_PROFILE_IMAGE = 33520,
    IDS_MENU_XZ_ADJUST = 33521,
    IDS_MENU_YZ_ADJUST = 33522,
    IDS_MENU_Z_AUTO_SCALE = 33523,
    IDS_MENU_XY_ADJUST = 33524,
};
