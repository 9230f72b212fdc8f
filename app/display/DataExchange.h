// The context of a dialog's data exchange: the dialog whose items are bound, the direction, and
// whether an exchange function failed (the dialog then stays as it is).
#pragma once

class QWidget;

class CDataExchange {
public:
    CDataExchange(QWidget* dialog, bool saveAndValidate)
        : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}

    // Marks the exchange failed.
    void Fail() { m_bFailed = true; }
    bool Failed() const { return m_bFailed; }

    QWidget* m_pDlgWnd;
    bool m_bSaveAndValidate;

private:
    bool m_bFailed = false;
};
