// Family codecs: command text to request records and answer records to reply text, per family,
// against records written out by hand from each family's wire format.
#include <gtest/gtest.h>

#include "codec_family.h"
#include "codec_test_util.h"

namespace {

// One row of the encoding tables. The text and the slot count both decide the outcome, so a row
// pins them together: 0x1001 "CIF:CPN,K4712-01" gives two records when two slots are offered and
// is refused when there is one, instead of being cut to the part that fits.
struct EncodeCase {
    // Picks the codec and also the record size that the expected bytes are padded to. Camera types
    // that share a table of cases can still differ: "TGM:EAEG3:P" gives code 08 on 0x20009 and is
    // refused on 0x20006, so a new row needs the exact type, not just its family.
    int type;
    // The pointers here refer to string literals, so copies of a row that the test framework keeps
    // stay valid. Letter case matters and depends on the type: 0x1001 takes "vcm:1" like "VCM:1",
    // while 0x2002 refuses "acq" and accepts "ACQ".
    const char* command;
    // Number of records the caller offers room for. Too few is refused, and for some types a
    // surplus is too: "?CIF:CFV" on 0x2002 works with 2 slots but not with 4, while 0x1001 accepts
    // 4 and leaves the last two blank, written here as "00".
    int slots;
    // The first byte of a record is its length, counting itself, and the second is the command
    // code; values wider than a byte go low byte first. For "TGM:EAEG:300:N:0:D" on 0x1001 the row
    // reads 05 0A 09 2C 01: five bytes, code 0A, mode 09, then 300 = 0x012C as 2C 01.
    const char* expected;  // meaningful bytes per record, " | " between records; or "refused"
};

// One row of the decoding tables. It holds the command beside the answer bytes because a record
// does not say how its payload is to be read; the same three bytes can be a 24-bit number for one
// type and a sign, integer and hundredths for another.
struct DecodeCase {
    int type;
    // The spelling of the command can change the reading of the same answer. On 0x20007 the bytes
    // 01 01 give "-1" for "?OFS", as magnitude 1 and sign 1, but "257" for "?ofs", as the plain
    // 16-bit value 0x0101.
    const char* command;
    // Records are separated by " | " and stand in the order of the requests. Byte 0 is the length
    // and byte 1 the status: 06 means accepted and 15 refused, the ASCII ACK and NAK codes, and
    // the payload starts at byte 2.
    const char* answers;   // hex records of the type's size
    // Three outcomes must be kept apart. "failed" means no reply was produced, as for the unknown
    // "?XYZ"; an error text such as "ERR001" is an ordinary reply with its line ending; and an
    // empty string is a reply without any text, as for a sensor id the family does not cover.
    const char* expected;  // reply text, or "failed"
};

// GoogleTest finds this operator through the namespace of the parameter type, so it has to stay
// beside the struct. Without it a failing row would be shown as raw bytes, mostly pointer values,
// and could not be recognised.
std::ostream& operator<<(std::ostream& os, const EncodeCase& c) {
    // std::hex stays in force on the stream, so the base is set back before the slot count. A row
    // prints as 0x1001 'VCM:1' x1.
    return os << std::hex << "0x" << c.type << " '" << c.command << "' x" << std::dec << c.slots;
}
std::ostream& operator<<(std::ostream& os, const DecodeCase& c) {
    // The expected text is left out because the failing comparison prints it anyway. A row prints
    // as 0x1001 '?DRV' <- 03 06 05 00 00.
    return os << std::hex << "0x" << c.type << " '" << c.command << "' <- " << c.answers;
}

// The empty fixture lets one test body run over the tables of several families. Each table
// attaches itself below under its own prefix, which must be unique within this fixture; the
// decoding fixture is separate, so it can use the same prefixes again.
class EncodeTable : public ::testing::TestWithParam<EncodeCase> {};
class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(EncodeTable, WritesTheRecords) {
    const EncodeCase& c = GetParam();
    // Each row gets a new codec, so nothing a codec remembers from one command can influence
    // another row, and rows can be run alone or in any order.
    auto codec = CreateFamilyCodec(c.type);
    // This must be an ASSERT: it leaves the test when the type has no codec, before the pointer is
    // dereferenced in the next statement.
    ASSERT_TRUE(codec);
    // Rows list only the leading bytes, so the expected side is filled up to the record size
    // before comparing. This also checks the bytes after the ones a command sets. The word
    // "refused" passes through Pad too, so that helper has to keep it equal to what Encode reports
    // for a refusal.
    EXPECT_EQ(codec_test::Encode(*codec, c.type, c.command, c.slots),
              codec_test::Pad(c.expected, codec_test::RecordSizeOf(c.type)));
}

TEST_P(DecodeTable, GivesTheReply) {
    const DecodeCase& c = GetParam();
    auto codec = CreateFamilyCodec(c.type);
    ASSERT_TRUE(codec);
    // Compared without padding: the reply is text, and its "\r\n" ending is part of what is
    // checked.
    EXPECT_EQ(codec_test::Decode(*codec, c.type, c.command, c.answers), c.expected);
}

// ---- 0x1001 and 0x1002 (5-byte records) --------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    FiveByte, EncodeTable,
    ::testing::Values(
        EncodeCase{0x1001, "VCM:1", 1, "03 18 01"}, EncodeCase{0x1001, "vcm:1", 1, "03 18 01"},
        EncodeCase{0x1001, "MDC:1", 1, "refused"}, EncodeCase{0x1002, "MDC:1", 1, "03 16 01"},
        EncodeCase{0x1001, "UMD:2", 1, "03 15 02"}, EncodeCase{0x1002, "UMD:2", 1, "refused"},
        EncodeCase{0x1001, "?ETD", 1, "02 95"}, EncodeCase{0x1002, "?MDC", 1, "02 95"},
        EncodeCase{0x1001, "TGM:EALV:100:P:0:D", 1, "05 0A 04 64 00"},
        EncodeCase{0x1001, "TGM:EALV:100:P:0:S", 1, "05 0A 07 64 00"},
        EncodeCase{0x1001, "TGM:EAEG:300:N:0:D", 1, "05 0A 09 2C 01"},
        EncodeCase{0x1001, "TGM:INSH:5:P:0:X", 1, "05 0A 00 05 00"},
        EncodeCase{0x1001, "TGM:EAEG:100:N:0:X", 1, "refused"},
        EncodeCase{0x1001, "TGM:EAEG:100:Q:0:D", 1, "refused"},
        EncodeCase{0x1001, "TGM:EAEG:100:N:0", 1, "refused"},
        EncodeCase{0x1002, "TGM:EALV:100:P", 1, "05 0A 06 64 00"},
        EncodeCase{0x1002, "TGM:EAEG:7:N", 1, "05 0A 03 07 00"},
        EncodeCase{0x1002, "TGM:EAEG:7", 1, "refused"},
        EncodeCase{0x1002, "TGM:ESST:7:N", 1, "refused"},
        // An exposure the 16-bit field cannot hold is refused, never sent as its low bits.
        EncodeCase{0x1002, "TGM:EAEG:65535:N", 1, "05 0A 03 FF FF"},
        EncodeCase{0x1002, "TGM:EAEG:70000:N", 1, "refused"},
        EncodeCase{0x1001, "TGM:EALV:65536:P:0:D", 1, "refused"},
        EncodeCase{0x1001, "PXF:H:0:1500:0", 1, "03 06 00"},
        EncodeCase{0x1001, "PXF:H:0:1706:0", 1, "03 06 03"},
        EncodeCase{0x1001, "PXF:V:0:999:0", 1, "03 06 00"},
        EncodeCase{0x1001, "PXF:X:0:1500:0", 1, "refused"},
        EncodeCase{0x1001, "PXF:H:0:1500", 1, "refused"},
        EncodeCase{0x1002, "PXF:V:0:70:0", 1, "03 06 01"},
        EncodeCase{0x1002, "PXF:H:0:2000:0", 1, "refused"},
        EncodeCase{0x1001, "BPF:AB:2X", 1, "05 06 01"},
        EncodeCase{0x1001, "BPF:AB:4X", 1, "refused"},
        EncodeCase{0x1001, "BPF:LPB:F&N", 1, "05 06 00"},
        EncodeCase{0x1002, "BPF:LPB:F&N", 1, "05 06 01"},
        EncodeCase{0x1002, "BPF:AB:2X", 1, "refused"},
        EncodeCase{0x1001, "BCG:3:101", 1, "05 01 03 05 00"},
        EncodeCase{0x1001, "BCG:3", 1, "refused"}, EncodeCase{0x1001, "?BCG:3", 1, "03 81 03"},
        EncodeCase{0x1001, "SPC:2:10000000001", 1, "05 09 02 01 04"},
        EncodeCase{0x1001, "EPM:1", 1, "refused"}, EncodeCase{0x1001, "?EPM", 1, "refused"},
        EncodeCase{0x1001, "ACQ", 1, "02 0D"}, EncodeCase{0x1001, "?CIF:CSN1", 1, "02 FD"},
        EncodeCase{0x1001, "?CIF:CSN2", 1, "02 91"},
        EncodeCase{0x1001, "?CIF:CPN", 3, "02 90 | 02 FE | 02 FB"},
        EncodeCase{0x1001, "CIF:CPN,K4712-01", 2, "05 10 4B 68 12 | 05 7E 0A 2D 01"},
        EncodeCase{0x1001, "CIF:CPN,K4712-01", 1, "refused"},
        EncodeCase{0x1001, "CIF:CSN,12AB34567", 2, "05 7D 0C 41 42 | 05 11 07 87 00"},
        EncodeCase{0x1001, "?CIF:CFV", 4, "02 92 | 02 93 | 00 | 00"},
        EncodeCase{0x1001, "?CIF:CFV", 1, "refused"},
        EncodeCase{0x1001, "CIF:CFV1,V1.23C", 1, "05 12 01 02 03"},
        EncodeCase{0x1002, "CIF:CUV,V1.23U", 1, "05 13 01 02 03"},
        EncodeCase{0x1002, "CIF6:V1.23U", 1, "refused"},
        EncodeCase{0x1001, "OFS:-1", 1, "03 05 FF"}));

