// Safe replacement of files (see plat/atomic_file.h).
#include "plat/atomic_file.h"

#include "plat/files.h"
#include "plat/process_clock.h"
#include "plat/win.h"
#include "plat_internal.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace plat {
namespace {

constexpr std::size_t kNameMax = 255;
constexpr int kMaxLinkHops = 40;
constexpr std::size_t kRandomChars = 10;

// ".~" hash "-" pid "-" random ".tmp"
constexpr std::size_t kHashAt = 2;
constexpr std::size_t kPidAt = kHashAt + 8 + 1;
constexpr std::size_t kRandomAt = kPidAt + 8 + 1;
constexpr std::size_t kTempNameLength = kRandomAt + kRandomChars + 4;

std::uint32_t NameHash(const std::string& name) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    return h;
}

std::string Hex8(std::uint32_t v) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", v);
    return buf;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links from path to the file they finally name (which need not exist).
bool FollowLinks(std::string* path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(path->c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
        const ssize_t n = ::readlink(path->c_str(), to.data(), to.size());
        if (n < 0) return false;
        to.resize(static_cast<std::size_t>(n));
        if (to.empty()) {
            errno = ENOENT;
            return false;
        }
        *path = to.front() == '/' ? to : FolderOf(*path) + "/" + to;
    }
    errno = ELOOP;
    return false;
}

// Letters and digits nobody can guess, for a temporary file's name.
std::string RandomPart() {
    static const char kChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    unsigned char bytes[kRandomChars];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            std::random_device rd;
            for (auto& b : bytes) b = static_cast<unsigned char>(rd());
            break;
        }
    }
    std::string s;
    for (unsigned char b : bytes) s += kChars[b % 36];
    return s;
}

// Whether `n` is a name that Open gives its temporary files.
bool IsTemporaryName(const std::string& n) {
    if (n.size() != kTempNameLength || n.compare(0, 2, ".~") != 0 || n[kPidAt - 1] != '-' ||
        n[kRandomAt - 1] != '-' || n.compare(kTempNameLength - 4, 4, ".tmp") != 0)
        return false;
    const auto all = [&](std::size_t at, std::size_t count, const char* chars) {
        return n.find_first_not_of(chars, at) >= at + count;
    };
    return all(kHashAt, 8, "0123456789abcdef") && all(kPidAt, 8, "0123456789abcdef") &&
           all(kRandomAt, kRandomChars, "0123456789abcdefghijklmnopqrstuvwxyz");
}

// A temporary file's writer holds an exclusive flock on it from its creation until the writer
// lets it go (AtomicFile's descriptor of it closed: committed, given up, or kept for a journal)
// or ends; the kernel drops the lock with the writer's last descriptor, whatever its process id
// has become since (given to another process, or a zombie not yet collected).

// Opens the temporary file `n` of the folder to test its lock: without following a link and
// without blocking at a named pipe; -1 when it is none of the writers' files (no regular file)
// or cannot be opened (then whether its writer runs cannot be told). Opened for writing where
// the caller may: an exclusive lock on a file system whose locks are byte-range locks of the
// server (NFS) needs a descriptor open for writing, and is refused (EBADF) on any other. Only a
// regular file is opened at all, so that no device or pipe at the name is opened for writing.
int OpenTemporary(int dir, const std::string& n, struct stat* st) {
    if (!IsTemporaryName(n)) return -1;
    struct stat at {};
    if (::fstatat(dir, n.c_str(), &at, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(at.st_mode)) return -1;
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = -1;
    // Read access alone serves a local file system's lock: the last resort, for a file the
    // caller may not write or one on a read-only file system.
    for (const int access : {O_RDWR, O_WRONLY, O_RDONLY}) {
        fd = ::openat(dir, n.c_str(), access | kFlags);
        if (fd >= 0 || (errno != EACCES && errno != EPERM && errno != EROFS && errno != ETXTBSY))
            break;
    }
    if (fd < 0) return -1;
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode) || st->st_dev != at.st_dev ||
        st->st_ino != at.st_ino) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Takes the temporary file's lock when its writer no longer holds it: the descriptor that holds
