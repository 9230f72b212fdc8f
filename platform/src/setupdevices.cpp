// The all-classes device list of the "SetupApi.dll" stand-in: devices.ini in the Windows
// directory, their hardware ids and their removal (see plat/setupapi.h).
#include "plat/folders.h"
#include "plat/profile.h"
#include "plat/registry.h"
#include "plat/setupapi.h"
#include "plat_internal.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace plat {
namespace detail {
namespace {

// Turns the sections of devices.ini into a device list behind a handle and answers the C calls
// from it. plat_SetupDiEnumDeviceInfo writes a list position into devInst, and the property and
// removal calls find the device again through that position, so enumeration comes first. Hardware
// ids are served from the list as it was read, while removal reads the file again and deletes the
// section there. The list itself does not change, so positions stay valid when a caller removes
// devices while enumerating. The C functions return 1, or 0 with the last error set.
std::string DevicesFile() { return GetWindowsDirectory() + "/devices.ini"; }

struct Device {
    std::string instance;  // the section name
    // Tells a missing HardwareID key from an empty one: the first makes the property call fail
    // with ERROR_INVALID_DATA, the second gives an empty list of strings.
    bool hasIds = false;
    std::vector<std::string> ids;
};

class DeviceList final : public Object {
public:
    // A device is known to callers by its position here, so entries must not be moved or erased
    // while the handle is in use.
    std::vector<Device> devices;
};

std::shared_ptr<DeviceList> ListOf(Handle set) { return LookupAs<DeviceList>(set); }

// The device a SpDevinfoData names in a list, or nullopt with the last error set.
std::optional<Device> DeviceOf(Handle set, const SpDevinfoData* data) {
    auto list = ListOf(set);
    if (!list) {
        SetLastError(ERROR_INVALID_HANDLE);
        return std::nullopt;
    }
    // devInst comes from the caller and is checked against this list, as it may have been filled
    // from another, longer one.
    if (!data || data->cbSize != sizeof(SpDevinfoData) || data->devInst >= list->devices.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    // Returned as a copy, which stays valid after this function lets go of the list.
    return list->devices[data->devInst];
}

}  // namespace

Handle CreateAllClassesDeviceList() {
    auto list = std::make_shared<DeviceList>();
    const std::string file = DevicesFile();
    // Read once: a list that is there but cannot be read is no empty list.
    const ProfileSnapshot ini(file);
    if (!ini.Readable()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return kInvalidHandle;
    }
    for (const auto& section : ini.Sections()) {
        Device d;
        d.instance = section;
        d.hasIds = ini.HasKey(section, "HardwareID");
        if (d.hasIds) {
            const std::string v = ini.Value(section, "HardwareID", "");
            std::size_t start = 0;
            // Splits at each bar and drops empty parts: "A||B|" gives A and B. The test is <=
            // because a bar at the end leaves start equal to the size, where substr still returns
            // an empty string.
            while (start <= v.size()) {
                const auto bar = v.find('|', start);
                std::string id =
                    v.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
                if (!id.empty()) d.ids.push_back(std::move(id));
                if (bar == std::string::npos) break;
                start = bar + 1;
            }
        }
        list->devices.push_back(std::move(d));
    }
    return InsertHandle(std::move(list));
}

bool IsAllClassesDeviceList(Handle h) { return ListOf(h) != nullptr; }

}  // namespace detail
}  // namespace plat

using plat::Handle;

extern "C" {

int plat_SetupDiEnumDeviceInfo(Handle set, std::uint32_t index, plat::SpDevinfoData* data) {
    auto list = plat::detail::ListOf(set);
    if (!list) {
        plat::SetLastError(plat::ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!data || data->cbSize != sizeof(plat::SpDevinfoData)) {
        plat::SetLastError(1784);  // ERROR_INVALID_USER_BUFFER
        return 0;
    }
    // Callers count up from 0 until this error tells them that the list has ended.
    if (index >= list->devices.size()) {
        plat::SetLastError(plat::ERROR_NO_MORE_ITEMS);
        return 0;
    }
    std::memset(data->classGuid, 0, sizeof data->classGuid);
    // The position serves as the device's identity in later calls; DeviceOf reads it back.
    data->devInst = index;
    data->reserved = 0;
    return 1;
}

int plat_SetupDiGetDeviceRegistryPropertyA(Handle set, plat::SpDevinfoData* data,
                                           std::uint32_t property, std::uint32_t* regType,
                                           unsigned char* buffer, std::uint32_t size,
                                           std::uint32_t* requiredSize) {
    const auto dev = plat::detail::DeviceOf(set, data);
    if (!dev) return 0;
    if (property != plat::SPDRP_HARDWAREID || !dev->hasIds) {
        plat::SetLastError(plat::ERROR_INVALID_DATA);
        return 0;
    }
    // Builds a REG_MULTI_SZ value, each string ended by a zero and the whole by one more: the ids
    // "A" and "BC" take 2 + 3 + 1 = 6 bytes.
    std::string multi;
    for (const auto& id : dev->ids) {
        multi += id;
        multi += '\0';
    }
    multi += '\0';
    if (multi.size() == 1) multi += '\0';  // an empty list still ends with two zeros
    const auto need = static_cast<std::uint32_t>(multi.size());
    // Set before the buffer is checked, so a caller can ask with a null buffer, read the size from
    // the failed call and come back with enough room.
    if (requiredSize) *requiredSize = need;
    if (regType) *regType = plat::REG_MULTI_SZ;
    if (!buffer || size < need) {
        plat::SetLastError(plat::ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, multi.data(), need);
    return 1;
}

int plat_SetupDiCallClassInstaller(std::uint32_t function, Handle set, plat::SpDevinfoData* data) {
    const auto dev = plat::detail::DeviceOf(set, data);
    if (!dev) return 0;
    if (function != plat::DIF_REMOVE) {
        plat::SetLastError(plat::ERROR_NOT_SUPPORTED);
        return 0;
    }
    const std::string file = plat::detail::DevicesFile();
    const plat::ProfileSnapshot ini(file);
    if (!ini.Readable()) {
        plat::SetLastError(plat::ERROR_ACCESS_DENIED);
        return 0;
    }
    // The list may be older than the file: removing the same device a second time ends here.
    if (!ini.HasSection(dev->instance)) {
        plat::SetLastError(plat::ERROR_NO_SUCH_DEVINST);
        return 0;
    }
    // An entry with RemoveFails=1 acts as a device that refuses to be removed.
    if (ini.Value(dev->instance, "RemoveFails", "0") == "1") {
        plat::SetLastError(plat::ERROR_ACCESS_DENIED);
        return 0;
    }
    // Cleared first so that a failed write that set no error of its own can be recognised and
    // reported as ERROR_GEN_FAILURE, not as a failure with a success code.
    plat::SetLastError(plat::ERROR_SUCCESS);
    // A null key name deletes the whole section, not a single value.
    if (!plat::WritePrivateProfileString(dev->instance.c_str(), nullptr, nullptr, file.c_str())) {
        if (plat::GetLastError() == plat::ERROR_SUCCESS)
            plat::SetLastError(plat::ERROR_GEN_FAILURE);
        return 0;
    }
    return 1;
}

}  // extern "C"
