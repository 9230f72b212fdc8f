// CGainOffsetCtlDocWin: the Gain & Offset bar. It sets the camera's analog gain and offset and
// shows beside the offset the size of one offset step in ADU. The gain is edited with a spin
// edit or, for cameras whose read-out speed is not "HS", with a combo box of the fixed gains
// placed over the spin edit. Values are shown as the camera holds them, also outside a field's
// range, and a write sends the changed value beside what is held. Camera-type groups:
//   G1 0x20006, 0x20009, 0x20010               gain 1..5, offset -255..255
//   G2 0x20007, 0x20008, 0x20013, 0x20014      gain 1..3, offset -255..255
//   G3 0x2002..0x2005, 0x20011, 0x20012        offset 0..1020 in steps of 4, sent as a quarter
//   G4 any other type                          offset 0..255 (not in combo mode)
#pragma once

#include <string>

#include "DialogBar.h"
#include "DisplayCommon.h"

class CSpinEdit;
class QComboBox;
class QLabel;

enum : int {
    IDC_GAIN_COMBO = 1411,
    IDC_GAIN_SPIN = 1230,
    IDC_OFFSET_SPIN = 1231,
    IDC_OFFSET_STEP = 1484,
    IDC_OFFSET_UNIT = 1491,
};

class CGainOffsetCtlDocWin : public CDialogBar, public INotifyReceiver {
public:
    explicit CGainOffsetCtlDocWin(QWidget* parent);

    // ReadFromCamera, UpdateControlStates, show the values.
    void Refresh();
    int ReadFromCamera();
    int WriteToCamera();
    void UpdateControlStates();
    // The size of one offset step in ADU for the offset value `offset`; 0.0 outside the
    // group's range or when the signal processor register cannot be read.
    double GetOffsetStep(int offset);
    int IsComboMode() const { return m_comboMode; }

    void OnShow();
    void OnGainSelect();
    long OnNotify(std::uintptr_t wParam, const NMHDR& header) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The fixed gains "1", "2", "4", "8" of the combo box; a held gain of none of them is an
    // item after them.
    static constexpr int kFixedGains = 4;

    int Group() const;
    // Selects the gain's item, adding one for a gain the fixed items do not offer.
    void ShowComboGain(int gain);
    void DropHeldGainItem();
    void ShowValues();
    void SetStepText(int offset);

    QComboBox* m_gainCombo = nullptr;
    std::string m_stepText;
    std::string m_unitText;
    CSpinEdit* m_gain = nullptr;
    CSpinEdit* m_offset = nullptr;
    int m_comboMode = 0;
    QLabel* m_stepLabel = nullptr;
    QLabel* m_unitLabel = nullptr;
};
