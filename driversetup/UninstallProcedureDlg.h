// Dialog 130 of the uninstaller: removes the package from a timer once the page is shown,
// then the class key, the camera devices, the uninstaller's entry and its files.
#pragma once

#include "WizardSheet.h"

#include <cstdint>

class QLabel;

class CUninstallProcedureDlg : public CWizardPage {
public:
    CUninstallProcedureDlg();

    int nextId() const override { return -1; }

    // The text control 1001 shows for a result of DriverPackageUninstallA.
    static QString ResultText(std::uint32_t result);

protected:
    void OnSetActive() override;
    void OnTimer() override;

private:
    // Deletes the uninstall entry, then the uninstaller's files and its folder (a folder that
    // holds other files stays): 0, or the error of the first step that failed, with a line
    // naming what could not be removed appended to `lines`, the rest left for the next run.
    static std::uint32_t RemoveUninstaller(std::string* lines);

    QLabel* m_status;  // 1001
};
