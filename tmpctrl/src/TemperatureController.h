// The controller behind every export: the single-instance mutex, the bound entry points of
// libVornUSB.so and the ramp thread.
#pragma once

#include <memory>

#include <plat/win.h>

#include "TemperatureControlThread.h"

namespace tmpctrl {

class CTemperatureController {
public:
    CTemperatureController();
    virtual ~CTemperatureController();
    CTemperatureController(const CTemperatureController&) = delete;
    CTemperatureController& operator=(const CTemperatureController&) = delete;

    int LastError() const { return m_lastError; }

    int Initialize();
    int Uninitialize();
    int SetCoolingControl(int on);
    int GetCoolingControl(int* on);
    int LoadCoolingTemperature();
    int SaveCoolingTemperature();
    int GetCoolingTemperature(int* degrees);
    int SetCoolingTemperature(int degrees);
    int GetCoolingTemperatureCurrent(int* degrees);
    int GetCoolingTemperatureCurrentD(double* degrees);
    int GetCoolingStatus(int* status);
    int GetThermistorStatus(int* status);

private:
    bool Ready() const { return plat::IsValid(m_mutex) && m_module != nullptr; }
    int Fail(int code) {
        m_lastError = code;
        return 0;
    }
    // The last error after a VornUSB call: 0 on success, VornGetLastError() on failure.
    int Track(int result);
    // A camera whose model text contains "K22031" or "K22032": switched by its PLT switch.
    bool IsPltModel();
    // The switch as VornTmpCtrlGetCoolingControl reads it; false when the read failed.
    bool ReadSwitch(int* on);
    int StartRamp();
    int StopRamp();
    // Releases everything Initialize took: the ramp (cooling off when VornUSB is bound), the
    // thread object, the mutex and the library.
    void Release();

    int m_lastError = 0;
    std::unique_ptr<CTemperatureControlThread> m_thread;
    plat::Handle m_mutex = 0;
    void* m_module = nullptr;

    // Entry points of VornUSB, in binding order.
    int (*m_GetLastError)() = nullptr;
    int (*m_SetCoolingControl)(int) = nullptr;
    int (*m_GetCoolingControl)(int*) = nullptr;
    int (*m_LoadCoolingTemperature)() = nullptr;
    int (*m_SaveCoolingTemperature)() = nullptr;
    int (*m_SetCoolingTemperature)(int) = nullptr;
    int (*m_GetCoolingTemperature)(int*) = nullptr;
    int (*m_GetCoolingTemperatureCurrent)(int*) = nullptr;
    int (*m_GetCoolingTemperatureCurrentD)(double*) = nullptr;
    int (*m_GetCoolingTemperatureCurrentDetail)(int*) = nullptr;
    int (*m_GetCoolingStatus)(int*) = nullptr;
    int (*m_GetThermistorStatus)(int*) = nullptr;
    int (*m_GetCoolingCondition)(int*, int*, int*) = nullptr;
    int (*m_SetPLT)(int) = nullptr;
    int (*m_GetPLT)(int*) = nullptr;
    int (*m_GetCurrentTemperature)(int, int*) = nullptr;
    int (*m_GetDeviceInformation)(int, char*, int) = nullptr;

    int m_target = 0;
    int m_step = 1;
    int m_reserved = 1;
    int m_period = 1;
};

}  // namespace tmpctrl
