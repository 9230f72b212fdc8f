// CSpinEditPage: a setup page whose numeric fields are spin edits. It places them by control
// id, takes their change notifications (SEN_VALUECHANGE) and, before a write, ends any open
// in-place edit. A typed value that a control refuses as the write takes it (it tells the user
// its range and shows its value before) means the page's values cannot be taken, so nothing is
// sent and the focus goes back to the refused field. A refusal reported before, when the typing
// ended (the click on OK that ended it is swallowed with it), stops nothing: the next OK or
// Apply writes what the fields show.
#pragma once

#include <functional>
#include <vector>

#include "DisplayCommon.h"
#include "SetupPage.h"
#include "SpinEdit.h"

class CSpinEditPage : public CSetupPage, public INotifyReceiver {
public:
    CSpinEditPage(int templateId, const QString& caption);

    bool UpdateData(bool take) override;
    long OnNotify(std::uintptr_t wParam, const NMHDR& header) override;

    CSpinEdit* Spin(int id) const { return Control<CSpinEdit>(id); }
    // Called after the page has taken a value the user set in one of its spin edits (the
    // sheet keeps another page that shows the same camera value in step).
    void SetSpinChangedHook(std::function<void(int id)> hook) {
        m_spinChangedHook = std::move(hook);
    }
    // The value of a spin edit as an int (0 without the control; an unsigned field's value past
    // an int, the int of the same 32 bits; any other value past an int, the nearer end).
    int SpinInt(int id) const;

    // Shows a value the camera holds as it holds it, also one outside the field's range (or
    // negative in an unsigned field, or past a binary field's digits), so that a plain OK writes
    // back exactly that; the range stays the field's own, the one a typed value or a step keeps
    // to and the range message names.
    static void ShowHeld(CSpinEdit* spin, double value);
    void ShowHeld(int id, double value) { ShowHeld(Spin(id), value); }
    // Sets a field's range; the value it shows (one the camera holds) stays shown, also outside.
    static void SetRangeHolding(CSpinEdit* spin, double minimum, double maximum);

protected:
    // A spin edit at (x, y, cx, cy) in dialog units.
    CSpinEdit* AddSpin(int id, int x, int y, int cx, int cy, unsigned char type,
                       unsigned char digits, double minimum, double maximum);
    // A label; a read-only edit box (named by its id when it has one).
    void AddLabel(const QString& text, int x, int y, int cx, int id = 0);
    QLineEdit* AddReadOnly(int id, int x, int y, int cx);
    // A frequency readout: its name, the read-only box and "KHz".
    void AddKilohertzReadout(const char* name, int id, int x, int y);
    void SetText(int id, const QString& text);
    QString Text(int id) const;

    // Ends the spin edit's open in-place edit: false when this take refused what was typed.
    static bool TakeSpin(CSpinEdit* spin);
    // Shows the page and puts the focus on a spin edit whose typed value was refused.
    void FocusRefused(CSpinEdit* spin);

    // A spin edit's value changed by the user: the page is modified.
    virtual void OnSpinChanged(int id);

private:
    std::vector<CSpinEdit*> m_spins;
    std::function<void(int id)> m_spinChangedHook;
};
