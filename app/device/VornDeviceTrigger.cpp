// CVornDevice: trigger, exposure, pulse output, pixel clock, drive mode and the camera's own
// acquisition control.
#include "VornDevice.h"

using vorncmd::Format;
using vorncmd::ToSigned;
using vorncmd::ToUnsigned;

namespace {

using Tokens = std::vector<std::string>;

// Used for tokens that hold counts, codes or times, which carry no sign.
int AsInt(const std::string& token) { return static_cast<int>(ToUnsigned(token)); }

// Pulse-output mode of a camera token: E on, D off, anything else automatic.
int PulseModeOf(const std::string& token) {
    // The numbers are those SetPulseOut takes, where 0 is sent as "e", 1 as "d" and 2 as "a".
    // Replies are compared in upper case, so a lower-case "e" here would come out as 2.
    if (token == "E") return 0;
    if (token == "D") return 1;
    return 2;
}

}  // namespace

// ============================================================================ single commands

int CVornDevice::GetTriggerModePolarity(std::string& mode, std::string& polarity, int report) {
    Tokens t;
    // The same query as in GetTriggerMode, but read as the short reply of two tokens: mode, then
    // polarity. For a camera that sends all five fields the second token is the exposure, so
    // GetTriggerMode picks the form by camera type.
    if (!QueryCmd("?TGM\r\n", 2, t, report)) return 0;
    mode = t[0];
    polarity = t[1];
    return 1;
}

// The terminal is sent as a third field, although GetTriggerModePolarity does not read one back.
int CVornDevice::SetTriggerModePolarity(const std::string& mode, const std::string& polarity,
                                        const std::string& terminal, int report) {
    return SetCmd(Format("TGM:%s,%s,%s\r\n", mode.c_str(), polarity.c_str(), terminal.c_str()),
                  report);
}

int CVornDevice::GetExposureTime(int* exposure, int report) {
    // QueryIntCmd sends the query and fills the output itself, so the getters for a single number
    // just pass its result on.
    return QueryIntCmd("?TGM_EXP\r\n", exposure, report);
}

int CVornDevice::SetExposureTime(std::uint32_t exposure, int report) {
    return SetCmd(Format("TGM_EXP:%u\r\n", exposure), report);
}

// Adds the terminal behind the exposure. SetTriggerMode uses this form for the rate cameras.
int CVornDevice::SetExposureTimeEx(std::uint32_t exposure, const std::string& terminal,
                                   int report) {
    return SetCmd(Format("TGM_EXP:%u,%s\r\n", exposure, terminal.c_str()), report);
}

int CVornDevice::GetWaitTime(int* count, int report) {
    return QueryIntCmd("?OVC\r\n", count, report);
}

int CVornDevice::SetWaitTime(int count, int report) {
    return SetCmd(Format("OVC:%d\r\n", count), report);
}

int CVornDevice::GetLineTime(int* count, int report) {
    return QueryIntCmd("?LRT\r\n", count, report);
}

int CVornDevice::SetLineTime(int count, int report) {
    return SetCmd(Format("LRT:%d\r\n", count), report);
}

int CVornDevice::GetPulseOutModePolarity(int* mode, int* positive, int report) {
    Tokens t;
    // Reads the short reply of two tokens. GetPulseOut takes five from the same query on cameras
    // that are not rate types, where the terminal, delay and width come along.
    if (!QueryCmd("?EPM\r\n", 2, t, report)) return 0;
    *mode = PulseModeOf(t[0]);
    *positive = t[1] == "P" ? 1 : 0;
    return 1;
}

int CVornDevice::SetPulseOutModePolarity(const std::string& mode, const std::string& polarity,
                                         int report) {
    return SetCmd(Format("EPM:%s,%s\r\n", mode.c_str(), polarity.c_str()), report);
}

int CVornDevice::GetPulseOutDelay(int* delay, int report) {
    return QueryIntCmd("?EPM_DEL\r\n", delay, report);
}

int CVornDevice::SetPulseOutDelay(int delay, int report) {
    return SetCmd(Format("EPM_DEL:%d\r\n", delay), report);
}

int CVornDevice::GetPulseOutWidth(int* width, int report) {
    return QueryIntCmd("?EPM_WID\r\n", width, report);
}

