/*
 * Lets the user choose a file name and a folder, working on copies held in two line edits. Showing
 * the dialog fills the edits from the public strings, browsing changes only the directory edit,
 * and OK copies both edits back once the name passes the check. Cancel therefore leaves the
 * strings as they were.
 */
#include "FileSettingDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdlib>

#include "DialogService.h"
#include "MessageService.h"
#include "Resource.h"
#include "StringTable.h"

namespace {
// The browser shows file-system folders only.
constexpr unsigned int BIF_RETURNONLYFSDIRS = 0x0001;

// An unset or empty HOME gives "/", so the directory never starts out empty.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? std::string(home) : std::string("/");
}
}  // namespace

CFileSettingDlg::CFileSettingDlg(QWidget* parent) : QDialog(parent), m_directory(HomeFolder()) {
    setObjectName(QString::number(IDD_FILE_SETTING));
    setWindowTitle(QStringLiteral("File Setting"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("File Name"), this), 0, 0);
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QString::number(IDC_FS_FILE_NAME));
    grid->addWidget(m_nameEdit, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Directory"), this), 1, 0);
    m_dirEdit = new QLineEdit(this);
    m_dirEdit->setObjectName(QString::number(IDC_FS_DIRECTORY));
    // Read-only, so the user can change the folder only through the browser.
    m_dirEdit->setReadOnly(true);
    grid->addWidget(m_dirEdit, 1, 1);
    auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
    browse->setObjectName(QString::number(IDC_FS_BROWSE));
    grid->addWidget(browse, 1, 2);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    ok->setObjectName(QStringLiteral("1"));
    cancel->setObjectName(QStringLiteral("2"));
    ok->setDefault(true);
    grid->addWidget(buttons, 2, 0, 1, 3);
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    // Goes through OnOK, not straight to accept(), so a refused name keeps the dialog open.
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CFileSettingDlg::showEvent(QShowEvent* event) {
    m_nameEdit->setText(QString::fromStdString(m_fileName));
    m_dirEdit->setText(QString::fromStdString(m_directory));
    QDialog::showEvent(event);
}

bool CFileSettingDlg::IsValidFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // "run1" passes, while "a/b" and "a\b" are refused.
    return name.find_first_of("/\\") == std::string::npos;
}

void CFileSettingDlg::OnBrowse() {
    // Passes the directory on display, which may be an earlier pick not yet stored in m_directory.
    CFolderDialog folder("", m_dirEdit->text().toStdString(), this, BIF_RETURNONLYFSDIRS);
    if (folder.DoModal() == 1) m_dirEdit->setText(QString::fromStdString(folder.GetFolderPath()));
}

void CFileSettingDlg::OnOK() {
    const std::string name = m_nameEdit->text().toStdString();
    if (!IsValidFileName(name)) {
        AppMessageBox(vornres::LoadString(IDS_TA_ENTER_FILE_NAME), MB_OK);
        // Returns before either member is assigned; the typed text stays for correction.
        return;
    }
    m_fileName = name;
    m_directory = m_dirEdit->text().toStdString();
    accept();
}
