// File functions for Windows-style paths, with the attributes Linux has no place for kept
// in attributes.ini (see plat/files.h).
#include "plat/files.h"

#include "plat/atomic_file.h"
#include "plat/folders.h"
#include "plat/profile.h"
#include "plat_internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace plat {
namespace {

const char kAttrSection[] = "Attributes";

// As the profile functions resolve it (a backslash in the Windows directory's path is a
// separator), so that its update lock lies beside the file that the profile writer replaces.
std::string AttributesFile() {
    return ResolveProfilePath(GetWindowsDirectory() + "/attributes.ini");
}

bool Fail(int err) {
    SetLastError(ErrorFromErrno(err));
    return false;
}

// A Linux path in absolute form with its folders resolved as the system resolves them (links
// followed, "." and ".." taken), its own name kept (a link there is the link itself): one
// spelling for one file, the key of its attributes entry.
std::string ResolvedPath(std::filesystem::path p) {
    std::error_code ec;
    if (p.is_relative()) p = std::filesystem::current_path(ec) / p;
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    p = s;
    if (!p.has_parent_path() || p.parent_path() == p) return s;
    const std::filesystem::path folder = std::filesystem::weakly_canonical(p.parent_path(), ec);
    if (ec || folder.empty()) return s;
    std::string resolved = (folder / p.filename()).string();
    while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
    return resolved;
}

// The resolved form of a Windows-style path.
std::string FullPath(const std::string& windowsPath) {
    return ResolvedPath(NativePath(windowsPath));
}

// The key of a path's entry: the path with every byte that an INI key cannot hold as it is
// ('=', blanks, which the file trims, line breaks and other control bytes, and '%' itself)
// written as '%' and two upper-case hexadecimal digits.
std::string AttrKey(const std::string& full) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string key;
    for (const char ch : full) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '%' || c == '=' || c == ' ' || c < 0x20 || c == 0x7F) {
            key += '%';
            key += kHex[c >> 4];
            key += kHex[c & 15];
        } else {
            key += ch;
        }
    }
    return key;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The path of an entry's key (AttrKey undone).
std::string PathOfKey(const std::string& key) {
    std::string path;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const int hi = key[i] == '%' && i + 2 < key.size() ? HexDigit(key[i + 1]) : -1;
        const int lo = hi >= 0 ? HexDigit(key[i + 2]) : -1;
        if (lo >= 0) {
            path += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            path += key[i];
        }
    }
    return path;
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// True when the key names the file `full` (a FullPath): its own key, or one written through
// another spelling (a link to one of its folders, "." or "..") before keys were resolved. Names
// are compared exactly, as the folders that hold the files compare them; only keys that end in
// the file's own name are resolved.
bool NamesFile(const std::string& key, const std::string& full) {
    const std::string path = PathOfKey(key);
    if (path == full) return true;
    if (std::filesystem::path(path).filename() != std::filesystem::path(full).filename())
        return false;
    return ResolvedPath(path) == full;
}

// The entries are read as a list and matched here, never looked up by the profile functions,
// which take a key in any letter case: two files whose names differ only in case each keep
// their own entry.
std::uint32_t StoredAttributes(const std::string& full) {
    const Entries entries = ListProfileEntries(AttributesFile(), kAttrSection);
    const std::string own = AttrKey(full);
    std::string v;
    for (const auto& [key, value] : entries)
        if (key == own && !value.empty()) {
            v = value;
            break;
        }
    if (v.empty())
        for (const auto& [key, value] : entries)
            if (!value.empty() && NamesFile(key, full)) {
                v = value;
                break;
            }
    if (v.empty()) return 0;
    return static_cast<std::uint32_t>(std::strtoul(v.c_str(), nullptr, 0));
}

// The entry is written under its one key where the file's first entry was, and the file's
// entries under other spellings go, in one write of the section under the file's own update
// lock.
bool StoreAttributes(const std::string& full, std::uint32_t attrs) {
    const std::string file = AttributesFile();
    FileUpdateLock lock(file);
    if (!lock.Locked()) return false;
    Entries entries;
    std::size_t at = 0;
    bool found = false;
    for (auto& entry : ListProfileEntries(file, kAttrSection)) {
        if (!NamesFile(entry.first, full)) {
            entries.push_back(std::move(entry));
            continue;
        }
        if (!found) at = entries.size();
        found = true;
    }
    if (!found) {
        if (attrs == 0) return true;
        at = entries.size();
    }
    if (attrs != 0) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%08X", attrs);
        entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), {AttrKey(full), buf});
    }
    return WriteProfileSection(file, kAttrSection, entries);
}

