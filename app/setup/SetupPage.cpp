/*
 * Gives setup pages their one-time window step and the filter for texts the camera reads back.
 * CreatePageWindow runs OnInitDialog, which moves the members into the controls and then enables
 * the page by its flag; it does so again only after DestroyPageWindow. SendToSheet reaches the
 * dialog through the sheet, so SetSheet has to come first. The filter is a validator owned by its
 * edit, and ShowReplyText finds it there by type.
 */
#include "SetupPage.h"

#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

#include "SetupSheet.h"

namespace {

// The typing rules of LimitToReplySafeText. It follows the length of the edit's text so that a
// change is measured against the text before it; a text the program shows passes as it is.
class CReplyTextValidator : public QValidator {
public:
    CReplyTextValidator(QLineEdit* edit, int maxLength) : QValidator(edit), m_maxLength(maxLength) {
        connect(edit, &QLineEdit::textChanged, this,
                [this](const QString& text) { m_previousLength = text.size(); });
    }

    State validate(QString& text, int& /*pos*/) const override {
        if (m_showing) return Acceptable;
        for (QChar c : text) {
            const char16_t u = c.unicode();
            if (u < 0x20 || u > 0x7E || u == ',' || u == '/' || u == ':' || u == ';')
                return Invalid;
        }
        // An over-long text passes as long as it does not grow: with a limit of 8 and 12
        // characters shown, 12 or 11 are accepted and 13 is refused.
        if (text.size() > m_maxLength && text.size() > m_previousLength) return Invalid;
        return Acceptable;
    }

    void Show(QLineEdit* edit, const QString& text) {
        // The flag is up only during setText, so the shown text is accepted whatever it holds,
        // while textChanged still records its length for the next edit.
        m_showing = true;
        edit->setText(text);
        m_showing = false;
    }

private:
    int m_maxLength;
    qsizetype m_previousLength = 0;
    bool m_showing = false;
};

}  // namespace

void LimitToReplySafeText(QLineEdit* edit, int maxLength) {
    edit->setValidator(new CReplyTextValidator(edit, maxLength));
}

void ShowReplyText(QLineEdit* edit, const QString& text) {
    auto* validator =
        dynamic_cast<CReplyTextValidator*>(const_cast<QValidator*>(edit->validator()));
    if (validator != nullptr) validator->Show(edit, text);
    else edit->setText(text);
}

CSetupPage::CSetupPage(int templateId, const QString& caption)
    : m_templateId(templateId), m_caption(caption) {
    setObjectName(QString::number(templateId));
}

bool CSetupPage::UpdateData(bool /*take*/) { return true; }

void CSetupPage::CreatePageWindow() {
    if (m_hasWindow) return;
    m_hasWindow = true;
    OnInitDialog();
    KeepEnterFromButtons();
}

void CSetupPage::KeepEnterFromButtons() {
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

void CSetupPage::OnInitDialog() {
    UpdateData(false);
    setEnabled(m_enabled != 0);
}

int CSetupPage::SendToSheet(unsigned message) {
    return m_sheet != nullptr ? m_sheet->OnPageMessage(message) : 0;
}
