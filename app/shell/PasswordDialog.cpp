/*
 * Asks for a code and accepts only an exact match. Input is lower-cased as it is edited, and OnOK
 * compares it with the expected code, keeping the dialog open after a mismatch.
 */
#include "PasswordDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "MessageService.h"
#include "Resource.h"
#include "StringTable.h"

CPasswordDialog::CPasswordDialog(const std::string& expectedCode, QWidget* parent)
    : QDialog(parent), m_expected(expectedCode) {
    setObjectName(QString::number(IDD_PASSWORD));
    setWindowTitle(QStringLiteral("Password"));
    auto* layout = new QVBoxLayout(this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QString::number(IDC_PASSWORD_EDIT));
    m_edit->setEchoMode(QLineEdit::Password);
    // Lower-case input, as the edit control's style did.
    QObject::connect(m_edit, &QLineEdit::textEdited, m_edit, [this](const QString& text) {
        const QString lower = text.toLower();
        if (lower != text) {
            // setText moves the cursor to the end, so its position is saved and restored for edits
            // in the middle of the text. It does not emit textEdited, so this handler is not
            // entered again.
            const int cursor = m_edit->cursorPosition();
            m_edit->setText(lower);
            m_edit->setCursorPosition(cursor);
        }
    });
    layout->addWidget(m_edit);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    ok->setObjectName(QStringLiteral("1"));
    cancel->setObjectName(QStringLiteral("2"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CPasswordDialog::OnOK() {
    // Stored before the comparison, so GetTypedText also returns a refused entry.
    m_typed = m_edit->text().toStdString();
    if (m_typed != m_expected) {
        AppMessageBox(vornres::LoadString(IDS_PASSWORD_ERROR), MB_OK | MB_ICONWARNING);
        return;
    }
    accept();
}
