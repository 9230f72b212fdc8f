/*
 * Keeps one list index in step with the camera's time-unit mode. A read sets the index, a user
 * choice that differs from the last one marks the page modified, and a write sends the index
 * unchanged as the mode.
 */
#include "UserSetupPPStdTimeUnit.h"

#include <QComboBox>
#include <QGroupBox>

#include "DialogSupport.h"
#include "VornDevice.h"

CUserSetupPPStdTimeUnit::CUserSetupPPStdTimeUnit(CVornDevice& device)
    : CSetupPage(IDD, "Standard Time Unit"), m_device(device), m_combo(new QComboBox(this)) {
    auto* group = new QGroupBox("Standard Time Unit Mode", this);
    group->setObjectName(QString::number(IDC_GROUP));
    group->setGeometry(DluX(7), DluY(4), DluX(250), DluY(40));
    PlaceControl(m_combo, IDC_MODE_COMBO, 14, 20, 236, 12);
    // The position of an entry is the mode number sent, so entries must not be reordered: choosing
    // the mSec trigger with uSec pulse-out sends 2.
    m_combo->addItems({"Trigger setting = [mSec], Pulse Out setting = [mSec]",
                       "Trigger setting = [uSec], Pulse Out setting = [uSec]",
                       "Trigger setting = [mSec], Pulse Out setting = [uSec]",
                       "Trigger setting = [Clock], Pulse Out setting = [Clock]"});
    // Filling an empty combo box selects its first entry; this clears it, so no unit appears
    // chosen before a read.
    m_combo->setCurrentIndex(-1);
    connect(m_combo, &QComboBox::activated, this, [this](int) { OnSelChange(); });
    resize(DluX(264), DluY(51));
}

int CUserSetupPPStdTimeUnit::ReadFromCamera() {
    int mode = 0;
    if (m_device.GetStandardTimeUnit(&mode, 0) == 0) return 0;
    // A mode outside 0 to 3 is not taken over, which keeps m_mode a valid index or -1.
    if (mode >= 0 && mode < MODE_COUNT) m_mode = mode;
    m_lastMode = m_mode;
    return 1;
}

bool CUserSetupPPStdTimeUnit::UpdateData(bool take) {
    if (take) m_mode = m_combo->currentIndex();
    else m_combo->setCurrentIndex(m_mode >= 0 && m_mode < MODE_COUNT ? m_mode : -1);
    return true;
}

void CUserSetupPPStdTimeUnit::OnInitDialog() {
    setEnabled(m_enabled != 0);
    // Group G has a fixed time unit: the list shows it but cannot change it.
    m_combo->setEnabled(m_enabled != 0 && !IsGroupGCameraType(m_device.GetCameraType()));
    UpdateData(false);
}

void CUserSetupPPStdTimeUnit::OnSelChange() {
    UpdateData(true);
    if (m_mode == m_lastMode) return;
    m_modified = 1;
    // Moves the comparison value along, so picking the same entry again sends no second message.
    m_lastMode = m_mode;
    SendToSheet(WM_PAGE_MODIFIED);
}

int CUserSetupPPStdTimeUnit::WriteToCamera() {
    if (m_enabled == 0) return 1;
    // A unit the list does not know (none selected) is left as the camera has it.
    if (m_mode < 0 || m_mode >= MODE_COUNT) return 1;
    return m_device.SetStandardTimeUnit(m_mode, 1);
}
