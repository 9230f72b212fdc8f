// The uninstaller's removal page.
#include "UninstallProcedureDlg.h"

#include "DriverRegistry.h"
#include "DriverSetupStrings.h"
#include "UninstallSheet.h"
#include "difxapi.h"
#include "plat/files.h"
#include "plat/folders.h"

#include <QLabel>
#include <QVBoxLayout>

CUninstallProcedureDlg::CUninstallProcedureDlg()
    : CWizardPage(130, QStringLiteral("ModuleRemove")) {
    QVBoxLayout* column = BuildFrame();
    AddText(column, 0,
            QStringLiteral("Uninstaller will remove the module driver from your computer. Please "
                           "wait while each of the installed component is removed... "));
    m_status = AddText(column, 1001);
    column->addStretch(1);
}

void CUninstallProcedureDlg::OnSetActive() {
    m_status->clear();
    CWizardSheet* sheet = Sheet();
    if (!sheet) return;
    sheet->EnableCancel(false);
    SetTimer(1000);
    sheet->SetWizardButtons(0);
}

QString CUninstallProcedureDlg::ResultText(std::uint32_t result) {
    switch (result) {
        case 0:
            return QStringLiteral(" Driver was successfully uninstalled.");
        case 2:
            return QStringLiteral(" Uninstall operation failed; INF file was not found");
        case 1603:
            return QStringLiteral(" Uninstall operation failed");
        case DIFX_ERROR_DEPENDENT_APPLICATIONS_EXIST:
            return QStringLiteral(
                " Driver uninstall failed because other applications are "
                "associated with the driver package.");
        case DIFX_ERROR_PACKAGE_NOT_IN_STORE:
            return QStringLiteral(
                " Uninstall operation failed;\nDriver store INF file that "
                "corresponds to the specified INF file does not exist");
        default:
            return QStringLiteral(" Uninstall operation failed; ErrCode - %1").arg(result);
    }
}

void CUninstallProcedureDlg::OnTimer() {
    KillTimer();
    auto* sheet = dynamic_cast<CUninstallSheet*>(Sheet());
    if (!sheet) return;
    // The registry and the file attributes are written after the store's call: one that
    // cannot be read or written fails the removal before anything changes.
    std::string unusable;
    if (const std::uint32_t e = CheckSetupFiles(&unusable)) {
        m_status->setText(ResultText(e) + QString::fromStdString(unusable));
        sheet->SetWizardButtons(CWizardSheet::PSWIZB_FINISH);
        sheet->EnableCancel(true);
        return;
    }
    int reboot = 0;
    // A store file the removal could not read or write is named below the result.
    CStoreErrors errors;
    const std::uint32_t result =
        DriverPackageUninstallA(sheet->InfPath().c_str(), DRIVER_PACKAGE_FORCE, nullptr, &reboot);
    // A class key that cannot be deleted, or a device list that cannot be read, turns the
    // success into that error; a class key that the package never wrote (no device at install)
    // is no failure.
    std::uint32_t shown = result;
    if (result == 0) {
        const std::int32_t deleted =
            RegDeleteKeyRecursive(plat::HKEY_LOCAL_MACHINE, kCameraClassKey);
        if (deleted != 0 && deleted != static_cast<std::int32_t>(plat::ERROR_FILE_NOT_FOUND))
            shown = static_cast<std::uint32_t>(deleted);
        const std::uint32_t devices =
            sheet->RemoveCameraDevices(CUninstallSheet::CameraHardwareId());
        if (devices != 0 && shown == 0) shown = devices;
    }
    // The uninstaller's files and entry go only when no package is left in the store, so
    // that a failed removal can be repeated.
    const bool packageGone = result == 0 || result == plat::ERROR_FILE_NOT_FOUND ||
                             result == DIFX_ERROR_PACKAGE_NOT_IN_STORE;
    if (packageGone) {
        // Nothing is deleted through a folder that leads out of the Windows directory.
        const std::string folder = plat::GetWindowsDirectory() + RemoveString(108).toStdString();
        if (plat::IsFolderInside(plat::GetWindowsDirectory(), folder)) {
            for (int id : {107, 109})
                plat::DeleteFile((folder + RemoveString(id).toStdString()).c_str());
            plat::RemoveDirectory(folder.c_str());
        }
        plat::RegDeleteKey(plat::HKEY_LOCAL_MACHINE, kUninstallEntryKey);
    }
    m_status->setText(ResultText(shown) + QString::fromStdString(errors.Lines()));
    sheet->SetWizardButtons(CWizardSheet::PSWIZB_FINISH);
    sheet->EnableCancel(true);
}
