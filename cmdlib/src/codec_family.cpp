/*
 * Turns text commands into camera records and camera answers back into reply text for six camera
 * families, with one class steered by a family value and, in places, by the camera type code. The
 * constructor loads the family's command rows into a lookup table, and Encode and Decode both
 * start from the row found for a command. Row kinds above KIND_FAMILY_FIRST go through FormOf to
 * EncodeForm or DecodeForm; the others go to the shared routines once the family is known to
 * accept them. The same family value selects the trigger and sensor lists.
 */
#include "codec_family.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>

#include "table_families.h"

using namespace vorn::cmd;

namespace {

constexpr tagSERIAL_CODES kNewSerialCodes = {0x7D, 0x76};  // prefix 125, number 118

std::span<const FamilyRow> RowsOf(CodecFamily f) {
    switch (f) {
        case CodecFamily::F1001:
            return Rows1001();
        case CodecFamily::F1002:
            return Rows1002();
        case CodecFamily::F2001:
            return Rows2001();
        case CodecFamily::F2002:
            return Rows2002();
        case CodecFamily::F20007:
            return Rows20007();
        case CodecFamily::F20006:
            return Rows20006();
    }
    // A value outside the enumeration gives an empty span, and the constructor then loads nothing
    // but its closing row.
    return {};
}

// Texts longer than 127 characters are cut. snprintf returns the length it wanted to write, not
// the length it wrote, so the result is limited to the buffer less its terminating zero. A
// formatting error gives an empty string.
template <typename... Args>
std::string Format(const char* format, Args... args) {
    char buffer[128];
    int n = std::snprintf(buffer, sizeof buffer, format, args...);
    if (n < 0) return {};
    return std::string(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n)
                                                                      : sizeof buffer - 1);
}

// A token of digits only (empty counts 0) with its value, capped so that any limit check of
// the forms fails for an overlong number.
bool DigitValue(const std::string& token, std::uint64_t* value) {
    if (!CCommandConverter::DigitsOnly(token)) return false;
    std::uint64_t v = 0;
    // The cap is applied after each digit, so the next step reaches at most ten times 0x100000000
    // plus 9, far inside 64 bits. Twenty nines therefore end as 0x100000000 and cannot wrap round
    // to a small number that would pass a limit.
    for (char c : token) {
        v = v * 10 + static_cast<unsigned>(c - '0');
        if (v > 0xFFFFFFFFull) v = 0x100000000ull;
    }
    *value = v;
    return true;
}

// Token n, or the empty text when the command has fewer tokens.
const std::string& Tok(const TokenList& t, size_t n) {
    // The fallback is static because a reference is returned, and a local string would be gone
    // before the caller read it. Otherwise the reference points into the token list and is valid
    // only as long as that list is unchanged.
    static const std::string empty;
    return n < t.size() ? t[n] : empty;
}

// Reduces a number that is too wide instead of refusing it: 300 kept to 8 bits is 44, and -1 is
// 255. Where such input must be refused, FieldValue is used. The separate case for 32 bits avoids
// shifting a 32-bit one by 32 places, which C++ leaves undefined.
std::uint32_t Low(const std::string& token, int bits) {
    const std::int64_t v = CCommandConverter::ReadNumber(token);
    return static_cast<std::uint32_t>(v) & ((bits >= 32) ? 0xFFFFFFFFu : ((1u << bits) - 1));
}

// A number for a field of `bits` bits (below 32): refused when it does not fit, a negative that
// fits kept as its two's complement, so an out-of-range value never goes out as another one.
bool FieldValue(const std::string& token, int bits, unsigned* value) {
    bool ok = false;
    const std::int64_t v = CCommandConverter::ReadNumber(token, &ok);
    // On refusal the output is left untouched, so a caller must not use it after false. The mask
    // turns an accepted -1 in a 16-bit field into 65535.
    if (!ok || !CCommandConverter::FitsField(v, bits)) return false;
    *value = static_cast<unsigned>(v) & ((1u << bits) - 1);
    return true;
}

// Binary digits "0" and "1" up to the first other character, kept to 16 bits.
unsigned ReadBinary(const std::string& token) {
    unsigned v = 0;
    for (char c : token) {
        if (c != '0' && c != '1') break;
        // The mask drops the oldest digit once more than sixteen have been read, so of seventeen
        // digits the last sixteen count. "101" gives 5, and "10x1" gives 2 because the loop ends
        // at the x.
        v = ((v << 1) | static_cast<unsigned>(c - '0')) & 0xFFFFu;
    }
    return v;
}

int Polarity(const std::string& token) {  // "P" 0, "N" 1, other -1
    if (token == "P") return 0;
    if (token == "N") return 1;
    return -1;
}
// The reverse of Polarity. A number other than 0 or 1 gives an empty text, so a reply built with
// it still has the comma in front but nothing after it.
const char* PolarityText(int b) { return b == 0 ? "P" : b == 1 ? "N" : ""; }

// Compares with the letters directly, so the result does not depend on the process locale as
// isupper does.
bool IsUpper(std::uint8_t c) { return c >= 'A' && c <= 'Z'; }

// A decimal number with an optional sign, read up to the first character that does not fit
// (no number: 0). The point is always ".", whatever the process locale.
double ReadDecimal(std::string text) {
    // from_chars takes a minus sign but no plus sign, so without this step "+1.5" would read as 0.
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    double value = 0;
    // The fixed format leaves exponents out, so "1e3" stops at the e and gives 1. A number outside
    // the range of a double is reported as an error and becomes 0 as well.
    const auto result =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    return result.ec == std::errc() ? value : 0.0;
}

}  // namespace

