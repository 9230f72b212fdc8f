// CVornDevice: typed camera commands for identification, memory, LED, time unit, the analog
// front end, clocks, gain and offset.
#include "AppServices.h"
#include "MessageService.h"
#include "StringTable.h"
#include "VornDevice.h"

using vorncmd::Format;
using vorncmd::FormatReal;
using vorncmd::ToReal;
using vorncmd::ToSigned;
using vorncmd::ToUnsigned;

namespace {

using Tokens = std::vector<std::string>;

// Parses through the unsigned route and then narrows to int. Fields that may carry a minus sign,
// such as the STU mode or the SSW pair, go through ToSigned instead.
int AsInt(const std::string& token) { return static_cast<int>(ToUnsigned(token)); }

}  // namespace

// ============================================================================ identification

int CVornDevice::GetCameraInfo(const std::string& key, std::string& value, int report) {
    Tokens t;
    if (!QueryCmd(Format("?CIF:%s\r\n", key.c_str()), 1, t, report)) return 0;
    // One token is enough for success, so a reply without a second one returns 1 with an empty
    // value. IdentifyCamera depends on telling this apart: it hands an empty model to
    // SelectCameraTypeFromModel, which refuses a length of 0.
    value = t.size() >= 2 ? t[1] : std::string();
    return 1;
}

int CVornDevice::SetCameraInfo(const std::string& key, const std::string& value, int report) {
    return SetCmd(Format("CIF:%s/%s\r\n", key.c_str(), value.c_str()), report);
}

int CVornDevice::GetComposition(std::string& sensorKind, std::string& phases, std::string& speed,
                                std::string& scan, std::string& digit, std::string& bits,
                                int report) {
    Tokens t;
    // The count given to QueryCmd is what makes the fixed indexes below valid, so the two must be
    // changed together. On the binary path a line beginning with ?COM can be answered by the
    // command library without any exchange with the camera. The six outputs keep their old
    // contents when the query fails.
    if (!QueryCmd("?COM\r\n", 6, t, report)) return 0;
    sensorKind = t[0];
    phases = t[1];
    speed = t[2];
    scan = t[3];
    digit = t[4];
    bits = t[5];
    return 1;
}

int CVornDevice::SetComposition(const std::string& sensorKind, const std::string& phases,
                                const std::string& speed, const std::string& scan,
                                const std::string& digit, const std::string& bits, int report) {
    return SetCmd(Format("COM:%s,%s,%s,%s,%s,%s\r\n", sensorKind.c_str(), phases.c_str(),
                         speed.c_str(), scan.c_str(), digit.c_str(), bits.c_str()),
                  report);
}

int CVornDevice::GetPixelFormat(const std::string& direction, int* first, int* second, int* third,
                                int report) {
    Tokens t;
    // Token 0 is skipped and the three numbers are tokens 1 to 3, hence a count of 4. Queries in
    // this file that carry an argument mostly read their values after one or more leading tokens,
    // while those without one start at token 0.
    if (!QueryCmd(Format("?PXF:%s\r\n", direction.c_str()), 4, t, report)) return 0;
    *first = AsInt(t[1]);
    *second = AsInt(t[2]);
    *third = AsInt(t[3]);
    return 1;
}

int CVornDevice::SetPixelFormat(const std::string& direction, int first, int second, int third,
                                int report) {
    return SetCmd(Format("PXF:%s/%d,%d,%d\r\n", direction.c_str(), first, second, third), report);
}

int CVornDevice::SaveToEeprom(int report) { return SetCmd("WCP\r\n", report); }

int CVornDevice::LoadFromEeprom(int report) { return SetCmd("RCP\r\n", report); }

int CVornDevice::GetUsbTransferRate(int* rate, int report) {
    // The connection type is checked before anything is sent, so on other connections no exchange
    // takes place and *rate stays untouched. The warning box depends on report, but the result is
    // 0 either way.
    if (VornGetDeviceTypeID() != CONNECT_USB) {
        if (report) ShowWarning(vornres::LoadString(vornres::IDS_NO_USB_CONNECTIONS));
        return 0;
    }
    return QueryIntCmd("?USB\r\n", rate, report);
}

int CVornDevice::SaveSramToEeprom(unsigned int address, int report) {
    return SetCmd(Format("CRD:%u\r\n", address), report);
}

// Hands back the whole reply as one string instead of splitting it into tokens, so the caller does
// the parsing. data is assigned after a successful exchange and otherwise keeps its old text.
int CVornDevice::ReadCalibrationData(unsigned int kind, std::string& data, int report) {
    std::string reply;
    if (!SendCommand(Format("?RCD:%u\r\n", kind), reply, report, 1)) return 0;
    data = reply;
    return 1;
}

