// Binding of the command library: the real library, one that lacks an entry point, and none.
#include "CamConvert.h"
#include "MessageService.h"
#include "VornDevice.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// Calls every wrapper with outputs preset to a marker; every call must answer 0 and leave
// every output as it was.
void ExpectAllWrappersRefuse(CCamConvert& cc) {
    // A pattern that differs from 0 and from small counts, so a wrapper that clears an output or
    // fills in a default is caught by the loops at the end.
    constexpr int M = 0x5A5A5A5A;
    int a = M, b = M, c = M, d = M, e = M;
    char buf1[8], buf2[8];
    std::memset(buf1, 'x', sizeof buf1);
    std::memset(buf2, 'x', sizeof buf2);
    unsigned char out[16];
    std::memset(out, 0xEE, sizeof out);
    const unsigned char answer[5] = {2, 0x06, 0, 0, 0};
    EXPECT_EQ(cc.Initialize(), 0);
    EXPECT_EQ(cc.Terminated(), 0);
    EXPECT_EQ(cc.SearchCamType("MODEL", 5), 0);
    EXPECT_EQ(cc.GetCameraType(), 0);
    EXPECT_EQ(cc.SelectCamara(0x2001), 0);
    EXPECT_EQ(cc.GetBinCmdSize("?CIF:CPN", 8, &a, &b), 0);
    EXPECT_EQ(cc.GetCmdSend("?CIF:CPN", 8, out, sizeof out), 0);
    EXPECT_EQ(cc.GetCmdRecv("?CIF:CPN", 8, answer, 5, buf1, sizeof buf1), 0);
    EXPECT_EQ(cc.IsCOM(), 0);
    EXPECT_EQ(cc.GetCmdCOM(buf1, sizeof buf1), 0);
    EXPECT_EQ(cc.IsTempControl(), 0);
    EXPECT_EQ(cc.IsPulseOutControl(), 0);
    EXPECT_EQ(cc.GetPulseOutUse(0, &a), 0);
    EXPECT_EQ(cc.GetPulseOutMode(&a), 0);
    EXPECT_EQ(cc.GetPulseOutInpSize(2, &a, &b), 0);
    EXPECT_EQ(cc.GetTriggerCount(&a), 0);
    EXPECT_EQ(cc.GetTriggerName(0, 0, buf1, sizeof buf1), 0);
    EXPECT_EQ(cc.GetTriggerUse(0, 0, &a), 0);
    EXPECT_EQ(cc.GetTriggerInpSize(0, &a, &b), 0);
    EXPECT_EQ(cc.GetStorageLineCount(&a), 0);
    EXPECT_EQ(cc.GetStorageLineUseType(&a), 0);
    EXPECT_EQ(cc.GetStorageLineCmd(buf1, sizeof buf1), 0);
    EXPECT_EQ(cc.GetSensorCount(&a), 0);
    EXPECT_EQ(cc.GetSensorInfo(0, &a, buf1, sizeof buf1, buf2, sizeof buf2, &b, &c, &d), 0);
    EXPECT_EQ(cc.GetSensorTypeCmd(buf1, sizeof buf1), 0);
    EXPECT_EQ(cc.GetBinningUse(0, &a, &b), 0);
    EXPECT_EQ(cc.GetBinningInfo(0, 0, buf1, sizeof buf1), 0);
    EXPECT_EQ(cc.GetFrequencyCalc(&a), 0);
    EXPECT_EQ(cc.GetCmdType(&e), 0);
    EXPECT_EQ(cc.IsStdTimeUnitCmd(), 0);
    EXPECT_EQ(cc.SetSensorID(5), 0);
    // The variables are shared by many calls and never reset in between, so one check after the
    // last call covers them all: a write by any wrapper would still be visible here.
    for (int v : {a, b, c, d, e}) EXPECT_EQ(v, M);
    for (char ch : buf1) EXPECT_EQ(ch, 'x');
    for (char ch : buf2) EXPECT_EQ(ch, 'x');
    for (unsigned char byte : out) EXPECT_EQ(byte, 0xEE);
}

