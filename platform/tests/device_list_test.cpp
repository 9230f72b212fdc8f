// The all-classes device list of the SetupApi stand-in, reached by name as callers reach it.
#include "plat/setupapi.h"

#include "plat/profile.h"
#include "plat/registry.h"
#include "temp_windir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace device_list_test {
using namespace plat;

namespace {

using GetClassDevsFn = Handle (*)(const char*, const char*, void*, std::uint32_t);
using EnumDeviceInfoFn = int (*)(Handle, std::uint32_t, SpDevinfoData*);
using GetPropertyFn = int (*)(Handle, SpDevinfoData*, std::uint32_t, std::uint32_t*, unsigned char*,
                              std::uint32_t, std::uint32_t*);
using CallClassInstallerFn = int (*)(std::uint32_t, Handle, SpDevinfoData*);
using DestroyFn = int (*)(Handle);

// The constructor binds the entry points without checking them, so a name that fails to resolve
// leaves a null pointer behind. The first test asserts all five before it calls any.
struct SetupApi {
    SetupApi() {
        lib = LoadLibrary("setupapi.dll");
        getClassDevs =
            reinterpret_cast<GetClassDevsFn>(GetProcAddress(lib, "SetupDiGetClassDevsA"));
        enumInfo = reinterpret_cast<EnumDeviceInfoFn>(GetProcAddress(lib, "SetupDiEnumDeviceInfo"));
        property = reinterpret_cast<GetPropertyFn>(
            GetProcAddress(lib, "SetupDiGetDeviceRegistryPropertyA"));
        callInstaller = reinterpret_cast<CallClassInstallerFn>(
            GetProcAddress(lib, "SetupDiCallClassInstaller"));
        destroy = reinterpret_cast<DestroyFn>(GetProcAddress(lib, "SetupDiDestroyDeviceInfoList"));
    }
    void* lib;
    GetClassDevsFn getClassDevs;
    EnumDeviceInfoFn enumInfo;
    GetPropertyFn property;
    CallClassInstallerFn callInstaller;
    DestroyFn destroy;
};

// The tests address these sections by index, so their order matters: 0 has two hardware ids split
// by a bar, 1 has RemoveFails=1 and so refuses removal, and 2 has no HardwareID. A section added
// or moved here shifts those indexes and the expected list of survivors.
const char kDevices[] =
    "[USB\\ROOT_HUB\\1]\r\nHardwareID=USB\\ROOT_HUB|USB\\OTHER\r\n"
    "[USB\\VID_FFFF&PID_3400\\1]\r\nHardwareID=usb\\vid_ffff&pid_3400\r\nRemoveFails=1\r\n"
    "[ROOT\\LEGACY\\0000]\r\nDescription=no id\r\n";

}  // namespace

TEST(DeviceList, SnapshotInFileOrderWithHardwareIdLists) {
    TempWinDir win;
    TempWinDir::Write(win / "devices.ini", kDevices);
    SetupApi api;
    ASSERT_TRUE(api.getClassDevs && api.enumInfo && api.property && api.callInstaller &&
                api.destroy);
    const Handle set = api.getClassDevs(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
    ASSERT_TRUE(IsValid(set));
    SpDevinfoData data{};
    data.cbSize = sizeof data;

    ASSERT_EQ(api.enumInfo(set, 0, &data), 1);
    std::uint32_t need = 0, type = 0;
    // A null buffer of size 0 only asks for the size: the call fails, yet need comes back with the
    // bytes required.
    EXPECT_EQ(api.property(set, &data, SPDRP_HARDWAREID, &type, nullptr, 0, &need), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The length is given because a string built from the literal alone would stop at the first
    // NUL. It adds up as 12 + 1 for the first id, 9 + 1 for the second, and 1 for the NUL that
    // ends the list.
    const std::string want("USB\\ROOT_HUB\0USB\\OTHER\0\0", 24);
    EXPECT_EQ(need, want.size());
    std::vector<unsigned char> buf(need);
    ASSERT_EQ(api.property(set, &data, SPDRP_HARDWAREID, &type, buf.data(), need, &need), 1);
    EXPECT_EQ(type, REG_MULTI_SZ);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), want);

    // Section 2 has no HardwareID, and buf still holds 24 bytes, so the failure is about the
    // missing value and not about room.
    ASSERT_EQ(api.enumInfo(set, 2, &data), 1);
    EXPECT_EQ(api.property(set, &data, SPDRP_HARDWAREID, &type, buf.data(), need, &need), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    EXPECT_EQ(api.enumInfo(set, 3, &data), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    data.cbSize = 4;
    EXPECT_EQ(api.enumInfo(set, 0, &data), 0);
    EXPECT_EQ(api.destroy(set), 1);
    EXPECT_EQ(api.destroy(set), 0);
}

TEST(DeviceList, RemovalDeletesTheSectionUnlessItIsMadeToFail) {
    TempWinDir win;
    TempWinDir::Write(win / "devices.ini", kDevices);
    SetupApi api;
    const Handle set = api.getClassDevs(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
    SpDevinfoData data{};
    data.cbSize = sizeof data;
    ASSERT_EQ(api.enumInfo(set, 1, &data), 1);
    EXPECT_EQ(api.callInstaller(DIF_REMOVE, set, &data), 0);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ASSERT_EQ(api.enumInfo(set, 0, &data), 1);
    EXPECT_EQ(api.callInstaller(DIF_REMOVE, set, &data), 1);
    // data still describes the device just removed, so a repeat has to report that the device is
    // gone rather than succeed twice.
    EXPECT_EQ(api.callInstaller(DIF_REMOVE, set, &data), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_DEVINST);
    // The file itself is read back, which shows that the refused removal left its section alone
    // and that the rest kept their order.
    const auto left = ListProfileSections(win / "devices.ini");
    EXPECT_EQ(left, (std::vector<std::string>{"USB\\VID_FFFF&PID_3400\\1", "ROOT\\LEGACY\\0000"}));
    api.destroy(set);
}

// A device list that is there but cannot be read is an error, not a system without devices; a
// missing one is the empty list.
TEST(DeviceList, AnUnreadableListIsAnError) {
    // make puts something at the path of devices.ini, or nothing, and valid says whether a set
    // should come back. The pipe has no writer, so an ordinary blocking open for reading would
    // hang here instead of failing.
    struct Case {
        const char* name;
        void (*make)(const std::string& path);
        bool valid;
    } cases[] = {
        {"missing", [](const std::string&) {}, true},
        {"folder", [](const std::string& p) { std::filesystem::create_directory(p); }, false},
        {"named pipe", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, false},
    };
    SetupApi api;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempWinDir win;
        c.make(win / "devices.ini");
        // Both failing cases expect the same code. Without this reset, the pipe case could pass on
        // the value left by the folder case.
        SetLastError(ERROR_SUCCESS);
        const Handle set = api.getClassDevs(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
        EXPECT_EQ(IsValid(set), c.valid);
        if (!c.valid) {
            EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
            continue;
        }
        SpDevinfoData data{};
        data.cbSize = sizeof data;
        EXPECT_EQ(api.enumInfo(set, 0, &data), 0);
        api.destroy(set);
    }
}

}  // namespace device_list_test
