// CFTmpSetupPPPeltierParam: "TEC Parameter" (template 274) of "Factory Setup 3": the constants of
// the on-board cooling (sense resistors, cooling temperature limits, thermistor B and R25).
// Writing changes the device's chip items and user parameters only; Save stores them on board.
#pragma once

#include "SpinEditPage.h"

class CVornDevice;

class CFTmpSetupPPPeltierParam : public CSpinEditPage {
public:
    enum : int {
        IDD = 274,
        IDC_TEC_RESISTOR = 1484,
        IDC_PELTIER_RESISTOR = 1485,
        IDC_MAXIMUM = 1486,
        IDC_MINIMUM = 1487,
        IDC_B_CONSTANT = 1488,
        IDC_R25 = 1490,
    };

    explicit CFTmpSetupPPPeltierParam(CVornDevice& device);

    int ReadFromCamera() override;
    int WriteToCamera() override;

protected:
    void OnSpinChanged(int id) override;

private:
    void SetLimitRanges(double minimumTop, double maximumBottom);

    CVornDevice& m_device;
};
