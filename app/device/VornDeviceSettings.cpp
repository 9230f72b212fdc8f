// CVornDevice: settings kept in "Vorn-USB.ini" and "Restrict.ini", the history exclude list,
// transfer frequencies and the capability queries answered by the command library.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "AppServices.h"
#include "ClockTiming.h"
#include "ProfileIO.h"
#include "VornDevice.h"

using vorncmd::Format;

namespace {

// CProfileIO keeps one selected file for its static read and write calls, so each settings method
// selects this one before its first access. Another method may have left "Restrict.ini" selected.
void SelectSettingsFile() {
    std::string path;
    GetSettingsIniPath(path);
    CProfileIO::SetFile(path);
}

// "Restrict.ini" in the program folder; false when the folder is unknown.
bool SelectRestrictFile() {
    std::string folder;
    // Without this check an empty folder would be joined into a bare file name, which does not
    // point at the program folder.
    if (!GetProgramFolder(folder) || folder.empty()) return false;
    CProfileIO::SetFile(JoinPath(folder.c_str(), "Restrict.ini"));
    return true;
}

// The largest value of a pulse-output input (2 delay, 3 width) of the selected camera type.
int PulseOutInputMax(CCamConvert& conv, int item, unsigned int* max) {
    int lo = 0, hi = 0;
    // The null test comes first, so the library is not asked when there is nowhere to store the
    // answer. On failure the caller's value stays as it was.
    if (max == nullptr || !conv.GetPulseOutInpSize(item, &lo, &hi)) return 0;
    *max = static_cast<unsigned int>(hi);
    return 1;
}

// The range of a trigger input (0 exposure time, 2 wait time); a null out is skipped.
int TriggerInputRange(CCamConvert& conv, int item, int* min, int* max) {
    int lo = 0, hi = 0;
    // Both limits go into locals first, so a failed query leaves the caller's variables untouched.
    if (!conv.GetTriggerInpSize(item, &lo, &hi)) return 0;
    if (min != nullptr) *min = lo;
    if (max != nullptr) *max = hi;
    return 1;
}

}  // namespace

// ============================================================================ settings

int CVornDevice::ReadDebugSwitches() {
    // A switch missing from the file is off.
    m_aqmEnabled = 0;
    m_srpEnabled = 0;
    SelectSettingsFile();
    CProfileIO::ReadInt("Debug", "AQM.Enabled", m_aqmEnabled);
    CProfileIO::ReadInt("Debug", "SRP.Enabled", m_srpEnabled);
    return 1;
}

// Reads all keys first, then sends the trigger mode and after it the output signals. The initial
// values of the locals stand in for missing keys: with an empty file both levels are 1, output 1
// is on and the rest is 0.
int CVornDevice::LoadBoardSettings() {
    int mode = 0, through = 0, inputLevel = 1, outputLevel = 1, pulse = 0;
    int out1 = 1, out2 = 0, out3 = 0;
    SelectSettingsFile();
    CProfileIO::ReadInt("PCI.Trigger", "Trigger.Mode", mode);
    CProfileIO::ReadInt("PCI.Trigger", "Trigger.Out", through);
    CProfileIO::ReadInt("PCI.Trigger", "Trigger.Input.Level", inputLevel);
    CProfileIO::ReadInt("PCI.Trigger", "Trigger.Output.Level", outputLevel);
    CProfileIO::ReadInt("PCI.Trigger", "Trigger.Output.Pulse", pulse);
    CProfileIO::ReadInt("PCI.I/O", "I/O.Out1", out1);
    CProfileIO::ReadInt("PCI.I/O", "I/O.Out2", out2);
    CProfileIO::ReadInt("PCI.I/O", "I/O.Out3", out3);
    // The fifth argument, soft start, is not kept in the file and is sent as 0. If this call
    // fails, the output signals are not sent.
    if (SetImgTriggerMode(mode, through, inputLevel, outputLevel, 0, pulse) != 1) return 0;
    return SetIoSignal(out1, out2, out3) == 1 ? 1 : 0;
}

