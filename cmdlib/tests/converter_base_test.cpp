// The converter base: splitting, typed packing and formatting, binary digits, the
// identification encoders and decoders and the shared encode and decode rules, driven through
// a small family codec built on the base the way every family codec is.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CommandConverter.h"
#include "shared_rules_codec.h"

namespace {

using Bytes = std::vector<int>;

// Drives the converter base both through a small family codec and through direct calls of its
// static packers and decoders. EncodeWith and DecodeWith build a fresh codec per call, so no test
// depends on another, and records are compared as plain lists of byte values. A record holds a
// count byte, a code byte and then the parameters. The count covers itself and the code, so a
// record without parameters starts with 2. In answers the code byte is 6 for accepted and 21 for
// refused.
Bytes RecordBytes(const CameraCommandPacket& r, int n = 9) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&r);
    return Bytes(p, p + n);
}

// The reverse of RecordBytes. A short list leaves the remaining bytes zero, so a test can give
// just {2, 6}, and values past the ninth are ignored.
CameraCommandPacket Record(const Bytes& b) {
    CameraCommandPacket r{};
    for (size_t i = 0; i < b.size() && i < 9; ++i)
        reinterpret_cast<std::uint8_t*>(&r)[i] = static_cast<std::uint8_t>(b[i]);
    return r;
}

// A family with a few rows of each shared kind, following the shared encode and decode rules.
const tagCOMMAND_TABLE_INFO kFixtureTable[] = {
    {1, 0, 10, "TGM"},          {0, 1, 11, "?TGM"},       {4, 0, 12, "EXP"},
    {0, 4, 13, "?EXP"},         {3, 0, 14, "SET3"},       {26, 0, 0x40, "CIF:CPN"},
    {26, 26, 0x41, "?CIF:CPN"}, {27, 0, 0x42, "CIF:CSN"}, {22, 22, 0x44, "?CIF:CSN1"},
    {27, 27, 0x43, "?CIF:CSN"}, {28, 0, 0x45, "CIF:CFV"}, {28, 28, 0x46, "?CIF:CFV"},
    {29, 0, 0x47, "CIF:CUV"},   {19, 0, 0x48, "CIF2"},    {17, 0, 0x49, "CIF0"},
    {18, 0, 0x4A, "CIF1"},      {22, 0, 0x4B, "CIF5"},    {17, 17, 0x4C, "CIF:X1"},
    {16, 16, 0x4D, "NOPE"},     {0, 0, 0, nullptr},       {0, 0, 0, "AFTER-END"},
};

// Supplies a table, the record counts and empty lists; the encode and decode rules under test come
// from the base class. Each row of the table reads request kind, answer kind, code and text.
class FixtureFamily : public codec_test::SharedRulesCodec {
public:
    FixtureFamily() { BuildCommandTable(kFixtureTable); }

    int GetRecordCount(const std::string& command) override {
        // The count follows from the request kind of the matched row. A command that matches no
        // row gives 0, which tells the caller there is nothing to send.
        CommandTableRow row;
        if (!FindCommand(command, &row)) return 0;
        if (row.requestKind == KIND_CPN) return 3;
        if (row.requestKind == KIND_CSN || row.requestKind == KIND_CFV) return 2;
        return 1;
    }
    int BuildTriggerList(int, std::vector<tagTRIGGER_TYPE_INFO>& list) override {
        list.clear();
        return 1;
    }
    int BuildSensorList(int, std::vector<tagSENSOR_TYPE_INFO>& list) override {
        list.clear();
        return 1;
    }
};

// Keeps the slots together with the result, so a test can also see which slots an encoder left at
// zero.
struct Encoded {
    int result;
    std::vector<Bytes> slots;
};

// The slot count is the caller's, not that of GetRecordCount, so tests can offer too few slots and
// expect a refusal. Five bytes show the count, the code and three parameters; a test passes 9 to
// see the whole record.
Encoded EncodeWith(const std::string& command, int slotCount, int bytesPerRecord = 5) {
    FixtureFamily codec;
    std::vector<CameraCommandPacket> slots(static_cast<size_t>(slotCount), CameraCommandPacket{});
    Encoded e;
    e.result = codec.Encode(command, slots.data(), slotCount);
    for (const auto& s : slots) e.slots.push_back(RecordBytes(s, bytesPerRecord));
    return e;
}

