// The uninstaller's removal page.
#include "UninstallProcedureDlg.h"

#include "DriverRegistry.h"
#include "DriverSetupStrings.h"
#include "RemoveWelcomePage.h"
#include "SetupSteps.h"
#include "UninstallSheet.h"
#include "difxapi.h"
#include "plat/atomic_file.h"
#include "plat/files.h"
#include "plat/folders.h"
#include "plat/profile.h"
#include "plat/registry.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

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
    if (const std::uint32_t e = CheckSetupFiles(&unusable, true)) {
        m_status->setText(ResultText(e) + QString::fromStdString(unusable));
        sheet->SetWizardButtons(CWizardSheet::PSWIZB_FINISH);
        sheet->EnableCancel(true);
        return;
    }
    // Every package of the driver's class leaves the store: the one the welcome page found
    // (unless a stopped run already took it out), then each record of the class that the store
    // still holds (the same package installed from another folder), until the store holds none.
    // The store's error lines of each call are named below the result.
    std::string lines;
    const bool classKeyBefore = !CameraClassKeys().empty();
    bool removedAny = false;
    const auto [result, packageLeft] = RemovePackages(*sheet, &lines, &removedAny);
    // A package left the store: now, or in a stopped run whose removal this one finishes. The
    // store notes each removal with the removal of its record, and the note is taken only once
    // the removal's steps are done, so that it tells what a removal did and nothing older: a
    // refused installation since a complete removal leaves none.
    bool noted = false;
    std::uint32_t failed = DriverPackageRemoved(false, &noted, &lines);
    const bool packageRemoved = removedAny || noted;
    // Nothing of the driver was there to remove: no package in the store, no class key; only
    // the uninstaller, which a failed installation registered. That is said, not a removal, and
    // the devices stay (the uninstaller's own steps are taken all the same).
    const bool noDriver =
        failed == 0 && result == 0 && !packageLeft && !packageRemoved && !classKeyBefore;
    // The steps after the package's stop at the first that fails, which is shown in place of the
    // success: the uninstaller and its entry stay, so that the removal can be run again. A
    // class key that the package never wrote (no device at install) is no failure.
    const auto named = [&lines](const std::string& file, std::uint32_t e) {
        lines += "\n" + file + " cannot be changed: " + plat::ErrorMessageText(e);
        return e;
    };
    if (result == 0 && !failed) {
        // The class key, also under another spelling of its GUID that an earlier installer gave
        // it.
        if (const std::int32_t deleted = DeleteCameraClassKeys())
            failed = named(plat::ResolveProfilePath(plat::RegistryFile(plat::HKEY_LOCAL_MACHINE)),
                           static_cast<std::uint32_t>(deleted));
        // The camera's devices only with a package that left the store: they are its devices.
        if (!failed && packageRemoved) {
            if (const std::uint32_t e =
                    sheet->RemoveCameraDevices(CUninstallSheet::CameraHardwareId()))
                failed = named(
                    plat::ResolveProfilePath(plat::GetWindowsDirectory() + "/devices.ini"), e);
        }
    }
    // The uninstaller's entry and files go only when no package of the driver is left in the
    // store, so that a failed removal can be repeated; its files go last, after the entry.
    if (!packageLeft && !failed) failed = RemoveUninstaller(&lines);
    // The removal is done: its note goes last, so that a run stopped before finds the removal
    // still to finish, even with the uninstaller gone.
    if (result == 0 && !failed && packageRemoved)
        failed = DriverPackageRemoved(true, nullptr, &lines);
    m_status->setText((failed     ? ResultText(failed)
                       : noDriver ? QStringLiteral("There is no USB driver installed in your PC")
                                  : ResultText(result)) +
                      QString::fromStdString(lines));
    sheet->SetWizardButtons(CWizardSheet::PSWIZB_FINISH);
    sheet->EnableCancel(true);
}