TEST(CamConvertTest, BindsTheRealLibraryAndPassesCallsThrough) {
    // The library is a separate build product, so its absence skips the test and does not count as
    // a failure.
    if (!std::filesystem::exists(std::filesystem::path(DEVICE_BIN_DIR) / "libVornUSBCmd.so")) {
        GTEST_SKIP() << "libVornUSBCmd.so is not built in " << DEVICE_BIN_DIR;
    }
    CTestMessageService boxes;
    CScopedMessageService use(&boxes);
    // The message service and VORN_PROGDIR must be in place before cc is built, because its
    // constructor already loads the library: IsLoaded is true without any call to Load.
    CScopedEnv dir("VORN_PROGDIR", DEVICE_BIN_DIR);
    CCamConvert cc;
    ASSERT_TRUE(cc.IsLoaded());
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(cc.Load("VornUSBCmd"), 0);  // nothing reloads a loaded library
    EXPECT_EQ(cc.Initialize(), 1);
    EXPECT_EQ(cc.GetCameraType(), 0);
    // Type 0 converts the product-number query into three 5-byte records.
    int bytes = 0, records = 0;
    EXPECT_EQ(cc.GetBinCmdSize("?CIF:CPN", 8, &bytes, &records), 1);
    EXPECT_EQ(records, 3);
    EXPECT_EQ(bytes, 15);
    unsigned char out[10];
    // The buffer holds 10 bytes while the whole conversion needs 15. The call still returns 1 and
    // delivers the first two records. The 0xEE filling proves that the zeros in the expected bytes
    // were written and not left over.
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(cc.GetCmdSend("?CIF:CPN", 8, out, sizeof out), 1);
    const unsigned char expected[10] = {0x02, 0x90, 0, 0, 0, 0x02, 0xFE, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0);
    EXPECT_EQ(cc.GetBinCmdSize("?TGM", 4, &bytes, &records), 0);
    EXPECT_EQ(cc.SearchCamType("NO SUCH MODEL", 13), 0);
    EXPECT_EQ(cc.SetSensorID(12), 12);
    EXPECT_EQ(cc.Terminated(), 1);
}

