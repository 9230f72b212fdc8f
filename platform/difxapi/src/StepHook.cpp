// The tests' hooks of a store call's steps (see StepHook.h).
#include "StepHook.h"

#include "plat/win.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace difx {

// Step marks the end of each file operation of a call. Built for the tests only (the library that
// the tests link): with VORN_DIFX_KILL_AT_STEP=n the process kills itself right after the n-th
// operation, so that a test can stop a call at each of its steps; with VORN_DIFX_FAIL_AT_STEP=n
// an install's n-th operation fails as a refused write would (ERROR_ACCESS_DENIED), so that a
// test can fail an install at each of its steps (after its record: the finishing steps, which
// the next call completes); with "n+" every later write of driverstore.ini in that call fails
// too.
#ifdef VORN_DIFX_STEP_HOOK
namespace {
thread_local int g_step = 0;
thread_local bool g_storeWritesFail = false;
}  // namespace
void Step() {
    const char* at = std::getenv("VORN_DIFX_KILL_AT_STEP");
    if (++g_step == (at ? std::atoi(at) : 0)) ::kill(::getpid(), SIGKILL);
}
void ResetSteps() {
    g_step = 0;
    g_storeWritesFail = false;
}
bool FailsNow() {
    const char* at = std::getenv("VORN_DIFX_FAIL_AT_STEP");
    if (g_step + 1 != (at ? std::atoi(at) : 0)) return false;
    g_storeWritesFail = std::string(at).back() == '+';
    plat::SetLastError(plat::ERROR_ACCESS_DENIED);
    return true;
}
bool StoreWritesFail() { return g_storeWritesFail; }
#else
void Step() {}
void ResetSteps() {}
bool FailsNow() { return false; }
bool StoreWritesFail() { return false; }
#endif

}  // namespace difx
