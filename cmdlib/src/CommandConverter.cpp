/*
 * Turns command text into binary camera records and camera answers back into text, driven by a
 * table of command rows. On the way out, PrepareEncode finds the row and splits the command into
 * tokens, then EncodeShared picks an encoder by the row's request kind. On the way back,
 * PrepareDecode does the same lookup and looks for an acknowledged record, then DecodeShared picks
 * a formatter by the answer kind and FinishReply adds the line end. BuildCommandTable has to run
 * first, because both lookups search the table it fills. Encoders and decoders return 1 for
 * success and 0 for refusal; PrepareDecode has its own three results.
 */
#include "CommandConverter.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Compares against the ASCII range directly, so the result does not depend on the C locale and is
// defined for negative char values.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUpperLetter(int c) { return c >= 'A' && c <= 'Z'; }
// A string shorter than the prefix compares unequal, so it needs no length check of its own.
bool StartsWith(const std::string& s, const char* prefix) {
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// printf-style formatting into a std::string; the text ends at the first NUL, as a C string
// would (a "%c" of byte 0 ends the text there).
template <typename... Args>
std::string Fmt(const char* format, Args... args) {
    // Longer text is cut to 127 characters plus the terminator.
    char buf[128];
    std::snprintf(buf, sizeof buf, format, args...);
    return std::string(buf);
}

// A count of 2 covers the count and code bytes alone; the data bytes stay zero.
void WriteCodeOnly(CameraCommandPacket& slot, int code) {
    std::memset(&slot, 0, sizeof slot);
    slot.count = 2;
    slot.code = static_cast<std::uint8_t>(code);
}

// Clears the whole slot first, so data bytes an encoder does not set go out as zero. A count of 5
// stands for count, code and three data bytes.
void StartRecord(CameraCommandPacket& slot, int code) {
    std::memset(&slot, 0, sizeof slot);
    slot.count = 5;
    slot.code = static_cast<std::uint8_t>(code);
}

// Decoders use this to tell a record that carries data from one the camera did not acknowledge.
bool IsAck(const CameraCommandPacket& r) { return r.code == kAck; }

// One field of a typed layout: byte offset and width in bits.
struct Field {
    // Offsets count from the start of the record, so offset 2 is param[0].
    int offset;
    int bits;
};
// args is the number of values expected after the command word. count is the record's count byte:
// two more than the data bytes of the fields, for example 8+8+16+16 bits are 6 bytes and give 8.
// Keep both in step with the field list when a layout changes. Layouts with a count above 5 do not
// fit a five-byte record.
struct Layout {
    int args;
    int count;
    Field fields[6];
};

// Typed request layouts 0..14 (kind 12 has none).
const Layout kLayouts[15] = {
    {0, 2, {}},
    {1, 3, {{2, 8}}},
    {1, 4, {{2, 16}}},
    {2, 4, {{2, 8}, {3, 8}}},
    {1, 5, {{2, 24}}},
    {2, 5, {{2, 8}, {3, 16}}},
    {2, 5, {{2, 16}, {4, 8}}},
    {3, 5, {{2, 8}, {3, 8}, {4, 8}}},
    {4, 8, {{2, 8}, {3, 8}, {4, 16}, {6, 16}}},
    {4, 7, {{2, 8}, {3, 8}, {4, 8}, {5, 16}}},
    {6, 8, {{2, 8}, {3, 8}, {4, 8}, {5, 8}, {6, 8}, {7, 8}}},
    {4, 9, {{2, 16}, {4, 16}, {6, 16}, {8, 8}}},
    {-1, 0, {}},
    {3, 6, {{2, 8}, {3, 8}, {4, 16}}},
    {5, 7, {{2, 8}, {3, 8}, {4, 8}, {5, 8}, {6, 8}}},
};

// Which part of an identification value a record carries, for the fixed codes of the
// combined kinds.
enum class IdPart { Cpn1, Cpn2, Csn1, Csn2, Cfv1, Cfv2, Cuv };

// A combined row stands for two records but holds a single code, so the codes of its parts are
// fixed here. Rows for a single part fall through to their own code. KIND_CUV_FIXED gives 0x13
// whatever the row says.
int PartCode(const CommandTableRow& row, IdPart part) {
    switch (row.requestKind) {
        case KIND_CPN:
            if (part == IdPart::Cpn1) return 0x10;
            if (part == IdPart::Cpn2) return 0x7E;
            break;
        case KIND_CSN:
            if (part == IdPart::Csn1) return 0x7D;
            if (part == IdPart::Csn2) return 0x11;
            break;
        case KIND_CFV:
            if (part == IdPart::Cfv1) return 0x12;
            if (part == IdPart::Cfv2) return 0x13;
            break;
        case KIND_CUV_FIXED:
            return 0x13;
        default:
            break;
    }
    return row.code;
}

// ---- product number ---------------------------------------------------------------------

int EncodeCpn1(const std::string& value, CameraCommandPacket& slot, int code) {
    if (value.size() < 2 || !IsUpperLetter(value[0])) return 0;
    std::string digits = value.substr(1);
    if (digits.size() > 4) return 0;
    for (char c : digits)
        if (!IsDigit(c)) return 0;
    StartRecord(slot, code);
    slot.param[0] = static_cast<std::uint8_t>(value[0]);
    CCommandConverter::Put16(slot, 3, static_cast<unsigned>(std::stoul(digits)));
    return 1;
}

// Encodes an optional leading digit and an optional dash with one or two digits. "1-05" gives 1,
// '-', 5, while "-05" gives 10, '-', 5. An empty value is valid and stores only the 10.
int EncodeCpn2(std::string value, CameraCommandPacket& slot, int code) {
    StartRecord(slot, code);
    if (!value.empty() && IsDigit(value[0])) {
        slot.param[0] = static_cast<std::uint8_t>(value[0] - '0');
        value.erase(0, 1);
    } else {
        // 10 cannot be a single digit, so it marks "no digit"; ProductSecondText prints the byte
        // only when it is below 10.
        slot.param[0] = 10;
    }
    if (value.size() >= 2 && value[0] == '-' && value.size() <= 3 &&
        CCommandConverter::DigitsOnly(value.substr(1))) {
        slot.param[1] = '-';
        slot.param[2] = static_cast<std::uint8_t>(std::stoul(value.substr(1)));
    }
    return 1;
}

// ---- serial number ----------------------------------------------------------------------

int EncodeCsn1(std::string value, CameraCommandPacket& slot, int code) {
    StartRecord(slot, code);
    if (value.empty()) return 1;
    if (value.size() >= 2 && IsDigit(value[0]) && IsDigit(value[1])) {
        slot.param[0] = static_cast<std::uint8_t>((value[0] - '0') * 10 + (value[1] - '0'));
        value.erase(0, 2);
    } else if (IsDigit(value[0])) {
        slot.param[0] = static_cast<std::uint8_t>(value[0] - '0');
        value.erase(0, 1);
    }
    if (value.empty() || !IsUpperLetter(value[0])) return 0;
    slot.param[1] = static_cast<std::uint8_t>(value[0]);
    if (value.size() > 1 && IsUpperLetter(value[1]))
        slot.param[2] = static_cast<std::uint8_t>(value[1]);
    return 1;
}

// The number part travels in bytes 2-4 of a count-5 record and is read back as 24 bits: a
// larger number would reach the camera as a different one, so it is refused.
int EncodeCsn2(const std::string& value, CameraCommandPacket& slot, int code) {
    if (value.empty() || !CCommandConverter::DigitsOnly(value)) return 0;
    bool ok = false;
    std::int64_t n = CCommandConverter::ReadNumber(value, &ok);
    if (!ok || n > 0xFFFFFF) return 0;
    StartRecord(slot, code);
    // Put32 writes four bytes from offset 2, one more than the count covers; the limit above keeps
    // that extra byte zero.
    CCommandConverter::Put32(slot, 2, static_cast<std::uint32_t>(n));
    return 1;
}

// Finds how many leading characters of a whole serial number are its prefix: 4 for "12AB345", 3
// for "1AB345" or "12A345", 2 for "1A345" and 0 for "12345". Each length test asks for at least
// one character beyond the prefix, so a prefix alone gives no match of its full length.
size_t SerialPrefixLength(const std::string& v) {
    auto d = [&](size_t i) { return i < v.size() && IsDigit(v[i]); };
    auto l = [&](size_t i) { return i < v.size() && IsUpperLetter(v[i]); };
    // The longest form has to be tested first. "12AB345" also fits the two-digit, one-letter form
    // below, which would leave "B345" as the number and make EncodeCsn2 refuse it.
    if (v.size() > 3 && d(0) && d(1) && l(2) && l(3)) return 4;
    if (v.size() > 2 && ((d(0) && l(1) && l(2)) || (d(0) && d(1) && l(2)))) return 3;
    if (v.size() > 1 && d(0) && l(1)) return 2;
    return 0;
}

// ---- firmware and user versions ---------------------------------------------------------

int DigitValue(const std::string& s, size_t i) {
    // A missing character or one that is not a digit counts as 0, so callers may index past the
    // end of the text.
    return (i < s.size() && IsDigit(s[i])) ? s[i] - '0' : 0;
}

// Encodes one version such as "V1.23C". Without the V the text is "1.23C", and the digits at
// positions 0, 2 and 3 give 1, 2, 3. The letter itself is not stored: the record code tells the
// two versions apart, and the decoder adds the letter again.
int EncodeCfvPart(std::string value, char letter, CameraCommandPacket& slot, int code) {
    if (value.size() < 5) return 0;
    if (value[0] == 'V') value.erase(0, 1);
    StartRecord(slot, code);
    bool shape = (value.size() > 1 && value[1] == '.') || (value.size() > 4 && value[4] == letter);
    if (!shape) return 0;
    // strchr also finds the terminator of its list, so a NUL inside the value has to be refused
    // separately.
    for (char c : value)
        if (!std::strchr("0123456789.CFU", c) || c == '\0') return 0;
    int a = DigitValue(value, 0), b = DigitValue(value, 2), c = DigitValue(value, 3);
    if (a > 9 || b > 9 || c > 9) return 0;
    slot.param[0] = static_cast<std::uint8_t>(a);
    slot.param[1] = static_cast<std::uint8_t>(b);
    slot.param[2] = static_cast<std::uint8_t>(c);
    return 1;
}

// Prints the three bytes that EncodeCfvPart and EncodeUserVersion store, for example 1, 2, 3 as
// "V1.23"; the caller appends the closing letter.
std::string VersionText(const CameraCommandPacket& r) {
    return Fmt("V%d.%d%d", r.param[0], r.param[1], r.param[2]);
}

// The number is printed with two digits, so a prefix set as "5A" reads back as "05A". Without a
// capital in param[1] there is no prefix at all and the number is dropped too.
std::string SerialPrefixText(const CameraCommandPacket& r) {
    std::string text;
    if (r.param[0] < 100) text = Fmt("%02lu", static_cast<unsigned long>(r.param[0]));
    if (!IsUpperLetter(r.param[1])) return std::string();
    text += static_cast<char>(r.param[1]);
    if (IsUpperLetter(r.param[2])) text += static_cast<char>(r.param[2]);
    return text;
}

// The number is padded to four digits, so "C12" reads back as "C0012". If the letter byte is 0 the
// result is empty, because Fmt ends the text at the first NUL.
std::string ProductFirstText(const CameraCommandPacket& r) {
    return Fmt("%c%04lu", r.param[0], static_cast<unsigned long>(CCommandConverter::Get16(r, 3)));
}

// Reverses EncodeCpn2: 1, '-', 5 becomes "1-05" and 10, '-', 5 becomes "-05". The suffix is padded
// to two digits.
std::string ProductSecondText(const CameraCommandPacket& r) {
    std::string text;
    if (r.param[0] < 10) text = Fmt("%lu", static_cast<unsigned long>(r.param[0]));
    if (r.param[1] == '-') text += Fmt("-%02lu", static_cast<unsigned long>(r.param[2]));
    return text;
}

// The names a product or serial number setting may use: the whole number, or one of its two
// parts, each part also by its short form. The optional part may be set empty.
struct IdSettingNames {
    const char* whole;
    const char* requiredPart;
    const char* requiredAlias;
    const char* optionalPart;
    const char* optionalAlias;
};

// The part a setting names and its value in capitals; false when the tokens name none of them
// or lack a value that is needed.
bool SelectIdSetting(const TokenList& tokens, const IdSettingNames& names, std::string& key,
                     std::string& value) {
    const std::string& t0 = tokens[0];
    if (t0 == names.requiredAlias) {
        if (tokens.size() < 2) return false;
        key = names.requiredPart;
        value = tokens[1];
    } else if (t0 == names.optionalAlias) {
        key = names.optionalPart;
        if (tokens.size() > 1) value = tokens[1];
    } else if (tokens.size() >= 2 && (tokens[1] == names.whole || tokens[1] == names.requiredPart ||
                                      tokens[1] == names.optionalPart)) {
        key = tokens[1];
        if (key == names.optionalPart) {
            if (tokens.size() > 2) value = tokens[2];
        } else {
            if (tokens.size() < 3) return false;
            value = tokens[2];
        }
    } else {
        return false;
    }
    value = CCommandConverter::Upper(value);
    return true;
}

}  // namespace

