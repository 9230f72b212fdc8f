// The safe writer every file goes through: permissions kept, write-protected targets refused,
// links written through, long names saved, temporaries of killed writers removed.
#include "plat/atomic_file.h"

#include "plat/files.h"
#include "plat/profile.h"
#include "plat/win.h"
#include "temp_windir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace atomic_file_test {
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

// While a private file is saved or copied nobody else may open its temporary file: from its
// creation on it allows no more than the final file, whichever writer makes it (a save over a
// file, a mode set before or after Open, a new file, a copy into a new file or over one), and
// the final file gets its bits.
TEST(AtomicFile, TemporaryFileNeverAllowsMoreThanTheFinalFile) {
    TempWinDir win;
    const std::string source = win / "source.bin";
    TempWinDir::Write(source, "private data of a 0600 file");
    ASSERT_EQ(::chmod(source.c_str(), 0600), 0);
    const mode_t oldMask = ::umask(022);
    constexpr mode_t kNone = 01000;  // no file before, no mode set
    const struct {
        const char* what;
        mode_t umask;
        mode_t existing;
        mode_t before;  // the mode set before Open
        mode_t after;   // after Open
        bool copy;      // written by CopyFileInto from the 0600 source
        mode_t final;
    } cases[] = {
        {"save over 0600", 022, 0600, kNone, kNone, false, 0600},
        {"save over 0640", 022, 0640, kNone, kNone, false, 0640},
        {"save over 0604", 022, 0604, kNone, kNone, false, 0604},
        {"mode set before Open", 022, 0644, 0400, kNone, false, 0400},
        {"mode set after Open", 0, kNone, kNone, 0600, false, 0600},
        {"new file", 022, kNone, kNone, kNone, false, 0644},
        {"new file, umask 0", 0, kNone, kNone, kNone, false, 0666},
        {"new file, umask 077", 077, kNone, kNone, kNone, false, 0600},
        {"copy into a new file, umask 0", 0, kNone, kNone, kNone, true, 0600},
        {"copy over a 0666 file", 0, 0666, kNone, kNone, true, 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::umask(c.umask);
        const std::string target = win / "private.txt";
        if (c.existing != kNone) {
            TempWinDir::Write(target, "old");
            ASSERT_EQ(::chmod(target.c_str(), c.existing), 0);
        }
        AtomicFile f;
        if (c.before != kNone) f.SetMode(c.before);
        ASSERT_TRUE(f.Open(target));
        const std::string temp = f.TempPath();
        EXPECT_EQ(Mode(temp) & ~c.final, 0u) << std::oct << Mode(temp);  // before the first byte
        if (c.copy) {
            // Another user cannot open it either (the folder lets anybody through).
            ASSERT_EQ(::chmod(win.path().c_str(), 0755), 0);
            EXPECT_NE(RunUnprivileged([&] { return ::open(temp.c_str(), O_RDONLY) >= 0 ? 0 : 1; }),
                      0);
        }
        if (c.after != kNone) f.SetMode(c.after);
        if (c.copy) ASSERT_TRUE(CopyFileInto(source.c_str(), f));
        else ASSERT_TRUE(f.Write("new secret", 10));
        EXPECT_EQ(Mode(temp) & ~c.final, 0u) << std::oct << Mode(temp);
        ASSERT_TRUE(f.Commit());
        EXPECT_EQ(Mode(target), c.final);
        fs::remove(target);
    }
    ::umask(oldMask);
}

// A save whose folder is renamed while it runs acts on the folder its temporary file was made
// in, whenever the rename comes: a commit puts the file there, and a save given up leaves no
// temporary file in it (nor anything at the old name).
TEST(AtomicFile, FolderRenamedDuringTheSaveKeepsNoTemporaryFile) {
    enum class When { AfterOpen, MidWrite, AfterCloseFile };
    const std::string data(100000, 'd');
    for (const When when : {When::AfterOpen, When::MidWrite, When::AfterCloseFile}) {
        for (const bool commit : {true, false}) {
            SCOPED_TRACE(testing::Message() << "rename " << static_cast<int>(when)
                                            << (commit ? ", commit" : ", given up"));
            TempWinDir win;
            const std::string before = win / "run", after = win / "run-renamed";
            fs::create_directory(before);
            {
                AtomicFile f;
                ASSERT_TRUE(f.Open(before + "/a.bin"));
                if (when == When::AfterOpen) fs::rename(before, after);
                ASSERT_TRUE(f.Write(data.data(), data.size() / 2));
                if (when == When::MidWrite) fs::rename(before, after);
                ASSERT_TRUE(f.Write(data.data() + data.size() / 2, data.size() / 2));
                if (when == When::AfterCloseFile) {
                    ASSERT_TRUE(f.CloseFile());
                    fs::rename(before, after);
                }
                if (commit) {
                    EXPECT_TRUE(f.Commit());
                }
            }
            EXPECT_FALSE(fs::exists(before));
            EXPECT_EQ(Entries(after),
                      commit ? std::set<std::string>{"a.bin"} : std::set<std::string>{});
            if (commit) {
                EXPECT_EQ(TempWinDir::Read(after + "/a.bin"), data);
            }
        }
    }
}

// A folder the writer may write in but not list (a drop box) takes the save, as it takes a file
// written in place.
TEST(AtomicFile, FolderThatCannotBeListedTakesTheSave) {
    TempWinDir win;
    const std::string box = win / "box";
    fs::create_directory(box);
    ASSERT_EQ(::chmod(win.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(box.c_str(), 0733), 0);
    const int result = RunUnprivileged([&] { return Save(box + "/drop.txt", "dropped") ? 0 : 1; });
    if (result < 0) GTEST_SKIP() << "cannot change to an unprivileged user here";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(TempWinDir::Read(box + "/drop.txt"), "dropped");
    EXPECT_EQ(Entries(box), std::set<std::string>{"drop.txt"});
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

// A writer's life is known by the lock it holds on its temporary file, which the kernel drops
// with it: never by the process id in the file's name, which another process may have been given
// since, or which a zombie still holds.
TEST(AtomicFile, TemporariesOfWritersThatAreGoneAreRemovedWhateverTheirProcessIdBecame) {
    TempWinDir win;
    // A writer in a child process that writes part of the target and then, as after kill -9,
    // ends without clean-up: at once, or (`live`) only once the test lets it. Its temporary file
    // and its process id; `reap` collects it, else it stays a zombie until the test collects it.
    struct Writer {
        std::string temp;
        pid_t pid = -1;
        int release = -1;
    };
    const auto writer = [&](const std::string& target, bool live, bool reap) {
        int report[2];
        int release[2];
        EXPECT_EQ(::pipe(report), 0);
        EXPECT_EQ(::pipe(release), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(report[0]);
            ::close(release[1]);
            AtomicFile f;
            const bool ok = f.Open(target) && f.Write("part", 4);
            const std::string temp = ok ? f.TempPath() : "";
            (void)!::write(report[1], temp.data(), temp.size());
            ::close(report[1]);
            char c = 0;
            if (live) (void)!::read(release[0], &c, 1);
            _exit(0);
        }
        ::close(report[1]);
        ::close(release[0]);
        char buf[512];
        const ssize_t n = ::read(report[0], buf, sizeof buf);
        ::close(report[0]);
        Writer w{std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), pid, release[1]};
        if (!live) {
            ::close(w.release);
            w.release = -1;
            siginfo_t info{};
            // Ended: collected, or left a zombie (waited for without being collected).
            EXPECT_EQ(
                ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | (reap ? 0 : WNOWAIT)), 0);
        }
        return w;
    };
    // The process id of a temporary file's name replaced by another's.
    const auto ofProcess = [](std::string name, pid_t pid) {
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(pid));
        name.replace(name.size() - 34 + 11, 8, hex);
        return name;
    };
    // Each writer in a folder of its own: a writer's open sweeps its folder.
    for (const char* folder : {"k", "z", "r"}) fs::create_directories(win / folder);
    const Writer killed = writer(win / "k/a.txt", false, true);
    const Writer zombie = writer(win / "z/z.txt", false, false);
    const Writer running = writer(win / "r/r.txt", true, false);
    ASSERT_TRUE(fs::exists(killed.temp));
    ASSERT_TRUE(fs::exists(zombie.temp));
    ASSERT_TRUE(fs::exists(running.temp));
    // The killed writer's file under the id of a process that runs (process 1, and the running
    // writer), as when its id was given to another process; of another target as well.
    const std::string reusedA = ofProcess(killed.temp, 1);
    const std::string reusedB = ofProcess(killed.temp, running.pid);
    fs::rename(killed.temp, reusedA);
    TempWinDir::Write(reusedB, "part");
    std::string otherTarget = reusedA;
    otherTarget.replace(otherTarget.size() - 34 + 2, 8, "0badf00d");
    TempWinDir::Write(otherTarget, "part");
    // A writer of this process that has not committed yet, and a file whose name only looks
    // like a temporary's.
    AtomicFile own;
    ASSERT_TRUE(own.Open(win / "o.txt") && own.Write("own", 3));
    std::string lookalike = win / fs::path(otherTarget).filename().string();
    lookalike.replace(lookalike.size() - 34 + 2, 8, "notahash");
    TempWinDir::Write(lookalike, "a user's file");

    EXPECT_TRUE(IsStaleTemporaryFile(reusedA));
    EXPECT_TRUE(IsStaleTemporaryFile(zombie.temp));
    EXPECT_FALSE(IsStaleTemporaryFile(running.temp));
    EXPECT_FALSE(IsStaleTemporaryFile(own.TempPath()));
    // A save of another file in the folder removes every gone writer's temporary, as does the
    // sweep of a folder.
    ASSERT_TRUE(Save(win / "k/c.txt", "done"));
    RemoveStaleTemporaryFiles(win / "z");
    RemoveStaleTemporaryFiles(win / "r");
    EXPECT_FALSE(fs::exists(reusedA));
    EXPECT_FALSE(fs::exists(reusedB));
    EXPECT_FALSE(fs::exists(otherTarget));
    EXPECT_FALSE(fs::exists(zombie.temp));
    EXPECT_TRUE(fs::exists(running.temp));
    EXPECT_EQ(TempWinDir::Read(win / "k/c.txt"), "done");
    EXPECT_FALSE(fs::exists(win / "k/a.txt"));
    // The writer of this process and the look-alike stay through a save in their folder.
    ASSERT_TRUE(Save(win / "c.txt", "done"));
    EXPECT_TRUE(fs::exists(own.TempPath()));
    EXPECT_TRUE(fs::exists(lookalike));
    ASSERT_TRUE(own.Commit());
    EXPECT_EQ(TempWinDir::Read(win / "o.txt"), "own");

    // The running writer ends: its file goes with the next save.
    ::close(running.release);
    int status = 0;
    ASSERT_EQ(::waitpid(running.pid, &status, 0), running.pid);
    ASSERT_EQ(::waitpid(zombie.pid, &status, 0), zombie.pid);
    RemoveStaleTemporaryFiles(win / "r");
    EXPECT_FALSE(fs::exists(running.temp));
}

