// CVornDevice: the on-board cooling electronics over the camera's IIC command (port expander,
// converters, digital potentiometer) and the user parameter area that mirrors the
// potentiometer's non-volatile memory.
//
// On the user-interface thread every chip transfer reports its errors, whatever the caller's
// flag; on a worker (the temperature monitor polls the chips about once a second) the caller's
// flag holds, so a camera that refuses the bus does not queue a box per poll. Sequences that change
// the control register take the register lock first (then, per exchange, the transport lock inside
// SendCommand). A sequence that raises the potentiometer's write enable (bit 0x40) writes the
// control register value it read back on every path, failures included, and no sequence writes the
// control register after a failed read of it (a write of an unknown value could switch the
// cooling).
#include <cmath>
#include <cstdint>
#include <mutex>

#include "VornDevice.h"
#include "plat/win.h"

using vorncmd::Format;

namespace {

// This bit works in reverse: set means cooling off, clear means cooling on.
constexpr std::uint8_t kCoolingOffBit = 0x20;
constexpr std::uint8_t kWriteEnableBit = 0x40;
// The commands travel in the high byte of the value that PotWrite builds. Command 0 writes the
// given setting, 0x88 brings back a stored one and 0x90 stores.
constexpr int kPotCommandRestore = 0x88;
constexpr int kPotCommandStore = 0x90;
// Items 4 to 13 and 15 live at this base plus the item number, so item 4 is at 0x24 and item 15 at
// 0x2F.
constexpr int kPotMemoryBase = 0x20;
// Each channel takes two addresses from here, so channel 2 uses 60 and 61.
constexpr int kPotToleranceBase = 56;

// Item 14 is left out, so it is neither stored nor recalled, although the slot accessors accept
// index 14. Item 15 is the marker that says a parameter set has been saved.
bool ValidItem(int item) { return (item >= 0 && item <= 13) || item == 15; }

// The integer part of x, when it lies in lo..hi (NaN never does).
bool IntegerIn(double x, int lo, int hi, int* out) {
    // The condition is written as a negation so that NaN, for which every comparison is false, is
    // refused. The upper limit is checked before the cast because converting an out-of-range
    // double to int is undefined. With hi at 255, 255.9 passes as 255 and 256.0 fails.
    if (!(x >= lo && x < hi + 1.0)) return false;
    *out = static_cast<int>(std::floor(x));
    return *out >= lo && *out <= hi;
}

// A sense resistor as milliohms in one byte: 0.0005 to 0.2554 ohm, and only values above 0.
bool MilliohmByte(double ohm, int* milli) {
    // Adding 0.5 before the floor rounds to the nearest milliohm: 0.025 ohm gives 25.5 and so 25.
    // An input of 0 would pass the range test as byte 0, which is why the sign is tested
    // separately.
    return IntegerIn(ohm * 1000.0 + 0.5, 0, 255, milli) && ohm > 0.0;
}

// A setting whose value its bytes cannot hold: the last error tells so and the setter answers 0.
int RefuseParameter() {
    plat::SetLastError(plat::ERROR_INVALID_PARAMETER);
    return 0;
}

}  // namespace

// ============================================================================ bus access

int CVornDevice::IicTransfer(std::uint8_t address, const std::uint8_t* request, std::uint8_t* reply,
                             std::uint8_t report) {
    std::string text;
    const std::string line =
        Format("IIC:%u,%u,%u,%u,%u\r\n", address, request[0], request[1], request[2], request[3]);
    // request and reply must each have room for four bytes. reply is filled only after the
    // exchange and the token count have both succeeded, so a failure leaves the caller's bytes as
    // they were.
    if (!SendCommand(line, text, report, 1)) return 0;
    std::vector<std::string> tokens;
    // The address and the four bytes: a reply with fewer numbers did not answer the transfer.
    if (vorncmd::SplitTokens(text, tokens) < 5) return 0;
    // Token 0 is the address and is skipped: tokens 64, 1, 2, 3, 4 put 1, 2, 3, 4 into reply.
    for (int k = 0; k < 4; ++k)
        reply[k] = static_cast<std::uint8_t>(vorncmd::ToUnsigned(tokens[k + 1]) & 0xFF);
    return 1;
}

