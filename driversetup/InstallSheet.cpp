// The installer's sheet and the renames of the package files.
#include "InstallSheet.h"

#include "DriverRegistry.h"
#include "DriverSetupStrings.h"
#include "EndDialog.h"
#include "SelectINF.h"
#include "SetupSteps.h"
#include "SetupWelcomePage.h"
#include "plat/files.h"

CInstallSheet::CInstallSheet(int mode, const CSetupServices& services, QWidget* parent)
    : CWizardSheet(SetupString(103), services, parent),
      m_welcome(new CSetupWelcomePage),
      m_selectInf(new CSelectINF),
      m_end(new CEndDialog),
      m_mode(mode) {
    AddPage(m_welcome);
    AddPage(m_selectInf);
    AddPage(m_end);
    setStartId(m_welcome->DialogId());
}

CInstallSheet::~CInstallSheet() { SetKey(0); }

void CInstallSheet::SetKey(plat::HKEY key) {
    if (m_key != 0) plat::RegCloseKey(m_key);
    m_key = key;
}

std::string CInstallSheet::PackageFile(bool shipped, const char* ext) const {
    QString suffix;
    if (shipped && m_mode == kMode2000XP) suffix = SetupString(115);
    if (shipped && m_mode == kModeVista) suffix = SetupString(116);
    return ProgramFolder() + "\\" + (SetupString(114) + suffix).toStdString() + ext;
}

bool CInstallSheet::PreparePackageFiles() {
    const std::string shippedInf = PackageFile(true, ".inf");
    const std::string plainInf = PackageFile(false, ".inf");
    // The plain names exist only while an installation runs: an INF under its plain name and
    // none under the shipped one is the package of an installation that was stopped, which this
    // one finishes.
    const bool resumed = !FileExists(shippedInf) && FileExists(plainInf);
    if (!resumed) {
        if (!FileExists(shippedInf) || !plat::MoveFile(shippedInf.c_str(), plainInf.c_str())) {
            m_infPath.clear();
            return false;
        }
        SetupStep();
    }
    m_infPath = plainInf;
    const std::string shippedSys = PackageFile(true, ".sys");
    const std::string plainSys = PackageFile(false, ".sys");
    if (FileExists(shippedSys)) {
        if (!plat::MoveFile(shippedSys.c_str(), plainSys.c_str())) {
            // The INF goes back to its shipped name, so that a cancelled run leaves the package
            // as it was.
            plat::MoveFile(plainInf.c_str(), shippedInf.c_str());
            m_infPath.clear();
            return false;
        }
        SetupStep();
    }
    return true;
}

void CInstallSheet::RestorePackageFiles() {
    for (const char* ext : {".inf", ".sys"}) {
        const std::string plain = PackageFile(false, ext);
        if (FileExists(plain) && plat::MoveFile(plain.c_str(), PackageFile(true, ext).c_str()))
            SetupStep();
    }
}
