// The main function of the test programs that need Qt's application object: one QApplication
// for every test of the program, made before the first test runs and destroyed after the last,
// while everything that lives for the program's life still exists.
#include "test_application.h"
#include "test_status.h"
#include "threads_left.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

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

namespace {

// Runs the current test alone in a child process of this program whose environment also holds
// `marker`=1 and the `extra` assignments, and takes its verdict: a failure or a skip there is one
// here. `where` names the child in the failure's message.
void RerunAlone(const char* marker, const std::vector<std::string>& extra, const char* where) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter =
        std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::string program = "/proc/self/exe";
    std::string brief = "--gtest_brief=1";
    std::vector<char*> args{program.data(), filter.data()};
    if (GTEST_FLAG_GET(brief)) args.push_back(brief.data());
    args.push_back(nullptr);
    std::string flag = std::string(marker) + "=1";
    std::vector<std::string> assignments = extra;
    // The child runs the one test alone: gtest's own variables stay behind (with the sharding
    // ones of a program run in parts, the child would find nothing to run and pass).
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        bool replaced = false;
        for (const std::string& a : assignments)
            replaced = replaced || entry.substr(0, entry.find('=') + 1) ==
                                       std::string_view(a).substr(0, a.find('=') + 1);
        if (entry.rfind("GTEST_", 0) != 0 && !replaced) env.push_back(*e);
    }
    env.push_back(flag.data());
    for (std::string& a : assignments) env.push_back(a.data());
    env.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, args.data(), env.data()) != 0) {
        ADD_FAILURE() << "cannot start the test again " << where;
        return;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kAllSkippedStatus) {
        // The test skipped itself there: it is skipped here too, not passed.
        const std::string message =
            std::string("skipped in the process ") + where + " (the reason is above)";
        GTEST_MESSAGE_(message.c_str(), ::testing::TestPartResult::kSkip);
        return;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the test failed in the process " << where << " (its output is above)";
}

// Set in the environment of a child that reruns one test with no sanitizer quarantine.
constexpr char kWithoutQuarantine[] = "VORN_TEST_WITHOUT_QUARANTINE";

// Every test starts with no key held. The application keeps the modifiers of the last key event
// it was handed as its keyboard state, and QTest's key click ends on the release of its modifier
// key, which carries that modifier (as the platforms report it): a Ctrl click would leave Ctrl
// held for every later test that reads QGuiApplication::keyboardModifiers(), so that the order
// of the tests changed their outcome.
class ReleaseHeldKeys : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        if (g_app == nullptr || QGuiApplication::keyboardModifiers() == Qt::NoModifier) return;
        QWidget target;
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier);
        QSpontaneKeyEvent::setSpontaneous(&release);
        g_app->notify(&target, &release);
    }
};

}  // namespace

bool RerunWithoutApplication() {
    if (WithoutApplication()) return false;
    RerunAlone(kWithoutApplication, {}, "without an application");
    return true;
}

bool RerunWithoutSanitizerQuarantine() {
#if defined(__SANITIZE_ADDRESS__)
    if (std::getenv(kWithoutQuarantine) != nullptr) return false;
    const char* options = std::getenv("ASAN_OPTIONS");
    std::string asan = "ASAN_OPTIONS=";
    if (options != nullptr && *options != 0) asan += std::string(options) + ":";
    asan += "quarantine_size_mb=0";
    RerunAlone(kWithoutQuarantine, {asan}, "without the sanitizer's quarantine");
    return true;
#else
    return false;
#endif
}

int main(int argc, char** argv) {
    const std::set<int> threadsAtStart = ProcessThreads();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    if (WithoutApplication()) {
        result = RUN_ALL_TESTS();
    } else {
        QApplication app(argc, argv);
        g_app = &app;
        ::testing::UnitTest::GetInstance()->listeners().Append(new ReleaseHeldKeys);
        result = RUN_ALL_TESTS();
        // Deletions that the tests posted run while the application still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        g_app = nullptr;
    }
    // Qt's pooled threads end after the application object has let go of them.
    return StatusOnceThreadsEnded(TestProgramStatus(result), threadsAtStart, ThreadsLeftNote());
}