// A crossed entry pointer or an argument dropped or reordered on the way shows here: the fixture
// library records which entry ran and with what.
TEST(CamConvertTest, EveryWrapperReachesItsOwnEntryWithItsArgumentsUnchanged) {
    const std::filesystem::path file =
        std::filesystem::path(DEVICE_RECORDING_DIR) / "libVornUSBCmd.so";
    ASSERT_TRUE(std::filesystem::exists(file));
    CTestMessageService boxes;
    CScopedMessageService use(&boxes);
    CScopedEnv dir("VORN_PROGDIR", DEVICE_RECORDING_DIR);
    CCamConvert cc;
    ASSERT_TRUE(cc.IsLoaded());
    EXPECT_TRUE(boxes.Boxes().empty());
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so this is the
    // very instance cc bound, with the same recorded calls. The handle counts as one more
    // reference, which dlclose at the end gives back.
    void* lib = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    const auto lastCall = reinterpret_cast<const char* (*)()>(dlsym(lib, "FixtureLastCall"));
    ASSERT_NE(lastCall, nullptr);

    // Writes an address with %p, the form in which the fixture library records its pointer
    // arguments.
    const auto P = [](const void* p) {
        char text[32];
        std::snprintf(text, sizeof text, "%p", p);
        return std::string(text);
    };
    const char* cmd = "?CIF:CPN";
    // The buffers stay uninitialised because only their addresses are compared. Each output has
    // its own address, so two swapped pointers give a different record.
    char b1[8], b2[8];
    unsigned char out[4];
    const unsigned char answer[5] = {};
    int i1 = 0, i2 = 0, i3 = 0, i4 = 0, i5 = 0;
    const std::string pc = P(cmd), p1 = P(b1), p2 = P(b2), po = P(out), pa = P(answer);
    const std::string q1 = P(&i1), q2 = P(&i2), q3 = P(&i3), q4 = P(&i4), q5 = P(&i5);
    // Neighbouring numbers in a row differ on purpose, such as the lengths 5, 3 and 8 of
    // GetCmdRecv, so that an exchange shows in the text. They need not be true lengths. 0x20006 is
    // recorded in decimal as 131078.
    struct Case {
        std::function<int()> call;
        // The numbers need not be consecutive: SetSensorID follows IsStdTimeUnitCmd in the table
        // but has place 32 after 30.
        int entry;  // place in the binding order
        std::string record;
    } cases[] = {
        {[&] { return cc.Initialize(); }, 1, "Initialize"},
        {[&] { return cc.Terminated(); }, 2, "Terminated"},
        {[&] { return cc.SearchCamType(cmd, 13); }, 3, "SearchCamType " + pc + " 13"},
        {[&] { return cc.GetCameraType(); }, 4, "GetCameraType"},
        {[&] { return cc.SelectCamara(0x20006); }, 5, "SelectCamara 131078"},
        {[&] { return cc.GetBinCmdSize(cmd, 7, &i1, &i2); }, 6,
         "GetBinCmdSize " + pc + " 7 " + q1 + " " + q2},
        {[&] { return cc.GetCmdSend(cmd, 6, out, 4); }, 7, "GetCmdSend " + pc + " 6 " + po + " 4"},
        {[&] { return cc.GetCmdRecv(cmd, 5, answer, 3, b1, 8); }, 8,
         "GetCmdRecv " + pc + " 5 " + pa + " 3 " + p1 + " 8"},
        {[&] { return cc.IsCOM(); }, 9, "IsCOM"},
        {[&] { return cc.GetCmdCOM(b1, 7); }, 10, "GetCmdCOM " + p1 + " 7"},
        {[&] { return cc.IsTempControl(); }, 11, "IsTempControl"},
        {[&] { return cc.IsPulseOutControl(); }, 12, "IsPulseOutControl"},
        {[&] { return cc.GetPulseOutUse(4, &i1); }, 13, "GetPulseOutUse 4 " + q1},
        {[&] { return cc.GetPulseOutMode(&i2); }, 14, "GetPulseOutMode " + q2},
        {[&] { return cc.GetPulseOutInpSize(2, &i1, &i3); }, 15,
         "GetPulseOutInpSize 2 " + q1 + " " + q3},
        {[&] { return cc.GetTriggerCount(&i4); }, 16, "GetTriggerCount " + q4},
        {[&] { return cc.GetTriggerName(3, 5, b2, 6); }, 17, "GetTriggerName 3 5 " + p2 + " 6"},
        {[&] { return cc.GetTriggerUse(1, 2, &i5); }, 18, "GetTriggerUse 1 2 " + q5},
        {[&] { return cc.GetTriggerInpSize(6, &i2, &i1); }, 19,
         "GetTriggerInpSize 6 " + q2 + " " + q1},
        {[&] { return cc.GetStorageLineCount(&i3); }, 20, "GetStorageLineCount " + q3},
        {[&] { return cc.GetStorageLineUseType(&i4); }, 21, "GetStorageLineUseType " + q4},
        {[&] { return cc.GetStorageLineCmd(b1, 5); }, 22, "GetStorageLineCmd " + p1 + " 5"},
        {[&] { return cc.GetSensorCount(&i5); }, 23, "GetSensorCount " + q5},
        {[&] { return cc.GetSensorInfo(9, &i1, b1, 8, b2, 7, &i2, &i3, &i4); }, 24,
         "GetSensorInfo 9 " + q1 + " " + p1 + " 8 " + p2 + " 7 " + q2 + " " + q3 + " " + q4},
        {[&] { return cc.GetSensorTypeCmd(b2, 4); }, 25, "GetSensorTypeCmd " + p2 + " 4"},
        {[&] { return cc.GetBinningUse(1, &i5, &i4); }, 26, "GetBinningUse 1 " + q5 + " " + q4},
        {[&] { return cc.GetBinningInfo(2, 3, b1, 8); }, 27, "GetBinningInfo 2 3 " + p1 + " 8"},
        {[&] { return cc.GetFrequencyCalc(&i3); }, 28, "GetFrequencyCalc " + q3},
        {[&] { return cc.GetCmdType(&i2); }, 29, "GetCmdType " + q2},
        {[&] { return cc.IsStdTimeUnitCmd(); }, 30, "IsStdTimeUnitCmd"},
        {[&] { return cc.SetSensorID(-7); }, 32, "SetSensorID -7"},
    };
    for (const auto& c : cases) {
        // The fixture returns 100 plus the place of the entry, so GetCameraType gives 104. A
        // wrapper tied to a wrong entry fails on this result, while a dropped or reordered
        // argument fails on the record in the next check.
        EXPECT_EQ(c.call(), 100 + c.entry) << c.record;
        EXPECT_EQ(std::string(lastCall()), c.record);
    }
    dlclose(lib);
}