// Moves the entries of a path (and of everything below it) to a new path; a failure to update
// the bookkeeping never undoes the file operation itself. The entries are read and written
// under the file's update lock, shared with other threads and processes; reads take none, and
// no lock of the process is held while another process's writer is waited for. Paths are
// compared exactly, as in StoreAttributes.
void MoveAttributes(const std::string& from, const std::string& to) {
    const std::string file = AttributesFile();
    FileUpdateLock lock(file);
    if (!lock.Locked()) return;
    const auto below = [&](const std::string& path) {
        return path == from || path.compare(0, from.size() + 1, from + "/") == 0;
    };
    Entries entries = ListProfileEntries(file, kAttrSection);
    std::vector<bool> moving(entries.size());
    std::vector<std::string> movedKeys;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Keys written in another spelling of the path (through a link to a folder) are taken
        // by the path they resolve to.
        std::string path = PathOfKey(entries[i].first);
        if (!below(path)) path = ResolvedPath(path);
        if (!below(path)) continue;
        moving[i] = true;
        if (to.empty()) continue;
        entries[i].first = AttrKey(to + path.substr(from.size()));
        movedKeys.push_back(entries[i].first);
    }
    if (std::find(moving.begin(), moving.end(), true) == moving.end()) return;
    // An entry already under a moved key is stale (the move's target did not exist) and goes.
    Entries kept;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const bool stale = !moving[i] && std::find(movedKeys.begin(), movedKeys.end(),
                                                   entries[i].first) != movedKeys.end();
        if ((moving[i] && to.empty()) || stale) continue;
        kept.push_back(std::move(entries[i]));
    }
    WriteProfileSection(file, kAttrSection, kept);
}

bool EqualNoCaseSuffix(const std::string& s, const char* suffix) {
    const std::size_t n = std::char_traits<char>::length(suffix);
    return s.size() > n && detail::Lower(s.substr(s.size() - n)) == suffix;
}

}  // namespace

std::string NativePath(const std::string& path) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    const auto slash = p.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (EqualNoCaseSuffix(name, ".exe")) name.resize(name.size() - 4);
    else if (EqualNoCaseSuffix(name, ".dll"))
        name = "lib" + name.substr(0, name.size() - 4) + ".so";
    return folder + name;
}

bool MakeSureDirectoryPathExists(const char* path) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    const auto slash = p.find_last_of('/');
    if (slash == std::string::npos) return true;  // no folder part
    const std::string dir = p.substr(0, slash);
    for (std::size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/') continue;
        const std::string part = dir.substr(0, pos);
        if (part.empty() || part.back() == '/') continue;
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return Fail(errno);
    }
    struct stat st {};
    if (!dir.empty() && (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    return true;
}

std::uint32_t GetFileAttributes(const char* path) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    const std::string full = FullPath(path);
    struct stat st {};
    if (::stat(full.c_str(), &st) != 0) {
        Fail(errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    std::uint32_t attrs = StoredAttributes(full);
    if (S_ISDIR(st.st_mode)) attrs |= FILE_ATTRIBUTE_DIRECTORY;
    return attrs == 0 ? FILE_ATTRIBUTE_NORMAL : attrs;
}

std::string FileAttributesFile() { return AttributesFile(); }

bool SetFileAttributes(const char* path, std::uint32_t attributes) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::string full = FullPath(path);
    struct stat st {};
    if (::stat(full.c_str(), &st) != 0) return Fail(errno);
    return StoreAttributes(full, attributes & ~(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_NORMAL));
}

bool CopyFileInto(const char* existing, AtomicFile& out) {
    if (!existing) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const int in = OpenFileToRead(NativePath(existing));
    if (in < 0) return false;
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        const int err = errno;
        ::close(in);
        return Fail(err);
    }
    out.SetMode(st.st_mode & 07777);
    bool ok = true;
    char buf[65536];
    while (ok) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(in);
            return Fail(err);
        }
        ok = out.Write(buf, static_cast<std::size_t>(n));
    }
    ::close(in);
    return ok;
}

bool CopyFile(const char* existing, const char* target, bool failIfExists, AtomicFile::Link link) {
    if (!existing || !target) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::string to = NativePath(target);
    struct stat tst {};
    if (failIfExists && ::lstat(to.c_str(), &tst) == 0) {
        SetLastError(ERROR_FILE_EXISTS);
        return false;
    }
    AtomicFile out;
    // Never replaces when asked not to: the commit fails when the target appeared meanwhile.
    return out.Open(to, link) && CopyFileInto(existing, out) && out.Commit(failIfExists);
}

