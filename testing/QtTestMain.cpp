// The main function of the test programs that need Qt's application object: one QApplication
// for every test of the program, made before the first test runs and destroyed after the last,
// while everything that lives for the program's life still exists.
#include "test_application.h"
#include "test_status.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

// Set in the environment of a child that reruns one test without an application.
constexpr char kWithoutApplication[] = "VORN_TEST_WITHOUT_APPLICATION";

bool WithoutApplication() { return std::getenv(kWithoutApplication) != nullptr; }

QApplication* g_app = nullptr;

}  // namespace

QApplication& TestApplication() {
    if (g_app == nullptr) {
        ADD_FAILURE() << "this test program makes no application object";
        std::abort();
    }
    return *g_app;
}

bool RerunWithoutApplication() {
    if (WithoutApplication()) return false;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter =
        std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::string program = "/proc/self/exe";
    std::string brief = "--gtest_brief=1";
    std::vector<char*> args{program.data(), filter.data()};
    if (GTEST_FLAG_GET(brief)) args.push_back(brief.data());
    args.push_back(nullptr);
    std::string flag = std::string(kWithoutApplication) + "=1";
    // The child runs the one test alone: gtest's own variables stay behind (with the sharding
    // ones of a program run in parts, the child would find nothing to run and pass).
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string_view(*e).rfind("GTEST_", 0) != 0) env.push_back(*e);
    env.push_back(flag.data());
    env.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, args.data(), env.data()) != 0) {
        ADD_FAILURE() << "cannot start the test again without an application";
        return true;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kAllSkippedStatus) {
        // The test skipped itself there: it is skipped here too, not passed.
        GTEST_MESSAGE_("skipped in the process without an application (the reason is above)",
                       ::testing::TestPartResult::kSkip);
        return true;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the test failed in a process without an application (its output is above)";
    return true;
}

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    if (WithoutApplication()) return TestProgramStatus(RUN_ALL_TESTS());
    int result = 0;
    {
        QApplication app(argc, argv);
        g_app = &app;
        result = RUN_ALL_TESTS();
        // Deletions that the tests posted run while the application still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        g_app = nullptr;
    }
    return TestProgramStatus(result);
}
