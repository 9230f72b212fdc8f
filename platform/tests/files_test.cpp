// File functions on Windows-style paths and the attributes kept beside the files.
#include "plat/files.h"

#include "file_flags.h"
#include "held_lock.h"
#include "stopped_lock_holder.h"
#include "plat/process_clock.h"
#include "plat/profile.h"
#include "plat/win.h"
#include "temp_windir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <string>
#include <thread>

namespace files_test {
using namespace plat;
namespace fs = std::filesystem;

TEST(Files, NativePathMapsSeparatorsProgramsAndLibraries) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"C:\\dir\\ModuleRemove.exe", "C:/dir/ModuleRemove"},
        {"/w\\$QMX$\\\\ModuleRemove.EXE", "/w/$QMX$//ModuleRemove"},
        {"/w\\difxapi.dll", "/w/libdifxapi.so"},
        {"difxapi.DLL", "libdifxapi.so"},
        {"/w/dll.exe.inf", "/w/dll.exe.inf"},
        {"/w/.exe", "/w/.exe"},
        {"/w\\dir\\", "/w/dir/"},
    };
    for (const auto& c : cases) EXPECT_EQ(NativePath(c.in), c.out) << c.in;
}

TEST(Files, DirectoryPathIsCreatedUpToTheLastSeparator) {
    TempWinDir win;
    EXPECT_TRUE(MakeSureDirectoryPathExists((win.path() + "\\a\\b\\file.txt").c_str()));
    EXPECT_TRUE(fs::is_directory(win / "a/b"));
    EXPECT_FALSE(fs::exists(win / "a/b/file.txt"));
    EXPECT_TRUE(MakeSureDirectoryPathExists((win.path() + "\\c\\").c_str()));
    EXPECT_TRUE(fs::is_directory(win / "c"));
    TempWinDir::Write(win / "plain", "x");
    EXPECT_FALSE(MakeSureDirectoryPathExists((win.path() + "/plain/sub/").c_str()));
}

