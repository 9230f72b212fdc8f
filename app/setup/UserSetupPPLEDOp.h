// CUserSetupPPLEDOp: the "LED Operation Setup" page of Camera Setup (template 266). It shows and
// sets the camera's LED mode ("LED"): on, off, or a test mode with a level 0 to 7. The test mode
// is offered only in factory mode on camera types outside the line-rate group; elsewhere its
// radio and level list are hidden.
#pragma once

#include "SetupPage.h"

class CVornDevice;
class QButtonGroup;
class QComboBox;

class CUserSetupPPLEDOp : public CSetupPage {
public:
    enum : int {
        IDD = 266,
        IDC_ON = 1418,
        IDC_OFF = 1419,
        IDC_TEST = 1420,
        IDC_LEVEL = 1475,
    };
    // Radio indexes.
    enum : int { MODE_NONE = -1, MODE_ON = 0, MODE_OFF = 1, MODE_TEST = 2 };

    explicit CUserSetupPPLEDOp(CVornDevice& device);

    int ReadFromCamera() override;
    int WriteToCamera() override;
    bool UpdateData(bool take) override;

    int m_mode = MODE_NONE;
    int m_lastMode = MODE_NONE;
    int m_level = 0;  // the test level

protected:
    void OnInitDialog() override;

private:
    void OnModeClicked();
    void OnLevelChanged();
    // The level list usable with the level selected, in the test mode only.
    void ShowLevelFor(int mode);

    CVornDevice& m_device;
    QButtonGroup* m_group;
    QComboBox* m_combo;
};
