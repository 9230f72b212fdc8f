// The process-wide handle table, events, semaphores and the waits on them.
#include "plat_internal.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace plat {
namespace detail {

namespace {

struct Table {
    std::mutex mutex;
    std::unordered_map<Handle, std::shared_ptr<Object>> objects;
    Handle next = 0x100;
};

Table& table() {
    static Table* t = new Table;  // never destroyed: handles may be closed during exit
    return *t;
}

}  // namespace

Handle InsertHandle(std::shared_ptr<Object> object) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    // Values stay below 0x40000000 (the kernel-handle stand-ins use the top bits) and are
    // multiples of 4 as on Windows; on wrap-around, skip values still in use.
    for (;;) {
        Handle h = t.next;
        t.next += 4;
        if (t.next >= 0x40000000u) t.next = 0x100;
        if (!t.objects.count(h)) {
            t.objects.emplace(h, std::move(object));
            return h;
        }
    }
}

std::shared_ptr<Object> LookupHandle(Handle h) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(h);
    return it == t.objects.end() ? nullptr : it->second;
}

std::shared_ptr<Object> RemoveHandle(Handle h) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(h);
    if (it == t.objects.end()) return nullptr;
    auto obj = std::move(it->second);
    t.objects.erase(it);
    return obj;
}

}  // namespace detail

bool CloseHandle(Handle h) {
    auto obj = detail::RemoveHandle(h);
    if (!obj) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    obj->Closing();  // a device's driver stops using the caller's memory now
    obj.reset();     // destroyed here, or when a request that still holds it ends
    return true;
}

// ---------------------------------------------------------------------------------------------
// Waitable objects: one mutex and condition variable for all of them, so a wait on several
// objects sees every change and can take all of them at once.

namespace {

std::mutex& waitMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}
std::condition_variable& waitCv() {
    static std::condition_variable* cv = new std::condition_variable;
    return *cv;
}

class Waitable : public detail::Object {
public:
    // Both called with waitMutex held.
    virtual bool Signalled() const = 0;
    virtual void Consume() = 0;
};

class Event final : public Waitable {
public:
    Event(bool manual, bool initial) : manual_(manual), signalled_(initial) {}
    bool Signalled() const override { return signalled_; }
    void Consume() override {
        if (!manual_) signalled_ = false;
    }
    void Set(bool v) { signalled_ = v; }

private:
    bool manual_;
    bool signalled_;
};

class Semaphore final : public Waitable {
public:
    Semaphore(long initial, long maximum) : count_(initial), max_(maximum) {}
    bool Signalled() const override { return count_ > 0; }
    void Consume() override { --count_; }
    bool Release(long n, long* previous) {
        if (n <= 0 || count_ > max_ - n) return false;
        if (previous) *previous = count_;
        count_ += n;
        return true;
    }

private:
    long count_;
    long max_;
};

}  // namespace

Handle CreateEvent(bool manualReset, bool initialState) {
    return detail::InsertHandle(std::make_shared<Event>(manualReset, initialState));
}

static bool SetEventState(Handle h, bool state) {
    auto ev = detail::LookupAs<Event>(h);
    if (!ev) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    {
        std::lock_guard lock(waitMutex());
        ev->Set(state);
    }
    if (state) waitCv().notify_all();
    return true;
}

bool SetEvent(Handle h) { return SetEventState(h, true); }
bool ResetEvent(Handle h) { return SetEventState(h, false); }

Handle CreateSemaphore(long initialCount, long maximumCount) {
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return detail::InsertHandle(std::make_shared<Semaphore>(initialCount, maximumCount));
}

bool ReleaseSemaphore(Handle h, long count, long* previous) {
    auto sem = detail::LookupAs<Semaphore>(h);
    if (!sem) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    bool ok;
    {
        std::lock_guard lock(waitMutex());
        ok = sem->Release(count, previous);
    }
    if (!ok) {
        SetLastError(298);  // ERROR_TOO_MANY_POSTS
        return false;
    }
    waitCv().notify_all();
    return true;
}

std::uint32_t WaitForSingleObject(Handle h, std::uint32_t milliseconds) {
    return WaitForMultipleObjects(1, &h, false, milliseconds);
}

std::uint32_t WaitForMultipleObjects(std::uint32_t count, const Handle* handles, bool waitAll,
                                     std::uint32_t milliseconds) {
    if (count == 0 || count > 64 || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<Waitable>> objs;
    objs.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        auto w = detail::LookupAs<Waitable>(handles[i]);
        if (!w) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objs.push_back(std::move(w));
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock lock(waitMutex());
    for (;;) {
        if (waitAll) {
            bool all = true;
            for (auto& o : objs) all = all && o->Signalled();
            if (all) {
                for (auto& o : objs) o->Consume();
                return WAIT_OBJECT_0;
            }
        } else {
            for (std::uint32_t i = 0; i < count; ++i) {
                if (objs[i]->Signalled()) {
                    objs[i]->Consume();
                    return WAIT_OBJECT_0 + i;
                }
            }
        }
        if (milliseconds == 0) return WAIT_TIMEOUT;
        if (milliseconds == INFINITE) {
            waitCv().wait(lock);
        } else if (waitCv().wait_until(lock, deadline) == std::cv_status::timeout) {
            // One last look: a signal may have come together with the timeout.
            milliseconds = 0;
        }
    }
}

}  // namespace plat
