// Waiting in a test for what worker threads and queued calls bring to the user-interface thread.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <functional>
#include <thread>

// The thread checker's build runs several times slower: its safety limits are longer.
#if defined(__SANITIZE_THREAD__)
constexpr int kEventWaitScale = 4;
#else
constexpr int kEventWaitScale = 1;
#endif

// Processes events until `done` holds, at most `limitMs` of real time (a safety limit: the
// condition normally holds at once; four times as long in the thread checker's build); whether
// it held.
inline bool PumpEventsUntil(const std::function<bool()>& done, int limitMs = 10000) {
    const auto limit = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<long long>(limitMs) * kEventWaitScale);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
