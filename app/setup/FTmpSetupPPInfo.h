// CFTmpSetupPPInfo: "TEC Cont. Information" (template 106) of "Factory Setup 3", the temperature
// controller's version text ("@TIF", at most 16 characters typed; a longer text the controller
// answered is shown whole). Only a text the user changed is written.
#pragma once

#include <string>

#include "SetupPage.h"

class CVornDevice;
class QLineEdit;

class CFTmpSetupPPInfo : public CSetupPage {
public:
    enum : int { IDD = 106, IDC_VERSION = 1098 };

    explicit CFTmpSetupPPInfo(CVornDevice& device);

    int ReadFromCamera() override;
    int WriteToCamera() override;

private:
    CVornDevice& m_device;
    QLineEdit* m_version = nullptr;
    std::string m_readText;  // as read, or as last written
};
