// The replaceable process clock and the waits that count their time-out on it.
#include "plat/process_clock.h"

#include <algorithm>
#include <atomic>

namespace plat {

namespace {
std::atomic<Clock*> g_clock{nullptr};
}  // namespace

Clock& ProcessClock() {
    Clock* c = g_clock.load();
    return c ? *c : SystemClock();
}

void SetProcessClock(Clock* clock) { g_clock.store(clock); }

std::uint32_t WaitForSingleObjectClocked(Handle h, std::uint32_t milliseconds) {
    return WaitForMultipleObjectsClocked(1, &h, false, milliseconds);
}

std::uint32_t WaitForMultipleObjectsClocked(std::uint32_t count, const Handle* handles,
                                            bool waitAll, std::uint32_t milliseconds) {
    Clock* clock = g_clock.load();
    if (clock == nullptr || clock == &SystemClock() || milliseconds == 0 ||
        milliseconds == INFINITE)
        return WaitForMultipleObjects(count, handles, waitAll, milliseconds);
    const std::uint64_t deadline = clock->NowMs() + milliseconds;
    for (;;) {
        // A short real wait per step keeps a fast clock from spinning the processor.
        const std::uint32_t r = WaitForMultipleObjects(count, handles, waitAll, 1);
        if (r != WAIT_TIMEOUT) return r;
        const std::uint64_t now = clock->NowMs();
        if (now >= deadline) return WAIT_TIMEOUT;
        // Small steps: whatever signals the objects runs in real time beside the clock.
        clock->SleepMs(static_cast<std::uint32_t>(std::min<std::uint64_t>(deadline - now, 50)));
    }
}

}  // namespace plat
