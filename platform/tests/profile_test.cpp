// The INI layer: Windows profile semantics over files we read back byte for byte.
#include "plat/atomic_file.h"
#include "plat/folders.h"
#include "plat/process_clock.h"
#include "plat/profile.h"
#include "plat/win.h"

#include "held_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <fstream>
#include <vector>
#include <algorithm>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("vorn_profile_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        const char* old = std::getenv("VORN_WINDIR");
        oldWinDir_ = old ? old : "";
        hadWinDir_ = old != nullptr;
        setenv("VORN_WINDIR", (dir_ / "windows").string().c_str(), 1);
        file_ = (dir_ / "test.ini").string();
    }
    void TearDown() override {
        if (hadWinDir_) setenv("VORN_WINDIR", oldWinDir_.c_str(), 1);
        else unsetenv("VORN_WINDIR");
        std::filesystem::remove_all(dir_);
    }
    // Writes the key A/k = 2 as an unprivileged user (root reads and writes any file, so as root
    // the write runs in a child process that gives up root): 1 written, 0 refused with
    // ERROR_ACCESS_DENIED, 3 refused otherwise, 2 no unprivileged user here, -1 the child failed.
    int WriteOneKeyUnprivileged() const {
        const auto write = [&] {
            const bool ok = plat::WritePrivateProfileString("A", "k", "2", file_.c_str());
            return ok ? 1 : plat::GetLastError() == plat::ERROR_ACCESS_DENIED ? 0 : 3;
        };
        if (::geteuid() != 0) return write();
        const pid_t pid = ::fork();
        if (pid < 0) return -1;
        if (pid == 0) _exit(::setuid(65534) == 0 ? write() : 2);
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
    void Put(const std::string& text) { std::ofstream(file_, std::ios::binary) << text; }
    std::string Contents() const {
        std::ifstream in(file_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string Get(const char* section, const char* key, const char* def = "DEF") {
        char buf[256];
        plat::GetPrivateProfileString(section, key, def, buf, sizeof buf, file_.c_str());
        return buf;
    }

    std::filesystem::path dir_;
    std::string file_;
    std::string oldWinDir_;
    bool hadWinDir_ = false;
};

TEST_F(ProfileTest, ReadsTrimmedValuesCaseInsensitivelyWithLfOrCrLf) {
    Put("; comment\r\n[Debug]\r\n  AQM.Enabled =  1  \r\nName=\"  quoted  \"\nSingle='x'\n"
        "Empty=\n[other]\nAQM.Enabled=7\n");
    struct Case {
        const char* section;
        const char* key;
        std::string expected;
    } cases[] = {
        {"Debug", "AQM.Enabled", "1"},     {"DEBUG", "aqm.enabled", "1"},
        {" debug ", "AQM.ENABLED", "1"},   {"Debug", "Name", "  quoted  "},
        {"Debug", "Single", "x"},          {"Debug", "Empty", ""},
        {"Other", "aqm.enabled", "7"},     {"Debug", "Missing", "DEF"},
        {"Missing", "AQM.Enabled", "DEF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Get(c.section, c.key), c.expected) << c.section << "/" << c.key;
    }
}

TEST_F(ProfileTest, DefaultLosesTrailingBlanksAndMissingFileGivesDefault) {
    EXPECT_EQ(Get("S", "K", "dflt  "), "dflt");
    EXPECT_EQ(Get("S", "K", nullptr), "");
    EXPECT_FALSE(std::filesystem::exists(file_));
}

TEST_F(ProfileTest, LongValueIsCutToTheBuffer) {
    Put("[S]\nK=" + std::string(40, 'a') + "\n");
    char buf[11];
    EXPECT_EQ(plat::GetPrivateProfileString("S", "K", "", buf, sizeof buf, file_.c_str()), 10u);
    EXPECT_EQ(std::string(buf), std::string(10, 'a'));
}

TEST_F(ProfileTest, ListsSectionsAndKeysAsDoubleZeroTerminatedLists) {
    Put("[One]\na=1\n;c=comment\nb=2\n[Two]\nx=3\n");
    char buf[64];
    std::uint32_t n =
        plat::GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, file_.c_str());
    EXPECT_EQ(std::string(buf, n + 1), std::string("One\0Two\0\0", 9));
    n = plat::GetPrivateProfileString("one", nullptr, "", buf, sizeof buf, file_.c_str());
    EXPECT_EQ(std::string(buf, n + 1), std::string("a\0b\0\0", 5));
    // A list that does not fit is cut and still ends in two zeros.
    char small[6];
    n = plat::GetPrivateProfileString(nullptr, nullptr, "", small, sizeof small, file_.c_str());
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(small[4], '\0');
    EXPECT_EQ(small[5], '\0');

    // A section without keys gives an empty list, still ended by two zeros.
    Put("[Empty]\n");
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(plat::GetPrivateProfileString("Empty", nullptr, "", buf, sizeof buf, file_.c_str()),
              0u);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(buf[1], '\0');
    Put("[One]\na=1\n;c=comment\nb=2\n[Two]\nx=3\n");

    EXPECT_EQ(plat::ListProfileSections(file_), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(plat::ListProfileKeys(file_, "TWO"), (std::vector<std::string>{"x"}));
    EXPECT_TRUE(plat::ListProfileKeys(file_, "none").empty());
}

// Name lists into buffers of exactly the given size (so the sanitizer sees any byte written past
// them): a list fits only when its final zero lies before the last byte; a cut list ends with two
// zeros at size - 2 and size - 1 and counts size - 2.
TEST_F(ProfileTest, NameListsStayInsideExactSizeBuffers) {
    const std::string three = "[section1]\r\n[section2]\r\n[section3]\r\n";
    struct Case {
        std::string file;
        const char* section;  // null: the section list
        std::uint32_t size;
        std::uint32_t result;
        std::string bytes;
    } cases[] = {
        {"[\n[26", nullptr, 2, 0, std::string("\0\0", 2)},
        {"[s]\na=1\nbcd=2\n", "s", 3, 1, std::string("a\0\0", 3)},
        {"[s]\nab=1\nc=2\n", "s", 4, 2, std::string("ab\0\0", 4)},
        {three, nullptr, 28, 26, std::string("section1\0section2\0section3\0\0", 28)},
        {three, nullptr, 29, 27, std::string("section1\0section2\0section3\0\0", 28)},
        {three, nullptr, 12, 10, std::string("section1\0s\0\0", 12)},
    };
    for (const auto& c : cases) {
        Put(c.file);
        std::vector<char> buf(c.size, 'x');
        EXPECT_EQ(plat::GetPrivateProfileString(c.section, nullptr, "", buf.data(), c.size,
                                                file_.c_str()),
                  c.result)
            << c.file << " " << c.size;
        EXPECT_EQ(std::string(buf.data(), std::min<std::size_t>(c.size, c.bytes.size())), c.bytes)
            << c.file << " " << c.size;
    }
}

// A lone CR ends a line as LF and CR LF do; a write keeps every line and its own ending.
TEST_F(ProfileTest, LoneCarriageReturnEndsALine) {
    const std::string text = "[section1]\rname1=val1\rname2=\"val2\"\rname3\rname4=a\r[section2]\r";
    Put(text);
    char buf[64];
    std::uint32_t n =
        plat::GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, file_.c_str());
    EXPECT_EQ(std::string(buf, n + 1), std::string("section1\0section2\0\0", 19));
    n = plat::GetPrivateProfileString("section1", nullptr, "", buf, sizeof buf, file_.c_str());
    EXPECT_EQ(std::string(buf, n + 1), std::string("name1\0name2\0name4\0\0", 19));
    EXPECT_EQ(Get("section1", "name1"), "val1");
    EXPECT_EQ(Get("section1", "name2"), "val2");
    EXPECT_EQ(Get("section1", "name4"), "a");
    EXPECT_EQ(Get("section1", "name3"), "DEF");
    ASSERT_TRUE(plat::WritePrivateProfileString("section1", "name5", "b", file_.c_str()));
    ASSERT_TRUE(plat::WritePrivateProfileString("section2", "k", "c", file_.c_str()));
    EXPECT_EQ(Contents(),
              "[section1]\rname1=val1\rname2=\"val2\"\rname3\rname4=a\rname5=b\r[section2]\rk=c\r");
}

// Whatever a line holds is written back as it was read: a write elsewhere must not strip a CR
// from a value or turn a header "[" CR into "[]" (which would rename or merge sections).
TEST_F(ProfileTest, UntouchedLinesKeepTheirBytes) {
    const std::string before = "[A]\nkeep=1\r\r\nk=0\n[\r\r\nx=5\n[B]\r\nlast=2";
    Put(before);
    const std::string keep = Get("A", "keep");
    ASSERT_TRUE(plat::WritePrivateProfileString("A", "k", "9", file_.c_str()));
    EXPECT_EQ(Contents(), "[A]\nkeep=1\r\r\nk=9\n[\r\r\nx=5\n[B]\r\nlast=2");
    EXPECT_EQ(Get("A", "keep"), keep);
    // A key added after a last line without an ending gives that line the file's ending.
    ASSERT_TRUE(plat::WritePrivateProfileString("B", "n", "3", file_.c_str()));
    EXPECT_EQ(Contents(), "[A]\nkeep=1\r\r\nk=9\n[\r\r\nx=5\n[B]\r\nlast=2\nn=3\n");
    EXPECT_EQ(Get("B", "last"), "2");
}

TEST_F(ProfileTest, LineWithoutKeyNameIsFoundByTheEmptyKey) {
    Put("[s]\r\n=val_no_key\r\nk=1\r\n");
    char buf[32];
    EXPECT_EQ(plat::GetPrivateProfileString("s", "", "", buf, sizeof buf, file_.c_str()), 10u);
    EXPECT_EQ(std::string(buf), "val_no_key");
    EXPECT_EQ(plat::ListProfileKeys(file_, "s"), (std::vector<std::string>{"k"}));
}

TEST_F(ProfileTest, EditsInPlaceKeepingOtherLinesOrderAndCrLf) {
    Put("; head\r\n[A]\r\nk1=1\r\n; note\r\nK2 = 2\r\n\r\n[B]\r\nz=9\r\n");
    ASSERT_TRUE(plat::WritePrivateProfileString("a", "k2", "22", file_.c_str()));
    ASSERT_TRUE(plat::WritePrivateProfileString("A", "k3", "3", file_.c_str()));
    ASSERT_TRUE(plat::WritePrivateProfileString("C", "n", "x y", file_.c_str()));
    EXPECT_EQ(Contents(),
              "; head\r\n[A]\r\nk1=1\r\n; note\r\nk2=22\r\nk3=3\r\n\r\n[B]\r\nz=9\r\n"
              "[C]\r\nn=x y\r\n");
}

TEST_F(ProfileTest, LfFileStaysLfAndNewFileUsesCrLf) {
    Put("[A]\nk=1\n");
    ASSERT_TRUE(plat::WritePrivateProfileString("A", "k", "2", file_.c_str()));
    EXPECT_EQ(Contents(), "[A]\nk=2\n");
    const std::string fresh = (dir_ / "fresh.ini").string();
    ASSERT_TRUE(plat::WritePrivateProfileString("S", "K", "V", fresh.c_str()));
    EXPECT_EQ(plat::ReadProfileValue(fresh, "s", "k", ""), "V");
    std::ifstream in(fresh, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "[S]\r\nK=V\r\n");
}

TEST_F(ProfileTest, DeletesKeyOrWholeSection) {
    Put("[A]\nk=1\nj=2\n[B]\nz=9\n[C]\nc=3\n");
    ASSERT_TRUE(plat::WritePrivateProfileString("A", "k", nullptr, file_.c_str()));
    ASSERT_TRUE(plat::WritePrivateProfileString("b", nullptr, nullptr, file_.c_str()));
    EXPECT_EQ(Contents(), "[A]\nj=2\n[C]\nc=3\n");
    // Deleting what is not there changes nothing and succeeds.
    EXPECT_TRUE(plat::WritePrivateProfileString("Z", nullptr, nullptr, file_.c_str()));
    EXPECT_EQ(Contents(), "[A]\nj=2\n[C]\nc=3\n");
}

// A whole section in one write: its key lines give way to the new ones where the first key was,
// comments and other sections stay; one refused part writes nothing.
TEST_F(ProfileTest, WholeSectionIsReplacedInOneWrite) {
    Put("[A]\r\n; note\r\nk=1\r\nold=2\r\n\r\n[B]\r\nz=9\r\n");
    ASSERT_TRUE(plat::WriteProfileSection(file_, "a", {{"k", "10"}, {" new ", "x y"}}));
    EXPECT_EQ(Contents(), "[A]\r\n; note\r\nk=10\r\nnew=x y\r\n\r\n[B]\r\nz=9\r\n");
    ASSERT_TRUE(plat::WriteProfileSection(file_, "C", {{"c", "3"}}));
    EXPECT_EQ(Get("C", "c"), "3");
    const std::string before = Contents();
    for (const auto& bad : std::vector<std::pair<std::string, std::string>>{
             {"k", "1\r\n[Evil]"}, {"k=j", "1"}, {";c", "1"}, {"", "1"}}) {
        EXPECT_FALSE(plat::WriteProfileSection(file_, "A", {{"k", "11"}, bad})) << bad.first;
        EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_PARAMETER);
    }
    EXPECT_FALSE(plat::WriteProfileSection(file_, "A]x", {{"k", "1"}}));
    EXPECT_EQ(Contents(), before);
}

// Several sections replaced, set and deleted in one write, in the order given; one refused part
// writes nothing.
TEST_F(ProfileTest, SeveralSectionsChangeInOneWrite) {
    using Kind = plat::ProfileChange::Kind;
    Put("[A]\r\nk=1\r\n[B]\r\nz=9\r\n[Log]\r\n1=a\r\n");
    ASSERT_TRUE(plat::WriteProfileSections(file_, {{Kind::Replace, "C", {{"c", "3"}}},
                                                   {Kind::Delete, "b", {}},
                                                   {Kind::Set, "log", {{"2", "b"}, {"1", "a2"}}},
                                                   {Kind::Delete, "Missing", {}}}));
    EXPECT_EQ(Contents(), "[A]\r\nk=1\r\n[Log]\r\n1=a2\r\n2=b\r\n[C]\r\nc=3\r\n");
    const std::string before = Contents();
    EXPECT_FALSE(plat::WriteProfileSections(
        file_, {{Kind::Delete, "A", {}}, {Kind::Set, "Log", {{"3", "x\ny"}}}}));
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Contents(), before);
}

