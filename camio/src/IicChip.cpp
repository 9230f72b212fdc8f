/*
 * Turns register accesses of the IIC items into request bytes, and the answered bytes back into
 * port bits, millivolts, amperes or degrees. SetEnable and SetVariant call UpdateAddress, which
 * sets the address pair; an address of 0 means there is none, and BuildRequest then refuses. The
 * caller carries out the transfer and hands the record to ParseReply, which (except in the
 * potentiometer) recognises it by comparing byte 1 with the current addresses, so an item must
 * keep its addresses between the two calls. The 12-bit converter and the potentiometer share the
 * thermistor settings and one temperature formula.
 */
#include "camio/IicChip.h"

#include <cmath>
#include <cstring>

namespace {

// 1/298 and 273: the thermistor formula uses these rounded constants.
constexpr double kT25 = 298.0;
// BetaTemperature subtracts this value and TemperatureToResistance adds it. Both must use the same
// one, so that 25 degrees corresponds to 298 and therefore to R25.
constexpr double kKelvin = 273.0;

// 1 / (ln(R / R25) / B + 1/298) - 273, refused when it is not a finite number.
bool BetaTemperature(double kiloOhm, double r25, double b, double* degrees) {
    // The comparisons are written negated so that NaN is refused too. The logarithm needs a
    // positive ratio, and b is a divisor.
    if (!(kiloOhm > 0.0) || !(r25 > 0.0) || !std::isfinite(kiloOhm) || b == 0.0 ||
        !std::isfinite(b)) {
        return false;
    }
    // At R = R25 the logarithm is 0, which leaves 1 / (1/298) - 273 = 25 degrees.
    const double denominator = std::log(kiloOhm / r25) / b + 1.0 / kT25;
    // The sum can reach 0 for a very small resistance, near R25 x e^(-B/298), where the division
    // would give an infinity.
    if (denominator == 0.0 || !std::isfinite(denominator)) return false;
    const double t = 1.0 / denominator - kKelvin;
    // The out value is written only after this last test, so a refusal leaves the caller's
    // variable as it was.
    if (!std::isfinite(t)) return false;
    *degrees = t;
    return true;
}

// A sense resistor takes only a positive, finite value.
int SetResistor(double ohm, double& resistor) {
    // The resistors are divisors in the current conversions. A refused value leaves the previous
    // one in force.
    if (!(ohm > 0.0) || !std::isfinite(ohm)) return 0;
    resistor = ohm;
    return 1;
}

int GetResistor(double resistor, double* ohm) {
    if (ohm == nullptr) return 0;
    *ohm = resistor;
    return 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CIicChip

CIicChip::CIicChip(int kind, int subKind) : m_kind(kind), m_subKind(subKind) {}

CIicChip::~CIicChip() = default;

int CIicChip::GetKind() { return m_kind; }
int CIicChip::GetSubKind() { return m_subKind; }
int CIicChip::GetEnable() { return m_enable; }

int CIicChip::SetEnable(const int* enable) {
    if (enable == nullptr || (*enable != 0 && *enable != 1)) return 0;
    // Stored before UpdateAddress, which reads m_enable to choose between the address pair and 0.
    // In the other order the addresses would lag one call behind.
    m_enable = *enable;
    return UpdateAddress() != 0 ? 1 : 0;
}

int CIicChip::GetVariant() { return m_variant; }

int CIicChip::SetVariant(const int* variant) {
    if (variant == nullptr || *variant < 0 || *variant > 2) return 0;
    // Only CIicDac chooses its addresses by variant. The other items store the number and keep
    // their fixed pair.
    m_variant = *variant;
    return UpdateAddress() != 0 ? 1 : 0;
}

int CIicChip::GetReadAddress() { return m_readAddress; }
int CIicChip::GetWriteAddress() { return m_writeAddress; }
int CIicChip::HasAddress() { return (HasReadAddress() || HasWriteAddress()) ? 1 : 0; }
int CIicChip::HasReadAddress() { return m_readAddress != 0 ? 1 : 0; }
int CIicChip::HasWriteAddress() { return m_writeAddress != 0 ? 1 : 0; }

// Compares only. While the item is disabled the stored address is 0 and a cleared record would
// match, so the parsers test HasReadAddress first.
int CIicChip::IsReadAddress(const int* address) {
    return (address != nullptr && *address == m_readAddress) ? 1 : 0;
}

int CIicChip::IsWriteAddress(const int* address) {
    return (address != nullptr && *address == m_writeAddress) ? 1 : 0;
}

int CIicChip::SwapBytes16(const std::uint16_t* word) {
    if (word == nullptr) return 0;
    // 0x1234 becomes 0x3400 | 0x12 = 0x3412.
    return ((*word & 0xFF) << 8) | (*word >> 8);
}

int CIicChip::IsEnabled() { return m_enable == 1 ? 1 : 0; }

// The answer is 0 with or without a record, so it says nothing about success.
int CIicChip::ClearRequest(tagIIC_REQUEST_INFO* request) {
    if (request != nullptr) std::memset(request->bytes, 0, sizeof request->bytes);
    return 0;
}

int CIicChip::ClearReply(tagIIC_REPLY_INFO* reply) {
    if (reply != nullptr) *reply = tagIIC_REPLY_INFO{0, 0, 0, 0.0};
    return 0;
}

int CIicChip::ReadWordBE(const std::uint8_t* bytes) {
    if (bytes == nullptr) return 0;
    // The caller guarantees two readable bytes. 0x12, 0x34 give 18 x 256 + 52 = 4660 = 0x1234.
    return bytes[0] * 256 + bytes[1];
}

int CIicChip::SetAddressesWhileEnabled(int writeAddress, int readAddress) {
    m_writeAddress = m_enable == 1 ? writeAddress : 0;
    m_readAddress = m_enable == 1 ? readAddress : 0;
    return 1;
}

int CIicChip::BuildReadOnlyRequest(int write, int reg, tagIIC_REQUEST_INFO* request) {
    if (request == nullptr) return 0;
    // Clearing comes before the checks, so a refused request has byte count 0 instead of an
    // earlier request's content.
    ClearRequest(request);
    if (!HasAddress() || write || !HasReadAddress()) return 0;
    return PutRegisterRead(reg, request);
}

// Does not check for null or clear the record; callers have done both. The read address put in
// byte 1 is what the parsers later look for.
int CIicChip::PutRegisterRead(int reg, tagIIC_REQUEST_INFO* request) {
    request->bytes[0] = 2;
    request->bytes[1] = static_cast<std::uint8_t>(m_readAddress);
    request->bytes[2] = static_cast<std::uint8_t>(reg);
    return 1;
}

int CIicChip::StartReadReply(const tagIIC_REQUEST_INFO* request, tagIIC_REPLY_INFO* reply) {
    if (reply == nullptr) return 0;
    // Cleared before the request is examined, so a failed parse leaves zeros and no values of an
    // earlier reply.
    ClearReply(reply);
    if (request == nullptr) return 0;
    const int address = request->bytes[1];
    // Without the HasReadAddress test a disabled item, whose address is 0, would accept a cleared
    // record.
    return (HasReadAddress() && IsReadAddress(&address)) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// CIicThermistorChip

CIicThermistorChip::CIicThermistorChip(int kind, int subKind) : CIicChip(kind, subKind) {}

double CIicThermistorChip::GetThermistorB() { return m_thermistorB; }
// Stores B unchecked. A value of 0, NaN or infinity is refused later, when BetaTemperature uses
// it.
int CIicThermistorChip::SetThermistorB(double b) {
    m_thermistorB = b;
    return 1;
}
double CIicThermistorChip::GetThermistorR25() { return m_thermistorR25; }
// Unchecked as well; BetaTemperature refuses an R25 that is not above 0.
int CIicThermistorChip::SetThermistorR25(double kiloOhm) {
    m_thermistorR25 = kiloOhm;
    return 1;
}

int CIicThermistorChip::SetPeltierResistor(double ohm) {
    return SetResistor(ohm, m_peltierResistor);
}
int CIicThermistorChip::GetPeltierResistor(double* ohm) {
    return GetResistor(m_peltierResistor, ohm);
}
int CIicThermistorChip::ResetPeltierResistor() {
    m_peltierResistor = kDefaultResistor;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// CIicPortExpander

CIicPortExpander::CIicPortExpander() : CIicChip(4, 4) {}

int CIicPortExpander::Initialize() { return 1; }

int CIicPortExpander::UpdateAddress() { return SetAddressesWhileEnabled(0x40, 0x41); }

int CIicPortExpander::BuildRequest(int write, int /*reg*/, int data, tagIIC_REQUEST_INFO* request) {
    if (request == nullptr) return 0;
    ClearRequest(request);
    if (!HasAddress()) return 0;
    if (write) {
        if (!HasWriteAddress()) return 0;
        // The four low bits are inputs: writing 1 keeps them readable.
        request->bytes[0] = 2;
        request->bytes[1] = static_cast<std::uint8_t>(m_writeAddress);
        // Only the upper four bits of the data byte reach the port: 0x35 is sent as 0x3F.
        request->bytes[2] = static_cast<std::uint8_t>((data & 0xFF) | 0x0F);
    } else {
        if (!HasReadAddress()) return 0;
        // The count of 1 covers the address alone. This item ignores reg, so a read names no
        // register.
        request->bytes[0] = 1;
        request->bytes[1] = static_cast<std::uint8_t>(m_readAddress);
    }
    return 1;
}

// A read reply keeps the four input bits and a write reply the four output bits: 0xA7 gives 0x07
// after a read and 0xA0 after a write.
int CIicPortExpander::ParseReply(const tagIIC_REQUEST_INFO* request, tagIIC_REPLY_INFO* reply) {
    if (reply == nullptr) return 0;
    ClearReply(reply);
    if (request == nullptr) return 0;
    const int address = request->bytes[1];
    if (HasReadAddress() && IsReadAddress(&address)) {
        reply->direction = 0;
        reply->byteValue = static_cast<std::uint8_t>(request->bytes[2] & 0x0F);
    } else if (HasWriteAddress() && IsWriteAddress(&address)) {
        reply->direction = 1;
        reply->byteValue = static_cast<std::uint8_t>(request->bytes[2] & 0xF0);
    }
    // Also reached when the address matches neither direction; the reply then holds only its
    // cleared zeros.
    return 1;
}

// ---------------------------------------------------------------------------------------------
// CIicAdc8

CIicAdc8::CIicAdc8() : CIicChip(6, 5) {}

int CIicAdc8::Initialize() { return 1; }

int CIicAdc8::UpdateAddress() { return SetAddressesWhileEnabled(0x34, 0x35); }

int CIicAdc8::BuildRequest(int write, int reg, int /*data*/, tagIIC_REQUEST_INFO* request) {
    return BuildReadOnlyRequest(write, reg, request);
}

int CIicAdc8::ParseReply(const tagIIC_REQUEST_INFO* request, tagIIC_REPLY_INFO* reply) {
    if (!StartReadReply(request, reply)) return 0;
    reply->direction = 0;
    // This converter's code is one byte wide, so byte 2 holds the whole result and no word is
    // assembled.
    reply->byteValue = request->bytes[2];
    return 1;
}

// ---------------------------------------------------------------------------------------------
// CIicAdc12

CIicAdc12::CIicAdc12() : CIicThermistorChip(3, 2) {}

int CIicAdc12::Initialize() { return 1; }

int CIicAdc12::UpdateAddress() { return SetAddressesWhileEnabled(0x50, 0x51); }

int CIicAdc12::BuildRequest(int write, int reg, int /*data*/, tagIIC_REQUEST_INFO* request) {
    return BuildReadOnlyRequest(write, reg, request);
}

int CIicAdc12::ParseReply(const tagIIC_REQUEST_INFO* request, tagIIC_REPLY_INFO* reply) {
    if (!StartReadReply(request, reply)) return 0;
    const int word = ReadWordBE(&request->bytes[2]);
    // The word carries the channel above the code. Bytes 0x25, 0x00 give word 0x2500: channel 2,
    // code 0x500 = 1280.
    const int code = word & 0x0FFF;
    const int channel = (word >> 12) & 0x0F;
    reply->direction = 0;
    switch (channel) {
        case 0: {
            double degrees = 0.0;
            // On refusal the reply stays cleared, so a value of 0 must not be read as 0 degrees
            // unless the answer is 1.
            if (!CodeToTemperature(code, &degrees)) return 0;
            reply->value = degrees;
            break;
        }
        case 1:
            reply->value = CodeToTecCurrent(code);
            break;
        case 2:
            reply->value = CodeToPeltierCurrent(code);
            break;
        default:
            break;  // no conversion for other channels; the value stays 0
    }
    return 1;
}

int CIicAdc12::CodeToTemperature(int code, double* degrees) {
    if (degrees == nullptr) return 0;
    // 2.5 V full scale; the thermistor sits in a divider with 10 kilo-ohm against 1.5 V after a
    // gain of 3/2. Code 0 (no voltage) and codes at or above the divider's limit give no
    // resistance and are refused.
    const double volts = code * 0.0006105006105006105;
    // Trace for code 2048: 1.2503 V, ratio 0.8335, q = 1.5 / 0.8335 - 1 = 0.7996, resistance 12.51
    // kilo-ohm, and with the default B and R25 about 16.5 degrees.
    const double ratio = volts * 2.0 / 3.0;
    if (!(ratio > 0.0)) return 0;
    const double q = 1.5 / ratio - 1.0;
    // q falls to 0 at 2.25 V, which lies between codes 3685 and 3686. Code 3685 is therefore the
    // last one with a resistance.
    if (!(q > 0.0)) return 0;
    const double kiloOhm = 10.0 / q;
    return BetaTemperature(kiloOhm, m_thermistorR25, m_thermistorB, degrees) ? 1 : 0;
}

double CIicAdc12::CodeToTecCurrent(int code) { return code * 7.631257631257631e-6 / m_tecResistor; }

// The current falls as the code rises: code 0 gives 1.5 x 0.125 / 0.022 = 8.52 A, the zero lies
// between 3685 and 3686, and higher codes give small negative currents.
double CIicAdc12::CodeToPeltierCurrent(int code) {
    return (1.5 - code * 0.000407000407000407) * 0.125 / m_peltierResistor;
}

int CIicAdc12::SetTecResistor(double ohm) { return SetResistor(ohm, m_tecResistor); }
int CIicAdc12::GetTecResistor(double* ohm) { return GetResistor(m_tecResistor, ohm); }
int CIicAdc12::ResetTecResistor() {
    m_tecResistor = kDefaultResistor;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// CIicDac

CIicDac::CIicDac() : CIicChip(1, 1) {}

int CIicDac::Initialize() { return 1; }

// The addresses are zeroed first, so an enabled item with variant 0 still has none and builds no
// request. SetEnable and SetVariant may come in either order, as both end here; the answer is 1
// even when no address was set.
int CIicDac::UpdateAddress() {
    m_writeAddress = 0;
    m_readAddress = 0;
    if (m_enable == 1) {
        if (m_variant == 1) {
            m_writeAddress = 0x18;
            m_readAddress = 0x19;
        } else if (m_variant == 2) {
            m_writeAddress = 0x1C;
            m_readAddress = 0x1D;
        }
    }
    return 1;
}

int CIicDac::IsValidMillivolts(int millivolts) {
    return (millivolts >= 0 && millivolts <= 5000) ? 1 : 0;
}

// Does no range check; BuildRequest makes it beforehand. 2500 mV give 2047500 / 1000, cut to 2047.
int CIicDac::MillivoltsToCode(int millivolts) {
    // millivolts x 0.5 x 1.638 = millivolts x 819 / 1000, in integers so that the full scale
    // of 5000 mV gives exactly 4095 (the double product falls just below it).
    const long long product = static_cast<long long>(millivolts) * 819;
    return static_cast<int>(product / 1000);  // cut toward zero
}

int CIicDac::CodeToMillivolts(int code) {
    // code x 5000 / 4095 rounded half up.
    const long long numerator = static_cast<long long>(code) * 10000 + 4095;
    // Doubling the fraction turns the added half into the integer 4095 over 8190. Code 2047 gives
    // 20474095 / 8190 = 2499, so 2500 mV read back as 2499.
    long long mv = numerator / 8190;
    // Integer division cuts toward zero, which is upward for negative values. Code -1 gives -5905
    // / 8190 = 0 and is stepped down to -1.
    if (numerator < 0 && numerator % 8190 != 0) --mv;  // floor for negative codes
    return static_cast<int>(mv);
}

int CIicDac::BuildRequest(int write, int reg, int data, tagIIC_REQUEST_INFO* request) {
    if (request == nullptr) return 0;
    ClearRequest(request);
    if (!HasAddress()) return 0;
    if (write) {
        if (!HasWriteAddress()) return 0;
        // The mask makes a negative argument large, for example -1 becomes 65535, and the range
        // check then refuses it.
        const int millivolts = data & 0xFFFF;
        if (!IsValidMillivolts(millivolts)) return 0;
        // Puts the 12-bit code in bits 4 to 15 and sets the low four bits. 2500 mV give 2047 x 16
        // + 15 = 0x7FFF, and 5000 mV give 0xFFFF.
        const int word = MillivoltsToCode(millivolts) * 16 + 15;
        request->bytes[0] = 4;
        request->bytes[1] = static_cast<std::uint8_t>(m_writeAddress);
        request->bytes[2] = static_cast<std::uint8_t>(reg);
        // The request word goes low byte first, whereas ParseReply reads the answered word high
        // byte first through ReadWordBE.
        request->bytes[3] = static_cast<std::uint8_t>(word & 0xFF);
        request->bytes[4] = static_cast<std::uint8_t>((word >> 8) & 0xFF);
    } else {
        if (!HasReadAddress()) return 0;
        PutRegisterRead(reg, request);
    }
    return 1;
}

int CIicDac::ParseReply(const tagIIC_REQUEST_INFO* request, tagIIC_REPLY_INFO* reply) {
    if (reply == nullptr) return 0;
    ClearReply(reply);
    if (request == nullptr) return 0;
    const int address = request->bytes[1];
    if (HasReadAddress() && IsReadAddress(&address)) {
        const int word = ReadWordBE(&request->bytes[2]);
        // Drops the four low bits that lie below the code: 0x7FFF gives 2047, reported as 2499 mV.
        const int code = (word >> 4) & 0x0FFF;
        reply->direction = 0;
        reply->millivolts = CodeToMillivolts(code);
        return 1;
    }
    if (HasWriteAddress() && IsWriteAddress(&address)) {
        // A write reply reports only its direction; millivolts stays at the cleared 0.
        reply->direction = 1;
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// CIicDpot

CIicDpot::CIicDpot() : CIicThermistorChip(5, 6) {}

int CIicDpot::Initialize() { return 1; }

int CIicDpot::UpdateAddress() { return SetAddressesWhileEnabled(0x58, 0x59); }

int CIicDpot::BuildRequest(int write, int reg, int data, tagIIC_REQUEST_INFO* request) {
    if (request == nullptr) return 0;
    ClearRequest(request);
    if (!HasAddress()) return 0;
    if (!write) {
        if (!HasReadAddress()) return 0;
        return PutRegisterRead(reg, request);
    }
    if (!HasWriteAddress()) return 0;
    // W, a register or command byte, then the data byte where the transfer carries one.
    const auto put = [&](std::uint8_t command, bool withData) {
        // The count includes the address byte: 3 for address, command and data, 2 when no data
        // byte follows.
        request->bytes[0] = withData ? 3 : 2;
        request->bytes[1] = static_cast<std::uint8_t>(m_writeAddress);
        request->bytes[2] = command;
        if (withData) request->bytes[3] = static_cast<std::uint8_t>(data & 0xFF);
    };
    const auto r8 = static_cast<std::uint8_t>(reg);
    // The command comes from the second byte of data. With data 0x0080 and reg 3 it is 0, and the
    // request becomes 3, 0x58, 0x03, 0x80.
    switch ((data >> 8) & 0xFF) {
        case 0x00:  // plain register write
            put(r8, true);
            break;
        case 0x88:  // restore channel n's setting from its memory
            // The channel number is added to the command: reg 2 sends 0x8A. A reg of 0xB8 is
            // already a complete command byte and goes out unchanged.
            put(reg == 0xB8 ? r8 : static_cast<std::uint8_t>(0x88 + reg), false);
            break;
        case 0x90:
            // The register range decides what 0x90 means. Data 0x9041 with reg 0x25 sends 0x25,
            // 0x41; reg 1 lies outside the range and sends the single command 0x91.
            if (reg >= 0x20 && reg <= 0x2F) put(r8, true);  // one byte of the non-volatile memory
            else put(static_cast<std::uint8_t>(0x90 + reg), false);  // store channel n's setting
            break;
        default:  // nothing to send
            break;
    }
    return 1;
}

// Clears the reply without looking at the request, so an answer of 1 here does not mean that a
// value was decoded.
int CIicDpot::ParseReply(const tagIIC_REQUEST_INFO* /*request*/, tagIIC_REPLY_INFO* reply) {
    if (reply == nullptr) return 0;
    ClearReply(reply);
    return 1;
}

int CIicDpot::SetRdacTolerance(const int* channel, const double* percent) {
    if (channel == nullptr || percent == nullptr) return 0;
    if (!IsValidChannel(*channel) || !IsValidTolerance(*percent)) return 0;
    m_tolerance[*channel] = *percent;
    return 1;
}

int CIicDpot::GetRdacTolerance(const int* channel, double* percent) {
    if (channel == nullptr || percent == nullptr || !IsValidChannel(*channel)) return 0;
    *percent = m_tolerance[*channel];
    return 1;
}

int CIicDpot::IsValidChannel(int channel) { return (channel >= 0 && channel <= 3) ? 1 : 0; }

// The limits keep the factor 1 + percent / 100 between 0.8 and 1.2, so ResistanceToRdac3Code can
// divide by it. NaN fails both comparisons.
int CIicDpot::IsValidTolerance(double percent) {
    return (percent >= -20.0 && percent <= 20.0) ? 1 : 0;
}

// Falls as the code rises: without tolerance, code 0 gives 50.075 kilo-ohm and code 255 gives 50 /
// 256 + 0.075 = 0.270.
double CIicDpot::Rdac2Resistance(int code) {
    return (1.0 + m_tolerance[2] / 100.0) * 50.0 * (256 - code) / 256.0 + 0.075;
}

// Rises with the code, opposite to channel 2: code 128 gives 25 + 0.075 = 25.075 kilo-ohm.
double CIicDpot::Rdac3Resistance(int code) {
    return (1.0 + m_tolerance[3] / 100.0) * 50.0 * code / 256.0 + 0.075;
}

double CIicDpot::SetpointResistance(int code2, int code3) {
    return Rdac2Resistance(code2) + Rdac3Resistance(code3);
}

int CIicDpot::ResistanceToTemperature(double kiloOhm, double* degrees) {
    if (degrees == nullptr) return 0;
    return BetaTemperature(kiloOhm, m_thermistorR25, m_thermistorB, degrees) ? 1 : 0;
}

int CIicDpot::ResistanceToRdac3Code(double kiloOhm, int* code) {
    if (code == nullptr) return 0;
    // Inverts Rdac3Resistance, so both must use the same 50, 0.075 and tolerance. The added 0.5
    // makes the later cut round to the nearest code: 25.075 kilo-ohm gives 128.5 and so 128.
    const double c = (kiloOhm - 0.075) * 256.0 / ((1.0 + m_tolerance[3] / 100.0) * 50.0) + 0.5;
    // Tested before the cast, because converting a double that does not fit an int is undefined.
    // NaN is refused here too.
    if (!(c >= 0.0 && c < 256.0)) return 0;
    *code = static_cast<int>(c);
    return 1;
}

int CIicDpot::TemperatureToResistance(double degrees, double* kiloOhm) {
    if (kiloOhm == nullptr) return 0;
    // Within this range the absolute temperature lies between 263 and 313, so the division below
    // never meets 0.
    if (!(degrees >= -10.0 && degrees <= 40.0)) return 0;
    // The inverse of BetaTemperature. With the defaults, 25 degrees give 9.0 kilo-ohm and 10
    // degrees about 16.3.
    const double r =
        m_thermistorR25 * std::exp(m_thermistorB * (1.0 / (degrees + kKelvin) - 1.0 / kT25));
    // B and R25 are stored unchecked, so the exponential can still overflow or yield NaN.
    if (!std::isfinite(r)) return 0;
    *kiloOhm = r;
    return 1;
}

// Uses channel 0's tolerance. The current rises with the code: with the default resistor and no
// tolerance, about 0.015 A at code 0 and 4.10 A at code 255.
double CIicDpot::CodeToPeltierCurrent(int code) {
    if (!(m_peltierResistor > 0.0)) return 0.0;
    const double x = (1.0 + m_tolerance[0] / 100.0) * 50.0 * code / 256.0 + 0.075;
    return 1.5 / (x + 33.0) * (x * 0.1 / m_peltierResistor);
}

double CIicDpot::CodeToPeltierVoltage(int code) {
    const double x = (1.0 + m_tolerance[1] / 100.0) * 50.0 * code / 256.0;
    return 6.0 / (x + 0.075 + 33.0) * (x + 0.75);
}

int CIicDpot::CodesToTemperature(int code2, int code3, double* degrees) {
    return ResistanceToTemperature(SetpointResistance(code2, code3), degrees);
}

// Trace for 25 degrees with defaults: 9.0 kilo-ohm less 0.270 for channel 2 leaves 8.730, which
// rounds to code3 = 44. CodesToTemperature(255, 44) then gives about 25.2 degrees, the difference
// being the step of the code.
int CIicDpot::TemperatureToCodes(double degrees, int* code2, int* code3) {
    if (code2 == nullptr || code3 == nullptr) return 0;
    double r = 0.0;
    if (!TemperatureToResistance(degrees, &r)) return 0;
    int b = 0;
    // Both codes are written only after this step has succeeded, so a failure never leaves the
    // caller with half a pair.
    if (!ResistanceToRdac3Code(r - Rdac2Resistance(255), &b)) return 0;
    *code2 = 255;
    *code3 = b;
    return 1;
}
