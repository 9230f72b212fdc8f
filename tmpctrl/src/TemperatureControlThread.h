// The ramp thread: starts the set-point at the sensor's temperature and moves it one step
// toward the target whenever the sensor has followed; its end switches the cooling off with the
// set-point at the target.
#pragma once

#include <atomic>
#include <thread>

#include <plat/win.h>

namespace tmpctrl {

class CTemperatureControlThread {
public:
    using GetDetailFn = int (*)(int*);
    using SetTemperatureFn = int (*)(int);
    using GetStatusFn = int (*)(int*);
    using SetControlFn = int (*)(int);
    using GetLastErrorFn = int (*)();

    CTemperatureControlThread();
    ~CTemperatureControlThread();
    CTemperatureControlThread(const CTemperatureControlThread&) = delete;
    CTemperatureControlThread& operator=(const CTemperatureControlThread&) = delete;

    void SetTarget(int degrees) { m_target.store(degrees); }
    void SetStep(int step) {
        if (step > 0) m_step = step;
    }
    void SetReserved(int reserved) {
        if (reserved >= 0) m_reserved = reserved;
    }
    void SetPeriod(int milliseconds) { m_period = milliseconds; }
    void SetEntryPoints(GetDetailFn getDetail, SetTemperatureFn setTemperature,
                        GetStatusFn getStatus, SetControlFn setControl,
                        GetLastErrorFn getLastError);
    // The camera library's last error at the failure that ended the ramp (0: none).
    int FailureError() const { return m_failure.load(); }

    // Starts the thread; false when it could not be made.
    bool Start();
    // Waits until the thread has signalled its start or has ended; true for a started ramp.
    bool WaitStarted();
    bool HasEnded() const { return m_ended.load(); }
    void RequestStop();
    void Join();

private:
    void Run();
    // Reads the sensor in whole degrees (tenths x 0.1 toward zero); false on failure.
    bool Read(int* degrees);
    // Waits up to one period for the stop event; true when it was signalled (or the wait failed).
    bool StopRequested();
    void Closing();
    // Keeps the camera library's error of a failed step (before the closing steps replace it).
    void NoteFailure();

    plat::Handle m_stopEvent = 0;
    plat::Handle m_startedEvent = 0;
    std::atomic<int> m_target{0};
    int m_step = 1;
    int m_reserved = 1;
    int m_period = 1000;
    GetDetailFn m_getDetail = nullptr;
    SetTemperatureFn m_setTemperature = nullptr;
    GetStatusFn m_getStatus = nullptr;
    SetControlFn m_setControl = nullptr;
    GetLastErrorFn m_getLastError = nullptr;
    std::atomic<int> m_failure{0};
    std::thread m_thread;
    std::atomic<bool> m_ended{false};
    plat::Handle m_endedEvent = 0;
};

}  // namespace tmpctrl
