// The installer's application object: picks the mode from the system version, builds the
// wizard and runs it.
#pragma once

#include "SetupServices.h"

#include <memory>

class CInstallSheet;

class CModuleSetupApp {
public:
    explicit CModuleSetupApp(const CSetupServices& services = {});

    // 1 for NT 5.0 and 5.1 (Windows 2000, XP), 2 for NT 6.0 (Vista) unless IsWow64Process
    // exists and reports 64-bit Windows, 0 for everything else.
    static int SystemMode();
    // The sheet with its pages in wizard mode, for the current system.
    std::unique_ptr<CInstallSheet> CreateSheet() const;
    // Start-up: builds the wizard, runs it modally and returns the program's exit code.
    int InitInstance();

private:
    CSetupServices m_services;
};
