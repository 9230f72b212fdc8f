// CUserSetupPPPCLK: the "PCLK" page of Camera Setup (template 142). It shows and sets the
// camera's pixel clock output ("PCK"): burst or continuous, positive or negative.
#pragma once

#include "SetupPage.h"

class CVornDevice;
class QButtonGroup;

class CUserSetupPPPCLK : public CSetupPage {
public:
    enum : int {
        IDD = 142,
        IDC_BURST = 1037,
        IDC_CONTINUOUS = 1038,
        IDC_POSITIVE = 1039,
        IDC_NEGATIVE = 1040,
    };

    explicit CUserSetupPPPCLK(CVornDevice& device);

    int ReadFromCamera() override;
    int WriteToCamera() override;
    bool UpdateData(bool take) override;

    int m_polarity = 0;  // 0 positive, 1 negative
    int m_mode = 0;      // 0 burst, 1 continuous
    int m_lastMode = 0;
    int m_lastPolarity = 0;

protected:
    void OnInitDialog() override;

private:
    void OnClicked();

    CVornDevice& m_device;
    QButtonGroup* m_modeGroup;
    QButtonGroup* m_polarityGroup;
};
