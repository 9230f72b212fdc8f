// Binary-record cameras of the simulator, talked to record by record.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "camsim/bincam.h"
#include "camsim/camsim.h"

namespace {

// Splits on white space and reads each part as a hexadecimal byte; a part that is not a number
// makes stoul throw.
std::vector<std::uint8_t> Bytes(const std::string& hex) {
    std::vector<std::uint8_t> v;
    std::istringstream in(hex);
    std::string b;
    while (in >> b) v.push_back(static_cast<std::uint8_t>(std::stoul(b, nullptr, 16)));
    return v;
}

// Writes no blank before the first byte, so n bytes give 3n - 1 characters. The tests rely on this
// when they compare the first 14 characters, which are five bytes.
std::string Hex(const std::vector<std::uint8_t>& v) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) {
        // Room for a blank, two digits and the terminating zero.
        char buf[4];
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", v[i]);
        s += buf;
    }
    return s;
}

// One request record padded to the camera's record size, as the library sends it.
std::string Ask(camsim::BinaryCamera& cam, const std::string& hex) {
    auto req = Bytes(hex);
    // The zeros are padding. The first byte of a record says how many bytes count, itself
    // included, so "02 87" is complete before it is padded.
    req.resize(static_cast<size_t>(cam.RecordSize()), 0);
    return Hex(cam.Exchange(req));
}

TEST(BinaryCamera, RefusesTheAllZeroRecordAndTheProbe) {
    // The two cameras differ in record size: five bytes here, nine for the one below. In an answer
    // the second byte is 06 for accepted and 15 for refused.
    camsim::BinaryCamera five(camsim::BinFamily::F1002, "K5151");
    EXPECT_EQ(Hex(five.Exchange(Bytes("00 00 00 00 00"))), "02 15 00 00 00");
    camsim::BinaryCamera nine(camsim::BinFamily::F20007, "K21327");
    EXPECT_EQ(Hex(nine.Exchange(Bytes("00 00 00 00 00 00 00 00 00"))),
              "02 15 00 00 00 00 00 00 00");
    // Five zero bytes are less than a record for this camera, but it must still answer at once and
    // with a whole record of its own size.
    EXPECT_EQ(Hex(nine.Exchange(Bytes("00 00 00 00 00"))), "02 15 00 00 00 00 00 00 00");
    // The connection probe of the application: a NAK record first in both record sizes.
    const auto probe = Bytes("02 00 00 00 00 00 0D");
    EXPECT_EQ(Hex(nine.Exchange(probe)), "02 15 00 00 00 00 00 00 00");
    // The probe has seven bytes, more than one 5-byte record, so the comparison is limited to the
    // first record of the answer.
    EXPECT_EQ(Hex(five.Exchange(probe)).substr(0, 14), "02 15 00 00 00");
    // The transfer ended: the next record is read from its first byte on.
    EXPECT_EQ(Ask(five, "02 87"), "03 06 00 00 00");
}

TEST(BinaryCamera, BadCountsAndUnknownCodesAreRefused) {
    camsim::BinaryCamera cam(camsim::BinFamily::F1001, "K4390");
    EXPECT_EQ(Ask(cam, "06 03 01 00 00"), "02 15 00 00 00");  // count above the record size
    // A count of 1 covers the count byte alone and leaves no code, so 2 is the least a request can
    // have.
    EXPECT_EQ(Ask(cam, "01 03"), "02 15 00 00 00");
    EXPECT_EQ(Ask(cam, "02 63"), "02 15 00 00 00");  // no such code
    EXPECT_EQ(Ask(cam, "02 02"), "02 15 00 00 00");  // 0x2001's DRV code, not this one
    // A proper setting follows the refused ones and is read back, which shows that they left
    // nothing behind in the channel.
    EXPECT_EQ(Ask(cam, "03 03 07"), "02 06 00 00 00");
    EXPECT_EQ(Ask(cam, "02 83"), "03 06 07 00 00");
}

