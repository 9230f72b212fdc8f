// Worker thread wrapper: start, suspended start, stop while events flow, a worker that is late
// to stop (waited for, never let go) and the stop request seen by code a worker calls.
#include "Thread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "UiThreadCall.h"
#include "event_wait.h"
#include "test_application.h"
#include "test_support.h"

namespace {

struct Shared {
    CThread* thread = nullptr;
    std::atomic<int> runs{0};
    std::atomic<bool> release{false};
    std::atomic<int> sawStopAfterRelease{-1};
    std::promise<void> ended;
};

// Polls the stop request, pacing itself with a 50 ms wait.
unsigned int PollingWorker(void* p) {
    auto* s = static_cast<Shared*>(p);
    s->runs++;
    while (!s->thread->ShouldStop(50)) {
    }
    return 7;
}

// Ignores the stop request until the test releases it, then reports what its own stop
// request says.
unsigned int StubbornWorker(void* p) {
    auto* s = static_cast<Shared*>(p);
    s->runs++;
    while (!s->release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    s->sawStopAfterRelease = s->thread->ShouldStop(0);
    s->ended.set_value();
    return 3;
}

TEST(ThreadTest, StopWithoutWorkerReturnsAtOnceAndLeavesTheRequestAlone) {
    CThread t;
    EXPECT_EQ(t.IsIdle(), 1);
    EXPECT_EQ(t.Stop(1000), 1);
    EXPECT_EQ(t.ShouldStop(0), 0);
    EXPECT_EQ(t.IsRunning(0), 0);
    EXPECT_EQ(t.Resume(), 0);
    EXPECT_EQ(t.Start(nullptr, nullptr, 0), 0);
}

TEST(ThreadTest, PollingWorkerEndsAfterStopAndStartIsRefusedWhileItRuns) {
    Shared s;
    CThread t;
    s.thread = &t;
    ASSERT_EQ(t.Start(PollingWorker, &s, 0), 1);
    EXPECT_EQ(t.IsIdle(), 0);
    EXPECT_EQ(t.IsRunning(10), 1);
    EXPECT_EQ(t.Start(PollingWorker, &s, 0), 0);
    EXPECT_EQ(t.Stop(0xFFFFFFFFu), 1);
    EXPECT_EQ(t.IsIdle(), 1);
    EXPECT_EQ(t.LateStopCount(), 0);
    EXPECT_EQ(s.runs, 1);
    EXPECT_EQ(t.ShouldStop(0), 1);  // the request stays signalled until the next start
    // A new start after a stop begins with the request reset.
    ASSERT_EQ(t.Start(PollingWorker, &s, 0), 1);
    EXPECT_EQ(t.IsRunning(20), 1);
    EXPECT_EQ(t.Stop(0xFFFFFFFFu), 1);
    EXPECT_EQ(s.runs, 2);
}

TEST(ThreadTest, SuspendedWorkerRunsOnlyAfterResume) {
    Shared s;
    CThread t;
    s.thread = &t;
    std::atomic<bool> ran{false};
    auto worker = [&](void*) -> unsigned int {
        ran = true;
        return 5;
    };
    ASSERT_EQ(t.Start(worker, nullptr, 1), 1);
    EXPECT_EQ(t.IsRunning(30), 1);
    EXPECT_FALSE(ran);
    EXPECT_EQ(t.Resume(), 1);
    EXPECT_EQ(t.IsRunning(5000), 0);  // returns as soon as the worker is done
    EXPECT_TRUE(ran);
    EXPECT_EQ(t.ExitCode(), 5);
    // The worker ended on its own: a new start is allowed without a stop.
    EXPECT_EQ(t.Start(worker, nullptr, 0), 1);
    EXPECT_EQ(t.Stop(0xFFFFFFFFu), 1);
}

TEST(ThreadTest, StoppingAWorkerThatNeverResumedDoesNotRunIt) {
    std::atomic<bool> ran{false};
    CThread t;
    ASSERT_EQ(t.Start(
                  [&](void*) -> unsigned int {
                      ran = true;
                      return 0;
                  },
                  nullptr, 1),
              1);
    EXPECT_EQ(t.Stop(0xFFFFFFFFu), 1);
    EXPECT_FALSE(ran);
    EXPECT_EQ(t.IsIdle(), 1);
}

// A worker that outlives the limit is waited for all the same: once Stop returns, nothing the
// worker uses is touched any more, so its owner may free it.
TEST(ThreadTest, WorkerLateToStopIsWaitedForAndCounted) {
    Shared stubborn;
    auto t = std::make_unique<CThread>();
    stubborn.thread = t.get();
    ASSERT_EQ(t->Start(StubbornWorker, &stubborn, 0), 1);
    // Released once the stop has counted itself late (its limit passed), never by a span of
    // real time that a loaded machine could outrun.
    std::thread releaser([&] {
        for (int i = 0; i < 20000 && t->LateStopCount() == 0; ++i)  // a safety limit only
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stubborn.release = true;
    });
    EXPECT_EQ(t->Stop(50), 1);
    EXPECT_TRUE(stubborn.release);
    EXPECT_EQ(stubborn.sawStopAfterRelease, 1);
    EXPECT_EQ(t->IsIdle(), 1);
    EXPECT_EQ(t->LateStopCount(), 1);
    releaser.join();
    t.reset();  // nothing of the wrapper is used any more

    // A stop in time is not late; a new worker starts with a fresh request.
    CThread u;
    Shared polite;
    polite.thread = &u;
    ASSERT_EQ(u.Start(PollingWorker, &polite, 0), 1);
    EXPECT_EQ(u.ShouldStop(0), 0);
    EXPECT_EQ(u.Stop(5000), 1);
    EXPECT_EQ(u.LateStopCount(), 0);
}

// Code that a worker calls, such as a camera exchange waiting for its reply, learns of the stop
// request of the worker it runs on, and of no other.
TEST(ThreadTest, CodeOnAWorkerSeesThatWorkersStopRequest) {
    EXPECT_EQ(CThread::CurrentWorkerStopRequested(), 0);  // not a worker
    CThread t, other;
    std::atomic<int> before{-1}, after{-1};
    ASSERT_EQ(other.Start(
                  [&](void*) -> unsigned int {
                      while (!other.ShouldStop(5)) {
                      }
                      return 0;
                  },
                  nullptr, 0),
              1);
    ASSERT_EQ(t.Start(
                  [&](void*) -> unsigned int {
                      before = CThread::CurrentWorkerStopRequested();
                      // A blocking call that polls the request, as the command transport does.
                      while (!CThread::CurrentWorkerStopRequested())
                          std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      after = 1;
                      return 0;
                  },
                  nullptr, 0),
              1);
    while (before.load() < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(before, 0);
    EXPECT_EQ(other.Stop(0xFFFFFFFFu), 1);
    EXPECT_EQ(t.IsRunning(20), 1);  // another wrapper's stop is not this worker's
    EXPECT_EQ(t.Stop(0xFFFFFFFFu), 1);
    EXPECT_EQ(after, 1);
}

// A worker's closing calls, made after its stop was requested, are not cut short by it: inside
// the scope the request reads as absent, before and after it (and for ShouldStop) it stands.
TEST(ThreadTest, ClosingCallsOfAStoppedWorkerRunToTheirEnd) {
    CThread t;
    std::atomic<int> before{-1}, inside{-1}, nested{-1}, after{-1}, should{-1};
    ASSERT_EQ(t.Start(
                  [&](void*) -> unsigned int {
                      while (!t.ShouldStop(5)) {
                      }
                      before = CThread::CurrentWorkerStopRequested();
                      {
                          CThread::CClosingCalls closing;
                          inside = CThread::CurrentWorkerStopRequested();
                          { CThread::CClosingCalls again; }
                          nested = CThread::CurrentWorkerStopRequested();
                          should = t.ShouldStop(0);
                      }
                      after = CThread::CurrentWorkerStopRequested();
                      return 0;
                  },
                  nullptr, 0),
              1);
    EXPECT_EQ(t.Stop(0xFFFFFFFFu), 1);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(inside, 0);
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(should, 1);
    EXPECT_EQ(after, 1);
}

TEST(ThreadTest, DestructorStopsARunningWorker) {
    Shared s;
    {
        CThread t;
        s.thread = &t;
        ASSERT_EQ(t.Start(PollingWorker, &s, 0), 1);
        EXPECT_EQ(t.IsRunning(10), 1);
    }
    EXPECT_EQ(s.runs, 1);
}

TEST(ThreadTest, WorkerCanResetItsOwnStopRequest) {
    CThread t;
    std::atomic<int> seen{0};
    auto worker = [&](void*) -> unsigned int {
        while (!t.ShouldStop(10)) {
        }
        t.ResetStop();
        seen = 1 + t.ShouldStop(0);  // 1: the reset took
        return 0;
    };
    ASSERT_EQ(t.Start(worker, nullptr, 0), 1);
    EXPECT_EQ(t.Stop(0xFFFFFFFFu), 1);
    EXPECT_EQ(seen, 1);
}

TEST(ThreadTest, WorkerPollingAnotherWrapperSeesThatWrappersRequest) {
    CThread a, b;
    std::atomic<int> otherSaid{-1};
    auto worker = [&](void*) -> unsigned int {
        while (!a.ShouldStop(5)) {
        }
        otherSaid = b.ShouldStop(0);  // b was never asked to stop
        return 0;
    };
    ASSERT_EQ(a.Start(worker, nullptr, 0), 1);
    EXPECT_EQ(a.Stop(0xFFFFFFFFu), 1);
    EXPECT_EQ(otherSaid, 0);
}

// A negative time is the platform's "no limit": the worker waits for the request, the owner
// for the worker's end, instead of either answering at once.
TEST(ThreadTest, NegativeWaitTimeWaitsWithoutALimit) {
    CThread t;
    std::atomic<int> answer{-1};
    ASSERT_EQ(t.Start(
                  [&](void*) -> unsigned int {
                      answer = t.ShouldStop(-1);
                      return 0;
                  },
                  nullptr, 0),
              1);
    EXPECT_EQ(t.IsRunning(50), 1);
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(t.Stop(0xFFFFFFFFu), 1);
    EXPECT_EQ(answer, 1);

    std::atomic<bool> release{false};
    ASSERT_EQ(t.Start(
                  [&](void*) -> unsigned int {
                      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      return 0;
                  },
                  nullptr, 0),
              1);
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release = true;
    });
    EXPECT_EQ(t.IsRunning(-1), 0);
    EXPECT_TRUE(release);
    releaser.join();
    EXPECT_EQ(t.Stop(0xFFFFFFFFu), 1);
}

// A worker blocked in a call that the user-interface thread must run can finish only while
// the stopping thread keeps processing its events.
TEST(ThreadTest, StopKeepsTheUserInterfaceThreadsEventsFlowing) {
    QCoreApplication& app = TestApplication();
    CThread t;
    std::atomic<int> handledOnUiThread{0};
    auto worker = [&](void*) -> unsigned int {
        while (!t.ShouldStop(5)) {
        }
        // Like a synchronous message to the main window, sent after the stop was requested.
        SendToUiThread([&] {
            if (QThread::currentThread() == app.thread()) handledOnUiThread++;
            return std::intptr_t{0};
        });
        return 0;
    };
    ASSERT_EQ(t.Start(worker, nullptr, 0), 1);
    EXPECT_EQ(t.Stop(0xFFFFFFFFu), 1);
    EXPECT_EQ(handledOnUiThread, 1);
    EXPECT_EQ(t.LateStopCount(), 0);
}

// Calls posted from a worker run on the user-interface thread once its event loop turns, in the
// order they were posted, and not when their context object has gone first.
TEST(ThreadTest, PostedCallsRunInOrderOnTheEventLoopWhileTheirContextLives) {
    QCoreApplication& app = TestApplication();
    QObject kept;
    auto gone = std::make_unique<QObject>();
    std::vector<int> order;
    std::atomic<int> offUiThread{0};
    std::thread worker([&] {
        for (int i = 1; i <= 3; ++i) {
            PostToUiThread(&kept, [&, i] {
                if (QThread::currentThread() != app.thread()) ++offUiThread;
                order.push_back(i);
            });
        }
        PostToUiThread(gone.get(), [&] { order.push_back(99); });
    });
    worker.join();
    EXPECT_TRUE(order.empty());  // the worker did not wait for them
    gone.reset();
    EXPECT_TRUE(PumpEventsUntil([&] { return order.size() >= 3; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(offUiThread, 0);
}

// A call that runs an event loop of its own (a modal dialog, a stop that waits for a worker)
// still takes the calls that other threads send meanwhile.
TEST(ThreadTest, ACallRunningAnEventLoopTakesTheCallsSentMeanwhile) {
    TestApplication();
    std::atomic<bool> innerRan{false};
    bool innerSeenInLoop = false;
    std::thread inner;
    std::atomic<bool> outerDone{false};
    std::thread outer([&] {
        SendToUiThread([&] {
            inner = std::thread([&] {
                SendToUiThread([&] {
                    innerRan = true;
                    return std::intptr_t{0};
                });
            });
            innerSeenInLoop = PumpEventsUntil([&] { return innerRan.load(); }, 5000);
            return std::intptr_t{0};
        });
        outerDone = true;
    });
    ASSERT_TRUE(PumpEventsUntil([&] { return outerDone.load(); }));
    outer.join();
    inner.join();
    EXPECT_TRUE(innerSeenInLoop);
}

}  // namespace

namespace {

// The calling thread's voluntary context switches: each is one time it went to sleep.
long ThreadSleepCount() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

}  // namespace

// A worker's wait on the system clock sleeps on its stop request: a half-second wait takes a
// sleep or two, not one per few milliseconds, and a stop ends a long one at once. Another
// clock is stepped in its own time, so that the wait ends when that clock has moved on.
TEST(ThreadTest, WaitOnAClockSleepsUntilTheStopOrItsTime) {
    CThread t;
    std::atomic<long> sleeps{-1};
    std::atomic<int> timedOut{-1}, stopped{-1};
    std::atomic<bool> waitingLong{false};
    ASSERT_EQ(t.Start(
                  [&](void*) -> unsigned int {
                      const long before = ThreadSleepCount();
                      timedOut = t.ShouldStopOn(plat::SystemClock(), 500);
                      sleeps = ThreadSleepCount() - before;
                      waitingLong = true;
                      stopped = t.ShouldStopOn(plat::SystemClock(), 600000);
                      return 0;
                  },
                  nullptr, 0),
              1);
    while (!waitingLong) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(t.Stop(60000), 1);
    EXPECT_EQ(t.LateStopCount(), 0);
    EXPECT_EQ(timedOut, 0);
    EXPECT_LE(sleeps, 3) << "times the worker slept in its half-second wait";
    EXPECT_EQ(stopped, 1);

    CFakeClock clock;
    CThread idle;
    const std::uint64_t start = clock.NowMs();
    EXPECT_EQ(idle.ShouldStopOn(clock, 1000), 0);
    EXPECT_EQ(clock.NowMs() - start, 1000u);
}
