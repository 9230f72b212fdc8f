// A test program for tests/test_list_suites.py whose one case passes and loses a block, which
// the sanitizer build's leak check at the program's end reports, failing the program.
#include <gtest/gtest.h>

TEST(SampleLeaks, LosesABlock) {
    char* volatile block = new char[64];
    block[0] = 1;
    EXPECT_EQ(block[0], 1);
}