// The serial number shows how a text is split over records. In 0C 41 42 the first byte is the
// number 12 and the others are the letters A and B; 07 87 00 is 0x008707 = 34567, giving
// "12AB34567". In the "CPN" answers 4B is K and 68 12 is 0x1268 = 4712; the next record begins
// with one more digit, where 0A stands for none. Bit masks print as at least 11 binary digits: 85
// 02 is 0x0285, so "01010000101".
INSTANTIATE_TEST_SUITE_P(
    FiveByte, DecodeTable,
    ::testing::Values(
        DecodeCase{0x1001, "?DRV", "03 06 05 00 00", "5\r\n"},
        DecodeCase{0x1001, "?DRV", "02 15 00 00 00", "ERR000\r\n"},
        DecodeCase{0x1001, "DRV:1", "02 06 00 00 00", "ACK\r\n"},
        DecodeCase{0x1001, "?TGM", "05 06 09 64 00", "EAEG,100,N,0,D\r\n"},
        DecodeCase{0x1001, "?TGM", "05 06 07 64 00", "EALV,100,N,0,S\r\n"},
        DecodeCase{0x1001, "?TGM", "05 06 04 0A 00", "EALV,10,P,0,D\r\n"},
        DecodeCase{0x1001, "?TGM", "05 06 00 0A 00", "INSH,10,P\r\n"},
        DecodeCase{0x1001, "?TGM", "05 06 0A 0A 00", "ERR001\r\n"},
        DecodeCase{0x1002, "?TGM", "05 06 07 64 00", "EALV,100,N,0,S\r\n"},
        DecodeCase{0x1002, "?TGM", "05 06 02 01 01", "EAEG,257,P,0,S\r\n"},
        DecodeCase{0x1002, "?TGM", "05 06 08 64 00", "ERR001\r\n"},
        DecodeCase{0x1001, "?BPF", "03 06 01 00 00", "AB/2X\r\n"},
        DecodeCase{0x1001, "?BPF", "03 06 02 00 00", "ERR001\r\n"},
        DecodeCase{0x1002, "?BPF", "03 06 00 00 00", "LPB/N&N\r\n"},
        DecodeCase{0x1001, "?PXF:V", "03 06 03 00 00", "V/0,1200,0\r\n"},
        DecodeCase{0x1001, "?PXF:V", "03 06 04 00 00", ""},
        DecodeCase{0x1001, "?PXF:H", "03 06 03 00 00", "H/0,1706,0\r\n"},
        DecodeCase{0x1001, "?PXF", "03 06 03 00 00", "ERR001\r\n"},
        DecodeCase{0x1002, "?PXF:H", "03 06 05 00 00", "H/0,2130,0\r\n"},
        DecodeCase{0x1002, "?PXF:V", "03 06 00 00 00", "V/0,20,0\r\n"},
        DecodeCase{0x1001, "?BCG:3", "05 06 85 02 00", "3/01010000101\r\n"},
        DecodeCase{0x1001, "?BCG", "05 06 85 02 00", "ERR001\r\n"},
        DecodeCase{0x1001, "?CIF:CSN1", "05 06 0C 41 42", "CSN1/12AB\r\n"},
        DecodeCase{0x1001, "?CIF:CPN", "05 06 4B 68 12 | 05 06 0A 2D 01 | 05 06 58 00 00",
                   "CPN/K4712-01X\r\n"},
        DecodeCase{0x1001, "?CIF:CSN", "05 06 0C 41 42 | 05 06 07 87 00", "CSN/12AB34567\r\n"},
        DecodeCase{0x1001, "?CIF:CFV", "05 06 01 02 03 | 05 06 04 05 06", "CFV/V1.23C_V4.56F\r\n"},
        // A write of several records is "ACK" only when every record it writes was accepted.
        DecodeCase{0x1001, "CIF:CSN,12AB34567", "02 06 00 00 00 | 02 15 00 00 00", "ERR000\r\n"},
        DecodeCase{0x1001, "CIF:CSN,12AB34567", "02 06 00 00 00 | 02 06 00 00 00", "ACK\r\n"},
        DecodeCase{0x1001, "CIF:CSN,34567", "02 15 00 00 00 | 02 06 00 00 00", "ACK\r\n"},
        DecodeCase{0x1001, "CIF:CPN,K4712-01", "02 15 | 02 06 | 02 06", "ERR000\r\n"},
        DecodeCase{0x1001, "?EPM", "02 06 00 00 00", "failed"},
        DecodeCase{0x1001, "?XYZ", "02 06 00 00 00", "failed"}));

