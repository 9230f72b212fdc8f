// CCoolingCtlDocWin: the Cooling Control bar of the main frame. It switches the sensor cooling
// and the fan, sets the cooling set-point in deg C, stops the temperature controller and
// switches the frame's temperature display. Camera type 0x20006 cools with an on-board
// controller: for it a ramp thread moves the set-point in steps from the sensor temperature to
// the target. Types 0x20011 and 0x20012 switch the Peltier power with the cooling.
#pragma once

#include <atomic>
#include <cstdint>

#include "DialogBar.h"
#include "DisplayCommon.h"
#include "Thread.h"

class CMainFrame;
class CSpinEdit;
class CVornDevice;
class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

namespace plat {
class Clock;
}

class CCoolingCtlDocWin : public CDialogBar, public INotifyReceiver {
public:
    explicit CCoolingCtlDocWin(CMainFrame* frame);
    ~CCoolingCtlDocWin() override;

    // Re-reads the camera, recomputes the enabled controls and shows the values.
    void Refresh();
    // Takes the ramp settings of the first document (0 without one) for the ramp thread.
    void UpdateFromDocument();
    // The cooling flag; read by the temperature monitor's worker as well.
    int IsCoolingOn() const { return m_cooling.load(); }
    // Sets the flag as a read of the camera would (without writing to the camera).
    void SetCoolingOn(int on) { m_cooling = on; }
    // Stops the ramp thread and waits for it, keeping events flowing.
    void StopRampThread();
    int IsRampRunning();
    // The "Temperature Monitor" check box (control 1076).
    void SetTemperatureMonitorCheck(int check);
    int GetTemperatureMonitorCheck() const;

    int ReadFromCamera();
    // kind 1 cooling switch, 2 set-point, 3 fan, 0 all; 1/0.
    int WriteToCamera(int kind);
    void UpdateControlStates();
    // The temperature monitor's warning: cooling off, Peltier power off, the box.
    void OnTempOutOfRange();

    // The value the ramp thread heads for.
    int GetTarget() const { return m_target.load(); }
    // Time source of the ramp's waits (null: the process clock).
    void SetClock(plat::Clock* clock) { m_clock.store(clock); }
    plat::Clock& Clock() const;

    long OnNotify(std::uintptr_t wParam, const NMHDR& header) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Takes the controls' values and writes `kind`; a failed write reads the camera back.
    void WriteTaken(int kind);
    void OnCooling();
    void OnFan();
    void OnSetpointChanged();
    void OnStop();
    void OnTemperatureMonitor();
    // Controls from the members / members from the controls.
    void ShowValues();
    void TakeValues();
    CVornDevice& Device() const;
    static unsigned int CoolingRampThreadProc(void* param);
    unsigned int RunRamp();

    CMainFrame* m_frame;
    QCheckBox* m_coolingCheck = nullptr;
    QCheckBox* m_fanCheck = nullptr;
    QCheckBox* m_monitorCheck = nullptr;
    CSpinEdit* m_setpointSpin = nullptr;
    QPushButton* m_stopButton = nullptr;
    QTimer* m_documentTimer = nullptr;

    std::atomic<int> m_cooling{0};
    int m_fan = 0;
    int m_monitor = 0;
    int m_setpoint = 0;
    CThread m_rampThread;
    std::atomic<int> m_target{0};
    // The first document's ramp settings, refreshed on the user-interface thread.
    std::atomic<int> m_rampTolerance{0};
    std::atomic<int> m_rampStep{0};
    std::atomic<int> m_rampInterval{0};
    std::atomic<plat::Clock*> m_clock{nullptr};  // its worker reads it too
};
