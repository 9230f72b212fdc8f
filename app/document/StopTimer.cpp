/*
 * Keeps one pending expiry as an absolute clock time and hands it to the thread that waits for it.
 * One mutex guards all state. Set, Cancel, Disable and Close also notify the condition variable,
 * so a sleeping Wait looks at the changed state at once instead of after its poll interval.
 */
#include "StopTimer.h"

#include <algorithm>
#include <chrono>

#include "plat/process_clock.h"

CStopTimer::CStopTimer(plat::Clock* clock) : m_clock(clock) {}

void CStopTimer::SetClock(plat::Clock* clock) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clock = clock;
}

// Set and Wait call this with the mutex held, which protects m_clock. The result moves in steps of
// 1000.
std::uint64_t CStopTimer::NowUs() {
    plat::Clock& clock = m_clock != nullptr ? *m_clock : plat::ProcessClock();
    return clock.NowMs() * 1000u;
}

void CStopTimer::Set(std::int64_t due100ns, unsigned int number) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_disabled) return;
    // The sign is tested before the cast, since a negative value would become a huge unsigned one.
    // 25,000 units give 2,500 microseconds.
    const std::uint64_t dueUs = due100ns > 0 ? static_cast<std::uint64_t>(due100ns) / 10u : 0u;
    m_dueUs = NowUs() + dueUs;
    m_number = number;
    m_set = true;
    m_changed.notify_all();
}

void CStopTimer::Cancel() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = false;
    m_changed.notify_all();
}

void CStopTimer::Disable() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_disabled = true;
    m_set = false;
    m_changed.notify_all();
}

void CStopTimer::Enable() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_disabled = false;
}

int CStopTimer::IsSet() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_set ? 1 : 0;
}

int CStopTimer::Wait(unsigned int* number, unsigned int pollMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_closed) return 0;
    if (m_set && NowUs() >= m_dueUs) {
        m_set = false;
        if (number != nullptr) *number = m_number;
        return 1;
    }
    // The clock may be a test clock that real time does not move: wait in short real steps.
    std::uint64_t waitUs = static_cast<std::uint64_t>(pollMs) * 1000u;
    if (m_set) waitUs = std::min<std::uint64_t>(waitUs, m_dueUs - NowUs());
    m_changed.wait_for(lock, std::chrono::microseconds(std::max<std::uint64_t>(waitUs, 100)));
    // The wake may come from the poll interval, a Cancel or a newer Set, so everything is tested
    // again against the current m_dueUs.
    if (m_closed || !m_set || NowUs() < m_dueUs) return 0;
    m_set = false;
    if (number != nullptr) *number = m_number;
    return 1;
}

void CStopTimer::Close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    m_set = false;
    m_changed.notify_all();
}

void CStopTimer::Reopen() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = false;
}