// ---- 0x2001 --------------------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    Family2001, EncodeTable,
    ::testing::Values(
        EncodeCase{0x2001, "BPF:1", 1, "03 05 01"},
        EncodeCase{0x2001, "TGM:1:2:100:5", 1, "08 08 01 02 64 00 05 00"},
        EncodeCase{0x2001, "EPM:1:2:3:400", 1, "07 0C 01 02 03 90 01"},
        EncodeCase{0x2001, "SPT:1:2:3:4:5:6", 1, "08 0F 01 02 03 04 05 06"},
        EncodeCase{0x2001, "CDT:SGN", 1, "05 77"},  // token 1 "SGN" is the argument, read as 0
        EncodeCase{0x2001, "CDT:SGN:5", 1, "05 77"}, EncodeCase{0x2001, "@TCR:3", 1, "03 34 03"},
        EncodeCase{0x2001, "@TMP", 1, "02 B3"}, EncodeCase{0x2001, "?@TIF", 1, "02 BF"},
        EncodeCase{0x2001, "PXF:H:0:1500:0", 1, "refused"},
        EncodeCase{0x2001, "?PXF:H", 1, "02 86"}, EncodeCase{0x2001, "CIF:CSN:1234", 2, "refused"},
        EncodeCase{0x2001, "CIF:CSN2:34567", 1, "05 76 07 87 00"},
        EncodeCase{0x2001, "CIF:CSN1:12AB", 1, "05 7D 0C 41 42"},
        EncodeCase{0x2001, "?CIF:CPN", 3, "refused"},
        EncodeCase{0x2001, "SPC:1:11", 1, "05 07 01 03 00"}));

