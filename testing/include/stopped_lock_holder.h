// For the tests of what a held lock file does to its waiters: a child process that takes the
// flock of a file and stops itself (SIGSTOP), as a process stopped while it held the lock, or one
// that keeps running while it holds it; either is killed and waited for when the object goes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

// A child process that holds a lock file's flock; it is killed and waited for by End() or when
// the object goes.
class LockHoldingChild {
public:
    LockHoldingChild() = default;
    LockHoldingChild(const LockHoldingChild&) = delete;
    LockHoldingChild& operator=(const LockHoldingChild&) = delete;
    ~LockHoldingChild() { End(); }

    pid_t Pid() const { return pid_; }
    // Kills the child and waits for it; the lock is free afterwards.
    void End() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

protected:
    pid_t pid_ = -1;
};

// A child that takes the lock and stops itself.
class StoppedLockHolder : public LockHoldingChild {
public:
    explicit StoppedLockHolder(const std::string& lockFile, int openFlags = O_RDWR) {
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(lockFile.c_str(), openFlags | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
            ::raise(SIGSTOP);
            ::_exit(0);
        }
        int status = 0;
        stopped_ = pid_ > 0 && ::waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
        if (!stopped_) pid_ = -1;  // it ended (or never started) without the lock
    }

    // Whether the child took the lock and stopped.
    bool Stopped() const { return stopped_; }

private:
    bool stopped_ = false;
};

// A child that takes the lock and keeps running.
class RunningLockHolder : public LockHoldingChild {
public:
    explicit RunningLockHolder(const std::string& lockFile, int openFlags = O_RDWR) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(lockFile.c_str(), openFlags | O_CLOEXEC, 0644);
            const char c = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'L' : 'F';
            if (::write(ready[1], &c, 1) != 1 || c != 'L') ::_exit(1);
            for (;;) ::pause();
        }
        char c = 0;
        locked_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1 && c == 'L';
        ::close(ready[0]);
        ::close(ready[1]);
    }

    // Whether the child holds the lock.
    bool Locked() const { return locked_; }

private:
    bool locked_ = false;
};