// A replaced file keeps the owner and group that the writer may give it, and its mode, through
// every writer of the safe file writer: root keeps both; a member of the file's group, not its
// owner, keeps the group (its own user replaces the owner, which only root may give away).
TEST(AtomicFile, ReplacedFileKeepsWhatOwnerAndGroupTheWriterMaySet) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
    constexpr uid_t kOwner = 1234;
    constexpr gid_t kGroup = 4321;
    constexpr uid_t kMember = 5678;  // in kGroup, with a primary group of its own
    TempWinDir win;
    const std::string folder = win / "shared";
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), kOwner, kGroup), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0770), 0);
    ASSERT_EQ(::chmod(win.path().c_str(), 0755), 0);
    TempWinDir::Write(win / "source.bin", "copied bytes");
    ASSERT_EQ(::chown((win / "source.bin").c_str(), kOwner, kGroup), 0);
    ASSERT_EQ(::chmod((win / "source.bin").c_str(), 0660), 0);
    const std::string source = win / "source.bin";

    const struct {
        const char* writer;
        std::function<bool(const std::string&)> save;
    } writers[] = {
        {"safe file writer", [](const std::string& p) { return Save(p, "new"); }},
        {"INI writer",
         [](const std::string& p) {
             return WritePrivateProfileString("Section", "Key", "new", p.c_str());
         }},
        {"copy", [&](const std::string& p) { return CopyFile(source.c_str(), p.c_str(), false); }},
    };
    const struct {
        const char* who;
        bool member;
        uid_t uid;
    } savers[] = {{"root", false, kOwner}, {"group member", true, kMember}};
    for (const auto& w : writers) {
        for (const auto& who : savers) {
            SCOPED_TRACE(std::string(w.writer) + ", " + who.who);
            const std::string target = folder + "/meas.bin";
            TempWinDir::Write(target, "[Section]\r\nKey=old\r\n");
            ASSERT_EQ(::chown(target.c_str(), kOwner, kGroup), 0);
            ASSERT_EQ(::chmod(target.c_str(), 0660), 0);
            bool saved = false;
            if (!who.member) {
                saved = w.save(target);
            } else {
                const pid_t pid = ::fork();
                ASSERT_GE(pid, 0);
                if (pid == 0) {
                    const gid_t groups[] = {kGroup};
                    const bool dropped = ::setgroups(1, groups) == 0 && ::setgid(kMember) == 0 &&
                                         ::setuid(kMember) == 0;
                    _exit(!dropped ? 100 : w.save(target) ? 0 : 1);
                }
                int status = 0;
                ASSERT_EQ(::waitpid(pid, &status, 0), pid);
                ASSERT_TRUE(WIFEXITED(status));
                ASSERT_NE(WEXITSTATUS(status), 100) << "cannot change to another user";
                saved = WEXITSTATUS(status) == 0;
            }
            ASSERT_TRUE(saved);
            struct stat st {};
            ASSERT_EQ(::stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, who.uid);
            EXPECT_EQ(st.st_gid, kGroup);
            EXPECT_EQ(st.st_mode & 07777, 0660u) << std::oct << (st.st_mode & 07777);
            EXPECT_NE(TempWinDir::Read(target).find(w.writer[0] == 'c' ? "copied" : "new"),
                      std::string::npos);
            fs::remove(target);
        }
    }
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