// Payload widths differ by command here. The "@TMP" answer holds three 16-bit values and a last
// one of a single byte, which is why its length is the odd number 9. "?CDT:SGN" is read as one
// 24-bit number, A0 86 01 = 0x0186A0 = 100000. A query whose answer carries only the accepted
// status, such as "?FPV" here, replies "ACK".
INSTANTIATE_TEST_SUITE_P(
    Family2001, DecodeTable,
    ::testing::Values(DecodeCase{0x2001, "?BPF", "03 06 01", "1\r\n"},
                      DecodeCase{0x2001, "?PXF:V", "03 06 04", "V/0,256,0\r\n"},
                      DecodeCase{0x2001, "?PXF:V", "03 06 07", ""},
                      DecodeCase{0x2001, "?PXF:H", "03 06 06", "H/0,2118,0\r\n"},
                      DecodeCase{0x2001, "?TGM", "08 06 01 02 64 00 05 00", "1,2,100,5\r\n"},
                      DecodeCase{0x2001, "@TMP", "09 06 01 00 02 00 03 00 04", "1,2,3,4\r\n"},
                      DecodeCase{0x2001, "?FPV", "02 06", "ACK\r\n"},
                      DecodeCase{0x2001, "?CDT:SGN", "05 06 A0 86 01", "100000\r\n"},
                      DecodeCase{0x2001, "?SPC:4", "05 06 FF 07", "4/11111111111\r\n"}));

