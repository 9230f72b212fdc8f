// Handle table, events, semaphores and waits.
#include "plat/win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace sync_test {
using namespace plat;

// The second event is created right after the first is closed, when a table that handed out the
// freed value again would give the same number. The stale SetEvent below would then reach b's
// event instead of failing.
TEST(Handles, ValuesAre32BitNonZeroAndNotReusedAtOnce) {
    Handle a = CreateEvent(false, false);
    ASSERT_TRUE(IsValid(a));
    EXPECT_LT(a, 0x40000000u);  // room for the VxD tag bits
    ASSERT_TRUE(CloseHandle(a));
    Handle b = CreateEvent(false, false);
    EXPECT_NE(a, b);
    // A stale handle fails instead of reaching another object.
    EXPECT_FALSE(SetEvent(a));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(a));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(CloseHandle(b));
}

TEST(Handles, LastErrorIsPerThread) {
    SetLastError(ERROR_ACCESS_DENIED);
    // A new thread starts at ERROR_SUCCESS although its creator has already set an error. The join
    // comes before the last check, so a value shared between threads would show there as
    // ERROR_GEN_FAILURE.
    std::thread([] {
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        SetLastError(ERROR_GEN_FAILURE);
    }).join();
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(Events, AutoResetSignalIsConsumedByOneWait) {
    // The first argument selects manual reset, the second the initial state, so this event resets
    // itself and starts signalled: the first wait succeeds without any SetEvent.
    Handle e = CreateEvent(false, true);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(e));
    ASSERT_TRUE(SetEvent(e));  // signals do not count up
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    CloseHandle(e);
}

TEST(Events, ManualResetStaysSignalledUntilReset) {
    Handle e = CreateEvent(true, false);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    SetEvent(e);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    ResetEvent(e);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    CloseHandle(e);
}

TEST(Events, WaitWakesWhenAnotherThreadSignals) {
    Handle e = CreateEvent(false, false);
    std::thread t([e] {
        // The delay makes it likely that the main thread is already blocked when the signal comes.
        // The result is the same in either order, since the event holds its signal until a wait
        // takes it.
        Sleep(20);
        SetEvent(e);
    });
    EXPECT_EQ(WaitForSingleObject(e, INFINITE), WAIT_OBJECT_0);
    t.join();
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);  // the wake-up consumed it
    CloseHandle(e);
}

TEST(Events, WaitTimesOutAndFailsOnBadHandles) {
    Handle e = CreateEvent(false, false);
    EXPECT_EQ(WaitForSingleObject(e, 10), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(0x7FFFFFF0u, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    Handle two[] = {e, 0x7FFFFFF0u};
    // One bad handle fails the whole wait; the valid but unsignalled event alone would give
    // WAIT_TIMEOUT.
    EXPECT_EQ(WaitForMultipleObjects(2, two, false, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(0, two, false, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CloseHandle(e);
}

TEST(WaitMultiple, AnyReturnsLowestSignalledIndexAndConsumesOnlyThatOne) {
    Handle h[3] = {CreateEvent(false, false), CreateEvent(false, false), CreateEvent(false, false)};
    SetEvent(h[1]);
    SetEvent(h[2]);
    EXPECT_EQ(WaitForMultipleObjects(3, h, false, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, h, false, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, h, false, 0), WAIT_TIMEOUT);
    for (Handle x : h) CloseHandle(x);
}

TEST(WaitMultiple, AllTakesNothingUntilEveryObjectIsSignalled) {
    Handle h[2] = {CreateEvent(false, false), CreateSemaphore(0, 5)};
    SetEvent(h[0]);
    EXPECT_EQ(WaitForMultipleObjects(2, h, true, 0), WAIT_TIMEOUT);
    // The event's signal was not consumed by the failed wait-all: the wait ends when the
    // semaphore comes, however long that takes.
    std::thread t([&] {
        Sleep(10);
        ReleaseSemaphore(h[1], 1, nullptr);
    });
    EXPECT_EQ(WaitForMultipleObjects(2, h, true, INFINITE), WAIT_OBJECT_0);
    t.join();
    // A successful wait-all takes from every object: the event is reset and the semaphore's count
    // goes from 1 back to 0.
    EXPECT_EQ(WaitForSingleObject(h[0], 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(h[1], 0), WAIT_TIMEOUT);
    for (Handle x : h) CloseHandle(x);
}

TEST(Semaphores, CountLimitsAndReleaseReportsPreviousCount) {
    EXPECT_EQ(CreateSemaphore(2, 1), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The count starts at 1 and the first wait takes it to 0. Releasing 2 reports 0 and reaches
    // the maximum of 2; one more would make 3 and is refused whole, so exactly two waits succeed
    // afterwards.
    Handle s = CreateSemaphore(1, 2);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
    long prev = -1;
    EXPECT_TRUE(ReleaseSemaphore(s, 2, &prev));
    EXPECT_EQ(prev, 0);
    EXPECT_FALSE(ReleaseSemaphore(s, 1, &prev));  // over the maximum
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
    CloseHandle(s);
}

TEST(Semaphores, ServesAsALockBetweenThreads) {
    Handle s = CreateSemaphore(1, 1);
    // A plain int, guarded by the semaphore alone: updates lost to overlapping threads would leave
    // it below 2 * 500 = 1000.
    int counter = 0;
    std::atomic<bool> overlap{false};
    std::atomic<int> inside{0};
    auto work = [&] {
        for (int i = 0; i < 500; ++i) {
            ASSERT_EQ(WaitForSingleObject(s, INFINITE), WAIT_OBJECT_0);
            if (++inside > 1) overlap = true;
            ++counter;
            // Must come before the release, or the other thread could enter and count 2 inside
            // although the lock works.
            --inside;
            ReleaseSemaphore(s, 1, nullptr);
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_FALSE(overlap);
    EXPECT_EQ(counter, 1000);
    CloseHandle(s);
}

}  // namespace sync_test