namespace {

// The exit status of a child process that ran `body`; -1 when it did not end by itself.
int InChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) _exit(body());
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// What the writer's lock and a file's update lock must do on every file system: a killed
// writer's temporary file is taken for a gone writer's and swept, a running writer's is not;
// the update lock is taken and holds another process off; a lock file that the caller may only
// read serves where a read-only descriptor takes an exclusive lock, and is refused as access
// denied where it does not (`writeOnlyLocks`), never taken for a held one.
void ExpectLocksHold(const TempWinDir& win, bool writeOnlyLocks) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t killed = ::fork();
    if (killed == 0) {
        AtomicFile f;
        const std::string temp = f.Open(win / "a.txt") && f.Write("part", 4) ? f.TempPath() : "";
        (void)!::write(report[1], temp.data(), temp.size());
        _exit(0);  // no clean-up, as after kill -9
    }
    ::close(report[1]);
    char buf[512];
    const ssize_t n = ::read(report[0], buf, sizeof buf);
    ::close(report[0]);
    ASSERT_EQ(::waitpid(killed, nullptr, 0), killed);
    const std::string temp(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    ASSERT_TRUE(fs::exists(temp)) << temp;
    EXPECT_TRUE(IsStaleTemporaryFile(temp));
    AtomicFile own;  // its open sweeps the folder
    ASSERT_TRUE(own.Open(win / "b.txt") && own.Write("own", 3));
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_FALSE(IsStaleTemporaryFile(own.TempPath()));
    ASSERT_TRUE(Save(win / "c.txt", "saved"));
    EXPECT_TRUE(fs::exists(own.TempPath()));
    ASSERT_TRUE(own.Commit());
    EXPECT_EQ(TempWinDir::Read(win / "b.txt"), "own");

    const std::string ini = win / "d.ini";
    const std::string lockFile = FileUpdateLock::LockFile(ini);
    {
        const FileUpdateLock lock(ini);
        ASSERT_TRUE(lock.Locked()) << ErrorMessageText(GetLastError());
        EXPECT_EQ(InChild([&] {
                      const int fd = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
                      return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK
                                 ? 0
                                 : 1;
                  }),
                  0)
            << "another process took the lock that this one holds";
    }
    EXPECT_FALSE(CheckUpdateLock(win.path(), ini)) << CheckUpdateLock(win.path(), ini).Text();

    ASSERT_EQ(::chmod(win.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(lockFile.c_str(), 0444), 0);
    const int readOnly = RunUnprivileged([&] {
        const FileUpdateLock lock(ini);
        if (lock.Locked()) return 0;
        return GetLastError() == ERROR_ACCESS_DENIED && errno == EACCES ? 1 : 2;
    });
    if (readOnly >= 0) {
        EXPECT_EQ(readOnly, writeOnlyLocks ? 1 : 0);
    }
}

}  // namespace