CFamilyCodec::CFamilyCodec(CodecFamily family, int cameraType)
    : m_family(family), m_cameraType(cameraType) {
    std::vector<tagCOMMAND_TABLE_INFO> rows;
    for (const FamilyRow& r : RowsOf(family)) rows.push_back({r.request, r.answer, r.code, r.text});
    // BuildCommandTable gets a bare pointer without a length, so this row with its null text has
    // to come last to mark the end.
    rows.push_back({KIND_UNUSABLE, KIND_UNUSABLE, 0, nullptr});
    BuildCommandTable(rows.data());
}

// EncodeForm relies on this too: the size decides the count of a Binning record and whether
// PixelFormat can be encoded at all.
int CFamilyCodec::RecordSize() const {
    return m_family == CodecFamily::F1001 || m_family == CodecFamily::F1002 ? kShortRecordSize
                                                                            : kLongRecordSize;
}

int CFamilyCodec::StorageLineUseType() const {
    switch (m_family) {
        case CodecFamily::F1001:
            return 0;
        case CodecFamily::F1002:
        case CodecFamily::F2001:
            return 1;
        // Covers F2002, F20007 and F20006, and would silently take in a newly added family too.
        default:
            return 5;
    }
}

// Translates a row's kind into the layout of its record. The number has a meaning only together
// with the family: 34 is a trigger form for F1001 and F1002 but an exposure form for the three
// families last in the switch. Encode passes the request kind and Decode the answer kind;
// Form::None makes Encode return 0 and Decode reply with ERR001.
CFamilyCodec::Form CFamilyCodec::FormOf(int kind) const {
    switch (m_family) {
        case CodecFamily::F1001:
        case CodecFamily::F1002:
            switch (kind) {
                case 33:
                    return Form::PixelFormat;
                case 34:
                    return m_family == CodecFamily::F1001 ? Form::Trigger5Terminal : Form::Trigger5;
                case 35:
                    return Form::Binning;
                case 36:
                case 37:
                    return Form::Register;
                default:
                    return Form::None;
            }
        case CodecFamily::F2001:
            switch (kind) {
                case 33:
                    return Form::PixelFormat;
                case 36:
                case 37:
                    return Form::Register;
                default:
                    return Form::None;
            }
        case CodecFamily::F2002:
        case CodecFamily::F20007:
        case CodecFamily::F20006: {
            // F2002 carries times along with the trigger and exposure settings in one record,
            // while the two other families send just a mode and a polarity there.
            const bool full = m_family == CodecFamily::F2002;
            switch (kind) {
                case 33:
                case 35:
                    return Form::Register;
                case 34:
                    return full ? Form::ExposureFull : Form::ExposureShort;
                case 36:
                    return full ? Form::TriggerFull : Form::TriggerShort;
                case 37:
                    return Form::Acquisition;
                case 38:
                    return Form::Binning;
                case 39:
                    return Form::PixelFormat;
                case 40:
                    return Form::Led;
                case 41:
                    return Form::SignalGain;
                case 50:
                    return Form::OnOff;
                default:
                    break;
            }
            // F2002 ends here, so the kinds below exist only for F20007 and F20006, with 53 and 64
            // belonging to one of them each.
            if (full) return Form::None;
            switch (kind) {
                case 48:
                case 49:
                case 51:
                    return Form::Value24;
                case 52:
                    return Form::BusBytes;
                case 53:
                    return m_family == CodecFamily::F20006 ? Form::Oas : Form::None;
                case 64:
                    return m_family == CodecFamily::F20007 ? Form::Switch : Form::None;
                default:
                    return Form::None;
            }
        }
    }
    return Form::None;
}

// Decides which kinds Encode may hand to EncodeShared; a refused kind makes Encode return 0. The
// numbers have gaps: 12, 15, 16, 24 and 25 are refused for every family, and 8 to 11 for F1001 and
// F1002.
bool CFamilyCodec::AcceptsRequestKind(int kind) const {
    const bool newest = m_family == CodecFamily::F20007 || m_family == CodecFamily::F20006;
    int typedMax = 11;
    if (m_family == CodecFamily::F1001 || m_family == CodecFamily::F1002) typedMax = 7;
    if (kind >= 0 && kind <= typedMax) return true;
    if (newest && (kind == 13 || kind == 14)) return true;
    if ((kind >= 17 && kind <= 22) || (kind >= 26 && kind <= 28) || kind == 30) return true;
    if (kind == 23 || kind == 29) return m_family != CodecFamily::F2002;
    return false;
}

// Differs from the request check only in the first range, which reaches 12 for F2002 and 15 for
// F20007 and F20006. Kind 12 is thus accepted as an answer for these three families but refused as
// a request, so the two checks cannot be merged.
bool CFamilyCodec::AcceptsAnswerKind(int kind) const {
    int typedMax = 15;
    switch (m_family) {
        case CodecFamily::F1001:
        case CodecFamily::F1002:
            typedMax = 7;
            break;
        case CodecFamily::F2001:
            typedMax = 11;
            break;
        case CodecFamily::F2002:
            typedMax = 12;
            break;
        default:
            break;
    }
    if (kind >= 0 && kind <= typedMax) return true;
    if ((kind >= 17 && kind <= 22) || (kind >= 26 && kind <= 28) || kind == 30) return true;
    if (kind == 23 || kind == 29) return m_family != CodecFamily::F2002;
    return false;
}

