// The application-shell services the device relies on: installing a shell's own services and the
// plain services' profile path.
#include <gtest/gtest.h>

#include "AppServices.h"
#include "device_fixture.h"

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
