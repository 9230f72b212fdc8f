#include "Thread.h"

#include "plat/win.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <mutex>
#include <thread>

// State shared by the wrapper and one worker thread.
struct CThread::Run {
    explicit Run(const CThread* o) : owner(o) {}
    const CThread* owner;  // only compared, never dereferenced by the worker
    std::mutex mutex;
    std::condition_variable changed;
    bool stopRequested = false;  // the manual-reset stop event
    bool resumed = false;
    bool cancelled = false;  // the wrapper gave up a worker that never resumed
    bool done = false;
    long long exitCode = -1;
    std::thread thread;

    void SetStop(bool value) {
        std::lock_guard<std::mutex> lock(mutex);
        stopRequested = value;
        changed.notify_all();
    }

    // True when the stop request is signalled within ms milliseconds; a negative time (-1, the
    // platform's "infinite") waits without a limit.
    bool WaitStop(int ms) {
        std::unique_lock<std::mutex> lock(mutex);
        if (ms < 0) {
            changed.wait(lock, [this] { return stopRequested; });
            return true;
        }
        if (ms == 0) return stopRequested;
        return changed.wait_for(lock, std::chrono::milliseconds(ms),
                                [this] { return stopRequested; });
    }

    // True when the worker is still alive after waiting ms milliseconds; a negative time waits
    // until it has ended.
    bool AliveAfter(int ms) {
        std::unique_lock<std::mutex> lock(mutex);
        if (ms < 0) {
            changed.wait(lock, [this] { return done; });
            return false;
        }
        if (ms == 0) return !done;
        return !changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done; });
    }
};

namespace {

// The run of the worker executing on this thread, so that ShouldStop and ResetStop called by a
// worker always reach its own stop request.
thread_local CThread::Run* t_currentRun = nullptr;
// How many CClosingCalls scopes the calling thread is in.
thread_local int t_closingDepth = 0;

// One look at the calling thread's events while it waits for a worker.
void PumpCallerEvents() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && QThread::currentThread() == app->thread()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    } else {
        plat::PumpOneMessage();
    }
}

}  // namespace

CThread::CThread() : m_idleStop(std::make_shared<Run>(this)) {}

CThread::~CThread() { Stop(3000); }

int CThread::Start(WorkerFunc worker, void* param, int staySuspended) {
    if (!worker) return 0;
    if (IsRunning(10)) return 0;
    if (m_run) {
        // The previous worker has ended without a Stop: release it.
        if (m_run->thread.joinable()) m_run->thread.join();
        m_run.reset();
    }
    auto run = std::make_shared<Run>(this);
    try {
        run->thread = std::thread([run, worker = std::move(worker), param]() {
            {
                std::unique_lock<std::mutex> lock(run->mutex);
                run->changed.wait(lock, [&] { return run->resumed || run->cancelled; });
                if (run->cancelled) {
                    run->done = true;
                    run->changed.notify_all();
                    return;
                }
            }
            t_currentRun = run.get();
            const unsigned int code = worker(param);
            t_currentRun = nullptr;
            std::lock_guard<std::mutex> lock(run->mutex);
            run->exitCode = code;
            run->done = true;
            run->changed.notify_all();
        });
    } catch (const std::system_error&) {
        return 0;
    }
    m_run = run;
    m_started = 1;
    m_run->SetStop(false);
    m_idleStop->SetStop(false);
    if (staySuspended == 1) return 1;
    return Resume();
}

int CThread::Resume() {
    if (!m_started || !m_run) return 0;
    std::lock_guard<std::mutex> lock(m_run->mutex);
    m_run->resumed = true;
    m_run->changed.notify_all();
    return 1;
}

int CThread::IsRunning(int ms) {
    if (!m_run) return 0;
    return m_run->AliveAfter(ms) ? 1 : 0;
}

int CThread::IsIdle() { return m_run ? 0 : 1; }

int CThread::Stop(unsigned int limitMs) {
    if (!m_run) return 1;
    std::shared_ptr<Run> run = m_run;
    run->SetStop(true);
    m_idleStop->SetStop(true);  // the request stays visible to the owner until the next Start
    {
        // A worker that was never resumed will not run now.
        std::lock_guard<std::mutex> lock(run->mutex);
        if (!run->resumed) {
            run->cancelled = true;
            run->changed.notify_all();
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    unsigned int elapsed = 0;
    bool late = false;
    while (run->AliveAfter(10)) {
        elapsed += 10;
        if (!late && elapsed >= limitMs) {
            // Still running: keep waiting, since what the worker uses may go once Stop returns.
            late = true;
            ++m_lateStops;
            std::fprintf(stderr, "CThread: worker did not stop within %u ms; waiting for it\n",
                         limitMs);
        }
        PumpCallerEvents();
        std::this_thread::yield();
    }
    if (run->thread.joinable()) run->thread.join();
    m_run.reset();
    m_started = 0;
    return 1;
}

CThread::Run* CThread::StopTarget() {
    // A worker of this wrapper reaches its own run without reading the wrapper's members,
    // which Stop changes on the owner's thread.
    Run* own = t_currentRun;
    if (own != nullptr && own->owner == this) return own;
    return m_run ? m_run.get() : m_idleStop.get();
}

int CThread::ShouldStop(int ms) { return StopTarget()->WaitStop(ms) ? 1 : 0; }

int CThread::ShouldStopOn(plat::Clock& clock, std::uint32_t ms) {
    // On the system clock the wait sleeps on the stop request for the whole time; only a
    // replaced clock is stepped, so that it moves the wait on.
    if (&clock == &plat::SystemClock())
        return ShouldStop(static_cast<int>(std::min<std::uint32_t>(
            ms, static_cast<std::uint32_t>(std::numeric_limits<int>::max()))));
    const std::uint64_t due = clock.NowMs() + ms;
    for (;;) {
        if (ShouldStop(0)) return 1;
        const std::uint64_t now = clock.NowMs();
        if (now >= due) return 0;
        const std::uint64_t left = due - now;
        clock.SleepMs(static_cast<std::uint32_t>(left < 10 ? left : 10));
    }
}

int CThread::ResetStop() {
    StopTarget()->SetStop(false);
    return 1;
}

int CThread::CurrentWorkerStopRequested() {
    if (t_closingDepth > 0) return 0;
    Run* own = t_currentRun;
    return own != nullptr && own->WaitStop(0) ? 1 : 0;
}

CThread::CClosingCalls::CClosingCalls() { ++t_closingDepth; }

CThread::CClosingCalls::~CClosingCalls() { --t_closingDepth; }

int CThread::LateStopCount() const { return m_lateStops; }

long long CThread::ExitCode() {
    if (!m_run) return -1;
    std::lock_guard<std::mutex> lock(m_run->mutex);
    return m_run->done ? m_run->exitCode : -1;
}
