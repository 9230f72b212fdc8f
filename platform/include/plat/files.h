// File functions in the manner of the Windows ones, for programs that build Windows-style
// paths.
//
// Paths: backslashes separate folders like slashes; a final component ending in ".exe" names
// the program file without it ("ModuleRemove.exe" is the file "ModuleRemove"), and one named
// "x.dll" names the shared library "libx.so" ("difxapi.dll" is "libdifxapi.so"), both compared
// without regard to case. NativePath gives the Linux path of such a name.
//
// File attributes that Linux has no place for (hidden, read-only, system, archive) are kept in
// attributes.ini in the Windows directory, section [Attributes], one key per file: its full path
// with its folders resolved (links followed, "." and ".." taken; its own name as it is), so that
// every spelling of a path to it (through a link to the Windows directory, say) finds and
// changes the one entry (keys are compared exactly, as the folders compare names: two files
// whose names differ only in case keep an entry each). '%', '=', blanks and control
// bytes of the path are written as '%' and two hexadecimal digits so that any path forms a key.
// An entry written under another spelling (by an earlier version) is still found, and goes when
// the file's attributes are set again; deleting, moving or removing a file or folder takes its
// entries along, under whichever spelling.
#pragma once

#include "plat/atomic_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

constexpr std::uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
constexpr std::uint32_t FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr std::uint32_t FILE_ATTRIBUTE_SYSTEM = 0x04;
constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr std::uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr std::uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr std::uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

constexpr std::uint32_t ERROR_FILE_EXISTS = 80;
constexpr std::uint32_t ERROR_DIR_NOT_EMPTY = 145;

// The Linux path of a Windows-style path (see above).
std::string NativePath(const std::string& path);

// Creates every folder of the path up to its last separator (the part after it is a file
// name, or empty for "dir\"). True when they all exist afterwards; else false with the last
// error set.
bool MakeSureDirectoryPathExists(const char* path);

// The file that keeps the attributes (for naming it in errors).
std::string FileAttributesFile();

// The stored attributes plus FILE_ATTRIBUTE_DIRECTORY for a folder; FILE_ATTRIBUTE_NORMAL for
// a file with none. INVALID_FILE_ATTRIBUTES and the last error when the path does not exist.
std::uint32_t GetFileAttributes(const char* path);
// Stores the attributes (FILE_ATTRIBUTE_DIRECTORY and FILE_ATTRIBUTE_NORMAL are not stored;
// none left removes the entry). The path must exist.
bool SetFileAttributes(const char* path, std::uint32_t attributes);

// Copies a file, replacing the target unless failIfExists (then ERROR_FILE_EXISTS). The
// target is written through plat::AtomicFile (plat/atomic_file.h), so a failed copy leaves an
// older target whole, a write-protected target is refused (ERROR_ACCESS_DENIED) and a link at
// the target is written through (link Follow, as on Windows) or replaced by the copy (link
// Replace: the file it named stays untouched); it gets the source's permission bits. A source
// that is not a regular file (a folder, a FIFO, a device) is refused with ERROR_ACCESS_DENIED
// without waiting on it.
bool CopyFile(const char* existing, const char* target, bool failIfExists,
              AtomicFile::Link link = AtomicFile::Link::Follow);
// The copying part of CopyFile: writes the bytes of `existing` into `out` (opened, not yet
// committed) and gives it the source's permission bits, so that a caller can commit several
// copies together or none.
bool CopyFileInto(const char* existing, AtomicFile& out);
// Renames a file or folder; never replaces an existing target (ERROR_ALREADY_EXISTS).
bool MoveFile(const char* existing, const char* target);
// Deletes a file (a folder is ERROR_ACCESS_DENIED), then its attribute line.
bool DeleteFile(const char* path);
// Removes an empty folder (ERROR_DIR_NOT_EMPTY otherwise), then its attribute line. For either,
// a name that is not there (ERROR_FILE_NOT_FOUND) loses the line a removal killed between its
// two steps left.
bool RemoveDirectory(const char* path);

// True when `folder` lies inside `base` and each of its components below `base` is a folder,
// not a symbolic link, so that what is written into it stays inside `base` (base itself may be
// reached through links). Both may be Windows-style paths.
bool IsFolderInside(const std::string& base, const std::string& folder);

// Opens an existing file to read it, for every reader of a file that the system did not create
// itself (INI files, measurement files, a user's correction file, a copy's source): opened
// without waiting, so that a named pipe or a device at the name cannot block the open, and
// refused unless it is a regular file (errno EISDIR for a folder, EINVAL for anything else;
// the last error ERROR_ACCESS_DENIED). With followLinks false a symbolic link at the name is
// refused too (errno ELOOP). Returns the descriptor (close-on-exec, reads blocking as usual), or
// -1 with errno and the last error set.
int OpenFileToRead(const std::string& path, bool followLinks = true);

// The names (without folder) of the entries of a folder matching a pattern of '*' and '?'
// ("C:\WINDOWS\inf\oem*.inf"), matched and sorted without regard to case. Empty when the
// folder does not exist; with `listed`, that is false (and the last error set) when the folder
// is there but could not be listed.
std::vector<std::string> FindFileNames(const std::string& pattern, bool* listed = nullptr);

// What is wrong with a file or folder that the system keeps for itself below a folder `base`
// (the registry, the driver store, the device list, the file attributes, the uninstaller's
// folder): every part of the path below `base` must be a folder and not a link, and the path
// itself a regular file (with `folder`: a folder), not a link, not immutable, readable (a folder:
// listable) and, with `write`, writable. A link is never followed and never taken for a missing
// file. A path that is not there, or whose folders are not there, has no fault.
struct PathFault {
    std::string path;  // the entry at fault: the path itself or one of its folders
    std::string what;  // what is wrong with it ("is a symbolic link to ...", "cannot be read")
    // ERROR_ACCESS_DENIED, or the cause of a failed look (ERROR_FILENAME_EXCED_RANGE,
    // ERROR_WRITE_PROTECT, ...); 0: no fault
    std::uint32_t error = 0;
    explicit operator bool() const { return error != 0; }
    // "<path> <what>: <the error's message>"
    std::string Text() const;
};
PathFault CheckSystemPath(const std::string& base, const std::string& path, bool folder,
                          bool write = true);

// The error of a write that the process would make to a file or folder but may not (a
// write-protected file, a folder in which no file can be made or removed, a read-only file
// system): 0 when it may be written or is not there.
std::uint32_t WriteDenialError(const std::string& path);

// What keeps a writer of `file` (a file that the system keeps below `base`) from taking the
// file's update lock (plat::FileUpdateLock): its lock file as CheckSystemPath finds it (a link, a
// named pipe, a folder, unreadable), immutable, or held by another process for the whole of a
// writer's wait (ERROR_SHARING_VIOLATION, "is held by process N, which is stopped"). The lock is
// taken and given up at once; a lock file that is not there has no fault and is not made (the
// writer makes it in its folder).
PathFault CheckUpdateLock(const std::string& base, const std::string& file);

}  // namespace plat
