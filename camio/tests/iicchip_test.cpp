// On-board IIC chip items: request bytes, decoded replies and conversions.
#include "camio/IicChip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<int>;

// Checks the chip classes as pure computation, with no device attached: settings go in, and
// request bytes, decoded replies or converted values come out. The request and reply tests run
// tables of cases through the chip objects, while the conversion tests call single conversions on
// a concrete class. A chip starts disabled and refuses to build requests until it is enabled,
// which is what Enabled does for the tests that need a working chip.
Bytes RequestBytes(const tagIIC_REQUEST_INFO& r) {
    // Up to the count byte's length plus the data byte the DAC and the memory write use.
    return Bytes(r.bytes, r.bytes + 6);
}

// Variant 0 suits every kind used here but CIicDac, which has no address until it is given variant
// 1 or 2. The setters' results are not checked, so a refused variant would only show later as
// wrong bytes.
template <typename Chip>
std::unique_ptr<Chip> Enabled(int variant = 0) {
    auto chip = std::make_unique<Chip>();
    const int one = 1;
    chip->SetVariant(&variant);
    chip->SetEnable(&one);
    return chip;
}

// Lays out a reply as count, address and up to two data bytes, with the rest zero. The casts keep
// the low eight bits, so callers can pass plain ints. The count stays 2 even when b3 carries data.
tagIIC_REQUEST_INFO Answer(int address, int b2, int b3 = 0) {
    tagIIC_REQUEST_INFO r{};
    r.bytes[0] = 2;
    r.bytes[1] = static_cast<std::uint8_t>(address);
    r.bytes[2] = static_cast<std::uint8_t>(b2);
    r.bytes[3] = static_cast<std::uint8_t>(b3);
    return r;
}

TEST(IicChipTest, KindsAddressesAndEnableRules) {
    struct Case {
        std::unique_ptr<CIicChip> chip;
        int kind, subKind, write, read, variant;
    };
    // Filled by push_back because an initializer list would have to copy its elements, and a
    // unique_ptr can only be moved.
    std::vector<Case> cases;
    cases.push_back({std::make_unique<CIicDac>(), 1, 1, 0x18, 0x19, 1});
    cases.push_back({std::make_unique<CIicDac>(), 1, 1, 0x1C, 0x1D, 2});
    cases.push_back({std::make_unique<CIicDac>(), 1, 1, 0, 0, 0});
    cases.push_back({std::make_unique<CIicAdc12>(), 3, 2, 0x50, 0x51, 0});
    cases.push_back({std::make_unique<CIicPortExpander>(), 4, 4, 0x40, 0x41, 0});
    cases.push_back({std::make_unique<CIicDpot>(), 5, 6, 0x58, 0x59, 0});
    cases.push_back({std::make_unique<CIicAdc8>(), 6, 5, 0x34, 0x35, 0});
    for (auto& c : cases) {
        CIicChip& chip = *c.chip;
        EXPECT_EQ(chip.GetKind(), c.kind);
        EXPECT_EQ(chip.GetSubKind(), c.subKind);
        // Built disabled: no addresses, no requests.
        EXPECT_EQ(chip.HasAddress(), 0);
        tagIIC_REQUEST_INFO req;
        // The 0xEE fill proves that a refused request is actively zeroed, not merely left alone.
        std::memset(&req, 0xEE, sizeof req);
        EXPECT_EQ(chip.BuildRequest(0, 1, 0, &req), 0) << "kind " << c.kind;
        EXPECT_EQ(RequestBytes(req), Bytes(6, 0)) << "kind " << c.kind;
        EXPECT_EQ(chip.BuildRequest(1, 1, 0, &req), 0) << "kind " << c.kind;

        EXPECT_EQ(chip.SetVariant(&c.variant), 1);
        const int two = 2, one = 1, three = 3;
        // Only 0 and 1 are accepted as enable values. A refused value must leave the old setting
        // in place, both here and for variant 3 below.
        EXPECT_EQ(chip.SetEnable(&two), 0);
        EXPECT_EQ(chip.GetEnable(), 0);
        EXPECT_EQ(chip.SetVariant(&three), 0);
        EXPECT_EQ(chip.GetVariant(), c.variant);
        EXPECT_EQ(chip.SetEnable(&one), 1);
        EXPECT_EQ(chip.IsEnabled(), 1);
        // For the DAC the variant picks the address pair: 0x18 and 0x19 for 1, 0x1C and 0x1D for
        // 2, and zeros for 0 even though enabling succeeds. Where a pair exists, the read address
        // is the write address plus one.
        EXPECT_EQ(chip.GetWriteAddress(), c.write) << "kind " << c.kind;
        EXPECT_EQ(chip.GetReadAddress(), c.read) << "kind " << c.kind;
        EXPECT_EQ(chip.IsReadAddress(&c.read), 1);
        EXPECT_EQ(chip.Initialize(), 1);
        const int zero = 0;
        EXPECT_EQ(chip.SetEnable(&zero), 1);
        EXPECT_EQ(chip.HasAddress(), 0);
    }
}

