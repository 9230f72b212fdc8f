// CUserSetupPPCcdOp: the "CCD Operating Mode" page of Camera Setup (template 200). It shows and
// sets the camera's "VCM" mode: 0 low dark current, 1 high saturation charge.
#pragma once

#include "SetupPage.h"

class CVornDevice;
class QButtonGroup;

class CUserSetupPPCcdOp : public CSetupPage {
public:
    enum : int { IDD = 200, IDC_LOW_DARK_CURRENT = 1241, IDC_HIGH_SATURATION = 1242 };

    explicit CUserSetupPPCcdOp(CVornDevice& device);

    int ReadFromCamera() override;
    int WriteToCamera() override;
    bool UpdateData(bool take) override;

    int m_mode = 0;      // the radio value (-1 none)
    int m_lastMode = 0;  // last value read or chosen

protected:
    void OnInitDialog() override;

private:
    void OnModeClicked();

    CVornDevice& m_device;
    QButtonGroup* m_group;
};