int CVornDevice::ChipTransfer(const tagIIC_REQUEST_INFO& request, std::uint8_t* reply, int report) {
    // This path succeeds without touching reply, so callers must zero their buffer first, as the
    // methods below do, or they would read uninitialised bytes. In a request that is sent,
    // bytes[1] is the bus address and the four bytes after it are the payload.
    if (request.bytes[0] == 0) return 1;  // the item has nothing to send for this command
    const std::uint8_t shown = (report != 0 || OnUserInterfaceThread()) ? 1 : 0;
    return IicTransfer(request.bytes[1], &request.bytes[2], reply, shown);
}

int CVornDevice::ReadControlRegister(std::uint8_t* value, int report) {
    tagIIC_REQUEST_INFO req;
    if (!PortExpander().BuildRequest(0, 0, 0, &req)) return 0;
    // Zeroing matters here because *value is assigned even after a failed transfer. A 0 would
    // decode as cooling on with thermistor errors, so the return value must be checked before the
    // register is used.
    std::uint8_t reply[4] = {};
    const int ok = ChipTransfer(req, reply, report);
    *value = reply[0];  // 0 when the transfer failed
    return ok;
}

int CVornDevice::WriteControlRegister(std::uint8_t value, int report) {
    tagIIC_REQUEST_INFO req;
    if (!PortExpander().BuildRequest(1, 0, value, &req)) return 0;
    std::uint8_t reply[4] = {};
    return ChipTransfer(req, reply, report);
}

int CVornDevice::ReadAdc8Channel(int channel, unsigned int* value, int report) {
    // Translates the caller's channel order to the converter's registers: channel 0 reads register
    // 4, channel 3 reads register 0 and channel 6 reads register 3. The result is in reply[1],
    // whereas the port expander answers in reply[0].
    static const int kRegister[7] = {4, 5, 6, 0, 1, 2, 3};
    if (channel < 0 || channel > 6) return 0;
    tagIIC_REQUEST_INFO req;
    if (!Adc8().BuildRequest(0, kRegister[channel], 0, &req)) return 0;
    std::uint8_t reply[4] = {};
    const int ok = ChipTransfer(req, reply, report);
    *value = reply[1];  // 0 when the transfer failed
    return ok;
}

// These five tests decode a register value that was read earlier and do no transfer. All the bits
// are active low, so a clear bit answers 1: with 0x20 clear the cooling is on, and with 0x04 clear
// the thermistor reports an error.
int CVornDevice::IsCoolingOnBit(const std::uint8_t* reg) { return (*reg & 0x20) == 0 ? 1 : 0; }
int CVornDevice::IsThermistorError(const std::uint8_t* reg) { return (*reg & 0x04) == 0 ? 1 : 0; }
int CVornDevice::IsThermistorOverflow(const std::uint8_t* reg) {
    return (*reg & 0x08) == 0 ? 1 : 0;
}
int CVornDevice::IsCoolingStatusBit0Low(const std::uint8_t* reg) {
    return (*reg & 0x01) == 0 ? 1 : 0;
}
int CVornDevice::IsCoolingStatusBit1Low(const std::uint8_t* reg) {
    return (*reg & 0x02) == 0 ? 1 : 0;
}

// The register lock is held by the caller of these two.
int CVornDevice::RaiseWriteEnable(std::uint8_t* saved, int report) {
    // After a result of 1 the caller owes a RestoreControlRegister with *saved; after 0 it owes
    // nothing. The other bits are carried over, so 0x20 becomes 0x60 and the cooling switch does
    // not move.
    if (!ReadControlRegister(saved, report)) return 0;
    if (WriteControlRegister(static_cast<std::uint8_t>(*saved | kWriteEnableBit), report)) return 1;
    RestoreControlRegister(*saved, report);  // the raise may have half happened
    return 0;
}

int CVornDevice::RestoreControlRegister(std::uint8_t saved, int report) {
    // Writes back the whole byte and not just the write-enable bit. Any change made to the
    // register in between would be undone, which is why the register lock has to cover the
    // sequence from raise to restore.
    return WriteControlRegister(saved, report);
}

int CVornDevice::PotWrite(int reg, int command, std::uint8_t data, int report) {
    tagIIC_REQUEST_INFO req;
    // Command and data share one 16-bit value: command 0x90 with data 0x2A becomes 0x902A. The
    // write enable is not raised here; the calling sequence does that.
    if (!Dpot().BuildRequest(1, reg, (command << 8) | data, &req)) return 0;
    std::uint8_t reply[4] = {};
    return ChipTransfer(req, reply, report);
}