int CVornDevice::GetCameraDataValue(const std::string& key, float* value, int report) {
    Tokens t;
    if (!QueryCmd(Format("?CDT:%s\r\n", key.c_str()), 2, t, report)) return 0;
    *value = static_cast<float>(ToReal(t[1]));
    return 1;
}

// The text from FormatReal is a temporary that lives until the end of the full expression, which
// is long enough for Format to copy it through c_str(). Key and value are joined by a comma here,
// whereas CIF takes a slash.
int CVornDevice::SetCameraDataValue(const std::string& key, float value, int report) {
    return SetCmd(Format("CDT:%s,%s\r\n", key.c_str(), FormatReal(value, 2, false).c_str()),
                  report);
}

// Maps the first word of the reply to a number: OFF is 0, ON is 1 and TEST is 2. *level is written
// for TEST alone, so a caller that shows a level in the other modes must supply its own default.
int CVornDevice::GetLedMode(int* mode, int* level, int report) {
    Tokens t;
    if (!QueryCmd("?LED\r\n", 1, t, report)) return 0;
    if (t[0] == "OFF") {
        *mode = 0;
        return 1;
    }
    if (t[0] == "ON") {
        *mode = 1;
        return 1;
    }
    // An unknown word fails before either output is written. From here on *mode is set to 2 ahead
    // of the level check, so the outputs count only when the method returns 1.
    if (t[0] != "TEST") return 0;
    *mode = 2;
    if (t.size() < 2 || t[1].empty()) return 0;
    // Accepts nothing but decimal digits, so "-1" or "12A" fails instead of being read in part.
    // The number is then cut to its low byte: 300 becomes 44.
    for (char c : t[1])
        if (c < '0' || c > '9') return 0;
    *level = ToSigned(t[1]) & 0xFF;
    return 1;
}

int CVornDevice::SetLedMode(int mode, int level, int report) {
    switch (mode) {
        case 0:
            return SetCmd(Format("LED:%s\r\n", "OFF"), report);
        case 1:
            return SetCmd(Format("LED:%s\r\n", "ON"), report);
        case 2:
            // The level goes out as given, without the cut to one byte that GetLedMode applies
            // when reading it back. It is ignored in the other modes.
            return SetCmd(Format("LED:%s/%d\r\n", "TEST", level), report);
        default:
            return SetCmd(Format("LED:%s\r\n", ""), report);
    }
}

int CVornDevice::GetStandardTimeUnit(int* mode, int report) {
    Tokens t;
    if (!QueryCmd("?STU\r\n", 1, t, report)) return 0;
    *mode = ToSigned(t[0]);
    return 1;
}

int CVornDevice::SetStandardTimeUnit(int mode, int report) {
    return SetCmd(Format("STU:%d\r\n", mode), report);
}

// ============================================================================ front end

int CVornDevice::GetDacVoltage(unsigned int dac, unsigned int channel, float* volts, int report) {
    Tokens t;
    // Neither dac nor channel is range-checked in the voltage pair, so the camera judges them. The
    // code pair below shares the same DAC command but checks its arguments with DacArgsValid
    // first.
    if (!QueryCmd(Format("?DAC:%u,%u\r\n", dac, channel), 3, t, report)) return 0;
    *volts = static_cast<float>(ToReal(t[2]));
    return 1;
}

int CVornDevice::SetDacVoltage(unsigned int dac, unsigned int channel, float volts, int report) {
    return SetCmd(Format("DAC:%u,%u,%s\r\n", dac, channel, FormatReal(volts, 2, true).c_str()),
                  report);
}

namespace {
// Allows DAC 1 or 2 and channel 1 to 4, both counted from 1. The parameters are unsigned, so a
// negative int passed by a caller arrives as a huge number and is refused too.
bool DacArgsValid(unsigned int dac, unsigned int channel) {
    return (dac == 1 || dac == 2) && channel >= 1 && channel <= 4;
}
}  // namespace

