// The temperature controller pages of "Factory Setup 3": "Time" (template 143, the controller's
// timing, "@TPR"), "PID Parameter" (144, automatic or manual PID, "@PAT" and "@PID"), "TEC
// Voltage" (105, the upper stage's voltage, "@TBV") and "TEC Cont. Information" (106, the
// controller's version text, "@TIF").
#pragma once

#include "SpinEditPage.h"

class CVornDevice;
class QCheckBox;

class CFTmpSetupPPTime : public CSpinEditPage {
public:
    enum : int {
        IDD = 143,
        IDC_AVERAGE = 1118,
        IDC_INTERVAL = 1054,
        IDC_INCLINATION = 1050,
        IDC_TEC_DELAY = 1055,
        IDC_FAN_IDLE = 1053,
        IDC_FAN_DELAY = 1052,
    };

    explicit CFTmpSetupPPTime(CVornDevice& device);

    int ReadFromCamera() override;
    int WriteToCamera() override;

private:
    CVornDevice& m_device;
    QCheckBox* m_average = nullptr;
};