// Both device queries must succeed before the file is touched, so a failed reply cannot replace
// stored values with zeros. Soft start is read because the query returns it, but it is not
// written.
int CVornDevice::SaveBoardSettings() {
    int mode = 0, through = 0, inputLevel = 0, outputLevel = 0, softStart = 0, pulse = 0;
    int input = 0, out1 = 0, out2 = 0, out3 = 0;
    if (GetImgTriggerMode(&mode, &through, &inputLevel, &outputLevel, &softStart, &pulse) != 1)
        return 0;
    if (GetIoSignal(&input, &out1, &out2, &out3) != 1) return 0;
    SelectSettingsFile();
    CProfileIO::WriteInt("PCI.Trigger", "Trigger.Mode", mode);
    CProfileIO::WriteInt("PCI.Trigger", "Trigger.Out", through);
    CProfileIO::WriteInt("PCI.Trigger", "Trigger.Input.Level", inputLevel);
    CProfileIO::WriteInt("PCI.Trigger", "Trigger.Output.Level", outputLevel);
    CProfileIO::WriteULong("PCI.Trigger", "Trigger.Output.Pulse",
                           static_cast<std::uint32_t>(pulse));
    CProfileIO::WriteInt("PCI.I/O", "I/O.Out1", out1);
    CProfileIO::WriteInt("PCI.I/O", "I/O.Out2", out2);
    CProfileIO::WriteInt("PCI.I/O", "I/O.Out3", out3);
    return 1;
}

// The status is stored per camera model, so switching cameras does not overwrite another model's
// choice. Load and save must both build the name here to find the same section.
std::string CVornDevice::MeasureModeSection(int type) {
    // Appended in place: GCC 12 at -O2 takes `std::string(...) + model` for a copy out of the
    // temporary's bounds (-Warray-bounds).
    std::string section = "MeasureMode.Status.";
    section += MeasureModeModel(type);
    return section;
}

// Both values are read and checked before either is applied, so a missing or out-of-range entry
// leaves the running settings unchanged and returns 0.
int CVornDevice::LoadMeasureModeStatus() {
    SelectSettingsFile();
    const std::string section = MeasureModeSection(GetCameraType());
    // Neither start value passes the range checks below, so a key that is not read cannot be taken
    // for a valid setting.
    int mode = 0, monitor = -1;
    if (!CProfileIO::ReadInt(section.c_str(), "Measure.Mode", mode) || (mode != 1 && mode != 2))
        return 0;
    if (!CProfileIO::ReadInt(section.c_str(), "Monitor.Type", monitor) ||
        (monitor != 0 && monitor != 1))
        return 0;
    // A USB device with at most one storage line gets monitor type 0 even when the file says 1.
    // The limit comes from a sensor query, and a failed query gives 0, which also ends in monitor
    // type 0. Other connections skip that query because the left side is tested first.
    if (VornGetDeviceTypeID() == CONNECT_USB && GetMaxStorageLines() <= 1) monitor = 0;
    AppSettings().SetScanningMode(mode);
    AppSettings().SetMonitorDataMode(monitor);
    return 1;
}

int CVornDevice::SaveMeasureModeStatus() {
    const std::string section = MeasureModeSection(GetCameraType());
    SelectSettingsFile();
    CProfileIO::WriteInt(section.c_str(), "Measure.Mode", AppSettings().GetScanningMode());
    CProfileIO::WriteInt(section.c_str(), "Monitor.Type", AppSettings().GetMonitorDataMode());
    return 1;
}

// Resets the result first, then fills it if all five keys can be read. On each failure after the
// null check the caller therefore holds the default state, not old values.
int CVornDevice::ReadRestrictions(tagRESTRICT_INFO* info) {
    if (info == nullptr) return 0;
    *info = tagRESTRICT_INFO{};
    if (!SelectRestrictFile()) return 0;
    int frameMode = 0, tempMode = 0;
    std::uint32_t frameExposure = 0, interval = 0, tempExposure = 0;
    int all = 1;
    // Using &= instead of && lets every read run and clears the flag when one of them returns 0.
    all &= CProfileIO::ReadInt("Restrict.FrameRate", "Mode", frameMode);
    all &= CProfileIO::ReadLong("Restrict.FrameRate", "ExposureTime", frameExposure);
    all &= CProfileIO::ReadInt("Restrict.Temperature", "Mode", tempMode);
    all &= CProfileIO::ReadLong("Restrict.Temperature", "IntervalTime", interval);
    all &= CProfileIO::ReadLong("Restrict.Temperature", "ExposureTime", tempExposure);
    // An incomplete file restricts nothing: the running settings and the Restriction Setup
    // dialog, which opens such a file as "No restriction", must agree.
    if (!all) return 0;
    // An exposure time is taken over for mode 2 alone. Any mode other than 0, 1 or 2 leaves the
    // defaults in place.
    if (frameMode == 0 || frameMode == 1) {
        info->frameRateMode = frameMode;
    } else if (frameMode == 2) {
        info->frameRateMode = 2;
        info->frameRateExposure = static_cast<std::int32_t>(frameExposure);
    }
    // The interval and exposure belong to mode 3, so values stored beside modes 0 to 2 are
    // ignored.
    if (tempMode >= 0 && tempMode <= 2) {
        info->temperatureMode = tempMode;
    } else if (tempMode == 3) {
        info->temperatureMode = 3;
        info->intervalTime = static_cast<std::int32_t>(interval);
        info->temperatureExposure = static_cast<std::int32_t>(tempExposure);
    }
    return all;
}

