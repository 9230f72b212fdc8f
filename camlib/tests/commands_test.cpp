// Request encoding, reply decoding and argument checks of the parameter exports, by the bytes
// the camera receives and answers.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "CameraCommandRecord.h"
#include "CamlibTestSupport.h"

namespace commands_test {
using namespace camtest;

namespace {

// The sensor type query: length 2, then code 0x87, the query form of setting code 07. It leads the
// expected traffic of calls that read the type afresh before choosing a limit or a packet form;
// the offset rows lack it because the offset goes by the type read at open.
const std::string kTypeRead = H("02 87");

constexpr int kLine = 12;  // a line sensor type
// Type 0 stands for the area sensors, which differ from kLine in limits and packets: the offset
// takes one byte instead of a word, and the exposure time travels inside the trigger group instead
// of having a command of its own.
constexpr int kArea = 0;

// Runs the library's exports against a simulated camera and checks both directions: the packets
// that arrive and the values that come back. The table tests share one scheme, in which a row
// names a sensor type, a call and the expected outcome, and the fixture is rebuilt between rows so
// that no camera state, pinned answer or recorded command passes from one to the next.
class Packets : public CamlibTest {
protected:
    // The type has to be set on the camera before it is opened, since the library reads it while
    // opening and keeps it for later commands such as the offset.
    void OpenWithType(int type) { OpenCamera({{"sensor_id", std::to_string(type)}}); }
    // Pins the camera's answer to one query code.
    void Pin(int code, std::vector<std::uint8_t> answer) {
        // The handler outlives this call, so it captures the answer by value. It ignores the
        // request bytes and therefore gives the same reply whatever index or argument the query
        // carries.
        Engine().SetCodeHandler(code, [answer](const std::uint8_t*, std::size_t) {
            return std::optional<std::vector<std::uint8_t>>(answer);
        });
    }
};

// One row of the encoding table. The sent list is the complete traffic of the call in order, reads
// included, so an extra query fails the row just as a wrong byte does. The call refers to locals
// of the test by reference and must not outlive it.
struct EncodeCase {
    const char* what;
    int type;
    std::function<int()> call;
    std::vector<std::string> sent;
};

}  // namespace

// A packet starts with its length, which counts itself, then the command code, then the fields
// with the low byte of a word first. Gain 5 gives 03 04 05; in the trigger group 0x1234 becomes 34
// 12 and 1023 becomes FF 03.
TEST_F(Packets, RequestsCarryTheirFieldsInTheDocumentedLayout) {
    auto& L = Lib();
    // Takes the results of the query rows. Their values don't matter here, where just the requests
    // are compared; RepliesBecomeOutValues checks the values.
    int v[6];
    // The signed forms put the magnitude and the sign in separate bytes: offset -5 is 05 01, and
    // CDT -1.5 is sign 1, whole part 1, hundredths 0x32 = 50. CDT rounds to hundredths with halves
    // going down: 0.125 gives 12 (0C), 0.126 gives 13 (0D), and 0.999 rounds to 100 hundredths,
    // which carry into the whole part as 01 00. The single trigger setters first read the group
    // with 02 8A and then write it back whole under 0A, so that changing one field keeps the
    // others. On a line sensor the out pulse takes three commands: 02, 21 and 22.
    const EncodeCase cases[] = {
        {"gain", kLine, [&] { return L.VornSetGain(5); }, {kTypeRead, H("03 04 05")}},
        {"offset line", kLine, [&] { return L.VornSetOffset(-5); }, {H("04 05 05 01")}},
        {"offset area", kArea, [&] { return L.VornSetOffset(200); }, {H("03 05 C8")}},
        {"trigger group",
         kArea,
         [&] { return L.VornSetTGM(1, 0, 0x1234, 1023); },
         {H("08 0A 01 00 34 12 FF 03")}},
        {"out pulse area",
         kArea,
         [&] { return L.VornSetOutPulse(2, 1, 200, 1023); },
         {kTypeRead, H("07 02 02 01 C8 FF 03")}},
        {"out pulse line",
         kLine,
         [&] { return L.VornSetOutPulse(2, 1, 200, 1023); },
         {kTypeRead, H("07 02 02 01"), H("05 21 C8"), H("05 22 FF 03")}},
        {"CDT", kLine, [&] { return L.VornSetCDT(-1.5); }, {H("05 77 01 01 32")}},
        {"CDT halves go down", kLine, [&] { return L.VornSetCDT(0.125); }, {H("05 77 00 00 0C")}},
        {"CDT rounding up", kLine, [&] { return L.VornSetCDT(0.126); }, {H("05 77 00 00 0D")}},
        {"CDT carry", kLine, [&] { return L.VornSetCDT(0.999); }, {H("05 77 00 01 00")}},
        {"CTP", kLine, [&] { return L.VornSetCTP(-1, 2); }, {H("04 30 FF 02")}},
        {"line time",
         kLine,
         [&] { return L.VornSetLineTime(0x123456); },
         {kTypeRead, H("05 2B 56 34 12")}},
        {"LED test", kLine, [&] { return L.VornSetLEDT(2, 5); }, {H("03 19 02 05")}},
        {"LED on", kLine, [&] { return L.VornSetLEDOperatingMode(1); }, {H("03 19 01")}},
        {"BCG", kLine, [&] { return L.VornSetBCG(3, 0x2A); }, {kTypeRead, H("05 01 03 2A")}},
        {"SPC", kLine, [&] { return L.VornSetSPC(7, 2047); }, {H("05 09 07 FF 07")}},
        {"VCF", kLine, [&] { return L.VornSetVCF(1023); }, {H("04 0C FF 03")}},
        {"RPTU", kLine, [&] { return L.VornSetRPTU(1, 47); }, {H("04 08 01 2F")}},
        {"SPTU",
         kLine,
         [&] { return L.VornSetSPTU(1, 2, 3, 4, 5, 6); },
         {H("08 0B 01 02 03 04 05 06")}},
        {"DCK", kLine, [&] { return L.VornSetDCK(0, 5, 3); }, {H("05 1B 00 05 03")}},
        {"PLT", kLine, [&] { return L.VornSetPLT(1); }, {H("03 25 01")}},
        {"data count", kLine, [&] { return L.VornSetMeasureDataCount(100); }, {H("03 16 64")}},
        {"sensor type", kLine, [&] { return L.VornSetCCDType(35); }, {H("03 07 23")}},
        {"operating mode", kLine, [&] { return L.VornSetOperatingMode(1); }, {H("03 18 01")}},
        {"time unit",
         kLine,
         [&] { return L.VornSetStandardTimeUnit(3); },
         {kTypeRead, H("03 1A 03")}},
        {"MPP", kLine, [&] { return L.VornSetMPPMode(1); }, {kTypeRead, H("03 2A 01")}},
        {"capacity",
         kLine,
         [&] { return L.VornSetIntegralCapacity(255); },
         {kTypeRead, H("03 2D FF")}},
        {"over clock", 10, [&] { return L.VornSetOverClock(4095); }, {kTypeRead, H("05 1C FF 0F")}},
        {"drive mode", kLine, [&] { return L.VornSetDriveMode(1, 0); }, {H("03 03 01")}},
        {"load", kLine, [&] { return L.VornLoadParameters(0); }, {H("02 74")}},
        {"store", kLine, [&] { return L.VornStoreParameters(); }, {H("02 75")}},
        {"RDP", kLine, [&] { return L.VornRDP(0); }, {H("02 73")}},
        {"binning", kLine, [&] { return L.VornSetBinning(1); }, {kTypeRead, H("03 06 01")}},
        {"exposure line",
         kLine,
         [&] { return L.VornSetExposureTime(0x123456); },
         {kTypeRead, H("05 23 56 34 12")}},
        {"exposure area",
         kArea,
         [&] { return L.VornSetExposureTime(0x3FFF); },
         {kTypeRead, H("02 8A"), H("08 0A 00 00 FF 3F")}},
        {"trigger mode area",
         kArea,
         [&] { return L.VornSetTriggerMode(2); },
         {kTypeRead, H("02 8A"), H("08 0A 02")}},
        {"trigger mode line",
         kLine,
         [&] { return L.VornSetTriggerMode(21); },
         {kTypeRead, H("02 8A"), H("08 0A 15")}},
        {"polarity line",
         kLine,
         [&] { return L.VornSetTriggerPolarity(1); },
         {kTypeRead, H("02 8A"), H("08 0A 00 01")}},
        {"wait time",
         kLine,
         [&] { return L.VornSetTriggerWaitTime(1023); },
         {H("02 8A"), H("08 0A 00 00 00 00 FF 03")}},
        {"gain query", kLine, [&] { return L.VornGetGain(v); }, {H("02 84")}},
        {"CTP query", kLine, [&] { return L.VornGetCTP(v, v + 1); }, {H("02 B0")}},
        {"BCG query", kLine, [&] { return L.VornGetBCG(3, v); }, {kTypeRead, H("03 81 03")}},
        {"SPC query", kLine, [&] { return L.VornGetSPC(2, v); }, {H("03 89 02")}},
        {"line time query", kLine, [&] { return L.VornGetLineTime(v); }, {kTypeRead, H("02 AB")}},
        {"out pulse query line",
         kLine,
         [&] { return L.VornGetOutPulse(v, v + 1, v + 2, v + 3); },
         {kTypeRead, H("02 82"), H("02 A1"), H("02 A2")}},
        {"firmware",
         kLine,
         [&] {
             // The version text comes from two queries, 92 and 93. The buffer lives for this call
             // alone and its contents are not compared.
             char t[32];
             return L.VornGetFirmwareVersion(t, sizeof t);
         },
         {H("02 92"), H("02 93")}},
    };
    // Rows use EXPECT rather than ASSERT, because an ASSERT would leave the test at the first bad
    // row and hide the results of the rows after it.
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        OpenWithType(c.type);
        // The error code is fetched just when the check fails, as gtest evaluates the streamed
        // part in that case alone.
        EXPECT_EQ(c.call(), 1) << L.VornGetLastError();
        EXPECT_EQ(Commands(), c.sent);
        // Tearing down and setting up by hand gives the next row a fresh camera that can be opened
        // with another type and an empty command record. The order matters: the last SetUp also
        // leaves a valid fixture for the TearDown that gtest runs itself.
        TearDown();
        SetUp();
    }
}

