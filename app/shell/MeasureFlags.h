// CMeasureFlags: the flags of the main frame's Acquire, Monitor and Stop commands, which the
// frame callbacks on the device library's worker read and count through the measurement bars'
// state service. Each value is atomic, as those threads read and write it.
#pragma once

#include <atomic>

class CMeasureFlags {
public:
    // 1 while an acquisition runs; read by the frame callbacks.
    int AcquireFlag() const { return m_acquireFlag.load(); }
    void SetAcquireFlag(int flag) { m_acquireFlag.store(flag); }

    // The frames that monitoring took for Acquire (counted while the acquire flag is 1).
    int FrameCounter() const { return m_frameCounter.load(); }
    void SetFrameCounter(int count) { m_frameCounter.store(count); }
    int IncrementFrameCounter() { return ++m_frameCounter; }

    // 1 while Acquire repeats.
    int RepeatAcquire() const { return m_repeatAcquire.load(); }
    void SetRepeatAcquire(int flag) { m_repeatAcquire.store(flag); }

    // 1 once Stop ended repeated acquisitions: the running acquisition's end posts no
    // WM_MONITOR_AGAIN and reports the measurement's end.
    int RepeatStopFlag() const { return m_repeatStop.load(); }
    void SetRepeatStopFlag(int flag) { m_repeatStop.store(flag); }

private:
    std::atomic<int> m_acquireFlag{0};
    std::atomic<int> m_frameCounter{0};
    std::atomic<int> m_repeatAcquire{0};
    std::atomic<int> m_repeatStop{0};
};
