// Device drivers, device I/O control, interface enumeration and the SetupApi stand-in.
#include "plat/win.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace devices_test {
using namespace plat;

namespace {

// Kept in upper case because FakeDriver raises the GUID it is asked about to upper case and then
// compares exactly.
constexpr const char* kGuid = "{8E4FD20C-48DD-4485-BB71-C5847A8F582B}";

// An open file of the fake driver. It reports its own destruction through closed_, which points
// into the FakeDriver, so the driver has to outlive the files it opened.
struct FakeFile : DeviceFile {
    explicit FakeFile(bool* closed) : closed_(closed) {}
    ~FakeFile() override { *closed_ = true; }
    bool Control(std::uint32_t code, const void* in, std::uint32_t inLen, void* out,
                 std::uint32_t outLen, std::uint32_t* returned, std::uint32_t* error) override {
        if (code == 0xBAD) {
            *error = ERROR_IO_DEVICE;
            return false;
        }
        // Echo the input reversed, after the code.
        auto* o = static_cast<std::uint8_t*>(out);
        std::memcpy(o, &code, 4);
        const auto* i = static_cast<const std::uint8_t*>(in);
        // The input goes in backwards from offset 4 and stops at the end of out: 1, 2, 3 becomes
        // 3, 2, 1 at offsets 4 to 6. With inLen 0 the loop body does not run, so a null input is
        // not read.
        for (std::uint32_t k = 0; k < inLen && 4 + k < outLen; ++k) o[4 + k] = i[inLen - 1 - k];
        *returned = 4 + inLen;
        return true;
    }
    bool* closed_;
};

struct FakeDriver : DeviceDriver {
    std::vector<std::string> paths;
    bool closed = false;
    // ERROR_FILE_NOT_FOUND here means that no failure is injected and known paths open normally.
    // Any other value is what Open reports for a known path; unknown paths get
    // ERROR_FILE_NOT_FOUND either way.
    std::uint32_t openError = ERROR_FILE_NOT_FOUND;
    std::unique_ptr<DeviceFile> Open(const std::string& path, std::uint32_t* error) override {
        for (auto& p : paths)
            if (p == path) {
                if (openError != ERROR_FILE_NOT_FOUND) {
                    *error = openError;
                    return nullptr;
                }
                return std::make_unique<FakeFile>(&closed);
            }
        *error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    std::vector<std::string> InterfacePaths(const std::string& guid) override {
        std::string g = guid;
        for (auto& c : g) c = static_cast<char>(toupper(c));
        return g == kGuid ? paths : std::vector<std::string>{};
    }
};

class Devices : public ::testing::Test {
protected:
    void SetUp() override {
        SetSimulatorAutoAttach(false);
        driver = std::make_shared<FakeDriver>();
        driver->paths = {"\\\\?\\usb#a", "\\\\?\\usb#bb"};
        token = RegisterDeviceDriver(driver);
    }
    void TearDown() override {
        UnregisterDeviceDriver(token);
        // These switches live outside the fixture, so they are put back here, where it happens
        // even if an assertion ends the test early.
        SetBuiltinLibraryAvailable("SetupApi.dll", true);
        SetBuiltinLibraryAvailable("SetupDiGetDeviceInterfaceDetailA", true);
    }
    std::shared_ptr<FakeDriver> driver;
    int token = 0;
};

}  // namespace

TEST_F(Devices, OpenControlAndCloseReachTheDriver) {
    Handle h = OpenDevicePath("\\\\?\\usb#a");
    ASSERT_TRUE(IsValid(h));
    std::uint8_t in[3] = {1, 2, 3}, out[16] = {};
    std::uint32_t n = 0;
    // On a little-endian machine the code 0x220007 is stored as 07 00 22 00, which gives out[0]
    // and out[2]; the reversed input follows. The 7 bytes returned are 4 for the code and 3 for
    // the input.
    ASSERT_TRUE(DeviceIoControl(h, 0x220007, in, 3, out, sizeof out, &n));
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(out[0], 0x07);
    EXPECT_EQ(out[2], 0x22);
    EXPECT_EQ(out[4], 3);
    EXPECT_EQ(out[6], 1);
    EXPECT_FALSE(DeviceIoControl(h, 0xBAD, nullptr, 0, out, sizeof out, &n));
    EXPECT_EQ(GetLastError(), ERROR_IO_DEVICE);
    EXPECT_FALSE(driver->closed);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_TRUE(driver->closed);
    // FakeFile does not set ERROR_INVALID_HANDLE, so this error comes from the handle check and
    // not from the driver.
    EXPECT_FALSE(DeviceIoControl(h, 0x220007, nullptr, 0, out, sizeof out, &n));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Devices, OpenFailuresCarryTheDriversError) {
    EXPECT_EQ(OpenDevicePath("\\\\.\\nothing"), kInvalidHandle);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    driver->openError = ERROR_SHARING_VIOLATION;
    EXPECT_EQ(OpenDevicePath("\\\\?\\usb#a"), kInvalidHandle);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
}

TEST_F(Devices, OtherHandleKindsAreNotDevices) {
    Handle e = CreateEvent(false, false);
    std::uint32_t n = 0;
    std::uint8_t out[4];
    EXPECT_FALSE(DeviceIoControl(e, 0x220007, nullptr, 0, out, 4, &n));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(e);
}

TEST_F(Devices, OpenHandleOutlivesItsDriversRegistration) {
    Handle h = OpenDevicePath("\\\\?\\usb#bb");
    ASSERT_TRUE(IsValid(h));
    // Unregistering stops new opens, but the open handle keeps its FakeFile and still answers.
    UnregisterDeviceDriver(token);
    std::uint8_t out[8];
    std::uint32_t n = 0;
    EXPECT_TRUE(DeviceIoControl(h, 1, nullptr, 0, out, sizeof out, &n));
    EXPECT_EQ(OpenDevicePath("\\\\?\\usb#bb"), kInvalidHandle);
    CloseHandle(h);
    // TearDown unregisters token, so the test leaves it naming a live registration again.
    token = RegisterDeviceDriver(driver);
}

TEST_F(Devices, EnumerationMatchesTheGuidCaseInsensitively) {
    EXPECT_EQ(EnumerateDeviceInterfaces("{8e4fd20c-48dd-4485-bb71-c5847a8f582b}"), driver->paths);
    EXPECT_TRUE(EnumerateDeviceInterfaces("{00000000-0000-0000-0000-000000000000}").empty());
}

namespace {

using GetClassDevs = Handle (*)(const char*, const char*, void*, std::uint32_t);
using EnumInterfaces = int (*)(Handle, void*, const char*, std::uint32_t, SpDeviceInterfaceData*);
using GetDetail = int (*)(Handle, SpDeviceInterfaceData*, SpDeviceInterfaceDetailData*,
                          std::uint32_t, std::uint32_t*, void*);
using DestroyList = int (*)(Handle);

// The caller's load-and-bind path: load by name, bind four entry points by name, walk the set.
std::vector<std::string> EnumerateThroughSetupApi() {
    void* lib = LoadLibrary("SetupApi.dll");
    // The bracketed strings tell the callers which step failed, so that a failure can't be taken
    // for an empty list of paths.
    if (!lib) return {"<no library>"};
    auto getClassDevs = reinterpret_cast<GetClassDevs>(GetProcAddress(lib, "SetupDiGetClassDevsA"));
    auto enumIf =
        reinterpret_cast<EnumInterfaces>(GetProcAddress(lib, "SetupDiEnumDeviceInterfaces"));
    auto detail =
        reinterpret_cast<GetDetail>(GetProcAddress(lib, "SetupDiGetDeviceInterfaceDetailA"));
    auto destroy =
        reinterpret_cast<DestroyList>(GetProcAddress(lib, "SetupDiDestroyDeviceInfoList"));
    if (!getClassDevs || !enumIf || !detail || !destroy) {
        FreeLibrary(lib);
        return {"<no entry>"};
    }
    std::vector<std::string> paths;
    Handle set = getClassDevs(kGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    // The loop has no bound of its own; it runs until enumIf refuses an index, and for two paths
    // that is i = 2.
    for (std::uint32_t i = 0;; ++i) {
        SpDeviceInterfaceData data{sizeof(SpDeviceInterfaceData), 0, 0};
        if (!enumIf(set, nullptr, kGuid, i, &data)) {
            EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
            break;
        }
        std::uint32_t need = 0;
        EXPECT_FALSE(detail(set, &data, nullptr, 0, &need, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        // A size of 0 would leave buf empty and make need - 1 wrap to 0xFFFFFFFF, so the walk
        // stops.
        if (need == 0) break;
        std::vector<std::uint8_t> buf(need);
        auto* d = reinterpret_cast<SpDeviceInterfaceDetailData*>(buf.data());
        // cbSize covers the fixed part of the structure, not the buffer: 4 bytes for itself and 1
        // for the first character of the path. That is also why the text is read from offset 4
        // below.
        d->cbSize = 5;
        EXPECT_FALSE(detail(set, &data, d, need - 1, nullptr, nullptr));  // one byte short
        if (detail(set, &data, d, need, nullptr, nullptr))
            paths.emplace_back(reinterpret_cast<const char*>(buf.data()) + 4);
    }
    EXPECT_TRUE(destroy(set));
    EXPECT_FALSE(destroy(set));
    FreeLibrary(lib);
    return paths;
}

}  // namespace

TEST_F(Devices, SetupApiStandInListsTheInterfacePaths) {
    EXPECT_EQ(EnumerateThroughSetupApi(), driver->paths);
}

TEST_F(Devices, SetupApiStandInRefusesAWrongStructureSize) {
    void* lib = LoadLibrary("setupapi");
    auto getClassDevs = reinterpret_cast<GetClassDevs>(GetProcAddress(lib, "SetupDiGetClassDevsA"));
    auto enumIf =
        reinterpret_cast<EnumInterfaces>(GetProcAddress(lib, "SetupDiEnumDeviceInterfaces"));
    Handle set = getClassDevs(kGuid, nullptr, nullptr, 0x12);
    // cbSize is 0 where the walk above passes the real size; index 0 exists, so the size is the
    // reason for the refusal.
    SpDeviceInterfaceData data{0, 0, 0};
    EXPECT_FALSE(enumIf(set, nullptr, kGuid, 0, &data));
    EXPECT_EQ(GetLastError(), 1784u);
    CloseHandle(set);
}

TEST_F(Devices, SetupApiStandInCanBeMissingOrLackAnEntryPoint) {
    SetBuiltinLibraryAvailable("SetupApi.dll", false);
    EXPECT_EQ(LoadLibrary("SetupApi.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(EnumerateThroughSetupApi(), std::vector<std::string>{"<no library>"});
    // The library has to be back before the entry point is hidden, or the walk would stop at the
    // load and not get as far as the entry points.
    SetBuiltinLibraryAvailable("SetupApi.dll", true);
    SetBuiltinLibraryAvailable("SetupDiGetDeviceInterfaceDetailA", false);
    void* lib = LoadLibrary("SetupApi.dll");
    EXPECT_EQ(GetProcAddress(lib, "SetupDiGetDeviceInterfaceDetailA"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(EnumerateThroughSetupApi(), std::vector<std::string>{"<no entry>"});
}

TEST(Kernel32, OpenVxDHandleTagsAnEventForADriver) {
    void* k = LoadLibrary("KERNEL32");
    ASSERT_NE(k, nullptr);
    auto open = reinterpret_cast<std::uint32_t (*)(Handle)>(GetProcAddress(k, "OpenVxDHandle"));
    ASSERT_NE(open, nullptr);
    Handle e = CreateEvent(false, false);
    // The tagged value must differ from the plain handle, which lets VxdHandleToEvent turn it back
    // into e and answer 0 for e itself.
    const std::uint32_t vxd = open(e);
    EXPECT_NE(vxd, 0u);
    EXPECT_NE(vxd, e);
    EXPECT_EQ(VxdHandleToEvent(vxd), e);
    EXPECT_EQ(VxdHandleToEvent(e), 0u);  // a plain handle is no VxD value
    EXPECT_EQ(open(0), 0u);
    CloseHandle(e);
    // The handle is checked on the call itself: the same e that got a value before is refused once
    // closed.
    EXPECT_EQ(open(e), 0u);  // closed
}

}  // namespace devices_test
