// Dialog 102 of the installer: the welcome page. Next prepares the package files and goes
// straight to the end page, or to the INF selection page when that fails.
#pragma once

#include "WizardSheet.h"

class QLabel;
class CInstallSheet;

class CSetupWelcomePage : public CWizardPage {
public:
    CSetupWelcomePage();

    bool validatePage() override;
    int nextId() const override;

protected:
    void OnInitDialog() override;
    void OnSetActive() override;

private:
    CInstallSheet* InstallSheet() const;

    QLabel* m_title;    // 1000
    QLabel* m_caption;  // 1008
    QLabel* m_text;     // 1007
    bool m_prepared = false;
};