std::string DecodeWith(const std::string& command, const std::vector<Bytes>& answers,
                       int* result = nullptr) {
    FixtureFamily codec;
    std::vector<CameraCommandPacket> records;
    for (const Bytes& b : answers) records.push_back(Record(b));
    // A start value that is no valid reply, so a decoder that writes nothing is noticed.
    std::string reply = "untouched";
    const int r = codec.Decode(records.data(), static_cast<int>(records.size()), command, reply);
    if (result) *result = r;
    return reply;
}

// Commands and replies alike.
TEST(SplitTokens, SplitsAtEverySeparatorAndDropsOnlyAnEmptyLastToken) {
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"TGM:E,1", {"TGM", "E", "1"}},
        {"?CIF:CPN", {"?CIF", "CPN"}},
        {"A,,B", {"A", "", "B"}},
        {"A,", {"A"}},
        {"A/B;C", {"A", "B", "C"}},
        {":X", {"", "X"}},
        {"", {}},
        {",", {""}},
        {"LPB/F&N", {"LPB", "F&N"}},
        {"1:2;3/4,5", {"1", "2", "3", "4", "5"}},
    };
    for (const Case& c : cases) {
        // Starts with an old token to show that the list is replaced and not appended to.
        TokenList tokens = {"stale"};
        // An empty token is kept when a separator follows it and dropped at the end of the text:
        // "A,,B" gives three tokens, "A," gives one, and "," gives a single empty one.
        EXPECT_EQ(vorncmd::SplitTokens(c.text, tokens), static_cast<int>(c.tokens.size()))
            << c.text;
        EXPECT_EQ(tokens, c.tokens) << c.text;
    }
}

TEST(ParseArguments, LaysOutEachTypedKind) {
    struct Case {
        int kind;
        std::vector<std::string> tokens;
        // The count is 2 plus the parameter bytes, and wider values go low byte first. For kind 4,
        // 70000 is 0x011170, so the bytes are 70 11 01 and the count is 5.
        Bytes record;  // count, code (kept at 0x77), params
    } cases[] = {
        {0, {"X"}, {2, 0x77, 0, 0, 0, 0, 0, 0, 0}},
        {1, {"X", "5"}, {3, 0x77, 5, 0, 0, 0, 0, 0, 0}},
        {2, {"X", "4660"}, {4, 0x77, 0x34, 0x12, 0, 0, 0, 0, 0}},
        {3, {"X", "1", "2"}, {4, 0x77, 1, 2, 0, 0, 0, 0, 0}},
        {4, {"X", "70000"}, {5, 0x77, 0x70, 0x11, 0x01, 0, 0, 0, 0}},
        {5, {"X", "1", "515"}, {5, 0x77, 1, 3, 2, 0, 0, 0, 0}},
        {6, {"X", "515", "9"}, {5, 0x77, 3, 2, 9, 0, 0, 0, 0}},
        {7, {"X", "1", "2", "3"}, {5, 0x77, 1, 2, 3, 0, 0, 0, 0}},
        {8, {"X", "1", "2", "772", "1286"}, {8, 0x77, 1, 2, 4, 3, 6, 5, 0}},
        {9, {"X", "1", "2", "3", "1029"}, {7, 0x77, 1, 2, 3, 5, 4, 0, 0}},
        {10, {"X", "1", "2", "3", "4", "5", "6"}, {8, 0x77, 1, 2, 3, 4, 5, 6, 0}},
        {11, {"X", "258", "772", "1286", "9"}, {9, 0x77, 2, 1, 4, 3, 6, 5, 9}},
        {13, {"X", "1", "2", "772"}, {6, 0x77, 1, 2, 4, 3, 0, 0, 0}},
        {14, {"X", "1", "2", "3", "4", "5"}, {7, 0x77, 1, 2, 3, 4, 5, 0, 0}},
        {1, {"X", "-1"}, {3, 0x77, 0xFF, 0, 0, 0, 0, 0, 0}},
        {3, {"X", "2", "A"}, {4, 0x77, 2, 0, 0, 0, 0, 0, 0}},  // the last argument is not checked
    };
    for (const Case& c : cases) {
        CameraCommandPacket slot{};
        // Preset to show that ParseArguments fills the count and the parameters but leaves the
        // code to its caller.
        slot.code = 0x77;
        ASSERT_EQ(CCommandConverter::ParseArguments(c.kind, &slot, &c.tokens), 1)
            << "kind " << c.kind;
        EXPECT_EQ(RecordBytes(slot), c.record) << "kind " << c.kind;
    }
}

