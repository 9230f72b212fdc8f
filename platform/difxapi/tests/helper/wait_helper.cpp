// A program laid out as the uninstaller is: the platform layer linked in statically, beside the
// driver store library's own copy. It sets the lock-wait hook through its copy while a running
// child holds driverstore.lock in $VORN_WINDIR; the store's call waits for that lock in the
// library, and its first call of the hook lets the child go. Exit 0: the hook was called and the
// call went through; 1: the call failed (its wait never reached the hook); 2: no holder.
#include "difxapi.h"
#include "plat/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

int main() {
    const char* windows = std::getenv("VORN_WINDIR");
    if (!windows) return 2;
    const std::string lockFile = std::string(windows) + "/driverstore.lock";
    int ready[2];
    if (::pipe(ready) != 0) return 2;
    const pid_t holder = ::fork();
    if (holder == 0) {
        const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        const char c = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'L' : 'F';
        if (::write(ready[1], &c, 1) != 1 || c != 'L') ::_exit(1);
        for (;;) ::pause();
    }
    char c = 0;
    if (holder < 0 || ::read(ready[0], &c, 1) != 1 || c != 'L') return 2;
    int calls = 0;
    plat::SetLockWaitHook([&] {
        if (calls++ > 0) return;
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
    });
    const std::uint32_t result = DIFXAPIFinishPendingCall();
    if (calls == 0) {
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
    }
    return result == 0 && calls > 0 ? 0 : 1;
}
