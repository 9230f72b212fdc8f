// CCoolingCtlDocWin: Cooling Control bar of the main frame. It offers what the frame, the document and the dialogs call;
// until the bar's controls exist the answers are neutral.
#pragma once

#include "DialogBar.h"

class CCoolingCtlDocWin : public CDialogBar {
public:
    explicit CCoolingCtlDocWin(QWidget* parent);
    // Re-reads the cooling state and set-point and shows them.
    void Refresh();
    // Shows the current document's ramp settings.
    void UpdateFromDocument();
    // The cooling switch as the bar shows it (0/1).
    int IsCoolingOn() const { return m_coolingOn; }
    void SetCoolingOn(int on) { m_coolingOn = on; }
    // Stops the set-point ramp thread and waits for it.
    void StopRampThread();
    // The "Temperature Monitor" check box (control 1076).
    void SetTemperatureMonitorCheck(int check) { m_temperatureMonitor = check; }
    int GetTemperatureMonitorCheck() const { return m_temperatureMonitor; }

private:
    int m_coolingOn = 0;
    int m_temperatureMonitor = 0;
};
