// The uninstaller's wizard: welcome page and removal page; the registry key it works through,
// the INF path of the installed package and the device setup functions bound by name.
#pragma once

#include "WizardSheet.h"
#include "plat/registry.h"
#include "plat/setupapi.h"

#include <string>

class CRemoveWelcomePage;
class CUninstallProcedureDlg;

class CUninstallSheet : public CWizardSheet {
public:
    explicit CUninstallSheet(const CSetupServices& services, QWidget* parent = nullptr);
    ~CUninstallSheet() override;

    // Loads "setupapi.dll" and binds its five device functions in order, stopping at the
    // first missing one.
    void LoadSetupApi();
    // Creates and adds the two pages.
    void AddPages();

    CRemoveWelcomePage* WelcomePage() const { return m_welcome; }
    CUninstallProcedureDlg* ProcedurePage() const { return m_procedure; }

    const std::string& InfPath() const { return m_infPath; }
    void SetInfPath(const std::string& path) { m_infPath = path; }
    // True when a stopped removal already took the package out of the store: the removal goes
    // on from the step after the package's.
    bool PackageRemoved() const { return m_packageRemoved; }
    void SetPackageRemoved(bool removed) { m_packageRemoved = removed; }
    plat::HKEY Key() const { return m_key; }
    void SetKey(plat::HKEY key);  // closes the key held before

    // True when the library loaded and all five functions were bound.
    bool DeviceFunctionsBound() const;
    // Removes every device with the hardware id (compared without regard to case): the first
    // failure of the class installer or of a property read other than a missing property ends
    // it. Does nothing unless all five device functions are bound. Returns the error of a
    // device list that cannot be had (devices.ini unreadable) or of the failure that ended it
    // (a device that could not be removed), else 0.
    std::uint32_t RemoveCameraDevices(const std::string& hardwareId) const;

    // "USB\Vid_" + the vendor number of [Device] Vendor in ModuleRemove.ini beside the
    // program (four hexadecimal digits; FFFF when missing or malformed) + "&Pid_3400".
    static std::string CameraHardwareId();

private:
    using GetClassDevsFn = plat::Handle (*)(const char*, const char*, void*, std::uint32_t);
    using EnumDeviceInfoFn = int (*)(plat::Handle, std::uint32_t, plat::SpDevinfoData*);
    using GetDeviceRegistryPropertyFn = int (*)(plat::Handle, plat::SpDevinfoData*, std::uint32_t,
                                                std::uint32_t*, unsigned char*, std::uint32_t,
                                                std::uint32_t*);
    using CallClassInstallerFn = int (*)(std::uint32_t, plat::Handle, plat::SpDevinfoData*);
    using DestroyDeviceInfoListFn = int (*)(plat::Handle);

    CRemoveWelcomePage* m_welcome = nullptr;
    CUninstallProcedureDlg* m_procedure = nullptr;
    plat::HKEY m_key = 0;
    std::string m_infPath;
    bool m_packageRemoved = false;
    void* m_setupApi = nullptr;
    GetClassDevsFn m_getClassDevs = nullptr;
    EnumDeviceInfoFn m_enumDeviceInfo = nullptr;
    GetDeviceRegistryPropertyFn m_getDeviceRegistryProperty = nullptr;
    CallClassInstallerFn m_callClassInstaller = nullptr;
    DestroyDeviceInfoListFn m_destroyDeviceInfoList = nullptr;
};
