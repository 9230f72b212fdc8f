// Device drivers, device paths, device I/O control, device interface enumeration and the
// "SetupApi.dll" stand-in's entry points.
#include "plat/folders.h"
#include "plat/setupapi.h"
#include "plat_internal.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace plat {
namespace detail {

namespace {

// Keeps the process's list of device drivers and serves it through device handles and the SetupApi
// entry points. OpenDevicePath and EnumerateDeviceInterfaces first let EnsureSimulator attach a
// simulator library, then ask a copy of the driver list in order of registration. An opened device
// becomes a handle, through which DeviceIoControl reaches the driver's file. The SetupDi functions
// build on one another: creating a set collects the paths, enumeration hands out an index, the
// detail call turns that index into a path, and destroying the set comes last. One mutex guards
// the driver list and the simulator switch.
struct Registry {
    std::mutex mutex;
    std::vector<std::pair<int, std::shared_ptr<DeviceDriver>>> drivers;
    int nextToken = 1;
    bool everRegistered = false;
};

Registry& registry() {
    // Never deleted, so drivers can still be unregistered while static objects are being destroyed
    // at exit.
    static Registry* r = new Registry;
    return *r;
}

// Copies the shared pointers under the lock and returns them, so callers run driver code without
// holding it. A driver unregistered meanwhile stays alive until the copy is gone.
std::vector<std::shared_ptr<DeviceDriver>> Drivers() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::shared_ptr<DeviceDriver>> v;
    for (auto& d : r.drivers) v.push_back(d.second);
    return v;
}

class DeviceObject final : public Object {
public:
    // The file must not be null, as Closing and DeviceIoControl use it unchecked; OpenDevicePath
    // makes this object only after testing it.
    explicit DeviceObject(std::unique_ptr<DeviceFile> f) : file(std::move(f)) {}
    void Closing() override { file->Close(); }
    std::unique_ptr<DeviceFile> file;
};

// A device information set of the SetupApi stand-in: the paths present when it was made.
class DeviceInfoSet final : public Object {
public:
    std::vector<std::string> paths;
};

// Spent by the first attempt, whatever its outcome: a missing library is not looked for again.
std::once_flag g_simOnce;
bool g_simAllowed = true;

}  // namespace

void EnsureSimulator() {
    {
        // The lock ends with this block, before the library is loaded. RegisterDeviceDriver takes
        // the same mutex, so an attach function that registers drivers would otherwise deadlock.
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        // everRegistered stays true after the last driver leaves, so a program that once
        // registered its own driver does not get the simulator later.
        if (r.everRegistered || !g_simAllowed) return;
    }
    std::call_once(g_simOnce, [] {
        const char* env = std::getenv("VORN_CAMSIM");
        if (env && Lower(env) == "none") return;
        std::string local = GetProgramDirectory() + "/libvorncamsim.so";
        void* lib = dlopen(local.c_str(), RTLD_NOW | RTLD_GLOBAL);
        // A bare name makes the loader search its usual library folders, after the program's own
        // folder has failed.
        if (!lib) lib = dlopen("libvorncamsim.so", RTLD_NOW | RTLD_GLOBAL);
        if (!lib) return;
        using AttachFn = int (*)();
        auto fn = reinterpret_cast<AttachFn>(dlsym(lib, "vorn_camsim_attach_default"));
        if (fn) fn();
        // The library stays loaded for the life of the process: its drivers are registered.
    });
}

}  // namespace detail

// Matters only until the simulator is attached; drivers already registered stay.
void SetSimulatorAutoAttach(bool allowed) {
    std::lock_guard lock(detail::registry().mutex);
    detail::g_simAllowed = allowed;
}

int RegisterDeviceDriver(std::shared_ptr<DeviceDriver> driver) {
    auto& r = detail::registry();
    std::lock_guard lock(r.mutex);
    r.everRegistered = true;
    // Tokens count up from 1 and are not reused after a driver leaves, so an old token cannot
    // remove a newer driver.
    int token = r.nextToken++;
    r.drivers.emplace_back(token, std::move(driver));
    return token;
}

void UnregisterDeviceDriver(int token) {
    auto& r = detail::registry();
    std::shared_ptr<DeviceDriver> keep;  // released outside the lock
    // Locals are destroyed in reverse order, so this lock goes before `keep` does. A driver whose
    // destructor calls back into the registry therefore does not deadlock. An unknown token
    // changes nothing.
    std::lock_guard lock(r.mutex);
    for (auto it = r.drivers.begin(); it != r.drivers.end(); ++it) {
        if (it->first == token) {
            keep = std::move(it->second);
            r.drivers.erase(it);
            break;
        }
    }
}

