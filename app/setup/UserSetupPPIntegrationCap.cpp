/*
 * Keeps the combo box and the list read from the device in step, so that a position in one is a
 * position in the other. ReadFromCamera fills the list and looks up the camera's code in it,
 * OnInitDialog builds the combo from that list, and WriteToCamera sends the value at the chosen
 * position. The read has to come before the dialog set-up, or the combo stays empty.
 */
#include "UserSetupPPIntegrationCap.h"

#include <QComboBox>
#include <QGroupBox>

#include "DialogSupport.h"
#include "VornDevice.h"

CUserSetupPPIntegrationCap::CUserSetupPPIntegrationCap(CVornDevice& device)
    : CSetupPage(IDD, "Integration Capacity"), m_device(device), m_combo(new QComboBox(this)) {
    auto* group = new QGroupBox("Integration Capacity", this);
    group->setGeometry(DluX(7), DluY(4), DluX(160), DluY(40));
    PlaceControl(m_combo, IDC_CAPACITY_COMBO, 17, 20, 140, 12);
    connect(m_combo, &QComboBox::activated, this, [this](int) { OnSelChange(); });
    resize(DluX(174), DluY(51));
}

int CUserSetupPPIntegrationCap::ReadFromCamera() {
    m_list.clear();
    m_device.GetIntegrationCapacityList(m_list);
    if (m_list.empty()) return 0;  // the sensor could not be read: nothing to choose from
    int code = 0;
    if (m_device.GetIntegrationCapacity(&code, 0) == 0) return 0;
    // Reset before the search, so a position from an earlier read cannot survive. With list values
    // 0, 2 and 5, a code of 5 gives 2 and a code of 3 gives -1.
    m_selection = -1;
    for (std::size_t i = 0; i < m_list.size(); ++i) {
        if (m_list[i].value == code) {
            m_selection = static_cast<int>(i);
            break;
        }
    }
    m_lastSelection = m_selection;
    return 1;
}

bool CUserSetupPPIntegrationCap::UpdateData(bool take) {
    if (take) m_selection = m_combo->currentIndex();
    else m_combo->setCurrentIndex(m_selection < m_combo->count() ? m_selection : -1);
    return true;
}

void CUserSetupPPIntegrationCap::OnInitDialog() {
    setEnabled(m_enabled != 0);
    m_combo->clear();
    for (const tagGEN_TYPE_INFO& entry : m_list)
        m_combo->addItem(QString::fromStdString(entry.text));
    m_combo->setEnabled(m_enabled != 0);
    UpdateData(false);
}

void CUserSetupPPIntegrationCap::OnSelChange() {
    UpdateData(true);
    // The activated signal also comes when the user picks the entry already shown; such a pick
    // must not mark the page.
    if (m_selection == m_lastSelection) return;
    m_modified = 1;
    SendToSheet(WM_PAGE_MODIFIED);
}

int CUserSetupPPIntegrationCap::WriteToCamera() {
    if (m_enabled == 0) return 1;
    // A code the list lacks and no pick since: the camera keeps its code.
    if (m_selection < 0 || m_selection >= static_cast<int>(m_list.size())) return 1;
    if (m_device.SetIntegrationCapacity(m_list[static_cast<std::size_t>(m_selection)].value, 1) ==
        0)
        return 0;
    // Moves only once the device has taken the value.
    m_lastSelection = m_selection;
    return 1;
}
