/*
 * Two mode radios decide which half of the page is live: the button in automatic mode, the three
 * spin fields in manual mode. m_mode carries that choice from a click or a read to the write, and
 * ApplyControlRule turns it into enabled states. A read asks for the mode first and the manual
 * parameters second.
 */
#include "FTmpSetupPPPid.h"

#include <QButtonGroup>
#include <QPushButton>

#include "DialogSupport.h"
#include "SetupRadios.h"
#include "VornDevice.h"

CFTmpSetupPPPid::CFTmpSetupPPPid(CVornDevice& device)
    : CSpinEditPage(IDD, "PID Parameter"), m_device(device) {
    resize(DluX(228), DluY(118));
    m_modes = new QButtonGroup(this);
    AddSetupRadio(this, m_modes, IDC_AUTO, "Auto", 8, 8, 60);
    AddSetupRadio(this, m_modes, IDC_MANUAL, "Manual", 8, 60, 60);
    connect(m_modes, &QButtonGroup::idClicked, this, [this](int) {
        UpdateData(true);
        const int mode = CheckedSetupRadio(m_modes);
        // Clicking the radio that is already on is no change and must not mark the page modified.
        // m_lastMode follows each read and each change to make this comparison possible.
        if (mode == m_lastMode) return;
        m_mode = mode;
        m_lastMode = mode;
        SendToSheet(WM_PAGE_MODIFIED);
        ApplyControlRule();
    });
    const struct {
        const char* label;
        int text, spin;
    } rows[] = {{"Proportional", IDC_AUTO_P, IDC_P},
                {"Integral", IDC_AUTO_I, IDC_I},
                {"Differential", IDC_AUTO_D, IDC_D}};
    for (int r = 0; r < 3; ++r) {
        AddLabel(rows[r].label, 30, 22 + r * 12, 60);
        AddReadOnly(rows[r].text, 92, 20 + r * 12, 50);
        AddLabel(rows[r].label, 30, 74 + r * 14, 60);
        CSpinEdit* spin =
            AddSpin(rows[r].spin, 92, 72 + r * 14, 60, 12, SE_TYPE_REAL, 2, -1000, 1000);
        spin->SetStep(0.01);
    }
    auto* button = new QPushButton("Get Auto PID", this);
    PlaceControl(button, IDC_GET_AUTO, 160, 20, 60, 14);
    connect(button, &QPushButton::clicked, this, [this] { OnGetAutoPid(); });
}

void CFTmpSetupPPPid::ShowAutoValues() {
    SetText(IDC_AUTO_P, QString::asprintf("%.2f", m_auto[0]));
    SetText(IDC_AUTO_I, QString::asprintf("%.2f", m_auto[1]));
    SetText(IDC_AUTO_D, QString::asprintf("%.2f", m_auto[2]));
}

int CFTmpSetupPPPid::ReadFromCamera() {
    int autoFlag = 0;
    float p = 0, i = 0, d = 0;
    if (m_device.GetPidAutoMode(&autoFlag, &p, &i, &d, 0) == 0) return 0;
    // The device's flag and the page's mode run opposite ways: flag 1 becomes mode 0 (Auto), flag
    // 0 becomes mode 1 (Manual). WriteToCamera converts back.
    m_mode = autoFlag != 0 ? 0 : 1;
    m_lastMode = m_mode;
    // In manual mode the automatic fields show 0.00, whatever the query put into p, i and d.
    m_auto[0] = autoFlag != 0 ? p : 0.0f;
    m_auto[1] = autoFlag != 0 ? i : 0.0f;
    m_auto[2] = autoFlag != 0 ? d : 0.0f;
    ShowAutoValues();
    if (m_device.GetPidParameters(&p, &i, &d, 0) == 0) return 0;
    ShowHeld(IDC_P, p);
    ShowHeld(IDC_I, i);
    ShowHeld(IDC_D, d);
    CheckSetupRadio(m_modes, m_mode);
    return 1;
}

void CFTmpSetupPPPid::ApplyControlRule() {
    for (int id : {int(IDC_P), int(IDC_I), int(IDC_D)}) Spin(id)->Enable(m_mode == 1 ? 1 : 0);
    Control<QPushButton>(IDC_GET_AUTO)->setEnabled(m_mode == 0);
}

void CFTmpSetupPPPid::OnInitDialog() {
    CheckSetupRadio(m_modes, m_mode);
    ApplyControlRule();
    CSpinEditPage::OnInitDialog();
}

void CFTmpSetupPPPid::OnGetAutoPid() {
    // The button is enabled in mode 0 only, so on an enabled page this write just switches the
    // controller to automatic. It has to precede the read, which shows automatic values only when
    // the controller reports that mode.
    WriteToCamera();
    ReadFromCamera();
    ApplyControlRule();
}

int CFTmpSetupPPPid::WriteToCamera() {
    if (m_enabled == 0) return 1;
    if (m_device.SetPidAutoMode(m_mode == 0 ? 1 : 0, 1) == 0) return 0;
    // In automatic mode the typed values are not sent, so switching modes does not overwrite the
    // manual parameters.
    if (m_mode == 0) return 1;
    const float p = static_cast<float>(Spin(IDC_P)->GetValue());
    const float i = static_cast<float>(Spin(IDC_I)->GetValue());
    const float d = static_cast<float>(Spin(IDC_D)->GetValue());
    return m_device.SetPidParameters(p, i, d, 1);
}