bool MoveFile(const char* existing, const char* target) {
    if (!existing || !target) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::string from = FullPath(existing);
    const std::string to = FullPath(target);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return false;
        }
        if (errno != EINVAL) return Fail(errno);
        // A file system without no-replace renames: a hard link never replaces either.
        struct stat st {};
        if (::lstat(from.c_str(), &st) != 0) return Fail(errno);
        if (S_ISDIR(st.st_mode)) {
            if (::lstat(to.c_str(), &st) == 0) {
                SetLastError(ERROR_ALREADY_EXISTS);
                return false;
            }
            if (std::rename(from.c_str(), to.c_str()) != 0) return Fail(errno);
        } else {
            if (::link(from.c_str(), to.c_str()) != 0) {
                if (errno == EEXIST) {
                    SetLastError(ERROR_ALREADY_EXISTS);
                    return false;
                }
                return Fail(errno);
            }
            ::unlink(from.c_str());
        }
    }
    MoveAttributes(from, to);
    return true;
}

namespace {
// A failed removal. The entry goes first and its attribute line second, so a removal killed
// between them leaves a line of an entry that is not there: removing a name that is not there
// takes its line away too.
bool Gone(const std::string& full, int err) {
    if (err == ENOENT) MoveAttributes(full, {});
    return Fail(err);
}
}  // namespace

bool DeleteFile(const char* path) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::string full = FullPath(path);
    struct stat st {};
    if (::lstat(full.c_str(), &st) != 0) return Gone(full, errno);
    if (S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (::unlink(full.c_str()) != 0) return Gone(full, errno);
    detail::FileStep();
    MoveAttributes(full, {});
    return true;
}

bool RemoveDirectory(const char* path) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::string full = FullPath(path);
    if (::rmdir(full.c_str()) != 0) {
        if (errno == ENOTEMPTY || errno == EEXIST) {
            SetLastError(ERROR_DIR_NOT_EMPTY);
            return false;
        }
        return Gone(full, errno);
    }
    detail::FileStep();
    MoveAttributes(full, {});
    return true;
}

bool IsFolderInside(const std::string& base, const std::string& folder) {
    const auto normal = [](const std::string& p) {
        std::string s = std::filesystem::path(NativePath(p + "/")).lexically_normal().string();
        while (s.size() > 1 && s.back() == '/') s.pop_back();
        return s;
    };
    const std::string top = normal(base);
    const std::string dir = normal(folder);
    if (dir == top) return true;
    const std::string prefix = top == "/" ? top : top + "/";
    if (dir.compare(0, prefix.size(), prefix) != 0) return false;
    for (std::size_t at = prefix.size(); at <= dir.size(); ++at) {
        if (at != dir.size() && dir[at] != '/') continue;
        struct stat st {};
        if (::lstat(dir.substr(0, at).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    }
    return true;
}

std::vector<std::string> FindFileNames(const std::string& pattern, bool* listed) {
    std::string p = pattern;
    std::replace(p.begin(), p.end(), '\\', '/');
    const auto slash = p.find_last_of('/');
    const std::string dir =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
    const std::string mask = slash == std::string::npos ? p : p.substr(slash + 1);
    std::vector<std::string> names;
    if (listed) *listed = true;
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        const int err = errno;
        if (listed) *listed = err == ENOENT;
        Fail(err == ENOTDIR ? EACCES : err);
        return names;
    }
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) {
            if (errno != 0 && listed) *listed = false;
            break;
        }
        const std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        if (::fnmatch(mask.c_str(), n.c_str(), FNM_CASEFOLD | FNM_NOESCAPE) == 0)
            names.push_back(n);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string la = detail::Lower(a);
        const std::string lb = detail::Lower(b);
        return la != lb ? la < lb : a < b;
    });
    return names;
}

std::string PathFault::Text() const { return path + " " + what + ": " + ErrorMessageText(error); }