// An NFS client takes an exclusive lock only on a descriptor open for writing (EBADF on any
// other): a killed writer's temporary file must still be known for a gone writer's, and every
// update lock taken, so that a killed save or install stops nothing that follows it. Checked
// here, and again in a child process with that rule preloaded (VORN_NFS_LOCK_RULE_LIB).
TEST(AtomicFile, LocksHoldWhereOnlyADescriptorOpenForWritingTakesOne) {
    const bool underRule = std::getenv("VORN_NFS_LOCK_RULE") != nullptr;
    {
        TempWinDir win;
        const std::string probe = win / "probe";
        TempWinDir::Write(probe, "");
        const int fd = ::open(probe.c_str(), O_RDONLY | O_CLOEXEC);
        const bool refused = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EBADF;
        ::close(fd);
        ASSERT_EQ(refused, underRule) << "the preloaded lock rule is not in force";
        ExpectLocksHold(win, underRule);
    }
    if (underRule) return;

    // The child's environment: the rule preloaded, and AddressSanitizer's runtime allowed to
    // come after it in the list of libraries.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    std::vector<std::string> env;
    std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("ASAN_OPTIONS=", 0) == 0) asan += ":" + entry.substr(13);
        else if (entry.rfind("LD_PRELOAD=", 0) != 0) env.push_back(entry);
    }
    env.push_back(asan);
    env.push_back(std::string("LD_PRELOAD=") + VORN_NFS_LOCK_RULE_LIB);
    env.push_back("VORN_NFS_LOCK_RULE=1");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::vector<char*> argv = {program.data(), const_cast<char*>(filter.c_str()), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the test under the preloaded lock rule failed (status " << status << ")";
}

}  // namespace atomic_file_test
