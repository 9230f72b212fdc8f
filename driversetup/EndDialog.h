// Dialog 132 of the installer: installs the package from a timer once the page is shown,
// shows the result and installs and registers the uninstaller.
#pragma once

#include "WizardSheet.h"

#include <cstdint>
#include <string>

class QLabel;
class CInstallSheet;

class CEndDialog : public CWizardPage {
public:
    CEndDialog();

    int nextId() const override { return -1; }

    // The text control 1003 shows for a result of DriverPackageInstallA (driverDesc: the
    // installed driver's description, used for success).
    static QString ResultText(std::uint32_t result, const QString& driverDesc);

protected:
    void OnSetActive() override;
    void OnTimer() override;

private:
    // The uninstaller's two files (string ids).
    static constexpr int kFiles[2] = {106, 108};

    // What of the uninstaller's folder and files was there before it is installed, so that a
    // failed installation of it takes away what it made (the folder with its attribute line,
    // and each file it added); a file it replaced stays replaced.
    class UninstallerPlace {
    public:
        explicit UninstallerPlace(const std::string& folder);
        void TakeBack() const;

    private:
        std::string m_folder;
        bool m_folderWas = false;
        bool m_fileWas[2] = {false, false};
    };

    // Copies the uninstaller and the driver store library into the folder and hides it; false
    // when the folder cannot be made or hidden, or a copy fails.
    bool InstallUninstaller(const std::string& folder);
    // Writes the uninstall entry; false (and no entry left) when a write fails.
    bool RegisterUninstaller(CInstallSheet& sheet, const std::string& folder);

    QLabel* m_status;   // 1003
    QLabel* m_status2;  // 1006
};