int CVornDevice::SetPulseOutWidth(int width, int report) {
    return SetCmd(Format("EPM_WID:%d\r\n", width), report);
}

int CVornDevice::GetPixelClockOutput(std::string& mode, int* positive, int report) {
    Tokens t;
    if (!QueryCmd("?PCK\r\n", 2, t, report)) return 0;
    mode = t[0];
    *positive = t[1] == "P" ? 1 : 0;
    return 1;
}

int CVornDevice::SetPixelClockOutput(const std::string& mode, int positive, int report) {
    // Commands carry the polarity in lower case, while GetPixelClockOutput looks for an upper-case
    // "P" in the reply.
    return SetCmd(Format("PCK:%s,%s\r\n", mode.c_str(), positive ? "p" : "n"), report);
}

int CVornDevice::GetDriveMode(int* mode, int* time, int report) {
    Tokens t;
    // The time is optional in the reply, so one token is enough. Tokens 2 and 500 give mode 2 and
    // time 500; a 2 alone gives time -1, which tells the caller that no time was reported.
    if (!QueryCmd("?DCM\r\n", 1, t, report)) return 0;
    *mode = AsInt(t[0]);
    *time = t.size() >= 2 ? AsInt(t[1]) : -1;
    return 1;
}

int CVornDevice::SetDriveModeWithTime(std::uint32_t mode, std::uint32_t time, int report) {
    return SetCmd(Format("DCM:%u,%u\r\n", mode, time), report);
}

int CVornDevice::SetDriveMode(std::uint32_t mode, int report) {
    return SetCmd(Format("DCM:%u\r\n", mode), report);
}

int CVornDevice::StartCameraAcquire(int report) { return SetCmd("ACQ\r\n", report); }

int CVornDevice::StartCameraMonitor(int report) { return SetCmd("MON\r\n", report); }

int CVornDevice::StopCamera(int report) { return SetCmd("STP\r\n", report); }

// Nothing is sent: the count comes from the object, the call cannot fail, and report has no use. A
// null pointer is accepted and simply gets no value.
int CVornDevice::GetAcquisitionCount(int* count, int /*report*/) {
    if (count != nullptr) *count = m_secondAcquisitionCount;
    return 1;
}

// Keeps the count for GetAcquisitionCount. It is separate from m_localAcquisitionCount, which
// SetAcquisitionMode stores.
int CVornDevice::SetAcquisitionCount(int count, int /*report*/) {
    m_secondAcquisitionCount = count;
    return 1;
}

// ============================================================================ composites

int CVornDevice::GetTriggerMode(std::string& mode, int* exposure, std::string& polarity,
                                int* lineTime, std::string& terminal, int report) {
    const int type = GetCameraType();
    // The rate cameras spread over several queries what the others send in one reply. A later
    // query can fail after mode and polarity have been written, so the outputs count as a set only
    // when the result is 1.
    if (IsRateType(type)) {
        if (!GetTriggerModePolarity(mode, polarity, report)) return 0;
        // The short reply holds neither a terminal nor a line time, so both get fixed values: "S"
        // here and 0 below.
        terminal.assign(1, 'S');
        if (!GetExposureTime(exposure, report)) return 0;
        if (ReadsWaitWithTriggerMode(type)) {
            // The wait time itself is dropped, but for these types a failed query makes the whole
            // call fail.
            int wait = 0;
            if (!GetWaitTime(&wait, report)) return 0;
        }
        *lineTime = 0;
        return 1;
    }
    Tokens t;
    // The order is mode, exposure, polarity, line time, terminal, the same as SetTriggerMode
    // sends. Five tokens are required before the first output is written, so on this path a
    // failure leaves them all as they were.
    if (!QueryCmd("?TGM\r\n", 5, t, report)) return 0;
    mode = t[0];
    *exposure = AsInt(t[1]);
    polarity = t[2];
    *lineTime = AsInt(t[3]);
    terminal = t[4];
    return 1;
}

