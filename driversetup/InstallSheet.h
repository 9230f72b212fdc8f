// The installer's wizard: welcome page, INF selection page and end page; the registry key it
// writes through, the INF path to install and the system mode.
#pragma once

#include "WizardSheet.h"
#include "plat/registry.h"

#include <string>

class CSetupWelcomePage;
class CSelectINF;
class CEndDialog;

class CInstallSheet : public CWizardSheet {
public:
    // Modes: 0 system not supported, 1 Windows 2000 or XP, 2 Windows Vista (32-bit).
    enum : int { kModeUnsupported = 0, kMode2000XP = 1, kModeVista = 2 };

    CInstallSheet(int mode, const CSetupServices& services, QWidget* parent = nullptr);
    ~CInstallSheet() override;

    CSetupWelcomePage* WelcomePage() const { return m_welcome; }
    CSelectINF* SelectInfPage() const { return m_selectInf; }
    CEndDialog* EndPage() const { return m_end; }

    int Mode() const { return m_mode; }
    const std::string& InfPath() const { return m_infPath; }
    void SetInfPath(const std::string& path) { m_infPath = path; }
    // The registry key the sheet holds; a new one closes the one held before.
    plat::HKEY Key() const { return m_key; }
    void SetKey(plat::HKEY key);

    // Renames the shipped package files (base name + system suffix + ".inf"/".sys" in the
    // program folder) to their plain names and makes the plain INF the INF path; an INF that a
    // stopped installation left under its plain name (none under the shipped name) is taken as
    // it is. False, with the INF path empty and nothing left renamed, when the INF is missing or
    // a rename fails; a missing driver file is no failure.
    bool PreparePackageFiles();
    // Renames the plain names back to the shipped ones, each only when it exists.
    void RestorePackageFiles();

private:
    // folder + "\" + base name (+ suffix) + ext.
    std::string PackageFile(bool shipped, const char* ext) const;

    CSetupWelcomePage* m_welcome;
    CSelectINF* m_selectInf;
    CEndDialog* m_end;
    plat::HKEY m_key = 0;
    std::string m_infPath;
    int m_mode;
};