TEST(BinaryCamera, KeepsSettingsPerCodeAndAnswersQueries) {
    // The requests share one layout: the count, the code, then the data with two-byte values low
    // byte first. A query uses the setting's code plus 0x80, so "02 8A" asks for what "08 0A ..."
    // stored. In that setting 64 00 is 100 and 05 00 is 5.
    struct Step {
        camsim::BinFamily family;
        const char* request;
        const char* answer;  // first bytes of the answer record
    } steps[] = {
        {camsim::BinFamily::F2002, "08 0A 01 01 64 00 05 00", "02 06 00"},
        {camsim::BinFamily::F2002, "02 8A", "08 06 01 01 64 00 05 00 00"},
        {camsim::BinFamily::F2002, "07 02 01 01 0A 64 00", "02 06"},
        {camsim::BinFamily::F2002, "02 82", "07 06 01 01 0A 64 00"},
        {camsim::BinFamily::F2002, "03 19 02 03", "02 06"},
        {camsim::BinFamily::F2002, "02 99", "04 06 02 03"},  // LED answers with count 4
        {camsim::BinFamily::F20007, "03 19 01", "02 06"},
        {camsim::BinFamily::F20007, "02 99", "03 06 01"},       // ... and 3 in the newest families
        {camsim::BinFamily::F2002, "05 01 03 85 02", "02 06"},  // register 3
        {camsim::BinFamily::F2002, "03 81 03", "05 06 85 02 00"},  // register answers count 5
        {camsim::BinFamily::F2002, "03 81 04", "05 06 00 00 00"},  // register 4 never set
        {camsim::BinFamily::F1001, "05 09 02 01 04", "02 06"},     // SPC 2
        {camsim::BinFamily::F1001, "03 89 02", "05 06 01 04 00"},
        {camsim::BinFamily::F20007, "06 1E 01 02 E8 03", "02 06"},  // DAC channel 1/2
        {camsim::BinFamily::F20007, "04 9E 01 02", "06 06 01 02 E8 03"},
        {camsim::BinFamily::F20007, "07 2E 01 02 00 03 00", "02 06"},  // switch 1
        {camsim::BinFamily::F20007, "03 AE 01", "06 06 02 00 03 00"},
        {camsim::BinFamily::F20007, "07 28 01 02 03 04 05", "07 06 01 02 03 04 05"},  // bus bytes
        {camsim::BinFamily::F20006, "04 2D 01 FB", "02 06"},                          // OAS 1 = -5
        {camsim::BinFamily::F20006, "03 AD 01", "03 06 FB 00"},
        {camsim::BinFamily::F20006, "07 2E 01 02 00 03 00", "02 15"},  // no switch setting here
        {camsim::BinFamily::F2001, "08 08 01 02 64 00 05 00", "02 06"},
        {camsim::BinFamily::F2001, "02 88", "08 06 01 02 64 00 05 00"},
        {camsim::BinFamily::F1001, "05 0A 09 64 00", "02 06"},
        {camsim::BinFamily::F1001, "02 8A", "05 06 09 64 00"},
        {camsim::BinFamily::F1002, "02 94", "02 15"},  // ?UMD is 0x1001's only
    };
    // One camera per family, made on first use and kept for the whole table, so a query sees the
    // settings of earlier rows for its family. The order of the rows matters. Registers and
    // channels are kept apart: register 4 still reads zeros after register 3 was set.
    std::map<camsim::BinFamily, std::unique_ptr<camsim::BinaryCamera>> cams;
    for (const Step& s : steps) {
        auto& cam = cams[s.family];
        if (!cam) cam = std::make_unique<camsim::BinaryCamera>(s.family, "K0000");
        const std::string answer = Ask(*cam, s.request);
        // Compares the given bytes only; the check below then makes sure that the answer was
        // padded to a full record, 14 characters for five bytes and 26 for nine.
        EXPECT_EQ(answer.substr(0, std::string(s.answer).size()), s.answer) << s.request;
        EXPECT_EQ(answer.size(), static_cast<size_t>(cam->RecordSize()) * 3 - 1) << s.request;
    }
}