int CVornDevice::PotRead(int reg, std::uint8_t* value, int report) {
    tagIIC_REQUEST_INFO req;
    if (!Dpot().BuildRequest(0, reg, 0, &req)) return 0;
    std::uint8_t reply[4] = {};
    // Unlike the control register and converter reads above, a failure leaves *value unchanged.
    // GetPeltierDrive and the set-point reader rely on this to keep their slots intact.
    if (!ChipTransfer(req, reply, report)) return 0;
    *value = reply[1];
    return 1;
}

// ============================================================================ cooling switch

int CVornDevice::GetOnBoardCoolingState(int* on, int report) {
    // The lock keeps this read from landing between the raise and the restore of another sequence.
    std::lock_guard lock(RegisterLock());
    std::uint8_t reg = 0;
    if (!ReadControlRegister(&reg, report)) return 0;
    *on = IsCoolingOnBit(&reg);
    return 1;
}

int CVornDevice::SetOnBoardCoolingState(int on, int report) {
    std::lock_guard lock(RegisterLock());
    std::uint8_t reg = 0;
    if (!ReadControlRegister(&reg, report)) return 0;
    // Changes one bit and keeps the rest: 0x2C becomes 0x0C when switching on. The lock spans the
    // read and the write, so no other sequence can alter the register in between.
    reg = on ? static_cast<std::uint8_t>(reg & ~kCoolingOffBit)
             : static_cast<std::uint8_t>(reg | kCoolingOffBit);
    return WriteControlRegister(reg, report);
}

int CVornDevice::ReadCoolingCode(int measurement, std::uint16_t* code, int report) {
    if (measurement < 0 || measurement > 2) return 0;
    int raw = 0;
    // Measurements 0 to 2 are inputs 1 to 3 of ReadTemperatureCode. The mask keeps the 12 bits of
    // a conversion, so the code is at most 4095.
    if (!ReadTemperatureCode(measurement + 1, &raw, report)) return 0;
    *code = static_cast<std::uint16_t>(raw & 0xFFF);
    return 1;
}

int CVornDevice::ReadCoolingValue(int measurement, double* value, int report) {
    std::uint16_t code = 0;
    if (!ReadCoolingCode(measurement, &code, report)) return 0;
    // ReadCoolingCode has already refused anything outside 0 to 2, so the default branch is
    // measurement 2. The temperature conversion can itself fail and its result is passed on; the
    // two currents always succeed.
    switch (measurement) {
        case 0:
            return Adc12().CodeToTemperature(code, value);
        case 1:
            *value = Adc12().CodeToTecCurrent(code);
            return 1;
        default:
            *value = Adc12().CodeToPeltierCurrent(code);
            return 1;
    }
}

double CVornDevice::DacCodeToVolts(const std::uint16_t* code) {
    if (*code > 4095) return 0.0;
    return CIicDac::CodeToMillivolts(*code) * 0.001;
}

double CVornDevice::PeltierCurrentFromCode(std::uint8_t code) {
    return Dpot().CodeToPeltierCurrent(code);
}

double CVornDevice::PeltierVoltageFromCode(std::uint8_t code) {
    return Dpot().CodeToPeltierVoltage(code);
}

// ============================================================================ Peltier drive

int CVornDevice::GetPeltierDrive(int channel, std::uint8_t* code, int report) {
    std::uint8_t v = 0;
    if (!PotRead(channel, &v, report)) return 0;  // a failed read leaves the slot as it was
    // The bus read is finished before the lock is taken, as reading needs no write enable. The
    // lock protects the slot that mirrors the register.
    std::lock_guard lock(RegisterLock());
    UserParams()[channel] = v;
    *code = v;
    return 1;
}

int CVornDevice::SetPeltierDrive(int channel, std::uint8_t code, int report) {
    std::lock_guard lock(RegisterLock());
    std::uint8_t saved = 0;
    if (!RaiseWriteEnable(&saved, report)) return 0;
    const int written = PotWrite(channel, 0, code, report);
    // The slot follows the chip, so it changes only when the write went through. The restore runs
    // whether or not it did, and a failed restore makes the call return 0 even though the new code
    // is already in the potentiometer.
    if (written) UserParams()[channel] = code;
    const int restored = RestoreControlRegister(saved, report);
    return written && restored ? 1 : 0;
}