// Returns a copy made under the lock, so the caller sees a consistent set even if SetRestrictions
// runs at the same moment.
tagRESTRICT_INFO CVornDevice::Restrictions() const {
    std::lock_guard<std::mutex> lock(m_restrictMutex);
    return m_restrict;
}

void CVornDevice::SetRestrictions(const tagRESTRICT_INFO& info) {
    std::lock_guard<std::mutex> lock(m_restrictMutex);
    m_restrict = info;
}

// The file is read without the lock, which is then held just for the copy. The result is installed
// even when reading fails, so an unreadable file clears the earlier restrictions instead of
// keeping them.
int CVornDevice::ReloadRestrictions() {
    tagRESTRICT_INFO info;
    const int all = ReadRestrictions(&info);
    SetRestrictions(info);
    return all;
}

// Writes all five keys each time, because ReadRestrictions rejects a file with one missing.
// Unknown modes are stored as 0, and times the mode does not use are stored as 0: frame rate mode
// 1 with exposure 500 gives Mode 1 and ExposureTime 0.
int CVornDevice::WriteRestrictions(int frameRateMode, int frameRateExposure, int temperatureMode,
                                   int interval, int temperatureExposure) {
    if (!SelectRestrictFile()) return 0;
    int frameMode = 0;
    unsigned int frameExp = 0;
    if (frameRateMode == 1) {
        frameMode = 1;
    } else if (frameRateMode == 2) {
        frameMode = 2;
        frameExp = static_cast<unsigned int>(frameRateExposure);
    }
    int tempMode = 0;
    unsigned int tempInterval = 0, tempExp = 0;
    if (temperatureMode == 1 || temperatureMode == 2) {
        tempMode = temperatureMode;
    } else if (temperatureMode == 3) {
        tempMode = 3;
        tempInterval = static_cast<unsigned int>(interval);
        tempExp = static_cast<unsigned int>(temperatureExposure);
    }
    // Every write is attempted even after one fails; the result is 1 if all of them report
    // success.
    int ok = 1;
    ok &= CProfileIO::WriteInt("Restrict.FrameRate", "Mode", frameMode);
    ok &= CProfileIO::WriteUInt("Restrict.FrameRate", "ExposureTime", frameExp);
    ok &= CProfileIO::WriteInt("Restrict.Temperature", "Mode", tempMode);
    ok &= CProfileIO::WriteUInt("Restrict.Temperature", "IntervalTime", tempInterval);
    ok &= CProfileIO::WriteUInt("Restrict.Temperature", "ExposureTime", tempExp);
    return ok;
}

void CVornDevice::BuildHistoryExcludeList(int factoryFlag) {
    // Set and query forms are listed separately, so a new command needs both entries. For commands
    // starting with "@" the question mark comes after that sign.
    static const char* const kFactoryCommands[] = {
        "COM",   "?COM",  "CIF",   "?CIF", "PXF",   "?PXF", "CIF0",  "?CIF0", "CIF1",
        "?CIF1", "CIF2",  "?CIF2", "CIF3", "?CIF3", "CIF4", "?CIF4", "CIF5",  "?CIF5",
        "CIF6",  "?CIF6", "MCF",   "?MCF", "VCF",   "?VCF", "HCF",   "?HCF",  "DAC",
        "?DAC",  "CGV",   "?CGV",  "DBV",  "?DBV",  "ACV",  "?ACV",  "BCG",   "?BCG",
        "SPC",   "?SPC",  "RPT",   "?RPT", "SPT",   "?SPT", "@TIF",  "@?TIF", "@PAT",
        "@?PAT", "@PID",  "@?PID", "@TBV", "@?TBV", "@TPR", "@?TPR",
    };
    // Clearing first lets the list be rebuilt when the flag changes, without keeping entries from
    // the previous call.
    m_history->ClearExcludes();
    m_history->AddExclude("@TMP", 1);
    // A nonzero flag keeps the factory commands in the history; "@TMP" is excluded either way.
    if (factoryFlag != 0) return;
    for (const char* pattern : kFactoryCommands) m_history->AddExclude(pattern, 1);
}