// ---- 0x2002 family -----------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    Family2002, EncodeTable,
    ::testing::Values(
        EncodeCase{0x2002, "CIF:CSN:12AB34567", 2, "05 7D 0C 41 42 | 05 76 07 87 00"},
        EncodeCase{0x2003, "CIF:CSN2:34567", 1, "05 76 07 87 00"},
        EncodeCase{0x2002, "CIF:CSN1:12AB", 1, "05 7D 0C 41 42"},
        EncodeCase{0x2002, "?CIF:CSN1", 1, "02 FD"}, EncodeCase{0x2002, "?CIF:CSN2", 1, "02 91"},
        EncodeCase{0x2002, "STP", 1, "03 0D 00"}, EncodeCase{0x2002, "CMD:STP", 1, "03 0D 00"},
        EncodeCase{0x2002, "MON", 1, "03 0D 01"}, EncodeCase{0x2002, "ACQ", 1, "03 0D 02"},
        EncodeCase{0x2002, "CMD:ACQ", 1, "03 0D 02"}, EncodeCase{0x2002, "CMD", 1, "refused"},
        EncodeCase{0x2002, "acq", 1, "refused"},
        EncodeCase{0x2002, "EPM:E:N:10:100", 1, "07 02 01 01 0A 64 00"},
        EncodeCase{0x2002, "EPM:E:N:256:100", 1, "refused"},
        EncodeCase{0x2002, "EPM:E:N:10:1024", 1, "refused"},
        EncodeCase{0x2002, "EPM:X:N:10:100", 1, "refused"},
        EncodeCase{0x2002, "EPM:E:N:1A:100", 1, "refused"},
        EncodeCase{0x2002, "LED:TEST:3", 1, "03 19 02 03"},
        EncodeCase{0x2002, "LED:ON", 1, "03 19 01"}, EncodeCase{0x2002, "LED:TEST", 1, "refused"},
        EncodeCase{0x2002, "LED:TEST:255", 1, "03 19 02 FF"},
        EncodeCase{0x2002, "LED:TEST:300", 1, "refused"},
        EncodeCase{0x2002, "LED:BLINK", 1, "refused"},
        EncodeCase{0x2002, "TGM:EAEG:100:N:5", 1, "08 0A 01 01 64 00 05 00"},
        EncodeCase{0x2002, "TGM:INSH:0:N", 1, "refused"},
        EncodeCase{0x2002, "TGM:INSH:16384:N:0", 1, "refused"},
        EncodeCase{0x2002, "TGM:INSH:16383:P:1024", 1, "refused"},
        EncodeCase{0x2002, "TGM:EALV::P:0", 1, "08 0A 02"},
        EncodeCase{0x2002, "PXF:H:0:1500", 1, "refused"},
        EncodeCase{0x2002, "PXF:H:0:1500:0", 1, "refused"},
        EncodeCase{0x2002, "BPF:LPB:F&N", 1, "03 06 01"},
        EncodeCase{0x2002, "BPF:LPB:N&N", 1, "03 06 00"},
        EncodeCase{0x2002, "BPF:XX:YY", 1, "03 06 00"},
        EncodeCase{0x2002, "BPF:AB:1X", 1, "03 06 00"},
        EncodeCase{0x2002, "BPF:AB:2X", 1, "refused"}, EncodeCase{0x2002, "BPF:LPB", 1, "refused"},
        EncodeCase{0x2002, "CDT:SGN:-1.25", 1, "05 77 01 01 19"},
        EncodeCase{0x2002, "CDT:SGN:+255.99", 1, "05 77 00 FF 63"},
        EncodeCase{0x2002, "CDT:SGN:256", 1, "refused"},
        EncodeCase{0x2002, "CDT:SGN:-255.995", 1, "refused"},
        EncodeCase{0x2002, "CDT:SGN:1,5", 1, "05 77 00 01 00"},
        EncodeCase{0x2002, "CDT:SGN:1e2", 1, "refused"},
        EncodeCase{0x2002, "CDT:SGN:0.125", 1, "05 77 00 00 0C"},
        // Hundredths that round up to 100 carry into the integer part.
        EncodeCase{0x2002, "CDT:SGN:1.999", 1, "05 77 00 02 00"},
        EncodeCase{0x2002, "CDT:SGN:-0.996", 1, "05 77 01 01 00"},
        EncodeCase{0x2002, "CDT:GAN:1", 1, "refused"}, EncodeCase{0x2002, "CDT:SGN:-", 1, "05 77"},
        EncodeCase{0x2002, "CDT:SGN:.5", 1, "05 77 00 00 32"},
        EncodeCase{0x2002, "CDT:SGN:2.5.1", 1, "05 77 00 02 32"},
        EncodeCase{0x2002, "PLT:1", 1, "03 25 01"}, EncodeCase{0x2002, "PLT:2", 1, "refused"},
        EncodeCase{0x2002, "SPC:2:101", 1, "05 09 02 05 00"},
        EncodeCase{0x2002, "?SPC:2", 1, "03 89 02"}, EncodeCase{0x2002, "?TMP:1", 1, "04 A6 01 00"},
        EncodeCase{0x2002, "DCK:1:2:3", 1, "05 1B 01 02 03"},
        EncodeCase{0x2002, "?CIF:CFV", 4, "refused"},
        EncodeCase{0x2002, "?CIF:CFV", 2, "02 92 | 02 93"},
        EncodeCase{0x2002, "?CIF:CPN", 3, "02 90 | 02 FE | 02 FB"},
        EncodeCase{0x2002, "CIF:CUV,V1.23U", 1, "refused"},
        EncodeCase{0x2002, "OFS:-1", 1, "03 05 FF"}));