// Gives 0 for a command that is not in the table. Decode uses the number as well, to recognise
// settings that are spread over several records. The default of 1 agrees with EncodeForm, which
// fills a single packet.
int CFamilyCodec::GetRecordCount(const std::string& command) {
    CommandTableRow row;
    if (!FindCommand(command, &row)) return 0;
    const bool newest = m_family == CodecFamily::F20007 || m_family == CodecFamily::F20006;
    switch (row.requestKind) {
        case KIND_CPN:
            return 3;
        case KIND_CSN:
        case KIND_CFV:
            return 2;
        case KIND_CSN2:
        case KIND_CSN1:
            return newest ? 2 : 1;
        default:
            return 1;
    }
}

// Returns 0 when the command is refused, otherwise the result of the chosen encoder. A family form
// gets only the first slot, while EncodeShared gets all the slots and their number.
int CFamilyCodec::Encode(const std::string& command, CameraCommandPacket* slots, int slotCount) {
    CommandTableRow row;
    TokenList tokens;
    if (!PrepareEncode(*this, command, slots, slotCount, row, tokens)) return 0;
    const int kind = row.requestKind;
    if (kind > KIND_FAMILY_FIRST) {
        const Form form = FormOf(kind);
        if (form == Form::None) return 0;
        return EncodeForm(form, row, tokens, slots[0]);
    }
    if (!AcceptsRequestKind(kind)) return 0;
    const bool newest = m_family == CodecFamily::F20007 || m_family == CodecFamily::F20006;
    if (kind == KIND_CFV) {
        const bool refused = (m_family == CodecFamily::F1001 || m_family == CodecFamily::F1002 ||
                              m_family == CodecFamily::F2001)
                                 ? slotCount < 2
                                 : slotCount > 3;
        if (refused) return 0;
    }
    // Offsets of the newest families: a negative value goes out as 256 minus it.
    if (newest && (kind == 1 || kind == 2 || kind == 4) && tokens[0].compare(0, 3, "OFS") == 0 &&
        tokens.size() > 1) {
        // -5 goes out as 256 + 5 = 261, and Decode turns 261 back into 256 - 261 = -5 for "?OFS".
        // The token is rewritten before EncodeShared reads it; zero and positive values keep their
        // text.
        const std::int64_t v = ReadNumber(tokens[1]);
        if (v < 0) tokens[1] = std::to_string(256 - v);
    }
    // The three later families hand over their own serial codes. The others pass null, so the
    // pointer also tells EncodeShared which case applies.
    const bool ownSerial = m_family == CodecFamily::F2002 || newest;
    return EncodeShared(row, tokens, slots, slotCount, ownSerial ? &kNewSerialCodes : nullptr);
}

