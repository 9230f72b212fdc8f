// Device interface enumeration through the setup library, bound by name.
#include "camio/InterfaceEnum.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <plat/win.h>

namespace camio {

// Collects the device paths of the present devices that expose the given interface class. The
// setup functions are looked up at run time, so a missing library or function gives an empty list.
// One device set is opened, walked by index and destroyed, and the library stays loaded until the
// last call through its pointers has returned.
std::vector<std::string> EnumDeviceInterfaces(const char* guid) {
    using GetClassDevs = plat::Handle (*)(const char*, const char*, void*, std::uint32_t);
    using EnumInterfaces =
        int (*)(plat::Handle, void*, const char*, std::uint32_t, plat::SpDeviceInterfaceData*);
    using GetDetail =
        int (*)(plat::Handle, plat::SpDeviceInterfaceData*, plat::SpDeviceInterfaceDetailData*,
                std::uint32_t, std::uint32_t*, void*);
    using DestroyList = int (*)(plat::Handle);

    std::vector<std::string> paths;
    void* lib = plat::LoadLibrary("SetupApi.dll");
    if (lib == nullptr) return paths;
    auto getClassDevs =
        reinterpret_cast<GetClassDevs>(plat::GetProcAddress(lib, "SetupDiGetClassDevsA"));
    auto enumInterfaces =
        reinterpret_cast<EnumInterfaces>(plat::GetProcAddress(lib, "SetupDiEnumDeviceInterfaces"));
    auto getDetail =
        reinterpret_cast<GetDetail>(plat::GetProcAddress(lib, "SetupDiGetDeviceInterfaceDetailA"));
    auto destroyList =
        reinterpret_cast<DestroyList>(plat::GetProcAddress(lib, "SetupDiDestroyDeviceInfoList"));
    if (getClassDevs && enumInterfaces && getDetail && destroyList) {
        const plat::Handle set =
            getClassDevs(guid, nullptr, nullptr, plat::DIGCF_PRESENT | plat::DIGCF_DEVICEINTERFACE);
        if (plat::IsValid(set)) {
            // There is no count to go by: the first index the library refuses ends the loop, and
            // the paths found so far are kept.
            for (std::uint32_t index = 0;; ++index) {
                plat::SpDeviceInterfaceData data{};
                data.cbSize = sizeof data;
                if (!enumInterfaces(set, nullptr, guid, index, &data)) break;
                std::uint32_t required = 0;
                // With no buffer this call cannot deliver a path. It is made for the size it
                // leaves in required, so its result is ignored.
                getDetail(set, &data, nullptr, 0, &required, nullptr);
                if (required == 0) break;
                // Room for the size field and the path, whatever size the library asks for.
                const std::size_t bytes =
                    std::max<std::size_t>(required, sizeof(plat::SpDeviceInterfaceDetailData));
                // Whole 64-bit words keep the structure aligned, and the spare zero byte ends the
                // path: 61 bytes round up to 8 words, or 64 bytes.
                std::vector<std::uint64_t> storage(
                    (bytes + 1 + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t), 0);
                auto* detail = reinterpret_cast<plat::SpDeviceInterfaceDetailData*>(storage.data());
                detail->cbSize = 5;
                if (getDetail(set, &data, detail, required, nullptr, nullptr)) {
                    // bytes is at least the structure's size, so this subtraction cannot wrap, and
                    // strnlen stops inside the buffer.
                    const std::size_t room =
                        bytes - offsetof(plat::SpDeviceInterfaceDetailData, DevicePath);
                    paths.emplace_back(detail->DevicePath, strnlen(detail->DevicePath, room));
                }
            }
            destroyList(set);
        }
    }
    plat::FreeLibrary(lib);
    return paths;
}

}  // namespace camio
