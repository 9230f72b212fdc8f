/*
 * Turns a text command into one request packet and an answer packet back into reply text, both
 * driven by one table. Encode and Decode look the command up with FindRow, split it into tokens
 * and branch on the row's request or answer kind: 0 has no data to handle, 1 to 11 use the typed
 * layouts, 160 to 165 the identity keys, and 176 to 190 code written per command. Answer data
 * starts at byte 8 instead of 6, because a status word follows the packet id. Nothing is
 * remembered between calls, so neither direction depends on the other having run.
 */
#include "FramedCommandConverter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "CommandConverter.h"

namespace {

// The two kinds of a row are independent: ?DAC sends one number (kind 1) and gets two back (kind
// 6). FindRow takes the first row whose text begins the command, so a text that is the start of
// another must stand after it, and the empty end row must stay last.
const tagFRAMED_TABLE_INFO kFramedTable[] = {
    {160, 0, 0x0001, "CIF:DPN", 24},   {161, 0, 0x0001, "CIF:DLN", 24},
    {162, 0, 0x0001, "CIF:DSN", 24},   {163, 0, 0x0001, "CIF:CPN", 24},
    {164, 0, 0x0001, "CIF:CSN", 24},   {176, 0, 0x0002, "COM", 18},
    {177, 0, 0x0003, "PXF", 14},       {178, 0, 0x0004, "BPF", 40},
    {1, 0, 0x0005, "GAN", 8},          {1, 0, 0x0006, "OFS", 8},
    {5, 0, 0x0007, "MCF", 18},         {1, 0, 0x0008, "VCF", 8},
    {181, 0, 0x0009, "RPT", 12},       {182, 0, 0x000A, "SPT", 14},
    {179, 0, 0x000B, "TGM", 18},       {180, 0, 0x000C, "EPM", 20},
    {1, 0, 0x000D, "VCM", 8},          {6, 0, 0x000E, "DAC", 10},
    {6, 0, 0x000F, "GTS", 10},         {1, 0, 0x0010, "GTC", 8},
    {0, 0, 0x0011, "WCP", 6},          {0, 0, 0x0012, "RCP", 6},
    {186, 0, 0x0014, "MSR", 8},        {185, 0, 0x0015, "AOS", 8},
    {183, 0, 0x0016, "EIF", 32},       {184, 0, 0x0017, "CDT", 16},
    {160, 160, 0x0101, "?CIF:DPN", 8}, {161, 161, 0x0101, "?CIF:DLN", 8},
    {162, 162, 0x0101, "?CIF:DSN", 8}, {163, 163, 0x0101, "?CIF:CPN", 8},
    {164, 164, 0x0101, "?CIF:CSN", 8}, {165, 165, 0x0101, "?CIF:CFV", 8},
    {0, 176, 0x0102, "?COM", 6},       {177, 177, 0x0103, "?PXF", 8},
    {0, 178, 0x0104, "?BPF", 6},       {0, 1, 0x0105, "?GAN", 6},
    {0, 1, 0x0106, "?OFS", 6},         {0, 5, 0x0107, "?MCF", 6},
    {0, 1, 0x0108, "?VCF", 6},         {181, 181, 0x0109, "?RPT", 10},
    {182, 182, 0x010A, "?SPT", 12},    {0, 179, 0x010B, "?TGM", 6},
    {0, 180, 0x010C, "?EPM", 6},       {0, 1, 0x010D, "?VCM", 6},
    {1, 6, 0x010E, "?DAC", 8},         {1, 6, 0x010F, "?GTS", 8},
    {0, 1, 0x0110, "?GTC", 6},         {0, 183, 0x0112, "?EIF", 6},
    {184, 184, 0x0113, "?CDT", 8},     {0, 10, 0x0114, "?FPH", 6},
    {0, 10, 0x0115, "?FPV", 6},        {0, 1, 0x0116, "CST", 6},
    {9, 0, 0x1001, "@TIF", 34},        {0, 0, 0x1002, "@WTP", 6},
    {0, 0, 0x1003, "@RTP", 6},         {189, 0, 0x1004, "@TPR", 18},
    {3, 0, 0x1005, "@PID", 12},        {190, 0, 0x1006, "@PAT", 8},
    {1, 0, 0x1007, "@TBV", 8},         {187, 0, 0x1008, "@CCL", 8},
    {1, 0, 0x1009, "@CTP", 8},         {188, 0, 0x100A, "@FAN", 8},
    {0, 0, 0x100B, "@STP", 6},         {0, 9, 0x1101, "@?TIF", 6},
    {0, 189, 0x1102, "@?TPR", 6},      {0, 3, 0x1103, "@?PID", 6},
    {0, 190, 0x1104, "@?PAT", 6},      {0, 1, 0x1105, "@?TBV", 6},
    {0, 187, 0x1106, "@?CCL", 6},      {0, 1, 0x1107, "@?CTP", 6},
    {0, 188, 0x1108, "@?FAN", 6},      {0, 11, 0x1109, "@TMP", 6},
    {0, 8, 0x110A, "@TCV", 6},         {0, 7, 0x110B, "@LDR", 6},
    {255, 255, 0x0000, "", 0},
};

// Lies outside the kind ranges that Encode and Decode handle, so both test for it first and refuse
// a command that no row matches.
constexpr int kEndKind = 255;

// A keyword list: the index of a name is its code.
using Names = std::vector<const char*>;
// The positions in these lists travel in the packets, so a name may be appended but not moved. In
// kDepthNames, for instance, 12B is sent as 2, and a 2 in the answer reads as 12B again.
const Names kFftNames = {"FFT", "FT"};
const Names kPortNames = {"2P", "3P", "4P"};
const Names kSpeedNames = {"HS", "LS"};
const Names kScanNames = {"LN", "IMG"};
const Names kDepthNames = {"8B", "10B", "12B", "14B", "16B"};
const Names kVhNames = {"V", "H"};
const Names kBinNames = {"LPB", "AB", "AE"};
const Names kTriggerNames = {"INSH", "EAST", "ESST", "EALV"};
const Names kPolarityNames = {"P", "N"};
// E is 0 and D is 1 here, the reverse of kDeNames, so the two lists cannot be merged.
const Names kEdNames = {"E", "D"};
const Names kWdNames = {"W", "D"};
const Names kSptNames = {"FTH", "DT", "ADC", "CLP"};
const Names kMsrNames = {"STP", "MON", "ACQ"};
const Names kOffOnNames = {"OFF", "ON"};
const Names kDeNames = {"D", "E"};
// The position is the kind minus 160 and also the number sent at byte 6. CFV, kind 165, has a
// query row only.
const char* const kIdentKeys[] = {"DPN", "DLN", "DSN", "CPN", "CSN", "CFV"};

// Compares the whole word and its case. The -1 for an unknown word is what the encoders test
// before they store a code, since it would otherwise go out as 0xFFFF.
int Code(const Names& names, const std::string& word) {
    for (size_t i = 0; i < names.size(); ++i)
        if (word == names[i]) return static_cast<int>(i);
    return -1;
}

// The reverse of Code. A code outside the list gives an empty string instead of a null pointer, so
// the result can go straight to a %s.
const char* Name(const Names& names, long code) {
    return (code >= 0 && code < static_cast<long>(names.size())) ? names[static_cast<size_t>(code)]
                                                                 : "";
}

// A token that must be a number of digits only, within [lo, hi].
bool Number(const std::string& token, std::int64_t lo, std::int64_t hi, std::int64_t& value) {
    if (token.empty() || !CCommandConverter::DigitsOnly(token)) return false;
    bool ok = false;
    // The value is overwritten even when the range test then fails, so callers must not use it
    // after a false return.
    value = CCommandConverter::ReadNumber(token, &ok);
    return ok && value >= lo && value <= hi;
}

// The arguments pass through C varargs, so each must have exactly the type its format names. That
// is why callers cast to long or unsigned long and pass c_str() instead of a string.
template <typename... Args>
std::string Fmt(const char* format, Args... args) {
    // Longer text is cut to 159 characters. The longest formatted reply, kind 183, needs at most
    // 97: 23 for the first six numbers, 3 for OFF, 60 for the four groups, 5 for the last number
    // and 6 commas.
    char buf[160];
    std::snprintf(buf, sizeof buf, format, args...);
    return std::string(buf);
}

// Typed request kinds 1..11: argument count, packet length, and each field's offset, width
// and signedness.
struct TypedField {
    // Offset in a request; DecodeTyped reads the same field 2 bytes further on.
    int offset;
    int bits;
    bool isSigned;
};
struct TypedLayout {
    int args;
    int length;
    TypedField fields[6];
};
// Indexed by the kind itself, so entry 0 is only a filler. Each length is the 6 header bytes plus
// the field widths: kind 10 has 6 + 4 + 2 = 12. Kind 9 lists no fields because its one argument is
// text, 28 bytes from offset 6, which gives 34.
const TypedLayout kTyped[12] = {
    {0, 6, {}},
    {1, 8, {{6, 16, true}}},
    {2, 10, {{6, 16, true}, {8, 16, true}}},
    {3, 12, {{6, 16, true}, {8, 16, true}, {10, 16, true}}},
    {4, 14, {{6, 16, true}, {8, 16, true}, {10, 16, true}, {12, 16, true}}},
    {6,
     18,
     {{6, 16, true},
      {8, 16, true},
      {10, 16, true},
      {12, 16, true},
      {14, 16, true},
      {16, 16, true}}},
    {2, 10, {{6, 16, true}, {8, 16, false}}},
    {1, 8, {{6, 16, false}}},
    {2, 10, {{6, 16, false}, {8, 16, false}}},
    {1, 34, {}},
    {2, 12, {{6, 32, false}, {10, 16, false}}},
    {3, 18, {{6, 32, true}, {10, 32, true}, {14, 32, true}}},
};

bool FitsTyped(std::int64_t v, const TypedField& f) {
    if (f.isSigned) {
        // For 16 bits this is 32768, so -32768 to 32767 pass. The 64-bit type is needed for 32-bit
        // fields, where it is 2147483648.
        const std::int64_t half = std::int64_t{1} << (f.bits - 1);
        return v >= -half && v < half;
    }
    return CCommandConverter::FitsField(v, f.bits);
}

// Fields are stored as they are checked, so a refusal can leave p half filled. Encode passes a
// local packet and copies it out only on success.
int EncodeTyped(int kind, const TokenList& tokens, FramedCommandPacket& p) {
    const TypedLayout& layout = kTyped[kind];
    const int n = layout.args;
    // The first token is the command word, so n arguments need n + 1 tokens. Further tokens are
    // ignored.
    if (static_cast<int>(tokens.size()) <= n) return 0;
    for (int i = n - 1; i >= 1; --i) {
        const std::string& t = tokens[static_cast<size_t>(i)];
        if (t.empty() || t.find_first_not_of("-0123456789") != std::string::npos) return 0;
    }
    p.Put32(0, static_cast<std::uint32_t>(layout.length));
    // Text is stored as it stands, cut at 28 bytes, and must not reach the number loop below.
    if (kind == 9) {
        p.PutText(6, tokens[1], 28);
        return 1;
    }
    for (int i = 0; i < n; ++i) {
        bool ok = false;
        const std::int64_t v =
            CCommandConverter::ReadNumber(tokens[static_cast<size_t>(i + 1)], &ok);
        const TypedField& f = layout.fields[i];
        // A number that does not fit its field would reach the camera as another value.
        if (!ok || !FitsTyped(v, f)) return 0;
        // Negative values go out in two's complement: -2 is stored as 0xFFFE, which I16 reads back
        // as -2.
        if (f.bits == 16) p.Put16(f.offset, static_cast<unsigned>(v) & 0xFFFF);
        else p.Put32(f.offset, static_cast<std::uint32_t>(v));
    }
    return 1;
}

// Formats the data by kind alone, with every offset 2 higher than in kTyped. A field added or
// widened there needs the same change here, as this switch does not read that table.
std::string DecodeTyped(int kind, const FramedCommandPacket& a) {
    auto i16 = [&](int o) { return static_cast<long>(a.I16(o)); };
    auto u16 = [&](int o) { return static_cast<unsigned long>(a.U16(o)); };
    switch (kind) {
        case 1:
            return Fmt("%ld", i16(8));
        case 2:
            return Fmt("%ld,%ld", i16(8), i16(10));
        case 3:
            return Fmt("%ld,%ld,%ld", i16(8), i16(10), i16(12));
        case 4:
            return Fmt("%ld,%ld,%ld,%ld", i16(8), i16(10), i16(12), i16(14));
        case 5:
            return Fmt("%ld,%ld,%ld,%ld,%ld,%ld", i16(8), i16(10), i16(12), i16(14), i16(16),
                       i16(18));
        case 6:
            return Fmt("%ld,%lu", i16(8), u16(10));
        case 7:
            return Fmt("%lu", u16(8));
        case 8:
            return Fmt("%lu,%lu", u16(8), u16(10));
        case 9:
            // The text may run to the end of the largest answer, 42 - 8 = 34 bytes, or stop at the
            // first zero.
            return a.Text(8, kFramedAnswerMax - 8);
        case 10:
            return Fmt("%lu,%lu", static_cast<unsigned long>(a.U32(8)), u16(12));
        case 11:
            return Fmt("%ld,%ld,%ld", static_cast<long>(a.I32(8)), static_cast<long>(a.I32(12)),
                       static_cast<long>(a.I32(16)));
        default:
            return std::string();
    }
}

// Special request kinds 176..190. Returns 1 and the packet, or 0.
int EncodeSpecial(int kind, const TokenList& t, FramedCommandPacket& p) {
    // Some kinds serve both a command and its query; the query form stops early and sends a
    // shorter packet.
    const bool query = !t[0].empty() && t[0][0] == '?';
    // Counts arguments without the command word, so need(1) guards t[1]. It must come before the
    // matching token is read.
    auto need = [&](size_t n) { return t.size() >= n + 1; };
    auto setLength = [&](int len) { p.Put32(0, static_cast<std::uint32_t>(len)); };
    std::int64_t v = 0;
    switch (kind) {
        case 176: {  // COM
            if (!need(6)) return 0;
            const int c1 = Code(kFftNames, t[1]), c2 = Code(kPortNames, t[2]),
                      c3 = Code(kSpeedNames, t[3]), c4 = Code(kScanNames, t[4]),
                      c6 = Code(kDepthNames, t[6]);
            if (c1 < 0 || c2 < 0 || c3 < 0 || c4 < 0 || c6 < 0) return 0;
            // This argument is sent as the number itself, not as a list position, and only 0, 1
            // and 9 are accepted.
            if (!Number(t[5], 0, 9, v) || (v != 0 && v != 1 && v != 9)) return 0;
            const int codes[6] = {c1, c2, c3, c4, static_cast<int>(v), c6};
            // Six words fill bytes 6 to 17, hence the length 18. FFT, 2P, HS, LN, 0, 12B become 0,
            // 0, 0, 0, 0, 2.
            for (int i = 0; i < 6; ++i) p.Put16(6 + 2 * i, static_cast<unsigned>(codes[i]));
            setLength(18);
            return 1;
        }
        case 177: {  // PXF / ?PXF
            if (!need(1)) return 0;
            const int vh = Code(kVhNames, t[1]);
            if (vh < 0) return 0;
            p.Put16(6, static_cast<unsigned>(vh));
            if (query) {
                setLength(8);
                return 1;
            }
            if (!need(4)) return 0;
            for (int i = 0; i < 3; ++i) {
                // The limit 0x7FFF keeps the value non-negative in a signed word, which is how
                // DecodeSpecial reads these fields.
                if (!Number(t[static_cast<size_t>(2 + i)], 0, 0x7FFF, v)) return 0;
                p.Put16(8 + 2 * i, static_cast<unsigned>(v));
            }
            setLength(14);
            return 1;
        }
        case 178: {  // BPF
            if (!need(2)) return 0;
            const int mode = Code(kBinNames, t[1]);
            if (mode < 0) return 0;
            p.Put16(6, static_cast<unsigned>(mode));
            // The text fills bytes 8 to 39, which makes this the longest request, 40 bytes. Longer
            // text is cut without a refusal.
            p.PutText(8, t[2], 32);
            setLength(40);
            return 1;
        }
        case 179: {  // TGM
            if (!need(5)) return 0;
            const int mode = Code(kTriggerNames, t[1]);
            const int pol = Code(kPolarityNames, t[3]);
            std::int64_t exposure = 0, delay = 0;
            // The last argument must be the word S. It is sent as the 0 at byte 16, and
            // DecodeSpecial turns a 0 in that place back into S.
            if (mode < 0 || pol < 0 || t[5] != "S") return 0;
            // The first number may use 24 bits and so takes a 32-bit field; the second must fit 16
            // bits.
            if (!Number(t[2], 0, 0xFFFFFF, exposure) || !Number(t[4], 0, 0xFFFF, delay)) return 0;
            p.Put16(6, static_cast<unsigned>(mode));
            p.Put32(8, static_cast<std::uint32_t>(exposure));
            p.Put16(12, static_cast<unsigned>(pol));
            p.Put16(14, static_cast<unsigned>(delay));
            p.Put16(16, 0);
            setLength(18);
            return 1;
        }
        // Both numbers may use 24 bits here, so each takes four bytes and the S word moves to byte
        // 18.
        case 180: {  // EPM
            if (!need(5)) return 0;
            const int ed = Code(kEdNames, t[1]);
            const int pol = Code(kPolarityNames, t[2]);
            std::int64_t a = 0, b = 0;
            if (ed < 0 || pol < 0 || t[5] != "S") return 0;
            if (!Number(t[3], 0, 0xFFFFFF, a) || !Number(t[4], 0, 0xFFFFFF, b)) return 0;
            p.Put16(6, static_cast<unsigned>(ed));
            p.Put16(8, static_cast<unsigned>(pol));
            p.Put32(10, static_cast<std::uint32_t>(a));
            p.Put32(14, static_cast<std::uint32_t>(b));
            p.Put16(18, 0);
            setLength(20);
            return 1;
        }
        case 181: {  // RPT / ?RPT
            if (!need(2)) return 0;
            const int wd = Code(kWdNames, t[2]);
            // Only the number 1 is accepted as first argument, so it is stored as a constant
            // below. The query needs just these two arguments; setting a value needs a third, from
            // 0 to 255.
            if (!Number(t[1], 1, 1, v) || wd < 0) return 0;
            p.Put16(6, 1);
            p.Put16(8, static_cast<unsigned>(wd));
            if (query) {
                setLength(10);
                return 1;
            }
            if (!need(3) || !Number(t[3], 0, 255, v)) return 0;
            p.Put16(10, static_cast<unsigned>(v));
            setLength(12);
            return 1;
        }
        // Works like kind 181 with one more name in between, which moves the W or D code to byte
        // 10 and the value to byte 12.
        case 182: {  // SPT / ?SPT
            if (!need(3)) return 0;
            const int item = Code(kSptNames, t[2]);
            const int wd = Code(kWdNames, t[3]);
            if (!Number(t[1], 1, 1, v) || item < 0 || wd < 0) return 0;
            p.Put16(6, 1);
            p.Put16(8, static_cast<unsigned>(item));
            p.Put16(10, static_cast<unsigned>(wd));
            if (query) {
                setLength(12);
                return 1;
            }
            if (!need(4) || !Number(t[4], 0, 255, v)) return 0;
            p.Put16(12, static_cast<unsigned>(v));
            setLength(14);
            return 1;
        }
        case 183: {  // EIF
            // The 24 arguments are six single bytes, ON or OFF, four groups of four bytes and one
            // 16-bit number: 6 + 1 + 16 + 1.
            if (!need(24)) return 0;
            for (int i = 0; i < 6; ++i) {
                if (!Number(t[static_cast<size_t>(1 + i)], 0, 255, v)) return 0;
                // Stored one byte each in the order given, so no byte order applies, unlike the
                // groups below.
                p.bytes[6 + i] = static_cast<std::uint8_t>(v);
            }
            const int onOff = Code(kOffOnNames, t[7]);
            if (onOff < 0) return 0;
            p.Put16(12, static_cast<unsigned>(onOff));
            for (int word = 0; word < 4; ++word) {
                std::uint32_t value = 0;
                for (int i = 0; i < 4; ++i) {
                    if (!Number(t[static_cast<size_t>(8 + 4 * word + i)], 0, 255, v)) return 0;
                    // The first number of a group ends up in the highest byte. 1,2,3,4 becomes
                    // 0x01020304, which Put32 stores as 04 03 02 01; DecodeSpecial shifts the
                    // bytes out again from the top.
                    value = (value << 8) | static_cast<std::uint32_t>(v);
                }
                p.Put32(14 + 4 * word, value);
            }
            if (!Number(t[24], 0, 0xFFFF, v)) return 0;
            p.Put16(30, static_cast<unsigned>(v));
            setLength(32);
            return 1;
        }
        case 184: {  // CDT / ?CDT
            // SGN is the only accepted item and is sent as 0 at byte 6.
            if (!need(1) || t[1] != "SGN") return 0;
            p.Put16(6, 0);
            if (query) {
                setLength(8);
                return 1;
            }
            if (!need(2)) return 0;
            p.PutText(8, t[2], 8);
            setLength(16);
            return 1;
        }
        case 185:  // AOS
            if (!need(1)) return 0;
            // There is no name list here: A is sent as 1 and every other word as 0, without a
            // refusal.
            p.Put16(6, t[1] == "A" ? 1 : 0);
            setLength(8);
            return 1;
        case 186: {  // MSR
            if (!need(1)) return 0;
            const int c = Code(kMsrNames, t[1]);
            if (c < 0) return 0;
            p.Put16(6, static_cast<unsigned>(c));
            setLength(8);
            return 1;
        }
        // Both commands send one OFF or ON word and differ only in the packet id that Encode has
        // already stored.
        case 187:    // @CCL
        case 188: {  // @FAN
            if (!need(1)) return 0;
            const int c = Code(kOffOnNames, t[1]);
            if (c < 0) return 0;
            p.Put16(6, static_cast<unsigned>(c));
            setLength(8);
            return 1;
        }
        case 189: {  // @TPR
            if (!need(6)) return 0;
            const int de = Code(kDeNames, t[1]);
            if (de < 0) return 0;
            p.Put16(6, static_cast<unsigned>(de));
            // The limits go by position: the fourth number must lie in 5 to 30 and the fifth in 60
            // to 300. The five words fill bytes 8 to 17.
            const std::int64_t lo[5] = {10, 10, 10, 5, 60};
            const std::int64_t hi[5] = {60, 60, 60, 30, 300};
            for (int i = 0; i < 5; ++i) {
                if (!Number(t[static_cast<size_t>(2 + i)], lo[i], hi[i], v)) return 0;
                p.Put16(8 + 2 * i, static_cast<unsigned>(v));
            }
            setLength(18);
            return 1;
        }
        case 190: {  // @PAT
            if (!need(1)) return 0;
            const int de = Code(kDeNames, t[1]);
            if (de < 0) return 0;
            p.Put16(6, static_cast<unsigned>(de));
            setLength(8);
            return 1;
        }
        default:
            return 0;
    }
}

// Special answer kinds: the expected packet id and length, and the reply.
int DecodeSpecial(int kind, const FramedCommandPacket& a, std::string& reply) {
    struct Expect {
        int kind;
        unsigned id;
        std::uint32_t length;
    };
    // Each length is the 8 header bytes plus the data, so kind 176 with six words has 8 + 12 = 20.
    // A kind without an entry here is always refused.
    static const Expect kExpect[] = {
        {176, 0x0102, 20}, {177, 0x0103, 16}, {178, 0x0104, 42}, {179, 0x010B, 20},
        {180, 0x010C, 22}, {181, 0x0109, 14}, {182, 0x010A, 16}, {183, 0x0112, 34},
        {184, 0x0113, 18}, {187, 0x1106, 10}, {188, 0x1108, 10}, {189, 0x1102, 20},
        {190, 0x1104, 16},
    };
    const Expect* e = nullptr;
    for (const Expect& x : kExpect)
        if (x.kind == kind) e = &x;
    if (!e || a.Id() != e->id || a.Length() != e->length) return 0;
    auto i16 = [&](int o) { return static_cast<long>(a.I16(o)); };
    auto u16 = [&](int o) { return static_cast<unsigned long>(a.U16(o)); };
    auto u32 = [&](int o) { return static_cast<unsigned long>(a.U32(o)); };
    switch (kind) {
        case 176:
            // A code outside its list leaves its place empty but keeps the commas, so the other
            // values stay in position.
            reply = Fmt("%s,%s,%s,%s,%ld,%s", Name(kFftNames, i16(8)), Name(kPortNames, i16(10)),
                        Name(kSpeedNames, i16(12)), Name(kScanNames, i16(14)), i16(16),
                        Name(kDepthNames, i16(18)));
            return 1;
        case 177: {
            const long vh = i16(8);
            if (vh != 0 && vh != 1) return 0;
            reply = Fmt("%s/%ld,%ld,%ld", vh == 1 ? "H" : "V", i16(10), i16(12), i16(14));
            return 1;
        }
        case 178: {
            const std::string mode = Name(kBinNames, i16(8));
            const std::string text = a.Text(10, 32);
            // The text has to start with the name that the code stands for. The empty test comes
            // first because an empty name would match any text.
            if (mode.empty() || text.compare(0, mode.size(), mode) != 0) return 0;
            reply = text;
            return 1;
        }
        case 179:
            // Offsets are those of the request plus 2. A word other than 0 in the last place gives
            // an empty last part instead of S.
            reply = Fmt("%s,%lu,%s,%lu,%s", Name(kTriggerNames, i16(8)), u32(10),
                        Name(kPolarityNames, i16(14)), u16(16), i16(18) == 0 ? "S" : "");
            return 1;
        case 180:
            reply = Fmt("%s,%s,%lu,%lu,%s", Name(kEdNames, i16(8)), Name(kPolarityNames, i16(10)),
                        u32(12), u32(16), i16(20) == 0 ? "S" : "");
            return 1;
        case 181:
            reply = Fmt("%ld/%s/%ld", i16(8), Name(kWdNames, i16(10)), i16(12));
            return 1;
        case 182:
            reply = Fmt("%ld/%s,%s/%ld", i16(8), Name(kSptNames, i16(10)), Name(kWdNames, i16(12)),
                        i16(14));
            return 1;
        case 183: {
            const long onOff = i16(14);
            if (onOff != 0 && onOff != 1) return 0;
            std::string words[4];
            for (int w = 0; w < 4; ++w) {
                // The groups start at byte 16, after six single bytes at 8 to 13 and the ON or OFF
                // word at 14.
                const std::uint32_t x = a.U32(16 + 4 * w);
                words[w] = Fmt("%u,%u,%u,%u", (x >> 24) & 0xFF, (x >> 16) & 0xFF, (x >> 8) & 0xFF,
                               x & 0xFF);
            }
            const std::string head = Fmt("%u,%u,%u,%u,%u,%u", a.bytes[8], a.bytes[9], a.bytes[10],
                                         a.bytes[11], a.bytes[12], a.bytes[13]);
            reply = Fmt("%s,%s,%s,%s,%s,%s,%lu", head.c_str(), onOff == 1 ? "ON" : "OFF",
                        words[0].c_str(), words[1].c_str(), words[2].c_str(), words[3].c_str(),
                        u16(32));
            return 1;
        }
        case 184:
            if (i16(8) != 0) return 0;
            reply = "SGN," + a.Text(10, 8);
            return 1;
        case 187:
        case 188: {
            const long c = i16(8);
            if (c != 0 && c != 1) return 0;
            reply = c == 1 ? "ON" : "OFF";
            return 1;
        }
        case 189: {
            const long c = i16(8);
            if (c != 0 && c != 1) return 0;
            // The reply uses lower case e and d, although the request takes E and D.
            reply = Fmt("%s,%ld,%ld,%ld,%ld,%ld", c == 1 ? "e" : "d", i16(10), i16(12), i16(14),
                        i16(16), i16(18));
            return 1;
        }
        case 190: {
            const long c = i16(8);
            // With code 0 the reply is just d and the three numbers are left out, though the
            // packet must still have its full 16 bytes.
            if (c == 0) {
                reply = "d";
                return 1;
            }
            if (c != 1) return 0;
            reply = Fmt("%s,%ld,%ld,%ld", "e", i16(10), i16(12), i16(14));
            return 1;
        }
        default:
            return 0;
    }
}

}  // namespace

