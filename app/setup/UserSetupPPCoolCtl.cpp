/*
 * Shows the cooling set-point in one spin edit and sends it either with the page's write or at
 * once through Save. Both ways take the value through TakeValue and send it through SendSetPoint,
 * while Load only changes what the field shows. The cooling state decides twice: when the page
 * opens, whether its controls are usable, and at the write, whether an unchanged value is held
 * back.
 */
#include "UserSetupPPCoolCtl.h"

#include <algorithm>

#include <QGroupBox>
#include <QPushButton>

#include "DialogSupport.h"
#include "VornDevice.h"

CUserSetupPPCoolCtl::CUserSetupPPCoolCtl(CVornDevice& device)
    : CSpinEditPage(IDD, "Cooling Control"),
      m_device(device),
      m_load(new QPushButton("Load", this)),
      m_save(new QPushButton("Save", this)) {
    resize(DluX(211), DluY(75));
    auto* box = new QGroupBox("Cooling Control", this);
    box->setGeometry(DluX(7), DluY(4), DluX(197), DluY(64));
    AddLabel("Cooling Temperature : ", 14, 22, 96);
    AddSpin(IDC_TEMPERATURE, 112, 20, 50, 12, SE_TYPE_INT, 0, LOWEST, HIGHEST);
    AddLabel("deg.C", 166, 22, 30);
    PlaceControl(m_load, IDC_LOAD, 40, 44, 50, 14);
    PlaceControl(m_save, IDC_SAVE, 110, 44, 50, 14);
    connect(m_load, &QPushButton::clicked, this, [this] { OnLoad(); });
    connect(m_save, &QPushButton::clicked, this, [this] { OnSave(); });
}

// The device's limits are cut to LOWEST..HIGHEST: -20..30 becomes -10..30. Limits of 50..60 would
// become 50..40, which is no range, so the full -10..40 is used, as it is when either query fails.
void CUserSetupPPCoolCtl::SetRangeFromDevice() {
    int minimum = 0, maximum = 0;
    if (m_device.GetMinCoolingTemperature(&minimum) == 0 ||
        m_device.GetMaxCoolingTemperature(&maximum) == 0) {
        minimum = LOWEST;
        maximum = HIGHEST;
    }
    minimum = std::max<int>(minimum, LOWEST);
    maximum = std::min<int>(maximum, HIGHEST);
    if (minimum >= maximum) {  // no range to choose from
        minimum = LOWEST;
        maximum = HIGHEST;
    }
    Spin(IDC_TEMPERATURE)->SetRange(minimum, maximum);
}

int CUserSetupPPCoolCtl::ReadFromCamera() {
    int degrees = 0;
    if (m_device.GetOnBoardCoolingTemperature(&degrees, 1) != 0) {
        SetRangeFromDevice();
        // Shown after the range is set and as a held value, so a set-point outside the range still
        // appears as the camera has it.
        ShowHeld(IDC_TEMPERATURE, degrees);
    }
    return 1;  // the page is offered even when the chips do not answer
}

void CUserSetupPPCoolCtl::OnInitDialog() {
    CSpinEditPage::OnInitDialog();
    if (m_enabled == 0) {
        Spin(IDC_TEMPERATURE)->Enable(0);
        m_load->setEnabled(false);
        m_save->setEnabled(false);
    }
    int on = 0;
    // A successful query sets the controls anew, so it has to include m_enabled; a failed one
    // leaves them as the permission set them.
    if (m_device.GetOnBoardCoolingState(&on, 1) != 0) {
        const bool usable = m_enabled != 0 && on == 0;
        Spin(IDC_TEMPERATURE)->Enable(usable ? 1 : 0);
        m_load->setEnabled(usable);
        m_save->setEnabled(usable);
    }
    ReadFromCamera();
}

void CUserSetupPPCoolCtl::OnSpinChanged(int id) {
    if (id == IDC_TEMPERATURE) m_userChanged = 1;
    CSpinEditPage::OnSpinChanged(id);
}

// On a refusal *degrees is not written, so callers must test the result before using it.
bool CUserSetupPPCoolCtl::TakeValue(int* degrees) {
    CSpinEdit* spin = Spin(IDC_TEMPERATURE);
    if (!TakeSpin(spin)) {  // the control has shown its range
        FocusRefused(spin);
        return false;
    }
    *degrees = static_cast<int>(spin->GetValue());
    return true;
}

int CUserSetupPPCoolCtl::SendSetPoint(int degrees, bool save) {
    return save ? m_device.SaveOnBoardCoolingTemperature(degrees, 1)
                : m_device.SetOnBoardCoolingTemperature(degrees, 1);
}

void CUserSetupPPCoolCtl::OnLoad() {
    int degrees = 0;
    if (m_device.LoadOnBoardCoolingTemperature(&degrees, 1) != 0)
        ShowHeld(IDC_TEMPERATURE, degrees);
}

// Stores at once, without waiting for OK or Apply; a refused value sends nothing.
void CUserSetupPPCoolCtl::OnSave() {
    int degrees = 0;
    if (TakeValue(&degrees)) SendSetPoint(degrees, true);
}

int CUserSetupPPCoolCtl::WriteToCamera() {
    if (m_enabled == 0) return 1;
    int degrees = 0;
    // The value is taken before the cooling state is asked, so a refused entry fails the write
    // even while cooling runs.
    if (!TakeValue(&degrees)) return 0;
    // While cooling runs the ramp moves the set-point: only the user's own value goes out.
    int on = 0;
    // A failed state query counts as not cooling, and the set-point is sent.
    if (m_userChanged == 0 && m_device.GetOnBoardCoolingState(&on, 0) != 0 && on != 0) return 1;
    return SendSetPoint(degrees, false);
}
