// A library that the tests preload into a child process to apply an NFS client's lock rule to
// every flock of that process: an exclusive lock on a descriptor that is not open for writing
// is refused with EBADF, as the NFS client refuses it (its flock is a byte-range lock of the
// server's, and a write lock needs a descriptor open for writing).
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

extern "C" __attribute__((visibility("default"))) int flock(int fd, int operation) {
    using Flock = int (*)(int, int);
    static const Flock next = reinterpret_cast<Flock>(::dlsym(RTLD_NEXT, "flock"));
    if ((operation & LOCK_EX) != 0) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_ACCMODE) == O_RDONLY) {
            errno = EBADF;
            return -1;
        }
    }
    if (next == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return next(fd, operation);
}