// it now, with the file still at its name; -1 when the writer holds it (or it cannot be told).
int LockIfWriterGone(int dir, const std::string& n) {
    struct stat st {};
    const int fd = OpenTemporary(dir, n, &st);
    if (fd < 0) return -1;
    struct stat now {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::fstatat(dir, n.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != st.st_dev ||
        now.st_ino != st.st_ino) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Removes the temporary files that a writer which no longer runs left behind in the folder
// `dir` (whose lock is free); those of a writer that still holds its file stay. Each is removed
// while this process holds its lock, so that a writer that made it a moment ago and could not
// take its lock gives it up.
void RemoveStaleTemporaries(int dir) {
    const int saved = errno;
    const int own = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = own >= 0 ? ::fdopendir(own) : nullptr;
    if (!d) {
        if (own >= 0) ::close(own);
        errno = saved;
        return;
    }
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        const int held = LockIfWriterGone(::dirfd(d), n);
        if (held < 0) continue;
        ::unlinkat(::dirfd(d), n.c_str(), 0);
        ::close(held);
    }
    ::closedir(d);
    errno = saved;
}

// Takes the writer's lock of a temporary file it just made (see above), on a second descriptor of
// the same open file that lives until the writer lets the file go. -1 with errno EWOULDBLOCK when
// a sweep holds the file or removed it meanwhile (the sweep removes it), else with the cause.
int WriterLock(int dir, int fd, const std::string& name) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return -1;
    struct stat own {};
    struct stat now {};
    if (::fstat(fd, &own) != 0) return -1;
    if (::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != own.st_dev ||
        now.st_ino != own.st_ino) {
        errno = EWOULDBLOCK;
        return -1;
    }
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

// The bits of a temporary file while it is written: its owner's of the final bits.
mode_t WhileWritten(mode_t final) { return final & 0600; }

// The process's file creation mask, read from /proc without changing it (umask() sets it for
// every thread meanwhile); without /proc it is set and restored at once, the one moment in which
// another thread's new file would take 022.
mode_t ProcessUmask() {
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned int mask = 0;
            if (std::sscanf(line, "Umask: %o", &mask) == 1) {
                std::fclose(f);
                return static_cast<mode_t>(mask & 0777);
            }
        }
        std::fclose(f);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

std::uint32_t ErrorFor(int err) {
    switch (err) {
        case EEXIST:
            return ERROR_FILE_EXISTS;
        case EISDIR:
        case ETXTBSY:
            return ERROR_ACCESS_DENIED;
        default:
            return ErrorFromErrno(err);
    }
}

// Gives the open file the owner and group of the file it replaces, as far as the caller may: the
// owner and group together where it may give the file away (root), else the group alone where it
// belongs to that group. Neither step fails the save: an unprivileged writer keeps its own user.
void KeepOwnerAndGroup(int fd, uid_t uid, gid_t gid) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || (st.st_uid == uid && st.st_gid == gid)) return;
    if (::fchown(fd, uid, gid) == 0) return;
    if (st.st_gid != gid) (void)::fchown(fd, static_cast<uid_t>(-1), gid);
}

}  // namespace

