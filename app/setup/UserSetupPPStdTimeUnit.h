// CUserSetupPPStdTimeUnit: the "Standard Time Unit" page of Camera Setup (template 232). It shows
// and sets the camera's "STU" mode, the units of the trigger and pulse-out settings (the list's
// index is the mode). The sheet refreshes the "Pulse Out" page after this page was written.
#pragma once

#include "SetupPage.h"

class CVornDevice;
class QComboBox;

class CUserSetupPPStdTimeUnit : public CSetupPage {
public:
    enum : int { IDD = 232, IDC_GROUP = 1481, IDC_MODE_COMBO = 1482 };
    enum : int { MODE_COUNT = 4 };

    explicit CUserSetupPPStdTimeUnit(CVornDevice& device);

    int ReadFromCamera() override;
    int WriteToCamera() override;
    bool UpdateData(bool take) override;

    int m_mode = -1;  // combo index, -1 none
    int m_lastMode = -1;

protected:
    void OnInitDialog() override;

private:
    void OnSelChange();

    CVornDevice& m_device;
    QComboBox* m_combo;
};
