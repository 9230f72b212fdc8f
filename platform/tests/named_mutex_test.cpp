// Named mutexes across threads and processes, and the process clock's waits.
#include "plat/named_mutex.h"
#include "plat/process_clock.h"

#include "held_lock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace named_mutex_test {
using namespace plat;

extern char** environ;

namespace {

// Time moves only when someone sleeps on it.
class StepClock : public Clock {
public:
    std::uint64_t NowMs() override { return now.load(); }
    void SleepMs(std::uint32_t ms) override {
        now += ms;
        std::this_thread::yield();
    }
    std::atomic<std::uint64_t> now{1000};
};

class NamedMutexes : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("vorn_mutex_" + std::to_string(::getpid()) + "_" + std::to_string(count_++));
        std::filesystem::create_directories(dir_);
        old_ = std::getenv("VORN_WINDIR") ? std::getenv("VORN_WINDIR") : "";
        setenv("VORN_WINDIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        if (old_.empty()) unsetenv("VORN_WINDIR");
        else setenv("VORN_WINDIR", old_.c_str(), 1);
        std::filesystem::remove_all(dir_);
    }

    // Runs this test program's helper case in another process: it opens `name`, holds it for
    // `holdMs` when it could take it at once, and exits with 10 + existed, or 1 when the mutex
    // was owned elsewhere. `ready` is created once it holds the mutex.
    pid_t SpawnHelper(const std::string& name, int holdMs, const std::string& ready) {
        const std::string filter = "--gtest_filter=NamedMutexHelper.Run";
        std::string env1 = "VORN_MUTEX_HELPER=" + name;
        std::string env2 = "VORN_MUTEX_HOLD=" + std::to_string(holdMs);
        std::string env3 = "VORN_MUTEX_READY=" + ready;
        std::string env4 = std::string("VORN_WINDIR=") + dir_.c_str();
        char* argv[] = {const_cast<char*>("/proc/self/exe"), const_cast<char*>(filter.c_str()),
                        nullptr};
        char* envp[] = {env1.data(), env2.data(), env3.data(), env4.data(), nullptr};
        pid_t pid = -1;
        if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp) != 0) return -1;
        return pid;
    }
    static int ExitCode(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::filesystem::path dir_;
    std::string old_;
    static inline int count_ = 0;
};

}  // namespace

TEST(NamedMutexHelper, Run) {
    const char* name = std::getenv("VORN_MUTEX_HELPER");
    if (!name) GTEST_SKIP() << "runs only as the helper process of the named mutex tests";
    bool existed = false;
    Handle m = CreateNamedMutex(name, &existed);
    if (!m) std::_Exit(2);
    const int hold = std::atoi(std::getenv("VORN_MUTEX_HOLD"));
    if (WaitForNamedMutex(m, 0) != WAIT_OBJECT_0) std::_Exit(1);
    std::ofstream(std::getenv("VORN_MUTEX_READY")) << "held";
    std::this_thread::sleep_for(std::chrono::milliseconds(hold));
    ReleaseNamedMutex(m);
    CloseHandle(m);
    std::_Exit(10 + (existed ? 1 : 0));
}

TEST_F(NamedMutexes, NameLivesWhileAHandleIsOpenInThisProcess) {
    bool existed = true;
    Handle a = CreateNamedMutex("VORN_TEST", &existed);
    ASSERT_TRUE(IsValid(a));
    EXPECT_FALSE(existed);
    Handle b = CreateNamedMutex("VORN_TEST", &existed);
    ASSERT_TRUE(IsValid(b));
    EXPECT_TRUE(existed);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(CloseHandle(a));
    EXPECT_TRUE(CloseHandle(b));
    Handle c = CreateNamedMutex("VORN_TEST", &existed);
    EXPECT_FALSE(existed);  // every handle was closed: the name was gone
    EXPECT_TRUE(CloseHandle(c));
    EXPECT_EQ(CreateNamedMutex("", &existed), 0u);
}