TEST(IicChipTest, ByteHelpers) {
    CIicAdc8 chip;
    const std::uint16_t w = 0x1234;
    EXPECT_EQ(chip.SwapBytes16(&w), 0x3412);
    const std::uint8_t be[2] = {0x12, 0x34};
    EXPECT_EQ(chip.ReadWordBE(be), 0x1234);
    EXPECT_EQ(chip.ReadWordBE(nullptr), 0);
}

TEST(IicChipTest, RequestBytesByKind) {
    auto port = Enabled<CIicPortExpander>();
    auto adc8 = Enabled<CIicAdc8>();
    auto adc12 = Enabled<CIicAdc12>();
    auto dac1 = Enabled<CIicDac>(1);
    auto dac2 = Enabled<CIicDac>(2);
    auto dpot = Enabled<CIicDpot>();
    // The first byte counts the address and everything after it, so a port read is just 1, 0x41. A
    // port write sets the low four bits whatever the data: 0x20 goes out as 0x2F.
    struct Case {
        const char* what;
        CIicChip* chip;
        // For the DAC, data is in millivolts. It becomes a 12-bit code, shifted up four bits with
        // the low four set, and goes out low byte first: 2500 gives code 2047, then 0x7FFF, then
        // 0xFF, 0x7F.
        int write, reg, data, result;
        // For the potentiometer, the high byte of data is a command. 0x90 with register 2 merges
        // into the single byte 0x92, but with registers 0x24 and 0x2F it sends the register and
        // the low data byte. Command 0x55 returns 1 with an all-zero request, so the result alone
        // does not tell whether there is anything to send.
        Bytes bytes;
    } cases[] = {
        {"port write 0x20", port.get(), 1, 0, 0x20, 1, {2, 0x40, 0x2F, 0, 0, 0}},
        {"port write 0xF0", port.get(), 1, 0, 0xF0, 1, {2, 0x40, 0xFF, 0, 0, 0}},
        {"port read", port.get(), 0, 0, 0, 1, {1, 0x41, 0, 0, 0, 0}},
        {"adc8 read", adc8.get(), 0, 5, 0, 1, {2, 0x35, 5, 0, 0, 0}},
        {"adc8 write", adc8.get(), 1, 5, 0, 0, {0, 0, 0, 0, 0, 0}},
        {"adc12 read", adc12.get(), 0, 0x12, 0, 1, {2, 0x51, 0x12, 0, 0, 0}},
        {"adc12 write", adc12.get(), 1, 0x12, 0, 0, {0, 0, 0, 0, 0, 0}},
        {"dac 5000 mV", dac1.get(), 1, 0x30, 5000, 1, {4, 0x18, 0x30, 0xFF, 0xFF, 0}},
        {"dac 0 mV", dac1.get(), 1, 0x30, 0, 1, {4, 0x18, 0x30, 0x0F, 0x00, 0}},
        {"dac 2500 mV", dac2.get(), 1, 0x31, 2500, 1, {4, 0x1C, 0x31, 0xFF, 0x7F, 0}},
        {"dac 5001 mV", dac1.get(), 1, 0x30, 5001, 0, {0, 0, 0, 0, 0, 0}},
        {"dac read", dac1.get(), 0, 0x30, 0, 1, {2, 0x19, 0x30, 0, 0, 0}},
        {"dpot store ch2", dpot.get(), 1, 2, 0x9000, 1, {2, 0x58, 0x92, 0, 0, 0}},
        {"dpot memory byte", dpot.get(), 1, 0x24, 0x9007, 1, {3, 0x58, 0x24, 7, 0, 0}},
        {"dpot memory 0x2F", dpot.get(), 1, 0x2F, 0x9001, 1, {3, 0x58, 0x2F, 1, 0, 0}},
        {"dpot restore ch3", dpot.get(), 1, 3, 0x8800, 1, {2, 0x58, 0x8B, 0, 0, 0}},
        {"dpot restore 0xB8", dpot.get(), 1, 0xB8, 0x8800, 1, {2, 0x58, 0xB8, 0, 0, 0}},
        {"dpot plain write", dpot.get(), 1, 1, 0x0080, 1, {3, 0x58, 1, 0x80, 0, 0}},
        {"dpot other command", dpot.get(), 1, 1, 0x5580, 1, {0, 0, 0, 0, 0, 0}},
        {"dpot read", dpot.get(), 0, 0x26, 0, 1, {2, 0x59, 0x26, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        tagIIC_REQUEST_INFO req;
        std::memset(&req, 0xEE, sizeof req);
        EXPECT_EQ(c.chip->BuildRequest(c.write, c.reg, c.data, &req), c.result) << c.what;
        EXPECT_EQ(RequestBytes(req), c.bytes) << c.what;
    }
}

TEST(IicChipTest, DecodesRepliesByAddress) {
    auto port = Enabled<CIicPortExpander>();
    auto adc8 = Enabled<CIicAdc8>();
    auto dac = Enabled<CIicDac>(1);
    auto dpot = Enabled<CIicDpot>();
    struct Case {
        const char* what;
        CIicChip* chip;
        tagIIC_REQUEST_INFO answer;
        // Direction is 1 for a reply from the write address. The port takes a different half of
        // the byte for each: 0xA5 gives 0x05 when read and 0xA0 when written. The DAC takes its
        // code from the top 12 bits, high byte first: 0x80, 0x00 is code 2048, or 2500.6 mV,
        // rounded to 2501.
        int result, direction, byteValue, millivolts;
    } cases[] = {
        {"port read", port.get(), Answer(0x41, 0xA5), 1, 0, 0x05, 0},
        {"port write", port.get(), Answer(0x40, 0xA5), 1, 1, 0xA0, 0},
        {"port other", port.get(), Answer(0x77, 0xA5), 1, 0, 0, 0},
        {"adc8 read", adc8.get(), Answer(0x35, 0xAB), 1, 0, 0xAB, 0},
        {"adc8 write", adc8.get(), Answer(0x34, 0xAB), 0, 0, 0, 0},
        {"dac full scale", dac.get(), Answer(0x19, 0xFF, 0xF0), 1, 0, 0, 5000},
        {"dac code 1", dac.get(), Answer(0x19, 0x00, 0x10), 1, 0, 0, 1},
        {"dac code 2048", dac.get(), Answer(0x19, 0x80, 0x00), 1, 0, 0, 2501},
        {"dac write", dac.get(), Answer(0x18, 0xFF, 0xF0), 1, 1, 0, 0},
        {"dac other", dac.get(), Answer(0x50, 0xFF, 0xF0), 0, 0, 0, 0},
        {"dpot read", dpot.get(), Answer(0x59, 0x12), 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Starting from sevens shows that ParseReply clears each field it does not fill, even when
        // it refuses the address.
        tagIIC_REPLY_INFO reply{7, 7, 7, 7.0};
        EXPECT_EQ(c.chip->ParseReply(&c.answer, &reply), c.result) << c.what;
        EXPECT_EQ(reply.direction, c.direction) << c.what;
        EXPECT_EQ(reply.byteValue, c.byteValue) << c.what;
        EXPECT_EQ(reply.millivolts, c.millivolts) << c.what;
        EXPECT_EQ(reply.value, 0.0) << c.what;
    }
}

TEST(IicChipTest, Adc12DecodesChannelsAndRefusesUnconvertibleTemperatures) {
    auto adc = Enabled<CIicAdc12>();
    struct Case {
        const char* what;
        // Bits 12 and 13 hold the channel and the low 12 bits the code, so 0x1FFF is channel 1 at
        // code 4095 and 3686 is channel 0.
        int word;
        // Channel 3 succeeds with value 0.0 while a refused temperature also leaves 0.0, so only
        // the result separates the two.
        int result;
        double value;
        double tolerance;
    } cases[] = {
        {"TEC current at full scale", 0x1FFF, 1, 1.4204545, 1e-6},
        {"Peltier current at code 0", 0x2000, 1, 8.5227273, 1e-6},
        {"temperature near 25 degrees", 0x0000 | 1746, 1, 24.99317, 1e-4},
        {"channel 3 has no conversion", 0x3123, 1, 0.0, 0.0},
        {"saturated temperature code", 0x0FFF, 0, 0.0, 0.0},
        {"temperature code 0", 0x0000, 0, 0.0, 0.0},
        {"code beyond the divider", 3686, 0, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        tagIIC_REQUEST_INFO answer = Answer(0x51, c.word >> 8, c.word & 0xFF);
        tagIIC_REPLY_INFO reply{};
        EXPECT_EQ(adc->ParseReply(&answer, &reply), c.result) << c.what;
        EXPECT_NEAR(reply.value, c.value, c.tolerance) << c.what;
        EXPECT_TRUE(std::isfinite(reply.value)) << c.what;
    }
    // 0x50 is this chip's write address; only a reply from the read address 0x51 is decoded.
    tagIIC_REQUEST_INFO wrong = Answer(0x50, 0x10, 0x00);
    tagIIC_REPLY_INFO reply{};
    EXPECT_EQ(adc->ParseReply(&wrong, &reply), 0);
}

TEST(IicChipTest, Adc12ConversionsAndResistors) {
    CIicAdc12 adc;
    EXPECT_NEAR(adc.CodeToTecCurrent(4095), 1.42, 0.005);
    EXPECT_NEAR(adc.CodeToPeltierCurrent(4095), -0.9469697, 1e-6);
    // Every code either converts to a finite temperature or is refused.
    int refused = 0;
    for (int code = 0; code <= 4095; ++code) {
        // A sentinel, because a refused conversion must leave the caller's variable untouched.
        double t = 1234.0;
        if (adc.CodeToTemperature(code, &t)) {
            EXPECT_TRUE(std::isfinite(t)) << code;
        } else {
            EXPECT_EQ(t, 1234.0) << code;
            ++refused;
        }
    }
    EXPECT_GT(refused, 1);  // code 0 and the saturated end
    double t = 0;
    // The edge of the usable range: 3685 still converts, while 3686 is refused in the table of the
    // previous test.
    EXPECT_EQ(adc.CodeToTemperature(3685, &t), 1);

    double ohm = 0;
    // NaN fails every ordered comparison, so a check written only as "not above zero means at or
    // below zero" would let it through.
    for (double bad : {0.0, -0.5, std::nan("")}) {
        EXPECT_EQ(adc.SetTecResistor(bad), 0);
        EXPECT_EQ(adc.SetPeltierResistor(bad), 0);
    }
    EXPECT_EQ(adc.SetTecResistor(0.044), 1);
    // The current is inversely proportional to the resistor: doubling 0.022 to 0.044 halves
    // 1.4204545 to 0.7102273.
    EXPECT_NEAR(adc.CodeToTecCurrent(4095), 0.7102273, 1e-6);
    EXPECT_EQ(adc.GetTecResistor(&ohm), 1);
    EXPECT_EQ(ohm, 0.044);
    EXPECT_EQ(adc.ResetTecResistor(), 1);
    adc.GetTecResistor(&ohm);
    EXPECT_EQ(ohm, 0.022);
    EXPECT_EQ(adc.SetPeltierResistor(0.011), 1);
    adc.GetPeltierResistor(&ohm);
    EXPECT_EQ(ohm, 0.011);
    adc.ResetPeltierResistor();
    adc.GetPeltierResistor(&ohm);
    EXPECT_EQ(ohm, 0.022);
    // B and R25 take any value; a zero B is refused at conversion, not stored as NaN.
    EXPECT_EQ(adc.SetThermistorB(0.0), 1);
    EXPECT_EQ(adc.GetThermistorB(), 0.0);
    // The same code gives about 25 degrees with the default B.
    EXPECT_EQ(adc.CodeToTemperature(1746, &t), 0);
}

TEST(IicChipTest, DacConversionIsExactOverTheWholeRange) {
    EXPECT_EQ(CIicDac::MillivoltsToCode(5000), 4095);
    EXPECT_EQ(CIicDac::MillivoltsToCode(1000), 819);
    // Going to a code truncates: 1 mV is 0.819 of a code and becomes 0.
    EXPECT_EQ(CIicDac::MillivoltsToCode(1), 0);
    EXPECT_EQ(CIicDac::CodeToMillivolts(4095), 5000);
    EXPECT_EQ(CIicDac::CodeToMillivolts(0), 0);
    EXPECT_EQ(CIicDac::IsValidMillivolts(-1), 0);
    EXPECT_EQ(CIicDac::IsValidMillivolts(5000), 1);
    // Converting down and back never drifts by more than the code step (1.22 mV), and the
    // codes climb monotonically.
    int previous = 0;
    for (int mv = 0; mv <= 5000; ++mv) {
        const int code = CIicDac::MillivoltsToCode(mv);
        EXPECT_GE(code, previous);
        EXPECT_LE(code, 4095);
        // Truncation loses less than one step of 1.22 mV and rounding back adds at most 0.5, so 2
        // is a sufficient limit. For example, 1 mV becomes code 0 and returns as 0 mV.
        EXPECT_LE(std::abs(CIicDac::CodeToMillivolts(code) - mv), 2) << mv;
        previous = code;
    }
}

TEST(IicChipTest, DpotChannelsTolerancesAndResistors) {
    CIicDpot dpot;
    EXPECT_EQ(dpot.IsValidChannel(4), 0);
    EXPECT_EQ(dpot.IsValidChannel(-1), 0);
    EXPECT_EQ(dpot.IsValidChannel(3), 1);
    EXPECT_EQ(dpot.IsValidTolerance(20.0), 1);
    EXPECT_EQ(dpot.IsValidTolerance(-20.0), 1);
    EXPECT_EQ(dpot.IsValidTolerance(20.01), 0);
    const int ch3 = 3, ch4 = 4;
    const double ten = 10.0, bad = 25.0;
    double tol = 0;
    // Channel and tolerance are checked separately, and after both refusals channel 3 still reads
    // its initial 0.0.
    EXPECT_EQ(dpot.SetRdacTolerance(&ch4, &ten), 0);
    EXPECT_EQ(dpot.SetRdacTolerance(&ch3, &bad), 0);
    EXPECT_EQ(dpot.GetRdacTolerance(&ch3, &tol), 1);
    EXPECT_EQ(tol, 0.0);
    EXPECT_EQ(dpot.GetRdacTolerance(&ch4, &tol), 0);
    const double r0 = dpot.Rdac3Resistance(128);
    // 128 of 256 steps of 50.0 is 25.0, plus a fixed 0.075 for the wiper.
    EXPECT_NEAR(r0, 25.075, 1e-9);
    EXPECT_NEAR(dpot.Rdac2Resistance(128), 25.075, 1e-9);
    EXPECT_EQ(dpot.SetRdacTolerance(&ch3, &ten), 1);
    // The 10 percent tolerance scales the 25.0 to 27.5 but not the wiper's 0.075.
    EXPECT_NEAR(dpot.Rdac3Resistance(128), 27.575, 1e-9);
    // Channel 2 at 255 leaves one step of 50/256, channel 3 at 0 adds none, and the two wipers add
    // 0.15. With channel 3 at 0, its 10 percent tolerance has nothing to scale.
    EXPECT_NEAR(dpot.SetpointResistance(255, 0), 50.0 / 256 + 0.15, 1e-9);
    EXPECT_EQ(dpot.SetPeltierResistor(0.0), 0);
    double ohm = 0;
    dpot.GetPeltierResistor(&ohm);
    EXPECT_EQ(ohm, 0.022);
}

TEST(IicChipTest, DpotTemperatureConversions) {
    CIicDpot dpot;
    double r = 0;
    EXPECT_EQ(dpot.TemperatureToResistance(25.0, &r), 1);
    EXPECT_EQ(r, 9.0);  // R25 exactly
    // The accepted range runs from -10 to 40 degrees with both ends included.
    EXPECT_EQ(dpot.TemperatureToResistance(41.0, &r), 0);
    EXPECT_EQ(dpot.TemperatureToResistance(-10.5, &r), 0);
    EXPECT_EQ(dpot.TemperatureToResistance(-10.0, &r), 1);
    double t = 0;
    EXPECT_EQ(dpot.ResistanceToTemperature(9.0, &t), 1);
    EXPECT_NEAR(t, 25.0, 1e-9);
    // A resistance of zero or less has no temperature, so the call is refused and t keeps its 99.
    for (double badR : {0.0, -3.0}) {
        t = 99;
        EXPECT_EQ(dpot.ResistanceToTemperature(badR, &t), 0);
        EXPECT_EQ(t, 99);
    }
    int code = -1;
    // 0.075 is the wiper alone, which leaves nothing for the steps and gives code 0.
    EXPECT_EQ(dpot.ResistanceToRdac3Code(0.075, &code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(dpot.ResistanceToRdac3Code(-1.0, &code), 0);
    // (50.0 - 0.075) * 256 / 50 is 255.6, which rounds to 256.
    EXPECT_EQ(dpot.ResistanceToRdac3Code(50.0, &code), 0);  // code 256 is beyond the wiper

    // 25 degrees: channel 2 fixed at 255, channel 3 gets code 44.
    int a = 0, b = 0;
    // The target is 9.0. Taking off 50/256 for channel 2 and 0.15 for the wipers leaves 8.655, or
    // 44.3 steps, hence 44.
    EXPECT_EQ(dpot.TemperatureToCodes(25.0, &a, &b), 1);
    EXPECT_EQ(a, 255);
    EXPECT_EQ(b, 44);
    EXPECT_EQ(dpot.TemperatureToCodes(40.5, &a, &b), 0);
    // Codes found for each whole degree convert back to that degree within half a code step.
    for (int deg = -10; deg <= 40; ++deg) {
        // ASSERT stops the loop here, since after a refusal a and b could not be relied on for the
        // conversion back.
        ASSERT_EQ(dpot.TemperatureToCodes(deg, &a, &b), 1) << deg;
        EXPECT_EQ(dpot.CodesToTemperature(a, b, &t), 1);
        EXPECT_NEAR(t, deg, 0.6) << deg;
    }
}

TEST(IicChipTest, DpotPeltierDrive) {
    CIicDpot dpot;
    // Both outputs rise with the code but not in a straight line: code 128 already gives about 72
    // percent of the current at 255, so scaling between the end points would fail the middle case.
    struct Case {
        int code;
        double current, voltage;
    } cases[] = {
        {0, 0.0154607, 0.1360544},
        {128, 2.9438813, 2.6603530},
        {255, 4.1034032, 3.6598609},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(dpot.CodeToPeltierCurrent(c.code), c.current, 1e-6) << c.code;
        EXPECT_NEAR(dpot.CodeToPeltierVoltage(c.code), c.voltage, 1e-6) << c.code;
    }
}

}  // namespace