// Fills one packet from the tokens and returns 1, or returns 0 for missing tokens, unknown words
// and refused numbers. t[0] is the command word, so arguments start at t[1]. The offsets for Put16
// and Put32 count from the start of the packet, where param[0] is byte 2: Put16 at 3 fills
// param[1] and param[2], and a count of 5 covers the record up to there.
int CFamilyCodec::EncodeForm(Form form, const CommandTableRow& row, const TokenList& t,
                             CameraCommandPacket& s) const {
    const size_t n = t.size();
    const auto code = static_cast<std::uint8_t>(row.code);
    std::uint64_t v = 0;
    switch (form) {
        case Form::Register:
            if (n < 3) return 0;
            s.count = 5;
            s.code = code;
            // The register number is cut to 8 bits, so 256 becomes 0, while the value is written
            // in binary digits: "1010" is 10.
            s.param[0] = static_cast<std::uint8_t>(Low(t[1], 8));
            Put16(s, 3, ReadBinary(t[2]));
            return 1;

        case Form::Acquisition: {
            // The word can be the argument or the command itself, so a command of a single token
            // is compared too. At least one token must be present.
            const std::string& word = n >= 2 ? t[1] : t[0];
            int value = -1;
            if (word == "STP") value = 0;
            else if (word == "MON") value = 1;
            else if (word == "ACQ") value = 2;
            if (value < 0) return 0;
            s.count = 3;
            s.code = code;
            s.param[0] = static_cast<std::uint8_t>(value);
            return 1;
        }

        case Form::Binning: {
            if (n < 3) return 0;
            int value = 0;
            if (m_family == CodecFamily::F1001) {
                if (t[1] == "AB") {
                    if (t[2] == "1X") value = 0;
                    else if (t[2] == "2X") value = 1;
                    else return 0;
                }
            } else if (t[1] == "LPB") {
                if (t[2] == "N&N") value = 0;
                else if (t[2] == "F&N") value = 1;
                else return 0;
            } else if (t[1] == "AB") {
                // Outside F1001 the name AB is accepted only with 1X, which goes out as 0, the
                // same byte as LPB with N&N.
                if (t[2] != "1X") return 0;
            }
            // In the short-record families the count takes in two bytes after param[0] that are
            // not set here, so the packet has to be cleared beforehand.
            s.count = RecordSize() == kShortRecordSize ? 5 : 3;
            // Binning and PixelFormat send this fixed code and not the one in the table row, so a
            // change to the row's code has no effect on their records.
            s.code = 6;
            s.param[0] = static_cast<std::uint8_t>(value);
            return 1;
        }

        case Form::PixelFormat: {
            if (RecordSize() != kShortRecordSize) return 0;  // the nine-byte families refuse it
            if (n < 5 || (t[1] != "H" && t[1] != "V")) return 0;
            // Only the axis letter and this number choose the format. t[2] and t[4] must be
            // present but are not examined. A pair without an index in the family's table comes
            // back negative and is refused.
            const long count = static_cast<long>(ReadNumber(t[3]));
            const int index = m_family == CodecFamily::F1001 ? PixelIndex1001(t[1][0], count)
                                                             : PixelIndex1002(t[1][0], count);
            if (index < 0) return 0;
            s.count = 3;
            s.code = 6;
            s.param[0] = static_cast<std::uint8_t>(index);
            return 1;
        }

        case Form::Trigger5Terminal: {
            if (n < 6) return 0;
            const std::string& terminal = t[5];
            // Bits 1 to 3 hold the trigger word and the terminal together, and bit 0 holds the
            // polarity: EALV on terminal D with polarity N is 4 | 1 = 5. DecodeForm takes the byte
            // apart with the masks 0x0E and 1, so these numbers and its switch must change
            // together.
            int mode;
            if (t[1] == "INSH") mode = 0;
            else if (t[1] == "EAEG" && terminal == "S") mode = 2;
            else if (t[1] == "EAEG" && terminal == "D") mode = 8;
            else if (t[1] == "EALV" && terminal == "S") mode = 6;
            else if (t[1] == "EALV" && terminal == "D") mode = 4;
            else return 0;
            if (terminal == "S") {
                // Terminal S sets the polarity bit whatever t[3] says, even if that is neither P
                // nor N. For another terminal t[3] must be one of the two.
                mode |= 1;
            } else {
                const int p = Polarity(t[3]);
                if (p < 0) return 0;
                mode |= p == 1 ? 1 : 0;
            }
            unsigned value = 0;
            if (!FieldValue(t[2], 16, &value)) return 0;
            s.count = 5;
            s.code = code;
            s.param[0] = static_cast<std::uint8_t>(mode);
            Put16(s, 3, value);
            return 1;
        }

        case Form::Trigger5: {
            if (n < 4) return 0;
            int mode;
            if (t[1] == "INSH") mode = 0;
            else if (t[1] == "EAEG") mode = 2;
            else if (t[1] == "EALV") mode = 6;
            else return 0;
            const int p = Polarity(t[3]);
            if (p < 0) return 0;
            unsigned value = 0;
            if (!FieldValue(t[2], 16, &value)) return 0;
            s.count = 5;
            s.code = code;
            // The modes are even and p is 0 or 1, so adding only sets bit 0: EAEG with N is 2 + 1
            // = 3.
            s.param[0] = static_cast<std::uint8_t>(mode + p);
            Put16(s, 3, value);
            return 1;
        }

        case Form::TriggerFull: {
            if (n < 5) return 0;
            // Here the mode is a plain number in a byte of its own and the polarity has the next
            // byte, unlike the packed byte of the two Trigger5 forms.
            int mode;
            if (t[1] == "INSH") mode = 0;
            else if (t[1] == "EAEG") mode = 1;
            else if (t[1] == "EALV") mode = 2;
            else return 0;
            std::uint64_t exposure = 0, wait = 0;
            // The limits are the largest values of 14 bits here and of 10 bits for the wait below.
            // DigitValue counts an empty token as 0, so an empty argument goes out as 0, while a
            // sign or a letter is refused.
            if (!DigitValue(t[2], &exposure) || exposure > 16383) return 0;
            const int p = Polarity(t[3]);
            if (p < 0) return 0;
            if (!DigitValue(t[4], &wait) || wait > 1023) return 0;
            s.count = 8;
            s.code = code;
            s.param[0] = static_cast<std::uint8_t>(mode);
            s.param[1] = static_cast<std::uint8_t>(p);
            Put16(s, 4, static_cast<unsigned>(exposure));
            Put16(s, 6, static_cast<unsigned>(wait));
            return 1;
        }

        case Form::TriggerShort: {
            if (n < 3) return 0;
            // For F20006 the words depend on the camera type, so one type can refuse a word that
            // another accepts. DecodeForm searches the same tables by value, which keeps both
            // directions in step.
            const auto codes = m_family == CodecFamily::F20006 ? TriggerCodes20006(m_cameraType)
                                                               : TriggerCodes20007();
            int value = -1;
            for (const TriggerCode& c : codes)
                if (t[1] == c.token) {
                    value = c.value;
                    break;
                }
            const int p = Polarity(t[2]);
            if (value < 0 || p < 0) return 0;
            s.count = 4;
            s.code = code;
            s.param[0] = static_cast<std::uint8_t>(value);
            s.param[1] = static_cast<std::uint8_t>(p);
            return 1;
        }

        case Form::ExposureFull:
        case Form::ExposureShort: {
            const bool full = form == Form::ExposureFull;
            if (n < (full ? 5u : 3u)) return 0;
            int letter;
            if (t[1] == "D") letter = 0;
            else if (t[1] == "E") letter = 1;
            else if (t[1] == "A") letter = 2;
            else return 0;
            const int p = Polarity(t[2]);
            if (p < 0) return 0;
            // These fields are already written when the width or delay below is refused, so the
            // packet must not be used after a result of 0.
            s.code = code;
            s.param[0] = static_cast<std::uint8_t>(letter);
            s.param[1] = static_cast<std::uint8_t>(p);
            if (!full) {
                s.count = 4;
                return 1;
            }
            std::uint64_t width = 0, delay = 0;
            // The width has one byte at offset 4 and the delay two bytes from offset 5, which
            // makes the count 7. The limits keep both from being cut, and an empty token counts as
            // 0.
            if (!DigitValue(t[3], &width) || width > 255) return 0;
            if (!DigitValue(t[4], &delay) || delay > 1023) return 0;
            s.count = 7;
            s.param[2] = static_cast<std::uint8_t>(width);
            Put16(s, 5, static_cast<unsigned>(delay));
            return 1;
        }

        case Form::Value24: {
            if (n < 2 || !DigitValue(t[1], &v)) return 0;
            // Kinds 48 and 49 accept 0 and therefore an empty token as well. Kind 51 refuses both,
            // since its lowest value is 10, or 6 for the two types named below.
            std::uint64_t lowest = 0;
            if (row.requestKind == 51) {  // TGM_EXP: the shortest exposure the type takes
                lowest = 10;
                if (m_family == CodecFamily::F20006 &&
                    (m_cameraType == 0x20009 || m_cameraType == 0x20010))
                    lowest = 6;
            }
            // The count of 5 leaves room for three value bytes after the two leading ones. Put32
            // writes four, and this limit makes sure that the top byte of the number is zero.
            if (v < lowest || v > 0xFFFFFF) return 0;
            s.count = 5;
            s.code = code;
            Put32(s, 2, static_cast<std::uint32_t>(v));
            return 1;
        }

        case Form::Led: {
            if (n < 2) return 0;
            s.count = 3;
            s.code = code;
            if (t[1] == "OFF") {
                s.param[0] = 0;
            } else if (t[1] == "ON") {
                s.param[0] = 1;
            } else if (t[1] == "TEST") {
                // The empty token is tested separately because DigitValue would accept it as 0.
                // The limit keeps the number within one byte.
                if (n < 3 || t[2].empty() || !DigitValue(t[2], &v) || v > 0xFF) return 0;
                s.param[0] = 2;
                s.param[1] = static_cast<std::uint8_t>(v);
            } else {
                return 0;
            }
            return 1;
        }

        case Form::SignalGain: {
            if (n < 3 || t[1] != "SGN") return 0;
            // Keeps out words such as "inf" and "nan", which from_chars would otherwise accept as
            // numbers.
            if (t[2].find_first_not_of("0123456789.-+") != std::string::npos) return 0;
            const double value = ReadDecimal(t[2]);
            // Written as a negated range so that a NaN, for which both comparisons are false,
            // would be refused too. The limit of 255.99 keeps the whole part within one byte even
            // after rounding.
            if (!(value >= -255.99 && value <= 255.99)) return 0;
            const double magnitude = std::fabs(value);
            unsigned whole = static_cast<unsigned>(magnitude);
            // Hundredths rounded to the nearest, a half rounding down.
            unsigned hundredths =
                static_cast<unsigned>(std::ceil((magnitude - whole) * 100.0 - 0.5));
            if (hundredths >= 100) {  // 1.999 is 2.00, not 1 and 100 hundredths
                whole += 1;
                hundredths -= 100;
            }
            s.count = 5;
            s.code = code;
            // The sign has its own byte, so -2.5 goes out as 1, 2, 50. It is taken before
            // rounding: -0.001 is sent as 1, 0, 0 and would read back as "-0.00".
            s.param[0] = value < 0 ? 1 : 0;
            s.param[1] = static_cast<std::uint8_t>(whole);
            s.param[2] = static_cast<std::uint8_t>(hundredths);
            return 1;
        }

        case Form::OnOff:
            if (n < 2) return 0;
            if (t[1] != "0" && t[1] != "1") return 0;
            s.count = 3;
            s.code = code;
            s.param[0] = t[1] == "1" ? 1 : 0;
            return 1;

        case Form::BusBytes:
            s.count = 7;
            s.code = code;
            // There is no check for missing arguments in this form. Tok supplies an empty text for
            // one that was left out, and each number is cut to its low 8 bits.
            for (size_t i = 1; i <= 5; ++i)
                s.param[i - 1] = static_cast<std::uint8_t>(Low(Tok(t, i), 8));
            return 1;

        case Form::Switch: {
            if (n < 4) return 0;
            unsigned second = 0, third = 0;
            if (!FieldValue(t[2], 16, &second) || !FieldValue(t[3], 16, &third)) return 0;
            s.code = code;
            s.param[0] = static_cast<std::uint8_t>(Low(t[1], 8));
            Put16(s, 3, second);
            Put16(s, 5, third);
            // A third value of zero shortens the record to 5 bytes, which leaves the two bytes
            // just written outside the count.
            s.count = third != 0 ? 7 : 5;
            return 1;
        }

        case Form::Oas:
            s.count = 4;
            s.code = code;
            // Negative numbers are kept as two's complement: -3 becomes 253, and DecodeForm reads
            // its answer byte as signed to match.
            s.param[0] = static_cast<std::uint8_t>(Low(Tok(t, 1), 8));
            s.param[1] = static_cast<std::uint8_t>(Low(Tok(t, 2), 8));
            return 1;

        case Form::None:
            break;
    }
    return 0;
}

