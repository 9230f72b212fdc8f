// Typed profile values, their missing-value rules, and the path functions.
#include "ProfileIO.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Checks typed values written to and read from an ini file, then the functions that build paths.
// The fixture selects a file in a temporary folder; that selection is static state of CProfileIO,
// so the destructor undoes it for the next test. Put and Contents bypass CProfileIO with binary
// streams, so a test can supply any text and compare exact bytes, line ends included. The locale
// test changes process-wide state as well and restores it before it ends.
class ProfileIOTest : public ::testing::Test {
protected:
    ProfileIOTest() : env_("profileio") {
        file_ = (env_.Base() / "Vorn-USB.ini").string();
        CProfileIO::SetFile(file_);
    }
    ~ProfileIOTest() override { CProfileIO::SetFile(""); }
    void Put(const std::string& text) { std::ofstream(file_, std::ios::binary) << text; }
    std::string Contents() const {
        std::ifstream in(file_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Declared before file_, as the constructor body derives the path from it; it is also still
    // alive when the destructor body deselects the file.
    CTempFolders env_;
    std::string file_;
};

TEST_F(ProfileIOTest, WritesUseTheFixedFormats) {
    EXPECT_EQ(CProfileIO::WriteDouble("S", "d", 0.25), 1);
    EXPECT_EQ(CProfileIO::WriteDouble("S", "e", -1.5), 1);
    EXPECT_EQ(CProfileIO::WriteULong("S", "ul", 4294967295u), 1);
    EXPECT_EQ(CProfileIO::WriteInt("S", "i", -12), 1);
    EXPECT_EQ(CProfileIO::WriteUInt("S", "u", 7u), 1);
    EXPECT_EQ(CProfileIO::WriteString("S", "s", "text with spaces"), 1);
    // Doubles get six decimals, lines end in CR LF, and keys stay in the order written. The value
    // of "ul" is the largest 32-bit one, which a signed format would turn into -1.
    EXPECT_EQ(Contents(),
              "[S]\r\nd=0.250000\r\ne=-1.500000\r\nul=4294967295\r\ni=-12\r\nu=7\r\n"
              "s=text with spaces\r\n");
}

// Sets LC_NUMERIC to a locale with a decimal comma: the system's de_DE when installed, else one
// built for the test into its own folder (found through LOCPATH). False when neither works.
bool UseCommaLocale(const std::filesystem::path& folder) {
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) return true;
    const auto out = folder / "de_DE.UTF-8";
    const std::string make = "localedef -i de_DE -f UTF-8 '" + out.string() + "' >/dev/null 2>&1";
    // Apart from -1 (no process could be started) the command's status is not consulted: the
    // presence of the built LC_NUMERIC decides.
    if (std::system(make.c_str()) == -1 || !std::filesystem::exists(out / "LC_NUMERIC")) {
        return false;
    }
    // LOCPATH is set just for the one setlocale call, so that later locale lookups are not
    // confined to the test's folder.
    setenv("LOCPATH", folder.string().c_str(), 1);
    const bool set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    unsetenv("LOCPATH");
    return set;
}

TEST_F(ProfileIOTest, DoubleIsWrittenAndReadInTheCLocaleWhateverTheUserLocale) {
    // A locale with a decimal comma must not leak into the file or into the reading.
    const std::filesystem::path locales = env_.Base() / "locales";
    std::filesystem::create_directories(locales);
    if (!UseCommaLocale(locales)) GTEST_SKIP() << "no locale with a decimal comma";
    char shown[16];
    std::snprintf(shown, sizeof shown, "%.1f", 2.5);
    EXPECT_STREQ(shown, "2,5");  // the locale is in force
    EXPECT_EQ(CProfileIO::WriteDouble("S", "d", 2.5), 1);
    // Written by hand with a point, because a writer and a reader that both used the comma would
    // agree with each other and hide the error. Put replaces the file, hence the old contents in
    // front.
    Put(Contents() + "e=0.75\r\n");
    double d = 0;
    double e = 0;
    EXPECT_EQ(CProfileIO::ReadDouble("S", "d", d), 1);
    EXPECT_EQ(CProfileIO::ReadDouble("S", "e", e), 1);
    // Restored before the values are compared. The checks since the skip are EXPECTs, which do not
    // leave the test, so this line is reached even when one fails.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(e, 0.75);
    EXPECT_NE(Contents().find("d=2.500000"), std::string::npos);
}

TEST_F(ProfileIOTest, ReadsConvertValuesAndCutAtTab) {
    Put("[S]\ntab=12\t; comment\nd= 3.5e2xyz\nnod=abc\nneg=-1\nbig=99999999999\nnodig=x\n"
        "i=-42abc\nibig=99999999999\nsp=  a b  \ndnan=nan\ndinf=inf\ndhex=0x10\ndexp=1.5e\n"
        "dneg=-.5\nneg2=-2\nnegmax=-4294967295\nnegbig=-99999999999\nplus=+7\n");
    std::string s;
    EXPECT_EQ(CProfileIO::ReadString("S", "tab", s), 1);
    EXPECT_EQ(s, "12");
    int i = 0;
    EXPECT_EQ(CProfileIO::ReadInt("S", "tab", i), 1);
    EXPECT_EQ(i, 12);
    EXPECT_EQ(CProfileIO::ReadInt("S", "i", i), 1);
    EXPECT_EQ(i, -42);
    // A number beyond the int range stops at the limit and still counts as read.
    EXPECT_EQ(CProfileIO::ReadInt("S", "ibig", i), 1);
    EXPECT_EQ(i, INT_MAX);
    double d = 1;
    // The leading blank is skipped and the trailing "xyz" ignored: 3.5e2 gives 350.
    EXPECT_EQ(CProfileIO::ReadDouble("S", "d", d), 1);
    EXPECT_DOUBLE_EQ(d, 350.0);
    struct DoubleCase {
        const char* key;
        double expected;
    } doubles[] = {{"nod", 0.0},  {"dnan", 0.0},  {"dinf", 0.0}, {"dhex", 0.0},
                   {"dexp", 1.5}, {"dneg", -0.5}, {"tab", 12.0}};
    for (const auto& c : doubles) {
        // Preset to a value no case expects, so that a 0 must have been written by the call. Only
        // plain decimal text counts: "nan" and "inf" give 0, "0x10" stops at the x, and "1.5e"
        // loses its unfinished exponent.
        d = 99;
        EXPECT_EQ(CProfileIO::ReadDouble("S", c.key, d), 1) << c.key;
        EXPECT_EQ(d, c.expected) << c.key;
    }

    struct LongCase {
        const char* key;
        std::uint32_t expected;
    } longs[] = {{"neg", 0xFFFFFFFFu},    {"neg2", 0xFFFFFFFEu}, {"negmax", 1u},
                 {"negbig", 0xFFFFFFFFu}, {"big", 0xFFFFFFFFu},  {"plus", 7u},
                 {"nodig", 0u},           {"tab", 12u}};
    // Negative numbers within 32 bits wrap, so -4294967295 becomes 1. Larger magnitudes of either
    // sign stop at 0xFFFFFFFF; wrapping 99999999999 would have given 1215752191.
    for (const auto& c : longs) {
        std::uint32_t v = 5;
        EXPECT_EQ(CProfileIO::ReadLong("S", c.key, v), 1) << c.key;
        EXPECT_EQ(v, c.expected) << c.key;
    }
    EXPECT_EQ(CProfileIO::ReadString("S", "sp", s), 1);
    EXPECT_EQ(s, "a b");
}

TEST_F(ProfileIOTest, MissingEmptyAndSentinelValuesReadAsMissingAndKeepTheOutValue) {
    // A value that equals the sentinel text cannot be told from an absent key, so both read as
    // missing.
    Put(std::string("[S]\nempty=\nsent=") + CProfileIO::kMissingSentinel + "\n");
    for (const char* key : {"empty", "sent", "absent"}) {
        std::string s = "keep";
        int i = 9;
        double d = 9.5;
        std::uint32_t u = 9;
        EXPECT_EQ(CProfileIO::ReadString("S", key, s), 0) << key;
        EXPECT_EQ(CProfileIO::ReadInt("S", key, i), 0) << key;
        EXPECT_EQ(CProfileIO::ReadDouble("S", key, d), 0) << key;
        EXPECT_EQ(CProfileIO::ReadLong("S", key, u), 0) << key;
        EXPECT_EQ(s, "keep");
        EXPECT_EQ(i, 9);
        EXPECT_EQ(d, 9.5);
        EXPECT_EQ(u, 9u);
        std::string raw = "x";
        // Unlike the typed reads, which keep the caller's value, the raw Read empties its string
        // when the value is missing.
        EXPECT_EQ(CProfileIO::Read("S", key, raw), 0);
        EXPECT_EQ(raw, "");
    }
}

TEST_F(ProfileIOTest, LongValueComesBackCutTo1023Characters) {
    Put("[S]\nlong=" + std::string(1500, 'v') + "\n");
    std::string s;
    // The cut is not reported: the result is 1, as for a value that fits.
    EXPECT_EQ(CProfileIO::ReadString("S", "long", s), 1);
    EXPECT_EQ(s.size(), 1023u);
}

TEST_F(ProfileIOTest, NullSectionOrKeyFailsAndLeavesTheFileUntouched) {
    Put("[S]\nk=1\n");
    // In the Windows profile calls a null key deletes the whole section, so a null must be refused
    // before it gets that far; the last check shows that the section survived.
    EXPECT_EQ(CProfileIO::Write("S", nullptr, "x"), 0);
    EXPECT_EQ(CProfileIO::Write(nullptr, "k", "x"), 0);
    EXPECT_EQ(CProfileIO::WriteInt("S", nullptr, 3), 0);
    std::string s;
    EXPECT_EQ(CProfileIO::Read(nullptr, "k", s), 0);
    EXPECT_EQ(CProfileIO::Read("S", nullptr, s), 0);
    EXPECT_EQ(Contents(), "[S]\nk=1\n");
}

TEST_F(ProfileIOTest, FailedPlatformWriteGivesZero) {
    // The parent folder does not exist, so the file cannot be created and the failure has to reach
    // the caller.
    CProfileIO::SetFile((env_.Base() / "missing_dir" / "x.ini").string());
    EXPECT_EQ(CProfileIO::WriteInt("S", "k", 1), 0);
}

TEST_F(ProfileIOTest, NoSelectedFileUsesTheUserProfileInTheWindowsDirectory) {
    CProfileIO::SetFile("");
    EXPECT_EQ(CProfileIO::WriteInt("Sec", "k", 5), 1);
    EXPECT_TRUE(std::filesystem::exists(env_.Win() / "win.ini"));
    int i = 0;
    EXPECT_EQ(CProfileIO::ReadInt("Sec", "k", i), 1);
    EXPECT_EQ(i, 5);
    // The fixture only selected this file, and nothing was written while it was selected.
    EXPECT_FALSE(std::filesystem::exists(file_));
}

TEST(PathFunctionsTest, JoinPathAndTrailingSeparator) {
    struct Case {
        const char* folder;
        const char* name;
        std::string expected;
    } cases[] = {
        {"/data", "file.ini", "/data/file.ini"},
        {"/data/", "file.ini", "/data/file.ini"},
        {"/data", "/file.ini", "/data/file.ini"},
        {"/data", "\\file.ini", "/data/file.ini"},
        {"C:\\data\\", "file.ini", "C:\\data\\file.ini"},
        {"/data", "//file.ini", "/data//file.ini"},  // only one leading separator dropped
        {"", "file.ini", ""},
        {"/data", "", ""},
        {nullptr, "file.ini", ""},
        {"/data", nullptr, ""},
    };
    // Either slash counts as a separator, and one is added only where the folder lacks it. An
    // empty or null part makes the whole result empty instead of returning the other part.
    for (const auto& c : cases) {
        EXPECT_EQ(JoinPath(c.folder, c.name), c.expected)
            << (c.folder ? c.folder : "(null)") << " + " << (c.name ? c.name : "(null)");
    }
    std::string s = "/a";
    EXPECT_EQ(SetTrailingBackslash(s, 1), 1);
    EXPECT_EQ(s, "/a/");
    // Repeating a call changes nothing: no second separator is added here, and below none is
    // removed from a path without one.
    SetTrailingBackslash(s, 1);
    EXPECT_EQ(s, "/a/");
    SetTrailingBackslash(s, 0);
    EXPECT_EQ(s, "/a");
    SetTrailingBackslash(s, 0);
    EXPECT_EQ(s, "/a");
}

TEST(PathFunctionsTest, ProgramFolderAndSettingsPathFollowTheProgramFolder) {
    CTempFolders env("paths");
    std::string folder;
    EXPECT_EQ(GetProgramFolder(folder), 1);
    // The folder comes back with its trailing separator, yet the settings path below has just one
    // slash before the file name.
    EXPECT_EQ(folder, env.Prog().string() + "/");
    std::string ini;
    EXPECT_EQ(GetSettingsIniPath(ini), 1);
    EXPECT_EQ(ini, env.Prog().string() + "/Vorn-USB.ini");
}

}  // namespace
