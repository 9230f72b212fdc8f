// The uninstaller's sheet, its device setup functions and the removal of the camera devices.
#include "UninstallSheet.h"

#include "DriverRegistry.h"
#include "DriverSetupStrings.h"
#include "RemoveWelcomePage.h"
#include "SetupSteps.h"
#include "UninstallProcedureDlg.h"
#include "plat/profile.h"

#include <algorithm>
#include <cctype>
#include <type_traits>
#include <vector>

namespace {

// Runs the uninstaller's wizard and removes the camera's devices through functions bound from
// setupapi.dll at run time. LoadSetupApi has to run before RemoveCameraDevices, which does nothing
// unless the whole set was bound. Devices are matched by the hardware ID that CameraHardwareId
// builds from the ini file. The sheet owns the library handle and a registry key, and gives both
// back when it is destroyed.
bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

CUninstallSheet::CUninstallSheet(const CSetupServices& services, QWidget* parent)
    : CWizardSheet(RemoveString(102), services, parent) {}

CUninstallSheet::~CUninstallSheet() {
    SetKey(0);
    if (m_setupApi) plat::FreeLibrary(m_setupApi);
}

// Takes over the key and closes the one held before; passing 0 just closes it, as the destructor
// does.
void CUninstallSheet::SetKey(plat::HKEY key) {
    if (m_key != 0) plat::RegCloseKey(m_key);
    m_key = key;
}

void CUninstallSheet::LoadSetupApi() {
    m_setupApi = plat::LoadLibrary("setupapi.dll");
    if (!m_setupApi) return;
    // Bound in order; binding stops at the first missing function.
    auto bind = [this](const char* name, auto& fn) {
        // The cast takes its type from the member passed in, so each function pointer keeps its
        // own signature.
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
            plat::GetProcAddress(m_setupApi, name));
        return fn != nullptr;
    };
    (void)(bind("SetupDiGetClassDevsA", m_getClassDevs) &&
           bind("SetupDiEnumDeviceInfo", m_enumDeviceInfo) &&
           bind("SetupDiGetDeviceRegistryPropertyA", m_getDeviceRegistryProperty) &&
           bind("SetupDiCallClassInstaller", m_callClassInstaller) &&
           bind("SetupDiDestroyDeviceInfoList", m_destroyDeviceInfoList));
}

void CUninstallSheet::AddPages() {
    m_welcome = new CRemoveWelcomePage;
    m_procedure = new CUninstallProcedureDlg;
    AddPage(m_welcome);
    AddPage(m_procedure);
    setStartId(m_welcome->DialogId());
}

bool CUninstallSheet::DeviceFunctionsBound() const {
    return m_setupApi && m_getClassDevs && m_enumDeviceInfo && m_getDeviceRegistryProperty &&
           m_callClassInstaller && m_destroyDeviceInfoList;
}

std::uint32_t CUninstallSheet::RemoveCameraDevices(const std::string& hardwareId) const {
    // Without the full set of functions no device is touched and the result is 0, the same as when
    // no device matches.
    if (!DeviceFunctionsBound()) return 0;
    // Cleared first so that an older error is not taken for this call's. If the call fails without
    // setting one, ERROR_GEN_FAILURE keeps the result from reading as success.
    plat::SetLastError(plat::ERROR_SUCCESS);
    const plat::Handle set = m_getClassDevs(nullptr, nullptr, nullptr, plat::DIGCF_ALLCLASSES);
    if (!plat::IsValid(set)) {
        const std::uint32_t e = plat::GetLastError();
        return e != plat::ERROR_SUCCESS ? e : plat::ERROR_GEN_FAILURE;
    }
    // A failure that ends the removal with a camera device possibly left is its result: the
    // removal is not done.
    std::uint32_t failed = 0;
    const auto failure = [] {
        const std::uint32_t e = plat::GetLastError();
        return e != plat::ERROR_SUCCESS ? e : plat::ERROR_GEN_FAILURE;
    };
    std::vector<unsigned char> ids;
    for (std::uint32_t index = 0;; ++index) {
        plat::SpDevinfoData device{};
        device.cbSize = sizeof device;
        if (!m_enumDeviceInfo(set, index, &device)) {
            // Running out of items is the normal end of the list; any other error means devices
            // may have gone unseen.
            if (plat::GetLastError() != plat::ERROR_NO_MORE_ITEMS) failed = failure();
            break;
        }
        std::uint32_t type = 0;
        std::uint32_t need = 0;
        ids.clear();
        // The first call has no buffer and only asks for the size, which comes back in `need`; the
        // second one reads the IDs.
        bool read = m_getDeviceRegistryProperty(set, &device, plat::SPDRP_HARDWAREID, &type,
                                                nullptr, 0, &need) != 0;
        if (!read && plat::GetLastError() == plat::ERROR_INSUFFICIENT_BUFFER) {
            ids.assign(need, 0);
            read = m_getDeviceRegistryProperty(set, &device, plat::SPDRP_HARDWAREID, &type,
                                               ids.data(), need, &need) != 0;
        }
        if (!read) {
            // SetupAPI reports this error for a device that has no hardware ID, so it is passed
            // over rather than ending the search.
            if (plat::GetLastError() == plat::ERROR_INVALID_DATA) continue;
            failed = failure();
            break;
        }
        ids.push_back(0);  // the list ends inside the buffer whatever the device returned
        bool match = false;
        // The property is a list of strings, each ended by a zero, with an empty one last. An ID
        // of 21 characters at position 0 puts the next at 22. One match is enough.
        for (std::size_t pos = 0; pos < ids.size() && ids[pos] != 0 && !match;) {
            const std::string id(reinterpret_cast<const char*>(ids.data() + pos));
            match = EqualNoCase(id, hardwareId);
            pos += id.size() + 1;
        }
        if (match) {
            plat::SetLastError(plat::ERROR_SUCCESS);
            // The first device that cannot be removed ends the loop; the ones after it are left
            // for another run, and the set is still released below.
            if (!m_callClassInstaller(plat::DIF_REMOVE, set, &device)) {
                failed = failure();
                break;
            }
            SetupStep();
        }
    }
    m_destroyDeviceInfoList(set);
    return failed;
}

std::string CUninstallSheet::CameraHardwareId() {
    const std::string ini = ProgramFolder() + "/ModuleRemove.ini";
    std::string vendor = plat::ReadProfileValue(ini, "Device", "Vendor", "FFFF");
    // Only four hex digits are accepted: "12AB" gives "USB\Vid_12AB&Pid_3400", while "123" or
    // "12G4" falls back to "FFFF", as a missing value does.
    const bool hex4 = vendor.size() == 4 && std::all_of(vendor.begin(), vendor.end(), [](char c) {
                          return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                      });
    if (!hex4) vendor = "FFFF";
    return "USB\\Vid_" + vendor + "&Pid_3400";
}
