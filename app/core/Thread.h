// A worker thread with a manual-reset stop request.
//
// The worker function receives the owner's parameter and polls ShouldStop; it returns when
// ShouldStop answers 1. Start creates the worker suspended (it stays so with the stay-suspended
// flag until Resume). Stop signals the request and waits for the worker while keeping the
// calling thread's events flowing (Qt events on the application's thread, else the platform's
// one-message pump), so a worker that is blocked in a call to the user-interface thread can
// still finish.
//
// Stop always waits until the worker has returned and joins it: a worker is never let go while
// it can still touch what its owner frees next. Its time limit only marks a late stop (counted
// by LateStopCount and reported on stderr). So that a stop is prompt, a worker's blocking calls
// watch the request: the waits of ShouldStop and ShouldStopOn end with it, and code that a
// worker calls (a camera exchange waiting for its reply) asks CurrentWorkerStopRequested.
// A stop keeps a worker from new work, never from the closing calls it owes on its way out
// (switching off what it switched on): those run inside a CClosingCalls scope, where the calls
// it makes are not cut short by the request.
// ShouldStop and ResetStop called on the worker's own thread act on that worker's own run
// state. The destructor stops the worker the same way.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace plat {
class Clock;
}

class CThread {
public:
    using WorkerFunc = std::function<unsigned int(void*)>;

    CThread();
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // 0 without a function or while a worker is alive; else 1 (the result of Resume unless the
    // stay-suspended flag is 1).
    int Start(WorkerFunc worker, void* param, int staySuspended);
    int Resume();
    // 1 when a worker is held and still alive after waiting up to ms milliseconds (a negative
    // time waits until the worker has ended).
    int IsRunning(int ms);
    // 1 when no worker is held (never started, or stopped).
    int IsIdle();
    // Requests the stop and waits until the worker has ended; a worker still running after
    // limitMs (0xFFFFFFFF: never) counts as a late stop. 1 when done.
    int Stop(unsigned int limitMs);
    // Worker side: 1 when the stop request is signalled within ms milliseconds (0: plain poll;
    // negative: wait without a limit).
    int ShouldStop(int ms);
    // Worker side: 1 when the stop request is signalled before `ms` milliseconds of `clock`
    // have passed. On the system clock this is one wait on the request (ShouldStop); another
    // clock (a test's) is polled between sleeps of at most 10 ms on it, so that it moves the
    // wait on and a stop is seen within one such step.
    int ShouldStopOn(plat::Clock& clock, std::uint32_t ms);
    int ResetStop();
    // 1 when the calling thread is a CThread worker whose stop has been requested: blocking
    // code that a worker calls gives up early on it.
    // 0 inside a CClosingCalls scope of the calling thread.
    static int CurrentWorkerStopRequested();

    // While one lives on a worker's thread, the calls the worker makes run to their end whatever
    // its stop request: its closing commands are sent and their replies waited for. Scopes nest.
    class CClosingCalls {
    public:
        CClosingCalls();
        ~CClosingCalls();
        CClosingCalls(const CClosingCalls&) = delete;
        CClosingCalls& operator=(const CClosingCalls&) = delete;
    };

    // How many stops of this wrapper found the worker still running after their limit.
    int LateStopCount() const;
    // The worker's result once it has returned; -1 while it runs or without a worker.
    long long ExitCode();

    struct Run;  // shared between the wrapper and its worker thread

private:
    Run* StopTarget();

    std::shared_ptr<Run> m_idleStop;  // stop request when no worker is held
    std::shared_ptr<Run> m_run;       // the current worker, or null
    int m_started = 0;
    std::atomic<int> m_lateStops{0};  // read by any thread while a stop waits
};
