// Dialog 133 of the installer: the INF file chosen by the user when the shipped package could
// not be prepared.
#pragma once

#include "WizardSheet.h"

class QLineEdit;
class QPushButton;

class CSelectINF : public CWizardPage {
public:
    CSelectINF();

    bool validatePage() override;
    int nextId() const override { return 132; }

    QString InfText() const;

protected:
    void OnSetActive() override;

private:
    void OnBrowse();
    void OnTextChanged(const QString& text);

    QLineEdit* m_edit;      // 1005
    QPushButton* m_browse;  // 1006
};
