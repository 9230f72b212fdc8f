/*
 * Translates between the camera's LED mode numbers (0 off, 1 on, 2 test) and the radio indexes,
 * which put on before off. A read fills the mode and the level, the dialog set-up shows them and
 * hides the test controls where they are not offered, and clicks update the members and notify the
 * sheet. MODE_NONE means that no mode is shown, and the write then sends nothing.
 */
#include "UserSetupPPLEDOp.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>

#include "AppServices.h"
#include "DialogSupport.h"
#include "SetupRadios.h"
#include "VornDevice.h"

CUserSetupPPLEDOp::CUserSetupPPLEDOp(CVornDevice& device)
    : CSetupPage(IDD, "LED Operation Setup"),
      m_device(device),
      m_group(new QButtonGroup(this)),
      m_combo(new QComboBox(this)) {
    auto* box = new QGroupBox("LED Operation Mode", this);
    box->setGeometry(DluX(7), DluY(4), DluX(160), DluY(64));
    AddSetupRadio(this, m_group, IDC_ON, "ON Mode", 17, 18, 70);
    AddSetupRadio(this, m_group, IDC_OFF, "OFF Mode", 17, 34, 70);
    AddSetupRadio(this, m_group, IDC_TEST, "TEST Mode", 17, 50, 70);
    PlaceControl(m_combo, IDC_LEVEL, 92, 49, 40, 12);
    for (int level = 0; level <= 7; ++level) m_combo->addItem(QString::number(level));
    // The first item added to an empty combo becomes its current one. Clearing that matters to
    // WriteToCamera, where a selected level takes precedence over m_level.
    m_combo->setCurrentIndex(-1);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int) { OnModeClicked(); });
    connect(m_combo, &QComboBox::activated, this, [this](int) { OnLevelChanged(); });
    resize(DluX(174), DluY(75));
}

int CUserSetupPPLEDOp::ReadFromCamera() {
    int mode = 0, level = 0;
    if (m_device.GetLedMode(&mode, &level, 0) == 0) return 0;
    switch (mode) {
        case 0:
            m_mode = MODE_OFF;
            break;
        case 1:
            m_mode = MODE_ON;
            break;
        case 2:
            m_mode = MODE_TEST;
            break;
        default:
            // An unknown mode fails the read before a member has been changed.
            return 0;
    }
    m_level = level;
    m_lastMode = m_mode;
    return 1;
}

bool CUserSetupPPLEDOp::UpdateData(bool take) {
    if (take) m_mode = CheckedSetupRadio(m_group);
    else CheckSetupRadio(m_group, m_mode);
    return true;
}

void CUserSetupPPLEDOp::ShowLevelFor(int mode) {
    const bool test = mode == MODE_TEST;
    m_combo->setEnabled(test);
    // A level outside 0 to 7 shows no selection but stays in m_level: a reported 9 leaves the list
    // blank and is written back as 9.
    if (test) m_combo->setCurrentIndex(m_level >= 0 && m_level < m_combo->count() ? m_level : -1);
}

void CUserSetupPPLEDOp::OnInitDialog() {
    CSetupPage::OnInitDialog();
    if (m_enabled != 0) {
        ShowLevelFor(m_mode);
    } else {
        for (QAbstractButton* radio : m_group->buttons()) radio->setEnabled(false);
        m_combo->setEnabled(false);
    }
    // These types keep a reported test mode hidden, even in factory mode.
    const int type = m_device.GetCameraType();
    const bool lineRate = IsRateType(type);
    if (!lineRate && AppSettings().GetFactoryMode() != 0) return;  // the test mode is offered
    // A line-rate type skips this step, so its m_mode stays MODE_TEST behind the hidden radio and
    // a write sends the test mode again.
    if (!lineRate && m_mode == MODE_TEST) {
        // Outside factory mode a test mode is not shown, and so not written back.
        m_mode = MODE_NONE;
        UpdateData(false);
        m_combo->setEnabled(false);
    }
    Control<QWidget>(IDC_TEST)->hide();
    m_combo->hide();
}

void CUserSetupPPLEDOp::OnModeClicked() {
    UpdateData(true);
    ShowLevelFor(m_mode);
    if (m_mode == m_lastMode) return;
    m_modified = 1;
    m_lastMode = m_mode;
    SendToSheet(WM_PAGE_MODIFIED);
}

void CUserSetupPPLEDOp::OnLevelChanged() {
    if (CheckedSetupRadio(m_group) != MODE_TEST) return;
    const int level = m_combo->currentIndex();
    if (level < 0 || level == m_level) return;
    // Stored at once, so picking the same level again is no second change.
    m_level = level;
    m_modified = 1;
    SendToSheet(WM_PAGE_MODIFIED);
}

int CUserSetupPPLEDOp::WriteToCamera() {
    if (m_enabled == 0 || m_mode == MODE_NONE) return 1;
    switch (m_mode) {
        case MODE_ON:
            // On and off send level 0 whatever m_level holds; the test level travels only with
            // mode 2.
            return m_device.SetLedMode(1, 0, 1);
        case MODE_OFF:
            return m_device.SetLedMode(0, 0, 1);
        case MODE_TEST: {
            // A level the list cannot show (or a hidden list) keeps the level read.
            const int selected = m_combo->currentIndex();
            return m_device.SetLedMode(2, selected >= 0 ? selected : m_level, 1);
        }
        default:
            return 1;
    }
}
