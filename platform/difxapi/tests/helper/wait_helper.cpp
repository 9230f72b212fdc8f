// A program laid out as the uninstaller is: the platform layer linked in statically, beside the
// driver store library's own copy. It sets the lock-wait hook through its copy while a running
// child holds driverstore.lock in $VORN_WINDIR; the store's call waits for that lock in the
// library, and its first call of the hook lets the child go. Exit 0: the hook was called and the
// call went through; 1: the call failed (its wait never reached the hook); 2: no holder.
#include "difxapi.h"
#include "plat/atomic_file.h"
#include "stopped_lock_holder.h"

#include <fcntl.h>

#include <cstdlib>
#include <string>

int main() {
    const char* windows = std::getenv("VORN_WINDIR");
    if (!windows) return 2;
    RunningLockHolder holder(std::string(windows) + "/driverstore.lock", O_RDWR | O_CREAT);
    if (!holder.Locked()) return 2;
    int calls = 0;
    plat::SetLockWaitHook([&] {
        if (calls++ == 0) holder.End();
    });
    const std::uint32_t result = DIFXAPIFinishPendingCall();
    return result == 0 && calls > 0 ? 0 : 1;
}
