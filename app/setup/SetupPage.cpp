#include "SetupPage.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "SetupSheet.h"

void LimitToReplySafeText(QLineEdit* edit, int maxLength) {
    edit->setMaxLength(maxLength);
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression("[\\x20-\\x2B\\x2D\\x2E\\x30-\\x39\\x3C-\\x7E]*"), edit));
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
}

void CSetupPage::OnInitDialog() {
    UpdateData(false);
    setEnabled(m_enabled != 0);
}

int CSetupPage::SendToSheet(unsigned message) {
    return m_sheet != nullptr ? m_sheet->OnPageMessage(message) : 0;
}

bool IsGroupGCameraType(int type) {
    switch (type) {
    case 0x20007:
    case 0x20008:
    case 0x20009:
    case 0x20010:
    case 0x20013:
    case 0x20014:
        return true;
    default:
        return false;
    }
}
