// CFTmpSetupPPTecVol: "TEC Voltage" (template 105) of "Factory Setup 3", the voltage of the
// upper TEC stage ("@TBV", 0 to 2 V in steps of 0.1 V).
#pragma once

#include "SpinEditPage.h"

class CVornDevice;

class CFTmpSetupPPTecVol : public CSpinEditPage {
public:
    enum : int { IDD = 105, IDC_VOLTAGE = 1053 };

    explicit CFTmpSetupPPTecVol(CVornDevice& device);

    int ReadFromCamera() override;
    int WriteToCamera() override;

private:
    CVornDevice& m_device;
};
