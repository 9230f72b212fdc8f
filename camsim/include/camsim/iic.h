// The camera's on-board IIC bus, reached through the camera's IIC pass-through command
//   IIC:a,b0,b1,b2,b3   (bus address a, then the four bytes of the transfer, decimal 0..255)
// answered "a,r0,r1,r2,r3" (five decimal numbers) or "ERR005" when no chip acknowledges the
// transfer, "ERR002" for a malformed line. The camera does not receive a byte count, so each
// chip reads what it needs from b0..b3. Replies by chip (write address / read address):
//
// Port expander (0x40 / 0x41), one 8-bit port. Write: the latch = b0; reply echoes b0..b3.
//   Read: r0 = the port: high nibble the latch, low nibble the inputs wherever the latch bit is
//   1 (a latch bit of 0 pulls its pin low). Inputs: bit 0 low while cooling runs, bit 1 low
//   while the sensor is within 1 degree of the set-point (and cooling runs), bit 2 low on a
//   thermistor error, bit 3 low on a thermistor overflow (both injectable). Latch bit 0x20
//   set = cooling off; bit 0x40 is the potentiometer's write enable. Power-up latch 0xFF.
// 8-bit A/D converter (0x34 / 0x35). Read: b0 = register 0..6; r0 = b0, r1 = that register's
//   reading (settable, default 0x10 x (register + 1)). Writes are refused (no acknowledge).
// 12-bit A/D converter (0x50 / 0x51). Read: b0 = channel 0 sensor temperature, 1 TEC current,
//   2 Peltier current (codes as tempctl.h documents); r0, r1 = the word (channel << 12 | code)
//   high byte first. Writes are refused.
// 12-bit D/A converter (0x18 / 0x19). Write: b0 = register (channel = b0 & 3), b1, b2 = the
//   word low byte first; the code is word >> 4. Read: b0 = register; r0, r1 = (code << 4 | 15)
//   high byte first.
// Quad 256-position digital potentiometer with non-volatile memory (0x58 / 0x59). Registers:
//   0..3 the four settings; 0x20..0x2F the 16 memory bytes (0x20 + n holds setting n's stored
//   value for n = 0..3); 0x38..0x3F the read-only tolerance bytes (0x38 + 2n: bit 7 sign, bits
//   0..6 whole percent; 0x39 + 2n: fraction / 256; the true deviation of setting n's resistance).
//   Write: b0 = 0..3 or 0x20..0x2F stores b1 there; 0x88 + n (n = 0..3) restores setting n from
//   its memory; 0xB8 restores all four; 0x90 + n stores setting n into its memory; anything else
//   is not acknowledged. Writes are acknowledged and take effect only while the port
//   expander's latch bit 0x40 is set. Read: b0 = a register above; r0 = b0, r1 = its value.
//   At power-up the settings are restored from memory.
//   Cooling set-point: the resistance between settings 2 and 3,
//   R = 50 x (256 - s2) / 256 x (1 + tol2) + 0.075 + 50 x s3 / 256 x (1 + tol3) + 0.075 kilo-ohm
//   is the thermistor resistance the cooling regulates to: T = 1 / (ln(R / 9) / 3350 + 1/298) -
//   273.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace camsim {

class CoolingSim;

class IicBus {
public:
    explicit IicBus(CoolingSim& owner);

    // One transfer; nullopt when no chip acknowledges it. Takes the cooling lock and lets the
    // thermal model follow the new settings (for binary cameras that carry the IIC bytes in
    // their own records).
    std::optional<std::array<std::uint8_t, 4>> Exchange(std::uint8_t address,
                                                        const std::array<std::uint8_t, 4>& b);
    // The same with the cooling lock already held.
    std::optional<std::array<std::uint8_t, 4>> Transfer(std::uint8_t address,
                                                        const std::array<std::uint8_t, 4>& b);
    // The "IIC:..." line; nullopt when the line is not an IIC command.
    std::optional<std::string> HandleLine(const std::string& line);

    // The accessors below take the cooling lock: the camera's threads change the chips while a
    // test looks at them or injects faults.
    // Faults: every IIC command answered with an error; or replies cut to four numbers.
    void SetFailAll(bool fail);
    void SetShortReplies(bool shortReplies);
    void SetThermistorError(bool e);
    void SetThermistorOverflow(bool o);

    std::uint8_t Latch() const;
    std::uint8_t Setting(int n) const;
    void SetSetting(int n, std::uint8_t v);
    std::uint8_t Memory(int n) const;
    void SetMemory(int n, std::uint8_t v);
    // The true deviation of setting n in percent, kept as the tolerance bytes encode it.
    void SetTolerance(int n, double percent);
    std::uint8_t ToleranceByte(int index) const;
    void SetAdc8(int reg, std::uint8_t v);
    std::uint16_t DacCode(int channel) const;

    // The set-point the potentiometer gives now, degrees Celsius.
    double SetpointC() const;
    bool CoolingOn() const;

    // The transfers made (address and the four bytes), in order (the most recent few thousand).
    struct Record {
        std::uint8_t address;
        std::array<std::uint8_t, 4> bytes;
    };
    std::vector<Record> Transfers() const;
    void ClearTransfers();

private:
    // Runs f under the cooling lock and gives its result.
    template <class F>
    auto Locked(F f) const {
        std::lock_guard lock(OwnerMutex());
        return f();
    }
    std::recursive_mutex& OwnerMutex() const;
    double Tolerance(int n) const;
    bool WriteEnabled() const { return (latch_ & 0x40) != 0; }

    CoolingSim& owner_;
    std::uint8_t latch_ = 0xFF;
    std::array<std::uint8_t, 4> rdac_{};
    std::array<std::uint8_t, 16> eemem_{};
    std::array<std::uint8_t, 8> tol_{};
    std::array<std::uint8_t, 7> adc8_{};
    std::array<std::uint16_t, 4> dac_{};
    bool failAll_ = false;
    bool shortReplies_ = false;
    bool thermistorError_ = false;
    bool thermistorOverflow_ = false;
    std::vector<Record> transfers_;
};

}  // namespace camsim
