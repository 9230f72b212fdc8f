// The application-shell services the device relies on: installing a shell's own services and the
// plain services' profile path.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

#include "test_support.h"

#include "AppServices.h"
#include "PlainAppServices.h"
#include "test_application.h"

namespace {

class CountingServices : public CPlainAppServices {
public:
    int GetFactoryMode() override {
        ++asked;
        return 1;
    }
    int asked = 0;
};

TEST(AppServicesTest, InstalledServicesAnswerUntilTheScopeEnds) {
    CAppServices& plain = AppServices();
    {
        CountingServices shell;
        CScopedAppServices scope(&shell);
        EXPECT_EQ(&AppServices(), &shell);
        EXPECT_EQ(AppServices().GetFactoryMode(), 1);
        EXPECT_EQ(shell.asked, 1);
    }
    EXPECT_EQ(&AppServices(), &plain);
}

TEST(AppServicesTest, FrameCounterCountsEveryFrameOfConcurrentCallbacks) {
    CPlainAppServices services;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&services] {
            for (int i = 0; i < 1000; ++i) services.IncrementFrameCounter();
        });
    for (std::thread& w : workers) w.join();
    EXPECT_EQ(services.GetFrameCounter(), 4000);
    services.SetFrameCounter(0);  // the Acquire and Monitor commands start again
    EXPECT_EQ(services.IncrementFrameCounter(), 1);
}

TEST(AppServicesTest, ProfilePathIsInTheWindowsFolder) {
    CTempFolders folders("device");
    CPlainAppServices services;
    std::string path;
    EXPECT_EQ(services.GetProfilePath(path), 1);
    EXPECT_EQ(path, std::string(std::getenv("VORN_WINDIR")) + "/Vorn-USBWin.ini");
    services.profileFileName = "Other.ini";
    services.GetProfilePath(path);
    EXPECT_EQ(path, std::string(std::getenv("VORN_WINDIR")) + "/Other.ini");
}

}  // namespace

namespace {

TEST(AppServicesTest, BinningRecordNeedsACurrentDocument) {
    CPlainAppServices services;
    tagBINNING_FORMAT_INFO record;
    record.pixelChoice = 4;
    EXPECT_EQ(services.SetDocBinningFormat(record), 0);
    tagBINNING_FORMAT_INFO out;
    out.pixelChoice = 2;
    EXPECT_EQ(services.GetDocBinningFormat(&out), 0);
    EXPECT_EQ(out.pixelChoice, 2);  // untouched
    EXPECT_EQ(services.docBinning.pixelChoice, 1);

    services.hasDocument = 1;
    EXPECT_EQ(services.HasCurrentDocument(), 1);
    EXPECT_EQ(services.SetDocBinningFormat(record), 1);
    EXPECT_EQ(services.GetDocBinningFormat(&out), 1);
    EXPECT_EQ(out.pixelChoice, 4);
}

// Frame messages: without a main window nothing is delivered; on the user-interface thread the
// handler answers directly; from a worker the send blocks until the user-interface thread has
// run the handler.
TEST(AppServicesTest, FrameMessagesReachTheHandlerOnTheUserInterfaceThread) {
    QCoreApplication& app = TestApplication();
    CPlainAppServices services;
    EXPECT_EQ(services.SendFrameMessage(0x2B11, 1, 2), 1);  // no main window: not handled
    EXPECT_TRUE(services.frameMessages.empty());

    services.mainWindow = 1;
    std::atomic<int> handledOffUiThread{0};
    services.frameHandler = [&](unsigned int msg, std::uintptr_t wParam, std::intptr_t) {
        if (QThread::currentThread() != app.thread()) handledOffUiThread++;
        return msg == 0x2B11 ? static_cast<std::intptr_t>(wParam) : 0;
    };
    EXPECT_EQ(services.SendFrameMessage(0x2B11, 7, 3), 7);

    std::atomic<bool> done{false};
    std::intptr_t workerAnswer = -1;
    std::thread worker([&] {
        workerAnswer = services.SendFrameMessage(0x2B11, 5, 4);
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(workerAnswer, 5);
    EXPECT_EQ(handledOffUiThread, 0);
    ASSERT_EQ(services.frameMessages.size(), 2u);
    EXPECT_EQ(services.frameMessages[0].sentFromUiThread, 1);
    EXPECT_EQ(services.frameMessages[1].sentFromUiThread, 0);
    EXPECT_EQ(services.frameMessages[1].wParam, 5u);
    EXPECT_EQ(services.frameMessages[1].lParam, 4);
    EXPECT_EQ(services.Device(), nullptr);
}

}  // namespace
