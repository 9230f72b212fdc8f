// Cooling control through the on-board chips: the control register (switch and status), the
// potentiometer's set-point with its memory, the temperature and current readings, and the
// cross-process cooling mutex around every change of the set-point.
#include <cmath>

#include <plat/named_mutex.h>

#include "UsbCameraDevice.h"
#include "VornUSB.h"

namespace camlib {

namespace {

// Reads and changes the cooling through small chips reached by IIC requests, and reads the 12-bit
// converter through camera command 166. Each chip item builds a request and IicTransfer carries it
// out. Changes of the set-point run through CoolingSequence, which holds the cross-process mutex,
// raises the write-enable bit, runs the steps and writes the old register value back. Temperature
// readings choose a converter and a formula by sensor type. The switch, the status bits and the
// write-enable bit share one control register, so every change to it is a read followed by a
// write.
constexpr std::uint8_t kCoolingOffBit = 0x20;
// Raised by CoolingSequence before the potentiometer is written; the value read beforehand goes
// back afterwards.
constexpr std::uint8_t kWriteEnableBit = 0x40;

// Full scale of the 12-bit code is 2.5 V: 4095 gives 2.5 and 2048 gives about 1.25.
double Volts(int code) { return code * 2.5 / 4095.0; }

// 1 / (ln(x) / b + 1/298) - 273, refused unless everything is finite.
bool BetaTemperature(double x, double b, double* t) {
    // Here x is the thermistor's resistance relative to its value at 25 degrees, so x = 1 gives
    // 298 - 273 = 25. Written as a negated comparison, the test also refuses NaN.
    if (!(x > 0.0) || !std::isfinite(x)) return false;
    const double d = std::log(x) / b + 1.0 / 298.0;
    if (d == 0.0 || !std::isfinite(d)) return false;
    const double v = 1.0 / d - 273.0;
    if (!std::isfinite(v)) return false;
    *t = v;
    return true;
}

// Formula A: camera channel 1, thermistor B 3450, 10 kilo-ohm.
bool FormulaA(int code, double* t) {
    // Code 0 would divide by zero below; it is reported as 0.0 degrees and counts as success.
    if (code == 0) {
        *t = 0.0;
        return true;
    }
    // Equals 4095 / code - 1. Code 372 gives about 10.0, so x is about 1 and the result about 25
    // degrees. Code 4095 gives 0 and is refused. A higher code means a lower temperature.
    const double r = 2.5 / Volts(code) - 1.0;
    return r > 0.0 && BetaTemperature(10.0 / r, 3450.0, t);
}

// Formula B: camera channels 2 and 3, B 3182.
bool FormulaB(int code, double* t) {
    if (code == 0) {
        *t = 0.0;
        return true;
    }
    // Same divider as in formula A but with a ratio of 1 at 25 degrees, which puts that
    // temperature at mid-scale, near code 2048.
    const double r = 2.5 / Volts(code) - 1.0;
    return r > 0.0 && BetaTemperature(1.0 / r, 3182.0, t);
}

// Formula C: 8-bit converter channel 6, B 3950.
bool FormulaC(int code, double* t) {
    // Only codes 1 to 199 are converted; 0 and anything from 200 up give 0.0 as a success, since
    // the expression below would divide by zero or leave no positive ratio.
    if (!(code > 0 && code * 0.005 < 1.0)) {
        *t = 0.0;
        return true;
    }
    // Code 100 gives (2 - 1) * 0.16 = 0.16 and so about 72.8 degrees. Unlike formulas A and B, a
    // higher code means a higher temperature.
    return BetaTemperature((1.0 / (0.005 * code) - 1.0) * 0.16, 3950.0, t);
}

// Rounds toward zero after adding one half, as the camera's readings are reported.
int RoundHalfTowardZero(double v) { return static_cast<int>(v + 0.5); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Chip access. A chip item refuses to build its request until the device is opened (the chips
// are set up at open): such a call fails as one that cannot reach the chips.

int CUsbCameraDevice::ReadControlRegister(std::uint8_t* value) {
    tagIIC_REQUEST_INFO request{};
    // A zero in bytes[0] marks a request with nothing to send. Otherwise bytes[1] and the bytes
    // from bytes[2] on are what IicTransfer takes.
    if (!m_portExpander.BuildRequest(0, 0, 0, &request) || request.bytes[0] == 0)
        return Fail(CAMERR_NOT_OPEN);
    std::uint8_t result[4] = {};
    if (!IicTransfer(request.bytes[1], &request.bytes[2], result)) return Fail(CAMERR_NOT_OPEN);
    *value = result[0];
    return 1;
}

// Replaces the whole register, so callers start from a value they have just read and change only
// their own bit.
int CUsbCameraDevice::WriteControlRegister(std::uint8_t value) {
    tagIIC_REQUEST_INFO request{};
    if (!m_portExpander.BuildRequest(1, 0, value, &request) || request.bytes[0] == 0)
        return Fail(CAMERR_NOT_OPEN);
    std::uint8_t result[4] = {};
    return IicTransfer(request.bytes[1], &request.bytes[2], result);
}

int CUsbCameraDevice::WriteDpotRegister(int reg, std::uint8_t value) {
    tagIIC_REQUEST_INFO request{};
    if (!m_dpot.BuildRequest(1, reg, value, &request) || request.bytes[0] == 0)
        return Fail(CAMERR_NOT_OPEN);
    std::uint8_t result[4] = {};
    return IicTransfer(request.bytes[1], &request.bytes[2], result);
}

int CUsbCameraDevice::StoreDpotRegister(int reg) {
    tagIIC_REQUEST_INFO request{};
    // Storing and restoring address the register in the same way and differ in the value given to
    // BuildRequest: 0x9000 here, 0x8800 in RestoreDpotRegister.
    if (!m_dpot.BuildRequest(1, reg, 0x9000, &request) || request.bytes[0] == 0)
        return Fail(CAMERR_NOT_OPEN);
    std::uint8_t result[4] = {};
    IicTransfer(request.bytes[1], &request.bytes[2], result);
    return 1;
}

int CUsbCameraDevice::RestoreDpotRegister(int reg) {
    tagIIC_REQUEST_INFO request{};
    if (!m_dpot.BuildRequest(1, reg, 0x8800, &request) || request.bytes[0] == 0)
        return Fail(CAMERR_NOT_OPEN);
    std::uint8_t result[4] = {};
    return IicTransfer(request.bytes[1], &request.bytes[2], result);
}

int CUsbCameraDevice::ReadAnalogCode(int channel, int* code) {
    // Returns 0 without setting an error code, so callers that pass on a channel from outside set
    // one themselves.
    if (channel < 0 || channel > 2) return 0;
    CameraCommandRecord r;
    // Channels count from 0 here and from 1 in the camera. The reply carries two words; the
    // reading is the second, of which the low 12 bits are kept.
    r.w1 = static_cast<std::uint16_t>(channel + 1);
    if (!Command(r, 166)) return 0;
    *code = r.w2 & 0xFFF;
    return 1;
}

// Kinds 0 to 2 convert channels 0 to 2 with the converter item's own formulas, and kinds 100 to
// 102 read the same channels through formulas A and B. The output is written only on success. An
// unknown kind returns 0 without setting an error code.
int CUsbCameraDevice::ReadCoolingValue(int kind, double* value) {
    int code = 0;
    double v = 0.0;
    switch (kind) {
        case 0:
            if (!ReadAnalogCode(0, &code)) return 0;
            if (!m_adc12.CodeToTemperature(code, &v)) return Fail(CAMERR_FAILED);
            break;
        case 1:
        case 2:
            if (!ReadAnalogCode(kind, &code)) return 0;
            v = kind == 1 ? m_adc12.CodeToTecCurrent(code) : m_adc12.CodeToPeltierCurrent(code);
            break;
        case 100:
            if (!ReadAnalogCode(0, &code)) return 0;
            if (!FormulaA(code, &v)) return Fail(CAMERR_FAILED);
            break;
        case 101:
        case 102:
            if (!ReadAnalogCode(kind - 100, &code)) return 0;
            if (!FormulaB(code, &v)) return Fail(CAMERR_FAILED);
            break;
        default:
            return 0;
    }
    if (!std::isfinite(v)) return Fail(CAMERR_FAILED);
    *value = v;
    return 1;
}

int CUsbCameraDevice::ReadAdc8Code(int channel, int* code) {
    tagIIC_REQUEST_INFO request{};
    if (!m_adc8.BuildRequest(0, channel, 0, &request) || request.bytes[0] == 0)
        return Fail(CAMERR_NOT_OPEN);
    std::uint8_t result[4] = {};
    // The reading is in the second result byte, whereas the control register's value comes in the
    // first.
    if (!IicTransfer(request.bytes[1], &request.bytes[2], result)) return 0;
    *code = result[1];
    return 1;
}

int CUsbCameraDevice::ReadAdc8Temperature(int channel, double* value) {
    int code = 0;
    if (!ReadAdc8Code(channel, &code)) return 0;
    if (!FormulaC(code, value)) return Fail(CAMERR_FAILED);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// The cooling mutex

template <class Steps>
int CUsbCameraDevice::CoolingSequence(Steps steps) {
    if (!plat::IsValid(m_coolingMutex)) return Fail(CAMERR_NOT_OPEN);
    plat::NamedMutexLock lock(m_coolingMutex);
    std::uint8_t control = 0;
    if (!ReadControlRegister(&control)) return 0;
    if (!WriteControlRegister(static_cast<std::uint8_t>(control | kWriteEnableBit))) return 0;
    if (!steps()) {
        // Never leave the potentiometer write-enabled: one more write of what was read, and
        // the first failure is what the caller learns.
        const int kept = LastError();
        WriteControlRegister(control);
        SetLastError(kept);
        return 0;
    }
    // The result of the last write is the result of the sequence, so a register that could not be
    // put back makes the call fail even though the steps succeeded.
    return WriteControlRegister(control);
}

// ---------------------------------------------------------------------------------------------
// Exports

int CUsbCameraDevice::SetCoolingControl(int on) {
    if (on != 0 && on != 1) return Fail(CAMERR_BAD_ARGUMENT);
    // Under the cooling mutex (when it exists), so that a set-point sequence that raised 0x40
    // and writes back what it read cannot undo the switch.
    plat::NamedMutexLock lock(m_coolingMutex);
    std::uint8_t control = 0;
    if (!ReadControlRegister(&control)) return 0;
    // The bit means off, so switching on clears it: 0x23 becomes 0x03, and switching off turns
    // 0x03 into 0x23. The other bits are kept.
    control = on ? static_cast<std::uint8_t>(control & ~kCoolingOffBit)
                 : static_cast<std::uint8_t>(control | kCoolingOffBit);
    return WriteControlRegister(control);
}

int CUsbCameraDevice::GetCoolingControl(int* on) {
    if (on == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    std::uint8_t control = 0;
    if (!ReadControlRegister(&control)) return Fail(CAMERR_NOT_OPEN);
    *on = (control & kCoolingOffBit) ? 0 : 1;
    return 1;
}

// Bit 0x02 takes precedence over 0x01: a register of 0x03 gives 2, 0x01 gives 1, and 0 means that
// neither is set.
int CUsbCameraDevice::GetCoolingStatus(int* status) {
    if (status == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    std::uint8_t control = 0;
    if (!ReadControlRegister(&control)) return Fail(CAMERR_NOT_OPEN);
    *status = (control & 0x02) ? 2 : (control & 0x01) ? 1 : 0;
    return 1;
}

// Both bits count when they are clear. With 0x04 clear the result is 1 whatever 0x08 holds, with
// only 0x08 clear it is 2, and with both set it is 0.
int CUsbCameraDevice::GetThermistorStatus(int* status) {
    if (status == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    std::uint8_t control = 0;
    if (!ReadControlRegister(&control)) return Fail(CAMERR_NOT_OPEN);
    *status = !(control & 0x04) ? 1 : !(control & 0x08) ? 2 : 0;
    return 1;
}

int CUsbCameraDevice::GetCoolingTemperature(int* degrees) {
    if (degrees == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    std::uint8_t code2 = 0, code3 = 0;
    {
        // Without the lock a set-point change between the two reads could pair an old code with a
        // new one.
        plat::NamedMutexLock lock(m_coolingMutex);  // both registers of one set-point
        if (!ReadDpotRegister(2, &code2) || !ReadDpotRegister(3, &code3))
            return Fail(CAMERR_NOT_OPEN);
    }
    double t = 0.0;
    if (!m_dpot.ResistanceToTemperature(m_dpot.SetpointResistance(code2, code3), &t))
        return Fail(CAMERR_FAILED);
    *degrees = static_cast<int>(std::floor(t + 0.5));
    return 1;
}

int CUsbCameraDevice::SetCoolingTemperature(int degrees) {
    // Checked ahead of the conversion, so that without the mutex the caller gets CAMERR_NOT_OPEN
    // and not a complaint about the temperature.
    if (!plat::IsValid(m_coolingMutex)) return Fail(CAMERR_NOT_OPEN);
    double r = 0.0;
    int code3 = 0;
    // The set-point is the sum of two resistances. Register 2 is fixed at 255, and register 3
    // takes what remains of the wanted resistance. Both conversions come before any chip access,
    // so a temperature out of reach changes nothing.
    if (!m_dpot.TemperatureToResistance(degrees, &r) ||
        !m_dpot.ResistanceToRdac3Code(r - m_dpot.Rdac2Resistance(255), &code3))
        return Fail(CAMERR_BAD_ARGUMENT);
    return CoolingSequence([&] {
        return WriteDpotRegister(2, 255) && WriteDpotRegister(3, static_cast<std::uint8_t>(code3));
    });
}

int CUsbCameraDevice::LoadCoolingTemperature() {
    // Register 3 is not touched when register 2 fails; CoolingSequence then writes the control
    // value back and keeps the first error.
    return CoolingSequence([&] { return RestoreDpotRegister(2) && RestoreDpotRegister(3); });
}

int CUsbCameraDevice::SaveCoolingTemperature() {
    return CoolingSequence([&] { return StoreDpotRegister(2) && StoreDpotRegister(3); });
}

int CUsbCameraDevice::ReadSensorTemperature(double* degrees) {
    // The type decides which converter holds the sensor's reading and which formula fits it, so it
    // is read before any temperature.
    int type = 0;
    if (!ReadSensorType(&type)) return 0;
    // A reading that does not reach the chips is CAMERR_NOT_OPEN; one without a finite
    // temperature is CAMERR_FAILED.
    int code = 0;
    bool converted = false;
    if (IsAreaSensorType(type)) {
        if (!ReadAnalogCode(0, &code)) return Fail(CAMERR_NOT_OPEN);
        converted = FormulaA(code, degrees);
    } else if (type >= 26 && type <= 29) {
        if (!ReadAdc8Code(6, &code)) return Fail(CAMERR_NOT_OPEN);
        converted = FormulaC(code, degrees);
    } else {
        if (!ReadAnalogCode(0, &code)) return Fail(CAMERR_NOT_OPEN);
        converted = m_adc12.CodeToTemperature(code, degrees) != 0;
    }
    // The output may already have been written when this fails, which is why the exports pass a
    // local variable and copy it only on success.
    if (!converted || !std::isfinite(*degrees)) return Fail(CAMERR_FAILED);
    return 1;
}

int CUsbCameraDevice::GetCoolingTemperatureCurrent(int* degrees) {
    if (degrees == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    double t = 0.0;
    if (!ReadSensorTemperature(&t)) return 0;
    *degrees = RoundHalfTowardZero(t);
    SetLastError(CAMERR_NONE);
    return 1;
}

int CUsbCameraDevice::GetCoolingTemperatureCurrentD(double* degrees) {
    if (degrees == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    double t = 0.0;
    if (!ReadSensorTemperature(&t)) return 0;
    *degrees = t;
    SetLastError(CAMERR_NONE);
    return 1;
}

// Scales before rounding, so the tenth is kept: 25.26 gives 253, and -10.26 gives -102 because the
// cut is toward zero.
int CUsbCameraDevice::GetCoolingTemperatureCurrentDetail(int* tenths) {
    if (tenths == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    double t = 0.0;
    if (!ReadSensorTemperature(&t)) return 0;
    *tenths = RoundHalfTowardZero(t * 10.0);
    SetLastError(CAMERR_NONE);
    return 1;
}

int CUsbCameraDevice::GetCoolingControlConsumptionCurrent(int* current) {
    if (current == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    double a = 0.0;
    // Any failure is reported as CAMERR_NOT_OPEN, replacing the code that ReadCoolingValue set.
    if (!ReadCoolingValue(1, &a)) return Fail(CAMERR_NOT_OPEN);
    *current = RoundHalfTowardZero(a);
    SetLastError(CAMERR_NONE);
    return 1;
}

// Hands out the raw 12-bit code, 0 to 4095, without converting it to degrees. Channels 0 to 2
// exist; another number ends as CAMERR_NOT_OPEN.
int CUsbCameraDevice::GetCurrentTemperature(int channel, int* code) {
    if (code == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    int type = 0;
    if (!ReadSensorType(&type)) return 0;
    int c = 0;
    if (!ReadAnalogCode(channel, &c)) return Fail(CAMERR_NOT_OPEN);
    *code = c;
    return 1;
}

// Reports fixed values without asking the device, so it succeeds with no camera open. Each pointer
// may be null.
int CUsbCameraDevice::GetCoolingCondition(int* step, int* period, int* reserve) {
    if (step) *step = 1;
    if (period) *period = 1;
    if (reserve) *reserve = 1;
    SetLastError(CAMERR_NONE);
    return 1;
}

}  // namespace camlib
