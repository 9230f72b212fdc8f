// CPaneValues: the values the main frame's status panes show beside the camera's answers, kept
// as atomics since the temperature monitor's worker reads them.
#pragma once

#include <atomic>

class CPaneValues {
public:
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
    std::atomic<int> m_capacitanceCode{0};
    std::atomic<int> m_rateUnit{0};
    std::atomic<float> m_lineFrequencyV{0.0f};
    std::atomic<float> m_lineFrequencyH{0.0f};
};
