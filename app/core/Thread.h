// A worker thread with a manual-reset stop request.
//
// The worker function receives the owner's parameter and polls ShouldStop; it returns when
// ShouldStop answers 1. Start creates the worker suspended (it stays so with the stay-suspended
// flag until Resume). Stop signals the request and waits for the worker within a limit while
// keeping the calling thread's events flowing (Qt events on the application's thread, else the
// platform's one-message pump), so a worker that is blocked in a call to the user-interface
// thread can still finish.
//
// A thread cannot be killed here. When the worker outlives the limit of Stop, the wrapper lets
// go of it ("abandons" it): the worker keeps its own run state (its stop request, which stays
// signalled) until it returns, IsIdle answers 1 and a new Start is allowed. The abandonment is
// reported by AbandonedCount and on stderr. ShouldStop and ResetStop called on the worker's own
// thread always act on that worker's own run state, so an abandoned worker never sees the stop
// request of a later worker reset. The wrapper object itself must outlive every call a worker
// makes on it; the destructor stops the worker (3000 ms) and then lets it go like Stop does.
#pragma once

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
    // Requests the stop and waits up to limitMs (0xFFFFFFFF waits until the worker ends).
    // 1 when done (also when the worker had to be abandoned), 0 when the request cannot be made.
    int Stop(unsigned int limitMs);
    // Worker side: 1 when the stop request is signalled within ms milliseconds (0: plain poll;
    // negative: wait without a limit).
    int ShouldStop(int ms);
    // Worker side: 1 when the stop request is signalled before `ms` milliseconds of `clock`
    // have passed. The request is polled between sleeps of at most 10 ms on the clock, so a
    // test clock moves the wait on and a stop is seen within one such step.
    int ShouldStopOn(plat::Clock& clock, std::uint32_t ms);
    int ResetStop();

    // How many workers this wrapper had to abandon because they did not stop in time.
    int AbandonedCount() const;
    // The worker's result once it has returned; -1 while it runs or without a worker.
    long long ExitCode();

    struct Run;  // shared between the wrapper and its worker thread

private:
    Run* StopTarget();

    std::shared_ptr<Run> m_idleStop;  // stop request when no worker is held
    std::shared_ptr<Run> m_run;       // the current worker, or null
    int m_started = 0;
    int m_abandoned = 0;
};
