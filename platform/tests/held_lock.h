// For the tests of writers that wait for another process: a child process that holds a file's
// update lock until released, processes that take and drop locks without a pause, and a process
// clock that holds every waiter halfway through its
// wait until the test lets them go on.
#pragma once

#include "plat/atomic_file.h"
#include "plat/process_clock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Another process that takes something (`take`, run in it, keeps what it took and answers
// whether it got it) and holds it from construction to Release() or destruction, or until this
// process ends: it keeps no clock of its own. Locked() tells whether it got it.
class HoldingProcess {
public:
    explicit HoldingProcess(const std::function<bool()>& take) {
        int ready[2];
        // Not inherited by the programs the tests run, so that only this process keeps it open.
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release_, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(release_[1]);
            const char c = take() ? 'L' : 'F';
            if (::write(ready[1], &c, 1) != 1) _exit(2);
            // A byte (Release) or the end of the pipe (this process gone) ends it.
            char x = 0;
            while (::read(release_[0], &x, 1) < 0 && errno == EINTR) {
            }
            _exit(0);
        }
        char c = 0;
        locked_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1 && c == 'L';
        ::close(ready[0]);
        ::close(ready[1]);
    }
    HoldingProcess(const HoldingProcess&) = delete;
    HoldingProcess& operator=(const HoldingProcess&) = delete;
    ~HoldingProcess() {
        Release();
        ::close(release_[0]);
        ::close(release_[1]);
    }
    bool Locked() const { return locked_; }
    pid_t Pid() const { return pid_; }
    void Release() {
        if (pid_ <= 0) return;
        if (::write(release_[1], "x", 1) == 1) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }

private:
    int release_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool locked_ = false;
};

// Another process holding the update lock of `file` (plat::FileUpdateLock).
class LockHolder : public HoldingProcess {
public:
    explicit LockHolder(const std::string& file)
        : HoldingProcess([file] { return (new plat::FileUpdateLock(file))->Locked(); }) {}
};

// Other processes that take and drop locks of their own without a pause, each on `files` lock
// files of its own in `folder`, from construction until destruction (or this process's end),
// so that the kernel's list of locks changes all the time. Running() tells whether each took
// its first round of locks.
class LockChurn {
public:
    LockChurn(const std::string& folder, int processes, int files) {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        for (int p = 0; p < processes; ++p) {
            // Made before the fork: the child allocates nothing.
            std::vector<std::string> paths;
            for (int i = 0; i < files; ++i)
                paths.push_back(folder + "/churn" + std::to_string(p) + "-" + std::to_string(i));
            std::vector<int> fds(paths.size(), -1);
            const pid_t pid = ::fork();
            if (pid == 0) Churn(paths, fds, ready[1]);
            if (pid > 0) pids_.push_back(pid);
        }
        ::close(ready[1]);
        int started = 0;
        char c = 0;
        while (::read(ready[0], &c, 1) == 1) started += c == 'L';
        ::close(ready[0]);
        running_ = started == processes;
    }
    ~LockChurn() {
        for (const pid_t pid : pids_) ::kill(pid, SIGKILL);
        for (const pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
    }
    LockChurn(const LockChurn&) = delete;
    LockChurn& operator=(const LockChurn&) = delete;
    bool Running() const { return running_; }

private:
    [[noreturn]] static void Churn(const std::vector<std::string>& paths, std::vector<int>& fds,
                                   int ready) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (std::size_t i = 0; i < paths.size(); ++i)
            fds[i] = ::open(paths[i].c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        bool locked = true;
        for (const int fd : fds) locked = locked && fd >= 0 && ::flock(fd, LOCK_EX) == 0;
        const char c = locked ? 'L' : 'F';
        // The pipe's end tells the test that every process has answered.
        if (::write(ready, &c, 1) != 1 || !locked) _exit(1);
        ::close(ready);
        for (;;) {
            for (const int fd : fds) ::flock(fd, LOCK_UN);
            for (const int fd : fds) ::flock(fd, LOCK_EX);
        }
    }

    std::vector<pid_t> pids_;
    bool running_ = false;
};

// A clock that passes time only as the waiters sleep on it, and holds each waiter that reaches
// half the writers' wait until Go(). Sleepers() are the threads that have slept on it.
class HeldClock : public plat::Clock {
public:
    std::uint64_t NowMs() override { return now.load(); }
    void SleepMs(std::uint32_t ms) override {
        std::unique_lock<std::mutex> lock(mutex);
        sleepers.insert(std::this_thread::get_id());
        changed.notify_all();
        if (now.load() + ms >= plat::FileUpdateLock::kWaitMs / 2)
            released.wait_for(lock, std::chrono::seconds(20), [&] { return go; });
        now += ms;
        changed.notify_all();
    }
    void Go() {
        std::lock_guard<std::mutex> lock(mutex);
        go = true;
        released.notify_all();
    }
    // Waits (at most 20 s) until `count` threads have slept on the clock; false if they never did.
    bool WaitForSleepers(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20),
                                [&] { return sleepers.size() >= count; });
    }
    std::atomic<std::uint64_t> now{0};
    std::mutex mutex;
    std::condition_variable released, changed;
    std::set<std::thread::id> sleepers;
    bool go = false;
};

// Replaces the process clock for a scope.
class ClockInUse {
public:
    explicit ClockInUse(plat::Clock* clock) { plat::SetProcessClock(clock); }
    ~ClockInUse() { plat::SetProcessClock(nullptr); }
    ClockInUse(const ClockInUse&) = delete;
    ClockInUse& operator=(const ClockInUse&) = delete;
};
