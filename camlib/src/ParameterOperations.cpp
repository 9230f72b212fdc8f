// The parameter operations: one command exchange per parameter, with the argument checks, the
// sensor-type reads and the composite trigger and out-pulse operations.
#include <cmath>

#include "UsbCameraDevice.h"
#include "VornUSB.h"

namespace camlib {

namespace {

// The wide parameter type lets any int be compared before it is narrowed to a record field. Both
// ends are included.
bool InRange(long long v, long long lo, long long hi) { return v >= lo && v <= hi; }

// The largest value that fits in 24 bits, used as the limit for what goes into value24.
constexpr int kMax24 = 16777215;

// The modes WriteShortTrigger accepts. They are scattered numbers rather than a range, so a mode
// such as 9 is refused although 8 and 10 pass.
bool IsShortTriggerMode(int mode) {
    for (int m : {0, 5, 6, 7, 8, 10, 15, 17, 18, 20, 21})
        if (m == mode) return true;
    return false;
}

}  // namespace

// Clears the record before sending, so nothing left in it from an earlier exchange goes out with
// the request. The reply comes back in the same record. Use Command instead when the request must
// carry arguments, because this method would erase them.
int CUsbCameraDevice::Query(CameraCommandRecord& r, std::uint8_t code) {
    r = CameraCommandRecord{};
    r.code = code;
    return ExecuteCommand(&r);
}

// Sends the record with the fields the caller has filled in. The reply overwrites the same record,
// so a caller that sends several commands takes a fresh one for each set of values.
int CUsbCameraDevice::Command(CameraCommandRecord& r, std::uint8_t code) {
    r.code = code;
    return ExecuteCommand(&r);
}

// Asks the camera on each call instead of using the stored m_sensorType. The output is written
// only on success and may hold a number outside 0 to 35; GetCCDType is where that is refused.
int CUsbCameraDevice::ReadSensorType(int* type) {
    CameraCommandRecord r;
    if (!Query(r, 135)) return 0;
    *type = r.b1;
    return 1;
}

// Gives 0 both for a failed read and for a sensor that is not a line type. Callers return 0 in
// either case without setting an error themselves.
int CUsbCameraDevice::IsLineTypeRead() {
    int type = 0;
    return ReadSensorType(&type) && IsLineSensorType(type) ? 1 : 0;
}

// The cast keeps just the low byte, so the caller must check the range first: 256 would go out as
// 0.
int CUsbCameraDevice::SetByteCommand(std::uint8_t code, int value) {
    CameraCommandRecord r;
    r.b1 = static_cast<std::uint8_t>(value);
    return Command(r, code);
}

// The pointer is checked before anything is sent, and the target is written only after a good
// reply. Whatever byte the camera returns is passed on without a range check.
int CUsbCameraDevice::GetByteQuery(std::uint8_t code, int* out) {
    if (out == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    CameraCommandRecord r;
    if (!Query(r, code)) return 0;
    *out = r.b1;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Gain, offset, binning

int CUsbCameraDevice::SetGain(int gain) {
    int type = 0;
    // The type is read before the gain is checked, because the limit depends on it. A failed read
    // therefore returns first, even for a gain that no sensor accepts.
    if (!ReadSensorType(&type)) return 0;
    if (!InRange(gain, 1, IsLineSensorType(type) ? 6 : 10)) return Fail(CAMERR_BAD_ARGUMENT);
    return SetByteCommand(4, gain);
}

int CUsbCameraDevice::GetGain(int* gain) { return GetByteQuery(132, gain); }

int CUsbCameraDevice::SetOffset(int offset) {
    CameraCommandRecord r;
    // Uses the stored sensor type, so no extra command is sent; the range and the encoding both
    // depend on that value being current.
    if (IsLineSensorType(m_sensorType.load())) {
        if (!InRange(offset, -255, 255)) return Fail(CAMERR_BAD_ARGUMENT);
        // Negative offsets are sent as 256 plus their size: -1 becomes 257 and -255 becomes 511,
        // while 0 to 255 go unchanged. The range check keeps the result within 511.
        r.w1 = static_cast<std::uint16_t>(offset >= 0 ? offset : 256 - offset);
    } else {
        if (!InRange(offset, 0, 255)) return Fail(CAMERR_BAD_ARGUMENT);
        r.b1 = static_cast<std::uint8_t>(offset);
    }
    return Command(r, 5);
}

int CUsbCameraDevice::GetOffset(int* offset) {
    if (offset == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    CameraCommandRecord r;
    if (!Query(r, 133)) return 0;
    // Undoes the encoding of SetOffset: 257 gives 256 - 257 = -1, and 511 gives -255. For other
    // sensors only the low byte counts.
    if (IsLineSensorType(m_sensorType.load())) {
        const int w = r.w1;
        *offset = w < 256 ? w : 256 - w;
    } else {
        *offset = r.w1 & 0xFF;
    }
    return 1;
}

int CUsbCameraDevice::SetBinning(int on) {
    if (!InRange(on, 0, 1)) return Fail(CAMERR_BAD_ARGUMENT);
    // Only switching on depends on the sensor: type 10 cannot bin. Switching off skips the type
    // read.
    if (on == 1) {
        int type = 0;
        if (!ReadSensorType(&type)) return 0;
        if (type == 10) return Fail(CAMERR_BAD_ARGUMENT);
    }
    return SetByteCommand(6, on);
}

int CUsbCameraDevice::GetBinning(int* on) {
    if (on == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    CameraCommandRecord r;
    if (!Query(r, 134)) return 0;
    // A reply other than 0 or 1 counts as a failure, and the caller's variable keeps its old
    // value.
    if (r.b1 > 1) return Fail(CAMERR_FAILED);
    *on = r.b1;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Trigger group

int CUsbCameraDevice::ReadTrigger(int* mode, int* polarity, int* exposure, int* wait) {
    // One reply carries all four trigger values. The polarity is checked before any output is
    // written, so on failure the four targets are unchanged.
    CameraCommandRecord r;
    if (!Query(r, 138)) return 0;
    if (r.b2 > 1) return Fail(CAMERR_FAILED);
    *mode = r.b1;
    *polarity = r.b2;
    *exposure = r.w1;
    *wait = r.w2;
    return 1;
}

int CUsbCameraDevice::WriteTrigger(int mode, int polarity, int exposure, int wait) {
    // Command 10 carries the whole group, so all four values are checked together and one bad
    // value stops the lot. Values that a setter has just read from the camera pass through the
    // same check. Exposure may reach 16383 and wait 1023.
    if (!InRange(mode, 0, 2) || !InRange(polarity, 0, 1) || !InRange(exposure, 0, 0x3FFF) ||
        !InRange(wait, 0, 1023))
        return Fail(CAMERR_BAD_ARGUMENT);
    CameraCommandRecord r;
    r.b1 = static_cast<std::uint8_t>(mode);
    r.b2 = static_cast<std::uint8_t>(polarity);
    r.w1 = static_cast<std::uint16_t>(exposure);
    r.w2 = static_cast<std::uint16_t>(wait);
    return Command(r, 10);
}

// The line-sensor form of command 10: only mode and polarity are filled in. Exposure for these
// sensors goes through its own command in SetExposureTime.
int CUsbCameraDevice::WriteShortTrigger(int mode, int polarity) {
    if (!IsShortTriggerMode(mode) || !InRange(polarity, 0, 1)) return Fail(CAMERR_BAD_ARGUMENT);
    CameraCommandRecord r;
    r.b1 = static_cast<std::uint8_t>(mode);
    r.b2 = static_cast<std::uint8_t>(polarity);
    return Command(r, 10);
}

int CUsbCameraDevice::SetTriggerMode(int mode) {
    int type = 0, m = 0, p = 0, e = 0, w = 0;
    // Both reads must succeed before anything is written, since the polarity, exposure and wait
    // just read are sent back next to the new mode.
    if (!ReadSensorType(&type) || !ReadTrigger(&m, &p, &e, &w)) return 0;
    return IsLineSensorType(type) ? WriteShortTrigger(mode, p) : WriteTrigger(mode, p, e, w);
}

int CUsbCameraDevice::GetTriggerMode(int* mode) {
    if (mode == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    // Locals take the whole group, so the caller's variable is written only once the read has
    // succeeded.
    int m = 0, p = 0, e = 0, w = 0;
    if (!ReadTrigger(&m, &p, &e, &w)) return 0;
    *mode = m;
    return 1;
}

int CUsbCameraDevice::SetTriggerPolarity(int polarity) {
    int type = 0, m = 0, p = 0, e = 0, w = 0;
    if (!ReadSensorType(&type) || !ReadTrigger(&m, &p, &e, &w)) return 0;
    // The current mode goes back with the new polarity, so it too must pass the check of the
    // chosen writer. The polarity itself is checked there, not here.
    return IsLineSensorType(type) ? WriteShortTrigger(m, polarity)
                                  : WriteTrigger(m, polarity, e, w);
}

int CUsbCameraDevice::GetTriggerPolarity(int* polarity) {
    if (polarity == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    int m = 0, p = 0, e = 0, w = 0;
    if (!ReadTrigger(&m, &p, &e, &w)) return 0;
    *polarity = p;
    return 1;
}

// Goes straight to WriteTrigger without reading the sensor type, unlike the mode and polarity
// setters.
int CUsbCameraDevice::SetTriggerWaitTime(int wait) {
    int m = 0, p = 0, e = 0, w = 0;
    if (!ReadTrigger(&m, &p, &e, &w)) return 0;
    return WriteTrigger(m, p, e, wait);
}

int CUsbCameraDevice::GetTriggerWaitTime(int* wait) {
    if (wait == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    int m = 0, p = 0, e = 0, w = 0;
    if (!ReadTrigger(&m, &p, &e, &w)) return 0;
    *wait = w;
    return 1;
}

int CUsbCameraDevice::SetExposureTime(int exposure) {
    int type = 0;
    if (!ReadSensorType(&type)) return 0;
    // Line sensors take the exposure as a separate 24-bit value, up to 16777215. The others carry
    // it in the trigger group, where the limit is 16383, so the rest of the group is read first
    // and sent back unchanged.
    if (IsLineSensorType(type)) {
        if (!InRange(exposure, 0, kMax24)) return Fail(CAMERR_BAD_ARGUMENT);
        CameraCommandRecord r;
        r.value24 = exposure;
        return Command(r, 35);
    }
    int m = 0, p = 0, e = 0, w = 0;
    if (!ReadTrigger(&m, &p, &e, &w)) return 0;
    return WriteTrigger(m, p, exposure, w);
}

int CUsbCameraDevice::GetExposureTime(int* exposure) {
    if (exposure == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    int type = 0;
    if (!ReadSensorType(&type)) return 0;
    // Mirrors the choice made in SetExposureTime: line sensors answer with a 24-bit value, the
    // others with the exposure field of the trigger group.
    if (IsLineSensorType(type)) {
        CameraCommandRecord r;
        if (!Query(r, 163)) return 0;
        *exposure = r.value24;
        return 1;
    }
    int m = 0, p = 0, e = 0, w = 0;
    if (!ReadTrigger(&m, &p, &e, &w)) return 0;
    *exposure = e;
    return 1;
}

int CUsbCameraDevice::SetTGM(int mode, int polarity, int exposure, int wait) {
    // No read is needed here because the caller supplies the whole group. Exposure goes into the
    // trigger command even for a line sensor.
    return WriteTrigger(mode, polarity, exposure, wait);
}

int CUsbCameraDevice::GetTGM(int* mode, int* polarity, int* exposure, int* wait) {
    // Checked here because ReadTrigger writes through the pointers without testing them.
    if (!mode || !polarity || !exposure || !wait) return Fail(CAMERR_BAD_ARGUMENT);
    return ReadTrigger(mode, polarity, exposure, wait);
}

// ---------------------------------------------------------------------------------------------
// Sensor type, operating and LED modes, out pulse

int CUsbCameraDevice::SetCCDType(int type) {
    // The limits match the types in the geometry table, so an accepted type always has a frame
    // size.
    if (!InRange(type, 0, 35)) return Fail(CAMERR_BAD_ARGUMENT);
    return SetByteCommand(7, type);
}

int CUsbCameraDevice::GetCCDType(int* type) {
    if (type == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    int t = 0;
    if (!ReadSensorType(&t)) return 0;
    // The camera may hold a type with no table entry; it is reported as a failure instead of being
    // handed to the caller.
    if (t >= 36) return Fail(CAMERR_FAILED);
    *type = t;
    return 1;
}

int CUsbCameraDevice::SetOperatingMode(int mode) {
    if (!InRange(mode, 0, 1)) return Fail(CAMERR_BAD_ARGUMENT);
    return SetByteCommand(24, mode);
}

int CUsbCameraDevice::GetOperatingMode(int* mode) { return GetByteQuery(152, mode); }

int CUsbCameraDevice::SetLEDT(int mode, int value) {
    // The value is checked only in mode 2, where it must be 0 to 7. SetLEDT(1, 99) is accepted and
    // sends 1 and 0.
    if (!InRange(mode, 0, 2) || (mode == 2 && !InRange(value, 0, 7)))
        return Fail(CAMERR_BAD_ARGUMENT);
    CameraCommandRecord r;
    r.b1 = static_cast<std::uint8_t>(mode);
    r.b2 = static_cast<std::uint8_t>(mode == 2 ? value : 0);
    return Command(r, 25);
}

int CUsbCameraDevice::GetLEDT(int* mode, int* value) {
    if (mode == nullptr || value == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    CameraCommandRecord r;
    if (!Query(r, 153)) return 0;
    *mode = r.b1;
    *value = r.b1 == 2 ? r.b2 : 0;
    return 1;
}

int CUsbCameraDevice::GetLEDOperatingMode(int* mode) {
    if (mode == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    int value = 0;
    // Reuses the paired read and drops the value, so only the mode pointer needs a check of its
    // own.
    return GetLEDT(mode, &value);
}

int CUsbCameraDevice::SetOutPulse(int control, int polarity, int delay, int width) {
    int type = 0;
    if (!ReadSensorType(&type)) return 0;
    CameraCommandRecord r;
    // Area sensors take all four values in one command, so a bad value means nothing is sent.
    // Delay has to fit one byte here, while line sensors allow 24 bits for both delay and width.
    if (!IsLineSensorType(type)) {
        if (!InRange(control, 0, 2) || !InRange(polarity, 0, 1) || !InRange(delay, 0, 255) ||
            !InRange(width, 0, 1023))
            return Fail(CAMERR_BAD_ARGUMENT);
        r.b1 = static_cast<std::uint8_t>(control);
        r.b2 = static_cast<std::uint8_t>(polarity);
        r.b3 = static_cast<std::uint8_t>(delay);
        r.w1 = static_cast<std::uint16_t>(width);
        return Command(r, 2);
    }
    // Line sensors: three commands, each checked just before it is sent; the ones sent before
    // a failure stay in effect.
    if (!InRange(control, 0, 2) || !InRange(polarity, 0, 1)) return Fail(CAMERR_BAD_ARGUMENT);
    r.b1 = static_cast<std::uint8_t>(control);
    r.b2 = static_cast<std::uint8_t>(polarity);
    if (!Command(r, 2)) return 0;
    if (!InRange(delay, 0, kMax24)) return Fail(CAMERR_BAD_ARGUMENT);
    // Delay and width each get a fresh record, because the first one still holds the control
    // command's fields.
    CameraCommandRecord d;
    d.value24 = delay;
    if (!Command(d, 33)) return 0;
    if (!InRange(width, 0, kMax24)) return Fail(CAMERR_BAD_ARGUMENT);
    CameraCommandRecord w;
    w.value24 = width;
    return Command(w, 34);
}

int CUsbCameraDevice::GetOutPulse(int* control, int* polarity, int* delay, int* width) {
    if (!control || !polarity || !delay || !width) return Fail(CAMERR_BAD_ARGUMENT);
    int type = 0;
    if (!ReadSensorType(&type)) return 0;
    CameraCommandRecord r;
    // Both sensor kinds need this reply: it holds all four values for area sensors, but only
    // control and polarity for line sensors.
    if (!Query(r, 130)) return 0;
    if (!IsLineSensorType(type)) {
        *control = r.b1;
        *polarity = r.b2;
        *delay = r.b3;
        *width = r.w1;
        return 1;
    }
    CameraCommandRecord d, w;
    // The outputs are written after all the replies have arrived, so a failed read cannot leave
    // the caller with a half-filled set.
    if (!Query(d, 161) || !Query(w, 162)) return 0;
    *control = r.b1;
    *polarity = r.b2;
    *delay = d.value24;
    *width = w.value24;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Drive mode and stored parameters

int CUsbCameraDevice::SetDriveMode(int mode, int timeout) {
    SetOneShotTimeout(1, timeout);  // armed for the next command sent, whatever follows
    if (!InRange(mode, 0, 1)) return Fail(CAMERR_BAD_ARGUMENT);
    return SetByteCommand(3, mode);
}

int CUsbCameraDevice::GetDriveMode(int* mode) {
    if (mode == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    CameraCommandRecord r;
    if (!Query(r, 131)) return 0;
    // Only 0 and 1 are valid modes; any other reply is a failure and the target is not written.
    if (r.b1 > 1) return Fail(CAMERR_FAILED);
    *mode = r.b1;
    return 1;
}

int CUsbCameraDevice::LoadParameters(int timeout) {
    // Must come before the command, because the timeout applies to the next one sent. The same
    // order is kept in RDP.
    SetOneShotTimeout(1, timeout);
    CameraCommandRecord r;
    return Command(r, 116);
}

// Takes no timeout of its own, unlike LoadParameters, so an armed one-shot timeout left by an
// earlier call would apply to it.
int CUsbCameraDevice::StoreParameters() {
    CameraCommandRecord r;
    return Command(r, 117);
}

int CUsbCameraDevice::RDP(int timeout) {
    SetOneShotTimeout(1, timeout);
    CameraCommandRecord r;
    return Command(r, 115);
}

// ---------------------------------------------------------------------------------------------
// Counts, units and line-sensor parameters

int CUsbCameraDevice::SetMeasureDataCount(int count) {
    // Zero is refused: at least one measurement is required, and at most 100.
    if (!InRange(count, 1, 100)) return Fail(CAMERR_BAD_ARGUMENT);
    return SetByteCommand(22, count);
}

int CUsbCameraDevice::GetMeasureDataCount(int* count) { return GetByteQuery(149, count); }

int CUsbCameraDevice::GetTransferRateType(int* type) {
    if (type == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    CameraCommandRecord r;
    if (!Query(r, 150)) return 0;
    // The reply is a two-way choice, so a byte above 1 is treated as a failed read.
    if (r.b1 > 1) return Fail(CAMERR_FAILED);
    *type = r.b1;
    return 1;
}

int CUsbCameraDevice::SetStandardTimeUnit(int unit) {
    int type = 0;
    if (!ReadSensorType(&type)) return 0;
    // Unit 3 exists only for line sensors, which is why the type is read first.
    if (!InRange(unit, 0, IsLineSensorType(type) ? 3 : 2)) return Fail(CAMERR_BAD_ARGUMENT);
    return SetByteCommand(26, unit);
}

int CUsbCameraDevice::GetStandardTimeUnit(int* unit) { return GetByteQuery(154, unit); }

int CUsbCameraDevice::SetOverClock(int value) {
    int type = 0;
    if (!ReadSensorType(&type)) return 0;
    if (type != 10) return 0;  // type 10 only; the last error stays that of the type read
    // 12 bits reach the camera: wider values are refused rather than cut.
    if (!InRange(value, 0, 4095)) return Fail(CAMERR_BAD_ARGUMENT);
    CameraCommandRecord r;
    r.value24 = value;
    return Command(r, 28);
}

int CUsbCameraDevice::GetOverClock(int* value) {
    if (value == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    // The pointer is checked before the type, so a null pointer gives CAMERR_BAD_ARGUMENT on any
    // sensor. After that, a type other than 10 returns 0 with nothing written.
    int type = 0;
    if (!ReadSensorType(&type)) return 0;
    if (type != 10) return 0;
    CameraCommandRecord r;
    if (!Query(r, 156)) return 0;
    *value = r.value24;
    return 1;
}

int CUsbCameraDevice::SetMPPMode(int on) {
    // The sensor test comes before the argument check. On a sensor that is not a line type even a
    // bad value returns 0 without CAMERR_BAD_ARGUMENT being set here.
    if (!IsLineTypeRead()) return 0;
    if (!InRange(on, 0, 1)) return Fail(CAMERR_BAD_ARGUMENT);
    return SetByteCommand(42, on);
}

int CUsbCameraDevice::GetMPPMode(int* on) {
    if (on == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    if (!IsLineTypeRead()) return 0;
    CameraCommandRecord r;
    if (!Query(r, 170)) return 0;
    if (r.b1 > 1) return Fail(CAMERR_FAILED);
    *on = r.b1;
    return 1;
}

int CUsbCameraDevice::SetLineTime(int time) {
    if (!IsLineTypeRead()) return 0;
    // The limit is that of the 24-bit field; a larger time could not be carried whole.
    if (!InRange(time, 0, kMax24)) return Fail(CAMERR_BAD_ARGUMENT);
    CameraCommandRecord r;
    r.value24 = time;
    return Command(r, 43);
}

int CUsbCameraDevice::GetLineTime(int* time) {
    if (time == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    if (!IsLineTypeRead()) return 0;
    CameraCommandRecord r;
    if (!Query(r, 171)) return 0;
    *time = r.value24;
    return 1;
}

int CUsbCameraDevice::SetIntegralCapacity(int value) {
    if (!IsLineTypeRead()) return 0;
    // One byte reaches the camera: values that do not fit are refused rather than cut.
    if (!InRange(value, 0, 255)) return Fail(CAMERR_BAD_ARGUMENT);
    return SetByteCommand(45, value);
}

int CUsbCameraDevice::GetIntegralCapacity(int* value) {
    if (value == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    // The reading exists only for line sensors; for the others no query follows the type read and
    // the target stays as it was.
    if (!IsLineTypeRead()) return 0;
    CameraCommandRecord r;
    if (!Query(r, 172)) return 0;
    *value = r.b1;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Register values passed through

int CUsbCameraDevice::SetCTP(int a, int b) {
    if (!InRange(a, -128, 127) || !InRange(b, -128, 127)) return Fail(CAMERR_BAD_ARGUMENT);
    CameraCommandRecord r;
    // Negative values go out as two's complement bytes: -1 becomes 255 and -128 becomes 128, while
    // 0 to 127 are unchanged.
    r.b1 = static_cast<std::uint8_t>(a & 0xFF);
    r.b2 = static_cast<std::uint8_t>(b & 0xFF);
    return Command(r, 48);
}

int CUsbCameraDevice::GetCTP(int* a, int* b) {
    if (a == nullptr || b == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    CameraCommandRecord r;
    if (!Query(r, 176)) return 0;
    *a = r.b1;
    *b = r.b2;
    return 1;
}

int CUsbCameraDevice::SetPLT(int on) {
    if (!InRange(on, 0, 1)) return Fail(CAMERR_BAD_ARGUMENT);
    return SetByteCommand(37, on);
}

int CUsbCameraDevice::GetPLT(int* on) { return GetByteQuery(165, on); }

int CUsbCameraDevice::SetBCG(int index, int value) {
    int type = 0;
    if (!ReadSensorType(&type)) return 0;
    // Both limits hang on the sensor kind: line sensors have indexes 1 to 6 with values up to 63,
    // the others 1 to 10 with values up to 1023. Values above 255 are why the value goes into w1.
    const bool line = IsLineSensorType(type);
    if (!InRange(index, 1, line ? 6 : 10) || !InRange(value, 0, line ? 63 : 1023))
        return Fail(CAMERR_BAD_ARGUMENT);
    CameraCommandRecord r;
    r.b1 = static_cast<std::uint8_t>(index);
    r.w1 = static_cast<std::uint16_t>(value);
    return Command(r, 1);
}

int CUsbCameraDevice::GetBCG(int index, int* value) {
    if (value == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    int type = 0;
    if (!ReadSensorType(&type)) return 0;
    if (!InRange(index, 1, IsLineSensorType(type) ? 6 : 10)) return Fail(CAMERR_BAD_ARGUMENT);
    CameraCommandRecord r;
    r.b1 = static_cast<std::uint8_t>(index);
    // Command and not Query, because Query would clear the index just put in the record. The value
    // comes back in the same record.
    if (!Command(r, 129)) return 0;
    *value = r.w1;
    return 1;
}

int CUsbCameraDevice::SetSPC(int index, int value) {
    // Indexes start at 0 here, unlike SetBCG, where they start at 1, and the limits are the same
    // for all sensors.
    if (!InRange(index, 0, 7) || !InRange(value, 0, 2047)) return Fail(CAMERR_BAD_ARGUMENT);
    CameraCommandRecord r;
    r.b1 = static_cast<std::uint8_t>(index);
    r.w1 = static_cast<std::uint16_t>(value);
    return Command(r, 9);
}

int CUsbCameraDevice::GetSPC(int index, int* value) {
    if (value == nullptr || !InRange(index, 0, 7)) return Fail(CAMERR_BAD_ARGUMENT);
    CameraCommandRecord r;
    r.b1 = static_cast<std::uint8_t>(index);
    // The index must survive until the record is sent, so this read also goes through Command.
    if (!Command(r, 137)) return 0;
    *value = r.w1;
    return 1;
}

int CUsbCameraDevice::SetVCF(int value) {
    // Zero is refused; the smallest accepted value is 1.
    if (!InRange(value, 1, 1023)) return Fail(CAMERR_BAD_ARGUMENT);
    CameraCommandRecord r;
    r.w1 = static_cast<std::uint16_t>(value);
    return Command(r, 12);
}

int CUsbCameraDevice::GetVCF(int* value) {
    if (value == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    CameraCommandRecord r;
    if (!Query(r, 140)) return 0;
    *value = r.w1;
    return 1;
}

int CUsbCameraDevice::SetRPTU(int a, int b) {
    // Both values are checked before sending, so a bad one leaves the pair in the camera as it
    // was.
    if (!InRange(a, 0, 47) || !InRange(b, 0, 47)) return Fail(CAMERR_BAD_ARGUMENT);
    CameraCommandRecord r;
    r.b1 = static_cast<std::uint8_t>(a);
    r.b2 = static_cast<std::uint8_t>(b);
    return Command(r, 8);
}

int CUsbCameraDevice::GetRPTU(int* a, int* b) {
    if (a == nullptr || b == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    CameraCommandRecord r;
    if (!Query(r, 136)) return 0;
    *a = r.b1;
    *b = r.b2;
    return 1;
}

int CUsbCameraDevice::SetSPTU(int a, int b, int c, int d, int e, int f) {
    // All six values share one limit and are checked before the record is filled, so the command
    // carries a complete set or is not sent.
    for (int v : {a, b, c, d, e, f})
        if (!InRange(v, 0, 47)) return Fail(CAMERR_BAD_ARGUMENT);
    CameraCommandRecord r;
    r.b1 = std::uint8_t(a);
    r.b2 = std::uint8_t(b);
    r.b3 = std::uint8_t(c);
    r.b4 = std::uint8_t(d);
    r.b5 = std::uint8_t(e);
    r.b6 = std::uint8_t(f);
    return Command(r, 11);
}

int CUsbCameraDevice::GetSPTU(int* a, int* b, int* c, int* d, int* e, int* f) {
    // All six targets are required, even when the caller wants a single value.
    if (!a || !b || !c || !d || !e || !f) return Fail(CAMERR_BAD_ARGUMENT);
    CameraCommandRecord r;
    if (!Query(r, 139)) return 0;
    *a = r.b1;
    *b = r.b2;
    *c = r.b3;
    *d = r.b4;
    *e = r.b5;
    *f = r.b6;
    return 1;
}

int CUsbCameraDevice::GetBCK(int* value) { return GetByteQuery(141, value); }

int CUsbCameraDevice::SetCDT(double value) {
    if (!(value >= -255.99 && value <= 255.99)) return Fail(CAMERR_BAD_ARGUMENT);  // NaN too
    // Sign and size are sent apart, so rounding works on the size and treats -2.5 like 2.5.
    const double magnitude = std::fabs(value);
    int whole = static_cast<int>(std::floor(magnitude));
    // Rounds to the nearest hundredth, with an exact half going down: a fraction of 0.125 gives
    // ceil(12.5 - 0.5) = 12. A fraction of 0 gives 0, not -1.
    int hundredths = static_cast<int>(std::ceil((magnitude - whole) * 100.0 - 0.5));
    // For 1.996 the fraction rounds to 100, so 2 and 0 are sent. The input limit of 255.99 keeps
    // this carry from pushing the whole part to 256, which would not fit its byte.
    if (hundredths >= 100) {  // a fraction that rounds up to a whole one carries over
        ++whole;
        hundredths -= 100;
    }
    CameraCommandRecord r;
    // The first byte is the sign: -2.5 is sent as 1, 2, 50 and 2.5 as 0, 2, 50.
    r.b1 = value < 0 ? 1 : 0;
    r.b2 = static_cast<std::uint8_t>(whole);
    r.b3 = static_cast<std::uint8_t>(hundredths);
    return Command(r, 119);
}

int CUsbCameraDevice::GetCDT(double* value) {
    if (value == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    CameraCommandRecord r;
    if (!Query(r, 245)) return 0;
    // A hundredths byte of 100 or more cannot come from SetCDT's encoding, so it is refused and
    // the target is left alone.
    if (r.b3 >= 100) return Fail(CAMERR_FAILED);
    // The bytes 1, 2, 50 give 2 + 50 * 0.01 = 2.5, which the sign byte then turns into -2.5.
    const double v = r.b2 + r.b3 * 0.01;
    *value = r.b1 == 1 ? -v : v;
    return 1;
}

int CUsbCameraDevice::SetDCK(int a, int b, int c) {
    // The three values are checked together, each from 0 to 5, so a bad one stops the command
    // before it is sent.
    if (!InRange(a, 0, 5) || !InRange(b, 0, 5) || !InRange(c, 0, 5))
        return Fail(CAMERR_BAD_ARGUMENT);
    CameraCommandRecord r;
    r.b1 = std::uint8_t(a);
    r.b2 = std::uint8_t(b);
    r.b3 = std::uint8_t(c);
    return Command(r, 27);
}

int CUsbCameraDevice::GetDCK(int* a, int* b, int* c) {
    if (!a || !b || !c) return Fail(CAMERR_BAD_ARGUMENT);
    CameraCommandRecord r;
    // One reply holds all three values, so they belong to the same moment and none is written if
    // the read fails.
    if (!Query(r, 155)) return 0;
    *a = r.b1;
    *b = r.b2;
    *c = r.b3;
    return 1;
}

}  // namespace camlib