CCommandConverter::~CCommandConverter() = default;

// The base codec has no text to offer; clearing the string keeps earlier content from being taken
// for a result.
int CCommandConverter::GetComText(std::string& text) {
    text.clear();
    return 0;
}

// ---- table --------------------------------------------------------------------------------

void CCommandConverter::BuildCommandTable(const tagCOMMAND_TABLE_INFO* rows) {
    m_table.clear();
    if (!rows) return;
    for (const tagCOMMAND_TABLE_INFO* r = rows; r->text; ++r)
        m_table.push_back(CommandTableRow{r->requestKind, r->answerKind, r->code, Upper(r->text)});
}

// Matches a row when its text is the beginning of the command, ignoring case, and takes the first
// match. Table order therefore matters: a longer text has to stand before a shorter one that
// begins it, or its row is never reached. The row output is optional and stays unchanged when
// nothing matches.
int CCommandConverter::FindCommand(std::string command, CommandTableRow* row) const {
    command = Upper(std::move(command));
    for (const CommandTableRow& r : m_table) {
        if (command.compare(0, r.text.size(), r.text) == 0) {
            if (row) *row = r;
            return 1;
        }
    }
    return 0;
}

// ---- helpers ------------------------------------------------------------------------------

std::string CCommandConverter::Upper(std::string text) {
    // toupper is undefined for negative values, hence the step through unsigned char.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Empty text also gives true, so callers that need a number check the length themselves.
bool CCommandConverter::DigitsOnly(const std::string& text) {
    for (char c : text)
        if (!IsDigit(c)) return false;
    return true;
}

// Reads leading spaces, a sign and digits, and stops at the first other character; text without
// digits gives 0 with ok set. ok reports only whether the magnitude fits 32 bits. The result is 64
// bits wide so that both 4294967295 and its negative can be returned.
std::int64_t CCommandConverter::ReadNumber(const std::string& text, bool* ok) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::uint64_t magnitude = 0;
    bool fits = true;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        magnitude = magnitude * 10 + static_cast<unsigned>(text[i] - '0');
        if (magnitude > 0xFFFFFFFFull) {
            fits = false;
            // Pinning the magnitude just above the limit keeps a long run of digits from
            // overflowing 64 bits; fits stays false from here on.
            magnitude = 0x100000000ull;
        }
    }
    if (ok) *ok = fits;
    std::int64_t v = static_cast<std::int64_t>(magnitude);
    return negative ? -v : v;
}

