/*
 * Shows the camera's operating mode as two radio buttons and writes the chosen one back.
 * ReadFromCamera fills both m_mode and m_lastMode; a click moves the new choice into both and
 * tells the sheet.
 */
#include "UserSetupPPCcdOp.h"

#include <QAbstractButton>
#include <QButtonGroup>

#include "DialogSupport.h"
#include "SetupRadios.h"
#include "VornDevice.h"

CUserSetupPPCcdOp::CUserSetupPPCcdOp(CVornDevice& device)
    : CSetupPage(IDD, "CCD Operating Mode"), m_device(device), m_group(new QButtonGroup(this)) {
    AddSetupRadio(this, m_group, IDC_LOW_DARK_CURRENT, "Low Dark Current Mode", 14, 14, 150);
    AddSetupRadio(this, m_group, IDC_HIGH_SATURATION, "High Saturation Charge Mode", 14, 32, 150);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int) { OnModeClicked(); });
    resize(DluX(171), DluY(49));
}

int CUserSetupPPCcdOp::ReadFromCamera() {
    int mode = 0;
    // A failed read leaves both members untouched and reports 0.
    if (m_device.GetCcdOperatingMode(&mode, 0) == 0) return 0;
    m_mode = m_lastMode = mode;
    return 1;
}

bool CUserSetupPPCcdOp::UpdateData(bool take) {
    if (take) m_mode = CheckedSetupRadio(m_group);
    else CheckSetupRadio(m_group, m_mode);
    return true;
}

void CUserSetupPPCcdOp::OnInitDialog() {
    CSetupPage::OnInitDialog();
    for (QAbstractButton* radio : m_group->buttons()) radio->setEnabled(m_enabled != 0);
}

void CUserSetupPPCcdOp::OnModeClicked() {
    UpdateData(true);
    // Clicking the radio already chosen is no change and must not mark the page modified.
    if (m_mode == m_lastMode) return;
    m_modified = 1;
    m_lastMode = m_mode;
    SendToSheet(WM_PAGE_MODIFIED);
}

int CUserSetupPPCcdOp::WriteToCamera() {
    if (m_enabled == 0) return 1;
    // With no radio checked, m_mode is -1 and the last mode read or chosen is sent instead, so -1
    // from the radios never reaches the camera.
    const int mode = m_mode == 0 || m_mode == 1 ? m_mode : m_lastMode;
    return m_device.SetCcdOperatingMode(mode, 1);
}