// The raw export passes a caller's packet through unchanged. Its last argument chooses between
// waiting for the reply, which then needs a buffer and a nonzero size, and a fixed pause without
// reading one.
TEST_F(Packets, BinaryCommandSendsThePacketAndCopiesTheReply) {
    OpenCamera();
    // A gain setting of 6 in a 9-byte packet; the bytes not listed are zero.
    const std::uint8_t packet[9] = {3, 4, 6};
    std::uint8_t reply[16];
    // The filler differs from what the camera answers, so a byte written past the requested 4
    // would show up in reply[4].
    std::memset(reply, 0xEE, sizeof reply);
    ASSERT_EQ(Lib().VornBinaryCommand(packet, 9, reply, 4, 1), 1);
    EXPECT_EQ(Commands(), std::vector<std::string>{H("03 04 06")});
    // A bare acknowledgement: length 2, then 6.
    EXPECT_EQ(reply[0], 2);
    EXPECT_EQ(reply[1], 6);
    EXPECT_EQ(reply[4], 0xEE);  // only the first 4 bytes
    // Time is taken from the fixture's clock, which is what lets the pause be compared with an
    // exact 50 instead of a range.
    const std::uint64_t t0 = clock_.m_now.load();
    ASSERT_EQ(Lib().VornBinaryCommand(packet, 9, nullptr, 0, 0), 1);
    EXPECT_EQ(clock_.m_now.load() - t0, 50u);  // a pause instead of the reply
    // With a reply wanted, a null packet and a reply size of 0 are both bad arguments. A size of 0
    // was accepted just above because no reply was asked for there.
    EXPECT_EQ(Lib().VornBinaryCommand(nullptr, 9, reply, 4, 1), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_BAD_ARGUMENT);
    EXPECT_EQ(Lib().VornBinaryCommand(packet, 9, reply, 0, 1), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_BAD_ARGUMENT);
}