// Accepts the signed and the unsigned range of the field together: for 8 bits, -128 to 255. A
// negative value travels as its low bits, so -1 is sent as 0xFF and FormatArguments would print
// that byte as 255.
bool CCommandConverter::FitsField(std::int64_t v, int bits) {
    const std::int64_t top = (std::int64_t{1} << bits) - 1;
    const std::int64_t bottom = -(std::int64_t{1} << (bits - 1));
    return v >= bottom && v <= top;
}

// -1 marks a kind without a request layout, which keeps it apart from kind 0, which takes no
// values.
int CCommandConverter::ArgumentCount(int kind) {
    if (kind < 0 || kind > 14 || kind == 12) return -1;
    return kLayouts[kind].args;
}

// Fills count and data bytes from the tokens that follow the command word; the code byte is the
// caller's to set, as EncodeShared does.
int CCommandConverter::ParseArguments(int kind, CameraCommandPacket* slot,
                                      const TokenList* tokens) {
    if (!slot || !tokens || kind < 0 || kind > 14 || kind == 12) return 0;
    const Layout& layout = kLayouts[kind];
    const int n = layout.args;
    // Token 0 is the command word, so n values need at least n + 1 tokens.
    if (n > 0 && static_cast<int>(tokens->size()) <= n) return 0;
    for (int i = n - 1; i >= 1; --i) {
        const std::string& t = (*tokens)[static_cast<size_t>(i)];
        if (t.empty() || t.find_first_not_of("-0123456789") != std::string::npos) return 0;
    }
    // The numbers are read and checked before anything is written, so a refused command leaves the
    // slot unchanged.
    std::int64_t values[6] = {};
    for (int i = 0; i < n; ++i) {
        bool ok = false;
        values[i] = ReadNumber((*tokens)[static_cast<size_t>(i + 1)], &ok);
        // A number that does not fit its field would reach the camera as another value.
        if (!ok || !FitsField(values[i], layout.fields[i].bits)) return 0;
    }
    slot->count = static_cast<std::uint8_t>(layout.count);
    if (kind == 0) {
        slot->param[0] = slot->param[1] = slot->param[2] = 0;
        return 1;
    }
    for (int i = 0; i < n; ++i) {
        const Field& f = layout.fields[i];
        const std::uint32_t v = static_cast<std::uint32_t>(values[i]);
        if (f.bits == 8) Byte(*slot, f.offset) = static_cast<std::uint8_t>(v);
        else if (f.bits == 16) Put16(*slot, f.offset, v & 0xFFFF);
        else Put32(*slot, f.offset, v);
    }
    // These layouts use fewer than three data bytes; clearing the others keeps old slot content
    // out of the record.
    if (kind == 1) slot->param[1] = slot->param[2] = 0;
    if (kind == 2) slot->param[2] = 0;
    return 1;
}

