// The one way every file of the system is replaced: written under a temporary name beside the
// target and renamed onto it, so that a reader sees the old file or the new one, never a part.
//
//  - The temporary file is created exclusively (never through a link, never an existing file)
//    in the target's folder under a short name of fixed length,
//    ".~HHHHHHHH-PPPPPPPP-RRRRRRRRRR.tmp": a hash of the target's name, the writer's process id and
//    an unpredictable part. A target name as long as the file system allows can therefore be saved.
//  - The writer holds an exclusive flock on its temporary file until it commits it, gives it up
//    or lets it go kept (Keep); the kernel drops it with the writer. Opening removes the
//    temporary files in the target's folder whose lock is free (left by a writer that was
//    killed), whatever their target; a running writer's stay, whatever became of its process id.
//  - An existing target that the caller may not write (or that is not a regular file) is
//    refused: the write fails with ERROR_ACCESS_DENIED and errno EACCES (EISDIR for a folder),
//    as writing the file in place would.
//  - A symbolic link at the target is followed to the file it names (the temporary file goes
//    beside that file and replaces it), unless the caller asks to replace the link itself.
//  - The replaced file keeps its permission bits, its owner where the caller may give the file
//    away (root) and its group where the caller may set it (root, or a member of that group);
//    a new file gets 0666 less the umask unless the caller sets a mode. The
//    temporary file never allows more than that: it takes the final owner before its first byte
//    and is for its owner alone until the commit gives it the final bits (created 0600 less the
//    umask, narrowed at once to the owner's part of the final bits where those are known: a
//    replaced file's, or a mode the caller sets before or after Open).
//  - Every step after Open acts on the folder the temporary file was made in (a descriptor of
//    it): a folder renamed during the save receives the file, and a save that fails or is
//    given up leaves no temporary file there.
//  - The target's write permission is checked again just before the rename: a target made
//    read-only meanwhile is not replaced (ERROR_ACCESS_DENIED, errno EACCES).
//  - The file is flushed to disk before the rename and its folder after it.
//
// Every failure sets the platform's last error and leaves errno at its cause.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace plat {

class AtomicFile {
public:
    enum class Link { Follow, Replace };

    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    // Removes the temporary file unless Commit succeeded.
    ~AtomicFile();

    // Starts a replacement of `path` (see above). False when the target is refused or no
    // temporary file can be made (missing or unwritable folder, empty name).
    bool Open(const std::string& path, Link link = Link::Follow);
    // The file that Commit replaces (the link's target when a link was followed) and the
    // temporary file, as named at Open; empty before Open.
    const std::string& Target() const { return target_; }
    const std::string& TempPath() const { return temp_; }
    // The permission bits the file gets, in place of the replaced file's or the default. The
    // temporary file takes their owner's part at once (given before Open: when it is made), and
    // all of them at the commit.
    void SetMode(mode_t mode);

    // Writes all bytes; false on any failure (a full disk included), and every later write and
    // the commit fail too.
    bool Write(const void* data, std::size_t size);
    // Closes the temporary file so that another writer (a library that opens files by name)
    // can write it by TempPath; Commit opens it again to flush it.
    bool CloseFile();
    // Flushes the temporary file and renames it onto the target. With noReplace an existing
    // target is never replaced (ERROR_FILE_EXISTS, errno EEXIST). False, and the target
    // untouched, on failure.
    bool Commit(bool noReplace = false);
    // Leaves the temporary file where it is when the object goes, uncommitted: for a caller whose
    // journal names it, so that whoever finishes or takes back the journal finds it.
    void Keep() { kept_ = true; }

private:
    bool Fail(int err);

    std::string target_;
    std::string temp_;
    std::string name_;      // the target's name in its folder
    std::string tempName_;  // the temporary file's name in that folder
    int dir_ = -1;          // the folder
    int fd_ = -1;
    int lockFd_ = -1;  // holds the writer's lock of the temporary file (see atomic_file.cpp)
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    std::optional<mode_t> mode_;
    bool targetExists_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool failed_ = false;
    int error_ = 0;  // the errno of the first failed step
    bool committed_ = false;
    bool kept_ = false;
};

// Removes every temporary file in the folder that a writer which no longer holds it left behind
// (as every writer does in its own folder when it opens).
void RemoveStaleTemporaryFiles(const std::string& folder);
// Whether a file is one that RemoveStaleTemporaryFiles removes: a regular file with a temporary
// file's name whose writer's lock is free. False when it cannot be opened to tell.
bool IsStaleTemporaryFile(const std::string& path);
// Whether a name is one that Open gives the temporary file of a target of the name `target`
// (a file name without folder).
bool IsTemporaryNameFor(const std::string& name, const std::string& target);
// Who holds the update lock of a lock file, for an error text: "process N", with ", which is
// stopped" when it is; "another process" when it cannot be told.
std::string DescribeLockHolder(const std::string& lockFile);
// Sets the function that a wait for another process's update lock calls between its polls when
// it runs on the thread that set it (null: none), so that a user-interface thread keeps its
// windows painted while it waits. The last call sets the one hook of the process, which the
// waits of every copy of the platform layer in it call (the driver store library's static copy
// included).
void SetLockWaitHook(std::function<void()> hook);
// For the tests of kills: sets the function (null: none) that the writer and the removals of
// plat/files.h call right after each of their steps that a kill may fall between: the temporary
// file made, written, renamed into place; an entry removed before its attribute line.
void SetFileStepHook(std::function<void()> hook);

// An exclusive lock, across processes and threads, for one read-change-write of a file: an
// advisory lock on a lock file beside it (its name + ".lock", or a short fixed name derived
// from it when that would be too long). Taken before the file is read and released after the
// replacement is in place; readers need none, since a replacement is atomic. A thread that holds
// it may take it again (so a check and the writes that follow it can run under one lock): the
// inner holder waits for nothing and releases nothing. It is released by the thread that took it,
// and no lock of the process needs to be held while it is waited for.
class FileUpdateLock {
public:
    // How long a writer waits for another holder: kWaitMs milliseconds of the process clock
    // (plat/process_clock.h), and never less than kRealWaitMs of real time.
    static constexpr std::uint32_t kWaitMs = 5000;
    static constexpr std::uint32_t kRealWaitMs = 200;

    // Waits for the lock, at most kWaitMs. Locked() is false when the lock file cannot be
    // opened (a missing folder, a link at its name), is no regular file, or another holder kept the
    // lock for the whole wait or is a stopped process, which is not waited for
    // (ERROR_SHARING_VIOLATION, errno EWOULDBLOCK), with the last error set and errno at its cause.
    explicit FileUpdateLock(const std::string& path);
    // The lock file of a file's update lock.
    static std::string LockFile(const std::string& path);
    FileUpdateLock(const FileUpdateLock&) = delete;
    FileUpdateLock& operator=(const FileUpdateLock&) = delete;
    ~FileUpdateLock();
    bool Locked() const { return fd_ >= 0 || nested_; }

private:
    int fd_ = -1;
    bool nested_ = false;  // the thread held it already
};

// Removes the lock file of `path`'s update lock while the calling thread holds that lock, for a
// caller that removes the file and the folder it made for it. A process that waited for the lock
// meanwhile finds, once it is let go, that its lock file is no longer at the name, and takes the
// one there now (made again while the folder is there). False, with the last error set, when
// the thread holds no such lock or the file cannot be removed.
bool RemoveUpdateLockFile(const std::string& path);

}  // namespace plat
