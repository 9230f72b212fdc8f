/*
 * Edits three clock delays that travel together, in one device call for the read and one for the
 * write. A failed read returns 0 before a field is touched.
 */
#include "FCamSetupPPClkDelay.h"

#include "DialogSupport.h"
#include "VornDevice.h"

CFCamSetupPPClkDelay::CFCamSetupPPClkDelay(CVornDevice& device)
    : CSpinEditPage(IDD, "Pulse timing"), m_device(device) {
    resize(DluX(134), DluY(66));
    // The range labels carry ids because OnInitDialog replaces their "(0-5)" with "0 - 5".
    const struct {
        int id;
        int labelId;
        const char* name;
        int y;
    } rows[] = {
        {IDC_SHP, 1480, "SHP", 10}, {IDC_SHD, 1481, "SHD", 28}, {IDC_ADCLK, 1482, "A/D CLK", 46}};
    for (const auto& r : rows) {
        AddLabel(r.name, 8, r.y + 2, 40);
        AddSpin(r.id, 50, r.y, 40, 12, SE_TYPE_INT, 0, 0, 5);
        AddLabel("(0-5)", 96, r.y + 2, 30, r.labelId);
    }
}

void CFCamSetupPPClkDelay::OnInitDialog() {
    for (int id : {1480, 1481, 1482}) SetText(id, "0 - 5");
    CSpinEditPage::OnInitDialog();
}

int CFCamSetupPPClkDelay::ReadFromCamera() {
    int shp = 0, shd = 0, adc = 0;
    if (m_device.GetClockDelays(&shp, &shd, &adc, 1) == 0) return 0;
    ShowHeld(IDC_SHP, shp);
    ShowHeld(IDC_SHD, shd);
    ShowHeld(IDC_ADCLK, adc);
    return 1;
}

int CFCamSetupPPClkDelay::WriteToCamera() {
    // A disabled page sends nothing and returns 1, so it does not count as a failed write.
    if (m_enabled == 0) return 1;
    return m_device.SetClockDelays(SpinInt(IDC_SHP), SpinInt(IDC_SHD), SpinInt(IDC_ADCLK), 1);
}
