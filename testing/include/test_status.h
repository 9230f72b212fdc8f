// The exit status of a test program's main function.
#pragma once

#include <gtest/gtest.h>

#include <string>

// The status a test program ends with when none of its cases passed or failed and some were skipped
// or disabled (not run for a name beginning with DISABLED_), so that CTest shows such a run as
// skipped rather than passed (testing/ListSuites.cmake).
constexpr int kAllSkippedStatus = 77;

// The program's exit status from RUN_ALL_TESTS()'s result: kAllSkippedStatus for a run whose
// cases were all skipped or disabled, the result otherwise.
inline int TestProgramStatus(int result) {
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    if (result == 0 && run.successful_test_count() == 0 &&
        run.skipped_test_count() + run.reportable_disabled_test_count() > 0 &&
        run.failed_test_count() == 0)
        return kAllSkippedStatus;
    return result;
}

// The file beside the program's results (--gtest_output=xml:NAME.xml) where the check of the
// threads left at its end (threads_left.h) names a thread still running: NAME.threads-left;
// empty when the program writes no results.
inline std::string ThreadsLeftNote() {
    const std::string output = GTEST_FLAG_GET(output);
    const std::string xml = ".xml";
    if (output.rfind("xml:", 0) != 0 || output.size() < 4 + xml.size() ||
        output.compare(output.size() - xml.size(), xml.size(), xml) != 0)
        return std::string();
    return output.substr(4, output.size() - 4 - xml.size()) + ".threads-left";
}