// Serves decoding only and covers all six families, although EncodeForm accepts PixelFormat just
// for the two with short records. For F20006 the text also depends on the camera type given to the
// constructor.
const char* CFamilyCodec::PixelFormatText(char axis, int id) const {
    switch (m_family) {
        case CodecFamily::F1001:
            return PixelFormat1001(axis, id);
        case CodecFamily::F1002:
            return PixelFormat1002(axis, id);
        case CodecFamily::F2001:
            return PixelFormat2001(axis, id);
        case CodecFamily::F2002:
            return PixelFormat2002(axis, id);
        case CodecFamily::F20007:
            return PixelFormat20007(axis, id);
        case CodecFamily::F20006:
            return PixelFormat20006(m_cameraType, axis, id);
    }
    return "";
}

// Builds the reply from one answer record, with byte offsets counted as in EncodeForm, so byte 2
// is param[0]. A result of 0 means that the record or the command does not suit the form, and
// Decode turns it into ERR001. What the record does not contain, such as a register number, is
// taken from the tokens of the command that was sent.
int CFamilyCodec::DecodeForm(Form form, const CameraCommandPacket& a, const TokenList& t,
                             std::string& reply) const {
    const size_t n = t.size();
    switch (form) {
        case Form::Register: {
            if (n < 2) return 0;
            // 11 digits, and all the digits of a value past them: the reply carries what the
            // camera holds.
            const unsigned value = Get16(a, 2);
            // A value of 5 needs 3 bits, so the width stays at 11; 0x8001 needs 16 bits and widens
            // the text to 16.
            const int width = std::max(11, static_cast<int>(std::bit_width(value)));
            reply = Format("%d/%s", static_cast<int>(Low(t[1], 8)),
                           BinaryDigits(static_cast<int>(value), width).c_str());
            return 1;
        }

        case Form::Binning: {
            const std::uint8_t b = Byte(a, 2);
            const bool ab = m_family == CodecFamily::F1001;
            // Outside F1001 a 0 reads back as LPB/N&N even if it was set as AB/1X, because both
            // are sent as the same byte.
            if (b == 0) reply = ab ? "AB/1X" : "LPB/N&N";
            else if (b == 1) reply = ab ? "AB/2X" : "LPB/F&N";
            else return 0;
            return 1;
        }

        case Form::PixelFormat:
            if (n < 2 || (t[1] != "H" && t[1] != "V")) return 0;
            // The same byte is read for both axes; the letter in the command selects which text it
            // gives.
            reply = PixelFormatText(t[1][0], Byte(a, 2));
            return 1;

        case Form::Trigger5Terminal:
        case Form::Trigger5: {
            const std::uint8_t b = Byte(a, 2);
            // With terminals, byte 9 and a value of 500 give "EAEG,500,N,0,D": 9 & 0x0E is 8,
            // which means EAEG on terminal D, and bit 0 means N. The tail adds the two last fields
            // of the command form, the first of them as a constant 0. INSH has no tail in this
            // form.
            const int bits = b & 0x0E;
            const bool terminal = form == Form::Trigger5Terminal;
            const char* word = nullptr;
            const char* tail = "";
            switch (bits) {
                case 0:
                    word = "INSH";
                    break;
                case 2:
                    word = "EAEG";
                    tail = terminal ? ",0,S" : "";
                    break;
                case 4:
                    word = terminal ? "EALV" : nullptr;
                    tail = ",0,D";
                    break;
                case 6:
                    word = "EALV";
                    tail = ",0,S";
                    break;
                case 8:
                    word = terminal ? "EAEG" : nullptr;
                    tail = ",0,D";
                    break;
                default:
                    break;
            }
            // A mode byte naming no mode of the family has no reply text.
            if (!word) return 0;
            // Trigger5 knows no terminal, so this replaces any tail chosen above and also gives
            // INSH one: byte 3 with a value of 20 reads "EAEG,20,N,0,S".
            if (!terminal) tail = ",0,S";
            reply = Format("%s,%ld%s%s", word, static_cast<long>(Get16(a, 3)),
                           (b & 1) ? ",N" : ",P", tail);
            return 1;
        }

        case Form::TriggerFull: {
            if (a.count != 8) return 0;
            const std::uint8_t m = Byte(a, 2);
            // An unknown mode leaves the word empty and the reply still goes out, whereas the
            // Trigger5 forms refuse it. Only a wrong count is refused here.
            const char* word = m == 0 ? "INSH" : m == 1 ? "EAEG" : m == 2 ? "EALV" : "";
            reply = Format("%s,%u,%s,%lu,%s", word, Get16(a, 4), PolarityText(Byte(a, 3)),
                           static_cast<unsigned long>(Get16(a, 6)), "S");
            return 1;
        }

        case Form::TriggerShort: {
            if (a.count != 4) return 0;
            const auto codes = m_family == CodecFamily::F20006 ? TriggerCodes20006(m_cameraType)
                                                               : TriggerCodes20007();
            // A value missing from the table keeps the word empty, so with polarity 0 the reply
            // would be ",P".
            const char* word = "";
            for (const TriggerCode& c : codes)
                if (c.value == Byte(a, 2)) {
                    word = c.token;
                    break;
                }
            reply = Format("%s,%s", word, PolarityText(Byte(a, 3)));
            return 1;
        }

        case Form::ExposureFull:
        case Form::ExposureShort: {
            const bool full = form == Form::ExposureFull;
            // The answer must have the same length that EncodeForm gives the request of this form.
            if (a.count != (full ? 7 : 4)) return 0;
            const std::uint8_t l = Byte(a, 2);
            const char* letter = l == 0 ? "D" : l == 1 ? "E" : l == 2 ? "A" : "";
            if (full)
                reply = Format("%s,%s,%lu,%lu,S", letter, PolarityText(Byte(a, 3)),
                               static_cast<unsigned long>(Byte(a, 4)),
                               static_cast<unsigned long>(Get16(a, 5)));
            else reply = Format("%s,%s", letter, PolarityText(Byte(a, 3)));
            return 1;
        }

        case Form::Led: {
            if (a.count != (m_family == CodecFamily::F2002 ? 4 : 3)) return 0;
            const std::uint8_t b = Byte(a, 2);
            if (b == 0) reply = "OFF";
            else if (b == 1) reply = "ON";
            else if (b == 2) reply = Format("%s/%d", "TEST", static_cast<int>(Byte(a, 3)));
            else reply.clear();
            return 1;
        }

        case Form::SignalGain: {
            // A byte of 100 or more cannot be shown as two decimals and is refused. The bytes 1,
            // 2, 50 read "SGN/-2.50"; a sign byte other than 1 counts as plus.
            if (a.count != 5 || Byte(a, 4) >= 100) return 0;
            // Hundredths as ".25": the two decimals without the leading "0", and always with a
            // point whatever the process locale.
            reply = Format("SGN/%s%u.%02u", Byte(a, 2) == 1 ? "-" : "+",
                           static_cast<unsigned>(Byte(a, 3)), static_cast<unsigned>(Byte(a, 4)));
            return 1;
        }

        case Form::Switch:
            if (n < 2) return 0;
            // The values sit one byte earlier than in the request, at 2 and 4, because the answer
            // does not repeat the first argument. That one is taken from the command and cut to 8
            // bits as on sending.
            reply = Format("%d/%d,%d", static_cast<int>(Low(t[1], 8)),
                           static_cast<int>(Get16(a, 2)), static_cast<int>(Get16(a, 4)));
            return 1;

        case Form::Oas:
            if (a.count != 3) return 0;
            // The byte is signed, so 253 is shown as -3. The answer has one parameter byte, while
            // the request has two.
            reply = Format("%d", static_cast<int>(static_cast<std::int8_t>(Byte(a, 2))));
            return 1;

        // Acquisition, OnOff, Value24 and BusBytes have no reply text here, so an answer kind that
        // leads to one of them ends as ERR001.
        default:
            return 0;
    }
}