Handle OpenDevicePath(const std::string& path) {
    detail::EnsureSimulator();
    for (auto& d : detail::Drivers()) {
        // Set afresh for each driver: left at this value it means the path is not that driver's,
        // and the next one is asked. Any other error ends the search, as the driver knew the path
        // but could not open it.
        std::uint32_t err = ERROR_FILE_NOT_FOUND;
        auto file = d->Open(path, &err);
        if (file) {
            SetLastError(ERROR_SUCCESS);
            return detail::InsertHandle(std::make_shared<detail::DeviceObject>(std::move(file)));
        }
        if (err != ERROR_FILE_NOT_FOUND) {
            SetLastError(err);
            return kInvalidHandle;
        }
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return kInvalidHandle;
}

bool DeviceIoControl(Handle h, std::uint32_t code, const void* in, std::uint32_t inLen, void* out,
                     std::uint32_t outLen, std::uint32_t* returned) {
    auto dev = detail::LookupAs<detail::DeviceObject>(h);
    // Cleared before the handle is checked, so a call on a bad handle reports 0 bytes too.
    if (returned) *returned = 0;
    if (!dev) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    std::uint32_t count = 0;
    std::uint32_t err = ERROR_SUCCESS;
    bool ok = dev->file->Control(code, in, inLen, out, outLen, &count, &err);
    if (returned) *returned = count;
    if (!ok) {
        // A driver that fails without naming a cause must not leave ERROR_SUCCESS as the reason.
        SetLastError(err == ERROR_SUCCESS ? ERROR_GEN_FAILURE : err);
        return false;
    }
    return true;
}

std::vector<std::string> EnumerateDeviceInterfaces(const std::string& guid) {
    detail::EnsureSimulator();
    std::vector<std::string> all;
    for (auto& d : detail::Drivers()) {
        auto paths = d->InterfacePaths(guid);
        all.insert(all.end(), paths.begin(), paths.end());
    }
    return all;
}

}  // namespace plat

// ---------------------------------------------------------------------------------------------
// "SetupApi.dll" entry points, reached through GetProcAddress.

using plat::Handle;

extern "C" {

Handle plat_SetupDiGetClassDevsA(const char* guid, const char* /*enumerator*/, void* /*parent*/,
                                 std::uint32_t flags) {
    // Tested before the guid, which may therefore be null for a list of all classes.
    if (flags & plat::DIGCF_ALLCLASSES) return plat::detail::CreateAllClassesDeviceList();
    if (!guid || !(flags & plat::DIGCF_DEVICEINTERFACE)) {
        plat::SetLastError(plat::ERROR_INVALID_PARAMETER);
        return plat::kInvalidHandle;
    }
    auto set = std::make_shared<plat::detail::DeviceInfoSet>();
    // The paths are fixed here, so indexes into the set stay valid when drivers come or go. With
    // no devices the set is empty but still a valid handle.
    set->paths = plat::EnumerateDeviceInterfaces(guid);
    return plat::detail::InsertHandle(std::move(set));
}

int plat_SetupDiEnumDeviceInterfaces(Handle set, void* /*devInfo*/, const char* /*guid*/,
                                     std::uint32_t index, plat::SpDeviceInterfaceData* data) {
    auto s = plat::detail::LookupAs<plat::detail::DeviceInfoSet>(set);
    if (!s) {
        plat::SetLastError(plat::ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!data || data->cbSize != sizeof(plat::SpDeviceInterfaceData)) {
        plat::SetLastError(1784);  // ERROR_INVALID_USER_BUFFER
        return 0;
    }
    // Callers count up from 0 until this error: a set of two paths answers 0 and 1 and stops at 2.
    if (index >= s->paths.size()) {
        plat::SetLastError(plat::ERROR_NO_MORE_ITEMS);
        return 0;
    }
    // The index is what links this record to its path; the detail call reads it back.
    data->index = index;
    data->flags = 1;  // active
    return 1;
}

int plat_SetupDiGetDeviceInterfaceDetailA(Handle set, plat::SpDeviceInterfaceData* data,
                                          plat::SpDeviceInterfaceDetailData* detail,
                                          std::uint32_t detailSize, std::uint32_t* requiredSize,
                                          void* /*devInfo*/) {
    auto s = plat::detail::LookupAs<plat::detail::DeviceInfoSet>(set);
    if (!s) {
        plat::SetLastError(plat::ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!data || data->cbSize != sizeof(plat::SpDeviceInterfaceData) ||
        data->index >= s->paths.size()) {
        plat::SetLastError(plat::ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string& path = s->paths[data->index];
    // Counts the bytes before DevicePath, the text and its ending zero: a path of 11 characters
    // needs the offset plus 12.
    const std::uint32_t need = static_cast<std::uint32_t>(
        offsetof(plat::SpDeviceInterfaceDetailData, DevicePath) + path.size() + 1);
    if (requiredSize) *requiredSize = need;
    if (!detail) {
        // The usual first call passes no buffer and size 0 to learn the size needed, and this
        // error is its expected answer. A size without a buffer is a mistake.
        plat::SetLastError(detailSize == 0 ? plat::ERROR_INSUFFICIENT_BUFFER
                                           : plat::ERROR_INVALID_PARAMETER);
        return 0;
    }
    // cbSize must be exactly 5 however large the buffer is; the buffer's real size goes in
    // detailSize.
    if (detail->cbSize != 5) {
        plat::SetLastError(1784);  // ERROR_INVALID_USER_BUFFER
        return 0;
    }
    if (detailSize < need) {
        plat::SetLastError(plat::ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(detail->DevicePath, path.c_str(), path.size() + 1);
    return 1;
}

int plat_SetupDiDestroyDeviceInfoList(Handle set) {
    // Accepts both kinds of list that plat_SetupDiGetClassDevsA returns, and refuses other
    // handles, such as an open device, instead of closing them.
    if (!plat::detail::LookupAs<plat::detail::DeviceInfoSet>(set) &&
        !plat::detail::IsAllClassesDeviceList(set)) {
        plat::SetLastError(plat::ERROR_INVALID_HANDLE);
        return 0;
    }
    plat::CloseHandle(set);
    return 1;
}

}  // extern "C"
