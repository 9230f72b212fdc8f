/*
 * Checks each request against the camera's state, passes it to the bound camera library and
 * records the outcome as the last error. Initialize must succeed first: it takes the named mutex,
 * loads the library and binds its entry points, and Release undoes this in reverse. Switching the
 * cooling goes one of two ways: PLT models get a direct switch call, others a ramp thread that
 * StartRamp creates and StopRamp joins. That thread calls the same entry points, so it has to end
 * before the library is freed.
 */
#include "TemperatureController.h"

#include <cstring>
#include <string>

#include <plat/named_mutex.h>

#include "VornTmpCtrl.h"

namespace tmpctrl {

namespace {
constexpr const char* kMutexName = "VornTmpCtrlMutex";

}  // namespace

CTemperatureController::CTemperatureController() = default;

CTemperatureController::~CTemperatureController() { Release(); }

int CTemperatureController::Track(int result) {
    // The camera library is asked for its error only after a failure, and straight after it,
    // before another call can replace it.
    m_lastError = result ? CAMERR_NONE : m_GetLastError();
    return result;
}

int CTemperatureController::Initialize() {
    // A second call leaves the running instance untouched; only the last error changes.
    if (plat::IsValid(m_mutex)) return Fail(CAMERR_IN_USE);
    bool existed = false;
    m_mutex = plat::CreateNamedMutex(kMutexName, &existed);
    if (!plat::IsValid(m_mutex)) {
        m_mutex = 0;
        return Fail(CAMERR_RESOURCE);
    }
    // An existing mutex means that another holder, such as a second process, has the control.
    // Release then closes just this handle, as no entry point is bound yet.
    if (existed || m_module != nullptr) {
        Release();
        return Fail(CAMERR_IN_USE);
    }
    m_module = plat::LoadLibrary("VornUSB.dll");
    bool bound = m_module != nullptr;
    auto bind = [&](auto& entry, const char* name) {
        // After the first missing name the remaining entries stay null, and the whole binding
        // counts as failed.
        if (!bound) return;
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(
            plat::GetProcAddress(m_module, name));
        bound = entry != nullptr;
    };
    bind(m_GetLastError, "VornGetLastError");
    bind(m_SetCoolingControl, "VornSetCoolingControl");
    bind(m_GetCoolingControl, "VornGetCoolingControl");
    bind(m_LoadCoolingTemperature, "VornLoadCoolingTemperature");
    bind(m_SaveCoolingTemperature, "VornSaveCoolingTemperature");
    bind(m_SetCoolingTemperature, "VornSetCoolingTemperature");
    bind(m_GetCoolingTemperature, "VornGetCoolingTemperature");
    bind(m_GetCoolingTemperatureCurrent, "VornGetCoolingTemperatureCurrent");
    bind(m_GetCoolingTemperatureCurrentD, "VornGetCoolingTemperatureCurrentD");
    bind(m_GetCoolingTemperatureCurrentDetail, "VornGetCoolingTemperatureCurrentDetail");
    bind(m_GetCoolingStatus, "VornGetCoolingStatus");
    bind(m_GetThermistorStatus, "VornGetThermistorStatus");
    bind(m_GetCoolingCondition, "VornGetCoolingCondition");
    bind(m_SetPLT, "VornSetPLT");
    bind(m_GetPLT, "VornGetPLT");
    bind(m_GetCurrentTemperature, "VornGetCurrentTemperature");
    bind(m_GetDeviceInformation, "VornGetDeviceInformation");
    if (!bound) {
        // Release comes before Fail because it can change the last error: with VornGetLastError
        // and VornSetCoolingControl bound but a later name missing, it still sends a switch-off,
        // whose result is tracked.
        Release();
        return Fail(CAMERR_NOT_FOUND);
    }
    return 1;
}

void CTemperatureController::Release() {
    // Done while the mutex and the entry points still exist, as StopRamp needs both.
    if (m_SetCoolingControl != nullptr && m_GetLastError != nullptr && plat::IsValid(m_mutex))
        StopRamp();
    if (m_thread) {
        m_thread->RequestStop();
        m_thread->Join();
        m_thread.reset();
    }
    if (plat::IsValid(m_mutex)) plat::CloseHandle(m_mutex);
    m_mutex = 0;
    if (m_module) plat::FreeLibrary(m_module);
    m_module = nullptr;
    // These pointers lead into the library just released, so they are cleared along with it.
    m_GetLastError = nullptr;
    m_SetCoolingControl = nullptr;
    m_GetCoolingControl = nullptr;
    m_LoadCoolingTemperature = nullptr;
    m_SaveCoolingTemperature = nullptr;
    m_SetCoolingTemperature = nullptr;
    m_GetCoolingTemperature = nullptr;
    m_GetCoolingTemperatureCurrent = nullptr;
    m_GetCoolingTemperatureCurrentD = nullptr;
    m_GetCoolingTemperatureCurrentDetail = nullptr;
    m_GetCoolingStatus = nullptr;
    m_GetThermistorStatus = nullptr;
    m_GetCoolingCondition = nullptr;
    m_SetPLT = nullptr;
    m_GetPLT = nullptr;
    m_GetCurrentTemperature = nullptr;
    m_GetDeviceInformation = nullptr;
}

int CTemperatureController::Uninitialize() {
    Release();
    return 1;
}

bool CTemperatureController::IsPltModel() {
    char model[20] = {};
    // A failed query counts as no PLT model, so the caller goes on with the ordinary switch.
    if (!m_GetDeviceInformation(0, model, sizeof model)) return false;
    // Within the 20 bytes returned: the text need not end in them.
    const std::string text(model, strnlen(model, sizeof model));
    return text.find("K22031") != std::string::npos || text.find("K22032") != std::string::npos;
}

bool CTemperatureController::ReadSwitch(int* on) { return GetCoolingControl(on) != 0; }

int CTemperatureController::SetCoolingControl(int on) {
    if (!Ready()) return 0;
    // Only 1 switches a PLT model on, so 5 switches it off; on other models any value but 0 starts
    // the ramp.
    if (IsPltModel()) return Track(m_SetPLT(on == 1 ? 1 : 0));
    int current = 0;
    // The value itself is not used: a failed read ends the call here, with its error kept, before
    // any ramp is touched.
    if (!ReadSwitch(&current)) return 0;
    return on != 0 ? StartRamp() : StopRamp();
}

int CTemperatureController::GetCoolingControl(int* on) {
    if (!Ready()) return 0;
    if (on == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    if (IsPltModel()) {
        int value = 0;
        // The caller's value is written only after a successful read.
        if (!Track(m_GetPLT(&value))) return 0;
        *on = value != 0 ? 1 : 0;
        return 1;
    }
    return Track(m_GetCoolingControl(on));
}

int CTemperatureController::LoadCoolingTemperature() {
    if (!Ready()) return 0;
    int on = 0;
    // Asks the camera rather than looking for a ramp, so cooling that was switched on elsewhere
    // also blocks the load.
    if (!ReadSwitch(&on)) return 0;
    if (on) return Fail(CAMERR_COOLING_ON);
    return Track(m_LoadCoolingTemperature());
}

int CTemperatureController::SaveCoolingTemperature() {
    if (!Ready()) return 0;
    int on = 0;
    if (!ReadSwitch(&on)) return 0;
    if (on) return Fail(CAMERR_COOLING_ON);
    return Track(m_SaveCoolingTemperature());
}

int CTemperatureController::GetCoolingTemperature(int* degrees) {
    if (!Ready()) return 0;
    if (degrees == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    // During a ramp the camera holds an intermediate set-point, so the requested target is given
    // instead. This also holds for an ended ramp whose thread object is still kept.
    if (m_thread) {
        *degrees = m_target;
        m_lastError = CAMERR_NONE;
        return 1;
    }
    return Track(m_GetCoolingTemperature(degrees));
}

int CTemperatureController::SetCoolingTemperature(int degrees) {
    if (!Ready()) return 0;
    int on = 0;
    if (!ReadSwitch(&on)) return 0;
    if (on) return Fail(CAMERR_COOLING_ON);
    if (!Track(m_SetCoolingTemperature(degrees))) return 0;
    // Stored only once the camera has accepted it. StartRamp relies on this copy when it replaces
    // an ended ramp.
    m_target = degrees;
    return 1;
}

int CTemperatureController::GetCoolingTemperatureCurrent(int* degrees) {
    if (!Ready()) return 0;
    return Track(m_GetCoolingTemperatureCurrent(degrees));
}

int CTemperatureController::GetCoolingTemperatureCurrentD(double* degrees) {
    if (!Ready()) return 0;
    return Track(m_GetCoolingTemperatureCurrentD(degrees));
}

int CTemperatureController::GetCoolingStatus(int* status) {
    if (!Ready()) return 0;
    int on = 0;
    if (!ReadSwitch(&on)) return 0;
    // The reverse of the check in the setters: a status is given only while the cooling is on.
    if (!on) return Fail(CAMERR_COOLING_OFF);
    return Track(m_GetCoolingStatus(status));
}

int CTemperatureController::GetThermistorStatus(int* status) {
    if (!Ready()) return 0;
    return Track(m_GetThermistorStatus(status));
}

int CTemperatureController::StartRamp() {
    // Without a thread object the target comes from the camera, which may have been set elsewhere;
    // with one, m_target is already current.
    if (!m_thread) {
        int target = 0;
        if (!Track(m_GetCoolingTemperature(&target))) return 0;
        m_target = target;
    }
    Track(m_GetCoolingCondition(&m_step, &m_period, &m_reserved));
    CTemperatureControlThread* started = nullptr;
    {
        // Held over both the check for a running ramp and its replacement, and released before the
        // wait for the start.
        plat::NamedMutexLock hold(m_mutex);
        if (m_thread && !m_thread->HasEnded()) return 1;
        // An ended ramp is discarded: the start begins a new one.
        if (m_thread) {
            m_thread->Join();
            m_thread.reset();
        }
        auto thread = std::make_unique<CTemperatureControlThread>();
        // All settings go in before Start, since the thread reads the step and the period without
        // a lock.
        thread->SetTarget(m_target);
        // A step of 0 or less is ignored, and the thread keeps its own default of 1.
        thread->SetStep(m_step);
        thread->SetReserved(m_reserved);
        // The thread counts in milliseconds: a period of 2 becomes 2000.
        thread->SetPeriod(m_period * 1000);
        thread->SetEntryPoints(m_GetCoolingTemperatureCurrentDetail, m_SetCoolingTemperature,
                               m_GetCoolingStatus, m_SetCoolingControl, m_GetLastError);
        if (!thread->Start()) return 0;
        m_thread = std::move(thread);
        started = m_thread.get();
    }
    if (!started->WaitStarted()) {
        // The ramp ended before it started: its failure is the start's.
        m_thread->Join();
        // Read before the thread object, which holds the code, is destroyed.
        const int failure = m_thread->FailureError();
        m_thread.reset();
        return Fail(failure != 0 ? failure : m_GetLastError());
    }
    return 1;
}

int CTemperatureController::StopRamp() {
    if (!plat::IsValid(m_mutex)) return 1;
    plat::NamedMutexLock hold(m_mutex);
    // With no ramp of its own the cooling may still be on from elsewhere, so it is switched off
    // directly.
    if (!m_thread) return Track(m_SetCoolingControl(0));
    m_thread->RequestStop();
    // Waits for the thread's closing calls, so its switch-off comes before the check below.
    m_thread->Join();
    m_thread.reset();
    // The stop reports success only with the cooling off.
    int on = 1;
    // If the read fails or still shows the cooling on, one more switch-off is sent, and its result
    // becomes the answer.
    if (Track(m_GetCoolingControl(&on)) && on == 0) return 1;
    return Track(m_SetCoolingControl(0));
}

}  // namespace tmpctrl