bool IsStaleTemporaryFile(const std::string& path) {
    const int saved = errno;
    const int dir = ::open(FolderOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int held = dir >= 0 ? LockIfWriterGone(dir, NameOf(path)) : -1;
    if (held >= 0) ::close(held);
    if (dir >= 0) ::close(dir);
    errno = saved;
    return held >= 0;
}

bool IsTemporaryNameFor(const std::string& name, const std::string& target) {
    return IsTemporaryName(name) && name.compare(kHashAt, 8, Hex8(NameHash(target))) == 0;
}

void RemoveStaleTemporaryFiles(const std::string& folder) {
    const int saved = errno;
    const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        RemoveStaleTemporaries(dir);
        ::close(dir);
    }
    errno = saved;
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    // Removed in the folder it was made in, even when that folder was renamed meanwhile.
    if (!tempName_.empty() && !committed_ && !kept_) ::unlinkat(dir_, tempName_.c_str(), 0);
    // Let go last: until the file is gone (or kept), no sweep takes it for a dead writer's.
    if (lockFd_ >= 0) ::close(lockFd_);
    if (dir_ >= 0) ::close(dir_);
}

bool AtomicFile::Fail(int err) {
    // Every later step of a failed save repeats its first error (a full disk stays a full disk).
    if (!failed_) error_ = err;
    failed_ = true;
    SetLastError(ErrorFor(error_));
    errno = error_;
    return false;
}