namespace {

// One row of the decoding table. Answers maps a query code, which is the setting code plus 128
// (gain 4 becomes 132), to the raw reply. Out holds doubles so that the same comparison serves
// integer getters and the fractional CDT. In rows that fail, out repeats the value the variable
// had before the call, which proves that the getter left it untouched.
struct DecodeCase {
    const char* what;
    int type;
    std::map<int, std::vector<std::uint8_t>> answers;
    std::function<int(std::vector<double>&)> call;
    int result;
    std::vector<double> out;
    int error;
};

}  // namespace

TEST_F(Packets, RepliesBecomeOutValues) {
    auto& L = Lib();
    // Stores the integers a getter returned as doubles; an int converts to double without loss, so
    // the exact comparison at the end stays valid.
    auto ints = [](std::vector<double>& out, std::initializer_list<int> v) {
        out.assign(v.begin(), v.end());
    };
    // A reply is its length, 6 for accepted, then the values with the low byte first. A value
    // outside its range makes the getter return 0 with CAMERR_FAILED even though the camera
    // accepted the query.
    const DecodeCase cases[] = {
        {"gain",
         kLine,
         {{132, {3, 6, 7}}},
         [&](auto& o) {
             // Starts at a value the reply does not contain, so a getter that returned 1 without
             // storing anything would fail the row.
             int g = -1;
             int r = L.VornGetGain(&g);
             ints(o, {g});
             return r;
         },
         1,
         {7},
         0},
        {"offset word 261",
         kLine,
         {{133, {4, 6, 0x05, 0x01}}},
         [&](auto& o) {
             // The reply word is 0x0105 = 261. The high byte is the sign and the low byte the
             // magnitude, hence -5; the next row has a high byte of 0 and gives +5.
             int g = 0;
             int r = L.VornGetOffset(&g);
             ints(o, {g});
             return r;
         },
         1,
         {-5},
         0},
        {"offset word 5",
         kLine,
         {{133, {4, 6, 5, 0}}},
         [&](auto& o) {
             int g = 0;
             int r = L.VornGetOffset(&g);
             ints(o, {g});
             return r;
         },
         1,
         {5},
         0},
        {"offset area low byte",
         kArea,
         {{133, {4, 6, 0x05, 0x01}}},
         [&](auto& o) {
             // Same reply bytes as in the line row that gives -5, but an area sensor's offset is
             // one byte, so the 01 after it is ignored and the result is 5.
             int g = 0;
             int r = L.VornGetOffset(&g);
             ints(o, {g});
             return r;
         },
         1,
         {5},
         0},
        {"binning 2",
         kLine,
         {{134, {3, 6, 2}}},
         [&](auto& o) {
             int g = -1;
             int r = L.VornGetBinning(&g);
             ints(o, {g});
             return r;
         },
         0,
         {-1},
         CAMERR_FAILED},
        {"sensor type 36",
         kLine,
         {{135, {3, 6, 36}}},
         [&](auto& o) {
             // 35 is the highest type the encoding test sets, and 36 is refused on reading as it
             // is on setting. The row pins 135 after the open, so the type read at open is still
             // kLine.
             int g = -1;
             int r = L.VornGetCCD(&g);
             ints(o, {g});
             return r;
         },
         0,
         {-1},
         CAMERR_FAILED},
        {"polarity 2",
         kLine,
         {{138, {8, 6, 1, 2}}},
         [&](auto& o) {
             // Polarity has no query of its own: it is the second value of the trigger group, here
             // 2 after a mode of 1.
             int g = -1;
             int r = L.VornGetTriggerPolarity(&g);
             ints(o, {g});
             return r;
         },
         0,
         {-1},
         CAMERR_FAILED},
        {"drive mode 2",
         kLine,
         {{131, {3, 6, 2}}},
         [&](auto& o) {
             int g = -1;
             int r = L.VornGetDriveMode(&g);
             ints(o, {g});
             return r;
         },
         0,
         {-1},
         CAMERR_FAILED},
        {"hundredths 100",
         kLine,
         {{245, {5, 6, 0, 1, 100}}},
         [&](auto& o) {
             // Hundredths run up to 99. A count of 100 would be another whole, so the reply is
             // refused instead of being read as 2.0, and x keeps its -7.
             double x = -7;
             int r = L.VornGetCDT(&x);
             o = {x};
             return r;
         },
         0,
         {-7},
         CAMERR_FAILED},
        {"CDT",
         kLine,
         {{245, {5, 6, 1, 1, 50}}},
         [&](auto& o) {
             // Sign 1, whole part 1 and 50 hundredths make -(1 + 50/100) = -1.5, which a double
             // holds exactly.
             double x = 0;
             int r = L.VornGetCDT(&x);
             o = {x};
             return r;
         },
         1,
         {-1.5},
         0},
        {"trigger group",
         kLine,
         {{138, {8, 6, 2, 1, 0x34, 0x12, 0xFF, 0x03}}},
         [&](auto& o) {
             int a, b, c, d;
             int r = L.VornGetTGM(&a, &b, &c, &d);
             ints(o, {a, b, c, d});
             return r;
         },
         1,
         {2, 1, 0x1234, 1023},
         0},
        {"exposure area",
         kArea,
         {{138, {8, 6, 2, 1, 0x34, 0x12, 0xFF, 0x03}}},
         [&](auto& o) {
             // For an area sensor the exposure is the third field of the trigger group, bytes 34
             // 12, so the query pinned here is 138 and not 163.
             int a = 0;
             int r = L.VornGetExposureTime(&a);
             ints(o, {a});
             return r;
         },
         1,
         {0x1234},
         0},
        {"exposure line",
         kLine,
         {{163, {5, 6, 0x56, 0x34, 0x12}}},
         [&](auto& o) {
             // A line sensor answers the exposure with three bytes: 56 34 12 is 0x123456.
             int a = 0;
             int r = L.VornGetExposureTime(&a);
             ints(o, {a});
             return r;
         },
         1,
         {0x123456},
         0},
        {"out pulse area",
         kArea,
         {{130, {7, 6, 2, 1, 200, 0xFF, 0x03}}},
         [&](auto& o) {
             // An area sensor gives the four values in one reply: control 2, polarity 1, a
             // one-byte delay of 200 and the width word FF 03 = 1023.
             int a, b, c, d;
             int r = L.VornGetOutPulse(&a, &b, &c, &d);
             ints(o, {a, b, c, d});
             return r;
         },
         1,
         {2, 1, 200, 1023},
         0},
        {"out pulse line",
         kLine,
         {{130, {7, 6, 1, 0, 200, 0xFF, 0x03}},
          {161, {5, 6, 0x56, 0x34, 0x12}},
          {162, {5, 6, 1, 2, 3}}},
         [&](auto& o) {
             // On a line sensor just the control and polarity come from reply 130; its 200 and
             // 1023 are passed over. The delay comes from 161 and the width from 162, where 1, 2,
             // 3 reads as 0x030201.
             int a, b, c, d;
             int r = L.VornGetOutPulse(&a, &b, &c, &d);
             ints(o, {a, b, c, d});
             return r;
         },
         1,
         {1, 0, 0x123456, 0x030201},
         0},
        {"CTP",
         kLine,
         {{176, {4, 6, 0xFF, 2}}},
         [&](auto& o) {
             // The values come back as unsigned bytes: FF is 255 here, although the setter sends
             // -1 as FF. A caller who wants the signed value has to convert it.
             int a, b;
             int r = L.VornGetCTP(&a, &b);
             ints(o, {a, b});
             return r;
         },
         1,
         {255, 2},
         0},
        {"SPTU",
         kLine,
         {{139, {8, 6, 1, 2, 3, 4, 5, 47}}},
         [&](auto& o) {
             int a, b, c, d, e, f;
             int r = L.VornGetSPTU(&a, &b, &c, &d, &e, &f);
             ints(o, {a, b, c, d, e, f});
             return r;
         },
         1,
         {1, 2, 3, 4, 5, 47},
         0},
        {"LED test",
         kLine,
         {{153, {4, 6, 2, 5}}},
         [&](auto& o) {
             int a, b;
             int r = L.VornGetLEDT(&a, &b);
             ints(o, {a, b});
             return r;
         },
         1,
         {2, 5},
         0},
        {"LED on",
         kLine,
         {{153, {4, 6, 1, 5}}},
         [&](auto& o) {
             // In mode 1 the second value is reported as 0 whatever the camera sends, here 5. In
             // mode 2, in the row before, the same byte is handed on.
             int a, b;
             int r = L.VornGetLEDT(&a, &b);
             ints(o, {a, b});
             return r;
         },
         1,
         {1, 0},
         0},
        {"transfer rate 2",
         kLine,
         {{150, {3, 6, 2}}},
         [&](auto& o) {
             int a = -1;
             int r = L.VornGetTransferRateType(&a);
             ints(o, {a});
             return r;
         },
         0,
         {-1},
         CAMERR_FAILED},
        {"MPP 2",
         kLine,
         {{170, {3, 6, 2}}},
         [&](auto& o) {
             int a = -1;
             int r = L.VornGetMPPMode(&a);
             ints(o, {a});
             return r;
         },
         0,
         {-1},
         CAMERR_FAILED},
        {"BCG",
         kArea,
         {{129, {4, 6, 0xFF, 0x03}}},
         [&](auto& o) {
             // Index 10 is valid for an area sensor, whose value is a word: FF 03 = 1023. On a
             // line sensor the index 7 is already refused.
             int a = -1;
             int r = L.VornGetBCG(10, &a);
             ints(o, {a});
             return r;
         },
         1,
         {1023},
         0},
        {"VCF",
         kLine,
         {{140, {4, 6, 0x34, 0x02}}},
         [&](auto& o) {
             int a = -1;
             int r = L.VornGetVCF(&a);
             ints(o, {a});
             return r;
         },
         1,
         {0x234},
         0},
        {"DCK",
         kLine,
         {{155, {5, 6, 1, 2, 3}}},
         [&](auto& o) {
             int a, b, c;
             int r = L.VornGetDCK(&a, &b, &c);
             ints(o, {a, b, c});
             return r;
         },
         1,
         {1, 2, 3},
         0},
        {"RPTU",
         kLine,
         {{136, {4, 6, 9, 8}}},
         [&](auto& o) {
             int a, b;
             int r = L.VornGetRPTU(&a, &b);
             ints(o, {a, b});
             return r;
         },
         1,
         {9, 8},
         0},
        {"over clock",
         10,
         {{156, {5, 6, 0xFF, 0x0F, 0}}},
         [&](auto& o) {
             // Uses type 10, since the over clock getter refuses other types such as kLine without
             // an error code.
             int a = -1;
             int r = L.VornGetOverClock(&a);
             ints(o, {a});
             return r;
         },
         1,
         {4095},
         0},
        {"refused query",
         kLine,
         {{132, {2, 21}}},
         [&](auto& o) {
             // The reply carries 21 instead of 6, the camera's refusal. It is reported as
             // CAMERR_FAILED and g keeps its -1.
             int g = -1;
             int r = L.VornGetGain(&g);
             ints(o, {g});
             return r;
         },
         0,
         {-1},
         CAMERR_FAILED},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        OpenWithType(c.type);
        // Pinned after the open, because opening sends queries of its own, drive mode 131 and
        // sensor type 135 among them, and an answer pinned earlier would change how the camera is
        // opened.
        for (const auto& [code, answer] : c.answers) Pin(code, answer);
        std::vector<double> out;
        EXPECT_EQ(c.call(out), c.result);
        // Read before another export is called, as the error belongs to the latest call.
        // Successful rows expect 0 here.
        EXPECT_EQ(L.VornGetLastError(), c.error);
        EXPECT_EQ(out, c.out);
        TearDown();
        SetUp();
    }
}

