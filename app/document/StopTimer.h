// CStopTimer: the measurement's stop timer, a manual-reset timer on an injectable clock.
//
// Set makes it expire a relative due time from now (100 ns units, as the frame callbacks
// compute it); each Set replaces the one before. Wait blocks the timer thread until the timer
// expires, Close is called or a short poll interval passes; an expiry is taken by exactly one
// Wait (the timer then stays unset until it is set again), so a fired timer never spins its
// thread. Time is read from the clock, so with a test clock the expiry comes when the test
// advances it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace plat {
class Clock;
}

class CStopTimer {
public:
    explicit CStopTimer(plat::Clock* clock = nullptr);  // null: the process clock

    void SetClock(plat::Clock* clock);
    // Expires due100ns x 100 ns from now for measurement `number`; a due time of 0 or less
    // expires at once. Ignored while disabled.
    void Set(std::int64_t due100ns, unsigned int number);
    // Unsets the timer (a pending expiry is dropped).
    void Cancel();
    // Disabled: Set is ignored until Enable (a measurement whose timer could not be used).
    void Disable();
    void Enable();
    // 1 while set and not yet taken.
    int IsSet();
    // 1 when the timer expired (its number in *number; the timer is unset again), 0 when
    // Close was called or pollMs of real time passed first.
    int Wait(unsigned int* number, unsigned int pollMs);
    // Wakes every waiter; Wait answers 0 at once until Reopen.
    void Close();
    void Reopen();

private:
    std::uint64_t NowUs();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    plat::Clock* m_clock;
    bool m_set = false;
    bool m_disabled = false;
    bool m_closed = false;
    std::uint64_t m_dueUs = 0;  // clock time of the expiry, microseconds
    unsigned int m_number = 0;
};