TEST(BinaryCamera, HoldsTheIdentification) {
    // The product number is spread over three records. 4B is K and 59 08 is 0x0859, or 2137; the
    // next record brings the fifth digit 2, the dash 2D and 01; the last one brings 58, the X.
    camsim::BinaryCamera cam(camsim::BinFamily::F20007, "K21372-01X");
    // The product number is read with 5-byte records before the family is known.
    EXPECT_EQ(Hex(cam.Exchange(Bytes("02 90 00 00 00"))), "05 06 4B 59 08 00 00 00 00");
    EXPECT_EQ(Hex(cam.Exchange(Bytes("02 FE 00 00 00"))), "05 06 02 2D 01 00 00 00 00");
    EXPECT_EQ(Hex(cam.Exchange(Bytes("02 FB 00 00 00"))), "05 06 58 00 00 00 00 00 00");
    // The serial number 12AB34567 is held in two parts. 0C 41 42 is 12 followed by AB, and 07 87
    // is 0x8707, or 34567.
    EXPECT_EQ(Ask(cam, "02 FD").substr(0, 14), "05 06 0C 41 42");
    EXPECT_EQ(Ask(cam, "02 91").substr(0, 14), "05 06 07 87 00");
    // The firmware version is one byte per digit: 01 02 03 for V1.23C and 04 05 06 for V4.56F.
    EXPECT_EQ(Ask(cam, "02 92").substr(0, 14), "05 06 01 02 03");
    EXPECT_EQ(Ask(cam, "02 93").substr(0, 14), "05 06 04 05 06");
    EXPECT_EQ(cam.SensorId(), 12);
    EXPECT_EQ(Ask(cam, "02 87").substr(0, 8), "03 06 0C");

    // Written through the serial-number records, read back by the queries.
    EXPECT_EQ(Ask(cam, "05 7D 07 58 00").substr(0, 5), "02 06");
    // 39 30 is 0x3039, or 12345. The number is written with 0x76 but read with 0x91, so this pair
    // does not follow the rule of adding 0x80 that 0x7D and 0xFD keep.
    EXPECT_EQ(Ask(cam, "05 76 39 30 00 00").substr(0, 5), "02 06");
    EXPECT_EQ(Ask(cam, "02 FD").substr(0, 14), "05 06 07 58 00");
    EXPECT_EQ(Ask(cam, "02 91").substr(0, 14), "05 06 39 30 00");

    camsim::BinaryCamera plain(camsim::BinFamily::F1001, "K4390");
    EXPECT_EQ(Ask(plain, "02 90"), "05 06 4B 26 11");  // 4390
    EXPECT_EQ(Ask(plain, "02 FE"), "05 06 0A 00 00");  // no fifth digit, no suffix
    EXPECT_EQ(Ask(plain, "02 FB"), "05 06 00 00 00");
    // A serial number of digits alone leaves the prefix record at zero.
    plain.SetSerialNumber("34567");
    EXPECT_EQ(Ask(plain, "02 FD"), "05 06 00 00 00");
    EXPECT_EQ(Ask(plain, "02 91"), "05 06 07 87 00");
    // Within one family the model decides the sensor id: these neighbours differ.
    EXPECT_EQ(camsim::BinaryCamera(camsim::BinFamily::F20006, "K21685").SensorId(), 14);
    EXPECT_EQ(camsim::BinaryCamera(camsim::BinFamily::F20006, "K21684").SensorId(), 26);
}

