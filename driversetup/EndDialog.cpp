// The installer's end page: the installation itself.
#include "EndDialog.h"

#include "DriverRegistry.h"
#include "DriverSetupStrings.h"
#include "InstallSheet.h"
#include "SetupSteps.h"
#include "difxapi.h"
#include "plat/atomic_file.h"
#include "plat/files.h"
#include "plat/folders.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace {
constexpr std::uint32_t kInstallFlags =
    DRIVER_PACKAGE_REPAIR | DRIVER_PACKAGE_FORCE | DRIVER_PACKAGE_LEGACY_MODE;  // 0x15
}

CEndDialog::CEndDialog() : CWizardPage(132, QString()) {
    QVBoxLayout* column = BuildFrame(1004);
    m_status = AddText(column, 1003);
    m_status2 = AddText(column, 1006);
    column->addStretch(1);
}

void CEndDialog::OnSetActive() {
    CWizardSheet* sheet = Sheet();
    if (!sheet) return;
    sheet->SetWizardButtons(0);
    m_status->setText(QStringLiteral("Installing..."));
    sheet->EnableCancel(false);
    SetTimer(100);
}

QString CEndDialog::ResultText(std::uint32_t result, const QString& driverDesc) {
    switch (result) {
        case 0:
            return QStringLiteral("The ") + driverDesc +
                   QStringLiteral(" Driver was successfully installed.");
        case 2:
            return QStringLiteral("Failed to Install the Driver; INF file not found");
        case 123:
            return QStringLiteral("Failed to Install the Driver; Specified INF file is not valid");
        case 259:
            return QStringLiteral(
                "All devices found already have a better driver than current "
                "driver under installation.");
        case 1603:
            return QStringLiteral("Failed to Install the Driver; Unspecified reason");
        case DIFX_ERROR_NO_SUCH_DEVINST:
            return QStringLiteral(
                "Driver was successfully installed;\nNote : No suitable Connected "
                "Device for the installed driver was found.");
        case DIFX_ERROR_MISSING_FILE:
            return QStringLiteral("Failed to Install the Driver; Missing driver package files");
        default:
            return QStringLiteral("Failed to Install the Driver; Unknown err, Ret Value : %1")
                .arg(result);
    }
}

void CEndDialog::OnTimer() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto* sheet = dynamic_cast<CInstallSheet*>(Sheet());
    if (sheet) sheet->Services().clock->SleepMs(500);
    KillTimer();
    if (!sheet) {
        QApplication::restoreOverrideCursor();
        return;
    }
    // The registry and the file attributes are written after the store's call: one that
    // cannot be used (a link, a pipe, an entry of the wrong kind, unreadable, immutable) fails
    // the installation before anything changes, the uninstaller's installation included.
    // The store's own files (its lock, driverstore.ini and its lock, its folders) are checked
    // by the store, which first finishes a call a killed run left: one that cannot be used fails
    // the installation before the class key below changes. A lock of the store's that another
    // process holds is no file that cannot be used: the installation fails, and the uninstaller
    // is installed as after any failed installation. A lock of the registry's hive or of the
    // file attributes that another process holds fails the run before anything changes, since
    // the uninstaller could not be registered or hidden either.
    std::string unusable;
    std::uint32_t e = CheckSetupFiles(&unusable);
    bool storeHeld = false;
    if (e == 0) {
        CStoreErrors errors;
        e = DIFXAPIFinishPendingCall();
        unusable += errors.Lines();
        storeHeld = e == plat::ERROR_SHARING_VIOLATION;
    }
    if (e == 0) SweepKilledRuns();
    const std::string folder = plat::GetWindowsDirectory() + SetupString(107).toStdString();
    // Installs and registers the uninstaller, saying so below the result when it cannot; what
    // a failed attempt made of it goes again.
    const auto setUpUninstaller = [&] {
        const UninstallerPlace before(folder);
        if (!InstallUninstaller(folder) || !RegisterUninstaller(*sheet, folder)) {
            before.TakeBack();
            m_status2->setText(QStringLiteral(" Failed to Install the Uninstaller. "));
        }
    };
    if (e != 0) {
        sheet->RestorePackageFiles();
        m_status->setText(ResultText(e, {}) + QString::fromStdString(unusable));
        if (storeHeld) setUpUninstaller();
        sheet->EnableCancel(true);
        sheet->SetWizardButtons(CWizardSheet::PSWIZB_FINISH);
        QApplication::restoreOverrideCursor();
        return;
    }
    // A class key left from an earlier installation goes when it has no subkeys.
    if (plat::RegDeleteKey(plat::HKEY_LOCAL_MACHINE, kCameraClassKey) == 0) SetupStep();
    int reboot = 0;
    // A store file the installation could not read or write is named below the result.
    CStoreErrors errors;
    const std::uint32_t result =
        DriverPackageInstallA(sheet->InfPath().c_str(), kInstallFlags, nullptr, &reboot);
    sheet->RestorePackageFiles();
    m_status->setText(ResultText(result, QString::fromStdString(ReadDriverDesc())) +
                      QString::fromStdString(errors.Lines()));
    // The cameras belong to the package installed now: a removal that a stopped uninstaller left
    // to finish no longer takes them.
    if (result == 0 || result == DIFX_ERROR_NO_SUCH_DEVINST) DriverPackageRemoved(true, nullptr);

    // The uninstaller is installed and registered whatever the result, so that what a failed
    // installation left can be removed; its entry is written only once both of its files are
    // in place, so that the list of installed programs never offers one that is not there.
    setUpUninstaller();
    sheet->EnableCancel(true);
    sheet->SetWizardButtons(CWizardSheet::PSWIZB_FINISH);
    QApplication::restoreOverrideCursor();
}