int CVornDevice::GetPeltierCurrent(std::uint8_t* code, int report) {
    return GetPeltierDrive(0, code, report);
}

int CVornDevice::GetPeltierVoltage(std::uint8_t* code, int report) {
    return GetPeltierDrive(1, code, report);
}

int CVornDevice::SetPeltierCurrent(std::uint8_t code, int report) {
    return SetPeltierDrive(0, code, report);
}

int CVornDevice::SetPeltierVoltage(std::uint8_t code, int report) {
    return SetPeltierDrive(1, code, report);
}

// ============================================================================ cooling set-point

int CVornDevice::ReadOnBoardCoolingTemperature(int* degrees, int report, std::uint8_t* a,
                                               std::uint8_t* b) {
    std::uint8_t codeA = 0, codeB = 0;
    if (!PotRead(2, &codeA, report) || !PotRead(3, &codeB, report)) return 0;
    {
        // Both slots are updated together after both reads succeed, because the temperature is
        // encoded in the pair and a mix of old and new codes would mean another set-point.
        std::lock_guard lock(RegisterLock());
        UserParams()[2] = codeA;
        UserParams()[3] = codeB;
    }
    double t = 0.0;
    // The result is rounded to whole degrees with floor, which also works below zero: -10.6 gives
    // -11 and -10.5 gives -10.
    if (!Dpot().CodesToTemperature(codeA, codeB, &t)) return 0;
    *degrees = static_cast<int>(std::floor(t + 0.5));
    if (a != nullptr) *a = codeA;
    if (b != nullptr) *b = codeB;
    return 1;
}

int CVornDevice::GetOnBoardCoolingTemperature(int* degrees, int report) {
    return ReadOnBoardCoolingTemperature(degrees, report, nullptr, nullptr);
}

int CVornDevice::SetOnBoardCoolingTemperature(int degrees, int report) {
    int a = 0, b = 0;
    // A set-point the potentiometers cannot reach is refused like any other bad parameter.
    if (!Dpot().TemperatureToCodes(degrees, &a, &b)) {
        if (report) ReportError(LASTSTATE_PARAMETER_ERROR);
        return 0;
    }
    std::lock_guard lock(RegisterLock());
    std::uint8_t saved = 0;
    if (!RaiseWriteEnable(&saved, report)) return 0;
    // One raise covers both writes. The second is skipped when the first fails, and each slot is
    // updated right after its own write, so the slots match the chip even when the sequence stops
    // halfway.
    int ok = PotWrite(2, 0, static_cast<std::uint8_t>(a), report);
    if (ok) UserParams()[2] = static_cast<std::uint8_t>(a);
    if (ok) ok = PotWrite(3, 0, static_cast<std::uint8_t>(b), report);
    if (ok) UserParams()[3] = static_cast<std::uint8_t>(b);
    const int restored = RestoreControlRegister(saved, report);
    return ok && restored ? 1 : 0;
}

int CVornDevice::LoadOnBoardCoolingTemperature(int* degrees, int report) {
    {
        std::lock_guard lock(RegisterLock());
        std::uint8_t saved = 0;
        if (!RaiseWriteEnable(&saved, report)) return 0;
        // For items 2 and 3 the recall acts inside the potentiometer and does not update the
        // slots. The read after this block fetches the recalled codes, refreshes the slots and
        // works out the degrees.
        const int ok = RecallUserParamItem(2, report) && RecallUserParamItem(3, report);
        const int restored = RestoreControlRegister(saved, report);
        if (!ok || !restored) return 0;
    }
    return GetOnBoardCoolingTemperature(degrees, report);
}

int CVornDevice::SaveOnBoardCoolingTemperature(int degrees, int report) {
    // The set-point must be written first, because storing items 2 and 3 sends no value of its own
    // and saves what the registers hold.
    if (!SetOnBoardCoolingTemperature(degrees, report)) return 0;
    std::lock_guard lock(RegisterLock());
    std::uint8_t saved = 0;
    if (!RaiseWriteEnable(&saved, report)) return 0;
    const int ok = StoreUserParamItem(2, report) && StoreUserParamItem(3, report);
    const int restored = RestoreControlRegister(saved, report);
    return ok && restored ? 1 : 0;
}

// ============================================================================ user parameter area