// Sends a binning command just when the device is not yet in the wanted format. A result of 1 can
// also mean that nothing had to be changed.
int CVornDevice::ApplyMeasureModeBinning(int measureMode) {
    if (measureMode != 1 && measureMode != 2) return 0;
    std::string t[6];
    if (!GetComposition(t[0], t[1], t[2], t[3], t[4], t[5], 0)) return 0;
    // With "LN" in the fourth composition field, a connection other than USB needs no change and
    // counts as success. USB goes on like "IMG"; any other value is a failure.
    if (t[3] == "LN") {
        if (VornGetDeviceTypeID() != CONNECT_USB) return 1;
    } else if (t[3] != "IMG") {
        return 0;
    }
    std::string type, value;
    // If the current format cannot be read, the binning is left alone and the call still reports
    // success.
    if (!GetBinningFormat(type, value, 0)) return 1;
    // Measure mode 1 maps to "F&N" and mode 2 to "N&N". Both are set with type "LPB", so a
    // matching value under another type is still rewritten.
    const std::string wanted = measureMode == 1 ? "F&N" : "N&N";
    if (type == "LPB" && value == wanted) return 1;
    return SetBinningFormat("LPB", wanted, 0);
}

double ClockCountToTime(CVornDevice& device, std::uint32_t count) {
    int fph = 0;
    // A failed frequency query gives 0.0, so no conversion is made with an unknown clock.
    if (device.GetHorizontalFrequency(&fph, 0) == 0) return 0.0;
    return ClockCountMicroseconds(count, FphMegahertz(fph));
}

