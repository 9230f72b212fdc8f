// Frame layout by sensor type and model, and the identity texts and serial number write.
#include <cstring>

#include "CamlibTestSupport.h"

namespace identity_test {
using namespace camtest;

namespace {

// Opens a simulated camera from configuration keys, queries or writes it through the library's C
// interface and compares the outcome with tables of expected values. The table rows go through
// Reopen, so a row starts on a newly opened camera with its own keys. Info turns a text query into
// a comparable string, and Settings shows which setting commands reached the camera.
class Identity : public CamlibTest {
protected:
    // Repeats the fixture's teardown and setup inside one test body, which the framework itself
    // does only between tests.
    void Reopen(const std::map<std::string, std::string>& keys) {
        TearDown();
        SetUp();
        OpenCamera(keys);
    }
    std::string Info(int kind) {
        char text[64];
        // The zero fill ends the text even if the library adds no terminator, for texts of up to
        // 63 characters.
        std::memset(text, 0, sizeof text);
        if (!Lib().VornGetDeviceInformation(kind, text, sizeof text)) return "<failed>";
        return text;
    }
    // The settings the camera received (codes below 128), as hex texts.
    std::vector<std::string> Settings() {
        std::vector<std::string> out;
        // The code is the record's second byte: in "05 7D 07" characters 3 and 4 are "7D", 125,
        // which is kept, while code 134 (0x86) is left out.
        for (const std::string& c : Commands())
            if (std::stoi(c.substr(3, 2), nullptr, 16) < 0x80) out.push_back(c);
        return out;
    }
};

}  // namespace

TEST_F(Identity, FrameLayoutBySensorTypeModelAndBinning) {
    struct Case {
        int type;
        const char* model;
        bool binning;
        int width, height, bits;
    };
    // The model matters as well as the type: type 9 is 2118 wide on a K51517 but 2068 on a
    // K4390-01. Type 36 gives a 0 x 0 frame, and the queries still succeed.
    const Case cases[] = {
        {0, "K4390-01", false, 2068, 70, 14}, {3, "K4390-01", true, 1044, 1, 14},
        {7, "K4390", false, 2118, 190, 14},   {9, "K51517A", false, 2118, 1, 16},
        {9, "K51517", false, 2118, 1, 16},    {9, "K4390-01", false, 2068, 1, 16},
        {10, "K4390-01", false, 64, 64, 16},  {11, "K4390-01", false, 2118, 1, 14},
        {35, "K4390-01", false, 2106, 1, 16}, {36, "K4390-01", false, 0, 0, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.model);
        Reopen({{"sensor_id", std::to_string(c.type)}, {"model", c.model}});
        if (c.binning) {
            ASSERT_EQ(Lib().VornSetBinning(1), 1);
        }
        // Starting at -1 tells an output written as 0, as for type 36, from one left untouched.
        int w = -1, h = -1, bits = -1, bytes = -1;
        ASSERT_EQ(Lib().VornGetImageSize(&w, &h), 1);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        ASSERT_EQ(Lib().VornGetBitPerPixel(&bits), 1);
        EXPECT_EQ(bits, c.bits);
        ASSERT_EQ(Lib().VornGetCaptureBytes(&bytes), 1);
        // A pixel takes two bytes even at 14 bits: 2068 x 70 gives 289520 bytes.
        EXPECT_EQ(bytes, 2 * c.width * c.height);
    }
    // The last row's camera is still open here. Its size is validly 0 x 0, so only the return
    // value and the last error reveal the refused query.
    Engine().SetFault(134, camsim::BinFault::Nak);
    int w = 0, h = 0;
    EXPECT_EQ(Lib().VornGetImageSize(&w, &h), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_FAILED);
}

TEST_F(Identity, ModelSerialAndVersionTexts) {
    struct Case {
        std::map<std::string, std::string> keys;
        const char* model;
        const char* serial;
    };
    // The K4390 reports "34P" whatever prefix is stored, while the K4390-01 keeps "34Y". A
    // one-digit prefix number is padded, so "7K12345" reads "07K12345", and a serial without a
    // prefix stays bare digits.
    const Case cases[] = {
        {{{"model", "K4390-01"}, {"serial", "34Y01234"}}, "K4390-01", "34Y01234"},
        {{{"model", "K4390"}, {"serial", "34Y01234"}}, "K4390", "34P01234"},
        {{{"model", "K51517A"}, {"serial", "12AB34567"}}, "K51517A", "12AB34567"},
        {{{"model", "K51516"}, {"serial", "7K12345"}}, "DC for R30587", "07K12345"},
        {{{"model", "K21372-01X"}, {"serial", "12345"}}, "K21372-01X", "12345"},
        {{{"model", "K4390A"}, {"serial", "12345"}}, "K4390A", "12345"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        Reopen(c.keys);
        EXPECT_EQ(Info(0), c.model);
        EXPECT_EQ(Info(1), c.serial);
        EXPECT_EQ(Info(2), "1.23C_4.56F");
    }
    // A camera whose prefix cannot be read keeps "34P".
    Reopen({{"model", "K51517"}, {"serial", "12AB34567"}, {"bin_fault.253", "nak"}});
    // Only the prefix falls back; the digits 34567 still come from the camera.
    EXPECT_EQ(Info(1), "34P34567");
    // Kind 3 is refused as a bad argument, unlike the camera's refusal below, which gives
    // CAMERR_FAILED.
    EXPECT_EQ(Info(3), "<failed>");
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_BAD_ARGUMENT);
    Engine().SetFault(144, camsim::BinFault::Nak);
    EXPECT_EQ(Info(0), "<failed>");
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_FAILED);
}

