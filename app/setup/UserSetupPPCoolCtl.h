// CUserSetupPPCoolCtl: the "Cooling Control" page of Camera Setup (template 272), offered for the
// camera type with on-board cooling. It shows and sets the on-board cooling set-point, and its
// Load and Save buttons recall the set-point from the potentiometer's memory or store it there
// at once. While cooling runs the set-point belongs to the cooling bar's ramp: the page's
// controls are disabled, and the page writes a set-point only when the user changed it here.
#pragma once

#include "SpinEditPage.h"

class CVornDevice;
class QPushButton;

class CUserSetupPPCoolCtl : public CSpinEditPage {
public:
    enum : int { IDD = 272, IDC_LOAD = 1484, IDC_SAVE = 1485, IDC_TEMPERATURE = 1486 };
    // The set-points the device accepts.
    enum : int { LOWEST = -10, HIGHEST = 40 };

    explicit CUserSetupPPCoolCtl(CVornDevice& device);

    int ReadFromCamera() override;
    int WriteToCamera() override;

    int m_userChanged = 0;  // the set-point was changed on the page

protected:
    void OnInitDialog() override;
    void OnSpinChanged(int id) override;

private:
    // The set-point range: the cooling bar's minimum..maximum within what the device takes.
    void SetRangeFromDevice();
    // The spin value when it can be taken (an open edit committed, the value in range).
    bool TakeValue(int* degrees);
    // Sets (and with `save` stores) the set-point; the device reports a refusal.
    int SendSetPoint(int degrees, bool save);
    void OnLoad();
    void OnSave();

    CVornDevice& m_device;
    QPushButton* m_load;
    QPushButton* m_save;
};