// A found camera type that the library refuses to select does not count as settled: the kept
// type is selected again and the result is 0.
TEST(CamConvertTest, RefusedSelectionOfTheFoundTypeRestoresTheKeptType) {
    const std::filesystem::path file =
        std::filesystem::path(DEVICE_RECORDING_DIR) / "libVornUSBCmd.so";
    CTestMessageService boxes;
    CScopedMessageService use(&boxes);
    CScopedEnv dir("VORN_PROGDIR", DEVICE_RECORDING_DIR);
    CVornDevice device;
    ASSERT_TRUE(device.CamConvert().IsLoaded());
    void* lib = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    const auto refuse = reinterpret_cast<void (*)(int)>(dlsym(lib, "FixtureRefuseSelect"));
    const auto calls = reinterpret_cast<const char* (*)()>(dlsym(lib, "FixtureCalls"));
    const auto clear = reinterpret_cast<void (*)()>(dlsym(lib, "FixtureClearCalls"));
    // All three helpers are called without further checks below, so a missing one must stop the
    // test here.
    ASSERT_TRUE(refuse && calls && clear);

    // The fixture finds type 103 for any model and holds type 104.
    refuse(103);
    // Drops the calls made while the device was built, so the log starts with the selection under
    // test.
    clear();
    const char* model = "K4712";
    EXPECT_EQ(device.SelectCameraTypeFromModel(model, 5), 0);
    char search[64];
    // The record holds the address of the text and not its content, so the same pointer must be
    // printed here and passed to the device.
    std::snprintf(search, sizeof search, "SearchCamType %p 5\n", static_cast<const void*>(model));
    // The log shows the order that makes the return possible: the type held, 104, is read before
    // 103 is tried, and is selected again once 103 is refused.
    EXPECT_EQ(std::string(calls()),
              std::string(search) + "GetCameraType\nSelectCamara 103\nSelectCamara 104\n");
    // Lifts the refusal. The same call now returns 1, which shows that the 0 above came from the
    // refused selection and not from the search.
    refuse(0);
    clear();
    EXPECT_EQ(device.SelectCameraTypeFromModel(model, 5), 1);
    dlclose(lib);
}

TEST(CamConvertTest, LibraryWithoutOneEntryPointCountsAsAbsentWithoutAMessage) {
    // Checked first, so that a fixture that was not built is reported as such and not as an
    // unexpected message box.
    ASSERT_TRUE(
        std::filesystem::exists(std::filesystem::path(DEVICE_PARTIAL_DIR) / "libVornUSBCmd.so"));
    CTestMessageService boxes;
    CScopedMessageService use(&boxes);
    CScopedEnv dir("VORN_PROGDIR", DEVICE_PARTIAL_DIR);
    CCamConvert cc;
    EXPECT_FALSE(cc.IsLoaded());
    // This library can be loaded but lacks an entry, and that stays silent. A file that cannot be
    // loaded at all does raise a message, as the tests below show.
    EXPECT_TRUE(boxes.Boxes().empty());
    ExpectAllWrappersRefuse(cc);
}

TEST(CamConvertTest, UnloadableLibraryShowsTheMessageOnceAtConstruction) {
    CTempFolders env("camconvert_bad");
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before cc tries to load it.
    std::ofstream(env.Prog() / "libVornUSBCmd.so") << "not a library";
    CTestMessageService boxes;
    CScopedMessageService use(&boxes);
    CCamConvert cc;
    EXPECT_FALSE(cc.IsLoaded());
    // Fatal on failure, because the first box is read right after it.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Error: Not found DLL File.[VornUSBCmd]");
    EXPECT_EQ(boxes.Boxes()[0].type, static_cast<unsigned>(MB_OK));
    ExpectAllWrappersRefuse(cc);
    EXPECT_EQ(boxes.Boxes().size(), 1u);  // the wrappers show nothing
}

TEST(CamConvertTest, NoLibraryAtAllShowsOneMessageAndEveryWrapperAnswersZero) {
    CTempFolders env("camconvert_none");
    CScopedLibraryAbsent absent("VornUSBCmd");
    CTestMessageService boxes;
    CScopedMessageService use(&boxes);
    CCamConvert cc;
    EXPECT_FALSE(cc.IsLoaded());
    // Comparing with a list of one text checks the wording and the number of boxes together.
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Error: Not found DLL File.[VornUSBCmd]"});
    ExpectAllWrappersRefuse(cc);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

}  // namespace