// The library names the formula for the camera, and each case queries the device for the inputs it
// needs. Results stay in locals until the final check, so after a failure both outputs read 0.0,
// provided neither pointer was null.
int CVornDevice::CalcTransferFrequencies(double* vertical, double* horizontal) {
    if (vertical == nullptr || horizontal == nullptr) return 0;
    *vertical = 0.0;
    *horizontal = 0.0;
    int kind = 0;
    if (!m_conv.GetFrequencyCalc(&kind)) return 0;

    // Base frequencies of the basic-clock code of "?BCK".
    auto basicClock = [this](double* hz) {
        int code = 0;
        if (!GetBasicFrequency(&code, 0)) return false;
        static const double kBase[3] = {12e6, 24e6, 48e6};
        // The code comes from the device and indexes the table, so it must be checked before use.
        if (code < 0 || code > 2) return false;
        *hz = kBase[code];
        return true;
    };
    // "?VCF"; a divider of 0 gives no frequency.
    auto verticalDivider = [this](int* vcf) {
        return GetVerticalClockFrequency(vcf, 0) && *vcf > 0;
    };

    double h = 0.0, v = 0.0;
    int vcf = 0;
    switch (kind) {
        case 1: {
            int words[6] = {};
            if (!GetClockSynthesizer(&words[0], &words[1], &words[2], &words[3], &words[4],
                                     &words[5], 0))
                return 0;
            std::string t[6];
            if (!GetComposition(t[0], t[1], t[2], t[3], t[4], t[5], 0)) return 0;
            if (!verticalDivider(&vcf)) return 0;
            static const int kDividerHs[8] = {6, 2, 8, 4, 5, 7, 1, 3};
            static const int kDividerOther[8] = {10, 2, 8, 4, 5, 7, 9, 6};
            const int f = words[3];
            const double ttl = words[4], c = words[5];
            // The fourth word selects a divider from eight entries; the check keeps the index
            // inside both tables.
            if (f < 0 || f > 7) return 0;
            // A garbled reply must not divide by zero or give a negative clock.
            if (ttl + 2.0 <= 0.0 || c + 8.0 <= 0.0) return 0;
            // The third composition field picks the table. Word 0 means a divider of 6 for "HS"
            // and 10 otherwise.
            const int d = t[2] == "HS" ? kDividerHs[f] : kDividerOther[f];
            // For example, c = 10, ttl = 4 and d = 6 give 18 * 16e6 / 36 / 8 = 1 MHz. With a
            // vertical divider of 5 the next line gives 1e6 / 10 = 100 kHz.
            h = (c + 8.0) * 16e6 / (d * (ttl + 2.0)) / 8.0;
            v = h / (2.0 * vcf);
            break;
        }
        case 2: {
            int code = 0;
            if (!GetHorizontalClockFrequency(&code, 0)) return 0;
            static const double kClock[3] = {1e6, 2e6, 4e6};
            if (code < 0 || code > 2) return 0;
            if (!verticalDivider(&vcf)) return 0;
            h = kClock[code];
            // Code 1 with a vertical divider of 5 gives 2 MHz horizontal and 2e6 / 40 = 50 kHz
            // vertical.
            v = h / (8.0 * vcf);
            break;
        }
        case 3:
        case 5: {
            double b = 0.0;
            if (!basicClock(&b)) return 0;
            if (!verticalDivider(&vcf)) return 0;
            // Kinds 3 and 5 differ in the horizontal divisor alone. Basic clock code 1 (24 MHz)
            // gives 125 kHz for kind 3 and 2 MHz for kind 5; with a vertical divider of 10 both
            // have 24e6 / 80 = 300 kHz vertical.
            h = kind == 3 ? b / 192.0 : b / 12.0;
            v = b / (8.0 * vcf);
            break;
        }
        case 6: {
            int fph = 0;
            if (!GetHorizontalFrequency(&fph, 0)) return 0;
            // The reply is scaled by 1000, so 2500 becomes 2.5 MHz. The vertical result stays 0,
            // which the final check accepts for this kind alone.
            h = 1000.0 * fph;
            v = 0.0;
            break;
        }
        default:
            return 0;
    }
    // Only finite positive frequencies count (kind 6 has no vertical one).
    if (!std::isfinite(h) || h <= 0.0 || !std::isfinite(v) || v < 0.0 || (v == 0.0 && kind != 6))
        return 0;
    *horizontal = h;
    *vertical = v;
    return 1;
}

// ============================================================================ capabilities

int CVornDevice::GetCameraType() { return m_conv.IsLoaded() ? m_conv.GetCameraType() : 0; }

// Without a loaded library this answers 1, as do the temperature and pulse-output queries below,
// so these functions count as present until the library says otherwise. The camera type above
// falls back to 0 instead.
int CVornDevice::IsCom() { return m_conv.IsLoaded() ? m_conv.IsCOM() : 1; }

int CVornDevice::IsTempControl() { return m_conv.IsLoaded() ? m_conv.IsTempControl() : 1; }

int CVornDevice::IsPulseOutControl() { return m_conv.IsLoaded() ? m_conv.IsPulseOutControl() : 1; }

int CVornDevice::HasPulseOutAutoMode() {
    int mode = 0;
    // Both conditions must hold: the library gives a mode and that mode is 1. A failed query
    // therefore reads as no auto mode.
    return m_conv.GetPulseOutMode(&mode) && mode == 1 ? 1 : 0;
}

int CVornDevice::GetPulseOutDelayMax(unsigned int* max) { return PulseOutInputMax(m_conv, 2, max); }

int CVornDevice::GetPulseOutWidthMax(unsigned int* max) { return PulseOutInputMax(m_conv, 3, max); }

int CVornDevice::HasPulseOutTerminal() {
    int flag = 0;
    return m_conv.GetPulseOutUse(4, &flag) ? flag : 0;
}

int CVornDevice::GetTriggerCount() {
    int count = 0;
    return m_conv.GetTriggerCount(&count) ? count : 0;
}