TEST(BinaryCamera, InjectedFaults) {
    camsim::BinaryCamera cam(camsim::BinFamily::F2002, "K51516");
    // 166 is 0xA6, the query code itself. The four bytes are returned behind the count and 06,
    // which makes the count 6.
    cam.SetReadOnly(166, {0x10, 0x00, 0x20, 0x01});
    EXPECT_EQ(Ask(cam, "04 A6 01 00"), "06 06 10 00 20 01 00 00 00");
    cam.SetFault(0xA6, camsim::BinFault::Nak);
    EXPECT_EQ(Ask(cam, "04 A6 01 00"), "02 15 00 00 00 00 00 00 00");
    cam.SetFault(0xA6, camsim::BinFault::Missing);
    EXPECT_EQ(Ask(cam, "04 A6 01 00"), "");
    // The answer stops after three bytes, although its count still promises six.
    cam.SetFault(0xA6, camsim::BinFault::Short);
    EXPECT_EQ(Ask(cam, "04 A6 01 00"), "06 06 10");
    // The data stays right, and the count alone is one too high: 07 for 06.
    cam.SetFault(0xA6, camsim::BinFault::WrongCount);
    EXPECT_EQ(Ask(cam, "04 A6 01 00"), "07 06 10 00 20 01 00 00 00");
    EXPECT_EQ(Ask(cam, "02 87"), "03 06 00 00 00 00 00 00 00");  // other codes unaffected
    cam.SetFault(0xA6, camsim::BinFault::None);
    EXPECT_EQ(Ask(cam, "04 A6 01 00"), "06 06 10 00 20 01 00 00 00");
    cam.SetFault(0x0A, camsim::BinFault::Nak);  // a refused setting keeps the old value
    EXPECT_EQ(Ask(cam, "08 0A 01 01 64 00 05 00"), "02 15 00 00 00 00 00 00 00");
    // An empty result means that the code was not stored at all, in contrast to a stored row of
    // zeros.
    EXPECT_EQ(cam.Stored(0x0A), std::vector<std::uint8_t>{});
    cam.ClearFaults();
    EXPECT_EQ(Ask(cam, "08 0A 01 01 64 00 05 00").substr(0, 5), "02 06");
    // The request counted six data bytes, but the stored value is filled up to seven, all that a
    // 9-byte record holds after count and code. That is why the query for it answers with a ninth
    // byte.
    EXPECT_EQ(cam.Stored(0x0A), Bytes("01 01 64 00 05 00 00"));
}

TEST(BinaryCamera, CodeHandlersAnswerForOtherModels) {
    camsim::BinaryCamera cam(camsim::BinFamily::F20006, "K51517");
    std::vector<std::uint8_t> seen;
    // A handler takes the place of the family's own answer for the code and receives the request
    // as a record.
    cam.SetCodeHandler(
        0x28,
        [&](const std::uint8_t* r, std::size_t n) -> std::optional<std::vector<std::uint8_t>> {
            // Copied so that the request can be checked after the call. It arrives with its
            // padding, nine bytes for the seven counted.
            seen.assign(r, r + n);
            // No value means refused: the camera turns it into the 02 15 record.
            if (r[2] != 0x48) return std::nullopt;  // no chip at that address
            // The handler supplies the count and the 06 itself, and the camera only pads the
            // result to its record size.
            return std::vector<std::uint8_t>{7, 6, r[2], 0x11, 0x22, 0x33, 0x44};
        });
    EXPECT_EQ(Ask(cam, "07 28 48 01 02 03 04"), "07 06 48 11 22 33 44 00 00");
    EXPECT_EQ(Hex(seen), "07 28 48 01 02 03 04 00 00");
    EXPECT_EQ(Ask(cam, "07 28 49 01 02 03 04"), "02 15 00 00 00 00 00 00 00");
    // Faults apply to a handler's answer too, so it is cut after three bytes.
    cam.SetFault(0x28, camsim::BinFault::Short);
    EXPECT_EQ(Ask(cam, "07 28 48 01 02 03 04"), "07 06 48");
    cam.ClearFaults();
    cam.SetCodeHandler(0x28, nullptr);  // back to the family's bus-byte echo
    EXPECT_EQ(Ask(cam, "07 28 48 01 02 03 04"), "07 06 48 01 02 03 04 00 00");
    cam.SetCodeHandler(
        0x70, [](const std::uint8_t*, std::size_t) -> std::optional<std::vector<std::uint8_t>> {
            return std::vector<std::uint8_t>{2, 6};
        });
    EXPECT_EQ(Ask(cam, "02 70"), "02 06 00 00 00 00 00 00 00");  // a code the family lacks
}

