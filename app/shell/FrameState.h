// CFrameState: the main frame's state that its bars, its measurement commands, the frame
// callbacks on the device library's worker, the temperature monitor's worker and the shell's
// services share. Each value is atomic, as those threads read and write it.
#pragma once

#include <atomic>

class CFrameState {
public:
    // 1 while an acquisition runs; read by the frame callbacks.
    int AcquireFlag() const { return m_acquireFlag.load(); }
    void SetAcquireFlag(int flag) { m_acquireFlag.store(flag); }

    // The frame counter of the callbacks; during repeated acquisitions the repeat stop flag
    // (Stop sets it to 1, the acquisition's end then posts no WM_MONITOR_AGAIN).
    int FrameCounter() const { return m_frameCounter.load(); }
    void SetFrameCounter(int count) { m_frameCounter.store(count); }
    int IncrementFrameCounter() { return ++m_frameCounter; }

    // 1 while Acquire repeats.
    int RepeatAcquire() const { return m_repeatAcquire.load(); }
    void SetRepeatAcquire(int flag) { m_repeatAcquire.store(flag); }

    // 1 while a connection keeps the camera across the Connection dialog.
    int KeepConnection() const { return m_keepConnection.load(); }
    void SetKeepConnection(int flag) { m_keepConnection.store(flag); }

    // The cooling bar's "Temperature Monitor" check, mirrored for the monitor's worker.
    int TemperatureDisplay() const { return m_temperatureDisplay.load(); }
    void SetTemperatureDisplay(int flag) { m_temperatureDisplay.store(flag); }

    // The integration capacitance code shown in pane 1.
    int CapacitanceCode() const { return m_capacitanceCode.load(); }
    void SetCapacitanceCode(int code) { m_capacitanceCode.store(code); }

    // The rate panes' unit: 0 per second, 1 microseconds.
    int RateUnit() const { return m_rateUnit.load(); }
    void SetRateUnit(int unit) { m_rateUnit.store(unit); }

    // The line frequencies (kHz) of the frequency panes.
    float LineFrequencyV() const { return m_lineFrequencyV.load(); }
    float LineFrequencyH() const { return m_lineFrequencyH.load(); }
    void SetLineFrequencies(float vertical, float horizontal) {
        m_lineFrequencyV.store(vertical);
        m_lineFrequencyH.store(horizontal);
    }

private:
    std::atomic<int> m_acquireFlag{0};
    std::atomic<int> m_frameCounter{0};
    std::atomic<int> m_repeatAcquire{0};
    std::atomic<int> m_keepConnection{0};
    std::atomic<int> m_temperatureDisplay{0};
    std::atomic<int> m_capacitanceCode{0};
    std::atomic<int> m_rateUnit{0};
    std::atomic<float> m_lineFrequencyV{0.0f};
    std::atomic<float> m_lineFrequencyH{0.0f};
};