int CVornDevice::SetUserParamSlot(std::uint8_t value, int slot) {
    if (slot < 0 || slot > 15) return 0;
    std::lock_guard lock(RegisterLock());
    // Changes memory alone; nothing reaches the chip until the item is stored. Marking the slot as
    // known is what later allows SaveUserParameters to write the area.
    UserParams()[slot] = value;
    MarkUserParamKnown(slot);
    return 1;
}

int CVornDevice::GetUserParamSlot(std::uint8_t* value, int slot) {
    if (slot < 0 || slot > 15) return 0;
    std::lock_guard lock(RegisterLock());
    *value = UserParams()[slot];
    return 1;
}

int CVornDevice::StoreUserParamItem(int item, int report) {
    if (!ValidItem(item)) return 0;
    // Items 0 to 3 are the live potentiometer registers, so their slots are not consulted. Later
    // items send the slot's byte: item 13 goes to 0x2D. The caller must have raised the write
    // enable.
    if (item <= 3) return PotWrite(item, kPotCommandStore, 0, report);
    std::uint8_t data = 0;
    GetUserParamSlot(&data, item);
    return PotWrite(kPotMemoryBase + item, kPotCommandStore, data, report);
}

int CVornDevice::RecallUserParamItem(int item, int report) {
    if (!ValidItem(item)) return 0;
    // For items 0 to 3 the chip reloads its own registers and the slots keep their old contents
    // until the next read. Later items are plain reads that fill the slot and mark it as known.
    if (item <= 3) return PotWrite(item, kPotCommandRestore, 0, report);
    std::uint8_t value = 0;
    if (!PotRead(kPotMemoryBase + item, &value, report)) return 0;
    return SetUserParamSlot(value, item);
}

int CVornDevice::IsUserParamAreaKnown() const {
    constexpr std::uint16_t kCalibrationSlots = 0x3FF0;  // slots 4 to 13
    // All ten slots must be known; a single missing one gives 0. Slots 0 to 3 are not required,
    // since storing those items takes nothing from the slots.
    return (m_userParamKnown & kCalibrationSlots) == kCalibrationSlots ? 1 : 0;
}

int CVornDevice::SaveUserParameters(int report) {
    // The same thread takes this lock again inside GetUserParamSlot and SetUserParamSlot, so
    // RegisterLock() has to be recursive.
    std::lock_guard lock(RegisterLock());
    // Without this check, slots that were never loaded or set would be written over the
    // calibration in the memory.
    if (PortExpander().IsEnabled() && !IsUserParamAreaKnown()) {
        if (report) ReportError(LASTSTATE_PARAMETER_ERROR);
        return 0;
    }
    std::uint8_t saved = 0;
    if (!RaiseWriteEnable(&saved, report)) return 0;
    int ok = 1;
    for (int item = 0; item <= 13 && ok; ++item) ok = StoreUserParamItem(item, report);
    if (ok) {
        // The marker is stored last, so on a memory that never held one, a save that breaks off
        // does not leave a marker behind.
        const std::uint8_t marker = UserParams()[15];
        UserParams()[15] = 1;
        ok = StoreUserParamItem(15, report);
        if (!ok) UserParams()[15] = marker;  // the memory does not hold the marker
    }
    const int restored = RestoreControlRegister(saved, report);
    return ok && restored ? 1 : 0;
}

int CVornDevice::LoadUserParameters(int report) {
    std::lock_guard lock(RegisterLock());
    std::uint8_t saved = 0;
    if (!RaiseWriteEnable(&saved, report)) return 0;
    int ok = 1;
    // Stops at the first failure, and slots recalled up to then keep their new values. This fills
    // the slots alone; the Restore methods below carry the calibration from them into the
    // converters.
    for (int item = 0; item <= 13 && ok; ++item) ok = RecallUserParamItem(item, report);
    if (ok) ok = RecallUserParamItem(15, report);
    const int restored = RestoreControlRegister(saved, report);
    return ok && restored ? 1 : 0;
}

int CVornDevice::IsUserParameterStored(std::uint8_t* stored, int report) {
    *stored = 0;
    // The marker is read like any other item above 3, so no write enable is needed. A return of 1
    // with *stored at 0 means the memory was read and holds something other than 1; a return of 0
    // means it could not be read.
    if (!RecallUserParamItem(15, report)) return 0;
    std::uint8_t marker = 0;
    GetUserParamSlot(&marker, 15);
    *stored = marker == 1 ? 1 : 0;
    return 1;
}

