// The installer's start-up.
#include "ModuleSetupApp.h"

#include "InstallSheet.h"
#include "plat/win.h"

// Turns the system version into an install mode and runs the wizard with it; the sheet later picks
// the package files' name suffix by that mode.
CModuleSetupApp::CModuleSetupApp(const CSetupServices& services) : m_services(services) {}

int CModuleSetupApp::SystemMode() {
    const plat::OsVersion v = plat::GetOsVersion();
    if (v.platformId != plat::VER_PLATFORM_WIN32_NT) return CInstallSheet::kModeUnsupported;
    // Version 5.2 fails this test and the next one, so it ends as unsupported.
    if (v.major == 5 && (v.minor == 0 || v.minor == 1)) return CInstallSheet::kMode2000XP;
    if (v.major != 6 || v.minor != 0) return CInstallSheet::kModeUnsupported;
    using IsWow64ProcessFn = int (*)(plat::Handle, int*);
    if (void* kernel = plat::LoadLibrary("kernel32")) {
        auto isWow64 =
            reinterpret_cast<IsWow64ProcessFn>(plat::GetProcAddress(kernel, "IsWow64Process"));
        int wow64 = 0;
        // A missing function or a failed call counts as not under WOW64, so 6.0 then still gives
        // kModeVista.
        const bool under64 = isWow64 && isWow64(plat::GetCurrentProcess(), &wow64) && wow64;
        plat::FreeLibrary(kernel);
        if (under64) return CInstallSheet::kModeUnsupported;
    }
    return CInstallSheet::kModeVista;
}

std::unique_ptr<CInstallSheet> CModuleSetupApp::CreateSheet() const {
    return std::make_unique<CInstallSheet>(SystemMode(), m_services);
}

int CModuleSetupApp::InitInstance() {
    auto sheet = CreateSheet();
    sheet->exec();
    return 0;
}
