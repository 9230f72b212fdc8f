// Private window messages between the measurement document and the main window (and the
// System Gain dialog). They are sent through CFrameMessenger::SendFrameMessage; the main frame
// answers 0 when it has handled one, nonzero when not.
#pragma once

#include <cstdint>

// Which part of the document changed: the hint the views receive with their update.
enum UpdateHint : std::uint32_t {
    HINT_DATA_SLOT = 0x0001,   // the shown slot changed
    HINT_NEW_FRAMES = 0x0002,  // the frame callbacks stored new frames
    HINT_DARK = 0x0004,        // dark frame captured or cleared, or subtraction switched
    HINT_FRAME_POS = 0x0008,   // the frame position changed
    HINT_PROFILE = 0x0010,     // profile direction or active profile lines changed
    HINT_CURSOR_X = 0x0020,
    HINT_CURSOR_Y = 0x0040,
    HINT_ROI = 0x0080,
    HINT_ROTATE = 0x0100,
    HINT_REVERSE = 0x0200,
    HINT_SETTINGS = 0x0400,  // an image or graph window setting changed
    HINT_ALL = 0xFFFF,       // everything (start of an acquisition or of monitoring)
};

// Every change named above: a hint without any of them leaves the graph views as they are.
constexpr std::uint32_t HINT_ANY_CHANGE =
    HINT_DATA_SLOT | HINT_NEW_FRAMES | HINT_DARK | HINT_FRAME_POS | HINT_PROFILE | HINT_CURSOR_X |
    HINT_CURSOR_Y | HINT_ROI | HINT_ROTATE | HINT_REVERSE | HINT_SETTINGS;
// The changes of the frame an image shows or of its pixels' places: the image view draws its
// image again and recomputes its statistics.
constexpr std::uint32_t HINT_IMAGE_PIXELS = HINT_DATA_SLOT | HINT_NEW_FRAMES | HINT_DARK |
                                            HINT_FRAME_POS | HINT_ROI | HINT_ROTATE | HINT_REVERSE;
// The changes of the values the spreadsheet shows: those of the image and the cursor's.
constexpr std::uint32_t HINT_SHEET_VALUES = HINT_IMAGE_PIXELS | HINT_CURSOR_X | HINT_CURSOR_Y;

// Measurement states sent with WM_MEAS_STATE.
enum MeasState : int {
    MEAS_STATE_REFRESH = 0,    // camera settings changed
    MEAS_STATE_OPENED = 1,     // a document was created or opened
    MEAS_STATE_CLOSED = 2,     // the document is being closed
    MEAS_STATE_ACQUIRE = 3,    // an acquisition started
    MEAS_STATE_MONITOR = 4,    // monitoring started
    MEAS_STATE_STOPPED = 5,    // ended before all frames arrived, or monitoring ended
    MEAS_STATE_COMPLETED = 6,  // an acquisition ended with all frames
};

// WM_USER + 10000: wParam a MeasState, lParam the document.
constexpr unsigned int WM_MEAS_STATE = 0x2B10;
// WM_USER + 10001: wParam the pending UpdateHint bits, lParam the document.
constexpr unsigned int WM_MEAS_UPDATE = 0x2B11;
// WM_USER + 10002: wParam 1 rate value (lParam points to a double), 2 lamp state (lParam
// points to an int, 0 off, 1 on).
constexpr unsigned int WM_MEAS_RATE = 0x2B12;
// WM_USER + 10003: wParam 1 acquisition, 2 monitoring; lParam the frame index.
constexpr unsigned int WM_MEAS_PROGRESS = 0x2B13;
// WM_USER + 10004..10006: to the System Gain dialog while its window exists.
constexpr unsigned int WM_SYSGAIN_FRAME = 0x2B14;
constexpr unsigned int WM_SYSGAIN_STATUS = 0x2B15;
constexpr unsigned int WM_SYSGAIN_END = 0x2B16;
// Posted at the end of an acquisition that repeats: the main frame runs Monitor again.
constexpr unsigned int WM_MONITOR_AGAIN = 0x77F;
// Sent by the monitoring callback when the requested frames were counted: the Stop command.
constexpr unsigned int WM_MEAS_STOP = 0x780;
// The main frame's Stop command (WM_COMMAND), posted by the document's stop timer.
constexpr unsigned int ID_MEASURE_STOP = 32816;
// A command message: wParam the command id. The stop timer posts it with ID_MEASURE_STOP and
// the measurement number as lParam.
constexpr unsigned int WM_COMMAND = 0x0111;