// Collects both texts and all four use flags in locals, and copies them out after every call has
// succeeded. A failure partway leaves the caller's strings and values unchanged.
int CVornDevice::GetTriggerInfo(int index, std::string& name, std::string& token, int* use0,
                                int* use1, int* use2, int* use3) {
    char nameBuf[1024] = {};
    char tokenBuf[1024] = {};
    int use[4] = {};
    if (!m_conv.GetTriggerName(0, index, nameBuf, sizeof nameBuf)) return 0;
    if (!m_conv.GetTriggerName(1, index, tokenBuf, sizeof tokenBuf)) return 0;
    for (int k = 0; k < 4; ++k)
        if (!m_conv.GetTriggerUse(k, index, &use[k])) return 0;
    // The length is limited to the buffer size, so a name that fills the buffer without a
    // terminator is not read past its end.
    name.assign(nameBuf, strnlen(nameBuf, sizeof nameBuf));
    token.assign(tokenBuf, strnlen(tokenBuf, sizeof tokenBuf));
    // The order of this array must match the index k used in the GetTriggerUse calls. Null entries
    // are skipped, so callers can ask for just the flags they need.
    int* outs[4] = {use0, use1, use2, use3};
    for (int k = 0; k < 4; ++k)
        if (outs[k] != nullptr) *outs[k] = use[k];
    return 1;
}

int CVornDevice::GetExposureTimeRange(int* min, int* max) {
    return TriggerInputRange(m_conv, 0, min, max);
}

int CVornDevice::GetWaitTimeRange(int* min, int* max) {
    return TriggerInputRange(m_conv, 2, min, max);
}

int CVornDevice::HasSensorList() {
    int count = 0;
    // A library that is loaded but lists no sensors counts as having no list.
    return m_conv.IsLoaded() && m_conv.GetSensorCount(&count) && count > 0 ? 1 : 0;
}

int CVornDevice::GetCmdType(int* type) { return m_conv.IsLoaded() ? m_conv.GetCmdType(type) : 0; }

int CVornDevice::IsStdTimeUnitCmd() { return m_conv.IsLoaded() ? m_conv.IsStdTimeUnitCmd() : 0; }

int CVornDevice::GetSensorInfo(int index, int* id, std::string& model, std::string& label,
                               int* width, int* height, int* value) {
    // Stops early when no library is loaded or its list is empty, before any entry is requested.
    if (!HasSensorList()) return 0;
    char modelBuf[256] = {};
    char labelBuf[256] = {};
    int i = 0, w = 0, h = 0, v = 0;
    if (!m_conv.GetSensorInfo(index, &i, modelBuf, sizeof modelBuf, labelBuf, sizeof labelBuf, &w,
                              &h, &v))
        return 0;
    model.assign(modelBuf, strnlen(modelBuf, sizeof modelBuf));
    label.assign(labelBuf, strnlen(labelBuf, sizeof labelBuf));
    if (id != nullptr) *id = i;
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    if (value != nullptr) *value = v;
    return 1;
}

namespace {

// A command name the library gives (`get` is its sensor-type or storage-line command):
// read into a zero-filled buffer and cut to its size; false when the library gives none.
bool LibraryCommand(CCamConvert& conv, int (CCamConvert::*get)(char*, int), std::string& text) {
    char buf[256] = {};
    // The member pointer lets one helper serve both command getters. Callers build the text to
    // send from the result: a name "ABC" becomes "?ABC" as a query and "ABC:3" as a setting, each
    // ended by CR LF.
    if (!(conv.*get)(buf, sizeof buf)) return false;
    text.assign(buf, strnlen(buf, sizeof buf));
    return !text.empty();
}

}  // namespace

// Asks the device, using the command name the library supplies. Returns 0 when the library has no
// such command or the query fails.
int CVornDevice::GetSensorType(int* id, int report) {
    std::string cmd;
    if (!LibraryCommand(m_conv, &CCamConvert::GetSensorTypeCmd, cmd)) return 0;
    std::vector<std::string> t;
    if (!QueryCmd(Format("?%s\r\n", cmd.c_str()), 1, t, report)) return 0;
    const int value = vorncmd::ToSigned(t[0]);
    if (id != nullptr) *id = value;
    // The library is told the reported id even when the caller passes null, so calling this also
    // updates the library's state. GetMaxStorageLines does so through this method.
    m_conv.SetSensorID(value);
    return 1;
}

int CVornDevice::SetSensorType(int id, int report) {
    std::string cmd;
    if (!LibraryCommand(m_conv, &CCamConvert::GetSensorTypeCmd, cmd)) return 0;
    return SetCmd(Format("%s:%d\r\n", cmd.c_str(), id), report);
}

