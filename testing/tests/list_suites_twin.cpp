// A test program for tests/test_list_suites.py whose one suite has the name of a suite of
// list_suites_sample and a case of the same name: its cases pass, and its end ends the program
// with the status 0 before any result is written, so that only its listing tells of them.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class SampleMixed : public ::testing::Test {
protected:
    static void TearDownTestSuite() { std::exit(0); }
};

TEST_F(SampleMixed, Passes) { EXPECT_EQ(2 + 2, 4); }
TEST_F(SampleMixed, AlsoPasses) { EXPECT_EQ(3 + 3, 6); }

}  // namespace
