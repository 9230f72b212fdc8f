// CFTmpSetupPPPid: "PID Parameter" (template 144) of "Factory Setup 3": the controller's PID in
// automatic mode (its values shown) or manual mode (typed). "Get Auto PID" switches the
// controller to automatic at once and shows the values it reports.
#pragma once

#include "SpinEditPage.h"

class CVornDevice;
class QButtonGroup;
class QPushButton;

class CFTmpSetupPPPid : public CSpinEditPage {
public:
    enum : int {
        IDD = 144,
        IDC_AUTO = 1099,
        IDC_MANUAL = 1100,
        IDC_AUTO_D = 1177,
        IDC_AUTO_I = 1178,
        IDC_AUTO_P = 1179,
        IDC_P = 1049,
        IDC_I = 1050,
        IDC_D = 1051,
        IDC_GET_AUTO = 1103,
    };

    explicit CFTmpSetupPPPid(CVornDevice& device);

    int ReadFromCamera() override;
    int WriteToCamera() override;
    // "Get Auto PID".
    void OnGetAutoPid();

    int m_mode = 0;               // 0 Auto, 1 Manual
    float m_auto[3] = {0, 0, 0};  // P, I, D the controller computed

protected:
    void OnInitDialog() override;

private:
    void ApplyControlRule();
    void ShowAutoValues();

    CVornDevice& m_device;
    QButtonGroup* m_modes = nullptr;
    int m_lastMode = 0;
};