namespace {

// One row of the refusal table: the call must return 0 and leave this error code.
struct CheckCase {
    const char* what;
    int type;
    std::function<int()> call;
    int error;  // CAMERR_BAD_ARGUMENT, or CAMERR_NONE for the refusals by sensor type
};

}  // namespace

// Many rows sit one step past a value that the encoding test sends: wait 1024 after 1023, SPC 2048
// after 2047, over clock 4096 after 4095, data count 101 after 100. Others depend on the sensor,
// such as time unit 3, which a line sensor takes and an area sensor refuses.
TEST_F(Packets, RefusedArgumentsSendNothingBeyondTheirReads) {
    auto& L = Lib();
    // A valid target for the getters, so that a row fails for its index, its sensor type or its
    // one null pointer and for no other reason.
    int v = 0;
    // Comparisons with NaN are false, so a check that merely asks whether a value is below the
    // minimum or above the maximum would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A command that the sensor type does not have returns 0 with CAMERR_NONE, as MPP on an area
    // sensor does, while a bad value gives CAMERR_BAD_ARGUMENT. A caller must therefore go by the
    // return value and not by the error alone.
    const CheckCase cases[] = {
        {"gain 0 line", kLine, [&] { return L.VornSetGain(0); }, CAMERR_BAD_ARGUMENT},
        {"gain 7 line", kLine, [&] { return L.VornSetGain(7); }, CAMERR_BAD_ARGUMENT},
        {"gain 11 area", kArea, [&] { return L.VornSetGain(11); }, CAMERR_BAD_ARGUMENT},
        {"offset -256 line", kLine, [&] { return L.VornSetOffset(-256); }, CAMERR_BAD_ARGUMENT},
        {"offset 256 line", kLine, [&] { return L.VornSetOffset(256); }, CAMERR_BAD_ARGUMENT},
        {"offset -5 area", kArea, [&] { return L.VornSetOffset(-5); }, CAMERR_BAD_ARGUMENT},
        {"binning 2", kLine, [&] { return L.VornSetBinning(2); }, CAMERR_BAD_ARGUMENT},
        {"binning on type 10", 10, [&] { return L.VornSetBinning(1); }, CAMERR_BAD_ARGUMENT},
        {"trigger mode 3", kArea, [&] { return L.VornSetTGM(3, 0, 0, 0); }, CAMERR_BAD_ARGUMENT},
        {"polarity 2", kArea, [&] { return L.VornSetTGM(0, 2, 0, 0); }, CAMERR_BAD_ARGUMENT},
        {"exposure 0x4000", kArea, [&] { return L.VornSetTGM(0, 0, 0x4000, 0); },
         CAMERR_BAD_ARGUMENT},
        {"wait 1024", kArea, [&] { return L.VornSetTGM(0, 0, 0, 1024); }, CAMERR_BAD_ARGUMENT},
        {"short-write mode on area", kArea, [&] { return L.VornSetTriggerMode(5); },
         CAMERR_BAD_ARGUMENT},
        {"mode 3 on line", kLine, [&] { return L.VornSetTriggerMode(3); }, CAMERR_BAD_ARGUMENT},
        {"wait -1", kLine, [&] { return L.VornSetTriggerWaitTime(-1); }, CAMERR_BAD_ARGUMENT},
        {"exposure line", kLine, [&] { return L.VornSetExposureTime(16777216); },
         CAMERR_BAD_ARGUMENT},
        {"sensor type 36", kLine, [&] { return L.VornSetCCDType(36); }, CAMERR_BAD_ARGUMENT},
        {"operating mode 2", kLine, [&] { return L.VornSetOperatingMode(2); }, CAMERR_BAD_ARGUMENT},
        {"LED mode 3", kLine, [&] { return L.VornSetLEDT(3, 0); }, CAMERR_BAD_ARGUMENT},
        {"LED value 8", kLine, [&] { return L.VornSetLEDT(2, 8); }, CAMERR_BAD_ARGUMENT},
        {"pulse control 3", kArea, [&] { return L.VornSetOutPulse(3, 0, 0, 0); },
         CAMERR_BAD_ARGUMENT},
        {"pulse delay 256 area", kArea, [&] { return L.VornSetOutPulse(0, 0, 256, 0); },
         CAMERR_BAD_ARGUMENT},
        {"pulse width 1024 area", kArea, [&] { return L.VornSetOutPulse(0, 0, 0, 1024); },
         CAMERR_BAD_ARGUMENT},
        {"drive mode 5", kLine, [&] { return L.VornSetDriveMode(5, 0); }, CAMERR_BAD_ARGUMENT},
        {"data count 0", kLine, [&] { return L.VornSetMeasureDataCount(0); }, CAMERR_BAD_ARGUMENT},
        {"data count 101", kLine, [&] { return L.VornSetMeasureDataCount(101); },
         CAMERR_BAD_ARGUMENT},
        {"time unit 4 line", kLine, [&] { return L.VornSetStandardTimeUnit(4); },
         CAMERR_BAD_ARGUMENT},
        {"time unit 3 area", kArea, [&] { return L.VornSetStandardTimeUnit(3); },
         CAMERR_BAD_ARGUMENT},
        {"over clock 4096", 10, [&] { return L.VornSetOverClock(4096); }, CAMERR_BAD_ARGUMENT},
        {"over clock not type 10", kLine, [&] { return L.VornSetOverClock(1); }, CAMERR_NONE},
        {"over clock query not 10", kLine, [&] { return L.VornGetOverClock(&v); }, CAMERR_NONE},
        {"MPP on area", kArea, [&] { return L.VornSetMPPMode(1); }, CAMERR_NONE},
        {"MPP query on area", kArea, [&] { return L.VornGetMPPMode(&v); }, CAMERR_NONE},
        {"MPP 2", kLine, [&] { return L.VornSetMPPMode(2); }, CAMERR_BAD_ARGUMENT},
        {"line time on area", kArea, [&] { return L.VornSetLineTime(1); }, CAMERR_NONE},
        {"line time query on area", kArea, [&] { return L.VornGetLineTime(&v); }, CAMERR_NONE},
        {"line time -1", kLine, [&] { return L.VornSetLineTime(-1); }, CAMERR_BAD_ARGUMENT},
        {"line time 2^24", kLine, [&] { return L.VornSetLineTime(16777216); }, CAMERR_BAD_ARGUMENT},
        {"capacity on area", kArea, [&] { return L.VornSetIntegralCapacity(1); }, CAMERR_NONE},
        {"capacity query on area", kArea, [&] { return L.VornGetIntegralCapacity(&v); },
         CAMERR_NONE},
        {"capacity 256", kLine, [&] { return L.VornSetIntegralCapacity(256); },
         CAMERR_BAD_ARGUMENT},
        {"capacity -1", kLine, [&] { return L.VornSetIntegralCapacity(-1); }, CAMERR_BAD_ARGUMENT},
        {"CTP -129", kLine, [&] { return L.VornSetCTP(-129, 0); }, CAMERR_BAD_ARGUMENT},
        {"CTP 128", kLine, [&] { return L.VornSetCTP(0, 128); }, CAMERR_BAD_ARGUMENT},
        {"PLT 2", kLine, [&] { return L.VornSetPLT(2); }, CAMERR_BAD_ARGUMENT},
        {"BCG index 7 line", kLine, [&] { return L.VornSetBCG(7, 0); }, CAMERR_BAD_ARGUMENT},
        {"BCG value 64 line", kLine, [&] { return L.VornSetBCG(1, 64); }, CAMERR_BAD_ARGUMENT},
        {"BCG index 11 area", kArea, [&] { return L.VornSetBCG(11, 0); }, CAMERR_BAD_ARGUMENT},
        {"BCG value 1024 area", kArea, [&] { return L.VornSetBCG(10, 1024); }, CAMERR_BAD_ARGUMENT},
        {"BCG query index 0", kArea, [&] { return L.VornGetBCG(0, &v); }, CAMERR_BAD_ARGUMENT},
        {"SPC index 8", kLine, [&] { return L.VornSetSPC(8, 0); }, CAMERR_BAD_ARGUMENT},
        {"SPC value 2048", kLine, [&] { return L.VornSetSPC(0, 2048); }, CAMERR_BAD_ARGUMENT},
        {"SPC query index 8", kLine, [&] { return L.VornGetSPC(8, &v); }, CAMERR_BAD_ARGUMENT},
        {"VCF 0", kLine, [&] { return L.VornSetVCF(0); }, CAMERR_BAD_ARGUMENT},
        {"VCF 1024", kLine, [&] { return L.VornSetVCF(1024); }, CAMERR_BAD_ARGUMENT},
        {"RPTU 48", kLine, [&] { return L.VornSetRPTU(0, 48); }, CAMERR_BAD_ARGUMENT},
        {"SPTU 48", kLine, [&] { return L.VornSetSPTU(0, 0, 0, 0, 0, 48); }, CAMERR_BAD_ARGUMENT},
        {"CDT 256", kLine, [&] { return L.VornSetCDT(256.0); }, CAMERR_BAD_ARGUMENT},
        {"CDT -256", kLine, [&] { return L.VornSetCDT(-255.995); }, CAMERR_BAD_ARGUMENT},
        {"CDT NaN", kLine, [&] { return L.VornSetCDT(nan); }, CAMERR_BAD_ARGUMENT},
        {"DCK 6", kLine, [&] { return L.VornSetDCK(0, 6, 0); }, CAMERR_BAD_ARGUMENT},
        {"null gain", kLine, [&] { return L.VornGetGain(nullptr); }, CAMERR_BAD_ARGUMENT},
        {"null TGM", kLine, [&] { return L.VornGetTGM(&v, &v, nullptr, &v); }, CAMERR_BAD_ARGUMENT},
        {"null out pulse", kLine, [&] { return L.VornGetOutPulse(&v, &v, &v, nullptr); },
         CAMERR_BAD_ARGUMENT},
        {"null SPTU", kLine, [&] { return L.VornGetSPTU(&v, &v, &v, &v, &v, nullptr); },
         CAMERR_BAD_ARGUMENT},
        {"null CDT", kLine, [&] { return L.VornGetCDT(nullptr); }, CAMERR_BAD_ARGUMENT},
        {"null LED", kLine, [&] { return L.VornGetLEDT(&v, nullptr); }, CAMERR_BAD_ARGUMENT},
        {"null image size", kLine, [&] { return L.VornGetImageSize(&v, nullptr); },
         CAMERR_BAD_ARGUMENT},
        {"null capture bytes", kLine, [&] { return L.VornGetCaptureBytes(nullptr); },
         CAMERR_BAD_ARGUMENT},
        {"null device state", kLine, [&] { return L.VornGetDeviceState(nullptr); },
         CAMERR_BAD_ARGUMENT},
        {"information kind 3", kLine,
         [&] {
             char t[32];
             return L.VornGetDeviceInformation(3, t, sizeof t);
         },
         CAMERR_BAD_ARGUMENT},
        {"information size 0", kLine,
         [&] {
             // The buffer itself is valid; the stated size of 0 is what gets refused.
             char t[32];
             return L.VornGetDeviceInformation(0, t, 0);
         },
         CAMERR_BAD_ARGUMENT},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        OpenWithType(c.type);
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(L.VornGetLastError(), c.error);
        // A refused call may still have read the sensor type to find its limit. Queries have the
        // top bit of the code set, so a code below 0x80 means that a setting reached the camera.
        for (const std::string& sent : Commands()) {
            // Commands are hex text with a space between bytes: in "02 87" the two characters from
            // position 3 are the code, 0x87 = 135.
            const int code = std::stoi(sent.substr(3, 2), nullptr, 16);
            EXPECT_GE(code, 0x80) << "a setting was sent: " << sent;
        }
        TearDown();
        SetUp();
    }
}