TEST(ParseArguments, RefusesBadKindsMissingTokensAndNumbersThatDoNotFit) {
    struct Case {
        int kind;
        std::vector<std::string> tokens;
    } cases[] = {
        {12, {"X", "1", "2"}},  // kind 12 is never packed
        {15, {"X", "1"}},       // unknown kind
        {-1, {"X"}},
        {3, {"X", "1"}},       // too few tokens
        {3, {"X", "A", "2"}},  // token 1 not numeric
        {3, {"X", "", "2"}},   // token 1 empty
        {1, {"X", "256"}},     // does not fit 8 bits
        {1, {"X", "-129"}},
        {2, {"X", "65536"}},        // does not fit 16 bits
        {4, {"X", "16777216"}},     // does not fit 24 bits
        {4, {"X", "99999999999"}},  // does not fit 32 bits
    };
    for (const Case& c : cases) {
        CameraCommandPacket slot{};
        std::memset(&slot, 0xEE, sizeof slot);
        EXPECT_EQ(CCommandConverter::ParseArguments(c.kind, &slot, &c.tokens), 0)
            << "kind " << c.kind;
    }
    TokenList tokens = {"X", "1"};
    CameraCommandPacket slot{};
    EXPECT_EQ(CCommandConverter::ParseArguments(1, nullptr, &tokens), 0);
    EXPECT_EQ(CCommandConverter::ParseArguments(1, &slot, nullptr), 0);
    // The largest value that 24 bits hold, 0xFFFFFF. One more, 16777216, is in the refused cases
    // above.
    TokenList edge = {"X", "16777215"};
    EXPECT_EQ(CCommandConverter::ParseArguments(4, &slot, &edge), 1);
}

TEST(FormatArguments, FormatsEachKindUnsigned) {
    // The first parameter is 0xFF so that a signed reading would show as -1. For kind 2 it joins
    // the next byte as 255 + 2 * 256 = 767, and for kind 4 a third byte adds 3 * 65536, giving
    // 197375.
    const CameraCommandPacket r = Record({9, 6, 0xFF, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07});
    struct Case {
        int kind;
        const char* text;
    } cases[] = {
        {1, "255"},
        {2, "767"},
        {3, "255,2"},
        {4, "197375"},
        {5, "255,770"},
        {6, "767,3"},
        {7, "255,2,3"},
        {8, "255,2,1027,1541"},
        {9, "255,2,3,1284"},
        {10, "255,2,3,4,5,6"},
        {11, "767,1027,1541,7"},
        {12, "767,1027"},
        {13, "255,2,1027"},
        {14, "255,2,3,4,5"},
        {15, "255,2,3,4"},
    };
    for (const Case& c : cases) {
        std::string text = "old";
        ASSERT_EQ(CCommandConverter::FormatArguments(c.kind, &r, text), 1) << c.kind;
        EXPECT_EQ(text, c.text) << "kind " << c.kind;
    }
    std::string text = "old";
    // Kind 0 carries no values, so the call succeeds and leaves the text alone. A caller that
    // needs an empty text has to clear it beforehand.
    EXPECT_EQ(CCommandConverter::FormatArguments(0, &r, text), 1);
    EXPECT_EQ(text, "old");
    // Kind 15 is the last one formatted. Kind 12 can be formatted too, although ParseArguments
    // refuses to pack it.
    EXPECT_EQ(CCommandConverter::FormatArguments(16, &r, text), 0);
    EXPECT_EQ(CCommandConverter::FormatArguments(1, nullptr, text), 0);
}

TEST(BinaryDigits, PadsToWidthAndSaturates) {
    EXPECT_EQ(CCommandConverter::BinaryDigits(5, 4), "0101");
    // A value too large for the width becomes all ones and is not cut to its low digits: 40 is
    // 101000, and cutting would give 1000.
    EXPECT_EQ(CCommandConverter::BinaryDigits(40, 4), "1111");
    EXPECT_EQ(CCommandConverter::BinaryDigits(1023, 11), "01111111111");
    EXPECT_EQ(CCommandConverter::BinaryDigits(3000, 11), "11111111111");
    EXPECT_EQ(CCommandConverter::BinaryDigits(0, 3), "000");
    EXPECT_EQ(CCommandConverter::BinaryDigits(0x285, 11), "01010000101");
}

