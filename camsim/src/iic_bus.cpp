// The on-board IIC bus with its five chips.
#include "camsim/iic.h"

#include <charconv>
#include <cmath>

#include "camsim/tempctl.h"

namespace camsim {

namespace {

// Each chip has an even address for writing and the next odd one for reading; as usual on this
// bus, the lowest bit gives the direction.
constexpr std::uint8_t kPortWrite = 0x40, kPortRead = 0x41;
constexpr std::uint8_t kAdc8Write = 0x34, kAdc8Read = 0x35;
constexpr std::uint8_t kAdc12Write = 0x50, kAdc12Read = 0x51;
constexpr std::uint8_t kDacWrite = 0x18, kDacRead = 0x19;
constexpr std::uint8_t kPotWrite = 0x58, kPotRead = 0x59;

}  // namespace

IicBus::IicBus(CoolingSim& owner) : owner_(owner) {
    // Factory contents of the potentiometer's memory: drive codes 128, set-point near 25 degrees.
    eemem_[0] = 128;
    eemem_[1] = 128;
    eemem_[2] = 255;
    eemem_[3] = 44;
    // The working registers start as copies of the first four memory bytes, the same load that
    // command 0xB8 performs later.
    for (int n = 0; n < 4; ++n) rdac_[n] = eemem_[n];
    // Gives the seven registers distinct values, 0x10 to 0x70, so a reading shows which register
    // it came from.
    for (int r = 0; r < 7; ++r) adc8_[r] = static_cast<std::uint8_t>(0x10 * (r + 1));
}

// Hands out the cooling simulator's mutex, the one SetpointC and Exchange lock. It is recursive,
// so a thread that already holds it may lock it again.
std::recursive_mutex& IicBus::OwnerMutex() const { return owner_.Mutex(); }

void IicBus::SetFailAll(bool fail) {
    Locked([&] { failAll_ = fail; });
}
void IicBus::SetShortReplies(bool shortReplies) {
    Locked([&] { shortReplies_ = shortReplies; });
}
void IicBus::SetThermistorError(bool e) {
    Locked([&] { thermistorError_ = e; });
}
void IicBus::SetThermistorOverflow(bool o) {
    Locked([&] { thermistorOverflow_ = o; });
}
std::uint8_t IicBus::Latch() const {
    return Locked([&] { return latch_; });
}
std::uint8_t IicBus::Setting(int n) const {
    // Indexes are masked instead of checked here and in the accessors like it, so 4 selects
    // register 0.
    return Locked([&] { return rdac_[n & 3]; });
}
void IicBus::SetSetting(int n, std::uint8_t v) {
    Locked([&] { rdac_[n & 3] = v; });
}
std::uint8_t IicBus::Memory(int n) const {
    return Locked([&] { return eemem_[n & 15]; });
}
void IicBus::SetMemory(int n, std::uint8_t v) {
    Locked([&] { eemem_[n & 15] = v; });
}
std::uint8_t IicBus::ToleranceByte(int index) const {
    return Locked([&] { return tol_[index & 7]; });
}
void IicBus::SetAdc8(int reg, std::uint8_t v) {
    Locked([&] { adc8_[reg % 7] = v; });
}
std::uint16_t IicBus::DacCode(int channel) const {
    return Locked([&] { return dac_[channel & 3]; });
}
bool IicBus::CoolingOn() const {
    // Bit 5 of the latch is active low: 0xDF means cooling on, 0xFF off.
    return Locked([&] { return (latch_ & 0x20) == 0; });
}

void IicBus::SetTolerance(int n, double percent) {
    std::lock_guard lock(owner_.Mutex());
    const double a = std::fabs(percent);
    int whole = static_cast<int>(a);
    int frac = static_cast<int>(std::lround((a - whole) * 256.0));
    // Rounding can fill the fraction: 3.999 gives 256, which no byte holds, so it is carried to 4
    // and 0.
    if (frac == 256) {
        ++whole;
        frac = 0;
    }
    tol_[2 * (n & 3)] = static_cast<std::uint8_t>((whole & 0x7F) | (percent < 0 ? 0x80 : 0));
    tol_[2 * (n & 3) + 1] = static_cast<std::uint8_t>(frac);
}

// Reverses SetTolerance. It neither locks nor masks n, so n must be 0 to 3; SetpointC calls it
// with the mutex held.
double IicBus::Tolerance(int n) const {
    const std::uint8_t hi = tol_[2 * n], lo = tol_[2 * n + 1];
    const double v = (hi & 0x7F) + lo / 256.0;
    return (hi & 0x80) ? -v : v;
}

// Registers 2 and 3 set two resistances whose sum r is turned into degrees by the thermistor beta
// formula. With zero tolerances, the factory codes 255 and 44 give r of about 8.94 and so about
// 25.2 degrees. A larger r means a lower temperature.
double IicBus::SetpointC() const {
    std::lock_guard lock(owner_.Mutex());
    const double r = (1.0 + Tolerance(2) / 100.0) * 50.0 * (256 - rdac_[2]) / 256.0 + 0.075 +
                     (1.0 + Tolerance(3) / 100.0) * 50.0 * rdac_[3] / 256.0 + 0.075;
    return 1.0 / (std::log(r / 9.0) / 3350.0 + 1.0 / 298.0) - 273.0;
}

// Carries out one transfer on the addressed chip; nullopt stands for a missing acknowledge. The
// transfer is recorded first, so refused ones appear in Transfers() too. It takes no lock itself.
// Writes answer with the bytes they were sent.
std::optional<std::array<std::uint8_t, 4>> IicBus::Transfer(std::uint8_t address,
                                                            const std::array<std::uint8_t, 4>& b) {
    // Keeps the record bounded: at 4096 entries the oldest 2048 are dropped.
    if (transfers_.size() >= 4096) transfers_.erase(transfers_.begin(), transfers_.begin() + 2048);
    transfers_.push_back({address, b});
    std::array<std::uint8_t, 4> r = b;
    auto word = [&](std::uint16_t w) {
        r = {static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w & 0xFF), 0, 0};
    };
    ThermalModel& model = owner_.Model();
    switch (address) {
        case kPortWrite:
            latch_ = b[0];
            return r;
        case kPortRead: {
            // The four inputs are active low, so they start high and each condition that holds
            // pulls its bit down: cooling running, sensor within one degree of the set-point,
            // thermistor error, thermistor overflow.
            std::uint8_t inputs = 0x0F;
            const bool running = model.Cooling();
            if (running) inputs &= static_cast<std::uint8_t>(~0x01);
            if (running && std::fabs(model.SensorC() - model.SetpointC()) <= 1.0)
                inputs &= static_cast<std::uint8_t>(~0x02);
            if (thermistorError_) inputs &= static_cast<std::uint8_t>(~0x04);
            if (thermistorOverflow_) inputs &= static_cast<std::uint8_t>(~0x08);
            // An input shows only where the latch holds a 1; a bit written as 0 reads 0. With
            // latch 0xDF and cooling running at its set-point, the inputs are 0x0C and the result
            // is 0xDC.
            r = {static_cast<std::uint8_t>((latch_ & 0xF0) | (latch_ & inputs & 0x0F)), 0, 0, 0};
            return r;
        }
        case kAdc8Read:
            if (b[0] > 6) return std::nullopt;
            r = {b[0], adc8_[b[0]], 0, 0};
            return r;
        case kAdc12Read: {
            std::uint16_t code = 0;
            switch (b[0]) {
                case 0:
                    code = TemperatureToCode(model.SensorC());
                    break;
                case 1:
                    code = TecCurrentToCode(model.TecCurrentA());
                    break;
                case 2:
                    code = PeltierCurrentToCode(model.PeltierCurrentA());
                    break;
                default:
                    return std::nullopt;
            }
            // The channel goes into the top four bits above a 12-bit code: channel 1 with code
            // 0x234 is sent as 0x12, 0x34.
            word(static_cast<std::uint16_t>((b[0] << 12) | code));
            return r;
        }
        case kDacWrite:
            // The code arrives low byte first and left-aligned: 0xCF, 0xAB makes 0xABCF and stores
            // 0xABC. Reading it back sends 0xAB, 0xCF, high byte first.
            dac_[b[0] & 3] = static_cast<std::uint16_t>(((b[2] << 8) | b[1]) >> 4);
            return r;
        case kDacRead:
            word(static_cast<std::uint16_t>((dac_[b[0] & 3] << 4) | 15));
            return r;
        case kPotWrite: {
            // Covers every potentiometer write, including the copy commands below, which change
            // registers or memory without using a data byte.
            if (!WriteEnabled()) return std::nullopt;
            const std::uint8_t reg = b[0];
            if (reg <= 3) {
                rdac_[reg] = b[1];
            } else if (reg >= 0x20 && reg <= 0x2F) {
                eemem_[reg - 0x20] = b[1];
            } else if (reg >= 0x88 && reg <= 0x8B) {
                // 0x88 to 0x8B load one register from memory and 0x90 to 0x93 save one to it: 0x8A
                // loads register 2, 0x92 saves it.
                rdac_[reg - 0x88] = eemem_[reg - 0x88];
            } else if (reg == 0xB8) {
                for (int n = 0; n < 4; ++n) rdac_[n] = eemem_[n];
            } else if (reg >= 0x90 && reg <= 0x93) {
                eemem_[reg - 0x90] = rdac_[reg - 0x90];
            } else {
                return std::nullopt;
            }
            return r;
        }
        // The tolerance bytes at 0x38 to 0x3F can be read here but have no branch in the write
        // case, so bus traffic cannot change them.
        case kPotRead: {
            const std::uint8_t reg = b[0];
            std::uint8_t v = 0;
            if (reg <= 3) v = rdac_[reg];
            else if (reg >= 0x20 && reg <= 0x2F) v = eemem_[reg - 0x20];
            else if (reg >= 0x38 && reg <= 0x3F) v = tol_[reg - 0x38];
            else return std::nullopt;
            r = {reg, v, 0, 0};
            return r;
        }
        default:
            // Writes to the converters and any other address: no acknowledge.
            (void)kAdc8Write;
            (void)kAdc12Write;
            return std::nullopt;
    }
}

