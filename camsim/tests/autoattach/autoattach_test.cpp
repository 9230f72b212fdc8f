// A program that links only the platform gets the simulator on its first device call.
#include "plat/win.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

// The tests list USB cameras under this interface class, while board cameras are opened by device
// path.
constexpr const char* kGuid = "{8E4FD20C-48DD-4485-BB71-C5847A8F582B}";

// mkstemp fills in the X's in place, so tmpl holds the unique path afterwards. The descriptor is
// closed because the stream reopens the file by name. The caller removes the file.
std::string WriteIni(const std::string& text) {
    char tmpl[] = "/tmp/camsim_auto_XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    std::ofstream(tmpl, std::ios::binary) << text;
    return tmpl;
}

}  // namespace

TEST(AutoAttach, NoneKeepsTheSimulatorAway) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The body runs in a child process, so its environment change and any simulator it attaches
    // end with it; the exit code carries the result.
    EXPECT_EXIT(
        {
            setenv("VORN_CAMSIM", "none", 1);
            bool empty = plat::EnumerateDeviceInterfaces(kGuid).empty() &&
                         plat::OpenDevicePath("\\\\.\\brenhold_0") == plat::kInvalidHandle;
            std::exit(empty ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(AutoAttach, DefaultIsOneUsbCamera) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("VORN_CAMSIM");
            auto paths = plat::EnumerateDeviceInterfaces(kGuid);
            std::exit(paths.size() == 1 && paths[0].find("#usb0#") != std::string::npos ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(AutoAttach, FirstDeviceCallAttachesTheConfiguredCameras) {
    const std::string ini = WriteIni("[usb2]\n[board4]\ndriver_version = 0x0321\n");
    setenv("VORN_CAMSIM", ini.c_str(), 1);
    // The variable must be set by now, since this is the first device call in this process.
    plat::Handle h = plat::OpenDevicePath("\\\\.\\brenhold_4");
    ASSERT_TRUE(plat::IsValid(h)) << plat::GetLastError();
    std::uint8_t reply[28] = {};
    std::uint32_t n = 0;
    ASSERT_TRUE(plat::DeviceIoControl(h, 0x22000F, nullptr, 0, reply, sizeof reply, &n));
    EXPECT_EQ(n, 28u);
    // The version comes low byte first: 21 03 reads as 0x0321.
    EXPECT_EQ(reply[16] | reply[17] << 8, 0x0321);
    plat::CloseHandle(h);
    auto paths = plat::EnumerateDeviceInterfaces(kGuid);
    // Two cameras are configured, but board4 is not listed under this class.
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_NE(paths[0].find("#usb2#"), std::string::npos);
    std::remove(ini.c_str());
    unsetenv("VORN_CAMSIM");
}