int CVornDevice::GetDacCode(unsigned int dac, unsigned int channel, std::uint16_t* code,
                            int report) {
    // Refused arguments return 0 with nothing sent, nothing reported and *code unchanged.
    if (!DacArgsValid(dac, channel)) return 0;
    std::string reply;
    if (!SendCommand(Format("?DAC:%u,%u\r\n", dac, channel), reply, report, 1)) return 0;
    // Splits the reply itself instead of using QueryCmd, because a reply with fewer than three
    // tokens counts as success here and gives code 0. A result of 0 can therefore mean a real zero
    // or a missing field. A longer number is cut to 16 bits: 70000 becomes 4464.
    Tokens t;
    *code = vorncmd::SplitTokens(reply, t) >= 3
                ? static_cast<std::uint16_t>(ToUnsigned(t[2]) & 0xFFFF)
                : 0;
    return 1;
}

int CVornDevice::SetDacCode(unsigned int dac, unsigned int channel, unsigned int code, int report) {
    if (!DacArgsValid(dac, channel)) return 0;
    // The code is masked to 16 bits and not refused when it is larger, so 65537 goes out as 1.
    return SetCmd(Format("DAC:%u,%u,%u\r\n", dac, channel, code & 0xFFFFu), report);
}

int CVornDevice::GetBinningFormat(std::string& type, std::string& value, int report) {
    std::string reply;
    if (!SendCommand("?BPF\r\n", reply, report, 1)) return 0;
    // Cuts off the type name and the one separator character after it: "LPB/2" read from position
    // 4 and "AB/2" read from position 3 both give "2". The size test is needed because substr
    // throws when the start lies beyond the end, as it would for a bare "AB" read from 3.
    auto tail = [&reply](std::size_t from) {
        return reply.size() > from ? reply.substr(from) : std::string();
    };
    // compare() with a length copes with a reply shorter than the prefix, an empty one included;
    // it just does not match. The rest is kept as raw text, so commas inside the value survive,
    // which a split into tokens would lose.
    if (reply.compare(0, 3, "LPB") == 0) {
        type = "LPB";
        value = tail(4);
    } else if (reply.compare(0, 2, "AB") == 0) {
        type = "AB";
        value = tail(3);
    } else if (reply.compare(0, 2, "AE") == 0) {
        type = "AE";
        value = tail(3);
    } else {
        return 0;
    }
    return 1;
}

int CVornDevice::SetBinningFormat(const std::string& type, const std::string& value, int report) {
    return SetCmd(Format("BPF:%s/%s\r\n", type.c_str(), value.c_str()), report);
}

int CVornDevice::GetSignalProcessorReg(unsigned int reg, std::string& value, int report) {
    Tokens t;
    if (!QueryCmd(Format("?SPC:%u\r\n", reg), 2, t, report)) return 0;
    // The register value stays text in both directions, so its number base and width are a matter
    // between caller and camera.
    value = t[1];
    return 1;
}

int CVornDevice::SetSignalProcessorReg(unsigned int reg, const std::string& value, int report) {
    return SetCmd(Format("SPC:%u,%s\r\n", reg, value.c_str()), report);
}

int CVornDevice::GetVerticalClockFrequency(int* value, int report) {
    return QueryIntCmd("?VCF\r\n", value, report);
}

int CVornDevice::SetVerticalClockFrequency(int value, int report) {
    return SetCmd(Format("VCF:%d\r\n", value), report);
}

int CVornDevice::GetBasicFrequency(int* value, int report) {
    return QueryIntCmd("?BCK\r\n", value, report);
}

// Sends the same ?BCK as GetBasicFrequency but asks for two tokens. It suits cameras that answer
// with a pair, and a failure leaves both outputs alone.
int CVornDevice::GetBasicFrequencyPair(int* first, int* second, int report) {
    Tokens t;
    if (!QueryCmd("?BCK\r\n", 2, t, report)) return 0;
    *first = AsInt(t[0]);
    *second = AsInt(t[1]);
    return 1;
}

int CVornDevice::GetHorizontalClockFrequency(int* value, int report) {
    return QueryIntCmd("?HCF\r\n", value, report);
}

int CVornDevice::SetHorizontalClockFrequency(unsigned int value, int report) {
    return SetCmd(Format("HCF:%u\r\n", value), report);
}

int CVornDevice::GetCcdOperatingMode(int* mode, int report) {
    return QueryIntCmd("?VCM\r\n", mode, report);
}

int CVornDevice::SetCcdOperatingMode(int mode, int report) {
    return SetCmd(Format("VCM:%d\r\n", mode), report);
}

int CVornDevice::GetResetPulseTiming(unsigned int port, const std::string& item, int* value,
                                     int report) {
    Tokens t;
    // The two tokens before the value are skipped. The setter sends the same port and item, with
    // the value behind a further slash.
    if (!QueryCmd(Format("?RPT:%u/%s\r\n", port, item.c_str()), 3, t, report)) return 0;
    *value = AsInt(t[2]);
    return 1;
}

