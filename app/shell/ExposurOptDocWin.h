// CExposurOptDocWin: the Exposure Timebase bar. It selects the camera's trigger mode and edits
// the exposure, line and wait times and the trigger polarity, with the exposure and line times
// shown in microseconds. Every change goes to the camera at once; a failed write reads the
// camera back. Four families of camera types differ in the commands used:
//   A 0x20006, 0x20010                      wait command with the line value, then the trigger
//   B 0x20009                               trigger, exposure, wait command; multi-line coupling
//   C 0x20007, 0x20008, 0x20013, 0x20014    line-time command, then the trigger
//   D every other type                      one trigger command, or the drive-mode commands
//                                           while the application's part-number flag is set
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DialogBar.h"
#include "DisplayCommon.h"

class CSpinEdit;
class CVornDevice;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// One trigger mode: display name, command token and the flags: 0 uses the exposure time, 1 the
// trigger polarity, 2 the wait time, 3 the trigger input terminal.
struct tagTRIGGER_TYPE_INFO {
    std::string displayName;
    std::string commandToken;
    int use[4] = {0, 0, 0, 0};
};

enum : int {
    IDC_EXP_TRIGGER = 1075,
    IDC_EXP_POLARITY_0 = 1076,
    IDC_EXP_POLARITY_1 = 1077,
    IDC_EXP_EXPOSURE = 1061,
    IDC_EXP_LINE = 1062,
    IDC_EXP_WAIT = 1063,
    IDC_EXP_EXPOSURE_UNIT = 1186,
    IDC_EXP_WAIT_UNIT = 1187,
    IDC_EXP_LINE_UNIT = 1189,
    IDC_EXP_EXPOSURE_US = 1483,
    IDC_EXP_LINE_US = 1484,
    IDC_EXP_LINE_LABEL = 1486,
    IDC_EXP_WAIT_LABEL = 1492,
};

class CExposurOptDocWin : public CDialogBar, public INotifyReceiver {
public:
    explicit CExposurOptDocWin(QWidget* parent);

    int LoadTriggerList();
    void LoadDefaultTriggerList();
    // ReadFromCamera, UpdateControlStates, show the values.
    void Refresh();
    int ReadFromCamera();
    int WriteToCamera();
    void UpdateControlStates();
    // "usec", "msec", "clock" or "????" by the camera's standard time unit or composition.
    std::string GetUnitText();

    int IsShutterGroupTrigger() const { return m_triggerIndex < 4 ? 1 : 0; }
    int GetExposureCount() const;
    int GetLineCount() const;
    int IsFrameTimeoutTrigger() const;
    int IsMultiLineTrigger() const;
    // The fixed-table kind of the selected mode (0..10), -1 for a name not in the table.
    int GetTriggerKind() const;
    // The trigger-mode selection index (-1 without a selection).
    int GetTriggerIndex() const { return m_triggerIndex; }
    // Select a mode / set the exposure count as the user does, without writing to the camera.
    void SetTriggerIndex(int index);
    void SetExposureCount(int count);
    const std::vector<tagTRIGGER_TYPE_INFO>& TriggerList() const { return m_triggers; }

    // Handlers.
    void OnShow();
    void OnTriggerChange();
    void OnPolarityChange();
    void OnValueChange(int id);
    long OnNotify(std::uintptr_t wParam, const NMHDR& header) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void TakeValues();
    void ShowValues();
    // The microseconds of a count with "?FPH" (x 8 for 0x20006), "%.2lf"; 0 without an answer.
    std::string Microseconds(std::uint32_t count);
    const tagTRIGGER_TYPE_INFO* Selected() const;
    std::string PolarityToken() const;
    bool IsSensor34or35(CVornDevice& dev);
    void ClearRatePane();
    // The main frame's line period of type 0x20006 in clock counts (0 without a frame).
    std::uint32_t LinePeriodClocks();

    int m_triggerIndex = 0;
    std::string m_exposureUnit = "????";
    std::string m_waitUnit = "????";
    int m_terminal = 0;
    std::string m_lineUnit = "????";
    std::string m_lineLabel = "??????";
    std::string m_waitLabel = "Wait Time";
    std::string m_exposureReadout;
    std::string m_lineReadout;
    CSpinEdit* m_exposure = nullptr;
    CSpinEdit* m_line = nullptr;
    CSpinEdit* m_wait = nullptr;
    std::vector<tagTRIGGER_TYPE_INFO> m_triggers;
    int m_polarity = -1;
    int m_lastTrigger = 0;
    int m_lastPolarity = 0;

    QComboBox* m_triggerCombo = nullptr;
    QRadioButton* m_radio[2] = {};
    QLabel* m_exposureUnitLabel = nullptr;
    QLabel* m_waitUnitLabel = nullptr;
    QLabel* m_lineUnitLabel = nullptr;
    QLabel* m_lineLabelText = nullptr;
    QLabel* m_waitLabelText = nullptr;
    QLineEdit* m_exposureUs = nullptr;
    QLineEdit* m_lineUs = nullptr;
};