std::pair<std::uint32_t, bool> CUninstallProcedureDlg::RemovePackages(CUninstallSheet& sheet,
                                                                      std::string* lines,
                                                                      bool* removedAny) {
    const std::string infFolder = plat::GetWindowsDirectory() + "\\inf\\";
    std::uint32_t result = 0;
    std::vector<std::string> removed;
    std::string inf = sheet.PackageRemoved() ? std::string() : sheet.InfPath();
    for (;;) {
        if (inf.empty()) {
            std::string fault;
            std::uint32_t e = 0;
            const std::string found = CRemoveWelcomePage::FindInstalledInf(&fault, &e);
            // A store that cannot be searched may still hold a package.
            if (!fault.empty()) {
                *lines += fault;
                return {result != 0 ? result : e, true};
            }
            if (found.empty()) return {result, false};
            inf = infFolder + found;
            // A record that a call took out is still there (or one it could not find is): the
            // store keeps a package of the driver.
            if (std::find(removed.begin(), removed.end(), inf) != removed.end()) {
                const std::string store =
                    plat::ResolveProfilePath(plat::GetWindowsDirectory() + "/" + DIFX_STORE_FILE);
                lines->append("\n")
                    .append(store)
                    .append(" still holds ")
                    .append(found)
                    .append(" of the driver's class");
                return {result != 0 ? result : kUninstallFailed, true};
            }
        }
        int reboot = 0;
        CStoreErrors errors;
        const std::uint32_t r =
            DriverPackageUninstallA(inf.c_str(), DRIVER_PACKAGE_FORCE, nullptr, &reboot);
        *lines += errors.Lines();
        removed.push_back(inf);
        inf.clear();
        if (r == 0) {
            *removedAny = true;
            continue;
        }
        if (result == 0) result = r;
        // An INF that the store does not hold is no package left; the search goes on. Any other
        // failure leaves the package in the store.
        if (r != plat::ERROR_FILE_NOT_FOUND && r != DIFX_ERROR_PACKAGE_NOT_IN_STORE)
            return {result, true};
    }
}

std::uint32_t CUninstallProcedureDlg::RemoveUninstaller(std::string* lines) {
    const auto named = [lines](const std::string& path, std::uint32_t e) {
        *lines += "\n" + path + " cannot be removed: " + plat::ErrorMessageText(e);
        return e;
    };
    const std::int32_t entry = plat::RegDeleteKey(plat::HKEY_LOCAL_MACHINE, kUninstallEntryKey);
    if (entry != 0 && entry != static_cast<std::int32_t>(plat::ERROR_FILE_NOT_FOUND))
        return named(plat::ResolveProfilePath(plat::RegistryFile(plat::HKEY_LOCAL_MACHINE)) +
                         " (the uninstall entry)",
                     static_cast<std::uint32_t>(entry));
    if (entry == 0) SetupStep();
    // Nothing is deleted through a folder that leads out of the Windows directory.
    const std::string folder = plat::GetWindowsDirectory() + RemoveString(108).toStdString();
    if (!plat::IsFolderInside(plat::GetWindowsDirectory(), folder)) return 0;
    // Copies that a stopped installation left half written go with the files.
    plat::RemoveStaleTemporaryFiles(plat::NativePath(folder));
    const auto gone = [](std::uint32_t e) {
        return e == plat::ERROR_FILE_NOT_FOUND || e == plat::ERROR_PATH_NOT_FOUND;
    };
    for (int id : {107, 109}) {
        plat::SetLastError(plat::ERROR_SUCCESS);
        if (plat::DeleteFile((folder + RemoveString(id).toStdString()).c_str())) {
            SetupStep();
        } else if (const std::uint32_t e = plat::GetLastError(); !gone(e)) {
            return named(plat::NativePath(folder + RemoveString(id).toStdString()),
                         e != plat::ERROR_SUCCESS ? e : plat::ERROR_ACCESS_DENIED);
        }
    }
    // A folder that holds other files stays.
    plat::SetLastError(plat::ERROR_SUCCESS);
    if (plat::RemoveDirectory(folder.c_str())) {
        SetupStep();
    } else if (const std::uint32_t e = plat::GetLastError();
               e != plat::ERROR_DIR_NOT_EMPTY && !gone(e)) {
        return named(plat::NativePath(folder),
                     e != plat::ERROR_SUCCESS ? e : plat::ERROR_ACCESS_DENIED);
    }
    return 0;
}