int CVornDevice::SetResetPulseTiming(unsigned int port, const std::string& item, int value,
                                     int report) {
    return SetCmd(Format("RPT:%u/%s/%d\r\n", port, item.c_str(), value), report);
}

// Here the command has no argument, so the values begin at token 0, unlike the RPT query above,
// whose value is token 2.
int CVornDevice::GetResetPulseTimings(int* first, int* second, int report) {
    Tokens t;
    if (!QueryCmd("?RPTU\r\n", 2, t, report)) return 0;
    *first = AsInt(t[0]);
    *second = AsInt(t[1]);
    return 1;
}

int CVornDevice::SetResetPulseTimings(int first, int second, int report) {
    return SetCmd(Format("RPTU:%d,%d\r\n", first, second), report);
}

int CVornDevice::GetSamplePulseTiming(unsigned int port, const std::string& signal,
                                      const std::string& item, int* value, int report) {
    Tokens t;
    // Three leading tokens come before the value, hence a count of 4 and index 3.
    if (!QueryCmd(Format("?SPT:%u/%s,%s\r\n", port, signal.c_str(), item.c_str()), 4, t, report))
        return 0;
    *value = AsInt(t[3]);
    return 1;
}

int CVornDevice::SetSamplePulseTiming(unsigned int port, const std::string& signal,
                                      const std::string& item, int value, int report) {
    return SetCmd(Format("SPT:%u/%s,%s/%d\r\n", port, signal.c_str(), item.c_str(), value), report);
}

int CVornDevice::GetSamplePulseTimings(int* v0, int* v1, int* v2, int* v3, int* v4, int* v5,
                                       int report) {
    Tokens t;
    if (!QueryCmd("?SPTU\r\n", 6, t, report)) return 0;
    // The array lets one loop fill the outputs in reply order. Every pointer is written, so all
    // six must be valid. SetSamplePulseTimings sends its values in the same order, so a set that
    // was read can be passed straight back.
    int* outs[6] = {v0, v1, v2, v3, v4, v5};
    for (int i = 0; i < 6; ++i) *outs[i] = AsInt(t[static_cast<std::size_t>(i)]);
    return 1;
}

int CVornDevice::SetSamplePulseTimings(int v0, int v1, int v2, int v3, int v4, int v5, int report) {
    return SetCmd(Format("SPTU:%d,%d,%d,%d,%d,%d\r\n", v0, v1, v2, v3, v4, v5), report);
}

int CVornDevice::GetGainCode(unsigned int index, std::string& code, double* gain, int report) {
    Tokens t;
    // Two tokens are required and the third is optional. When the camera leaves the gain out,
    // *gain becomes 0.0 and the call still succeeds, so 0.0 should be read as "not given".
    if (!QueryCmd(Format("?BCG:%u\r\n", index), 2, t, report)) return 0;
    code = t[1];
    *gain = t.size() >= 3 ? ToReal(t[2]) : 0.0;
    return 1;
}

int CVornDevice::SetGainCode(unsigned int index, const std::string& code, int report) {
    return SetCmd(Format("BCG:%u/%s\r\n", index, code.c_str()), report);
}

int CVornDevice::GetClockSynthesizer(int* v, int* r, int* s, int* f, int* ttl, int* c, int report) {
    Tokens t;
    if (!QueryCmd("?MCF\r\n", 6, t, report)) return 0;
    // As with the sample pulses, the array order is the reply order and matches the order in
    // SetClockSynthesizer. Reordering one without the other would swap settings on a read followed
    // by a write.
    int* outs[6] = {v, r, s, f, ttl, c};
    for (int i = 0; i < 6; ++i) *outs[i] = AsInt(t[static_cast<std::size_t>(i)]);
    return 1;
}

int CVornDevice::SetClockSynthesizer(int v, int r, int s, int f, int ttl, int c, int report) {
    return SetCmd(Format("MCF:%d,%d,%d,%d,%d,%d\r\n", v, r, s, f, ttl, c), report);
}

int CVornDevice::GetHorizontalFrequency(int* value, int report) {
    return QueryIntCmd("?FPH\r\n", value, report);
}

// Gain and offset use the signed query, while the clock getters above use QueryIntCmd. Keep that
// choice when adding a getter, since it decides how the number is parsed.
int CVornDevice::GetGain(int* gain, int report) { return QuerySignedCmd("?GAN\r\n", gain, report); }

int CVornDevice::SetGain(int gain, int report) {
    return SetCmd(Format("GAN:%d\r\n", gain), report);
}

