// Committed memory, the one-message look at the queue, calls sent to the user-interface thread,
// and time.
#include "plat_internal.h"

#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace plat {

// ---------------------------------------------------------------------------------------------
// Memory

namespace {
// The blocks of VirtualAlloc, by their addresses.
std::mutex g_memMutex;
std::unordered_map<void*, MappedBlock> g_regions;  // under g_memMutex
}  // namespace

void* VirtualAlloc(std::size_t bytes, BlockFill fill) {
    if (bytes == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    MappedBlock block(bytes, fill);
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* p = block.Data();
    std::lock_guard lock(g_memMutex);
    g_regions.emplace(p, std::move(block));
    return p;
}

bool VirtualFree(void* p) {
    MappedBlock freed;  // kept or unmapped outside the lock
    {
        std::lock_guard lock(g_memMutex);
        auto it = g_regions.find(p);
        if (it == g_regions.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        freed = std::move(it->second);
        g_regions.erase(it);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Message queue

namespace {
std::mutex g_pumpMutex;
std::function<void()> g_pumpHook;
}  // namespace

void PumpOneMessage() {
    std::function<void()> hook;
    {
        std::lock_guard lock(g_pumpMutex);
        hook = g_pumpHook;
    }
    if (hook) hook();
}

void SetMessagePumpHook(std::function<void()> hook) {
    std::lock_guard lock(g_pumpMutex);
    g_pumpHook = std::move(hook);
}

namespace {
struct SentCall {
    const std::function<void()>* sent = nullptr;  // owned by the sender, who waits for it
    std::function<void()> posted;                 // owned by the queue
    bool done = false;                            // a sent call has run
    bool dropped = false;                         // a sent call was given back unrun
};
std::mutex g_sentMutex;
std::condition_variable g_sentDone;
std::deque<SentCall*> g_sent;
bool g_accepting = true;
int g_sentEvent = -1;  // made once under g_sentMutex, never closed

int SentEventLocked() {
    if (g_sentEvent < 0) g_sentEvent = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return g_sentEvent;
}

// Makes the descriptor readable. A full counter (never reached) already reads as readable.
void SignalSentEvent(int fd) {
    const std::uint64_t one = 1;
    if (fd >= 0) (void)!write(fd, &one, sizeof one);
}
}  // namespace

int SentCallsEvent() {
    std::lock_guard lock(g_sentMutex);
    return SentEventLocked();
}

bool SendCall(const std::function<void()>& fn) {
    SentCall call;
    call.sent = &fn;
    int fd = -1;
    {
        std::lock_guard lock(g_sentMutex);
        fd = SentEventLocked();
        if (!g_accepting || fd < 0) return false;
        g_sent.push_back(&call);
    }
    SignalSentEvent(fd);
    // Taken and run (also by a run of sent calls that a modal loop of an earlier call started),
    // or given back when the receiving thread stopped taking calls.
    std::unique_lock lock(g_sentMutex);
    g_sentDone.wait(lock, [&] { return call.done || call.dropped; });
    return call.done;
}

bool SendCall(const std::function<void()>& fn, const std::function<void()>& wake) {
    SentCall call;
    call.sent = &fn;
    {
        std::lock_guard lock(g_sentMutex);
        g_sent.push_back(&call);
    }
    wake();
    std::unique_lock lock(g_sentMutex);
    const auto queued = std::find(g_sent.begin(), g_sent.end(), &call);
    if (queued != g_sent.end()) {
        g_sent.erase(queued);
        return false;
    }
    // Taken: it has run, or a run of sent calls that an earlier wake started has it next or is
    // running it while a modal loop of its own handled this wake; or it was given back.
    g_sentDone.wait(lock, [&] { return call.done || call.dropped; });
    return call.done;
}

void PostCall(std::function<void()> fn) {
    auto call = std::make_unique<SentCall>();
    call->posted = std::move(fn);
    int fd = -1;
    {
        std::lock_guard lock(g_sentMutex);
        fd = SentEventLocked();
        // Dropped after the lock: what it holds may post again.
        if (!g_accepting || fd < 0) return;
        g_sent.push_back(call.release());
    }
    SignalSentEvent(fd);
}

void AcceptSentCalls(bool accept) {
    // Destroyed outside the lock, after the block: what a call holds may post again.
    std::vector<std::unique_ptr<SentCall>> dropped;
    {
        std::lock_guard lock(g_sentMutex);
        g_accepting = accept;
        if (accept) return;
        for (SentCall* call : g_sent) {
            if (call->sent == nullptr) {
                dropped.emplace_back(call);
            } else {
                call->dropped = true;
            }
        }
        g_sent.clear();
        g_sentDone.notify_all();
    }
}

void RunSentCalls() {
    {
        // Cleared before the queue is looked at: a call queued from now on signals again.
        std::lock_guard lock(g_sentMutex);
        std::uint64_t count = 0;
        if (g_sentEvent >= 0) (void)!read(g_sentEvent, &count, sizeof count);
    }
    for (;;) {
        SentCall* call = nullptr;
        {
            std::lock_guard lock(g_sentMutex);
            if (g_sent.empty()) return;
            call = g_sent.front();
            g_sent.pop_front();
        }
        if (call->sent == nullptr) {
            call->posted();
            delete call;
            continue;
        }
        (*call->sent)();
        std::lock_guard lock(g_sentMutex);
        call->done = true;
        g_sentDone.notify_all();
    }
}

// ---------------------------------------------------------------------------------------------
// Time

namespace {
class SteadyClock final : public Clock {
public:
    std::uint64_t NowMs() override {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }
    void SleepMs(std::uint32_t ms) override { plat::Sleep(ms); }
};
}  // namespace

Clock& SystemClock() {
    // Never destroyed: libraries unloading at process exit still wait on it.
    static auto* clock = new SteadyClock;
    return *clock;
}

std::uint32_t GetTickCount() { return static_cast<std::uint32_t>(SystemClock().NowMs()); }

void Sleep(std::uint32_t ms) {
    if (ms == 0) std::this_thread::yield();
    else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace plat