TEST(CommandTable, KeepsRowsBeforeTheEndRowUpperCasedAndMatchesPrefixesInOrder) {
    FixtureFamily codec;
    // The 19 rows before the null text. That row ends the table, so the row behind it is not taken
    // over and cannot be found below.
    EXPECT_EQ(codec.Table().size(), 19u);
    CommandTableRow row;
    // The row for "?CIF:CSN1" stands before "?CIF:CSN" in the table. In the other order the
    // shorter text would match first and this lookup would return 0x43.
    ASSERT_EQ(codec.FindCommand("?cif:csn1", &row), 1);
    EXPECT_EQ(row.code, 0x44);
    ASSERT_EQ(codec.FindCommand("?CIF:CSN", &row), 1);
    EXPECT_EQ(row.code, 0x43);
    ASSERT_EQ(codec.FindCommand("CIF:CPN1,K4712", &row), 1);  // the first matching row wins
    EXPECT_EQ(row.code, 0x40);
    ASSERT_EQ(codec.FindCommand("tgm:1", &row), 1);
    EXPECT_EQ(row.code, 10);
    EXPECT_EQ(codec.FindCommand("AFTER-END", &row), 0);
    EXPECT_EQ(codec.FindCommand("ZZZ", &row), 0);
}

TEST(SharedEncode, TypedRowsAndTheirErrors) {
    Encoded e = EncodeWith("TGM:1", 1);
    EXPECT_EQ(e.result, 1);
    // Count 3 for one parameter byte, then the row's code 10 and the value.
    EXPECT_EQ(e.slots[0], (Bytes{3, 10, 1, 0, 0}));
    e = EncodeWith("tgm:1\r", 1);  // lookup upper-cases its own copy only
    EXPECT_EQ(e.result, 1);
    EXPECT_EQ(EncodeWith("TGM", 1).result, 0);   // argument missing
    EXPECT_EQ(EncodeWith("NOPE", 1).result, 0);  // kind 16
    EXPECT_EQ(EncodeWith("ZZZ", 1).result, 0);   // no row
    // Kind 4 packs three bytes, so the first value above 24 bits makes the whole command fail
    // instead of being cut.
    EXPECT_EQ(EncodeWith("EXP:16777216", 1).result, 0);
    e = EncodeWith("?TGM", 1);
    EXPECT_EQ(e.slots[0], (Bytes{2, 11, 0, 0, 0}));
}

TEST(SharedDecode, AckTypedErrorsAndLineEnd) {
    EXPECT_EQ(DecodeWith("?TGM", {{3, 6, 5, 0, 0}}), "5\r\n");
    EXPECT_EQ(DecodeWith("TGM:1", {{2, 6, 0, 0, 0}}), "ACK\r\n");
    // A refusal is a decoded result like any other: the reply is ERR000 and, as with the other
    // replies, the line end is added.
    EXPECT_EQ(DecodeWith("?TGM", {{2, 21, 0, 0, 0}}), "ERR000\r\n");
    // With every part refused nothing is left to assemble, so the reply is the plain refusal and
    // not an empty number.
    EXPECT_EQ(DecodeWith("?CIF:CPN", {{2, 21}, {2, 21}, {2, 21}}), "ERR000\r\n");
    EXPECT_EQ(DecodeWith("?EXP", {{5, 6, 0x70, 0x11, 0x01}}), "70000\r\n");
    // Preset to -1 so that the 0 checked below must come from Decode. Kind 16 and an unknown
    // command both make it fail outright, without an ERR reply being expected.
    int result = -1;
    DecodeWith("NOPE", {{2, 6}}, &result);
    EXPECT_EQ(result, 0);
    DecodeWith("ZZZ", {{2, 6}}, &result);
    EXPECT_EQ(result, 0);
}