// Returns 1 whenever reply has been set, error texts included, so a result of 1 does not mean that
// the camera accepted the command. It returns 0 only when PrepareDecode gives a negative number; a
// positive one means that text already holds the finished reply.
int CFamilyCodec::Decode(const CameraCommandPacket* answers, int answerCount,
                         const std::string& command, std::string& reply) {
    CommandTableRow row;
    TokenList tokens;
    std::string text;
    const int prepared = PrepareDecode(*this, answers, answerCount, command, row, tokens, text);
    if (prepared < 0) return 0;
    if (prepared > 0) {
        reply = text;
        return 1;
    }
    const int kind = row.answerKind;
    // A setting written as several records succeeded only when every record it writes was
    // accepted: a refused part (the number of a serial number, say) must not read as "ACK".
    // Records the command leaves unwritten (all zero) are refused by any camera and not judged.
    if (kind == KIND_CODE_ONLY && answerCount > 1 && GetRecordCount(command) > 1) {
        std::vector<CameraCommandPacket> written(static_cast<size_t>(answerCount),
                                                 CameraCommandPacket{});
        // Encoding the command again shows which records it fills, since the untouched ones keep a
        // count of 0. If the encoding is refused, no answer is judged here and decoding goes on as
        // usual.
        if (Encode(command, written.data(), answerCount)) {
            for (int i = 0; i < answerCount; ++i) {
                if (written[static_cast<size_t>(i)].count != 0 && answers[i].code != kAck) {
                    // Both error replies are written with their line end because they leave the
                    // method without passing through FinishReply.
                    reply = "ERR000\r\n";
                    return 1;
                }
            }
        }
    }
    int ok = 0;
    if (kind > KIND_FAMILY_FIRST) {
        // A family form is decoded from the single record that FirstAck picks, whereas the shared
        // kinds below get the whole array of answers.
        const Form form = FormOf(kind);
        if (form != Form::None)
            ok = DecodeForm(form, *FirstAck(answers, answerCount), tokens, text);
    } else if (AcceptsAnswerKind(kind)) {
        // A product-number letter byte that is not A to Z is left out of the text: decoded with
        // a stand-in letter that is then removed, so the byte can never cut the reply short.
        const bool badLetter = (kind == KIND_CPN1 || kind == KIND_CPN) && answers[0].code == kAck &&
                               !IsUpper(answers[0].param[0]);
        if (badLetter) {
            // The answers are const and belong to the caller, so the letter is replaced in a copy.
            std::vector<CameraCommandPacket> copy(answers, answers + answerCount);
            copy[0].param[0] = 'A';
            ok = DecodeShared(row, copy.data(), answerCount, tokens, text);
            // The place of the letter depends on the reply: index 4 for KIND_CPN, otherwise 0 for
            // "?CIF0" and 5 for other commands. The character is removed only if the substituted A
            // really stands there.
            const size_t at = kind == KIND_CPN ? 4 : (tokens[0] == "?CIF0" ? 0 : 5);
            if (ok && text.size() > at && text[at] == 'A') text.erase(at, 1);
        } else {
            ok = DecodeShared(row, answers, answerCount, tokens, text);
        }
    }
    if (!ok) {
        reply = "ERR001\r\n";
        return 1;
    }
    // Offsets of the newest families come back as 256 minus the raw value above 255.
    if ((m_family == CodecFamily::F20007 || m_family == CodecFamily::F20006) && command == "?OFS") {
        // Reverses the change made in Encode: 257 becomes -1, while 255 stays as it is. It has to
        // come before FinishReply, since the text is replaced by the bare number.
        const std::int64_t v = ReadNumber(text);
        if (v > 255) text = std::to_string(256 - v);
    }
    FinishReply(text);
    reply = text;
    return 1;
}

