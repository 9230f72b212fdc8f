// CVornDevice: the camera's temperature controller (lines that begin with "@") and the camera's
// own cooling commands (Peltier switch, raw temperature readings, available cooling range).
#include <cstdint>

#include "VornDevice.h"

using vorncmd::Format;
using vorncmd::FormatReal;

namespace {
// Any nonzero value counts as on, so 2 gives "ON" just as 1 does. The cooling switch and the fan
// take these words; averaging and automatic PID take the letters of EnableFlag instead.
const char* OnOff(int on) { return on ? "ON" : "OFF"; }
const char* EnableFlag(int on) { return on ? "E" : "D"; }
}  // namespace

// ============================================================================ controller

int CVornDevice::GetTecInfo(std::string& text, int report) {
    std::vector<std::string> tokens;
    // The 0 sets no minimum of tokens, so an empty reply still passes. That is why the next line
    // tests for an empty list before it takes tokens[0]: the caller then gets an empty string and
    // a result of 1.
    if (!QueryTempCmd("@?TIF\r\n", 0, tokens, report)) return 0;
    text = tokens.empty() ? std::string() : tokens[0];
    return 1;
}

// The text goes into the command as it is and the line ending is added here, so the caller passes
// it without one.
int CVornDevice::SetTecInfo(const std::string& text, int report) {
    return SetTempCmd("@TIF:" + text + "\r\n", report);
}

int CVornDevice::SaveTecParameters(int report) { return SetTempCmd("@WTP\r\n", report); }

int CVornDevice::LoadTecParameters(int report) { return SetTempCmd("@RTP\r\n", report); }

int CVornDevice::ResetTecController(int report) { return SetTempCmd("@RST\r\n", report); }

int CVornDevice::GetTecTimeParameters(int* averaging, int* interval, int* inclination,
                                      int* tecOffDelay, int* fanIdleTime, int* fanOffDelay,
                                      int report) {
    std::vector<std::string> t;
    // Asking for 6 tokens is what makes t[0] to t[5] valid below. On failure the method returns
    // before it writes an output, so the caller's variables keep their values. Tokens E, 10, 5,
    // 30, 60, 20 give averaging 1, interval 10, inclination 5 and the delays 30, 60 and 20.
    if (!QueryTempCmd("@?TPR\r\n", 6, t, report)) return 0;
    *averaging = t[0] == "E" ? 1 : 0;
    *interval = static_cast<int>(vorncmd::ToUnsigned(t[1]));
    *inclination = static_cast<int>(vorncmd::ToUnsigned(t[2]));
    *tecOffDelay = static_cast<int>(vorncmd::ToUnsigned(t[3]));
    *fanIdleTime = static_cast<int>(vorncmd::ToUnsigned(t[4]));
    *fanOffDelay = static_cast<int>(vorncmd::ToUnsigned(t[5]));
    return 1;
}

// Writes the six values in the order in which GetTecTimeParameters reads them; the two lists must
// stay in step. The arguments 1, 10, 5, 30, 60, 20 become "@TPR:E,10,5,30,60,20".
int CVornDevice::SetTecTimeParameters(int averaging, unsigned int interval,
                                      unsigned int inclination, unsigned int tecOffDelay,
                                      unsigned int fanIdleTime, unsigned int fanOffDelay,
                                      int report) {
    return SetTempCmd(Format("@TPR:%s,%u,%u,%u,%u,%u\r\n", EnableFlag(averaging), interval,
                             inclination, tecOffDelay, fanIdleTime, fanOffDelay),
                      report);
}

int CVornDevice::GetPidParameters(float* p, float* i, float* d, int report) {
    std::vector<std::string> t;
    if (!QueryTempCmd("@?PID\r\n", 3, t, report)) return 0;
    *p = static_cast<float>(vorncmd::ToReal(t[0]));
    *i = static_cast<float>(vorncmd::ToReal(t[1]));
    *d = static_cast<float>(vorncmd::ToReal(t[2]));
    return 1;
}

// The numbers go out as P, I, D, the order GetPidParameters expects back. Swapping two of them
// would still give a well-formed command, but with the wrong gains.
int CVornDevice::SetPidParameters(const float& p, const float& i, const float& d, int report) {
    return SetTempCmd("@PID:" + FormatReal(p, 2, true) + "," + FormatReal(i, 2, true) + "," +
                          FormatReal(d, 2, true) + "\r\n",
                      report);
}

int CVornDevice::GetPidAutoMode(int* autoFlag, float* p, float* i, float* d, int report) {
    std::vector<std::string> t;
    // One token is enough here, because the values matter only when the flag is "E". Asking for 4
    // would turn a short reply with the mode off into a failure.
    if (!QueryTempCmd("@?PAT\r\n", 1, t, report)) return 0;
    // Any flag other than "E" means off. The three values are then set to 0 and further tokens in
    // the reply are ignored.
    if (t[0] != "E") {
        *autoFlag = 0;
        *p = *i = *d = 0.0f;
        return 1;
    }
    // With the mode on, the three values must follow the flag. A shorter reply fails here, before
    // an output is touched.
    if (t.size() < 4) return 0;
    *autoFlag = 1;
    *p = static_cast<float>(vorncmd::ToReal(t[1]));
    *i = static_cast<float>(vorncmd::ToReal(t[2]));
    *d = static_cast<float>(vorncmd::ToReal(t[3]));
    return 1;
}