bool AtomicFile::Open(const std::string& path, Link link) {
    if (dir_ >= 0) return Fail(EINVAL);
    std::string target = path;
    if (link == Link::Follow && !FollowLinks(&target)) return Fail(errno);
    const std::string name = NameOf(target);
    if (name.empty() || name == "." || name == "..") return Fail(path.empty() ? ENOENT : EISDIR);
    const std::string folder = FolderOf(target);
    // Every later step acts on this folder, wherever it is moved meanwhile (a path descriptor:
    // a folder the caller may write but not list serves as well).
    const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return Fail(errno);
    dir_ = dir;

    struct stat st {};
    if (::fstatat(dir_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return Fail(errno);
    } else if (!S_ISLNK(st.st_mode)) {  // a link here is replaced: the caller asked for that
        // Writing the file in place would be refused: so is its replacement.
        if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
        if (!S_ISREG(st.st_mode)) return Fail(EACCES);
        if (::faccessat(dir_, name.c_str(), W_OK, AT_EACCESS) != 0) return Fail(errno);
        targetExists_ = true;
        uid_ = st.st_uid;
        gid_ = st.st_gid;
        if (!mode_) mode_ = st.st_mode & 07777;
    }

    // Whatever their target: a killed save of another file in this folder leaves nothing for
    // good either.
    RemoveStaleTemporaries(dir_);
    const std::string hash = Hex8(NameHash(name));
    const std::string stem = ".~" + hash + "-" + Hex8(static_cast<std::uint32_t>(::getpid())) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = stem + RandomPart() + ".tmp";
        // For its owner alone until the commit gives it the final bits (fewer at once where
        // those allow less), so that nobody may open it who may not open the final file: a
        // caller may set those bits after Open, and an open descriptor outlives a later chmod.
        const int fd = ::openat(dir_, candidate.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        const int lock = fd >= 0 ? WriterLock(dir_, fd, candidate) : -1;
        if (fd >= 0 && lock < 0) {
            const int err = errno;
            ::close(fd);
            // A sweep took the file for a dead writer's before its lock was taken: another name.
            if (err == EWOULDBLOCK) continue;
            ::unlinkat(dir_, candidate.c_str(), 0);
            return Fail(err);
        }
        if (fd >= 0) {
            struct stat own {};
            ::fstat(fd, &own);
            dev_ = own.st_dev;
            ino_ = own.st_ino;
            target_ = target;
            name_ = name;
            tempName_ = candidate;
            temp_ = folder + "/" + candidate;
            fd_ = fd;
            lockFd_ = lock;
            // The final owner first, then the final bits, before any byte is written.
            if (targetExists_) KeepOwnerAndGroup(fd_, uid_, gid_);
            if (mode_ && ::fchmod(fd_, WhileWritten(*mode_)) != 0) return Fail(errno);
            detail::FileStep();
            return true;
        }
        if (errno != EEXIST) return Fail(errno);
    }
    return Fail(EEXIST);
}

void AtomicFile::SetMode(mode_t mode) {
    mode_ = mode & 07777;
    if (fd_ >= 0 && ::fchmod(fd_, WhileWritten(*mode_)) != 0) Fail(errno);
}

bool AtomicFile::Write(const void* data, std::size_t size) {
    if (fd_ < 0 || failed_) return Fail(EBADF);
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(errno);
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool AtomicFile::CloseFile() {
    if (tempName_.empty() || failed_) return Fail(EBADF);
    if (fd_ < 0) return true;
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 || Fail(errno);
}

bool AtomicFile::Commit(bool noReplace) {
    if (tempName_.empty() || committed_ || failed_) return Fail(EBADF);
    if (fd_ < 0) {
        // Written by name after CloseFile: it must still be our file.
        fd_ = ::openat(dir_, tempName_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd_ < 0) return Fail(errno);
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || st.st_dev != dev_ || st.st_ino != ino_) return Fail(ESTALE);
    }
    if (targetExists_) KeepOwnerAndGroup(fd_, uid_, gid_);
    // The final bits, complete (a new file without a set mode: 0666 less the umask).
    const mode_t mode = mode_ ? *mode_ : 0666 & ~ProcessUmask();
    if (::fchmod(fd_, mode) != 0) return Fail(errno);
    if (::fsync(fd_) != 0) return Fail(errno);
    const int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0) return Fail(errno);

    // The target may have been made read-only while the file was written: such a target is
    // not replaced, as a write of it in place would fail.
    const char* name = name_.c_str();
    const char* temp = tempName_.c_str();
    struct stat now {};
    if (::fstatat(dir_, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(now.st_mode) &&
        ::faccessat(dir_, name, W_OK, AT_EACCESS) != 0)
        return Fail(errno);

    detail::FileStep();
    if (noReplace) {
        if (::renameat2(dir_, temp, dir_, name, RENAME_NOREPLACE) != 0) {
            if (errno != EINVAL) return Fail(errno);
            // A file system without no-replace renames: a hard link never replaces either.
            if (::linkat(dir_, temp, dir_, name, 0) != 0) return Fail(errno);
            ::unlinkat(dir_, temp, 0);
        }
    } else if (::renameat(dir_, temp, dir_, name) != 0) {
        return Fail(errno);
    }
    committed_ = true;
    ::close(lockFd_);
    lockFd_ = -1;
    detail::FileStep();
    const int flush = ::openat(dir_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (flush >= 0) {
        ::fsync(flush);
        ::close(flush);
    }
    return true;
}

namespace {

// The update locks the calling thread holds (their lock files), so that it may take one again.
struct HeldLock {
    dev_t dev;
    ino_t ino;
};
thread_local std::vector<HeldLock> t_heldLocks;

}  // namespace

std::string FileUpdateLock::LockFile(const std::string& path) {
    std::string name = NameOf(path) + ".lock";
    if (name.size() > kNameMax) name = ".~" + Hex8(NameHash(NameOf(path))) + ".lock";
    return FolderOf(path) + "/" + name;
}

namespace {

// /proc/locks whole ("1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF" a lock, the device in
// hexadecimal; a waiter's line has "->" before its kind). The kernel hands it out a page at a
// time, each read going on from a count of lines: when other processes take or drop locks between
// two reads, the lines after the change shift, and one may be skipped. Large reads keep the reads
// as few as the kernel allows.
std::string ReadLockListing() {
    std::string listing;
    const int fd = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return listing;
    char chunk[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        listing.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return listing;
}

// The process that a listing names as holding the flock of the file of that device and inode:
// its id, 0 when its line names none this process can see (another namespace's), -1 when no
// line is the holder's.
long HolderInListing(const std::string& listing, const struct stat& st) {
    char inode[64];
    std::snprintf(inode, sizeof inode, ":%lu ", static_cast<unsigned long>(st.st_ino));
    std::size_t begin = 0;
    while (begin < listing.size()) {
        std::size_t end = listing.find('\n', begin);
        if (end == std::string::npos) end = listing.size();
        const std::string line = listing.substr(begin, end - begin);
        begin = end + 1;
        const auto at = line.find(inode);
        if (at == std::string::npos || line.find(" FLOCK ") == std::string::npos ||
            line.find("->") != std::string::npos)
            continue;
        unsigned major = 0;
        unsigned minor = 0;
        const auto dev = line.rfind(' ', at);
        if (dev == std::string::npos || dev == 0 ||
            std::sscanf(line.c_str() + dev + 1, "%x:%x", &major, &minor) != 2 ||
            major != ::major(st.st_dev) || minor != ::minor(st.st_dev))
            continue;
        const auto pidAt = line.rfind(' ', dev - 1);
        long pid = 0;
        if (pidAt == std::string::npos || std::sscanf(line.c_str() + pidAt + 1, "%ld", &pid) != 1)
            continue;
        return std::max(pid, 0L);
    }
    return -1;
}

// Whether another open file holds the flock of the file open as `fd` (which holds none): a
// shared lock is refused then. One granted is given back at once.
bool FlockHeldElsewhere(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
            ::flock(fd, LOCK_UN);
            return false;
        }
        if (errno != EINTR) return errno == EWOULDBLOCK;
    }
}

// The process that holds the flock of the file open as `fd` (which holds none; `st` its device
// and inode); 0 when it cannot be told or none holds it. A listing that lacks the holder's line
// while the lock stays held skipped it (see ReadLockListing) and is read again.
long LockHolderPid(int fd, const struct stat& st) {
    constexpr int kListings = 100;
    for (int listing = 0; listing < kListings; ++listing) {
        const long pid = HolderInListing(ReadLockListing(), st);
        if (pid >= 0) return pid;
        if (!FlockHeldElsewhere(fd)) return 0;
    }
    return 0;
}

// Whether the process is stopped (by a signal, or at a tracer's stop): it lets go of nothing
// until it is continued.
bool ProcessStopped(long pid) {
    if (pid <= 0) return false;
    std::FILE* s = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "re");
    if (!s) return false;
    char buf[512] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, s);
    std::fclose(s);
    const std::string stat(buf, n);
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() &&
           (stat[close + 2] == 'T' || stat[close + 2] == 't');
}

