// Worker thread wrapper: start, suspended start, stop within a limit while events flow, and
// the safe end of a worker that will not stop.
#include "Thread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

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
    while (!s->release) std::this_thread::sleep_for(1ms);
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
    EXPECT_EQ(t.AbandonedCount(), 0);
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
    ASSERT_EQ(t.Start([&](void*) -> unsigned int { ran = true; return 0; }, nullptr, 1), 1);
    EXPECT_EQ(t.Stop(0xFFFFFFFFu), 1);
    EXPECT_FALSE(ran);
    EXPECT_EQ(t.IsIdle(), 1);
}

TEST(ThreadTest, WorkerThatIgnoresTheStopIsLetGoAndKeepsItsOwnState) {
    Shared stubborn;
    auto t = std::make_unique<CThread>();
    stubborn.thread = t.get();
    std::future<void> ended = stubborn.ended.get_future();
    ASSERT_EQ(t->Start(StubbornWorker, &stubborn, 0), 1);
    EXPECT_EQ(t->Stop(100), 1);
    EXPECT_EQ(t->IsIdle(), 1);
    EXPECT_EQ(t->AbandonedCount(), 1);

    // A new worker starts with a fresh request; the abandoned one still sees its own stop.
    Shared polite;
    polite.thread = t.get();
    ASSERT_EQ(t->Start(PollingWorker, &polite, 0), 1);
    EXPECT_EQ(t->ShouldStop(0), 0);
    stubborn.release = true;
    ended.wait();
    EXPECT_EQ(stubborn.sawStopAfterRelease, 1);
    EXPECT_EQ(t->Stop(0xFFFFFFFFu), 1);
    EXPECT_EQ(t->AbandonedCount(), 1);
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
    ASSERT_EQ(t.Start([&](void*) -> unsigned int { answer = t.ShouldStop(-1); return 0; },
                      nullptr, 0),
              1);
    EXPECT_EQ(t.IsRunning(50), 1);
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(t.Stop(0xFFFFFFFFu), 1);
    EXPECT_EQ(answer, 1);

    std::atomic<bool> release{false};
    ASSERT_EQ(t.Start([&](void*) -> unsigned int {
                  while (!release) std::this_thread::sleep_for(1ms);
                  return 0;
              }, nullptr, 0),
              1);
    std::thread releaser([&] {
        std::this_thread::sleep_for(20ms);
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
    int argc = 1;
    char name[] = "appcore_thread_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    CThread t;
    std::atomic<int> handledOnUiThread{0};
    auto worker = [&](void*) -> unsigned int {
        while (!t.ShouldStop(5)) {
        }
        // Like a synchronous message to the main window, sent after the stop was requested.
        QMetaObject::invokeMethod(
            &app,
            [&] {
                if (QThread::currentThread() == app.thread()) handledOnUiThread++;
            },
            Qt::BlockingQueuedConnection);
        return 0;
    };
    ASSERT_EQ(t.Start(worker, nullptr, 0), 1);
    EXPECT_EQ(t.Stop(0xFFFFFFFFu), 1);
    EXPECT_EQ(handledOnUiThread, 1);
    EXPECT_EQ(t.AbandonedCount(), 0);
}

}  // namespace