// Prints the fields as unsigned decimals joined by commas. It knows two more kinds than
// ParseArguments, 12 and 15, which exist only for answers. The record's count is not consulted, so
// the record has to hold the bytes its kind reads, up to byte 8 for kind 11. Kind 0 succeeds and
// leaves the text as it was.
int CCommandConverter::FormatArguments(int kind, const CameraCommandPacket* record,
                                       std::string& text) {
    if (!record || kind < 0 || kind > 15) return 0;
    const CameraCommandPacket& r = *record;
    auto b = [&](int offset) { return static_cast<unsigned long>(Byte(r, offset)); };
    auto w = [&](int offset) { return static_cast<unsigned long>(Get16(r, offset)); };
    switch (kind) {
        case 0:
            break;
        case 1:
            text = Fmt("%lu", b(2));
            break;
        case 2:
            text = Fmt("%lu", w(2));
            break;
        case 3:
            text = Fmt("%lu,%lu", b(2), b(3));
            break;
        case 4:
            text = Fmt("%lu", static_cast<unsigned long>(Get24(r, 2)));
            break;
        case 5:
            text = Fmt("%lu,%lu", b(2), w(3));
            break;
        case 6:
            text = Fmt("%lu,%lu", w(2), b(4));
            break;
        case 7:
            text = Fmt("%lu,%lu,%lu", b(2), b(3), b(4));
            break;
        case 8:
            text = Fmt("%lu,%lu,%lu,%lu", b(2), b(3), w(4), w(6));
            break;
        case 9:
            text = Fmt("%lu,%lu,%lu,%lu", b(2), b(3), b(4), w(5));
            break;
        case 10:
            text = Fmt("%lu,%lu,%lu,%lu,%lu,%lu", b(2), b(3), b(4), b(5), b(6), b(7));
            break;
        case 11:
            text = Fmt("%lu,%lu,%lu,%lu", w(2), w(4), w(6), b(8));
            break;
        case 12:
            text = Fmt("%lu,%lu", w(2), w(4));
            break;
        case 13:
            text = Fmt("%lu,%lu,%lu", b(2), b(3), w(4));
            break;
        case 14:
            text = Fmt("%lu,%lu,%lu,%lu,%lu", b(2), b(3), b(4), b(5), b(6));
            break;
        case 15:
            text = Fmt("%lu,%lu,%lu,%lu", b(2), b(3), b(4), b(5));
            break;
    }
    return 1;
}