TEST(ProductNumber, EncodesWholeAndPartsWithTheirCodes) {
    Encoded e = EncodeWith("CIF:CPN,K4712-01", 2);
    EXPECT_EQ(e.result, 1);
    // The letter is followed by 4712 = 0x1268, low byte first. The combined command uses the fixed
    // codes 0x10 and 0x7E for its two parts, not the row's own 0x40.
    EXPECT_EQ(e.slots[0], (Bytes{5, 0x10, 0x4B, 0x68, 0x12}));
    // The first parameter is the fifth digit of the number. K4712 has none, so 10, which is no
    // digit, takes its place, followed by the dash and the number 1.
    EXPECT_EQ(e.slots[1], (Bytes{5, 0x7E, 0x0A, 0x2D, 0x01}));
    e = EncodeWith("CIF:CPN,K21372-01", 2);
    // A five-digit number is split: 2137 = 0x0859 goes into the first record and the last digit,
    // 2, into the second.
    EXPECT_EQ(e.slots[0], (Bytes{5, 0x10, 'K', 0x59, 0x08}));  // 2137
    EXPECT_EQ(e.slots[1], (Bytes{5, 0x7E, 2, '-', 1}));
    // The whole number needs two records, so a single slot is refused.
    EXPECT_EQ(EncodeWith("CIF:CPN,K4712-01", 1).result, 0);
    // The first part alone has room for four digits. The fifth belongs to the second part, so it
    // is refused here and not dropped.
    EXPECT_EQ(EncodeWith("CIF:CPN1,K12345", 1).result, 0);  // five digits
    EXPECT_EQ(EncodeWith("CIF:CPN1,4712", 1).result, 0);    // no letter
    EXPECT_EQ(EncodeWith("CIF:CPN", 2).result, 0);          // no value
    e = EncodeWith("CIF0,k4712", 1);                        // the value is upper-cased
    EXPECT_EQ(e.result, 1);
    // A single-part row such as CIF0 sends its own table code, 0x49, unlike the CIF:CPN forms.
    EXPECT_EQ(e.slots[0], (Bytes{5, 0x49, 0x4B, 0x68, 0x12}));
    e = EncodeWith("CIF:CPN1,K4712", 2);  // the combined row's first-part code
    EXPECT_EQ(e.slots[0], (Bytes{5, 0x10, 0x4B, 0x68, 0x12}));
    e = EncodeWith("CIF:CPN2,-01", 2);
    EXPECT_EQ(e.slots[0], (Bytes{5, 0x7E, 10, '-', 1}));
    // A digit without a suffix leaves the dash and the number at zero.
    e = EncodeWith("CIF:CPN2,3", 2);
    EXPECT_EQ(e.slots[0], (Bytes{5, 0x7E, 3, 0, 0}));
    e = EncodeWith("?CIF:CPN", 3);
    // The first two query codes are the setting codes with the top bit set: 0x10 becomes 0x90 and
    // 0x7E becomes 0xFE. The third record asks for the closing letter.
    EXPECT_EQ(e.slots[0], (Bytes{2, 0x90, 0, 0, 0}));
    EXPECT_EQ(e.slots[1], (Bytes{2, 0xFE, 0, 0, 0}));
    EXPECT_EQ(e.slots[2], (Bytes{2, 0xFB, 0, 0, 0}));
}

TEST(ProductNumber, DecodesWholeNumberFromThreeAnswers) {
    // The answers are joined in order: letter and four digits, then fifth digit and suffix, then
    // the closing letter. The 0x0A in the second answer means no fifth digit, so nothing is
    // printed for it.
    EXPECT_EQ(DecodeWith("?CIF:CPN",
                         {{5, 6, 0x4B, 0x68, 0x12}, {5, 6, 0x0A, 0x2D, 0x01}, {5, 6, 0x58, 0, 0}}),
              "CPN/K4712-01X\r\n");
    // Refused second and third answers are left out even though they carry bytes, and the first
    // part still gives a usable reply.
    EXPECT_EQ(
        DecodeWith("?CIF:CPN",
                   {{5, 6, 0x4B, 0x68, 0x12}, {5, 21, 0x0A, 0x2D, 0x01}, {5, 21, 0x58, 0, 0}}),
        "CPN/K4712\r\n");
    // 0x0855 is 2133, and the digit 2 from the second answer follows it directly, giving K21332.
    EXPECT_EQ(DecodeWith("?CIF:CPN",
                         {{5, 6, 0x4B, 0x55, 0x08}, {5, 6, 0x02, 0x2D, 0x01}, {5, 6, 0x58, 0, 0}}),
              "CPN/K21332-01X\r\n");
    EXPECT_EQ(DecodeWith("?CIF:CPN", {{5, 6, 0x4B, 0x68, 0x12}}),
              "ERR001\r\n");  // needs two answers
}