TEST(BinaryCamera, RequestsSplitOverTransfersAndSeveralInOne) {
    camsim::BinaryCamera cam(camsim::BinFamily::F1001, "K4390");
    // Two bytes are not yet a record, so the camera keeps them and stays silent until the next
    // transfer completes the five.
    EXPECT_EQ(Hex(cam.Exchange(Bytes("03 03"))), "");
    EXPECT_EQ(Hex(cam.Exchange(Bytes("09 00 00"))), "02 06 00 00 00");
    // Two records in one transfer are answered in order, and the answers come back joined.
    EXPECT_EQ(Hex(cam.Exchange(Bytes("02 83 00 00 00 02 85 00 00 00"))),
              "03 06 09 00 00 03 06 00 00 00");
    // Leaves a started record behind. Without the reset, the next query would be read as its
    // continuation.
    cam.Exchange(Bytes("03 04"));
    cam.Reset();  // the channel was cleared: the partial request is forgotten
    EXPECT_EQ(Hex(cam.Exchange(Bytes("02 83 00 00 00"))), "03 06 09 00 00");
    // Counts the setting that was split, the two queries sent together and the last query. The
    // forgotten part is not among them.
    ASSERT_EQ(cam.Requests().size(), 4u);
    // Requests are kept without their padding, cut to the three bytes that the first one counts.
    EXPECT_EQ(Hex(cam.Requests()[0]), "03 03 09");
}

TEST(BinaryCameraInSimulator, ChosenByTheProtocolKey) {
    std::vector<camsim::CameraConfig> cameras;
    std::string error;
    ASSERT_TRUE(
        camsim::ParseConfig("[usb0]\nprotocol=bin20006\nmodel=K21684\n[usb1]\n", &cameras, &error))
        << error;
    camsim::Simulator sim(cameras);
    camsim::Camera* bin = sim.Find("usb0");
    ASSERT_NE(bin, nullptr);
    camsim::BinaryCamera* engine = camsim::FindBinaryCamera(*bin);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->Family(), camsim::BinFamily::F20006);
    EXPECT_EQ(engine->SensorId(), 26);
    // usb1 names no protocol and so is a text camera, for which there is no binary engine.
    EXPECT_EQ(camsim::FindBinaryCamera(*sim.Find("usb1")), nullptr);
    camsim::BinFamily f;
    EXPECT_TRUE(camsim::BinFamilyFromProtocol("bin1002", &f));
    EXPECT_EQ(f, camsim::BinFamily::F1002);
    EXPECT_FALSE(camsim::BinFamilyFromProtocol("text", &f));
    EXPECT_FALSE(camsim::ParseConfig("[usb0]\nprotocol=bin3000\n", &cameras, &error));

    // Identification and faults from the INI section.
    ASSERT_TRUE(camsim::ParseConfig(
        "[usb0]\nprotocol=bin2002\nmodel=K21449\nserial=3C00077\nfirmware=V2.01C_V3.10F\n"
        "sensor_id=5\nbin_fault.0x8A=wrong_count\nbin_fault.130=missing\n",
        &cameras, &error))
        << error;
    // The simulators in this test are not attached; the engine is reached through Find and spoken
    // to directly. A fault key takes its code in hexadecimal or decimal: 130 is 0x82, the query
    // that stays silent below.
    camsim::Simulator configured(cameras);
    camsim::BinaryCamera& cam = *camsim::FindBinaryCamera(*configured.Find("usb0"));
    EXPECT_EQ(Ask(cam, "02 90").substr(0, 14), "05 06 4B 60 08");  // K2144 (0x0860)
    // The serial 3C00077 has one prefix letter, so the prefix is 3, then 43 for C, and the place
    // of the second letter stays zero.
    EXPECT_EQ(Ask(cam, "02 FD").substr(0, 14), "05 06 03 43 00");
    EXPECT_EQ(Ask(cam, "02 91").substr(0, 14), "05 06 4D 00 00");  // 77
    EXPECT_EQ(Ask(cam, "02 92").substr(0, 14), "05 06 02 00 01");
    EXPECT_EQ(Ask(cam, "02 93").substr(0, 14), "05 06 03 01 00");
    // The sensor_id key goes before the id that the model would give.
    EXPECT_EQ(cam.SensorId(), 5);
    // This query normally counts 8, and the wrong_count fault makes it 9.
    EXPECT_EQ(Ask(cam, "02 8A").substr(0, 5), "09 06");
    EXPECT_EQ(Ask(cam, "02 82"), "");
}

}  // namespace