// The length byte is checked before the payload is read: "?EPM" needs 7 and "?TGM" 8, and another
// length gives "ERR001". Hundredths of 64, which is 100, are rejected as well, since the valid
// range ends at 99. Unknown mode codes are milder and leave their fields empty, as in ",100,,5,S".
// For "?CIF:CPN" a fifth digit can come from the second record: 55 08 is 2133 and the following 02
// makes it 21332. Refused later parts are dropped there, so "CPN/K4712" remains.
INSTANTIATE_TEST_SUITE_P(
    Family2002, DecodeTable,
    ::testing::Values(
        DecodeCase{0x2002, "?EPM", "07 06 01 01 0A 64 00", "E,N,10,100,S\r\n"},
        DecodeCase{0x2002, "?EPM", "04 06 01 01", "ERR001\r\n"},
        DecodeCase{0x2002, "?PXF:H", "03 06 09", ""},
        DecodeCase{0x2002, "?PXF:H", "03 06 04", "H/0,1044,0\r\n"},
        DecodeCase{0x2002, "?PXF:V", "03 06 07", "V/0,190,0\r\n"},
        DecodeCase{0x2002, "?LED", "03 06 01", "ERR001\r\n"},
        DecodeCase{0x2002, "?LED", "04 06 02 05", "TEST/5\r\n"},
        DecodeCase{0x2002, "?LED", "04 06 07 00", ""},
        DecodeCase{0x2002, "?TGM", "08 06 01 01 64 00 05 00", "EAEG,100,N,5,S\r\n"},
        DecodeCase{0x2002, "?TGM", "08 06 05 07 64 00 05 00", ",100,,5,S\r\n"},
        DecodeCase{0x2002, "?TGM", "07 06 01 01 64 00 05 00", "ERR001\r\n"},
        DecodeCase{0x2002, "?CDT:SGN", "05 06 01 01 19", "SGN/-1.25\r\n"},
        DecodeCase{0x2002, "?CDT:SGN", "05 06 00 0C 00", "SGN/+12.00\r\n"},
        DecodeCase{0x2002, "?CDT:SGN", "05 06 00 0C 64", "ERR001\r\n"},
        DecodeCase{0x2002, "?BPF", "03 06 01", "LPB/F&N\r\n"},
        DecodeCase{0x2002, "?BCG:3", "05 06 85 02", "3/01010000101\r\n"},
        // A value past 11 digits answers all its digits, up to the record's 16 bits.
        DecodeCase{0x2002, "?SPC:0", "05 06 FF 0F", "0/111111111111\r\n"},
        DecodeCase{0x2002, "?BCG:2", "05 06 00 08", "2/100000000000\r\n"},
        DecodeCase{0x2002, "?SPC:1", "05 06 FF FF", "1/1111111111111111\r\n"},
        DecodeCase{0x2002, "?TMP:1", "06 06 10 00 20 01", "16,288\r\n"},
        DecodeCase{0x2002, "?PLT", "03 06 01", "1\r\n"},
        DecodeCase{0x2002, "STP", "02 06", "ACK\r\n"},
        DecodeCase{0x2002, "?CIF:CPN", "05 06 4B 55 08 | 05 06 02 2D 01 | 05 06 58 00 00",
                   "CPN/K21332-01X\r\n"},
        DecodeCase{0x2002, "?CIF:CPN", "05 06 4B 68 12 | 02 15 | 02 15", "CPN/K4712\r\n"},
        // A letter byte that is no letter is left out; it never cuts the reply short.
        DecodeCase{0x2002, "?CIF:CPN", "05 06 00 68 12 | 05 06 0A 2D 01 | 05 06 58 00 00",
                   "CPN/4712-01X\r\n"},
        DecodeCase{0x2002, "?CIF:CPN1", "05 06 00 68 12", "CPN1/4712\r\n"},
        DecodeCase{0x2002, "?CIF0", "05 06 07 68 12", "4712\r\n"},
        DecodeCase{0x2002, "?CIF:CSN", "02 15 | 05 06 07 87 00", "CSN/34567\r\n"},
        DecodeCase{0x2002, "?CIF:CSN", "05 06 0C 41 42 | 02 15", "ERR001\r\n"},
        DecodeCase{0x2002, "?CIF:CFV", "02 15 | 05 06 04 05 06", "CFV/V4.56F\r\n"},
        DecodeCase{0x2002, "?TGM", "02 15 | 02 15", "ERR000\r\n"}));