// The line form checks its values step by step: control and polarity go out first, then the delay
// of 16777216 = 2^24 is refused because it needs more than three bytes. After a 0 from this call
// the camera may already hold the new control and polarity.
TEST_F(Packets, LineOutPulseKeepsTheStepsSentBeforeARefusal) {
    OpenWithType(kLine);
    EXPECT_EQ(Lib().VornSetOutPulse(1, 0, 16777216, 0), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_BAD_ARGUMENT);
    // Neither 21 nor 22 follows, so the delay and the width were not sent.
    EXPECT_EQ(Commands(), (std::vector<std::string>{kTypeRead, H("07 02 01")}));
}

// The second argument of the drive mode call is a one-shot timeout in milliseconds. It is armed
// before the mode is checked, so the refusal leaves it waiting and the next command, here an
// unrelated gain query, runs under it.
TEST_F(Packets, RefusedDriveModeLeavesItsOneShotArmedForTheNextCommand) {
    OpenCamera();
    EXPECT_EQ(Lib().VornSetDriveMode(5, 1000), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_BAD_ARGUMENT);
    // Nothing reached the driver, not even a timeout request: the swap happens when a command is
    // sent, not when the one-shot is armed.
    EXPECT_TRUE(Requests().empty());
    int gain = 0;
    ASSERT_EQ(Lib().VornGetGain(&gain), 1);
    const auto reqs = Requests();
    // Stops the test here if the list is too short for the element accesses that follow.
    ASSERT_GE(reqs.size(), 3u);
    EXPECT_EQ(reqs[0], "GET_TIMEOUT");
    EXPECT_EQ(reqs[1], "SET_TIMEOUT");
    // The last request puts the driver's former timeout back after the exchange, which the 3000
    // below confirms.
    EXPECT_EQ(reqs.back(), "SET_TIMEOUT");
    EXPECT_EQ(Cam().State().timeouts[1], 3000);
}

