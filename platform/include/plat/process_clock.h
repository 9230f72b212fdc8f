// The process-wide clock of every wait of seconds in the libraries (reply and connection waits,
// ramps, capture time-outs, event waits with a time-out). It is the system clock unless a test
// replaces it, so that nothing needs to wait in real time.
#pragma once

#include <cstdint>

#include "plat/win.h"

namespace plat {

// The clock in use (plat::SystemClock() unless replaced). Never null.
Clock& ProcessClock();
// Replaces the clock (null restores the system clock). The clock must outlive its use.
void SetProcessClock(Clock* clock);

// WaitForSingleObject / WaitForMultipleObjects with a finite time-out counted on the process
// clock: with a replaced clock the objects are polled and the clock is slept on in small steps,
// so the time-out passes as the clock says. INFINITE and 0 behave as the plain waits.
std::uint32_t WaitForSingleObjectClocked(Handle h, std::uint32_t milliseconds);
std::uint32_t WaitForMultipleObjectsClocked(std::uint32_t count, const Handle* handles,
                                            bool waitAll, std::uint32_t milliseconds);

}  // namespace plat