TEST_F(NamedMutexes, OwnershipIsPerThreadAndRecursive) {
    Handle a = CreateNamedMutex("VORN_TEST");
    Handle b = CreateNamedMutex("VORN_TEST");
    ASSERT_EQ(WaitForNamedMutex(a, INFINITE), WAIT_OBJECT_0);
    ASSERT_EQ(WaitForNamedMutex(b, 0), WAIT_OBJECT_0);  // same thread, same mutex
    std::atomic<bool> taken{false};
    std::thread other([&] {
        EXPECT_EQ(WaitForNamedMutex(b, 0), WAIT_TIMEOUT);
        EXPECT_FALSE(ReleaseNamedMutex(a));
        EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
        EXPECT_EQ(WaitForNamedMutex(b, INFINITE), WAIT_OBJECT_0);
        taken = true;
        EXPECT_TRUE(ReleaseNamedMutex(b));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(ReleaseNamedMutex(a));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(taken.load());  // still owned once
    EXPECT_TRUE(ReleaseNamedMutex(b));
    other.join();
    EXPECT_TRUE(taken.load());
    EXPECT_FALSE(ReleaseNamedMutex(a));
    CloseHandle(a);
    CloseHandle(b);
    EXPECT_EQ(WaitForNamedMutex(a, 0), WAIT_FAILED);
}

TEST_F(NamedMutexes, AnotherProcessSeesTheNameAndTheOwnership) {
    Handle m = CreateNamedMutex("VORN_CROSS");
    ASSERT_TRUE(IsValid(m));
    ASSERT_EQ(WaitForNamedMutex(m, INFINITE), WAIT_OBJECT_0);
    const std::string ready = (dir_ / "ready1").string();
    EXPECT_EQ(ExitCode(SpawnHelper("VORN_CROSS", 0, ready)), 1);  // owned here
    ASSERT_TRUE(ReleaseNamedMutex(m));
    EXPECT_EQ(ExitCode(SpawnHelper("VORN_CROSS", 0, ready)), 11);  // lives here
    CloseHandle(m);
    EXPECT_EQ(ExitCode(SpawnHelper("VORN_CROSS", 0, ready)), 10);  // gone

    // A helper that holds the mutex keeps this process waiting until it lets go.
    const std::string ready2 = (dir_ / "ready2").string();
    const pid_t pid = SpawnHelper("VORN_HOLD", 300, ready2);
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 5000 && !std::filesystem::exists(ready2); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(std::filesystem::exists(ready2));
    bool existed = false;
    Handle h = CreateNamedMutex("VORN_HOLD", &existed);
    EXPECT_TRUE(existed);
    EXPECT_EQ(WaitForNamedMutex(h, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForNamedMutex(h, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCode(pid), 10);
    ReleaseNamedMutex(h);
    CloseHandle(h);
}

TEST_F(NamedMutexes, TimedWaitsCountOnTheProcessClock) {
    StepClock clock;
    SetProcessClock(&clock);
    Handle m = CreateNamedMutex("VORN_TIMED");
    std::atomic<int> phase{0};
    std::thread owner([&] {
        WaitForNamedMutex(m, INFINITE);
        phase = 1;
        while (phase.load() != 2) std::this_thread::yield();
        ReleaseNamedMutex(m);
    });
    while (phase.load() != 1) std::this_thread::yield();
    const std::uint64_t before = clock.now.load();
    EXPECT_EQ(WaitForNamedMutex(m, 2000), WAIT_TIMEOUT);
    EXPECT_GE(clock.now.load() - before, 2000u);
    phase = 2;
    owner.join();

    Handle e = CreateEvent(true, false);
    const std::uint64_t t0 = clock.now.load();
    EXPECT_EQ(WaitForSingleObjectClocked(e, 5000), WAIT_TIMEOUT);
    EXPECT_GE(clock.now.load() - t0, 5000u);
    SetEvent(e);
    EXPECT_EQ(WaitForSingleObjectClocked(e, 5000), WAIT_OBJECT_0);
    SetProcessClock(nullptr);
    EXPECT_EQ(&ProcessClock(), &SystemClock());
    CloseHandle(e);
    CloseHandle(m);
}

namespace {

// Whether a thread of this process waits for an flock of the file `inode` (a pending request,
// "->", in /proc/locks).
bool WaitsForFlock(ino_t inode) {
    std::ifstream locks("/proc/locks");
    std::string line;
    const std::string pid = " " + std::to_string(::getpid()) + " ";
    const std::string ino = ":" + std::to_string(inode) + " ";
    while (std::getline(locks, line))
        if (line.find("-> FLOCK") != std::string::npos && line.find(pid) != std::string::npos &&
            line.find(ino) != std::string::npos)
            return true;
    return false;
}

}  // namespace

// A creator waiting for another process's creator of one name (its turn at the name's guard
// file) holds up no creation or close of another name in this process; both names open once the
// other process lets go.
TEST_F(NamedMutexes, CreatorWaitingForAnotherProcessHoldsUpNoOtherName) {
    const std::string guard = (dir_ / "Vorn.Slow.mutex.guard").string();
    HoldingProcess holder([&] {
        const int fd = ::open(guard.c_str(), O_RDWR | O_CREAT, 0666);
        return fd >= 0 && ::flock(fd, LOCK_EX) == 0;
    });
    ASSERT_TRUE(holder.Locked());
    struct stat st {};
    ASSERT_EQ(::stat(guard.c_str(), &st), 0);

    std::atomic<Handle> slow{0};
    std::thread creator([&] { slow = CreateNamedMutex("Vorn.Slow", nullptr); });
    bool waiting = false;
    for (int i = 0; i < 2000 && !(waiting = WaitsForFlock(st.st_ino)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(waiting) << "the creator never waited at the guard";

    // Answered while the creator of the other name still waits (the holder lets go only below).
    bool existed = true;
    const Handle other = CreateNamedMutex("Vorn.Other", &existed);
    EXPECT_NE(other, 0u);
    EXPECT_FALSE(existed);
    EXPECT_TRUE(CloseHandle(other));
    EXPECT_EQ(slow.load(), 0u);

    holder.Release();
    creator.join();
    ASSERT_NE(slow.load(), 0u);
    EXPECT_EQ(WaitForNamedMutex(slow, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseNamedMutex(slow));
    CloseHandle(slow);
}

}  // namespace named_mutex_test