// Texts with line breaks in their escaped form read back byte for byte; a stored value that only
// looks like the form is refused, not guessed at.
TEST_F(ProfileTest, EscapedTextsRoundTrip) {
    for (const std::string text : {"a\r\nb", "\n", "100% \r", " x\n ", "%0A\n"}) {
        const std::string stored = plat::EscapeText(text);
        EXPECT_FALSE(plat::HasLineBreak(stored));
        ASSERT_TRUE(plat::WritePrivateProfileString("A", "k", stored.c_str(), file_.c_str()));
        EXPECT_EQ(plat::UnescapeText(Get("A", "k")), text);
    }
    EXPECT_EQ(plat::UnescapeText("szx:\"a%0db\""), "a\rb");
    for (const char* bad : {"szx:\"%zz\"", "szx:\"a", "szx:\"%2\"", "sz:\"a\"", "a"})
        EXPECT_EQ(plat::UnescapeText(bad), std::nullopt) << bad;
}

TEST_F(ProfileTest, Utf8ByteOrderMarkIsReadPastAndKept) {
    Put("\xEF\xBB\xBF[A]\r\nk=1\r\n");
    EXPECT_EQ(Get("A", "k"), "1");
    ASSERT_TRUE(plat::WritePrivateProfileString("A", "k", "2", file_.c_str()));
    EXPECT_EQ(Contents(), "\xEF\xBB\xBF[A]\r\nk=2\r\n");
}

