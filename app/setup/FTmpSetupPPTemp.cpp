#include "FTmpSetupPPTemp.h"

#include "DialogSupport.h"
#include "MessageService.h"
#include "StringTable.h"
#include "VornDevice.h"

CFTmpSetupPPTemp::CFTmpSetupPPTemp(CVornDevice& device)
    : CSpinEditPage(IDD, "Available Cooling Temperature"), m_device(device) {
    resize(DluX(97), DluY(46));
    AddLabel("Upper", 8, 10, 40);
    AddSpin(IDC_UPPER, 50, 8, 40, 12, SE_TYPE_INT, 0, -50, 100);
    AddLabel("Lower", 8, 28, 40);
    AddSpin(IDC_LOWER, 50, 26, 40, 12, SE_TYPE_INT, 0, -50, 100);
}

int CFTmpSetupPPTemp::ReadFromCamera() {
    int lower = 0, upper = 0;
    if (m_device.GetCoolingTempRange(&lower, &upper, 0) != 0) {
        ShowHeld(IDC_UPPER, upper);
        ShowHeld(IDC_LOWER, lower);
        m_held = {lower, upper};
    }
    return 1;
}

bool CFTmpSetupPPTemp::TakeForWrite() {
    if (!CSpinEditPage::TakeForWrite()) return false;
    const int upper = SpinInt(IDC_UPPER), lower = SpinInt(IDC_LOWER);
    if (upper >= lower) return true;
    // A range the camera holds reversed goes back as held; one the user made reversed is the
    // user's to correct, so it is named rather than ignored.
    if (m_held && *m_held == std::pair{lower, upper}) return true;
    AppMessageBox(vornres::LoadString(vornres::IDS_DEVICE_ERROR_BASE + 1), MB_OK | MB_ICONWARNING);
    Spin(IDC_UPPER)->setFocus();
    return false;
}

int CFTmpSetupPPTemp::WriteToCamera() {
    // A camera that does not keep the range (the page is shown even when it does not answer)
    // neither reports its refusal nor stops the pass.
    const int lower = SpinInt(IDC_LOWER), upper = SpinInt(IDC_UPPER);
    if (m_device.SetCoolingTempRange(lower, upper, 0) != 0) m_held = {lower, upper};
    return 1;
}
