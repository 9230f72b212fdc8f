// For the tests of writers that wait for another process: a child process that holds a file's
// update lock until released, and a process clock that holds every waiter halfway through its
// wait until the test lets them go on.
#pragma once

#include "plat/atomic_file.h"
#include "plat/process_clock.h"

#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

// Another process that takes something (`take`, run in it, keeps what it took and answers
// whether it got it) and holds it from construction to Release() or destruction; it ends by
// itself after 20 s. Locked() tells whether it got it.
class HoldingProcess {
public:
    explicit HoldingProcess(const std::function<bool()>& take) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(release_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const char c = take() ? 'L' : 'F';
            if (::write(ready[1], &c, 1) != 1) _exit(2);
            struct timeval limit {
                20, 0
            };
            fd_set in;
            FD_ZERO(&in);
            FD_SET(release_[0], &in);
            ::select(release_[0] + 1, &in, nullptr, nullptr, &limit);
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
