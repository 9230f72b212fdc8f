// The safe writer every file goes through: permissions kept, write-protected targets refused,
// links written through, long names saved, temporaries of killed writers removed.
#include "plat/atomic_file.h"

#include "plat/files.h"
#include "plat/profile.h"
#include "plat/win.h"
#include "temp_windir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

using namespace plat;
namespace fs = std::filesystem;

namespace {

bool Save(const std::string& path, const std::string& text,
          AtomicFile::Link link = AtomicFile::Link::Follow) {
    AtomicFile f;
    return f.Open(path, link) && f.Write(text.data(), text.size()) && f.Commit();
}

std::set<std::string> Entries(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

mode_t Mode(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

constexpr uid_t kNobody = 65534;

// Runs `body` in a child process as an unprivileged user (when the test runs as root) and
// returns its exit code; -1 when no such user can be taken.
int RunUnprivileged(const std::function<int()>& body) {
    if (::geteuid() != 0) return body();
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) _exit(::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 ? body() : 100);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == 100 ? -1 : WEXITSTATUS(status);
}

}  // namespace

TEST(AtomicFile, ReplacesKeepingPermissionsAndLeavesOnlyTheTarget) {
    TempWinDir win;
    const std::string target = win / "data.bin";
    TempWinDir::Write(target, "old");
    ::chmod(target.c_str(), 0640);
    {
        AtomicFile f;
        ASSERT_TRUE(f.Open(target));
        // A short name of fixed length beside the target, whatever the target's name.
        EXPECT_EQ(fs::path(f.TempPath()).parent_path(), fs::path(win.path()));
        EXPECT_EQ(fs::path(f.TempPath()).filename().string().size(), 34u);
        ASSERT_TRUE(f.Write("new", 3));
        EXPECT_EQ(TempWinDir::Read(target), "old");  // untouched until the commit
        ASSERT_TRUE(f.Commit());
    }
    EXPECT_EQ(TempWinDir::Read(target), "new");
    EXPECT_EQ(Mode(target), 0640u);
    {
        AtomicFile abandoned;
        ASSERT_TRUE(abandoned.Open(target));
        ASSERT_TRUE(abandoned.Write("lost", 4));
    }
    EXPECT_EQ(TempWinDir::Read(target), "new");
    EXPECT_EQ(Entries(win.path()), std::set<std::string>{"data.bin"});

    // A folder in the target's place is refused.
    fs::create_directory(win / "dir");
    AtomicFile onFolder;
    EXPECT_FALSE(onFolder.Open(win / "dir"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// Write-protected targets are refused and links are written through, as an unprivileged
// user would see for a plain write of the file.
TEST(AtomicFile, WriteProtectedTargetIsRefusedAndALinkIsWrittenThrough) {
    TempWinDir win;
    fs::create_directories(win / "docs");
    fs::create_directories(win / "real");
    const std::string readOnly = win / "docs/readonly.txt";
    const std::string real = win / "real/file.txt";
    const std::string link = win / "docs/link.txt";
    const std::string roReal = win / "real/ro.txt";
    const std::string roLink = win / "docs/rolink.txt";
    TempWinDir::Write(readOnly, "kept");
    TempWinDir::Write(real, "old");
    TempWinDir::Write(roReal, "kept too");
    fs::create_symlink(real, link);
    fs::create_symlink("../real/ro.txt", roLink);  // a relative link
    ::chmod(readOnly.c_str(), 0444);
    ::chmod(roReal.c_str(), 0444);
    ::chmod(real.c_str(), 0604);
    if (::geteuid() == 0) {
        for (const char* p : {"docs", "real", "docs/readonly.txt", "real/file.txt", "real/ro.txt"})
            ASSERT_EQ(::lchown((win / p).c_str(), kNobody, kNobody), 0) << p;
        ASSERT_EQ(::chmod(win.path().c_str(), 0755), 0);
    }

    const struct {
        const char* name;
        std::string path;
        int expected;  // 0 written, 1 refused with access denied
    } cases[] = {{"read-only", readOnly, 1}, {"link", link, 0}, {"link to read-only", roLink, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int result = RunUnprivileged([&] {
            AtomicFile f;
            if (f.Open(c.path) && f.Write("new", 3) && f.Commit()) return 0;
            return errno == EACCES && GetLastError() == ERROR_ACCESS_DENIED ? 1 : 2;
        });
        if (result < 0) GTEST_SKIP() << "cannot change to an unprivileged user here";
        EXPECT_EQ(result, c.expected);
    }
    EXPECT_EQ(TempWinDir::Read(readOnly), "kept");
    EXPECT_EQ(Mode(readOnly), 0444u);
    EXPECT_EQ(TempWinDir::Read(roReal), "kept too");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(TempWinDir::Read(real), "new");
    EXPECT_EQ(Mode(real), 0604u);
    EXPECT_TRUE(fs::is_symlink(roLink));
    EXPECT_EQ(Entries(win / "docs"),
              (std::set<std::string>{"link.txt", "readonly.txt", "rolink.txt"}));
    EXPECT_EQ(Entries(win / "real"), (std::set<std::string>{"file.txt", "ro.txt"}));

    // Asked to, a link is replaced by the file instead, and what it named stays.
    ASSERT_TRUE(Save(link, "own", AtomicFile::Link::Replace));
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(TempWinDir::Read(link), "own");
    EXPECT_EQ(TempWinDir::Read(real), "new");
}

// While a private file is saved nobody else may open its temporary file: the temporary file has
// the target's bits (or fewer) from its creation on, not 0666 less the umask.
TEST(AtomicFile, TemporaryFileNeverAllowsMoreThanTheTarget) {
    TempWinDir win;
    const mode_t oldMask = ::umask(022);
    const struct {
        mode_t target;
        bool setMode;  // the mode given by the caller in place of an existing target's
    } cases[] = {{0600, false}, {0640, false}, {0400, true}, {0604, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string target = win / "private.txt";
        TempWinDir::Write(target, "secret");
        ::chmod(target.c_str(), c.setMode ? 0644 : c.target);
        AtomicFile f;
        if (c.setMode) f.SetMode(c.target);
        ASSERT_TRUE(f.Open(target));
        EXPECT_EQ(Mode(f.TempPath()), c.target);  // before the first byte
        ASSERT_TRUE(f.Write("new secret", 10));
        EXPECT_EQ(Mode(f.TempPath()), c.target);
        ASSERT_TRUE(f.Commit());
        EXPECT_EQ(Mode(target), c.target);
        ::chmod(target.c_str(), 0600);
        fs::remove(target);
    }
    // A new file without a set mode has the umask's bits from the start.
    AtomicFile fresh;
    ASSERT_TRUE(fresh.Open(win / "new.txt"));
    EXPECT_EQ(Mode(fresh.TempPath()), 0644u);
    ::umask(oldMask);
}

// A target made read-only while it is being saved is not replaced: the commit fails with
// ERROR_ACCESS_DENIED, the target keeps its bytes and bits, and no temporary file stays.
TEST(AtomicFile, TargetMadeReadOnlyDuringTheSaveIsNotReplaced) {
    TempWinDir win;
    const std::string target = win / "data.txt";
    TempWinDir::Write(target, "kept");
    ::chmod(target.c_str(), 0644);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(target.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(win.path().c_str(), kNobody, kNobody), 0);
    }
    const int result = RunUnprivileged([&] {
        AtomicFile f;
        if (!f.Open(target) || !f.Write("replaced", 8)) return 3;
        if (::chmod(target.c_str(), 0444) != 0) return 4;
        if (f.Commit()) return 0;
        return errno == EACCES && GetLastError() == ERROR_ACCESS_DENIED ? 1 : 2;
    });
    if (result < 0) GTEST_SKIP() << "cannot change to an unprivileged user here";
    EXPECT_EQ(result, 1);
    EXPECT_EQ(TempWinDir::Read(target), "kept");
    EXPECT_EQ(Mode(target), 0444u);
    EXPECT_EQ(Entries(win.path()), std::set<std::string>{"data.txt"});
}

TEST(AtomicFile, NamesUpToTheFileSystemLimitAreSavedAndLocked) {
    TempWinDir win;
    for (std::size_t length : {240u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name(length - 4, 'n');
        const std::string file = win / (name + ".txt");
        ASSERT_TRUE(Save(file, "measurement"));
        EXPECT_EQ(TempWinDir::Read(file), "measurement");
        const std::string ini = win / (name + ".ini");
        ASSERT_TRUE(WritePrivateProfileString("S", "k", "v", ini.c_str()));
        EXPECT_EQ(ReadProfileValue(ini, "S", "k", ""), "v");
    }
}

TEST(AtomicFile, TemporariesOfProcessesThatAreGoneAreRemoved) {
    TempWinDir win;
    // Writers killed in the middle: their temporary files stay behind.
    const auto killedWriter = [&](const std::string& target) {
        int pipeFds[2];
        EXPECT_EQ(::pipe(pipeFds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            AtomicFile f;
            const bool ok = f.Open(target) && f.Write("part", 4);
            const std::string temp = ok ? f.TempPath() : "";
            (void)!::write(pipeFds[1], temp.data(), temp.size());
            _exit(0);  // no clean-up, as after kill -9
        }
        ::close(pipeFds[1]);
        char buf[512];
        const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    };
    const std::string staleA = killedWriter(win / "a.txt");
    const std::string staleB = killedWriter(win / "b.txt");
    ASSERT_TRUE(fs::exists(staleA));
    ASSERT_TRUE(fs::exists(staleB));
    // The same target's temporary of a process that still runs (process 1) stays.
    std::string live = staleA;
    const std::size_t pidAt = live.size() - 34 + 11;
    live.replace(pidAt, 8, "00000001");
    TempWinDir::Write(live, "in use");

    ASSERT_TRUE(Save(win / "a.txt", "done"));
    EXPECT_FALSE(fs::exists(staleA));
    EXPECT_TRUE(fs::exists(staleB));  // another target's
    EXPECT_TRUE(fs::exists(live));
    EXPECT_EQ(TempWinDir::Read(win / "a.txt"), "done");
}

TEST(AtomicFile, CopyFileRefusesAWriteProtectedTargetAndWritesThroughALink) {
    TempWinDir win;
    TempWinDir::Write(win / "src", "copied");
    TempWinDir::Write(win / "real", "old");
    fs::create_symlink(win / "real", win / "link");
    ASSERT_TRUE(CopyFile((win / "src").c_str(), (win / "link").c_str(), false));
    EXPECT_TRUE(fs::is_symlink(win / "link"));
    EXPECT_EQ(TempWinDir::Read(win / "real"), "copied");
    EXPECT_FALSE(CopyFile((win / "src").c_str(), (win / "link").c_str(), true));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);

    TempWinDir::Write(win / "ro", "kept");
    ::chmod((win / "ro").c_str(), 0444);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((win / "ro").c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(win.path().c_str(), kNobody, kNobody), 0);
    }
    const std::string src = win / "src";
    const std::string ro = win / "ro";
    const int result = RunUnprivileged([&] {
        if (CopyFile(src.c_str(), ro.c_str(), false)) return 0;
        return GetLastError() == ERROR_ACCESS_DENIED ? 1 : 2;
    });
    if (result < 0) GTEST_SKIP() << "cannot change to an unprivileged user here";
    EXPECT_EQ(result, 1);
    EXPECT_EQ(TempWinDir::Read(win / "ro"), "kept");
}
