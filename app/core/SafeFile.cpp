/*
 * Writes new content to a uniquely named temporary beside the target and renames it over the
 * target on Commit, so a failed save leaves the old file in place. Calls run Open, Write as often
 * as needed, then Commit; without a successful Commit the destructor deletes the temporary. One
 * object serves one file, since temp_ stays set after a successful Open.
 */
#include "SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace {

std::atomic<unsigned> g_counter{0};

}  // namespace

CSafeFileWriter::~CSafeFileWriter() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty() && !committed_) ::unlink(temp_.c_str());
}

bool CSafeFileWriter::Open(const std::string& path) {
    if (path.empty() || !temp_.empty()) return false;
    const auto slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = dir + "." + name + "." + std::to_string(::getpid()) + "." +
                                      std::to_string(g_counter.fetch_add(1)) + ".tmp";
        // O_EXCL refuses an existing name; the next attempt then draws a new counter value.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            target_ = path;
            temp_ = candidate;
            fd_ = fd;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool CSafeFileWriter::Write(const void* data, std::size_t size) {
    if (fd_ < 0 || failed_) return false;
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        // A call may take fewer bytes than asked: 60 taken of 100 leaves 40 for the next round.
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            failed_ = true;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool CSafeFileWriter::CloseFile() {
    if (fd_ < 0) return !failed_ && !temp_.empty();
    const int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0) failed_ = true;
    return !failed_;
}

bool CSafeFileWriter::Commit() {
    if (temp_.empty() || committed_ || !CloseFile()) return false;
    struct stat st {};
    // Carries over the existing target's permission bits, which the rename would otherwise replace
    // with the temporary's.
    if (::stat(target_.c_str(), &st) == 0) ::chmod(temp_.c_str(), st.st_mode & 07777);
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) return false;
    committed_ = true;
    return true;
}
