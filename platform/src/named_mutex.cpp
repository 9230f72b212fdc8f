// System-wide named mutexes: an flock on a lock file across processes, a thread owner within
// the process. A second file, held with a shared flock by every process that has the name open,
// tells whether the name lives anywhere.
#include "plat/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "plat/folders.h"
#include "plat/process_clock.h"
#include "plat_internal.h"

namespace plat {

namespace {

// The mutex of one name in this process, shared by all its handles.
struct NameState {
    std::string name;
    int lockFd = -1;  // flock LOCK_EX while a thread of this process owns the mutex
    int liveFd = -1;  // flock LOCK_SH while this process has the name open
    int handles = 0;
    std::mutex mutex;  // guards owner and recursion
    std::thread::id owner;
    int recursion = 0;
};

std::mutex g_registryMutex;
std::map<std::string, std::shared_ptr<NameState>>& Registry() {
    static auto* r = new std::map<std::string, std::shared_ptr<NameState>>;
    return *r;
}

std::string FileStem(const std::string& name) {
    std::string stem;
    for (char c : name) stem += (c == '/' || c == '\\' || c == '\0') ? '_' : c;
    return GetWindowsDirectory() + "/" + stem + ".mutex";
}

int OpenFile(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
}

int FlockRetry(int fd, int op) {
    int r;
    do {
        r = ::flock(fd, op);
    } while (r != 0 && errno == EINTR);
    return r;
}

class MutexHandle final : public detail::Object {
public:
    explicit MutexHandle(std::shared_ptr<NameState> s) : state(std::move(s)) {}
    void Closing() override;
    std::shared_ptr<NameState> state;
};

void MutexHandle::Closing() {
    {
        // A mutex owned by the closing thread is given up with its handle.
        std::lock_guard lock(state->mutex);
        if (state->recursion > 0 && state->owner == std::this_thread::get_id()) {
            state->recursion = 0;
            state->owner = std::thread::id();
            FlockRetry(state->lockFd, LOCK_UN);
        }
    }
    std::lock_guard reg(g_registryMutex);
    if (--state->handles > 0) return;
    Registry().erase(state->name);
    ::close(state->lockFd);  // also drops this process's hold on the name
    ::close(state->liveFd);
    state->lockFd = state->liveFd = -1;
}

std::shared_ptr<NameState> StateOf(Handle h) {
    auto m = detail::LookupAs<MutexHandle>(h);
    return m ? m->state : nullptr;
}

}  // namespace

namespace {

// A handle of the name's state in this process, when it has one (the caller holds the lock of
// the states); 0 otherwise.
Handle OpenKnownName(const std::string& name) {
    auto it = Registry().find(name);
    if (it == Registry().end()) return 0;
    ++it->second->handles;
    return detail::InsertHandle(std::make_shared<MutexHandle>(it->second));
}

}  // namespace

Handle CreateNamedMutex(const std::string& name, bool* alreadyExisted) {
    if (alreadyExisted) *alreadyExisted = false;
    if (name.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    {
        std::lock_guard reg(g_registryMutex);
        if (const Handle h = OpenKnownName(name)) {
            if (alreadyExisted) *alreadyExisted = true;
            SetLastError(ERROR_ALREADY_EXISTS);
            return h;
        }
    }
    if (!EnsureWindowsDirectory()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    const std::string stem = FileStem(name);
    auto state = std::make_shared<NameState>();
    state->name = name;
    state->lockFd = OpenFile(stem);
    state->liveFd = OpenFile(stem + ".live");
    const int guardFd = OpenFile(stem + ".guard");
    if (state->lockFd < 0 || state->liveFd < 0 || guardFd < 0) {
        const std::uint32_t err = ErrorFromErrno(errno);
        for (int fd : {state->lockFd, state->liveFd, guardFd})
            if (fd >= 0) ::close(fd);
        SetLastError(err);
        return 0;
    }
    // Creators of one name take turns, so the look at the live file and the shared hold on it
    // are one step: an exclusive lock can be had only while no process holds the name. Waited
    // for without the lock of the states, so that a creator in another process holds up no
    // other name of this one.
    FlockRetry(guardFd, LOCK_EX);
    const bool existed = FlockRetry(state->liveFd, LOCK_EX | LOCK_NB) != 0;
    FlockRetry(state->liveFd, LOCK_SH);
    FlockRetry(guardFd, LOCK_UN);
    ::close(guardFd);
    std::lock_guard reg(g_registryMutex);
    Handle h = OpenKnownName(name);
    if (h != 0) {
        // Another thread made it meanwhile: its state serves, and the turn at the guard told
        // which of the two came first.
        ::close(state->lockFd);
        ::close(state->liveFd);
    } else {
        state->handles = 1;
        Registry()[name] = state;
        h = detail::InsertHandle(std::make_shared<MutexHandle>(state));
    }
    if (alreadyExisted) *alreadyExisted = existed;
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

std::uint32_t WaitForNamedMutex(Handle mutex, std::uint32_t milliseconds) {
    auto state = StateOf(mutex);
    if (!state) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    const auto me = std::this_thread::get_id();
    Clock& clock = ProcessClock();
    const std::uint64_t deadline = milliseconds == INFINITE ? 0 : clock.NowMs() + milliseconds;
    for (;;) {
        {
            std::lock_guard lock(state->mutex);
            if (state->recursion > 0 && state->owner == me) {
                ++state->recursion;
                return WAIT_OBJECT_0;
            }
            if (state->recursion == 0 && FlockRetry(state->lockFd, LOCK_EX | LOCK_NB) == 0) {
                state->owner = me;
                state->recursion = 1;
                return WAIT_OBJECT_0;
            }
        }
        if (milliseconds == INFINITE) {
            Sleep(1);
            continue;
        }
        const std::uint64_t now = clock.NowMs();
        if (now >= deadline) return WAIT_TIMEOUT;
        clock.SleepMs(1);
    }
}

bool ReleaseNamedMutex(Handle mutex) {
    auto state = StateOf(mutex);
    if (!state) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    std::lock_guard lock(state->mutex);
    if (state->recursion == 0 || state->owner != std::this_thread::get_id()) {
        SetLastError(ERROR_NOT_OWNER);
        return false;
    }
    if (--state->recursion == 0) {
        state->owner = std::thread::id();
        FlockRetry(state->lockFd, LOCK_UN);
    }
    return true;
}

}  // namespace plat
