// CFCamSetupPPClkDelay: the "Pulse timing" page of Factory Setup 2 for the line sensors (template
// 231): the three clock delays SHP, SHD and A/D CLK ("DCK"). Its first read reports a failure.
#pragma once

#include "SpinEditPage.h"

class CVornDevice;

class CFCamSetupPPClkDelay : public CSpinEditPage {
public:
    enum : int { IDD = 231, IDC_SHP = 1477, IDC_SHD = 1478, IDC_ADCLK = 1479 };

    explicit CFCamSetupPPClkDelay(CVornDevice& device);

    int ReadFromCamera() override;
    int WriteToCamera() override;

protected:
    void OnInitDialog() override;

private:
    CVornDevice& m_device;
};
