// A test program for the listing's own test (tests/test_list_suites.py): a suite with a passed
// and a skipped case and a disabled one, one whose only case is skipped, one with a skipped and a
// failed case, a disabled suite, and one whose first case ends the program with the status 0.
#include <gtest/gtest.h>

#include <cstdlib>

TEST(SampleMixed, Passes) { EXPECT_EQ(2 + 2, 4); }
TEST(SampleMixed, Skips) { GTEST_SKIP() << "needs root to make files of other users"; }
TEST(SampleMixed, DISABLED_Waits) { ADD_FAILURE() << "a disabled case ran"; }
TEST(SampleOnlySkipped, Skips) { GTEST_SKIP() << "no locale with a decimal comma"; }
TEST(SampleSkipAndFail, Skips) { GTEST_SKIP() << "no immutable files here"; }
TEST(SampleSkipAndFail, Fails) { ADD_FAILURE() << "planted failure"; }
TEST(DISABLED_SampleDisabled, Runs) { ADD_FAILURE() << "a disabled suite ran"; }
TEST(DISABLED_SampleDisabled, RunsToo) { ADD_FAILURE() << "a disabled suite ran"; }
// The program ends part-way with the status 0: neither case leaves a result.
TEST(SampleExitsPartWay, Exits) { std::exit(0); }
TEST(SampleExitsPartWay, WouldPass) { EXPECT_EQ(2 + 2, 4); }
