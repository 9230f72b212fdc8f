// The INF selection page.
#include "SelectINF.h"

#include "InstallSheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Lets the user type or browse to an INF file and hands the path to the install sheet. Typing and
// browsing both end in the edit box, whose text alone decides whether Next is offered. The path
// reaches the sheet only when the page is validated.
CSelectINF::CSelectINF() : CWizardPage(133, QStringLiteral("Select INF File")) {
    QVBoxLayout* column = BuildFrame();
    column->addWidget(new QLabel(QStringLiteral("Select the INF file."), this));
    auto* row = new QHBoxLayout;
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("1005"));
    m_browse = new QPushButton(QStringLiteral("..."), this);
    m_browse->setObjectName(QStringLiteral("1006"));
    row->addWidget(m_edit, 1);
    row->addWidget(m_browse);
    column->addLayout(row);
    column->addStretch(1);
    connect(m_browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& t) { OnTextChanged(t); });
}

QString CSelectINF::InfText() const { return m_edit->text(); }

void CSelectINF::OnSetActive() {
    if (CWizardSheet* sheet = Sheet())
        sheet->SetWizardButtons(m_edit->text().isEmpty() ? 0 : CWizardSheet::PSWIZB_NEXT);
}

void CSelectINF::OnBrowse() {
    CWizardSheet* sheet = Sheet();
    if (!sheet) return;
    const QString path = sheet->Services().openFile(this, QStringLiteral("inf"),
                                                    QStringLiteral("INF file (*.inf)|*.inf|"));
    if (path.isEmpty()) return;
    // A changed text runs OnTextChanged at once, which offers Next alone, so the call below must
    // come after it for Back to be offered too.
    m_edit->setText(path);
    if (!m_edit->text().isEmpty())
        sheet->SetWizardButtons(CWizardSheet::PSWIZB_BACK | CWizardSheet::PSWIZB_NEXT);
}

// A typed path enables Next; an emptied box offers no button again, as on arrival.
void CSelectINF::OnTextChanged(const QString& text) {
    if (CWizardSheet* sheet = Sheet())
        sheet->SetWizardButtons(text.isEmpty() ? 0 : CWizardSheet::PSWIZB_NEXT);
}

// Returning false keeps the wizard on this page, which happens when the box is empty or the sheet
// is no CInstallSheet. Whether the file exists is not checked here.
bool CSelectINF::validatePage() {
    auto* sheet = dynamic_cast<CInstallSheet*>(Sheet());
    if (!sheet || m_edit->text().isEmpty()) return false;
    sheet->SetInfPath(m_edit->text().toStdString());
    return true;
}