// Calls the encoder and decoder directly, without a camera, to reach codes that the exports don't
// send.
TEST(CommandRecord, CodesOutsideTheTablesAreRefused) {
    camlib::CameraCommandRecord r;
    std::uint8_t request[9];
    for (int code : {0, 14, 100, 128, 200, 255}) {
        r.code = static_cast<std::uint8_t>(code);
        EXPECT_FALSE(camlib::EncodeCommand(r, 12, request)) << code;
        // An accepted reply, so that the refusal can come from the unknown code alone.
        const std::uint8_t reply[9] = {2, 6};
        EXPECT_FALSE(camlib::DecodeReply(reply, sizeof reply, r)) << code;
    }
    r.code = 5;  // the offset's width follows the sensor type
    // The two fields hold different values to show which one is used: 0x0105 is the word form of
    // -5, and 7 is the byte form.
    r.w1 = 0x0105;
    r.b1 = 7;
    ASSERT_TRUE(camlib::EncodeCommand(r, 12, request));
    EXPECT_EQ(request[0], 4);
    EXPECT_EQ(request[2], 0x05);
    EXPECT_EQ(request[3], 0x01);
    // Type 36 lies outside the types with a word offset, so the length drops to 3 and the byte 7
    // is sent. The buffer still holds the 01 of the previous packet at index 3; finding 0 there
    // shows that the encoder clears what it doesn't fill.
    ASSERT_TRUE(camlib::EncodeCommand(r, 36, request));
    EXPECT_EQ(request[0], 3);
    EXPECT_EQ(request[2], 7);
    EXPECT_EQ(request[3], 0);
}

