// Binding of the command library: the real library, one that lacks an entry point, and none.
#include "CamConvert.h"
#include "MessageService.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Calls every wrapper with outputs preset to a marker; every call must answer 0 and leave
// every output as it was.
void ExpectAllWrappersRefuse(CCamConvert& cc) {
    // An unlikely value, so that a wrapper that clears its output to 0 on refusal is caught as
    // well as one that writes a result.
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
    // With the real library this call hands the id back (12 for 12 in the next test), so a 0 here
    // shows that the library was not reached.
    EXPECT_EQ(cc.SetSensorID(5), 0);
    // The markers are not set again between the calls, so one pass at the end covers all the
    // wrappers. A failure here tells which output changed, not which call changed it.
    for (int v : {a, b, c, d, e}) EXPECT_EQ(v, M);
    for (char ch : buf1) EXPECT_EQ(ch, 'x');
    for (char ch : buf2) EXPECT_EQ(ch, 'x');
    for (unsigned char byte : out) EXPECT_EQ(byte, 0xEE);
}

TEST(CamConvertTest, BindsTheRealLibraryAndPassesCallsThrough) {
    // The real library may not have been built, so its absence skips the test. The next test
    // insists on its library instead.
    if (!fs::exists(fs::path(APPCORE_BIN_DIR) / "libVornUSBCmd.so")) {
        GTEST_SKIP() << "libVornUSBCmd.so is not built in " << APPCORE_BIN_DIR;
    }
    CTestMessageService boxes;
    CScopedMessageService use(&boxes);
    // The folder must be set before cc is built, because the constructor already loads the
    // library; no Load call comes before the IsLoaded check.
    CScopedEnv dir("VORN_PROGDIR", APPCORE_BIN_DIR);
    CCamConvert cc;
    ASSERT_TRUE(cc.IsLoaded());
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(cc.Load("VornUSBCmd"), 0);  // nothing reloads a loaded library
    EXPECT_EQ(cc.Initialize(), 1);
    // A wrapper without a library answers 0 too. Here IsLoaded has ruled that out, so 0 is the
    // library's own answer.
    EXPECT_EQ(cc.GetCameraType(), 0);
    // Type 0 converts the product-number query into three 5-byte records.
    int bytes = 0, records = 0;
    EXPECT_EQ(cc.GetBinCmdSize("?CIF:CPN", 8, &bytes, &records), 1);
    EXPECT_EQ(records, 3);
    EXPECT_EQ(bytes, 15);
    // The query needs 15 bytes and this buffer has 10. The call still answers 1 and delivers the
    // first two records of 5 bytes.
    unsigned char out[10];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(cc.GetCmdSend("?CIF:CPN", 8, out, sizeof out), 1);
    const unsigned char expected[10] = {0x02, 0x90, 0, 0, 0, 0x02, 0xFE, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0);
    // The conversion depends on the selected type: with type 0 this query is not converted, and
    // the size call answers 0.
    EXPECT_EQ(cc.GetBinCmdSize("?TGM", 4, &bytes, &records), 0);
    EXPECT_EQ(cc.SearchCamType("NO SUCH MODEL", 13), 0);
    EXPECT_EQ(cc.SetSensorID(12), 12);
    EXPECT_EQ(cc.Terminated(), 1);
}

TEST(CamConvertTest, LibraryWithoutOneEntryPointCountsAsAbsentWithoutAMessage) {
    // If the file were missing, the constructor would take the path that shows a message, and the
    // check for no boxes would fail for the wrong reason. So its presence is asserted first.
    ASSERT_TRUE(fs::exists(fs::path(APPCORE_PARTIAL_DIR) / "libVornUSBCmd.so"));
    CTestMessageService boxes;
    CScopedMessageService use(&boxes);
    CScopedEnv dir("VORN_PROGDIR", APPCORE_PARTIAL_DIR);
    CCamConvert cc;
    EXPECT_FALSE(cc.IsLoaded());
    EXPECT_TRUE(boxes.Boxes().empty());
    ExpectAllWrappersRefuse(cc);
}

TEST(CamConvertTest, UnloadableLibraryShowsTheMessageOnceAtConstruction) {
    CTempFolders env("camconvert_bad");
    // CTempFolders has already pointed VORN_PROGDIR at this folder. The unnamed stream is closed
    // at the end of the statement, so the file is complete before cc tries to load it.
    std::ofstream(env.Prog() / "libVornUSBCmd.so") << "not a library";
    CTestMessageService boxes;
    CScopedMessageService use(&boxes);
    CCamConvert cc;
    EXPECT_FALSE(cc.IsLoaded());
    // ASSERT rather than EXPECT, because the next lines index the first box.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Error: Not found DLL File.[VornUSBCmd]");
    EXPECT_EQ(boxes.Boxes()[0].type, static_cast<unsigned>(MB_OK));
    ExpectAllWrappersRefuse(cc);
    EXPECT_EQ(boxes.Boxes().size(), 1u);  // the wrappers show nothing
}

TEST(CamConvertTest, NoLibraryAtAllShowsOneMessageAndEveryWrapperAnswersZero) {
    CTempFolders env("camconvert_none");  // a program folder that holds no library
    // The message service must be in place before cc is built, since the box appears during
    // construction.
    CTestMessageService boxes;
    CScopedMessageService use(&boxes);
    CCamConvert cc;
    EXPECT_FALSE(cc.IsLoaded());
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Error: Not found DLL File.[VornUSBCmd]"});
    ExpectAllWrappersRefuse(cc);
    // Still one box after all the wrappers ran: a refused call does not report the missing library
    // again.
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

}  // namespace
