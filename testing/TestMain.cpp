// The main function of the test programs that need no Qt application object.
#include "test_status.h"
#include "threads_left.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const std::set<int> threadsAtStart = ProcessThreads();
    ::testing::InitGoogleTest(&argc, argv);
    const int status = TestProgramStatus(RUN_ALL_TESTS());
    return StatusOnceThreadsEnded(status, threadsAtStart, ThreadsLeftNote());
}