TEST(SerialNumber, EncodesPrefixAndNumber) {
    Encoded e = EncodeWith("CIF:CSN,12AB34567", 2, 9);
    EXPECT_EQ(e.result, 1);
    // The leading number 12 and the two letters form the first record. The digits after the
    // letters go into the second as three bytes: 34567 = 0x8707 gives 07 87 00.
    EXPECT_EQ(e.slots[0], (Bytes{5, 0x7D, 0x0C, 0x41, 0x42, 0, 0, 0, 0}));
    EXPECT_EQ(e.slots[1], (Bytes{5, 0x11, 0x07, 0x87, 0x00, 0x00, 0, 0, 0}));
    e = EncodeWith("CIF:CSN,34567", 2, 9);
    EXPECT_EQ(e.result, 1);
    // Without a prefix the first slot stays zero and the number keeps its place in the second. A
    // count byte of 0 marks a slot that was not filled.
    EXPECT_EQ(e.slots[0], (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(e.slots[1], (Bytes{5, 0x11, 0x07, 0x87, 0x00, 0x00, 0, 0, 0}));
    e = EncodeWith("CIF:CSN,1AB5", 2);
    EXPECT_EQ(e.slots[0], (Bytes{5, 0x7D, 1, 'A', 'B'}));
    EXPECT_EQ(e.slots[1], (Bytes{5, 0x11, 5, 0, 0}));
    EXPECT_EQ(EncodeWith("CIF:CSN", 2).result, 0);
    EXPECT_EQ(EncodeWith("CIF:CSN,12AB34567", 1).result, 0);
    EXPECT_EQ(EncodeWith("CIF:CSN1,12", 1).result, 0);  // digits without a letter
    e = EncodeWith("CIF5", 1);
    // Unlike CIF:CSN, which is refused without a value, CIF5 goes out with count 5 and zero
    // parameters.
    EXPECT_EQ(e.result, 1);
    EXPECT_EQ(e.slots[0], (Bytes{5, 0x4B, 0, 0, 0}));
    e = EncodeWith("CIF1,16777215", 1);
    EXPECT_EQ(e.result, 1);
    // The largest number that the three parameter bytes can hold.
    EXPECT_EQ(e.slots[0], (Bytes{5, 0x4A, 0xFF, 0xFF, 0xFF}));
    // A number that the record cannot carry is refused, not sent as another number.
    EXPECT_EQ(EncodeWith("CIF1,16777216", 1).result, 0);
    EXPECT_EQ(EncodeWith("CIF:CSN,12AB99999999999", 2).result, 0);
    EXPECT_EQ(EncodeWith("CIF1,12X", 1).result, 0);
}

TEST(SerialNumber, CombinedCodesOverrideTheRow) {
    CommandTableRow row{18, 18, 0x33, "CIF:CSN"};
    TokenList tokens = {"CIF", "CSN", "12AB34567"};
    CameraCommandPacket slots[2]{};
    // The prefix code comes first, then the number code. They apply to the combined command, so a
    // family can use its own pair in place of 0x7D and 0x11.
    const tagSERIAL_CODES codes{125, 118};
    ASSERT_EQ(CCommandConverter::EncodeSerialNumber(row, tokens, slots, 2, &codes), 1);
    EXPECT_EQ(RecordBytes(slots[0], 2), (Bytes{5, 125}));
    EXPECT_EQ(RecordBytes(slots[1], 2), (Bytes{5, 118}));
    TokenList single = {"CIF", "CSN1", "12AB"};
    ASSERT_EQ(CCommandConverter::EncodeSerialNumber(row, single, slots, 2, &codes), 1);
    // CSN1 writes one part, so it takes the row's code 0x33 even though a pair of codes was passed
    // in.
    EXPECT_EQ(RecordBytes(slots[0], 2), (Bytes{5, 0x33}));
}

TEST(SerialNumber, Decodes) {
    EXPECT_EQ(DecodeWith("?CIF:CSN", {{5, 6, 0x0C, 0x41, 0x42}, {5, 6, 0x07, 0x87, 0x00}}),
              "CSN/12AB34567\r\n");
    // The prefix is optional: if its answer is refused, the bare number is the reply.
    EXPECT_EQ(DecodeWith("?CIF:CSN", {{5, 21, 0x0C, 0x41, 0x42}, {5, 6, 0x07, 0x87, 0x00}}),
              "CSN/34567\r\n");
    // The number is not optional. Without it the reply is an error, although the prefix was
    // answered.
    EXPECT_EQ(DecodeWith("?CIF:CSN", {{5, 6, 0x0C, 0x41, 0x42}, {5, 21, 0x07, 0x87, 0x00}}),
              "ERR001\r\n");
    // Without a letter the prefix counts as empty, and the 12 in the first byte is not printed.
    // One letter is enough to print it, as the next case shows.
    EXPECT_EQ(DecodeWith("?CIF:CSN1", {{5, 6, 0x0C, 0, 0}}), "CSN1/\r\n");
    EXPECT_EQ(DecodeWith("?CIF:CSN1", {{5, 6, 0x0C, 'A', 0}}), "CSN1/12A\r\n");
}

TEST(FirmwareVersion, EncodesSinglesAndBoth) {
    Encoded e = EncodeWith("CIF2,V1.23C", 1);
    EXPECT_EQ(e.result, 1);
    // Each digit of the version has its own byte. The final letter is not sent; it tells the two
    // kinds of version apart.
    EXPECT_EQ(e.slots[0], (Bytes{5, 0x48, 1, 2, 3}));
    EXPECT_EQ(EncodeWith("CIF2,1.23F", 1).result, 1);  // second character "."
    EXPECT_EQ(EncodeWith("CIF2,V1.2", 1).result, 0);   // too short
    // Two versions need two records, so a single slot refuses the command and does not send half
    // of it.
    EXPECT_EQ(EncodeWith("CIF:CFV,V1.23C_V4.56F", 1).result, 0);
    e = EncodeWith("CIF:CFV,V1.23C_V4.56F", 2);
    EXPECT_EQ(e.result, 1);
    // The C version goes out with code 0x12 and the F version with 0x13, again in place of the
    // row's code. The queries below use 0x92 and 0x93.
    EXPECT_EQ(e.slots[0], (Bytes{5, 0x12, 1, 2, 3}));
    EXPECT_EQ(e.slots[1], (Bytes{5, 0x13, 4, 5, 6}));
    EXPECT_EQ(EncodeWith("CIF:CFV,V1.23X", 2).result, 0);
    e = EncodeWith("CIF:CFV,V1.23C", 2);
    EXPECT_EQ(e.result, 1);
    // With the C version alone the second slot is left unfilled, and the command still succeeds.
    EXPECT_EQ(e.slots[1], (Bytes{0, 0, 0, 0, 0}));
    e = EncodeWith("?CIF:CFV", 2);
    EXPECT_EQ(e.slots[0], (Bytes{2, 0x92, 0, 0, 0}));
    EXPECT_EQ(e.slots[1], (Bytes{2, 0x93, 0, 0, 0}));

    const CommandTableRow row{19, 19, 0x21, "CIF"};
    CameraCommandPacket slot{};
    // The row's kind would allow a single version, but the name is checked as well, and these two
    // names are refused.
    for (const char* bad : {"CFV3", "CIF6"}) {
        // Builds the token list the way the command would be split: CFV names follow a separate
        // CIF token, while CIF6 is a token of its own.
        TokenList tokens = bad[0] == 'C' && bad[1] == 'F' ? TokenList{"CIF", bad, "V1.23C"}
                                                          : TokenList{bad, "V1.23C"};
        EXPECT_EQ(CCommandConverter::EncodeFirmwareVersion(row, tokens, &slot, 1), 0) << bad;
    }
    TokenList ok = {"CIF", "CFV1", "V1.23C"};
    ASSERT_EQ(CCommandConverter::EncodeFirmwareVersion(row, ok, &slot, 1), 1);
    EXPECT_EQ(RecordBytes(slot, 5), (Bytes{5, 0x21, 1, 2, 3}));
}

TEST(FirmwareVersion, Decodes) {
    EXPECT_EQ(DecodeWith("?CIF:CFV", {{5, 6, 1, 2, 3}, {5, 6, 4, 5, 6}}), "CFV/V1.23C_V4.56F\r\n");
    // The letter follows the position of the answer, so with the first one refused the second
    // still reads as the F version.
    EXPECT_EQ(DecodeWith("?CIF:CFV", {{5, 21, 1, 2, 3}, {5, 6, 4, 5, 6}}), "CFV/V4.56F\r\n");
    // Two answers are expected for the pair. A third makes the reply an error and is not ignored.
    EXPECT_EQ(DecodeWith("?CIF:CFV", {{5, 6, 1, 2, 3}, {5, 6, 4, 5, 6}, {5, 6, 0, 0, 0}}),
              "ERR001\r\n");
    const CommandTableRow row{19, 20, 0x21, "?CIF"};
    const CameraCommandPacket a = Record({5, 6, 4, 5, 6});
    std::string reply;
    ASSERT_EQ(
        CCommandConverter::DecodeFirmwareVersion(row, &a, 1, TokenList{"?CIF", "CFV2"}, reply), 1);
    EXPECT_EQ(reply, "CFV2/V4.56F");
}

TEST(UserVersion, EncodesAndDecodes) {
    Encoded e = EncodeWith("CIF:CUV,V1.23U", 1);
    EXPECT_EQ(e.result, 1);
    // Sent with code 0x13, not with the row's own 0x47.
    EXPECT_EQ(e.slots[0], (Bytes{5, 0x13, 1, 2, 3}));
    EXPECT_EQ(EncodeWith("CIF:CUV,V1.23", 1).result, 0);
    // The comma is a separator, so the value falls apart into "V1" and "23U" and no longer has the
    // form of a version.
    EXPECT_EQ(EncodeWith("CIF:CUV,V1,23U", 1).result, 0);
    const CommandTableRow row{23, 23, 0x30, "?CIF:CUV"};
    const CameraCommandPacket a = Record({5, 6, 1, 2, 3});
    std::string reply;
    ASSERT_EQ(CCommandConverter::DecodeUserVersion(row, &a, 1, TokenList{"?CIF", "CUV"}, reply), 1);
    // The reply is labelled CFV, so the closing U is what sets it apart from a firmware version.
    EXPECT_EQ(reply, "CFV/V1.23U");
}

TEST(ProductNumberParts, DecodeEachKind) {
    const CameraCommandPacket first = Record({5, 6, 'K', 0x68, 0x12});
    const CameraCommandPacket second = Record({5, 6, 2, '-', 1});
    const CameraCommandPacket letter = Record({5, 6, 'X', 0, 0});
    std::string reply;
    ASSERT_EQ(
        CCommandConverter::DecodeProductNumber({17, 17, 0, ""}, &first, 1, {"?CIF", "CPN1"}, reply),
        1);
    // The part's name and a slash come first when the query has a second token. A single-token
    // query such as ?CIF0 gets the bare value, as in the next case.
    EXPECT_EQ(reply, "CPN1/K4712");
    ASSERT_EQ(CCommandConverter::DecodeProductNumber({17, 17, 0, ""}, &first, 1, {"?CIF0"}, reply),
              1);
    EXPECT_EQ(reply, "K4712");
    ASSERT_EQ(CCommandConverter::DecodeProductNumber({21, 21, 0, ""}, &second, 1, {"?CIF", "CPN2"},
                                                     reply),
              1);
    // The suffix number is padded to two digits: the bytes 2, '-' and 1 read "2-01".
    EXPECT_EQ(reply, "CPN2/2-01");
    ASSERT_EQ(CCommandConverter::DecodeProductNumber({30, 30, 0, ""}, &letter, 1, {"?CIF"}, reply),
              1);
    EXPECT_EQ(reply, "X");
    // Kind 18 is the serial number, so the product-number decoder returns 0 and does not read the
    // bytes as its own layout.
    EXPECT_EQ(CCommandConverter::DecodeProductNumber({18, 18, 0, ""}, &letter, 1, {"?CIF"}, reply),
              0);
    const CameraCommandPacket serial = Record({5, 6, 0x07, 0x87, 0x00});
    ASSERT_EQ(CCommandConverter::DecodeSerialNumber({18, 18, 0, ""}, &serial, 1, {"?CIF1"}, reply),
              1);
    // The labelling rule is the same as for product numbers: one token gives the bare number, and
    // the CSN2 query below gets its name in front.
    EXPECT_EQ(reply, "34567");
    ASSERT_EQ(
        CCommandConverter::DecodeSerialNumber({18, 18, 0, ""}, &serial, 1, {"?CIF", "CSN2"}, reply),
        1);
    EXPECT_EQ(reply, "CSN2/34567");
}

}  // namespace