// The hook that a lock wait calls between its polls, on the thread that set it: this copy's.
std::mutex g_waitHookMutex;
std::function<void()> g_waitHook;
std::thread::id g_waitHookThread;

// Sets this copy's hook (`set` not null) or calls it when the calling thread set it.
void OwnLockWaitHook(const std::function<void()>* set) {
    std::function<void()> hook;
    {
        std::lock_guard lock(g_waitHookMutex);
        if (set) {
            g_waitHook = *set;
            g_waitHookThread = std::this_thread::get_id();
            return;
        }
        if (!g_waitHook || g_waitHookThread != std::this_thread::get_id()) return;
        hook = g_waitHook;
    }
    hook();
}

// A process may hold several copies of the platform layer: the shared library or the program's
// static copy, and the static copy inside the driver store library, which must run without the
// build. The copy that the program or the shared library exports (VornPlatLockWaitHook, found
// by name; the store library keeps its own copy's names local) holds the one hook of the
// process, so that a hook set through one copy is called by the waits of every copy. A process
// where no copy exports it (the store library loaded alone) uses each copy's own.
using LockWaitHub = void (*)(const std::function<void()>*);
LockWaitHub ProcessLockWaitHook() {
    static const LockWaitHub hub = [] {
        void* found = ::dlsym(RTLD_DEFAULT, "VornPlatLockWaitHook");
        return found ? reinterpret_cast<LockWaitHub>(found) : &OwnLockWaitHook;
    }();
    return hub;
}

void CallLockWaitHook() { ProcessLockWaitHook()(nullptr); }