// Writes the value in binary, padded with zeros to the width: 5 in width 4 gives "0101". A value
// too large for the width becomes all ones, so 20 in width 4 gives "1111". A negative value is
// taken as its unsigned 32-bit pattern, and a width of zero or less gives empty text.
std::string CCommandConverter::BinaryDigits(int value, int width) {
    if (width <= 0) return std::string();
    std::uint64_t v = static_cast<std::uint32_t>(value);
    // Shifting a 64-bit value by 64 or more is undefined, so large widths use a fixed limit; a
    // 32-bit value fits them in any case.
    const std::uint64_t limit = width >= 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << width);
    if (width < 63 && v >= limit) v = limit - 1;
    std::string digits(static_cast<size_t>(width), '0');
    for (int i = width - 1; i >= 0 && v; --i, v >>= 1)
        digits[static_cast<size_t>(i)] = (v & 1) ? '1' : '0';
    return digits;
}

// Multi-byte fields are stored low byte first: bytes D2 04 read as 0x04D2, which is 1234. Building
// the value byte by byte makes this independent of the host's byte order and alignment.
unsigned CCommandConverter::Get16(const CameraCommandPacket& r, int offset) {
    return static_cast<unsigned>(Byte(r, offset)) |
           (static_cast<unsigned>(Byte(r, offset + 1)) << 8);
}
unsigned CCommandConverter::Get24(const CameraCommandPacket& r, int offset) {
    return Get16(r, offset) | (static_cast<unsigned>(Byte(r, offset + 2)) << 16);
}
void CCommandConverter::Put16(CameraCommandPacket& r, int offset, unsigned value) {
    Byte(r, offset) = static_cast<std::uint8_t>(value);
    Byte(r, offset + 1) = static_cast<std::uint8_t>(value >> 8);
}
void CCommandConverter::Put32(CameraCommandPacket& r, int offset, std::uint32_t value) {
    // The offset check stops a write near the end of the slot from running into the next one.
    for (int i = 0; i < 4 && offset + i < kSlotSize; ++i)
        Byte(r, offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}
// Views the record as raw bytes so that layout offsets can be used directly. The offset is not
// checked, so it has to lie within the slot, and the record must have no padding between its
// members.
std::uint8_t& CCommandConverter::Byte(CameraCommandPacket& r, int offset) {
    return reinterpret_cast<std::uint8_t*>(&r)[offset];
}
std::uint8_t CCommandConverter::Byte(const CameraCommandPacket& r, int offset) {
    return reinterpret_cast<const std::uint8_t*>(&r)[offset];
}

// ---- identification encoders --------------------------------------------------------------

int CCommandConverter::EncodeProductNumber(const CommandTableRow& row, const TokenList& tokens,
                                           CameraCommandPacket* slots, int slotCount) {
    if (!slots || slotCount < 1 || tokens.empty()) return 0;
    const std::string& t0 = tokens[0];
    if (StartsWith(t0, "?")) {
        if (tokens.size() < 2 || tokens[1] != "CPN" || slotCount < 2) return 0;
        // 0x90 and 0xFE are the setting codes 0x10 and 0x7E with the top bit set. The slot order
        // has to match DecodeProductNumber, which reads the letter and number from record 0, the
        // second part from record 1 and the optional last letter from record 2.
        WriteCodeOnly(slots[0], 0x90);
        WriteCodeOnly(slots[1], 0xFE);
        if (slotCount > 2) WriteCodeOnly(slots[2], 0xFB);
        return 1;
    }
    std::string key;
    std::string value;
    if (!SelectIdSetting(tokens, {"CPN", "CPN1", "CIF0", "CPN2", "CIF4"}, key, value)) return 0;
    if (key == "CPN") {
        if (slotCount < 2) return 0;
        // The first part is always cut at five characters, so a suffix needs a four-digit number
        // before it: "C12341-05" splits into "C1234" and "1-05", while "C123-05" gives "C123-" and
        // is refused.
        const std::string first = value.substr(0, 5);
        const std::string rest = value.size() > 5 ? value.substr(5) : std::string();
        if (!EncodeCpn1(first, slots[0], PartCode(row, IdPart::Cpn1))) return 0;
        return EncodeCpn2(rest, slots[1], PartCode(row, IdPart::Cpn2));
    }
    if (key == "CPN2") return EncodeCpn2(value, slots[0], PartCode(row, IdPart::Cpn2));
    return EncodeCpn1(value, slots[0], PartCode(row, IdPart::Cpn1));
}

// combinedCodes lets a caller replace both record codes when the whole number is set; queries and
// settings of a single part do not use it.
int CCommandConverter::EncodeSerialNumber(const CommandTableRow& row, const TokenList& tokens,
                                          CameraCommandPacket* slots, int slotCount,
                                          const tagSERIAL_CODES* combinedCodes) {
    if (!slots || slotCount < 1 || tokens.empty()) return 0;
    const std::string& t0 = tokens[0];
    if (StartsWith(t0, "?")) {
        if (tokens.size() < 2 || tokens[1] != "CSN" || slotCount < 2) return 0;
        // The prefix query goes first and the number query second, the order in which
        // DecodeSerialNumber expects the answers. Both are the setting codes 0x7D and 0x11 with
        // the top bit set.
        WriteCodeOnly(slots[0], 0xFD);
        WriteCodeOnly(slots[1], 0x91);
        return 1;
    }
    std::string key;
    std::string value;
    // Here the number, CSN2, is the required part and the prefix, CSN1, the optional one, the
    // reverse of the product number's order.
    if (!SelectIdSetting(tokens, {"CSN", "CSN2", "CIF1", "CSN1", "CIF5"}, key, value)) return 0;
    if (key == "CSN") {
        if (slotCount < 2) return 0;
        const int prefixCode =
            combinedCodes ? combinedCodes->prefixCode : PartCode(row, IdPart::Csn1);
        const int numberCode =
            combinedCodes ? combinedCodes->numberCode : PartCode(row, IdPart::Csn2);
        const size_t prefix = SerialPrefixLength(value);
        // Without a prefix slot 0 is not written and stays as the caller left it; EncodeShared has
        // zeroed it by then, so its count is 0.
        if (prefix > 0 && !EncodeCsn1(value.substr(0, prefix), slots[0], prefixCode)) return 0;
        return EncodeCsn2(value.substr(prefix), slots[1], numberCode);
    }
    if (key == "CSN1") return EncodeCsn1(value, slots[0], PartCode(row, IdPart::Csn1));
    return EncodeCsn2(value, slots[0], PartCode(row, IdPart::Csn2));
}

// A query fills two slots, a setting of one version fills slot 0, and a setting of both fills one
// slot per part.
int CCommandConverter::EncodeFirmwareVersion(const CommandTableRow& row, const TokenList& tokens,
                                             CameraCommandPacket* slots, int slotCount) {
    if (!slots || slotCount < 1 || tokens.empty()) return 0;
    const std::string& t0 = tokens[0];
    if (StartsWith(t0, "?")) {
        if (!(tokens.size() == 1 || tokens[1] == "CFV") || slotCount < 2) return 0;
        WriteCodeOnly(slots[0], 0x92);
        WriteCodeOnly(slots[1], 0x93);
        return 1;
    }
    if (tokens.size() < 2) return 0;
    std::string key;
    std::string value;
    if (t0 == "CIF2" || t0 == "CIF3" || t0 == "CIF6") {
        key = t0 == "CIF2" ? "CFV1" : t0 == "CIF3" ? "CFV2" : "CFV3";
        value = tokens[1];
    } else if (tokens[1] == "CFV1" || tokens[1] == "CFV2" || tokens[1] == "CFV3" ||
               tokens[1] == "CFV") {
        if (tokens.size() < 3) return 0;
        key = tokens[1];
        value = tokens[2];
    } else {
        return 0;
    }
    value = Upper(value);
    // CFV3 is recognised as a name but has no setting, so it is refused here.
    if (key == "CFV3") return 0;
    if (key == "CFV1") return EncodeCfvPart(value, 'C', slots[0], PartCode(row, IdPart::Cfv1));
    if (key == "CFV2") return EncodeCfvPart(value, 'F', slots[0], PartCode(row, IdPart::Cfv2));

    // Both versions, parts joined by "_", one record per part.
    std::string rest = value;
    // For "V1.23C_V4.56F" the first pass finds the bar at 6 and the letter C at 5 and stores 1, 2,
    // 3; the second pass has no bar, finds F and stores 4, 5, 6. Records follow the order of the
    // text, and the letter of each part selects its code. Slots left over once the text is used up
    // are not touched.
    for (int i = 0; i < slotCount; ++i) {
        const size_t bar = rest.find('_');
        // A part is five characters long, or six with its V, so the bar can only stand at position
        // 5 or 6. This test also guarantees that rest is not empty when rest[0] is read below.
        const bool take = bar == 5 || bar == 6 || (bar == std::string::npos && rest.size() > 4);
        if (!take) {
            if (!rest.empty()) return 0;
            continue;
        }
        const size_t at = rest[0] == 'V' ? 5 : 4;
        const char letter = at < rest.size() ? rest[at] : '\0';
        const std::string part = bar == std::string::npos ? rest : rest.substr(0, bar);
        int ok = 0;
        if (letter == 'C') ok = EncodeCfvPart(part, 'C', slots[i], PartCode(row, IdPart::Cfv1));
        else if (letter == 'F')
            ok = EncodeCfvPart(part, 'F', slots[i], PartCode(row, IdPart::Cfv2));
        if (!ok) return 0;
        rest = bar == std::string::npos ? std::string() : rest.substr(bar + 1);
    }
    return 1;
}

// A setting has the exact form "V1.23U", six characters, and stores 1, 2, 3. The query code 0x93
// is 0x13 with the top bit set.
int CCommandConverter::EncodeUserVersion(const CommandTableRow& row, const TokenList& tokens,
                                         CameraCommandPacket* slots, int slotCount) {
    if (!slots || slotCount < 1 || tokens.empty()) return 0;
    if (StartsWith(tokens[0], "?")) {
        if (!(tokens.size() == 1 || tokens[1] == "CUV")) return 0;
        WriteCodeOnly(slots[0], 0x93);
        return 1;
    }
    if (tokens.size() < 3 || tokens[0] != "CIF") return 0;
    const std::string value = Upper(tokens[2]);
    if (value.size() != 6 || value.find_first_not_of("0123456789.VU") != std::string::npos ||
        value[0] != 'V' || value[2] != '.' || value[5] != 'U')
        return 0;
    StartRecord(slots[0], PartCode(row, IdPart::Cuv));
    slots[0].param[0] = static_cast<std::uint8_t>(DigitValue(value, 1));
    slots[0].param[1] = static_cast<std::uint8_t>(DigitValue(value, 3));
    slots[0].param[2] = static_cast<std::uint8_t>(DigitValue(value, 4));
    return 1;
}

// ---- identification decoders --------------------------------------------------------------

int CCommandConverter::DecodeProductNumber(const CommandTableRow& row,
                                           const CameraCommandPacket* answers, int answerCount,
                                           const TokenList& tokens, std::string& reply) {
    if (!answers || answerCount < 1 || tokens.empty()) return 0;
    const CameraCommandPacket& a0 = answers[0];
    switch (row.answerKind) {
        case KIND_CPN1:
            // The short query gets the bare number, every other form a labelled one. The second
            // part works the other way round: bare unless the query names CPN2.
            reply = tokens[0] == "?CIF0" ? ProductFirstText(a0) : "CPN1/" + ProductFirstText(a0);
            return 1;
        case KIND_CPN2: {
            std::string text = ProductSecondText(a0);
            reply = (tokens.size() > 1 && tokens[1] == "CPN2") ? "CPN2/" + text : text;
            return 1;
        }
        case KIND_CPN_LETTER:
            // If the byte is not a capital letter, the reply is left as it was and the call still
            // succeeds.
            if (IsUpperLetter(a0.param[0])) reply = std::string(1, static_cast<char>(a0.param[0]));
            return 1;
        case KIND_CPN: {
            if (answerCount < 2) return 0;
            std::string text;
            // Each record is tested by itself, so the reply is built from the parts that were
            // acknowledged. With 'C' and 1234, then 1, '-', 5, then 'K', it reads
            // "CPN/C12341-05K".
            if (IsAck(answers[0])) text = "CPN/" + ProductFirstText(answers[0]);
            if (IsAck(answers[1])) text += ProductSecondText(answers[1]);
            if (answerCount > 2 && IsAck(answers[2]) && IsUpperLetter(answers[2].param[0]))
                text += static_cast<char>(answers[2].param[0]);
            reply = text;
            return 1;
        }
        default:
            return 0;
    }
}

int CCommandConverter::DecodeSerialNumber(const CommandTableRow& row,
                                          const CameraCommandPacket* answers, int answerCount,
                                          const TokenList& tokens, std::string& reply) {
    if (!answers || answerCount < 1 || tokens.empty()) return 0;
    const CameraCommandPacket& a0 = answers[0];
    switch (row.answerKind) {
        case KIND_CSN2: {
            const std::string number = Fmt("%05lu", static_cast<unsigned long>(Get24(a0, 2)));
            reply = tokens[0] == "?CIF1" ? number : "CSN2/" + number;
            return 1;
        }
        case KIND_CSN1: {
            const std::string text = SerialPrefixText(a0);
            reply = (tokens.size() > 1 && tokens[1] == "CSN1") ? "CSN1/" + text : text;
            return 1;
        }
        case KIND_CSN:
        case KIND_CPN: {
            if (answerCount < 2) return 0;
            std::string prefix;
            if (IsAck(answers[0])) prefix = SerialPrefixText(answers[0]);
            // The number is essential, while an unacknowledged prefix is just left out. Prefix
            // bytes 12, 'A', 'B' and number 345 give "CSN/12AB00345".
            if (!IsAck(answers[1])) return 0;
            reply =
                "CSN/" + prefix + Fmt("%05lu", static_cast<unsigned long>(Get24(answers[1], 2)));
            return 1;
        }
        default:
            return 0;
    }
}

int CCommandConverter::DecodeFirmwareVersion(const CommandTableRow& row,
                                             const CameraCommandPacket* answers, int answerCount,
                                             const TokenList& tokens, std::string& reply) {
    if (!answers || answerCount < 1 || tokens.empty()) return 0;
    switch (row.answerKind) {
        case KIND_CFV1:
        case KIND_CFV2: {
            std::string text = VersionText(answers[0]) + (row.answerKind == KIND_CFV1 ? "C" : "F");
            // The label repeats the name used in the query; a query without one of these names
            // gets the bare version.
            if (tokens.size() >= 2 &&
                (tokens[1] == "CFV1" || tokens[1] == "CFV2" || tokens[1] == "CFV3"))
                text = tokens[1] + "/" + text;
            reply = text;
            return 1;
        }
        case KIND_CFV: {
            if (answerCount > 2) return 0;
            std::string text;
            for (int i = 0; i < answerCount; ++i) {
                if (!IsAck(answers[i])) continue;
                if (!text.empty()) text += "_";
                // The letter comes from the record's position, not its content, so the answers
                // must stay in the order the query was sent: C first, then F.
                text += VersionText(answers[i]) + (i == 0 ? "C" : "F");
            }
            if (text.empty()) return 0;
            reply = "CFV/" + text;
            return 1;
        }
        default:
            return 0;
    }
}

int CCommandConverter::DecodeUserVersion(const CommandTableRow& row,
                                         const CameraCommandPacket* answers, int answerCount,
                                         const TokenList& tokens, std::string& reply) {
    if (!answers || answerCount < 1 || tokens.empty()) return 0;
    if (row.answerKind != KIND_CUV && row.answerKind != KIND_CUV_FIXED) return 0;
    // The label is the same as for the firmware versions; the closing U tells the user version
    // apart.
    reply = "CFV/" + VersionText(answers[0]) + "U";
    return 1;
}

// ---- shared encode and decode rules -------------------------------------------------------

int CCommandConverter::EncodeShared(const CommandTableRow& row, const TokenList& tokens,
                                    CameraCommandPacket* slots, int slotCount,
                                    const tagSERIAL_CODES* combinedSerialCodes) {
    if (!slots || slotCount < 1 || tokens.empty()) return 0;
    std::memset(&slots[0], 0, sizeof slots[0]);
    const int kind = row.requestKind;
    if (kind == KIND_CODE_ONLY) {
        slots[0].count = 2;
        slots[0].code = static_cast<std::uint8_t>(row.code);
        return 1;
    }
    if (kind >= KIND_TYPED_FIRST && kind <= KIND_TYPED_LAST_REQUEST) {
        const int n = ArgumentCount(kind);
        if (n < 0 || static_cast<int>(tokens.size()) <= n) return 0;
        slots[0].code = static_cast<std::uint8_t>(row.code);
        return ParseArguments(kind, &slots[0], &tokens);
    }
    switch (kind) {
        case KIND_CPN:
            if (slotCount < 2) return 0;
            [[fallthrough]];
        case KIND_CPN1:
        case KIND_CPN2:
        case KIND_CPN_LETTER:
            return EncodeProductNumber(row, tokens, slots, slotCount);
        case KIND_CSN:
            if (slotCount < 2) return 0;
            [[fallthrough]];
        case KIND_CSN2:
        case KIND_CSN1:
            return EncodeSerialNumber(row, tokens, slots, slotCount, combinedSerialCodes);
        case KIND_CFV:
            if (slotCount < 2) return 0;
            [[fallthrough]];
        case KIND_CFV1:
        case KIND_CFV2:
            return EncodeFirmwareVersion(row, tokens, slots, slotCount);
        case KIND_CUV:
        case KIND_CUV_FIXED:
            return EncodeUserVersion(row, tokens, slots, slotCount);
        default:
            return 0;
    }
}

// The typed kinds and the single-part kinds read record 0 without looking at its acknowledge code,
// so the caller has to pass the wanted record first. The combined kinds test their records one by
// one.
int CCommandConverter::DecodeShared(const CommandTableRow& row, const CameraCommandPacket* answers,
                                    int answerCount, const TokenList& tokens, std::string& reply) {
    if (!answers || answerCount < 1 || tokens.empty()) return 0;
    const int kind = row.answerKind;
    if (kind == KIND_CODE_ONLY) {
        reply = "ACK";
        return 1;
    }
    if (kind >= KIND_TYPED_FIRST && kind <= KIND_TYPED_LAST_ANSWER)
        return FormatArguments(kind, &answers[0], reply);
    switch (kind) {
        case KIND_CPN:
            if (answerCount < 2) return 0;
            [[fallthrough]];
        case KIND_CPN1:
        case KIND_CPN2:
        case KIND_CPN_LETTER:
            return DecodeProductNumber(row, answers, answerCount, tokens, reply);
        case KIND_CSN:
            if (answerCount < 2) return 0;
            [[fallthrough]];
        case KIND_CSN2:
        case KIND_CSN1:
            return DecodeSerialNumber(row, answers, answerCount, tokens, reply);
        case KIND_CFV:
            if (answerCount > 3) return 0;
            [[fallthrough]];
        case KIND_CFV1:
        case KIND_CFV2:
            return DecodeFirmwareVersion(row, answers, answerCount, tokens, reply);
        case KIND_CUV:
        case KIND_CUV_FIXED:
            return DecodeUserVersion(row, answers, answerCount, tokens, reply);
        default:
            return 0;
    }
}

// Returns a pointer into the caller's array, valid as long as that array, or null when no record
// is acknowledged.
const CameraCommandPacket* CCommandConverter::FirstAck(const CameraCommandPacket* answers,
                                                       int answerCount) {
    if (!answers) return nullptr;
    for (int i = 0; i < answerCount; ++i)
        if (IsAck(answers[i])) return &answers[i];
    return nullptr;
}

// An empty reply stays empty, so "no text" can still be told from a blank line. The error reply of
// PrepareDecode already has its line end and must not pass through here.
void CCommandConverter::FinishReply(std::string& reply) {
    if (!reply.empty()) reply += "\r\n";
}

// Returns 1 when row and tokens are ready for encoding. On 0 they may already be partly filled and
// should not be used.
int PrepareEncode(const CCommandConverter& codec, const std::string& command,
                  CameraCommandPacket* slots, int slotCount, CommandTableRow& row,
                  TokenList& tokens) {
    if (!slots || slotCount < 1) return 0;
    if (!codec.FindCommand(command, &row) || row.requestKind == KIND_UNUSABLE) return 0;
    if (vorncmd::SplitTokens(command, tokens) == 0) return 0;
    std::memset(&slots[0], 0, sizeof slots[0]);
    return 1;
}

// Returns -1 when the input or command cannot be used, 1 when the reply is already complete, and 0
// when the caller should go on to decode. The command is checked before the answers, so an unknown
// command gives -1 even if nothing was acknowledged. A 0 promises only one acknowledged record,
// not necessarily the first.
int PrepareDecode(const CCommandConverter& codec, const CameraCommandPacket* answers,
                  int answerCount, const std::string& command, CommandTableRow& row,
                  TokenList& tokens, std::string& reply) {
    if (!answers || answerCount < 1) return -1;
    if (!codec.FindCommand(command, &row) || row.answerKind == KIND_UNUSABLE) return -1;
    if (vorncmd::SplitTokens(command, tokens) == 0) return -1;
    if (!CCommandConverter::FirstAck(answers, answerCount)) {
        reply = "ERR000\r\n";
        return 1;
    }
    return 0;
}
