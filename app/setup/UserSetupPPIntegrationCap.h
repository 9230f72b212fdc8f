// CUserSetupPPIntegrationCap: the "Integration Capacity" page of Camera Setup (template 237).
// It shows and sets the camera's "ICP" code, chosen from the capacitance list of the camera's
// sensor. A code the list lacks shows no selection and is left as the camera has it until the
// user picks an entry; a sensor whose list cannot be made drops the page.
#pragma once

#include <vector>

#include "SetupPage.h"
#include "VornDeviceTypes.h"

class CVornDevice;
class QComboBox;

class CUserSetupPPIntegrationCap : public CSetupPage {
public:
    enum : int { IDD = 237, IDC_CAPACITY_COMBO = 1489 };

    explicit CUserSetupPPIntegrationCap(CVornDevice& device);

    int ReadFromCamera() override;
    int WriteToCamera() override;
    bool UpdateData(bool take) override;

    int m_selection = -1;
    std::vector<tagGEN_TYPE_INFO> m_list;
    int m_lastSelection = -1;

protected:
    void OnInitDialog() override;

private:
    void OnSelChange();

    CVornDevice& m_device;
    QComboBox* m_combo;
};