std::mutex g_fileStepMutex;
std::shared_ptr<std::function<void()>> g_fileStepHook;

}  // namespace

std::string DescribeLockHolder(const std::string& lockFile) {
    // Opened to tell whether the lock stays held; one that cannot be opened is listed once.
    const int fd =
        ::open(lockFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat st {};
    const bool found = fd >= 0 ? ::fstat(fd, &st) == 0 : ::stat(lockFile.c_str(), &st) == 0;
    const long pid = found ? LockHolderPid(fd, st) : 0;
    if (fd >= 0) ::close(fd);
    if (pid <= 0) return "another process";
    std::string text = "process " + std::to_string(pid);
    if (ProcessStopped(pid)) text += ", which is stopped";
    return text;
}

void SetLockWaitHook(std::function<void()> hook) { ProcessLockWaitHook()(&hook); }

void SetFileStepHook(std::function<void()> hook) {
    std::lock_guard lock(g_fileStepMutex);
    g_fileStepHook = hook ? std::make_shared<std::function<void()>>(std::move(hook)) : nullptr;
}

void detail::FileStep() {
    // The one function object the test set, so that its state counts every step.
    std::shared_ptr<std::function<void()>> hook;
    {
        std::lock_guard lock(g_fileStepMutex);
        hook = g_fileStepHook;
    }
    if (hook) (*hook)();
}

namespace {

// Opens a lock file to take its lock: never through a link, never blocking at a named pipe, only
// a regular file; made when missing. -1 with the last error set and errno at the cause when it
// cannot be; `refused` tells why it could not be opened for writing (0: it was).
int OpenLockFile(const std::string& lockPath, struct stat* st, int* refused) {
    constexpr int kFlags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    // Opened for writing where the caller may: an exclusive lock on NFS needs a descriptor
    // open for writing (see OpenTemporary); read access alone serves a local file system.
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | kFlags, 0666);
    *refused = 0;
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
        *refused = errno;
        fd = ::open(lockPath.c_str(), O_RDONLY | kFlags);
        // No lock file to take read-only: the refused creation is the cause.
        if (fd < 0 && errno == ENOENT) errno = *refused;
    }
    if (fd < 0) {
        const int err = errno;
        // A link at the name (never followed) is a refused kind of entry.
        struct stat at {};
        const bool link =
            err == ELOOP && ::lstat(lockPath.c_str(), &at) == 0 && S_ISLNK(at.st_mode);
        SetLastError(link ? ERROR_ACCESS_DENIED : ErrorFor(err));
        errno = err;
        return -1;
    }
    const bool statted = ::fstat(fd, st) == 0;
    if (!statted || !S_ISREG(st->st_mode)) {
        const int err = statted ? EINVAL : errno;
        ::close(fd);
        SetLastError(err == EINVAL ? ERROR_ACCESS_DENIED : ErrorFor(err));
        errno = err;
        return -1;
    }
    return fd;
}

}  // namespace