CEndDialog::UninstallerPlace::UninstallerPlace(const std::string& folder) : m_folder(folder) {
    struct stat st {};
    m_folderWas = ::lstat(plat::NativePath(folder).c_str(), &st) == 0;
    for (int i = 0; i < 2; ++i)
        m_fileWas[i] =
            ::lstat(plat::NativePath(folder + SetupString(kFiles[i]).toStdString()).c_str(), &st) ==
            0;
}

void CEndDialog::UninstallerPlace::TakeBack() const {
    // Nothing is removed through a folder that leads out of the Windows directory.
    if (!plat::IsFolderInside(plat::GetWindowsDirectory(), m_folder)) return;
    for (int i = 0; i < 2; ++i)
        if (!m_fileWas[i])
            plat::DeleteFile((m_folder + SetupString(kFiles[i]).toStdString()).c_str());
    // Its attribute line goes with it.
    if (!m_folderWas) plat::RemoveDirectory(m_folder.c_str());
}

bool CEndDialog::InstallUninstaller(const std::string& folder) {
    if (!plat::MakeSureDirectoryPathExists(folder.c_str())) return false;
    SetupStep();
    // A folder that leads out of the Windows directory (a link) is not written through.
    if (!plat::IsFolderInside(plat::GetWindowsDirectory(), folder)) return false;
    // Both files come from the program's own folder, wherever the program was started from. A
    // link at a copy's name is replaced by the copy, never written through. A copy that a
    // stopped installation left half written (a temporary file) goes when its name is written
    // again.
    const std::string from = ProgramFolder() + "\\";
    for (int id : kFiles) {
        const std::string name = SetupString(id).toStdString();
        plat::AtomicFile copy;
        if (!copy.Open(plat::NativePath(folder + name), plat::AtomicFile::Link::Replace) ||
            !plat::CopyFileInto((from + name).c_str(), copy))
            return false;
        SetupStep();
        if (!copy.Commit()) return false;
        SetupStep();
    }
    // Hidden once both files are there, so that a failed copy has written no attribute line. A
    // folder that cannot be hidden counts as an uninstaller that could not be installed.
    if (!plat::SetFileAttributes(folder.c_str(), plat::FILE_ATTRIBUTE_HIDDEN)) return false;
    const std::uint32_t attrs = plat::GetFileAttributes(folder.c_str());
    if (attrs == plat::INVALID_FILE_ATTRIBUTES || !(attrs & plat::FILE_ATTRIBUTE_DIRECTORY))
        return false;
    SetupStep();
    return true;
}

bool CEndDialog::RegisterUninstaller(CInstallSheet& sheet, const std::string& folder) {
    plat::HKEY key = 0;
    if (plat::RegCreateKeyEx(plat::HKEY_LOCAL_MACHINE, kUninstallEntryKey, plat::KEY_ALL_ACCESS,
                             &key, nullptr) != 0)
        return false;
    sheet.SetKey(key);
    SetupStep();
    const auto set = [key](const char* value, const std::string& text) {
        if (plat::RegSetValueEx(key, value, plat::REG_SZ, text.c_str(),
                                static_cast<std::uint32_t>(text.size() + 1)) != 0)
            return false;
        SetupStep();
        return true;
    };
    const std::string name = SetupString(109).toStdString();
    const std::string command = folder + "\\" + SetupString(106).toStdString();
    // The display name last: the list of installed programs shows an entry by it, so that an
    // entry that a stopped run left without it is never offered with no program to start.
    const bool written = set("UninstallString", command) && set("DisplayName", name);
    sheet.SetKey(0);
    if (!written) plat::RegDeleteKey(plat::HKEY_LOCAL_MACHINE, kUninstallEntryKey);
    return written;
}