TEST_F(ProfileTest, WritesThatWouldInjectLinesOrSectionsAreRefused) {
    Put("[A]\nk=1\n");
    const char* f = file_.c_str();
    EXPECT_FALSE(plat::WritePrivateProfileString("A", "k", "2\r\n[Evil]\nx=1", f));
    EXPECT_FALSE(plat::WritePrivateProfileString("A", "k\nj", "2", f));
    EXPECT_FALSE(plat::WritePrivateProfileString("A]x", "k", "2", f));
    EXPECT_FALSE(plat::WritePrivateProfileString("A", "k=j", "2", f));
    // Key lines that would read back as a section header, a comment or no key at all.
    for (const char* key : {"[B]x", " [B", "", "  ", ";c", "#c"}) {
        EXPECT_FALSE(plat::WritePrivateProfileString("A", key, "2", f)) << "[" << key << "]";
    }
    EXPECT_EQ(Contents(), "[A]\nk=1\n");
    EXPECT_TRUE(plat::WritePrivateProfileString("A", "k", "a=b [c]", f));
    EXPECT_EQ(Get("A", "k"), "a=b [c]");
}

// A file that exists but cannot be read is not an empty file: writing one key must not replace
// it (with every other setting in it) by a file holding that key alone.
TEST_F(ProfileTest, WriteToAnUnreadableFileFailsAndKeepsIt) {
    Put("[A]\nkeep=1\n");
    std::filesystem::permissions(file_, std::filesystem::perms::owner_write);
    std::filesystem::permissions(dir_, std::filesystem::perms::all);
    const int result = WriteOneKeyUnprivileged();
    if (result == 2) {
        std::filesystem::permissions(
            file_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        GTEST_SKIP() << "cannot change to an unprivileged user here";
    }
    EXPECT_EQ(result, 0);  // refused with ERROR_ACCESS_DENIED
    std::filesystem::permissions(
        file_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(Contents(), "[A]\nkeep=1\n");
}

// An INI file that cannot be reached is reported with its cause: a name too long, a loop of links
// on the way to it, a link at its own name (a refused kind of entry), a folder where it belongs.
TEST_F(ProfileTest, AFileThatCannotBeReachedGivesItsCause) {
    std::filesystem::create_symlink("loop", dir_ / "loop");
    std::filesystem::create_symlink(file_, dir_ / "link.ini");
    std::filesystem::create_directory(dir_ / "folder.ini");
    Put("[A]\nk=1\n");
    const struct {
        std::string file;
        std::uint32_t error;
    } rows[] = {
        {(dir_ / (std::string(300, 'n') + ".ini")).string(), 206},
        {(dir_ / "loop" / "test.ini").string(), 1921},
        {(dir_ / "link.ini").string(), plat::ERROR_ACCESS_DENIED},
        {(dir_ / "folder.ini").string(), plat::ERROR_ACCESS_DENIED},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file.substr(dir_.string().size()));
        plat::SetLastError(0);
        EXPECT_FALSE(plat::WritePrivateProfileString("A", "k", "2", row.file.c_str()));
        EXPECT_EQ(plat::GetLastError(), row.error);
        plat::SetLastError(0);
        EXPECT_FALSE(plat::ProfileReadable(row.file));
        EXPECT_EQ(plat::GetLastError(), row.error);
    }
    EXPECT_EQ(Contents(), "[A]\nk=1\n");
}

// Two processes writing disjoint keys of one file at once: every write reported done is
// in the file afterwards.
TEST_F(ProfileTest, WritersInTwoProcessesLoseNothing) {
    constexpr int kKeys = 120;
    const std::string file = file_;
    pid_t pids[2];
    for (int w = 0; w < 2; ++w) {
        pids[w] = ::fork();
        ASSERT_GE(pids[w], 0);
        if (pids[w] == 0) {
            int failed = 0;
            for (int i = 0; i < kKeys; ++i) {
                const std::string key = "w" + std::to_string(w) + "k" + std::to_string(i);
                if (!plat::WritePrivateProfileString("Shared", key.c_str(),
                                                     std::to_string(i).c_str(), file.c_str()))
                    ++failed;
            }
            _exit(failed == 0 ? 0 : 1);
        }
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_EQ(plat::ListProfileKeys(file, "Shared").size(), 2u * kKeys);
    for (int w = 0; w < 2; ++w) {
        for (int i = 0; i < kKeys; ++i) {
            const std::string key = "w" + std::to_string(w) + "k" + std::to_string(i);
            EXPECT_EQ(plat::ReadProfileValue(file, "Shared", key, "<lost>"), std::to_string(i))
                << key;
        }
    }
}

// A write-protected file is refused like an unreadable one, and kept.
TEST_F(ProfileTest, WriteProtectedFileIsRefusedAndKept) {
    Put("[A]\nkeep=1\n");
    std::filesystem::permissions(file_, std::filesystem::perms::owner_read |
                                            std::filesystem::perms::group_read |
                                            std::filesystem::perms::others_read);
    std::filesystem::permissions(dir_, std::filesystem::perms::all);
    const int result = WriteOneKeyUnprivileged();
    if (result == 2) GTEST_SKIP() << "cannot change to an unprivileged user here";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Contents(), "[A]\nkeep=1\n");
}

TEST_F(ProfileTest, ReadsIntegers) {
    Put("[S]\na= 42 \nb=-7x\nc=0x1F\nd=abc\n");
    const char* f = file_.c_str();
    EXPECT_EQ(plat::GetPrivateProfileInt("S", "a", 5, f), 42);
    EXPECT_EQ(plat::GetPrivateProfileInt("S", "b", 5, f), -7);
    EXPECT_EQ(plat::GetPrivateProfileInt("S", "c", 5, f), 31);
    EXPECT_EQ(plat::GetPrivateProfileInt("S", "d", 5, f), 0);
    EXPECT_EQ(plat::GetPrivateProfileInt("S", "missing", 5, f), 5);
}

TEST_F(ProfileTest, BareNameAndUserProfileLiveInTheWindowsDirectory) {
    ASSERT_TRUE(plat::WriteProfileString("Sec", "Key", "Val"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "windows" / "win.ini"));
    char buf[32];
    plat::GetProfileString("SEC", "key", "", buf, sizeof buf);
    EXPECT_EQ(std::string(buf), "Val");
    // Present but not a number: 0, not the default.
    EXPECT_EQ(plat::GetPrivateProfileInt("Sec", "Key", 3, "win.ini"), 0);
}

TEST_F(ProfileTest, BackslashesAreSeparatorsAndUnwritableFileFails) {
    const std::string winPath = (dir_.string() + "\\back.ini");
    ASSERT_TRUE(plat::WritePrivateProfileString("S", "K", "1", winPath.c_str()));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "back.ini"));
    const std::string bad = (dir_ / "no_such_dir" / "x.ini").string();
    EXPECT_FALSE(plat::WritePrivateProfileString("S", "K", "1", bad.c_str()));
    EXPECT_FALSE(plat::WritePrivateProfileString(nullptr, "K", "1", file_.c_str()));
}

}  // namespace

