// The uninstaller's start-up.
#include "ModuleRemoveApp.h"

#include "UninstallSheet.h"

// Builds the uninstaller's sheet, loading the setup functions before the pages are added, then
// runs it modally until the wizard closes.
CModuleRemoveApp::CModuleRemoveApp(const CSetupServices& services) : m_services(services) {}

std::unique_ptr<CUninstallSheet> CModuleRemoveApp::CreateSheet() const {
    auto sheet = std::make_unique<CUninstallSheet>(m_services);
    sheet->LoadSetupApi();
    sheet->AddPages();
    return sheet;
}

int CModuleRemoveApp::InitInstance() {
    auto sheet = CreateSheet();
    sheet->exec();
    return 0;
}
