// COutPulseCtlDocWin: the Pulse Out bar. It switches the camera's pulse output between off, on
// and automatic and shows the pulse settings the camera holds (polarity, delay, width).
#pragma once

#include <QString>

#include "DialogBar.h"

class QComboBox;
class QLabel;

enum : int {
    IDC_PULSE_MODE = 1470,
    IDC_PULSE_POLARITY = 1258,
    IDC_PULSE_DELAY = 1259,
    IDC_PULSE_WIDTH = 1260,
};

class COutPulseCtlDocWin : public CDialogBar {
public:
    explicit COutPulseCtlDocWin(QWidget* parent);

    // ReadFromCamera, UpdateControlStates, FillModeList, show the values.
    void Refresh();
    int ReadFromCamera();
    int WriteToCamera();
    void UpdateControlStates();
    void FillModeList();
    int GetOutputIndex() const { return m_outputIndex; }

    // Combo index <-> the device's pulse-out mode (0 on, 1 off, 2 auto).
    static int ModeOfIndex(int index);
    static int IndexOfMode(int mode);

    void OnModeChange();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool Usable() const;
    // The mode and the texts of the last read into the controls.
    void ShowValues();
    // Takes delay and width with the unit text; false when the unit text is empty.
    bool TakeTimes(int delay, int width);

    int m_outputIndex = -1;
    // What the labels show: the camera's polarity, delay and width as last read.
    QString m_polarityText;
    QString m_delayText;
    QString m_widthText;
    QComboBox* m_mode = nullptr;
    QLabel* m_polarity = nullptr;
    QLabel* m_delay = nullptr;
    QLabel* m_width = nullptr;
};
