// CFTmpSetupPPDpodTolerance: "DPOT Tolerance" (template 275) of "Factory Setup 3", read only: the
// tolerance of each of the on-board potentiometer's four channels and the resistance it gives
// the nominal 50 kohm. It is never written and never greyed (a disabled one shows the
// not-allowed cursor only).
#pragma once

#include "SetupPage.h"

class CVornDevice;

class CFTmpSetupPPDpodTolerance : public CSetupPage {
public:
    enum : int { IDD = 275 };
    static const int kToleranceIds[4];
    static const int kResistanceIds[4];

    explicit CFTmpSetupPPDpodTolerance(CVornDevice& device);

    int ReadFromCamera() override;
    int WriteToCamera() override { return 1; }

protected:
    void OnInitDialog() override { UpdateData(false); }

private:
    CVornDevice& m_device;
};