int CVornDevice::GetOffset(int* offset, int report) {
    return QuerySignedCmd("?OFS\r\n", offset, report);
}

int CVornDevice::SetOffset(int offset, int report) {
    return SetCmd(Format("OFS:%d\r\n", offset), report);
}

int CVornDevice::GetRealTimeCalibration(std::string& setting, int report) {
    Tokens t;
    if (!QueryCmd("?CAL\r\n", 1, t, report)) return 0;
    setting = t[0];
    return 1;
}

int CVornDevice::SetRealTimeCalibration(const std::string& setting, int report) {
    return SetCmd(Format("CAL:%s\r\n", setting.c_str()), report);
}

int CVornDevice::GetClockDelays(int* shp, int* shd, int* adc, int report) {
    Tokens t;
    if (!QueryCmd("?DCK\r\n", 3, t, report)) return 0;
    *shp = AsInt(t[0]);
    *shd = AsInt(t[1]);
    *adc = AsInt(t[2]);
    return 1;
}

int CVornDevice::SetClockDelays(int shp, int shd, int adc, int report) {
    return SetCmd(Format("DCK:%d,%d,%d\r\n", shp, shd, adc), report);
}

int CVornDevice::GetMppMode(int* mode, int report) {
    return QuerySignedCmd("?MPP\r\n", mode, report);
}

int CVornDevice::SetMppMode(int mode, int report) {
    return SetCmd(Format("MPP:%d\r\n", mode), report);
}

int CVornDevice::GetIntegrationCapacity(int* code, int report) {
    return QuerySignedCmd("?ICP\r\n", code, report);
}

int CVornDevice::SetIntegrationCapacity(int code, int report) {
    return SetCmd(Format("ICP:%d\r\n", code), report);
}

int CVornDevice::GetOffsetAdjust(int channel, int* value, int report) {
    return QuerySignedCmd(Format("?OAS:%d\r\n", channel), value, report);
}

int CVornDevice::SetOffsetAdjust(int channel, int value, int report) {
    return SetCmd(Format("OAS:%d,%d\r\n", channel, value), report);
}

int CVornDevice::GetStcValue(int* value, int report) {
    return QueryIntCmd("?STC\r\n", value, report);
}

int CVornDevice::SetShfValue(int value, int report) {
    return SetCmd(Format("SHF:%d\r\n", value), report);
}

int CVornDevice::GetTgPulseWidth(int n, int* first, int* second, int report) {
    Tokens t;
    // The values are tokens 1 and 2 and are parsed as signed, matching the %d fields that
    // SetTgPulseWidth sends.
    if (!QueryCmd(Format("?SSW:%d\r\n", n), 3, t, report)) return 0;
    *first = ToSigned(t[1]);
    *second = ToSigned(t[2]);
    return 1;
}

int CVornDevice::SetTgPulseWidth(int n, int first, int second, int report) {
    return SetCmd(Format("SSW:%d/%d,%d\r\n", n, first, second), report);
}

void CVornDevice::GetIntegrationCapacityList(std::vector<tagGEN_TYPE_INFO>& list) {
    // Cleared before the query, so the caller gets an empty list, not a stale one, when the sensor
    // type cannot be read.
    list.clear();
    int sensor = 0;
    if (!GetSensorType(&sensor, 1)) return;
    const std::vector<tagGEN_TYPE_INFO> small = {
        {0, "0.1 [pF]"}, {2, "0.5 [pF]"}, {4, "1.0 [pF]"}, {6, "10.0 [pF]"}};
    // The sensor number picks the list. Sensors 14 and 15 get the four small capacities. Number 23
    // lies just outside the 24 to 33 range, so it falls through to the last list.
    if (sensor == 14 || sensor == 15) {
        list = small;
    } else if (sensor == 18 || sensor == 22 || (sensor >= 24 && sensor <= 33)) {
        // Outside factory mode this sensor group is offered 1.0 and 10.0 pF alone; factory mode
        // adds 0.1 and 0.5 pF.
        if (AppSettings().GetFactoryMode() != 0) list = small;
        else list = {{4, "1.0 [pF]"}, {6, "10.0 [pF]"}};
    } else {
        // The entries run by capacity, not by number: 20.0 pF has number 3 and still comes after
        // number 6. Sorting by number would break the rising order, and the position in the list
        // cannot stand in for the number.
        list = {{2, "0.5 [pF]"}, {4, "1.0 [pF]"}, {6, "10.0 [pF]"}, {3, "20.0 [pF]"}};
    }
}
