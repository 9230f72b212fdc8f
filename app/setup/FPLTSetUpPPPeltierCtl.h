// CFPLTSetUpPPPeltierCtl: "TEC Controller" (template 234) of "Factory Setup 3": the on-board
// potentiometer's codes that limit the Peltier element's current and voltage (shown in A and V),
// and the cooling ramp's step, time and tolerance that the application keeps in the on-board
// user parameters and in its first document. It needs that document; its first read reports
// failures of the on-board bus.
#pragma once

#include "SpinEditPage.h"

class CVornDevice;

class CFPLTSetUpPPPeltierCtl : public CSpinEditPage {
public:
    enum : int {
        IDD = 234,
        IDC_CURRENT = 1489,
        IDC_VOLTAGE = 1490,
        IDC_RAMP_STEP = 1491,
        IDC_RAMP_TIME = 1492,
        IDC_TOLERANCE = 1493,
        IDC_CURRENT_TEXT = 1494,
        IDC_VOLTAGE_TEXT = 1495,
    };

    explicit CFPLTSetUpPPPeltierCtl(CVornDevice& device);

    int ReadFromCamera() override;
    int WriteToCamera() override;
    int RefreshAfterWrite() override;

protected:
    void OnInitDialog() override;
    void OnSpinChanged(int id) override;

private:
    void ShowTexts();

    CVornDevice& m_device;
};
