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
        Spin(IDC_UPPER)->SetValue(upper);
        Spin(IDC_LOWER)->SetValue(lower);
    }
    return 1;
}

int CFTmpSetupPPTemp::WriteToCamera() {
    const int upper = SpinInt(IDC_UPPER);
    const int lower = SpinInt(IDC_LOWER);
    if (upper < lower) {
        AppMessageBox(vornres::LoadString(vornres::IDS_DEVICE_ERROR_BASE + 1),
                      MB_OK | MB_ICONWARNING);
        Spin(IDC_UPPER)->setFocus();
        return 0;
    }
    // A refused range is reported and stops the pass.
    return m_device.SetCoolingTempRange(lower, upper, 1);
}
