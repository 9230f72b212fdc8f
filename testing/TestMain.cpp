// The main function of the test programs that need no Qt application object.
#include "test_status.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return TestProgramStatus(RUN_ALL_TESTS());
}