TEST_F(Identity, TextsFillTheBufferExactlyOrFail) {
    OpenCamera();
    const std::string firmware = "V1.23C_V4.56F";
    char text[32];
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(Lib().VornGetFirmwareVersion(text, int(firmware.size())), 1);
    EXPECT_EQ(std::string(text, firmware.size()), firmware);
    // The text has 13 characters, so a 13-byte buffer holds no terminator and the byte after it
    // must stay 'x'.
    EXPECT_EQ(text[firmware.size()], 'x');
    EXPECT_EQ(Lib().VornGetFirmwareVersion(text, int(firmware.size()) - 1), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_RESOURCE);
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(Lib().VornGetFirmwareVersion(text, sizeof text), 1);
    // The buffer was refilled with 'x', so this match needs a terminator written by the library at
    // index 13.
    EXPECT_STREQ(text, firmware.c_str());
    EXPECT_EQ(Lib().VornGetDeviceInformation(0, text, 8), 1);  // "K4390-01": 8 bytes
    EXPECT_EQ(std::string(text, 8), "K4390-01");
    EXPECT_EQ(Lib().VornGetDeviceInformation(0, text, 7), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_RESOURCE);
}

TEST_F(Identity, SerialNumberWrite) {
    struct Case {
        const char* model;
        std::string text;
        int length;
        int result;
        std::vector<std::string> settings;
    };
    // In the records, byte 0 is the count, byte 1 the code, and numbers are little-endian: 12345
    // is 0x3039, sent as 39 30, and 99999 is 0x1869F, sent as 9F 86 01.
    const Case cases[] = {
        // Prefix number 7, letter K: command 125, then 118 with 12345.
        {"K21372", "07K12345", 8, 1, {"05 7D 07 4B 00 00 00 00 00", "05 76 39 30 00 00 00 00 00"}},
        {"K21372", "12AB00001", 9, 1, {"05 7D 0C 41 42 00 00 00 00", "05 76 01 00 00 00 00 00 00"}},
        {"K21372", "99999", 5, 1, {"05 76 9F 86 01 00 00 00 00"}},
        // The fixed prefix of the K4390 models is dropped; all digits go whole.
        {"K4390", "34P12345", 8, 1, {"05 76 39 30 00 00 00 00 00"}},
        {"K4390-01", "12", 2, 1, {"05 76 0C 00 00 00 00 00 00"}},
        // Only `length` bytes count: no terminator needed within them.
        {"K21372",
         "07K12345XYZ",
         8,
         1,
         {"05 7D 07 4B 00 00 00 00 00", "05 76 39 30 00 00 00 00 00"}},
        // Refused as a whole before anything is sent.
        {"K21372", "07K123456", 9, 0, {}},
        {"K21372", "07K12A45", 8, 0, {}},
        {"K21372", "07K", 3, 0, {}},
        {"K4390", "P1", 2, 0, {}},
        {"K4390", "1234567890", 10, 0, {}},
        {"K21372", "", 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Reopen({{"model", c.model}});
        EXPECT_EQ(Lib().VornSetCIF(1, c.text.c_str(), c.length), c.result);
        if (!c.result) {
            EXPECT_EQ(Lib().VornGetLastError(), CAMERR_BAD_ARGUMENT);
        }
        // Comparing the whole list also checks the order, prefix before number, and that a refused
        // text sent no setting at all.
        EXPECT_EQ(Settings(), c.settings);
    }
    EXPECT_EQ(Lib().VornSetCIF(0, "12345", 5), 0);
    EXPECT_EQ(Lib().VornSetCIF(1, nullptr, 5), 0);
    EXPECT_EQ(Lib().VornSetCIF(1, "12345", 0), 0);
    EXPECT_EQ(Lib().VornGetLastError(), CAMERR_BAD_ARGUMENT);
    // What was written reads back.
    Reopen({{"model", "K21372"}});
    ASSERT_EQ(Lib().VornSetCIF(1, "07K12345", 8), 1);
    // The K21372 has no fixed prefix, so both the written prefix and the number must come back.
    EXPECT_EQ(Info(1), "07K12345");
}

}  // namespace identity_test