// Handles "IIC:" plus an address and four bytes in decimal; nullopt means the line is not for the
// bus. "IIC:88,0,200,0,0" addresses the potentiometer (0x58), sets register 0 to 200 and is
// answered "88,0,200,0,0" if writing is enabled.
std::optional<std::string> IicBus::HandleLine(const std::string& line) {
    if (line.rfind("IIC:", 0) != 0) return std::nullopt;
    // Tested before parsing, so even a malformed line gets ERR005 and no transfer is recorded.
    if (failAll_) return std::string("ERR005");
    unsigned v[5];
    std::size_t pos = 4;
    for (int k = 0; k < 5; ++k) {
        const char* b = line.data() + pos;
        const char* e = line.data() + line.size();
        auto [p, ec] = std::from_chars(b, e, v[k]);
        // Reading into an unsigned refuses signs, blanks and empty fields; values above 255 do not
        // fit a bus byte.
        if (ec != std::errc() || p == b || v[k] > 255) return std::string("ERR002");
        pos = static_cast<std::size_t>(p - line.data());
        if (k < 4) {
            if (pos >= line.size() || line[pos] != ',') return std::string("ERR002");
            ++pos;
        } else if (pos != line.size()) {
            return std::string("ERR002");
        }
    }
    const std::array<std::uint8_t, 4> bytes = {
        static_cast<std::uint8_t>(v[1]), static_cast<std::uint8_t>(v[2]),
        static_cast<std::uint8_t>(v[3]), static_cast<std::uint8_t>(v[4])};
    auto reply = Transfer(static_cast<std::uint8_t>(v[0]), bytes);
    if (!reply) return std::string("ERR005");
    std::string out = std::to_string(v[0]);
    // A short reply lacks its last byte, but the transfer has already taken full effect.
    for (int k = 0; k < (shortReplies_ ? 3 : 4); ++k) out += "," + std::to_string((*reply)[k]);
    return out;
}

}  // namespace camsim

namespace camsim {

// Transfers and updates the cooling under one lock, so no other thread holding the mutex sees a
// changed register before the cooling has followed. The update also runs after a refused transfer.
std::optional<std::array<std::uint8_t, 4>> IicBus::Exchange(std::uint8_t address,
                                                            const std::array<std::uint8_t, 4>& b) {
    std::lock_guard lock(owner_.Mutex());
    auto reply = Transfer(address, b);
    owner_.UpdateCoolingLocked();
    return reply;
}

// Returns a copy made under the lock, which later transfers do not alter.
std::vector<IicBus::Record> IicBus::Transfers() const {
    std::lock_guard lock(owner_.Mutex());
    return transfers_;
}

void IicBus::ClearTransfers() {
    std::lock_guard lock(owner_.Mutex());
    transfers_.clear();
}

}  // namespace camsim
