// The application-shell services the device relies on: installing each interface on its own, the
// neutral ones, and the plain parts' counter, profile path, binning record and frame messages.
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

class CountingSettings : public CPlainAppSettings {
public:
    int GetFactoryMode() override {
        ++asked;
        return 1;
    }
    int asked = 0;
};

// Each interface is installed on its own: installing one leaves the others as they were, and
// the end of its scope restores the one before it.
TEST(AppServicesTest, EachInterfaceIsInstalledOnItsOwn) {
    CAppSettings& neutralSettings = AppSettings();
    CFrameMessenger& neutralMessenger = FrameMessenger();
    CPlainAppServices plain;
    {
        CScopedAppServices all(plain.Parts());
        EXPECT_EQ(&AppSettings(), &plain.settings);
        EXPECT_EQ(&DocumentAccess(), &plain.documents);
        EXPECT_EQ(&FrameMessenger(), &plain.messenger);
        EXPECT_EQ(&MeasureBarState(), &plain.barState);
        EXPECT_EQ(&FrameOperations(), &plain.operations);
        {
            CountingSettings shell;
            CScopedAppService<CAppSettings> one(&shell);
            EXPECT_EQ(&AppSettings(), &shell);
            EXPECT_EQ(AppSettings().GetFactoryMode(), 1);
            EXPECT_EQ(shell.asked, 1);
            EXPECT_EQ(&FrameMessenger(), &plain.messenger);  // the others stay
        }
        EXPECT_EQ(&AppSettings(), &plain.settings);
    }
    EXPECT_EQ(&AppSettings(), &neutralSettings);
    EXPECT_EQ(&FrameMessenger(), &neutralMessenger);
}

// The neutral interfaces keep the modes and counters they are given and answer without a main
// window, a document or a device; without bars the averaging check is the settings' flag.
TEST(AppServicesTest, NeutralInterfacesKeepTheModesAndDoNothingElse) {
    CAppSettings& settings = AppSettings();
    EXPECT_EQ(settings.Device(), nullptr);
    const int scanning = settings.GetScanningMode();
    settings.SetScanningMode(2);
    EXPECT_EQ(AppSettings().GetScanningMode(), 2);
    settings.SetScanningMode(scanning);
    const int averaging = settings.GetAveragingFlag();
    settings.SetAveragingFlag(1);
    EXPECT_EQ(MeasureBarState().UpdateAveraging(), 1);
    settings.SetAveragingFlag(averaging);
    EXPECT_EQ(FrameMessenger().SendFrameMessage(0x2B11, 0, 0), 1);  // not handled
    EXPECT_EQ(FrameMessenger().PostFrameMessage(0x2B11, 0, 0), 0);
    EXPECT_EQ(DocumentAccess().HasCurrentDocument(), 0);
    EXPECT_EQ(DocumentAccess().CurrentDocument(), nullptr);
    float a = 5.0f;
    EXPECT_EQ(FrameOperations().GetTemperatures(&a, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(a, 0.0f);
}

TEST(AppServicesTest, FrameCounterCountsEveryFrameOfConcurrentCallbacks) {
    CPlainMeasureBarState services;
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
    CPlainAppSettings services;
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
    CPlainDocumentAccess services;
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
    CPlainFrameMessenger services;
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
}

}  // namespace