// ---- 0x20007 and 0x20006 families ----------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    Newest, EncodeTable,
    ::testing::Values(
        EncodeCase{0x20007, "TGM:EAEG:N", 1, "04 0A 05 01"},
        EncodeCase{0x20008, "TGM:EALV:P", 1, "04 0A 06 00"},
        EncodeCase{0x20007, "TGM:EAEG1:N", 1, "refused"},
        EncodeCase{0x20007, "TGM:EAEG:X", 1, "refused"},
        EncodeCase{0x20007, "EPM:A:N", 1, "04 02 02 01"},
        EncodeCase{0x20007, "EPM:A", 1, "refused"}, EncodeCase{0x20007, "TGM_EXP:9", 1, "refused"},
        EncodeCase{0x20007, "TGM_EXP:10", 1, "05 23 0A 00 00"},
        EncodeCase{0x20006, "TGM_EXP:9", 1, "refused"},
        EncodeCase{0x20009, "TGM_EXP:9", 1, "05 23 09 00 00"},
        EncodeCase{0x20010, "TGM_EXP:6", 1, "05 23 06 00 00"},
        EncodeCase{0x20010, "TGM_EXP:5", 1, "refused"},
        EncodeCase{0x20007, "EPM_DEL:16777216", 1, "refused"},
        EncodeCase{0x20007, "EPM_DEL:16777215", 1, "05 21 FF FF FF"},
        EncodeCase{0x20007, "EPM_DEL:-1", 1, "refused"},
        EncodeCase{0x20007, "EPM_WID:70000", 1, "05 22 70 11 01"},
        EncodeCase{0x20007, "?EPM_WID", 1, "02 A2"}, EncodeCase{0x20007, "?EPM", 1, "02 82"},
        EncodeCase{0x20007, "?RPTU", 1, "02 88"}, EncodeCase{0x20007, "?TGM_DEL", 1, "02 A4"},
        EncodeCase{0x20007, "IIC:1:2", 1, "07 28 01 02 00 00 00"},
        EncodeCase{0x20007, "IIC:1:2:3:4:5:6", 1, "07 28 01 02 03 04 05"},
        EncodeCase{0x20007, "?CIF0", 1, "refused"}, EncodeCase{0x20007, "OFS:-1", 1, "04 05 01 01"},
        EncodeCase{0x20006, "OFS:-5", 1, "04 05 05 01"},
        EncodeCase{0x20007, "OFS:300", 1, "04 05 2C 01"},
        EncodeCase{0x20007, "SSW:1:2:0", 1, "05 2E 01 02 00"},
        EncodeCase{0x20007, "SSW:1:2:3", 1, "07 2E 01 02 00 03 00"},
        EncodeCase{0x20007, "SSW:1:2", 1, "refused"},
        EncodeCase{0x20007, "SSW:1:65535:1", 1, "07 2E 01 FF FF 01 00"},
        EncodeCase{0x20007, "SSW:1:70000:0", 1, "refused"},
        EncodeCase{0x20007, "SSW:1:2:65536", 1, "refused"},
        EncodeCase{0x20007, "?SSW:1", 1, "03 AE 01"},
        EncodeCase{0x20006, "SSW:1:2:3", 1, "refused"},
        EncodeCase{0x20007, "DAC:1:2:1000", 1, "06 1E 01 02 E8 03"},
        EncodeCase{0x20007, "?DAC:1:2", 1, "04 9E 01 02"},
        EncodeCase{0x20007, "ARG:1", 1, "03 31 01"}, EncodeCase{0x20006, "ARG:1", 1, "refused"},
        EncodeCase{0x20007, "CIF:CSN:12AB34567", 2, "05 7D 0C 41 42 | 05 76 07 87 00"},
        EncodeCase{0x20007, "CIF:CSN1:12AB", 2, "05 7D 0C 41 42 | 00"},
        EncodeCase{0x20007, "CIF:CSN:12AB34567", 1, "refused"},
        EncodeCase{0x20006, "CIF:CSN:12AB34567", 2, "05 7D 0C 41 42 | 05 76 07 87 00"},
        EncodeCase{0x20006, "CIF:CSN1:12AB", 2, "05 76 0C 41 42 | 00"},
        EncodeCase{0x20006, "CIF:CSN2:34567", 2, "05 76 07 87 00 | 00"},
        EncodeCase{0x20007, "?CIF:CSN", 2, "02 FD | 02 91"},
        EncodeCase{0x20007, "?CIF:CFV", 4, "refused"},
        EncodeCase{0x20006, "TGM:EALV3:P", 1, "04 0A 08 00"},
        EncodeCase{0x20006, "TGM:EAEG3:P", 1, "refused"},
        EncodeCase{0x20009, "TGM:EAEG3:P", 1, "04 0A 08 00"},
        EncodeCase{0x20009, "TGM:EAGM:P", 1, "04 0A 07 00"},
        EncodeCase{0x20009, "TGM:EAEG:P", 1, "refused"},
        EncodeCase{0x20010, "TGM:EALV2:N", 1, "04 0A 15 01"},
        EncodeCase{0x20006, "OAS:5", 1, "04 2D 05 00"},
        EncodeCase{0x20006, "OAS:5:251", 1, "04 2D 05 FB"},
        EncodeCase{0x20006, "?OAS:1", 1, "03 AD 01"},
        EncodeCase{0x20006, "MDC:300", 1, "04 16 2C 01"},
        EncodeCase{0x20007, "MDC:3", 1, "03 16 03"}, EncodeCase{0x20006, "ICP:1", 1, "03 2C 01"},
        EncodeCase{0x20006, "?STC", 1, "02 AE"}, EncodeCase{0x20007, "LED:OFF", 1, "03 19 00"},
        EncodeCase{0x20007, "PLT:0", 1, "03 25 00"},
        EncodeCase{0x20007, "CDT:SGN:2.5", 1, "05 77 00 02 32"},
        EncodeCase{0x20007, "TMV:300:2", 1, "05 20 2C 01 02"},
        EncodeCase{0x20007, "?TMV:300", 1, "04 A0 2C 01"}));

