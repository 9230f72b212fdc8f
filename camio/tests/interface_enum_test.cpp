// Device interface enumeration through the setup library, against the simulator's drivers.
#include "camio/InterfaceEnum.h"

#include <gtest/gtest.h>

#include <plat/win.h>

#include <string>
#include <vector>

#include "camsim/camsim.h"

namespace {

// Runs EnumDeviceInterfaces against simulated cameras instead of hardware. Each test attaches a
// simulator with its own camera list and compares the returned paths, and the fixture undoes the
// global changes afterwards. This class is the one under which the simulator's USB cameras are
// listed.
constexpr const char* kCameraInterfaceGuid = "{8E4FD20C-48DD-4485-BB71-C5847A8F582B}";

camsim::CameraConfig Camera(camsim::Bus bus, int index) {
    return camsim::DefaultCamera(bus, index);
}

class InterfaceEnumTest : public ::testing::Test {
protected:
    void Attach(const std::vector<camsim::CameraConfig>& cameras) {
        sim_ = std::make_unique<camsim::Simulator>(cameras);
        sim_->Attach();
    }
    // Runs even after a failed assertion, so a library switched off by one test cannot affect the
    // next. The check covers a test that never called Attach.
    void TearDown() override {
        plat::SetBuiltinLibraryAvailable("SetupApi.dll", true);
        if (sim_) sim_->Detach();
    }
    std::unique_ptr<camsim::Simulator> sim_;
};

TEST_F(InterfaceEnumTest, ListsTheUsbCamerasOfTheClassInEnumerationOrder) {
    const auto usb0 = Camera(camsim::Bus::Usb, 0), usb3 = Camera(camsim::Bus::Usb, 3);
    // The board camera sits between the two USB ones to show that it is skipped without ending the
    // list.
    Attach({usb0, Camera(camsim::Bus::Board, 1), usb3});
    EXPECT_EQ(camio::EnumDeviceInterfaces(kCameraInterfaceGuid),
              (std::vector<std::string>{usb0.DevicePath(), usb3.DevicePath()}));
}

TEST_F(InterfaceEnumTest, AnotherClassOrNoCameraListsNothing) {
    Attach({});
    EXPECT_TRUE(camio::EnumDeviceInterfaces(kCameraInterfaceGuid).empty());
    // Each call opens a new device set, so a camera added after Attach is found.
    sim_->AddCamera(Camera(camsim::Bus::Usb, 0));
    EXPECT_EQ(camio::EnumDeviceInterfaces(kCameraInterfaceGuid).size(), 1u);
    EXPECT_TRUE(camio::EnumDeviceInterfaces("{00000000-0000-0000-0000-000000000000}").empty());
}

TEST_F(InterfaceEnumTest, WithoutTheSetupLibraryListsNothing) {
    Attach({Camera(camsim::Bus::Usb, 0)});
    plat::SetBuiltinLibraryAvailable("SetupApi.dll", false);
    EXPECT_TRUE(camio::EnumDeviceInterfaces(kCameraInterfaceGuid).empty());
    // Finding the camera again shows that the empty list came from the missing library.
    plat::SetBuiltinLibraryAvailable("SetupApi.dll", true);
    EXPECT_EQ(camio::EnumDeviceInterfaces(kCameraInterfaceGuid).size(), 1u);
}

}  // namespace
