/*
 * Runs one cooling ramp on its own thread, which talks to the camera through plain function
 * pointers. The owner sets target, step, period and entry points, then calls Start and
 * WaitStarted; RequestStop and Join end it. Run alternates between moving the set-point and
 * polling the sensor until that has come within one step. Three events carry the stop request, the
 * start and the end between the threads, while atomics hold the target, the ended flag and the
 * first failure.
 */
#include "TemperatureControlThread.h"

#include <algorithm>
#include <system_error>

#include <plat/process_clock.h>

namespace tmpctrl {

CTemperatureControlThread::CTemperatureControlThread()
    : m_stopEvent(plat::CreateEvent(true, false)),
      m_startedEvent(plat::CreateEvent(true, false)),
      m_endedEvent(plat::CreateEvent(true, false)) {}

CTemperatureControlThread::~CTemperatureControlThread() {
    // The thread uses the events and members to its last step, so it is joined before the handles
    // are closed.
    RequestStop();
    Join();
    for (plat::Handle h : {m_stopEvent, m_startedEvent, m_endedEvent})
        if (h) plat::CloseHandle(h);
}

void CTemperatureControlThread::SetEntryPoints(GetDetailFn getDetail,
                                               SetTemperatureFn setTemperature,
                                               GetStatusFn getStatus, SetControlFn setControl,
                                               GetLastErrorFn getLastError) {
    m_getLastError = getLastError;
    m_getDetail = getDetail;
    m_setTemperature = setTemperature;
    m_getStatus = getStatus;
    m_setControl = setControl;
}

bool CTemperatureControlThread::Start() {
    // Cleared before the thread exists, so that none of its own signals can be lost.
    plat::ResetEvent(m_stopEvent);
    plat::ResetEvent(m_startedEvent);
    plat::ResetEvent(m_endedEvent);
    m_ended.store(false);
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // m_thread stays without a thread here, so a later Join returns at once.
        return false;
    }
    return true;
}

bool CTemperatureControlThread::WaitStarted() {
    // The start event comes first: a ramp that has started and already ended still counts as
    // started.
    const plat::Handle events[2] = {m_startedEvent, m_endedEvent};
    const std::uint32_t r = plat::WaitForMultipleObjects(2, events, false, plat::INFINITE);
    return r == plat::WAIT_OBJECT_0;
}

void CTemperatureControlThread::RequestStop() { plat::SetEvent(m_stopEvent); }

void CTemperatureControlThread::Join() {
    if (m_thread.joinable()) m_thread.join();
}

bool CTemperatureControlThread::Read(int* degrees) {
    int tenths = 0;
    // The cast drops the fraction: 259 tenths give 25 degrees and -105 give -10.
    if (!m_getDetail(&tenths)) return false;
    *degrees = static_cast<int>(tenths * 0.1);  // toward zero
    return true;
}

bool CTemperatureControlThread::StopRequested() {
    // This wait is also the pause between sensor readings; a negative period counts as 0.
    return plat::WaitForSingleObjectClocked(m_stopEvent, static_cast<std::uint32_t>(std::max(
                                                             m_period, 0))) != plat::WAIT_TIMEOUT;
}

void CTemperatureControlThread::NoteFailure() {
    if (m_failure.load() == 0) m_failure.store(m_getLastError());
}

void CTemperatureControlThread::Closing() {
    // Off first, so that the jump to the target does not reach a running cooler.
    m_setControl(0);
    m_setTemperature(m_target.load());
}

void CTemperatureControlThread::Run() {
    const int target = m_target.load();
    const int s = m_step;
    auto within = [](int t, int centre, int step) {
        return t >= centre - step && t <= centre + step;
    };
    int t = 0;
    m_failure.store(0);
    // Every end runs the closing steps, so the cooler is never left on mid-ramp.
    if (!Read(&t)) {
        NoteFailure();
    } else {
        int a = t;
        // The set-point equals the sensor's reading before the switch goes on, so the cooler
        // starts with no difference to work off.
        if (!m_setTemperature(a) || !m_setControl(1)) {
            NoteFailure();
        } else {
            plat::SetEvent(m_startedEvent);
            bool stop = StopRequested();
            while (!stop) {
                if (!Read(&t)) {
                    NoteFailure();
                    break;
                }
                // At the target the loop only polls; a sensor that drifts out of the window gets
                // the target sent again below.
                if (a == target && within(t, target, s)) {
                    stop = StopRequested();
                    continue;
                }
                // The clamp keeps a step from passing the target: with step 3 and target -10, -9
                // goes to -10, not -12.
                a = target > t ? std::min(a + s, target) : std::max(a - s, target);
                if (!m_setTemperature(a)) {
                    NoteFailure();
                    break;
                }
                bool failed = false;
                const int watched = m_target.load();
                while (!within(t, a, s)) {
                    if (StopRequested()) {
                        stop = true;
                        break;
                    }
                    if (!Read(&t)) {
                        NoteFailure();
                        failed = true;
                        break;
                    }
                    if (m_target.load() != watched) break;
                }
                if (failed) break;
            }
        }
    }
    Closing();
    // Set after the closing calls, so whoever sees the ramp ended knows they were made.
    m_ended.store(true);
    plat::SetEvent(m_endedEvent);
}

}  // namespace tmpctrl