// Discards the old list, fills in the family's triggers and returns 1 in every case. The
// cameraType argument matters only for F20006, and there it is used instead of the type stored in
// the object.
int CFamilyCodec::BuildTriggerList(int cameraType, std::vector<tagTRIGGER_TYPE_INFO>& list) {
    list.clear();
    auto add = [&](const char* name, const char* token, const int* use) {
        tagTRIGGER_TYPE_INFO info;
        info.displayName = name;
        info.commandToken = token;
        for (int i = 0; i < 4; ++i) info.use[i] = use[i];
        list.push_back(info);
    };
    if (m_family == CodecFamily::F20006) {
        // The code table has no use flags, so they are made here: the first entry gets zeros only,
        // and each later one gets 1 in use[1]. The order of TriggerCodes20006 therefore matters
        // beyond the order of display.
        bool first = true;
        for (const TriggerCode& c : TriggerCodes20006(cameraType)) {
            const int use[4] = {0, first ? 0 : 1, 0, 0};
            add(c.name, c.token, use);
            first = false;
        }
        return 1;
    }
    std::span<const TriggerDef> defs;
    switch (m_family) {
        case CodecFamily::F1001:
            defs = Triggers1001();
            break;
        case CodecFamily::F1002:
            defs = Triggers1002();
            break;
        case CodecFamily::F2001:
            defs = Triggers2001();
            break;
        case CodecFamily::F2002:
            defs = Triggers2002();
            break;
        // F20006 has already returned above, so this branch stands for F20007.
        default:
            defs = Triggers20007();
            break;
    }
    for (const TriggerDef& d : defs) add(d.name, d.token, d.use);
    return 1;
}

