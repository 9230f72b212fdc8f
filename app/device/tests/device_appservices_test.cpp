// The application-shell services the device relies on: installing a shell's own services and the
// plain services' profile path.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "AppServices.h"
#include "device_fixture.h"

namespace {

// Answers a fixed 1 and counts the calls, which shows that a request really reached this object
// and not the plain services.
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
        // Declared after shell and therefore destroyed before it, so the installed pointer is
        // withdrawn while shell still exists. The inner block ends both before the last check.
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
            // Four threads with 1000 steps each must give 4000. An increment that is not atomic
            // could lose steps and end lower.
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
    // VORN_WINDIR has to be set while this runs: getenv returns null for an unset variable, and a
    // std::string cannot be built from null.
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
    // The values 4, 2 and 1 for record, output and stored default all differ, so each check shows
    // which of them was or was not written. Without a document nothing is copied in either
    // direction.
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

}  // namespace