int CVornDevice::SetTriggerMode(const std::string& mode, unsigned int exposure,
                                const std::string& polarity, std::uint32_t lineTime,
                                const std::string& terminal, int report) {
    // The rate cameras take the setting as two commands that both carry the terminal. Neither has
    // a field for the line time, so lineTime is not used on this path.
    if (IsRateType(GetCameraType())) {
        // The split commands always show their errors.
        if (!SetTriggerModePolarity(mode, polarity, terminal, 1)) return 0;
        // The mode has been set by now, and nothing takes it back if the exposure fails: a result
        // of 0 can mean that half of the setting is in place.
        return SetExposureTimeEx(exposure, terminal, 1);
    }
    return SetCmd(Format("TGM:%s,%u,%s,%u,%s\r\n", mode.c_str(), exposure, polarity.c_str(),
                         lineTime, terminal.c_str()),
                  report);
}

int CVornDevice::GetPulseOut(int* mode, int* positive, int* delay, int* width,
                             std::string& terminal, int report) {
    if (IsRateType(GetCameraType())) {
        // Three queries in turn, and the first failure ends the call. Mode and polarity may then
        // be new while delay and width still hold the caller's old values.
        if (!GetPulseOutModePolarity(mode, positive, report)) return 0;
        terminal.assign(1, 'S');
        if (!GetPulseOutDelay(delay, report)) return 0;
        return GetPulseOutWidth(width, report);
    }
    Tokens t;
    // Tokens E, P, 20, 300, S give mode 0, positive 1, delay 20, width 300 and terminal "S".
    if (!QueryCmd("?EPM\r\n", 5, t, report)) return 0;
    *mode = PulseModeOf(t[0]);
    *positive = t[1] == "P" ? 1 : 0;
    *delay = AsInt(t[2]);
    *width = AsInt(t[3]);
    terminal = t[4];
    return 1;
}

int CVornDevice::SetPulseOut(int mode, int positive, std::int32_t delay, std::int32_t width,
                             const std::string& terminal, int report) {
    const char* modeText = mode == 0 ? "e" : mode == 1 ? "d" : mode == 2 ? "a" : "";
    const char* polarityText = positive ? "p" : "n";
    // With mode 0, positive 1, delay 20 and width 300 a rate camera gets "EPM:e,p", "EPM_DEL:20"
    // and "EPM_WID:300", without the terminal and with report fixed at 1. The other cameras get
    // the single line "EPM:e,p,20,300,S" for terminal "S", and report is passed on.
    if (IsRateType(GetCameraType())) {
        if (!SetPulseOutModePolarity(modeText, polarityText, 1)) return 0;
        if (!SetPulseOutDelay(delay, 1)) return 0;
        return SetPulseOutWidth(width, 1);
    }
    return SetCmd(
        Format("EPM:%s,%s,%d,%d,%s\r\n", modeText, polarityText, delay, width, terminal.c_str()),
        report);
}

int CVornDevice::GetAcquisitionMode(int* count, int* multi, int* number, std::string& first,
                                    std::string& second, int report) {
    // Only when m_aqmEnabled is 1 does the camera hold this mode. Otherwise the object stands in
    // for it with the count from SetAcquisitionMode and fixed values for the rest, so the call
    // then succeeds without any traffic.
    if (m_aqmEnabled == 1) {
        Tokens t;
        if (!QueryCmd("?AQM\r\n", 5, t, report)) return 0;
        *count = AsInt(t[0]);
        *multi = t[1] == "E" ? 1 : 0;
        *number = AsInt(t[2]);
        first = t[3];
        second = t[4];
        return 1;
    }
    *count = m_localAcquisitionCount;
    *multi = 0;
    *number = 1;
    first.assign(1, 'D');
    second.assign(1, 'D');
    return 1;
}

int CVornDevice::SetAcquisitionMode(unsigned int count, int multi, unsigned int number,
                                    const std::string& first, const std::string& second,
                                    int report) {
    if (m_aqmEnabled == 1) {
        return SetCmd(Format("AQM:%u,%s/%u,%s,%s\r\n", count, multi ? "e" : "d", number,
                             first.c_str(), second.c_str()),
                      report);
    }
    // This range holds for the local count alone; the camera path above sends its numbers
    // unchecked. 1 and 10000 are accepted, while 0 and 10001 return 0 and keep the old count. The
    // other arguments are not stored, which is why GetAcquisitionMode answers with constants for
    // them.
    if (count == 0 || count > 10000) return 0;
    m_localAcquisitionCount = static_cast<int>(count);
    return 1;
}