namespace {

// A fault at `path` whose kind lstat gave: a link, or an entry of the wrong type.
std::string TypeFault(const std::string& path, const struct stat& st, bool folder) {
    if (S_ISLNK(st.st_mode)) {
        std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
        const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
        to.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return "is a symbolic link" + (to.empty() ? std::string() : " to " + to);
    }
    if (folder) return S_ISDIR(st.st_mode) ? std::string() : "is not a folder";
    if (S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return "is a folder, not a file";
    if (S_ISFIFO(st.st_mode)) return "is a named pipe, not a file";
    return "is not a regular file";
}

bool Immutable(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    const bool immutable = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                           (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
    ::close(fd);
    return immutable;
}

}  // namespace

PathFault CheckSystemPath(const std::string& base, const std::string& path, bool folder,
                          bool write) {
    const auto normal = [](const std::string& p) {
        std::string s = std::filesystem::path(NativePath(p)).lexically_normal().string();
        while (s.size() > 1 && s.back() == '/') s.pop_back();
        return s;
    };
    const std::string top = normal(base);
    const std::string full = normal(path);
    // A refused kind is ERROR_ACCESS_DENIED; a failed system call keeps its own cause (a name
    // too long, a loop of links, a read-only file system, ...).
    const auto fault = [](const std::string& at, std::string what, int err = EACCES) {
        const std::uint32_t error = ErrorFromErrno(err);
        SetLastError(error);
        return PathFault{at, std::move(what), error};
    };
    // The folders between the base and the path's own entry.
    const std::string prefix = top == "/" ? top : top + "/";
    const std::size_t from = full.compare(0, prefix.size(), prefix) == 0 ? prefix.size() : 1;
    struct stat st {};
    for (std::size_t at = full.find('/', from); at != std::string::npos;
         at = full.find('/', at + 1)) {
        const std::string part = full.substr(0, at);
        if (::lstat(part.c_str(), &st) != 0) {
            if (errno == ENOENT) return {};  // not there: nothing below it is
            return fault(full.substr(0, full.rfind('/', at - 1)), "cannot be listed", errno);
        }
        if (std::string what = TypeFault(part, st, true); !what.empty())
            return fault(part, std::move(what));
    }
    if (::lstat(full.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return fault(full.substr(0, full.rfind('/')), "cannot be listed", errno);
    }
    if (std::string what = TypeFault(full, st, folder); !what.empty())
        return fault(full, std::move(what));
    if (write && Immutable(full)) return fault(full, "is immutable (it cannot be changed)");
    const int read = folder ? R_OK | X_OK : R_OK;
    if (::faccessat(AT_FDCWD, full.c_str(), read, AT_EACCESS) != 0)
        return fault(full, folder ? "cannot be listed" : "cannot be read", errno);
    const int change = folder ? W_OK | X_OK : W_OK;
    if (write && ::faccessat(AT_FDCWD, full.c_str(), change, AT_EACCESS) != 0)
        return fault(full, "cannot be written", errno);
    return {};
}

std::uint32_t WriteDenialError(const std::string& path) {
    if (::faccessat(AT_FDCWD, path.c_str(), F_OK, AT_EACCESS) != 0) return 0;
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return 0;
    return ErrorFromErrno(errno);
}

PathFault CheckUpdateLock(const std::string& base, const std::string& file) {
    const std::string path = ResolveProfilePath(file);
    const std::string lockFile = FileUpdateLock::LockFile(path);
    // The writer opens it for writing, never through a link, and only when it is a file; read
    // access alone is enough for the lock.
    if (auto fault = CheckSystemPath(base, lockFile, false, false)) return fault;
    struct stat st {};
    if (::lstat(lockFile.c_str(), &st) != 0) return {};
    if (Immutable(lockFile))
        return {lockFile, "is immutable (it cannot be changed)", ERROR_ACCESS_DENIED};
    SetLastError(ERROR_SUCCESS);
    const FileUpdateLock lock(path);
    if (lock.Locked()) return {};
    const std::uint32_t e = GetLastError();
    if (e == ERROR_SHARING_VIOLATION)
        return {lockFile, "is held by " + DescribeLockHolder(lockFile), e};
    return {lockFile, "cannot be locked", e != ERROR_SUCCESS ? e : ERROR_ACCESS_DENIED};
}

int OpenFileToRead(const std::string& path, bool followLinks) {
    const int fd =
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        const int err = errno;
        // A link at the name, refused as it is not followed, is a refused kind of entry; a loop of
        // links on the way to it is a name the system cannot resolve.
        struct stat at {};
        if (err == ELOOP && !followLinks && ::lstat(path.c_str(), &at) == 0 && S_ISLNK(at.st_mode))
            SetLastError(ERROR_ACCESS_DENIED);
        else Fail(err);
        errno = err;
        return -1;
    }
    struct stat st {};
    int err = 0;
    if (::fstat(fd, &st) != 0) err = errno;
    else if (S_ISDIR(st.st_mode)) err = EISDIR;
    else if (!S_ISREG(st.st_mode)) err = EINVAL;
    // Reads of a regular file never wait anyway; the flag is cleared for whoever gets the
    // descriptor.
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) err = errno;
    if (err != 0) {
        ::close(fd);
        SetLastError(err == EISDIR || err == EINVAL ? ERROR_ACCESS_DENIED : ErrorFromErrno(err));
        errno = err;
        return -1;
    }
    return fd;
}

}  // namespace plat