// Returns the first flag and hands out the second through the pointer. A result of 0 means either
// that the flag is 0 or that the library gave no answer; in the latter case the second value is
// not written.
int CVornDevice::GetBinningUse(int kind, int* second) {
    int first = 0, sec = 0;
    if (!m_conv.IsLoaded() || !m_conv.GetBinningUse(kind, &first, &sec)) return 0;
    if (second != nullptr) *second = sec;
    return first;
}

int CVornDevice::GetBinningName(int kind, int index, std::string& name) {
    int second = 0;
    // A name is looked up just for a binning kind whose first use flag is nonzero.
    if (!GetBinningUse(kind, &second)) return 0;
    char buf[256] = {};
    if (!m_conv.GetBinningInfo(kind, index, buf, sizeof buf)) return 0;
    name.assign(buf, strnlen(buf, sizeof buf));
    return 1;
}

int CVornDevice::GetStorageLines(int* lines, int report) {
    int count = 0;
    // The device is not queried unless the library reports at least one storage line for it.
    if (!m_conv.GetStorageLineCount(&count) || count <= 0) return 0;
    std::string cmd;
    if (!LibraryCommand(m_conv, &CCamConvert::GetStorageLineCmd, cmd)) return 0;
    std::vector<std::string> t;
    if (!QueryCmd(Format("?%s\r\n", cmd.c_str()), 1, t, report)) return 0;
    if (lines != nullptr) *lines = vorncmd::ToSigned(t[0]);
    return 1;
}

int CVornDevice::SetStorageLines(int lines, int report) {
    const int max = GetMaxStorageLines();
    // A limit of 0 means the sensor could not be read or no count is known, so nothing is sent.
    if (max == 0) return 0;
    std::string cmd;
    if (!LibraryCommand(m_conv, &CCamConvert::GetStorageLineCmd, cmd)) return 0;
    // Requests above the sensor's limit are lowered to it without an error: 2000 lines on sensor
    // 26 are sent as 1024.
    return SetCmd(Format("%s:%d\r\n", cmd.c_str(), std::min(lines, max)), report);
}

int CVornDevice::GetMaxStorageLines() {
    int id = 0;
    if (!GetSensorType(&id, 1)) return 0;
    return MaxStorageLinesForSensor(id);
}

// Fixed limits for these sensor ids take precedence over the library. Other ids use the library's
// count, or 0 if it gives none.
int CVornDevice::MaxStorageLinesForSensor(int sensorId) {
    switch (sensorId) {
        case 26:
        case 28:
            return 1024;
        case 27:
        case 29:
            return 512;
        case 30:
        case 31:
        case 32:
        case 33:
            return 466;
        default:
            break;
    }
    int count = 0;
    return m_conv.GetStorageLineCount(&count) ? count : 0;
}

int CVornDevice::GetStorageLineUseType(int* type) {
    if (type == nullptr) return 0;
    *type = 0;
    return m_conv.GetStorageLineUseType(type);
}

int CVornDevice::GetFrequencyCalc(int* kind) {
    if (kind == nullptr) return 0;
    // The output is set to 0 here so that a caller who ignores the return value does not use an
    // old kind.
    if (!m_conv.IsLoaded()) {
        *kind = 0;
        return 0;
    }
    return m_conv.GetFrequencyCalc(kind);
}

// Prefers the unit the device reports and otherwise derives one from the connection and
// composition. Texts from the first way start with a space and those from the second do not, which
// matters when they are appended or compared.
std::string CVornDevice::GetExposureTimeUnitText() {
    int unit = 0;
    // The device is asked just when the library says the command exists. If that query fails,
    // control falls through to the derived unit below.
    if (IsStdTimeUnitCmd() && GetStandardTimeUnit(&unit, 0)) {
        switch (unit) {
            case 0:
                return " msec";
            case 1:
            case 2:
                return " usec";
            case 3:
                return " clock";
            default:
                return "????";
        }
    }
    // USB needs no composition query; other connections are decided by the third composition
    // field, where "HS" means microseconds.
    if (VornGetDeviceTypeID() == CONNECT_USB) return "msec";
    std::string t[6];
    if (!GetComposition(t[0], t[1], t[2], t[3], t[4], t[5], 0)) return "????";
    return t[2] == "HS" ? "usec" : "msec";
}