// ---- packet fields ------------------------------------------------------------------------

std::uint32_t FramedCommandPacket::Length() const { return U32(0); }
unsigned FramedCommandPacket::Id() const { return U16(4); }
// Meaningful for an answer only; in a request these two bytes are the first data.
unsigned FramedCommandPacket::Status() const { return U16(6); }
// Puts the value together byte by byte, so the result depends neither on the byte order of the
// host nor on alignment. The offset is not checked: o + 1 must lie within the 48 bytes.
std::uint16_t FramedCommandPacket::U16(int o) const {
    return static_cast<std::uint16_t>(bytes[o] | (bytes[o + 1] << 8));
}
std::int16_t FramedCommandPacket::I16(int o) const { return static_cast<std::int16_t>(U16(o)); }
// Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would not fit.
std::uint32_t FramedCommandPacket::U32(int o) const {
    return static_cast<std::uint32_t>(bytes[o]) | (static_cast<std::uint32_t>(bytes[o + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[o + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[o + 3]) << 24);
}
std::int32_t FramedCommandPacket::I32(int o) const { return static_cast<std::int32_t>(U32(o)); }
std::string FramedCommandPacket::Text(int offset, int maxBytes) const {
    std::string text;
    // Stops at the end of the buffer as well, whatever maxBytes says.
    for (int i = 0; i < maxBytes && offset + i < static_cast<int>(sizeof bytes); ++i) {
        const char c = static_cast<char>(bytes[offset + i]);
        if (c == '\0') break;
        text += c;
    }
    return text;
}
void FramedCommandPacket::Put16(int o, unsigned value) {
    bytes[o] = static_cast<std::uint8_t>(value);
    bytes[o + 1] = static_cast<std::uint8_t>(value >> 8);
}
void FramedCommandPacket::Put32(int o, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[o + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
// Clears the whole field first, so no older bytes remain behind a short text. A text that fills
// the field gets no closing zero: 20 characters in a 16-byte field leave the first 16.
void FramedCommandPacket::PutText(int offset, const std::string& text, int fieldBytes) {
    std::memset(bytes + offset, 0, static_cast<size_t>(fieldBytes));
    std::memcpy(bytes + offset, text.data(),
                std::min(text.size(), static_cast<size_t>(fieldBytes)));
}

// ---- codec --------------------------------------------------------------------------------

CFramedConverterBase::~CFramedConverterBase() = default;

CFramedCommandConverter::CFramedCommandConverter()
    : m_table(std::begin(kFramedTable), std::end(kFramedTable)) {}

CFramedCommandConverter::~CFramedCommandConverter() = default;

// Only the start of the command is compared, so arguments may follow. The empty text of the end
// row matches everything, which ends the search. The reference points into m_table and is valid as
// long as the converter lives.
const tagFRAMED_TABLE_INFO& CFramedCommandConverter::FindRow(const std::string& command) const {
    const std::string upper = CCommandConverter::Upper(command);
    for (const tagFRAMED_TABLE_INFO& row : m_table)
        if (upper.compare(0, std::strlen(row.text), row.text) == 0) return row;
    return m_table.back();
}

int CFramedCommandConverter::GetPacketLength(const std::string& command) const {
    return FindRow(command).length;
}

int CFramedCommandConverter::Encode(const std::string& command, FramedCommandPacket* packet,
                                    int packetCount) const {
    if (!packet || packetCount != 1) return 0;
    const tagFRAMED_TABLE_INFO& row = FindRow(command);
    if (row.requestKind == kEndKind) return 0;
    TokenList tokens;
    if (vorncmd::SplitTokens(command, tokens) == 0) return 0;
    // Built locally and zeroed, so padding is 0 and the caller's packet stays unchanged when the
    // command is refused.
    FramedCommandPacket p{};
    // The length from the table stands for kinds 0 and 160 to 165; the typed and special encoders
    // set their own.
    p.Put32(0, static_cast<std::uint32_t>(row.length));
    p.Put16(4, row.packetId);
    const int kind = row.requestKind;
    int ok = 0;
    if (kind == 0) {
        ok = 1;
    } else if (kind >= 1 && kind <= 11) {
        ok = EncodeTyped(kind, tokens, p);
    } else if (kind >= 160 && kind <= 165) {
        const char* key = kIdentKeys[kind - 160];
        if (tokens[0][0] == '?') {
            // FindRow also matches a longer word that merely begins with the key, so the token
            // itself has to be equal.
            ok = tokens.size() >= 2 && tokens[1] == key;
            p.Put16(6, static_cast<unsigned>(kind - 160));
        } else {
            ok = tokens.size() >= 3 && tokens[1] == key;
            p.Put16(6, static_cast<unsigned>(kind - 160));
            // Sixteen bytes from offset 8 give the 24 bytes stated in the table; the query form
            // ends after the key number, at 8.
            if (ok) p.PutText(8, tokens[2], 16);
        }
    } else if (kind >= 176 && kind <= 190) {
        ok = EncodeSpecial(kind, tokens, p);
    }
    if (!ok) return 0;
    *packet = p;
    return 1;
}

int CFramedCommandConverter::Decode(const FramedCommandPacket* answer, int answerCount,
                                    const std::string& command, std::string& reply) const {
    if (!answer || answerCount != 1) return 0;
    const tagFRAMED_TABLE_INFO& row = FindRow(command);
    if (row.answerKind == kEndKind) return 0;
    TokenList tokens;
    if (vorncmd::SplitTokens(command, tokens) == 0) return 0;
    // The status is judged before the data. A busy or error status is still a readable answer and
    // returns 1 with its text, where the error number is the status minus 128, so 134 gives
    // ERR006. An unknown status returns 0 and leaves the reply unchanged.
    switch (answer->Status()) {
        case 0:
            break;
        case 1:
            reply = "BSY";
            return 1;
        case 128:
            reply = "ERR000";
            return 1;
        case 130:
            reply = "ERR002";
            return 1;
        case 134:
            reply = "ERR006";
            return 1;
        case 135:
            reply = "ERR007";
            return 1;
        case 136:
            reply = "ERR008";
            return 1;
        case 137:
            reply = "ERR009";
            return 1;
        default:
            return 0;
    }
    const int kind = row.answerKind;
    if (kind == 0) {
        reply = "ACK";
        return 1;
    }
    if (kind >= 1 && kind <= 11) {
        reply = DecodeTyped(kind, *answer);
        return 1;
    }
    if (kind >= 160 && kind <= 165) {
        // The answer repeats the key number, so the text of one key cannot be reported for
        // another. A good answer for kind 160 reads DPN/ and then the text.
        if (answer->Id() == 0x0101 && answer->I16(8) == kind - 160) {
            reply =
                std::string(kIdentKeys[kind - 160]) + "/" + answer->Text(10, kFramedAnswerMax - 10);
            return 1;
        }
    } else if ((kind >= 176 && kind <= 184) || (kind >= 187 && kind <= 190)) {
        std::string text;
        if (DecodeSpecial(kind, *answer, text)) {
            reply = text;
            return 1;
        }
    }
    reply = "ERR";
    return 0;
}

// The entries stand in the order of kTriggerNames, so the index of an entry is also the code that
// TGM sends for it. Clearing first lets the list be built again without duplicates.
int CFramedCommandConverter::BuildTriggerList(std::vector<tagTRIGGER_TYPE_INFO>& list) const {
    list.clear();
    list.push_back({"Int. (Shutter)", "INSH", {1, 0, 0, 0}});
    list.push_back({"Ext. (Async. Start)", "EAST", {1, 1, 1, 1}});
    list.push_back({"Ext. (Sync. Start)", "ESST", {1, 1, 1, 1}});
    list.push_back({"Ext. (Sync. Level)", "EALV", {0, 1, 1, 1}});
    return 1;
}