// A named pipe at an INI file's name is never waited for: a read answers the default at once
// with ERROR_ACCESS_DENIED and a write is refused, both leaving the pipe in place.
TEST_F(ProfileTest, NamedPipeAtTheFileNameAnswersAtOnce) {
    ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
    const auto unblock = [&](std::future<std::string>& pending) {
        // A reader that waits on the pipe is let go by a writer, so the test fails, never hangs.
        if (pending.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return;
        ADD_FAILURE() << "the call waited on the pipe";
        const int fd = ::open(file_.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    };
    auto read = std::async(std::launch::async, [&] {
        plat::SetLastError(0);
        const std::string value = Get("A", "k", "DEF");
        return value + "/" + std::to_string(plat::GetLastError());
    });
    unblock(read);
    EXPECT_EQ(read.get(), "DEF/" + std::to_string(plat::ERROR_ACCESS_DENIED));
    auto write = std::async(std::launch::async, [&] {
        const bool ok = plat::WritePrivateProfileString("A", "k", "1", file_.c_str());
        return std::string(ok ? "written" : "refused") + "/" + std::to_string(plat::GetLastError());
    });
    unblock(write);
    EXPECT_EQ(write.get(), "refused/" + std::to_string(plat::ERROR_ACCESS_DENIED));
    auto list = std::async(std::launch::async,
                           [&] { return std::to_string(plat::ListProfileSections(file_).size()); });
    unblock(list);
    EXPECT_EQ(list.get(), "0");
    struct stat st {};
    ASSERT_EQ(::lstat(file_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Another process holds a file's update lock: a write of that file gives up after the wait's
// bound with ERROR_SHARING_VIOLATION and leaves the file as it was, and while it waits a read
// of another file of this process answers at once.
TEST_F(ProfileTest, HeldLockFailsTheWriteWithinItsBoundAndNeverHoldsUpReads) {
    const std::string other = (dir_ / "other.ini").string();
    Put("[A]\nk=old\n");
    std::ofstream(other, std::ios::binary) << "[B]\nv=7\n";

    LockHolder holder(file_);
    ASSERT_TRUE(holder.Locked());

    HeldClock clock;
    std::atomic<bool> writerDone{false};
    bool written = true;
    std::uint32_t writerError = 0;
    {
        ClockInUse use(&clock);
        std::thread writer([&] {
            written = plat::WritePrivateProfileString("A", "k", "new", file_.c_str());
            writerError = plat::GetLastError();
            writerDone = true;
        });
        // The writer has begun to wait.
        EXPECT_TRUE(clock.WaitForSleepers(1)) << "the writer never waited on the process clock";
        EXPECT_EQ(plat::ReadProfileValue(other, "B", "v", "none"), "7");
        EXPECT_FALSE(writerDone.load()) << "the read waited for the writer";
        clock.Go();
        writer.join();
    }

    EXPECT_FALSE(written);
    EXPECT_EQ(writerError, plat::ERROR_SHARING_VIOLATION);
    EXPECT_GE(clock.now.load(), plat::FileUpdateLock::kWaitMs);
    EXPECT_LE(clock.now.load(), plat::FileUpdateLock::kWaitMs + 100);
    EXPECT_EQ(Contents(), "[A]\nk=old\n");

    holder.Release();
    // With the holder gone the same write goes through.
    EXPECT_TRUE(plat::WritePrivateProfileString("A", "k", "new", file_.c_str()));
    EXPECT_EQ(Get("A", "k"), "new");
}

// A snapshot answers as the functions that read the file each time: the first of two sections
// or keys of one name, names matched without regard to case and blanks around them, values
// trimmed and unquoted, a key without a name found but not listed, comments skipped, a missing
// section or key giving the default; a file that is a folder is unreadable and reads as empty.
TEST_F(ProfileTest, ASnapshotAnswersAsTheFunctionsDo) {
    std::filesystem::create_directories(dir_);
    std::ofstream(file_, std::ios::binary)
        << "\xEF\xBB\xBF; comment\r\n[ Alpha ]\r\nkey = \"quoted value\" \r\nKEY=second\r\n"
           "=nameless\r\n# other comment\r\nno equals sign\r\n[beta]\r\nx='y'\r\n[ALPHA]\r\n"
           "key=from the second alpha\r\nz=1\r\n[]\r\nempty=section\rlone=cr\n[gamma]\n";
    const plat::ProfileSnapshot snap(file_);
    EXPECT_TRUE(snap.Readable());
    EXPECT_EQ(snap.Sections(), plat::ListProfileSections(file_));
    for (const char* section : {"Alpha", "alpha ", "BETA", "", "gamma", "delta"}) {
        SCOPED_TRACE(section);
        const auto norm = [](std::string n) {
            while (!n.empty() && n.front() == ' ') n.erase(0, 1);
            while (!n.empty() && n.back() == ' ') n.pop_back();
            for (auto& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return n;
        };
        const auto listed = plat::ListProfileSections(file_);
        EXPECT_EQ(snap.HasSection(section),
                  std::any_of(listed.begin(), listed.end(),
                              [&](const std::string& n) { return norm(n) == norm(section); }));
        EXPECT_EQ(snap.Keys(section), plat::ListProfileKeys(file_, section));
        for (const char* key : {"key", " Key ", "x", "", "z", "empty", "lone", "missing"}) {
            SCOPED_TRACE(key);
            EXPECT_EQ(snap.Value(section, key, "<def>"),
                      plat::ReadProfileValue(file_, section, key, "<def>"));
            EXPECT_EQ(snap.HasKey(section, key),
                      plat::ReadProfileValue(file_, section, key, "<a>") != "<a>" ||
                          plat::ReadProfileValue(file_, section, key, "<b>") != "<b>");
        }
    }
    const std::string folder = (dir_ / "folder.ini").string();
    std::filesystem::create_directories(folder);
    const plat::ProfileSnapshot unreadable(folder);
    EXPECT_FALSE(unreadable.Readable());
    EXPECT_TRUE(unreadable.Sections().empty());
    EXPECT_EQ(unreadable.Value("a", "b", "<def>"), "<def>");
}