FileUpdateLock::FileUpdateLock(const std::string& path) {
    const std::string lockPath = LockFile(path);
    struct stat st {};
    int refused = 0;
    int fd = OpenLockFile(lockPath, &st, &refused);
    if (fd < 0) return;
    // Taken again by the thread that holds it: nothing to wait for, and nothing to release.
    for (const HeldLock& held : t_heldLocks) {
        if (held.dev == st.st_dev && held.ino == st.st_ino) {
            ::close(fd);
            nested_ = true;
            return;
        }
    }
    // Polled, so that the wait is bounded and counted on the process clock. It also lasts a
    // moment of real time, so that a test's clock that runs ahead never fails a write that
    // another writer of the process holds up for a moment.
    Clock& clock = ProcessClock();
    Clock& real = SystemClock();
    const std::uint64_t start = clock.NowMs();
    const std::uint64_t realStart = real.NowMs();
    std::uint32_t step = 1;
    // The holder, looked up in the kernel's list of locks at the first refusal and again after
    // kHolderLookMs of real time: each listing holds up every lock change of the system.
    constexpr std::uint64_t kHolderLookMs = 100;
    long holder = 0;
    std::uint64_t lookedAt = 0;
    bool looked = false;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The holder before may have removed the lock file with the file it guarded (see
            // RemoveUpdateLockFile): the lock of a file no longer at the name guards nothing, and
            // the file there now is taken instead (none: its folder went too, and the open says
            // so).
            struct stat now {};
            if (::lstat(lockPath.c_str(), &now) == 0 && now.st_dev == st.st_dev &&
                now.st_ino == st.st_ino)
                break;
            ::close(fd);
            fd = OpenLockFile(lockPath, &st, &refused);
            if (fd < 0) return;
            continue;
        }
        int err = errno;
        if (err == EINTR) continue;
        // A file system that locks only descriptors open for writing, where this caller may
        // not write the lock file: the refused write is the cause.
        if (err == EBADF && refused != 0) err = refused;
        const std::uint64_t waited = clock.NowMs() - start;
        // A stopped holder lets go of nothing until it is continued: not waited for. One known
        // from an earlier look is looked up again before it fails the wait, as it may have let
        // go of the lock before it stopped.
        bool stopped = false;
        if (err == EWOULDBLOCK) {
            const std::uint64_t now = real.NowMs();
            const bool fresh = !looked || now - lookedAt >= kHolderLookMs;
            if (fresh) {
                holder = LockHolderPid(fd, st);
                lookedAt = now;
                looked = true;
            }
            stopped = ProcessStopped(holder);
            if (stopped && !fresh) {
                holder = LockHolderPid(fd, st);
                lookedAt = now;
                stopped = ProcessStopped(holder);
            }
        }
        if (err != EWOULDBLOCK || stopped ||
            (waited >= kWaitMs && real.NowMs() - realStart >= kRealWaitMs)) {
            ::close(fd);
            SetLastError(err == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : ErrorFor(err));
            errno = err;
            return;
        }
        CallLockWaitHook();
        if (waited < kWaitMs)
            clock.SleepMs(
                static_cast<std::uint32_t>(std::min<std::uint64_t>(step, kWaitMs - waited)));
        else real.SleepMs(step);
        step = std::min<std::uint32_t>(step * 2, 20);
    }
    fd_ = fd;
    t_heldLocks.push_back({st.st_dev, st.st_ino});
}

bool RemoveUpdateLockFile(const std::string& path) {
    const std::string lockPath = FileUpdateLock::LockFile(path);
    struct stat st {};
    if (::lstat(lockPath.c_str(), &st) != 0) {
        SetLastError(ErrorFor(errno));
        return false;
    }
    const bool held = std::any_of(t_heldLocks.begin(), t_heldLocks.end(), [&](const HeldLock& h) {
        return h.dev == st.st_dev && h.ino == st.st_ino;
    });
    if (!held) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (::unlink(lockPath.c_str()) != 0) {
        SetLastError(ErrorFor(errno));
        return false;
    }
    return true;
}

FileUpdateLock::~FileUpdateLock() {
    if (fd_ < 0) return;
    struct stat st {};
    if (::fstat(fd_, &st) == 0) {
        const auto it = std::find_if(
            t_heldLocks.begin(), t_heldLocks.end(),
            [&](const HeldLock& held) { return held.dev == st.st_dev && held.ino == st.st_ino; });
        if (it != t_heldLocks.end()) t_heldLocks.erase(it);
    }
    ::close(fd_);  // closing releases the lock
}

}  // namespace plat

// The entry through which every copy of the platform layer in a process reaches the hook of the
// copy that exports it (see ProcessLockWaitHook).
extern "C" __attribute__((visibility("default"))) void VornPlatLockWaitHook(
    const std::function<void()>* set) {
    plat::OwnLockWaitHook(set);
}