// The one-shot covers a single command: the load runs under it, and the store after it is back
// under the driver's own timeout.
TEST_F(Packets, OneShotTimeoutSwapsTheDriversTimeoutForOneCommand) {
    OpenCamera();
    // 5000 ms lies between the driver's usual 3000 and the 10000 asked for below, so the load can
    // succeed just if the swap took effect.
    Cam().SetReplyDelayMs(5000);
    EXPECT_EQ(Lib().VornLoadParameters(10000), 1) << Lib().VornGetLastError();
    std::vector<std::string> swaps;
    for (const std::string& line : sim_->Log())
        if (line.find(" SET_TIMEOUT in=") != std::string::npos)
            swaps.push_back(line.substr(line.find("in=") + 3));
    // The second group of four bytes is the timeout, low byte first: 10 27 is 0x2710 = 10000 for
    // the command, and B8 0B is 0x0BB8 = 3000 when it is restored.
    EXPECT_EQ(swaps,
              (std::vector<std::string>{"00 00 00 00 10 27 00 00", "00 00 00 00 B8 0B 00 00"}));
    EXPECT_EQ(Cam().State().timeouts[1], 3000);
    // The store has no one-shot, so the 5000 ms reply comes too late for the 3000 ms timeout and
    // the call ends with no answer.
    EXPECT_EQ(Lib().VornStoreParameters(), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_NO_ANSWER);
}

}  // namespace commands_test
