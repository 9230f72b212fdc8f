/*
 * Shows the controller's version text in one edit and remembers it, so that a write can tell an
 * edited text from an untouched one.
 */
#include "FTmpSetupPPInfo.h"

#include <QLabel>
#include <QLineEdit>

#include "DialogSupport.h"
#include "VornDevice.h"

CFTmpSetupPPInfo::CFTmpSetupPPInfo(CVornDevice& device)
    : CSetupPage(IDD, "TEC Cont. Information"), m_device(device) {
    resize(DluX(157), DluY(28));
    auto* label = new QLabel("Version", this);
    label->setGeometry(DluX(8), DluY(10), DluX(40), DluY(10));
    m_version = new QLineEdit(this);
    PlaceControl(m_version, IDC_VERSION, 50, 8, 100, 12);
    LimitToReplySafeText(m_version, 16);
    // textEdited is not emitted when code sets the text, so showing a reading does not mark the
    // page modified.
    connect(m_version, &QLineEdit::textEdited, this, [this] { SendToSheet(WM_PAGE_MODIFIED); });
}

int CFTmpSetupPPInfo::ReadFromCamera() {
    std::string text;
    if (m_device.GetTecInfo(text, 0) == 0) return 0;
    m_readText = text;
    ShowReplyText(m_version, QString::fromStdString(text));
    return 1;
}

int CFTmpSetupPPInfo::WriteToCamera() {
    if (m_enabled == 0) return 1;
    // The controller keeps a version text the user did not change.
    const std::string text = m_version->text().toStdString();
    if (text == m_readText) return 1;
    if (m_device.SetTecInfo(text, 1) == 0) return 0;
    // Updated only once the device has accepted the text, so a refused text is sent again by the
    // next write.
    m_readText = text;
    return 1;
}