TEST(Files, AttributesAreKeptPerFullPathAndFollowTheFile) {
    TempWinDir win;
    const std::string dir = win.path() + "\\Hidden$";
    ASSERT_TRUE(MakeSureDirectoryPathExists((dir + "\\").c_str()));
    EXPECT_EQ(GetFileAttributes(dir.c_str()), FILE_ATTRIBUTE_DIRECTORY);
    ASSERT_TRUE(SetFileAttributes((dir + "\\").c_str(), FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetFileAttributes(dir.c_str()), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(TempWinDir::Read(win / "attributes.ini"),
              "[Attributes]\r\n" + win.path() + "/Hidden$=0x00000002\r\n");

    TempWinDir::Write(win / "Hidden$/f.txt", "x");
    EXPECT_EQ(GetFileAttributes((dir + "\\f.txt").c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributes((dir + "\\none").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(SetFileAttributes((dir + "\\none").c_str(), FILE_ATTRIBUTE_HIDDEN));

    // Moving the folder takes its entry along; removing it drops the entry.
    const std::string moved = win.path() + "\\Moved";
    ASSERT_TRUE(MoveFile(dir.c_str(), moved.c_str()));
    EXPECT_EQ(GetFileAttributes(moved.c_str()), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_FALSE(RemoveDirectory(moved.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    ASSERT_TRUE(DeleteFile((moved + "\\f.txt").c_str()));
    ASSERT_TRUE(RemoveDirectory(moved.c_str()));
    ASSERT_TRUE(MakeSureDirectoryPathExists((moved + "\\").c_str()));
    EXPECT_EQ(GetFileAttributes(moved.c_str()), FILE_ATTRIBUTE_DIRECTORY);
}

// Paths holding what an INI key cannot hold as it is still keep their attributes, each its
// own, and moving a folder takes them along.
TEST(Files, AttributesOfAnyPathAreKept) {
    TempWinDir win;
    const std::string names[] = {"a=b", "trailing ", "100%", "tab\there", "%41", "A"};
    for (const auto& name : names) {
        SCOPED_TRACE("[" + name + "]");
        const std::string dir = win / ("w=in/" + name);
        ASSERT_TRUE(MakeSureDirectoryPathExists((dir + "/").c_str()));
        EXPECT_TRUE(SetFileAttributes(dir.c_str(), FILE_ATTRIBUTE_HIDDEN));
    }
    TempWinDir::Write(win / "w=in/a=b/f=1", "x");
    ASSERT_TRUE(SetFileAttributes((win / "w=in/a=b/f=1").c_str(), FILE_ATTRIBUTE_READONLY));
    for (const auto& name : names)
        EXPECT_EQ(GetFileAttributes((win / ("w=in/" + name)).c_str()),
                  FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN)
            << name;
    // "%41" is its own path, not "A" written another way.
    ASSERT_TRUE(SetFileAttributes((win / "w=in/A").c_str(), 0));
    EXPECT_EQ(GetFileAttributes((win / "w=in/%41").c_str()),
              FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(GetFileAttributes((win / "w=in/A").c_str()), FILE_ATTRIBUTE_DIRECTORY);

    ASSERT_TRUE(MoveFile((win / "w=in/a=b").c_str(), (win / "w=in/c= d").c_str()));
    EXPECT_EQ(GetFileAttributes((win / "w=in/c= d").c_str()),
              FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(GetFileAttributes((win / "w=in/c= d/f=1").c_str()), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(DeleteFile((win / "w=in/c= d/f=1").c_str()));
    ASSERT_TRUE(RemoveDirectory((win / "w=in/c= d").c_str()));
    ASSERT_TRUE(MakeSureDirectoryPathExists((win / "w=in/c= d/").c_str()));
    EXPECT_EQ(GetFileAttributes((win / "w=in/c= d").c_str()), FILE_ATTRIBUTE_DIRECTORY);
}

// Two files whose names differ only in case are two files to the folder that holds them, and
// each keeps its own attributes' line: setting, clearing, moving or deleting one, the
// folder-holding name included, leaves the other's line as it was, also when an earlier
// version wrote that line through a link to the Windows directory.
TEST(Files, NamesThatDifferInCaseKeepTheirOwnAttributes) {
    const struct {
        const char* acted;  // the file acted on; the other is its name in the other case
        const char* other;
        const char* act;  // "set", "clear", "delete", "move" or "move folder"
    } cases[] = {
        {"Drv.sys", "drv.sys", "set"},    {"drv.sys", "Drv.sys", "set"},
        {"Drv.sys", "drv.sys", "clear"},  {"drv.sys", "Drv.sys", "clear"},
        {"Drv.sys", "drv.sys", "delete"}, {"drv.sys", "Drv.sys", "delete"},
        {"Drv.sys", "drv.sys", "move"},   {"drv.sys", "Drv.sys", "move"},
        {"Sub", "sub", "move folder"},    {"sub", "Sub", "move folder"},
    };
    for (const bool olderSpelling : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.act) + " " + c.acted +
                         (olderSpelling ? ", older line" : ""));
            TempWinDir win;
            const bool folder = std::string(c.act) == "move folder";
            const std::string acted = win / c.acted;
            const std::string other = win / c.other;
            // In a folder pair each folder holds a file with an entry of its own.
            const std::string actedFile = folder ? acted + "/f.sys" : acted;
            const std::string otherFile = folder ? other + "/f.sys" : other;
            if (folder) {
                fs::create_directories(acted);
                fs::create_directories(other);
            }
            TempWinDir::Write(actedFile, "a");
            TempWinDir::Write(otherFile, "o");
            std::string otherLine;
            if (olderSpelling) {
                fs::create_directory_symlink(win.path(), win / "lnk");
                const std::string spelled =
                    win.path() + "/lnk/" + c.other + (folder ? "/f.sys" : "");
                otherLine = spelled + "=0x00000001\r\n";
                TempWinDir::Write(win / "attributes.ini", "[Attributes]\r\n" + otherLine);
            } else {
                ASSERT_TRUE(SetFileAttributes(otherFile.c_str(), FILE_ATTRIBUTE_READONLY));
                otherLine = otherFile + "=0x00000001\r\n";
            }
            ASSERT_TRUE(SetFileAttributes(actedFile.c_str(), FILE_ATTRIBUTE_SYSTEM));
            EXPECT_EQ(GetFileAttributes(actedFile.c_str()), FILE_ATTRIBUTE_SYSTEM);

            std::string movedFile;
            const std::string act = c.act;
            if (act == "set") {
                ASSERT_TRUE(SetFileAttributes(actedFile.c_str(), FILE_ATTRIBUTE_HIDDEN));
                EXPECT_EQ(GetFileAttributes(actedFile.c_str()), FILE_ATTRIBUTE_HIDDEN);
            } else if (act == "clear") {
                ASSERT_TRUE(SetFileAttributes(actedFile.c_str(), 0));
                EXPECT_EQ(GetFileAttributes(actedFile.c_str()), FILE_ATTRIBUTE_NORMAL);
            } else if (act == "delete") {
                ASSERT_TRUE(DeleteFile(actedFile.c_str()));
            } else {
                const std::string to = win / "Moved";
                ASSERT_TRUE(MoveFile(acted.c_str(), to.c_str()));
                movedFile = folder ? to + "/f.sys" : to;
                EXPECT_EQ(GetFileAttributes(movedFile.c_str()), FILE_ATTRIBUTE_SYSTEM);
            }
            EXPECT_EQ(GetFileAttributes(otherFile.c_str()), FILE_ATTRIBUTE_READONLY);
            const std::string text = TempWinDir::Read(win / "attributes.ini");
            EXPECT_NE(text.find(otherLine), std::string::npos) << text;
            // The acted file's old line is gone once it is cleared, deleted or moved.
            if (act != "set") {
                EXPECT_EQ(text.find(actedFile + "="), std::string::npos) << text;
            }
            // The acted name, made again, has no attributes left.
            if (act == "delete" || act == "move") {
                TempWinDir::Write(actedFile, "again");
                EXPECT_EQ(GetFileAttributes(actedFile.c_str()), FILE_ATTRIBUTE_NORMAL);
            }
        }
    }
}

TEST(Files, AFolderIsInsideOnlyThroughFoldersThatAreNoLinks) {
    TempWinDir win;
    fs::create_directories(win / "a/b");
    fs::create_directories(win / "outside");
    fs::create_directory_symlink(win / "outside", win / "a/link");
    TempWinDir::Write(win / "a/file", "");
    const std::string base = win / "a";
    const struct {
        std::string folder;
        bool inside;
    } cases[] = {
        {base, true},
        {base + "/b", true},
        {base + "\\b\\", true},
        {base + "/link", false},
        {base + "/link/", false},
        {base + "/missing", false},
        {base + "/file", false},
        {base + "/../outside", false},
        {win / "outside", false},
        {base + "x/b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsFolderInside(base, c.folder), c.inside) << c.folder;
    // The base itself may be reached through a link.
    EXPECT_TRUE(IsFolderInside(win / "a/link", win / "a/link"));
}

TEST(Files, CopyReplacesAndKeepsPermissionsMoveNeverReplaces) {
    TempWinDir win;
    TempWinDir::Write(win / "Tool", "new program");
    ::chmod((win / "Tool").c_str(), 0755);
    TempWinDir::Write(win / "old", "old program");
    EXPECT_TRUE(
        CopyFile((win.path() + "\\Tool.exe").c_str(), (win.path() + "\\old").c_str(), false));
    EXPECT_EQ(TempWinDir::Read(win / "old"), "new program");
    struct stat st {};
    ASSERT_EQ(::stat((win / "old").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    TempWinDir::Write(win / "other", "other");
    EXPECT_FALSE(CopyFile((win / "Tool").c_str(), (win / "other").c_str(), true));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(TempWinDir::Read(win / "other"), "other");
    EXPECT_FALSE(CopyFile((win / "missing").c_str(), (win / "x").c_str(), false));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(fs::exists(win / "x"));

    // A link at the target is replaced when asked, the file it named left alone.
    fs::create_symlink(win / "other", win / "link");
    ASSERT_TRUE(
        CopyFile((win / "Tool").c_str(), (win / "link").c_str(), false, AtomicFile::Link::Replace));
    EXPECT_FALSE(fs::is_symlink(win / "link"));
    EXPECT_EQ(TempWinDir::Read(win / "link"), "new program");
    EXPECT_EQ(TempWinDir::Read(win / "other"), "other");
    // A source that is no file is refused.
    fs::create_directory(win / "folder");
    EXPECT_FALSE(CopyFile((win / "folder").c_str(), (win / "x").c_str(), false));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(fs::exists(win / "x"));

    EXPECT_FALSE(MoveFile((win / "other").c_str(), (win / "old").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(TempWinDir::Read(win / "old"), "new program");
    EXPECT_EQ(TempWinDir::Read(win / "other"), "other");
    EXPECT_TRUE(MoveFile((win / "other").c_str(), (win / "renamed").c_str()));
    EXPECT_FALSE(fs::exists(win / "other"));
    EXPECT_FALSE(DeleteFile(win.path().c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

namespace {

// Runs `call` and fails the test when it waits on the named pipe `fifo` for 5 s (it is then
// let go by a writer, so the test never hangs).
template <typename T>
T AtOnce(const std::string& fifo, const std::function<T()>& call) {
    auto pending = std::async(std::launch::async, call);
    if (pending.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "waited on the pipe " << fifo;
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    return pending.get();
}

}  // namespace

// Files the system did not create are opened without waiting and only when they are regular
// files; a copy from a named pipe is refused at once.
TEST(Files, OpenToReadRefusesAnythingButARegularFileAtOnce) {
    TempWinDir win;
    TempWinDir::Write(win / "plain.txt", "text");
    fs::create_directory(win / "folder");
    ASSERT_EQ(::mkfifo((win / "pipe").c_str(), 0600), 0);
    fs::create_symlink(win / "plain.txt", win / "link");
    const struct {
        const char* name;
        bool followLinks;
        int err;  // 0: opened
        std::uint32_t lastError;
    } cases[] = {{"plain.txt", false, 0, 0},
                 {"link", true, 0, 0},
                 {"link", false, ELOOP, 0},
                 {"folder", true, EISDIR, ERROR_ACCESS_DENIED},
                 {"pipe", true, EINVAL, ERROR_ACCESS_DENIED},
                 {"missing", true, ENOENT, ERROR_FILE_NOT_FOUND}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.followLinks ? "" : " (links not followed)"));
        const std::string path = win / c.name;
        const auto [fd, err, lastError] = AtOnce<std::tuple<int, int, std::uint32_t>>(path, [&] {
            SetLastError(0);
            const int f = OpenFileToRead(path, c.followLinks);
            return std::make_tuple(f, f < 0 ? errno : 0, GetLastError());
        });
        EXPECT_EQ(err, c.err);
        if (c.err == 0) {
            ASSERT_GE(fd, 0);
            char buf[8] = {};
            EXPECT_EQ(::read(fd, buf, sizeof buf), 4);
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            ::close(fd);
        } else {
            EXPECT_EQ(fd, -1);
            if (c.lastError != 0) {
                EXPECT_EQ(lastError, c.lastError);
            }
        }
    }
    const auto copied = AtOnce<std::pair<bool, std::uint32_t>>(win / "pipe", [&] {
        const bool ok = CopyFile((win / "pipe").c_str(), (win / "copy").c_str(), false);
        return std::make_pair(ok, GetLastError());
    });
    EXPECT_FALSE(copied.first);
    EXPECT_EQ(copied.second, ERROR_ACCESS_DENIED);
    EXPECT_FALSE(fs::exists(win / "copy"));
}

TEST(Files, SearchMatchesAndSortsWithoutRegardToCase) {
    TempWinDir win;
    fs::create_directories(win / "inf");
    for (const char* n : {"oem10.inf", "OEM2.INF", "oem1.inf", "other.inf", "oem3.pnf"})
        TempWinDir::Write(win / (std::string("inf/") + n), "");
    std::string found;
    for (const auto& n : FindFileNames(win.path() + "\\inf\\oem*.inf")) found += n + ";";
    EXPECT_EQ(found, "oem1.inf;oem10.inf;OEM2.INF;");
    EXPECT_TRUE(FindFileNames(win.path() + "\\none\\oem*.inf").empty());
}

// A writer's lock file that a writer could not take is named with what keeps it: what the entry
// is, or the process that holds the lock (a stopped one named as stopped). A lock file that is
// not there is no fault and is not made; a plain one is taken and given up.
TEST(Files, AnUpdateLockThatCannotBeTakenIsNamed) {
    TempWinDir win;
    struct PassingClock final : Clock {
        std::uint64_t NowMs() override { return now; }
        void SleepMs(std::uint32_t ms) override { now += ms; }
        std::uint64_t now = 0;
    } clock;
    SetProcessClock(&clock);  // the writers' wait passes at once
    const std::string file = win / "devices.ini";
    const std::string lockFile = file + ".lock";
    const auto check = [&] { return CheckUpdateLock(win.path(), file); };
    EXPECT_FALSE(check());
    EXPECT_FALSE(fs::exists(fs::symlink_status(lockFile)));
    TempWinDir::Write(lockFile, "");
    EXPECT_FALSE(check());
    ::chmod(lockFile.c_str(), 0444);  // read access is enough for the lock
    EXPECT_FALSE(check());

    StoppedLockHolder holder(lockFile, O_RDONLY);
    ASSERT_TRUE(holder.Stopped());
    const pid_t holderPid = holder.Pid();
    const PathFault held = check();
    holder.End();
    EXPECT_EQ(held.Text(), lockFile + " is held by process " + std::to_string(holderPid) +
                               ", which is stopped: " + ErrorMessageText(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(held.error, ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(check());

    const struct {
        const char* name;
        std::function<bool()> make;
        std::string what;
    } cases[] = {
        {"a link", [&] { return ::symlink(file.c_str(), lockFile.c_str()) == 0; },
         "is a symbolic link to " + file},
        {"a named pipe", [&] { return ::mkfifo(lockFile.c_str(), 0600) == 0; },
         "is a named pipe, not a file"},
        {"a folder", [&] { return fs::create_directory(lockFile); }, "is a folder, not a file"},
        {"immutable",
         [&] {
             TempWinDir::Write(lockFile, "");
             return SetImmutable(lockFile, true);
         },
         "is immutable (it cannot be changed)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(lockFile);
        if (!c.make()) {
            std::cout << "not run here: " << c.name << "\n";
            continue;
        }
        const PathFault fault = AtOnce<PathFault>(lockFile, check);
        EXPECT_EQ(fault.Text(), lockFile + " " + c.what + ": " + ErrorMessageText(5));
        SetImmutable(lockFile, false);
    }
    fs::remove_all(lockFile);
    SetProcessClock(nullptr);
}

// A lock that a stopped process holds is not waited for: taking it fails at once
// (ERROR_SHARING_VIOLATION) without a sleep on the process clock. One that a running process
// holds is waited for, and the wait calls the lock-wait hook between its polls on the thread
// that set the hook, never on another thread.
TEST(Files, AStoppedHolderIsNotWaitedForAndAWaitCallsTheHookOfItsThread) {
    TempWinDir win;
    struct CountingClock final : Clock {
        std::uint64_t NowMs() override { return now; }
        void SleepMs(std::uint32_t ms) override { now += ms; }
        std::uint64_t now = 0;
    } clock;
    SetProcessClock(&clock);
    int hookCalls = 0;
    SetLockWaitHook([&] { ++hookCalls; });
    const std::string file = win / "devices.ini";
    const std::string lockFile = FileUpdateLock::LockFile(file);
    TempWinDir::Write(lockFile, "");
    {
        StoppedLockHolder holder(lockFile);
        ASSERT_TRUE(holder.Stopped());
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(FileUpdateLock(file).Locked());
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        EXPECT_FALSE(WritePrivateProfileString("A", "k", "v", file.c_str()));
        EXPECT_EQ(clock.now, 0u);
        EXPECT_EQ(hookCalls, 0);
    }
    {
        LockHolder holder(file);
        ASSERT_TRUE(holder.Locked());
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(FileUpdateLock(file).Locked());
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        EXPECT_GE(clock.now, FileUpdateLock::kWaitMs);
        EXPECT_GT(hookCalls, 0);
        const int calls = hookCalls;
        std::thread([&] { EXPECT_FALSE(FileUpdateLock(file).Locked()); }).join();
        EXPECT_EQ(hookCalls, calls) << "the hook ran on a thread that did not set it";
    }
    EXPECT_TRUE(FileUpdateLock(file).Locked());
    SetLockWaitHook(nullptr);
    SetProcessClock(nullptr);
}

// The holder of a lock is named whatever other processes do meanwhile: while three processes
// take and drop 60 locks each, which shifts the kernel's list of locks as it is read, every one
// of a thousand descriptions names the holder, and a stopped holder fails every writer at once
// (no sleep on the process clock), named as stopped.
TEST(Files, ALockHolderIsNamedWhileOtherProcessesTakeAndDropLocks) {
    TempWinDir win;
    const std::string file = win / "devices.ini";
    const std::string lockFile = FileUpdateLock::LockFile(file);
    TempWinDir::Write(lockFile, "");
    const LockChurn churn(win.path(), 3, 60);
    ASSERT_TRUE(churn.Running());
    {
        RunningLockHolder holder(lockFile);
        ASSERT_TRUE(holder.Locked());
        const std::string named = "process " + std::to_string(holder.Pid());
        int unnamed = 0;
        std::string other;
        for (int i = 0; i < 1000; ++i) {
            const std::string text = DescribeLockHolder(lockFile);
            if (text != named) ++unnamed, other = text;
        }
        EXPECT_EQ(unnamed, 0) << other;
    }
    struct CountingClock final : Clock {
        std::uint64_t NowMs() override { return now; }
        void SleepMs(std::uint32_t ms) override { now += ms; }
        std::uint64_t now = 0;
    } clock;
    const ClockInUse use(&clock);
    StoppedLockHolder holder(lockFile);
    ASSERT_TRUE(holder.Stopped());
    const std::string named = "process " + std::to_string(holder.Pid()) + ", which is stopped";
    int taken = 0;
    int unnamed = 0;
    std::string other;
    for (int i = 0; i < 300; ++i) {
        SetLastError(ERROR_SUCCESS);
        taken += FileUpdateLock(file).Locked() || GetLastError() != ERROR_SHARING_VIOLATION;
        const std::string text = DescribeLockHolder(lockFile);
        if (text != named) ++unnamed, other = text;
    }
    EXPECT_EQ(taken, 0);
    EXPECT_EQ(clock.now, 0u) << "a writer waited for the stopped holder";
    EXPECT_EQ(unnamed, 0) << other;
}

}  // namespace files_test