int CVornDevice::SetPidAutoMode(int autoFlag, int report) {
    return SetTempCmd(Format("@PAT:%s\r\n", EnableFlag(autoFlag)), report);
}

int CVornDevice::GetTecVoltage(float* volts, int report) {
    std::vector<std::string> t;
    if (!QueryTempCmd("@?TBV\r\n", 1, t, report)) return 0;
    *volts = static_cast<float>(vorncmd::ToReal(t[0]));
    return 1;
}

int CVornDevice::SetTecVoltage(float volts, int report) {
    return SetTempCmd("@TBV:" + FormatReal(volts, 1, true) + "\r\n", report);
}

int CVornDevice::GetCoolingState(int* on, int report) {
    std::string reply;
    // Asked before the send, because a failed send alone does not tell a silent controller from a
    // line that never went out. This is also why the method does not go through QueryTempCmd like
    // the other controller queries.
    const bool refused = RefusedBeforeSending("@?CCL");
    if (!SendTempCtrlCommand("@?CCL\r\n", reply, report, 1)) {
        // A controller that does not answer silences every further controller command until
        // the next connection. A line the transport never sent asked the controller nothing.
        if (!refused) SetControllerFlag(0);
        return 0;
    }
    std::vector<std::string> t;
    // A reply without tokens fails the call but leaves the controller flag alone: something did
    // answer.
    if (vorncmd::SplitTokens(reply, t) < 1) return 0;
    *on = t[0] == "ON" ? 1 : 0;
    return 1;
}

int CVornDevice::SetCoolingState(int on, int report) {
    return SetTempCmd(Format("@CCL:%s\r\n", OnOff(on)), report);
}

int CVornDevice::GetCoolingTemperature(int* degrees, int report) {
    std::vector<std::string> t;
    // The token is read with ToSigned, unlike the times of GetTecTimeParameters, so that -10 keeps
    // its sign.
    if (!QueryTempCmd("@?CTP\r\n", 1, t, report)) return 0;
    *degrees = vorncmd::ToSigned(t[0]);
    return 1;
}

int CVornDevice::SetCoolingTemperature(int degrees, int report) {
    return SetTempCmd(Format("@CTP:%d\r\n", degrees), report);
}

int CVornDevice::GetFanState(int* on, int report) {
    std::vector<std::string> t;
    // The comparison is exact: a token other than "ON" reports the fan as off, and the call still
    // returns 1.
    if (!QueryTempCmd("@?FAN\r\n", 1, t, report)) return 0;
    *on = t[0] == "ON" ? 1 : 0;
    return 1;
}

int CVornDevice::SetFanState(int on, int report) {
    return SetTempCmd(Format("@FAN:%s\r\n", OnOff(on)), report);
}

int CVornDevice::StopTecController(int report) { return SetTempCmd("@STP\r\n", report); }

// ============================================================================ camera cooling

int CVornDevice::SetPeltierPower(int state, int report) {
    // Values other than 0 and 1 are refused before anything is sent, unlike in SetFanState, where
    // any nonzero value means on.
    if (state != 0 && state != 1) return 0;
    return SetCmd(Format("PLT:%s\r\n", state == 1 ? "1" : "0"), report);
}

int CVornDevice::ReadTemperatureCode(int channel, int* code, int report) {
    std::vector<std::string> t;
    // The value is the second token; the first must be there but is not looked at. Tokens 1 and
    // 2048 give the code 2048.
    if (!QueryCmd(Format("?TMP:%d\r\n", channel), 2, t, report)) return 0;
    *code = static_cast<int>(vorncmd::ToUnsigned(t[1]));
    return 1;
}

int CVornDevice::GetCoolingTempRange(int* lower, int* upper, int report) {
    std::vector<std::string> t;
    // A token of 206 gives -50 (206 - 256), and so does -50 itself, whose low 8 bits are 206. A
    // token of 30 stays 30.
    if (!QueryCmd("?CTP\r\n", 2, t, report)) return 0;
    // Each limit is a signed byte on the camera: the low 8 bits read as -128 to 127.
    *lower = static_cast<std::int8_t>(static_cast<std::uint8_t>(vorncmd::ToSigned(t[0]) & 0xFF));
    *upper = static_cast<std::int8_t>(static_cast<std::uint8_t>(vorncmd::ToSigned(t[1]) & 0xFF));
    return 1;
}

// The limits go out as plain signed numbers: -50 and 30 become "CTP:-50,30". This goes to the
// camera through SetCmd; the controller's "@CTP" in SetCoolingTemperature is a different command.
int CVornDevice::SetCoolingTempRange(int lower, int upper, int report) {
    return SetCmd(Format("CTP:%d,%d\r\n", lower, upper), report);
}
