// Private window messages between the measurement document and the main window (and the
// System Gain dialog). They are sent through CFrameMessenger::SendFrameMessage; the main frame
// answers 0 when it has handled one, nonzero when not.
#pragma once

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
