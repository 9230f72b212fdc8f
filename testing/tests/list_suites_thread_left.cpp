// A test program for tests/test_list_suites.py whose one case passes and leaves a thread of its
// own running (named "left-running"), which the program's end names and fails.
#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <thread>

TEST(SampleThreadLeft, PassesAndLeavesAThread) {
    int never[2];
    ASSERT_EQ(::pipe(never), 0);
    // Waits for a byte that never comes.
    std::thread([fd = never[0]] {
        ::pthread_setname_np(::pthread_self(), "left-running");
        char c = 0;
        static_cast<void>(::read(fd, &c, 1));
    }).detach();
    EXPECT_EQ(2 + 2, 4);
}
