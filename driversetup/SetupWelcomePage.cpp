// The installer's welcome page.
#include "SetupWelcomePage.h"

#include "DriverSetupStrings.h"
#include "InstallSheet.h"

#include <QLabel>
#include <QVBoxLayout>

// Greets the user, refuses to go on when the sheet's mode is unsupported, and otherwise prepares
// the package files on Next. The outcome of that preparation is kept in m_prepared, which picks
// the following page.
CSetupWelcomePage::CSetupWelcomePage() : CWizardPage(102, QStringLiteral("ModuleSetup")) {
    QVBoxLayout* column = BuildFrame();
    m_title = AddText(column, 1000);
    column->addSpacing(16);
    m_caption = AddText(column, 1008, QStringLiteral("Install module driver"));
    m_caption->setAlignment(Qt::AlignHCenter);
    column->addStretch(1);
    m_text = AddText(column, 1007,
                     QStringLiteral("Click \"Next\" button to install the module driver."));
}

CInstallSheet* CSetupWelcomePage::InstallSheet() const {
    return dynamic_cast<CInstallSheet*>(Sheet());
}

void CSetupWelcomePage::OnInitDialog() {
    if (CWizardSheet* sheet = Sheet()) sheet->InstallAbortCommand(SetupString(101));
    QFont bold = m_title->font();
    bold.setWeight(QFont::Bold);
    bold.setPixelSize(20);
    m_title->setFont(bold);
    m_title->setText(SetupString(102));
}

void CSetupWelcomePage::OnSetActive() {
    CInstallSheet* sheet = InstallSheet();
    if (!sheet) return;
    // In the unsupported mode the text is replaced and no button is offered; validatePage checks
    // the mode again and refuses as well.
    if (sheet->Mode() == CInstallSheet::kModeUnsupported) {
        m_text->setText(SetupString(105));
        sheet->SetWizardButtons(0);
    } else {
        sheet->SetWizardButtons(CWizardSheet::PSWIZB_NEXT);
    }
}

bool CSetupWelcomePage::validatePage() {
    CInstallSheet* sheet = InstallSheet();
    if (!sheet || sheet->Mode() == CInstallSheet::kModeUnsupported) return false;
    // A failed preparation does not hold the user here: the page still validates, and nextId leads
    // to page 133 instead of 132.
    m_prepared = sheet->PreparePackageFiles();
    return true;
}

int CSetupWelcomePage::nextId() const { return m_prepared ? 132 : 133; }