int CVornDevice::GetCoolingRampStep(std::uint8_t* value) { return GetUserParamSlot(value, 4); }
// The ramp and tolerance setters change their slot alone; SaveUserParameters takes them to the
// memory.
int CVornDevice::SetCoolingRampStep(std::uint8_t value) { return SetUserParamSlot(value, 4); }
int CVornDevice::GetCoolingRampTime(std::uint8_t* value) { return GetUserParamSlot(value, 5); }
int CVornDevice::SetCoolingRampTime(std::uint8_t value) { return SetUserParamSlot(value, 5); }
int CVornDevice::GetCoolingTolerance(std::uint8_t* value) { return GetUserParamSlot(value, 6); }
int CVornDevice::SetCoolingTolerance(std::uint8_t value) { return SetUserParamSlot(value, 6); }

int CVornDevice::SetSignedSlot(int degrees, int slot) {
    // The slot is one signed byte: a value outside -128..127 is refused, never wrapped.
    if (degrees < -128 || degrees > 127) return RefuseParameter();
    // Stored as two's complement: -10 becomes 0xF6, and the int8_t cast in GetSignedSlot turns it
    // back into -10.
    return SetUserParamSlot(static_cast<std::uint8_t>(degrees & 0xFF), slot);
}

int CVornDevice::GetSignedSlot(int* degrees, int slot) {
    std::uint8_t v = 0;
    if (!GetUserParamSlot(&v, slot)) return 0;
    *degrees = static_cast<std::int8_t>(v);
    return 1;
}

int CVornDevice::SetMinCoolingTemperature(int degrees) { return SetSignedSlot(degrees, 9); }
int CVornDevice::GetMinCoolingTemperature(int* degrees) { return GetSignedSlot(degrees, 9); }
int CVornDevice::SetMaxCoolingTemperature(int degrees) { return SetSignedSlot(degrees, 10); }
int CVornDevice::GetMaxCoolingTemperature(int* degrees) { return GetSignedSlot(degrees, 10); }

// ============================================================================ calibration

int CVornDevice::SetTecResistor(double ohm) {
    int milli = 0;
    if (!MilliohmByte(ohm, &milli)) return RefuseParameter();
    std::lock_guard lock(RegisterLock());
    // The slot is written only after the converter has accepted the value. The converter works
    // with the exact resistance while the slot keeps whole milliohms, so 0.0254 ohm comes back as
    // 0.025 after a reload.
    if (!Adc12().SetTecResistor(ohm)) return 0;
    UserParams()[7] = static_cast<std::uint8_t>(milli);
    MarkUserParamKnown(7);
    return 1;
}

int CVornDevice::GetTecResistor(double* ohm) { return Adc12().GetTecResistor(ohm); }

int CVornDevice::SetPeltierResistor(double ohm) {
    int milli = 0;
    if (!MilliohmByte(ohm, &milli)) return RefuseParameter();
    std::lock_guard lock(RegisterLock());
    // The converter and the potentiometer each keep a copy of this resistor, so both must accept
    // it before the slot changes.
    if (!Adc12().SetPeltierResistor(ohm) || !Dpot().SetPeltierResistor(ohm)) return 0;
    UserParams()[8] = static_cast<std::uint8_t>(milli);
    MarkUserParamKnown(8);
    return 1;
}

int CVornDevice::GetPeltierResistor(double* ohm) {
    if (!Adc12().GetPeltierResistor(ohm)) return 0;
    // The second call overwrites *ohm, so the caller receives the potentiometer's copy.
    return Dpot().GetPeltierResistor(ohm);
}

int CVornDevice::ApplyThermistorBConstant(double b) {
    // Updates both chips without touching the slots, so the restore path can use it without
    // marking anything as known.
    Adc12().SetThermistorB(b);
    Dpot().SetThermistorB(b);
    return 1;
}

double CVornDevice::GetThermistorBConstant() {
    const double b = Dpot().GetThermistorB();
    // This getter also writes: the potentiometer's value leads and is copied to the converter, so
    // both calculate with the same constant. GetThermistorR25 does the same.
    Adc12().SetThermistorB(b);
    return b;
}

