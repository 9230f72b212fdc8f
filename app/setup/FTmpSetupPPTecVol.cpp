/*
 * Moves one voltage between a single spin field and the device; a failed query leaves the field as
 * it was.
 */
#include "FTmpSetupPPTecVol.h"

#include "DialogSupport.h"
#include "VornDevice.h"

CFTmpSetupPPTecVol::CFTmpSetupPPTecVol(CVornDevice& device)
    : CSpinEditPage(IDD, "TEC Voltage"), m_device(device) {
    resize(DluX(161), DluY(28));
    AddLabel("Upper Stage TEC Voltage", 8, 10, 90);
    AddSpin(IDC_VOLTAGE, 100, 8, 40, 12, SE_TYPE_REAL, 1, 0, 2)->SetStep(0.1);
    AddLabel("V", 144, 10, 10);
}

int CFTmpSetupPPTecVol::ReadFromCamera() {
    float volts = 0;
    if (m_device.GetTecVoltage(&volts, 0) == 0) return 0;
    ShowHeld(IDC_VOLTAGE, volts);
    return 1;
}

int CFTmpSetupPPTecVol::WriteToCamera() {
    // A disabled page counts as written, because a result of 0 would end the sheet's pass over the
    // pages.
    if (m_enabled == 0) return 1;
    return m_device.SetTecVoltage(static_cast<float>(Spin(IDC_VOLTAGE)->GetValue()), 1);
}