int CFamilyCodec::BuildSensorList(int cameraType, std::vector<tagSENSOR_TYPE_INFO>& list) {
    list.clear();
    std::span<const SensorDef> defs;
    switch (m_family) {
        case CodecFamily::F1001:
            defs = Sensors1001();
            break;
        case CodecFamily::F1002:
            defs = Sensors1002();
            break;
        case CodecFamily::F2001:
            defs = Sensors2001();
            break;
        case CodecFamily::F2002:
            defs = Sensors2002(cameraType);
            break;
        case CodecFamily::F20007:
            // This list also depends on the sensor id held in the object, so it has to be built
            // again when that id changes.
            defs = Sensors20007(cameraType, m_sensorId);
            break;
        case CodecFamily::F20006:
            defs = Sensors20006(cameraType);
            break;
    }
    // An empty table leaves an empty list and the result is still 1, so a caller has to look at
    // the size of the list.
    for (const SensorDef& d : defs) {
        tagSENSOR_TYPE_INFO info;
        info.id = d.id;
        // Width and height are narrowed to unsigned short, so the table values must not exceed
        // 65535.
        info.width = static_cast<unsigned short>(d.width);
        info.height = static_cast<unsigned short>(d.height);
        info.value = d.value;
        info.modelText = d.model;
        info.labelText = d.label;
        list.push_back(info);
    }
    return 1;
}

// Adjusts a list in the order BuildTriggerList made it: entries 1 and 2 get the flag and entry 0
// is left alone. "Differential" sets 1, and any other terminal, null included, sets 0. A list with
// fewer than three entries is left unchanged and gives 0.
int CCommandConverter1001::ChangeTriggerInfo(std::vector<tagTRIGGER_TYPE_INFO>& list,
                                             const char* terminal) {
    if (list.size() < 3) return 0;
    const int flag = terminal && std::strcmp(terminal, "Differential") == 0 ? 1 : 0;
    list[1].use[1] = flag;
    list[2].use[1] = flag;
    return 1;
}

// Writes N or nothing at all. For "Internal" and for "Differential" the caller's character stays,
// so it must be set beforehand. For other terminals N matches EncodeForm, which sets the polarity
// bit for terminal S. Only a null pointer gives 0, and no terminating zero is written.
int CCommandConverter1001::GetPolarity(char* polarity, const char* triggerName,
                                       const char* terminal) {
    if (!polarity || !triggerName || !terminal) return 0;
    if (std::strcmp(triggerName, "Internal") == 0) return 1;
    if (std::strcmp(terminal, "Differential") != 0) *polarity = 'N';
    return 1;
}

// The text is overwritten in both cases, so after a result of 0 it is empty and no longer holds
// its earlier content.
int CCommandConverter20006::GetComText(std::string& text) {
    text = ComText20006(m_cameraType);
    return text.empty() ? 0 : 1;
}
