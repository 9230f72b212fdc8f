// Internal pieces shared by the platform's source files.
#pragma once

#include "plat/win.h"

#include <memory>
#include <string>

namespace plat::detail {

// Everything a handle can name. Concrete kinds live in the source file that owns them.
class Object {
public:
    virtual ~Object() = default;
    // The handle was closed: called once, before CloseHandle returns.
    virtual void Closing() {}
};

// The process-wide handle table. Values count up from a base so that a closed handle is not
// handed out again soon (a stale handle then fails instead of reaching another object).
Handle InsertHandle(std::shared_ptr<Object> object);
std::shared_ptr<Object> LookupHandle(Handle h);
// Removes the handle; the object lives on while someone still holds it (a wait, a request).
std::shared_ptr<Object> RemoveHandle(Handle h);

template <class T>
std::shared_ptr<T> LookupAs(Handle h) {
    return std::dynamic_pointer_cast<T>(LookupHandle(h));
}

// The end of a step of a file save or removal (plat::SetFileStepHook).
void FileStep();

// Lower-case ASCII copy.
std::string Lower(const std::string& s);

// Tries once per process to attach the camera simulator when no device driver was ever
// registered (see camsim/camsim.h).
void EnsureSimulator();

// The all-classes device list of the SetupApi stand-in (setupdevices.cpp): a new snapshot of
// devices.ini, and whether a handle is such a list.
Handle CreateAllClassesDeviceList();
bool IsAllClassesDeviceList(Handle h);

}  // namespace plat::detail
