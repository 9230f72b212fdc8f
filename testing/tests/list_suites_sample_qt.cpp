// The Qt test programs' main function for tests/test_list_suites.py: a case that skips itself in
// the child process without an application object (RerunWithoutApplication) is skipped, not passed.
#include "test_application.h"

#include <gtest/gtest.h>

TEST(SampleRerunSkipped, SkipsWithoutApplication) {
    if (RerunWithoutApplication()) return;
    GTEST_SKIP() << "needs a user without a display";
}
