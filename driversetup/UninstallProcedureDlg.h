// Dialog 130 of the uninstaller: removes the package from a timer once the page is shown,
// then the class key, the camera devices, the uninstaller's entry and its files.
#pragma once

#include "WizardSheet.h"

#include <cstdint>
#include <string>
#include <utility>

class CUninstallSheet;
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
    // ERROR_INSTALL_FAILURE: the store said a package went that it still holds.
    static constexpr std::uint32_t kUninstallFailed = 1603;

    // Takes every package of the driver's class out of the store: the sheet's INF (unless a
    // stopped run already took its package out), then each record of the class the store still
    // holds. The first failed call's result (0 when none failed) and whether a package of the
    // driver may be left in the store (a call failed, a record stayed, or the store could not be
    // searched); the store's lines and what stayed are appended to `lines`; *removedAny tells
    // whether a call took a package out.
    static std::pair<std::uint32_t, bool> RemovePackages(CUninstallSheet& sheet, std::string* lines,
                                                         bool* removedAny);
    // Deletes the uninstall entry, then the uninstaller's files and its folder (a folder that
    // holds other files stays): 0, or the error of the first step that failed, with a line
    // naming what could not be removed appended to `lines`, the rest left for the next run.
    static std::uint32_t RemoveUninstaller(std::string* lines);

    QLabel* m_status;  // 1001
};
