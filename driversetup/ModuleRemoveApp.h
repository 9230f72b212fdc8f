// The uninstaller's application object: builds the wizard, binds the device setup functions
// and runs it.
#pragma once

#include "SetupServices.h"

#include <memory>

class CUninstallSheet;

class CModuleRemoveApp {
public:
    explicit CModuleRemoveApp(const CSetupServices& services = {});

    // The sheet with the device setup functions bound and its pages added, in wizard mode.
    std::unique_ptr<CUninstallSheet> CreateSheet() const;
    // Start-up: builds the wizard, runs it modally and returns the program's exit code.
    int InitInstance();

private:
    CSetupServices m_services;
};
