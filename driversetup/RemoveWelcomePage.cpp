// The uninstaller's welcome page and the search for the installed INF.
#include "RemoveWelcomePage.h"

#include "DriverRegistry.h"
#include "DriverSetupStrings.h"
#include "UninstallSheet.h"
#include "plat/files.h"
#include "plat/folders.h"

#include <QLabel>
#include <QVBoxLayout>

#include <fstream>

namespace {
// The class GUID as the INF's lines carry it, without braces.
constexpr char kGuidText[] = "8E4FD20C-48DD-4485-BB71-C5847A8F582B";
}  // namespace

CRemoveWelcomePage::CRemoveWelcomePage() : CWizardPage(102, QStringLiteral("ModuleRemove")) {
    QVBoxLayout* column = BuildFrame();
    m_text = AddText(column, 1000);
    column->addStretch(1);
}

std::string CRemoveWelcomePage::FindInstalledInf() {
    const std::string infFolder = plat::GetWindowsDirectory() + "\\inf\\";
    for (const auto& name : plat::FindFileNames(infFolder + "oem*.inf")) {
        std::ifstream in(plat::NativePath(infFolder + name));
        if (!in) continue;  // one unreadable file does not end the search
        std::string line;
        while (std::getline(in, line))
            if (line.find(kGuidText) != std::string::npos) return name;
    }
    return {};
}

void CRemoveWelcomePage::OnInitDialog() {
    auto* sheet = dynamic_cast<CUninstallSheet*>(Sheet());
    if (!sheet) return;
    sheet->InstallAbortCommand(RemoveString(101));
    const std::string inf = FindInstalledInf();
    m_found = !inf.empty();
    if (m_found) {
        sheet->SetInfPath(plat::GetWindowsDirectory() + "\\inf\\" + inf);
        m_text->setText(QStringLiteral("Click \"Next\" to uninstall the\n") +
                        QString::fromStdString(ReadDriverDesc()) +
                        QStringLiteral("\nDriver from your computer"));
    } else {
        m_text->setText(QStringLiteral("There is no USB driver installed in your PC"));
    }
}

void CRemoveWelcomePage::OnSetActive() {
    if (CWizardSheet* sheet = Sheet())
        sheet->SetWizardButtons(m_found ? CWizardSheet::PSWIZB_NEXT : CWizardSheet::PSWIZB_FINISH);
}

int CRemoveWelcomePage::nextId() const { return m_found ? 130 : -1; }
