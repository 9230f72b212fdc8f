// CPasswordDialog: the "Password" dialog (178) that asks for the factory mode's access code.
// The edit (1153) hides and lower-cases what is typed; OK (1) closes only when the text equals
// the expected code, else "Password error." is shown and the dialog stays open; Cancel (2).
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;

class CPasswordDialog : public QDialog {
public:
    CPasswordDialog(const std::string& expectedCode, QWidget* parent);
    void OnOK();
    const std::string& GetTypedText() const { return m_typed; }

private:
    QLineEdit* m_edit;
    std::string m_expected;
    std::string m_typed;
};