// Expected lengths are not shared with the older family: "?LED" takes length 3 here and rejects 4,
// the reverse of 0x2002. Signs come in two forms: "?OFS" has a separate sign byte, with zero
// printed as "0" even when that byte is set, while "?OAS" reads one signed byte, so FB = 251 means
// -5. Mode code 08 is "EALV3" on 0x20006 but "EAEG3" on 0x20009. "?BCK" splits 01 02 03 into 1 and
// 0x0302 = 770.
INSTANTIATE_TEST_SUITE_P(
    Newest, DecodeTable,
    ::testing::Values(DecodeCase{0x20007, "?TGM", "04 06 06 00", "EALV,P\r\n"},
                      DecodeCase{0x20007, "?TGM", "04 06 09 00", ",P\r\n"},
                      DecodeCase{0x20007, "?TGM", "05 06 06 00", "ERR001\r\n"},
                      DecodeCase{0x20006, "?TGM", "04 06 08 01", "EALV3,N\r\n"},
                      DecodeCase{0x20009, "?TGM", "04 06 08 01", "EAEG3,N\r\n"},
                      DecodeCase{0x20007, "?EPM", "04 06 02 01", "A,N\r\n"},
                      DecodeCase{0x20007, "?PXF:H", "03 06 22", "H/0,2056,0\r\n"},
                      DecodeCase{0x20007, "?PXF:H", "03 06 63", "H/0,2118,0\r\n"},
                      DecodeCase{0x20007, "?PXF:V", "03 06 08", "V/0,1,0\r\n"},
                      DecodeCase{0x20006, "?PXF:V", "03 06 0A", "V/0,64,0\r\n"},
                      DecodeCase{0x20009, "?PXF:H", "03 06 1E", "H/0,562,0\r\n"},
                      DecodeCase{0x20009, "?PXF:H", "03 06 1B", "H/0,512,0\r\n"},
                      DecodeCase{0x20009, "?PXF:H", "03 06 1C", "H/0,256,0\r\n"},
                      DecodeCase{0x20010, "?PXF:H", "03 06 0E", "H/0,32,0\r\n"},
                      DecodeCase{0x20010, "?PXF:H", "03 06 0F", "H/0,64,0\r\n"},
                      DecodeCase{0x20007, "?OFS", "04 06 01 01", "-1\r\n"},
                      DecodeCase{0x20007, "?OFS", "04 06 00 01", "0\r\n"},
                      DecodeCase{0x20007, "?OFS", "04 06 FF 00", "255\r\n"},
                      DecodeCase{0x20007, "?ofs", "04 06 01 01", "257\r\n"},
                      DecodeCase{0x20007, "?LED", "03 06 01", "ON\r\n"},
                      DecodeCase{0x20007, "?LED", "04 06 01", "ERR001\r\n"},
                      DecodeCase{0x20007, "?SSW:1", "06 06 02 00 03 00", "1/2,3\r\n"},
                      DecodeCase{0x20007, "?DAC:1:2", "06 06 01 02 E8 03", "1,2,1000\r\n"},
                      DecodeCase{0x20007, "IIC:1:2", "07 06 09 08 07 06 05", "9,8,7,6,5\r\n"},
                      DecodeCase{0x20007, "?EPM_DEL", "05 06 70 11 01", "70000\r\n"},
                      DecodeCase{0x20007, "?BCK", "05 06 01 02 03", "1,770\r\n"},
                      DecodeCase{0x20007, "?CIF:CSN", "05 06 0C 41 42 | 05 06 07 87 00",
                                 "CSN/12AB34567\r\n"},
                      DecodeCase{0x20006, "?OAS:1", "03 06 FB", "-5\r\n"},
                      DecodeCase{0x20006, "?OAS:1", "04 06 FB", "ERR001\r\n"},
                      DecodeCase{0x20006, "?MDC", "04 06 2C 01", "300\r\n"},
                      DecodeCase{0x20006, "?STC", "04 06 2C 01", "300\r\n"}));

// ---- record counts -------------------------------------------------------------------------

TEST(FamilyCodecRecordCount, FollowsTheRowKind) {
    // A local type is enough because these rows run inside a single test and are not test
    // parameters.
    struct Case {
        int type;
        const char* command;
        // The count comes from the matched table row, not from the length of the argument:
        // "CIF:CSN,1" still counts 2. Zero means that the type does not know the command. A
        // positive count does not promise that encoding succeeds, since "EPM:1" on 0x1001 counts 1
        // and is refused above. On 0x20007 a write of one half, "CIF:CSN2:1", also counts 2,
        // matching the blank second record in its encoding.
        int records;
    } cases[] = {
        {0x1001, "?CIF:CPN", 3},    {0x1001, "CIF:CPN,K4712-01", 3},
        {0x1001, "CIF:CSN,1", 2},   {0x1001, "?CIF:CSN", 2},
        {0x1001, "?CIF:CFV", 2},    {0x1001, "CIF:CSN1,12AB", 1},
        {0x1001, "EPM:1", 1},       {0x1001, "MDC:1", 0},
        {0x1002, "MDC:1\r", 1},     {0x2001, "CIF:CSN:1234", 0},
        {0x2001, "?CIF:CPN", 0},    {0x2001, "?CIF:CPN1", 1},
        {0x2002, "?CIF:CPN", 3},    {0x2002, "CIF:CSN:1", 2},
        {0x2002, "?CIF:CFV", 2},    {0x2002, "CIF:CSN2:1", 1},
        {0x20007, "CIF:CSN:1", 2},  {0x20007, "CIF:CSN2:1", 2},
        {0x20006, "CIF:CSN1:1", 2}, {0x20007, "?CIF:CSN2", 2},
        {0x20007, "?CIF:CPN", 3},   {0x20007, "TGM_EXP:10", 1},
        {0x20006, "SSW:1:2:3", 0},  {0x20007, "", 0},
    };
    for (const Case& c : cases) {
        auto codec = CreateFamilyCodec(c.type);
        // Stops the whole test, so the rows after a type without a codec are not reached.
        ASSERT_TRUE(codec);
        // EXPECT lets the remaining rows run after a mismatch. The streamed type and command are
        // needed because all rows share this one line, and the failure location alone would not
        // tell which row was wrong.
        EXPECT_EQ(codec->GetRecordCount(c.command), c.records)
            << std::hex << c.type << " " << c.command;
    }
}

}  // namespace