int CVornDevice::SetThermistorBConstant(double b) {
    int n = 0;
    // Two bytes hold B / 100 and B modulo 100: 0 to 25599.
    if (!IntegerIn(b, 0, 25599, &n)) return RefuseParameter();
    std::lock_guard lock(RegisterLock());
    ApplyThermistorBConstant(b);
    // 3435 is split into 34 and 35, and RestoreThermistorBConstant rebuilds it as 34 * 100 + 35. A
    // fraction is applied now but is not kept in the slots.
    UserParams()[11] = static_cast<std::uint8_t>(n / 100);
    UserParams()[12] = static_cast<std::uint8_t>(n % 100);
    MarkUserParamKnown(11);
    MarkUserParamKnown(12);
    return 1;
}

int CVornDevice::ApplyThermistorR25(double kiloOhm) {
    Adc12().SetThermistorR25(kiloOhm);
    Dpot().SetThermistorR25(kiloOhm);
    return 1;
}

double CVornDevice::GetThermistorR25() {
    const double r = Dpot().GetThermistorR25();
    Adc12().SetThermistorR25(r);
    return r;
}

int CVornDevice::SetThermistorR25(double kiloOhm) {
    int tenths = 0;
    // Tenths of a kilo-ohm in one byte: 0 to 25.5 kilo-ohm.
    if (!IntegerIn(kiloOhm * 10.0, 0, 255, &tenths)) return RefuseParameter();
    std::lock_guard lock(RegisterLock());
    ApplyThermistorR25(kiloOhm);
    // 10.0 kilo-ohm is kept as 100 and restored as 100 * 0.1. Digits beyond the tenth are cut off
    // in the slot but applied in full until the next restore.
    UserParams()[13] = static_cast<std::uint8_t>(tenths);
    MarkUserParamKnown(13);
    return 1;
}

int CVornDevice::RestoreTecResistor() {
    std::uint8_t v = 0;
    GetUserParamSlot(&v, 7);
    // Going through the setter writes the same byte back: 25 gives 0.025 ohm, and the rounding in
    // MilliohmByte absorbs floating-point error, so it becomes 25 again.
    SetTecResistor(v * 0.001);  // a slot of 0 names no resistor: the item keeps its value
    return 1;
}

int CVornDevice::RestorePeltierResistor() {
    std::uint8_t v = 0;
    GetUserParamSlot(&v, 8);
    SetPeltierResistor(v * 0.001);  // as above
    return 1;
}

int CVornDevice::RestoreThermistorBConstant() {
    std::uint8_t hi = 0, lo = 0;
    GetUserParamSlot(&hi, 11);
    GetUserParamSlot(&lo, 12);
    return ApplyThermistorBConstant(hi * 100.0 + lo);
}

int CVornDevice::RestoreThermistorR25() {
    std::uint8_t v = 0;
    GetUserParamSlot(&v, 13);
    return ApplyThermistorR25(v * 0.1);
}

int CVornDevice::ReadRdacToleranceBytes(int channel, std::uint8_t* integerByte,
                                        std::uint8_t* fractionByte, int report) {
    // A channel outside 0 to 3 is read as channel 0. The outputs are written only when both bytes
    // have arrived, so they never hold halves of different readings.
    const int n = (channel >= 0 && channel <= 3) ? channel : 0;
    std::uint8_t hi = 0, lo = 0;
    if (!PotRead(kPotToleranceBase + 2 * n, &hi, report)) return 0;
    if (!PotRead(kPotToleranceBase + 2 * n + 1, &lo, report)) return 0;
    *integerByte = hi;
    *fractionByte = lo;
    return 1;
}

int CVornDevice::GetRdacTolerance(int channel, double* percent, int report) {
    std::uint8_t hi = 0, lo = 0;
    if (!ReadRdacToleranceBytes(channel, &hi, &lo, report)) return 0;
    // The first byte is sign and magnitude, not two's complement: bit 7 is the sign, the low seven
    // bits are whole percent and the second byte counts 256ths. 0x85 with 0x80 gives -(5 +
    // 128/256), that is -5.5 percent.
    const double v = (hi & 0x7F) + lo / 256.0;
    *percent = (hi & 0x80) ? -v : v;
    return 1;
}

int CVornDevice::LoadRdacTolerances(int report) {
    for (int channel = 0; channel < 4; ++channel) {
        double percent = 0.0;
        // A failed read ends the loop at once; channels handled before it keep the tolerance they
        // were given.
        if (!GetRdacTolerance(channel, &percent, report)) return 0;
        Dpot().SetRdacTolerance(&channel, &percent);  // an implausible tolerance is not taken
    }
    return 1;
}
