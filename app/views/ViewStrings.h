// The string ids of the measurement views (texts of the printed pages and the dashes of missing
// values).
#pragma once

#include <string>

enum : unsigned {
    IDS_VIEW_MEASURE_DATA_TYPE = 15000,  // "Measure data type "
    IDS_VIEW_FRAME_NO = 15001,           // "Frame No."
    IDS_VIEW_MAXIMUM = 15002,
    IDS_VIEW_MINIMUM = 15003,
    IDS_VIEW_CURSOR_LEFT = 15004,  // "Cursor (Left)"
    IDS_VIEW_STD_DEV = 15006,      // "Standard deviation "
    IDS_VIEW_AVERAGE = 15007,
    IDS_VIEW_NUMBER_WIDTH = 15008,       // "000000.00"
    IDS_VIEW_PIXEL_WIDTH = 15009,        // "000000"
    IDS_VIEW_FRAME_WIDTH = 15010,        // "0000"
    IDS_VIEW_DASHES_REAL = 15011,        // "------.--"
    IDS_VIEW_DASHES = 15012,             // "------"
    IDS_VIEW_DASHES_FRAME = 15013,       // "----"
    IDS_VIEW_X_OPEN = 15014,             // "[ x:"
    IDS_VIEW_Y_SEP = 15015,              // ", y:"
    IDS_VIEW_F_SEP = 15017,              // ", f:"
    IDS_VIEW_OPEN = 15018,               // "[ "
    IDS_VIEW_CLOSE = 15019,              // " ]"
    IDS_VIEW_TITLE_IMAGE = 15020,        // "Image"
    IDS_VIEW_TITLE_SINGLE_LINE = 15021,  // "Single Line Profile"
    IDS_VIEW_TITLE_MULTI_LINE = 15023,
    IDS_VIEW_Z_SEP = 15027,  // ", z:"
    IDS_VIEW_TITLE_MULTI_Y = 15028,
    IDS_VIEW_TITLE_MULTI_X = 15029,
    IDS_VIEW_LINE_NO = 15031,      // "Line No."
    IDS_VIEW_CURSOR = 15033,       // "Cursor"
    IDS_VIEW_IMAGE_LEVEL = 15034,  // "Image level"
    IDS_VIEW_CURSOR_X_LINE = 59252,
    IDS_VIEW_CURSOR_Y_LINE = 59253,
    IDS_VIEW_Y_OPEN_SPACED = 59254,  // " [ y:"
    IDS_VIEW_X_OPEN_SPACED = 59255,  // " [ x:"
};

// The text of the id in the current language (empty when the table lacks it).
std::string ViewString(unsigned id);
