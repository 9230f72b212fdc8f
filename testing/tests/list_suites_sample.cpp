// A test program for the listing's own test (tests/test_list_suites.py): a suite with a passed
// and a skipped case, one whose only case is skipped, and one with a skipped and a failed case.
#include <gtest/gtest.h>

TEST(SampleMixed, Passes) { EXPECT_EQ(2 + 2, 4); }
TEST(SampleMixed, Skips) { GTEST_SKIP() << "needs root to make files of other users"; }
TEST(SampleOnlySkipped, Skips) { GTEST_SKIP() << "no locale with a decimal comma"; }
TEST(SampleSkipAndFail, Skips) { GTEST_SKIP() << "no immutable files here"; }
TEST(SampleSkipAndFail, Fails) { ADD_FAILURE() << "planted failure"; }
