// System-wide named mutexes (CreateMutex with a name, WaitForSingleObject, ReleaseMutex).
//
// Across processes a mutex is an flock on a lock file in the Windows directory; within a process
// it is owned by a thread, since an flock does not keep two threads of one process apart. As on
// Windows the owning thread may wait again (each wait needs its release), and every handle of one
// name in a process refers to the same mutex. A name "lives" while any process holds a handle to
// it; CloseHandle closes one (a mutex still owned through it is released).
#pragma once

#include <cstdint>
#include <string>

#include "plat/win.h"

namespace plat {

constexpr std::uint32_t ERROR_NOT_OWNER = 288;

// Creates the mutex `name` not owned, or opens it when the name already lives in some process
// (this one included): *alreadyExisted tells which (the last error is then ERROR_ALREADY_EXISTS,
// else 0). 0 and the last error on failure (an empty name, a Windows directory that cannot be
// made).
Handle CreateNamedMutex(const std::string& name, bool* alreadyExisted = nullptr);

// Waits until the calling thread owns the mutex: WAIT_OBJECT_0, WAIT_TIMEOUT after
// `milliseconds` (INFINITE: no limit; finite time-outs are counted on the process clock) or
// WAIT_FAILED with ERROR_INVALID_HANDLE.
std::uint32_t WaitForNamedMutex(Handle mutex, std::uint32_t milliseconds);

// Gives up one ownership of the calling thread. False with ERROR_NOT_OWNER when the thread does
// not own it, ERROR_INVALID_HANDLE for a handle that is no named mutex.
bool ReleaseNamedMutex(Handle mutex);

// Owns a named mutex for the life of the object (waiting without limit); a null or invalid
// handle holds nothing, so code that works with or without its mutex reads the same.
class NamedMutexLock {
public:
    explicit NamedMutexLock(Handle mutex) : m_mutex(mutex) {
        if (IsValid(m_mutex)) m_held = WaitForNamedMutex(m_mutex, INFINITE) == WAIT_OBJECT_0;
    }
    ~NamedMutexLock() {
        if (m_held) ReleaseNamedMutex(m_mutex);
    }
    NamedMutexLock(const NamedMutexLock&) = delete;
    NamedMutexLock& operator=(const NamedMutexLock&) = delete;

private:
    Handle m_mutex;
    bool m_held = false;
};

}  // namespace plat
