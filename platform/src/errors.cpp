// Thread-local last error and the message texts of Windows error codes.
#include "plat_internal.h"

#include <cerrno>
#include <cstdio>

namespace plat {

namespace {
// Holds the last error of each thread and translates Linux errno values into Windows error codes
// and those codes into message texts. After a failed system call, ErrorFromErrno turns errno into
// a code, the caller stores it with SetLastError, and GetLastError returns it later on the same
// thread. ErrorMessageText looks a code up in a fixed table and makes up a numbered text for one
// that is not there. The thread-local value is the only state that changes, so no lock is needed.
// Lower is a separate helper for comparing names without regard to letter case.
thread_local std::uint32_t t_lastError = ERROR_SUCCESS;

struct ErrorText {
    std::uint32_t code;
    const char* text;
};

// Searched from the start, so the numeric order only helps the reader. A code newly returned by
// ErrorFromErrno needs a line here, or users see it as an unknown error.
constexpr ErrorText kTexts[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough storage is available to process this command."},
    {13, "The data is invalid."},
    {17, "The system cannot move the file to a different disk drive."},
    {19, "The media is write protected."},
    {21, "The device is not ready."},
    {24, "The program issued a command but the command length is incorrect."},
    {31, "A device attached to the system is not functioning."},
    {32, "The process cannot access the file because it is being used by another process."},
    {50, "The request is not supported."},
    {51,
     "Windows cannot find the network path. Verify that the network path is correct and the "
     "destination computer is not busy or turned off. If Windows still cannot find the network "
     "path, contact your network administrator."},
    {58, "The specified server cannot perform the requested operation."},
    {59, "An unexpected network error occurred."},
    {64, "The specified network name is no longer available."},
    {80, "The file exists."},
    {87, "The parameter is incorrect."},
    {88, "A write fault occurred on the network."},
    {109, "The pipe has been ended."},
    {112, "There is not enough space on the disk."},
    {120, "This function is not supported on this system."},
    {121, "The semaphore timeout period has expired."},
    {122, "The data area passed to a system call is too small."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {126, "The specified module could not be found."},
    {127, "The specified procedure could not be found."},
    {132, "The file pointer cannot be set on the specified device or file."},
    {145, "The directory is not empty."},
    {167, "Unable to lock a region of a file."},
    {170, "The requested resource is in use."},
    {183, "Cannot create a file when that file already exists."},
    {206, "The filename or extension is too long."},
    {223, "The file size exceeds the limit allowed and cannot be saved."},
    {234, "More data is available."},
    {259, "No more data is available."},
    {483, "The request failed due to a fatal device hardware error."},
    {534, "Arithmetic result exceeded 32 bits."},
    {995,
     "The I/O operation has been aborted because of either a thread exit or an "
     "application request."},
    {997, "Overlapped I/O operation is in progress."},
    {998, "Invalid access to memory location."},
    {1006,
     "The volume for a file has been externally altered so that the opened file is no longer "
     "valid."},
    {1018, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {1112, "There is no media in the drive."},
    {1113, "No mapping for the Unicode character exists in the target multi-byte code page."},
    {1117, "The request could not be performed because of an I/O device error."},
    {1131, "A potential deadlock condition has been detected."},
    {1142, "An attempt was made to create more links on a file than the file system supports."},
    {1167, "The device is not connected."},
    {1168, "Element not found."},
    {1222, "The network is not present or not started."},
    {1225, "The remote computer refused the network connection."},
    {1231,
     "The network location cannot be reached. For information about network troubleshooting, see "
     "Windows Help."},
    {1232,
     "The network location cannot be reached. For information about network troubleshooting, see "
     "Windows Help."},
    {1236, "The network connection was aborted by the local system."},
    {1256,
     "The remote system is not available. For information about network troubleshooting, see "
     "Windows Help."},
    {1295,
     "The requested file operation failed because the storage quota was exceeded. To free up "
     "disk space, move files to a different location or delete unnecessary files. For more "
     "information, contact your system administrator."},
    {1392, "The file or directory is corrupted and unreadable."},
    {1460, "This operation returned because the timeout period expired."},
    {1609, "Handle is in an invalid state."},
    {1784, "The supplied user buffer is not valid for the requested operation."},
    {1785, "The disk media is not recognized. It may not be formatted."},
    {1921, "The name of the file cannot be resolved by the system."},
    {6001, "The specified file could not be decrypted."},
    {6002, "The specified file is encrypted and the user does not have the ability to decrypt it."},
    {10052,
     "The connection has been broken due to keep-alive activity detecting a failure while the "
     "operation was in progress."},
    {10054, "An existing connection was forcibly closed by the remote host."},
    {10058,
     "A request to send or receive data was disallowed because the socket had already been shut "
     "down in that direction with a previous shutdown call."},
};
}  // namespace

std::uint32_t GetLastError() { return t_lastError; }
// Overwrites whatever was there, so code that does more work after a failure must set the error
// last or save it first.
void SetLastError(std::uint32_t code) { t_lastError = code; }

std::string ErrorMessageText(std::uint32_t code) {
    for (const auto& e : kTexts)
        if (e.code == code) return e.text;
    // The longest text, for 4294967295, takes 27 characters and its ending zero, well within the
    // buffer. Code 7, which the table lacks, gives "Unknown error (7).".
    char buf[64];
    std::snprintf(buf, sizeof buf, "Unknown error (%u).", code);
    return buf;
}

// Works only on the value passed in: it neither reads errno nor sets the last error. Callers must
// save errno before any call that may change it, as CopyFileInto does before close. Several errno
// values share a code, so the mapping cannot be reversed.
std::uint32_t ErrorFromErrno(int err) {
    switch (err) {
        case 0:
            // A caller that passes errno when no call has set it reports success as its error.
            return ERROR_SUCCESS;
        // ENXIO and ENODEV, as from opening a device node with no device behind it, count as a
        // file that is not there.
        case ENOENT:
        case ENXIO:
        case ENODEV:
            return ERROR_FILE_NOT_FOUND;
        // Some part of the path that should be a folder is not one. FindFileNames passes EACCES in
        // its place, so a listing reports denied access instead.
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        // EMFILE is the limit of this process and ENFILE that of the whole system; the caller sees
        // the same code for both.
        case EMFILE:
        case ENFILE:
            return 4;  // ERROR_TOO_MANY_OPEN_FILES
        // CheckSystemPath passes EACCES for entries of a refused kind, so they end up here along
        // with real permission failures.
        case EACCES:
        case EPERM:
        case EISDIR:  // a folder opened as a file, as Windows refuses it
            return ERROR_ACCESS_DENIED;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case ENOMEM:
        case ENOBUFS:
            return ERROR_NOT_ENOUGH_MEMORY;
        // A rename or hard link cannot cross file systems. MoveFile does not fall back to copying,
        // so its callers get this code.
        case EXDEV:
            return 17;  // ERROR_NOT_SAME_DEVICE
        case EROFS:
            return 19;  // ERROR_WRITE_PROTECT
        // Something else is using the file: a lock that would have to be waited for, or a program
        // file that is running. CheckUpdateLock takes this code to mean that the lock is held and
        // then describes the holder. EWOULDBLOCK is the same number as EAGAIN on Linux, so a case
        // of its own would not compile.
        case EAGAIN:
        case ETXTBSY:
            return ERROR_SHARING_VIOLATION;
        // MoveFile does not pass on the EINVAL of its no-replace rename, which it takes as a sign
        // that the file system lacks such renames.
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case EPIPE:
            return 109;  // ERROR_BROKEN_PIPE
        case ENOSPC:
            return 112;  // ERROR_DISK_FULL
        case ENOSYS:
            return 120;  // ERROR_CALL_NOT_IMPLEMENTED
        // Calls such as getxattr and getcwd give this when the result does not fit the caller's
        // buffer.
        case ERANGE:
            return ERROR_INSUFFICIENT_BUFFER;
        case ESPIPE:
            return 132;  // ERROR_SEEK_ON_DEVICE
        // rmdir may report a folder with contents as EEXIST too, which would become
        // ERROR_ALREADY_EXISTS below. RemoveDirectory therefore tests for both before it gets
        // here.
        case ENOTEMPTY:
            return 145;  // ERROR_DIR_NOT_EMPTY
        case ENOLCK:
            return 167;  // ERROR_LOCK_FAILED
        case EBUSY:
            return 170;  // ERROR_BUSY
        // CopyFile sets ERROR_FILE_EXISTS itself when it finds the target in place, so the two
        // functions differ in the code for an existing target: MoveFile uses this one.
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case ENAMETOOLONG:
            return 206;  // ERROR_FILENAME_EXCED_RANGE
        case EFBIG:
            return 223;  // ERROR_FILE_TOO_LARGE
        case EOVERFLOW:
            return 534;  // ERROR_ARITHMETIC_OVERFLOW
        // An interrupted call counts as aborted. A loop that should simply try again must test for
        // EINTR first, as the read loop of CopyFileInto does.
        case EINTR:
        case ECANCELED:
            return 995;  // ERROR_OPERATION_ABORTED
        case EFAULT:
            return 998;  // ERROR_NOACCESS
        // The open file or folder no longer exists on the server, typically with NFS.
        case ESTALE:
            return 1006;  // ERROR_FILE_INVALID
        case EILSEQ:
            return 1113;  // ERROR_NO_UNICODE_TRANSLATION
        case EIO:
            return ERROR_IO_DEVICE;
        case EDEADLK:
            return 1131;  // ERROR_POSSIBLE_DEADLOCK
        case EMLINK:
            return 1142;  // ERROR_TOO_MANY_LINKS
        // The user's quota is used up although the disk may have room, hence a different code from
        // ENOSPC.
        case EDQUOT:
            return 1295;  // ERROR_DISK_QUOTA_EXCEEDED
        case EUCLEAN:     // a file system that found itself damaged
        case EBADMSG:     // a checksum that does not match
            return 1392;  // ERROR_FILE_CORRUPT
        case ETIMEDOUT:
            return ERROR_TIMEOUT;
        // EOPNOTSUPP has the same value on Linux, so it is covered here and cannot have its own
        // case.
        case ENOTSUP:
        case ENOTTY:  // an I/O control the file system does not know
            return ERROR_NOT_SUPPORTED;
        // OpenFileToRead reports a link that it was told not to follow as denied access, though
        // open gives ELOOP for that too; a real loop of links keeps this code.
        case ELOOP:
            return 1921;  // ERROR_CANT_RESOLVE_FILENAME
        // A medium gone or of the wrong kind (a removable drive, an optical disk).
        case ENOMEDIUM:
            return 1112;  // ERROR_NO_MEDIA_IN_DRIVE
        case EMEDIUMTYPE:
            return 1785;  // ERROR_UNRECOGNIZED_MEDIA
        case EHWPOISON:   // a page of the file's memory the hardware lost
            return 483;   // ERROR_DEVICE_HARDWARE_ERROR
        // A file system that lost its server or daemon: a dead FUSE mount, an NFS or SMB share.
        case ENOTCONN:
            return 1167;  // ERROR_DEVICE_NOT_CONNECTED
        case ENETDOWN:
            return 1222;  // ERROR_NO_NETWORK
        // The table gives 1231 and 1232 the same text, so only the number tells an unreachable
        // network from an unreachable host.
        case ENETUNREACH:
            return 1231;  // ERROR_NETWORK_UNREACHABLE
        case EHOSTUNREACH:
            return 1232;  // ERROR_HOST_UNREACHABLE
        case EHOSTDOWN:
            return 1256;  // ERROR_HOST_DOWN
        case ECONNREFUSED:
            return 1225;  // ERROR_CONNECTION_REFUSED
        case ECONNABORTED:
            return 1236;  // ERROR_CONNECTION_ABORTED
        // This and the two cases that follow return Winsock codes; the table has texts for them as
        // well.
        case ECONNRESET:
            return 10054;  // WSAECONNRESET
        case ENETRESET:
            return 10052;  // WSAENETRESET
        case ESHUTDOWN:
            return 10058;  // WSAESHUTDOWN
        case ENOLINK:
            return 64;  // ERROR_NETNAME_DELETED
        case EREMOTE:
            return 51;  // ERROR_REM_NOT_LIST
        case EPROTO:    // a reply the file system's server or daemon garbled
            return 58;  // ERROR_BAD_NET_RESP
        case EREMOTEIO:
            return 59;  // ERROR_UNEXP_NET_ERR
        case ECOMM:
            return 88;  // ERROR_NET_WRITE_FAULT
        // A different errno value from ETIMEDOUT, and it keeps a code of its own.
        case ETIME:
            return 121;  // ERROR_SEM_TIMEOUT
        // An encrypted folder whose key is not there (fscrypt, eCryptfs), or a key refused.
        case ENOKEY:
            return 6002;  // ERROR_FILE_ENCRYPTED
        case EKEYEXPIRED:
        case EKEYREVOKED:
        case EKEYREJECTED:
            return 6001;  // ERROR_DECRYPTION_FAILED
        case ENODATA:     // an extended attribute that is not there
            return 1168;  // ERROR_NOT_FOUND
        case E2BIG:       // an extended attribute's value longer than the file system takes
            return 24;    // ERROR_BAD_LENGTH
        // Not to be confused with EBADF: here the descriptor exists but is in the wrong state for
        // the call.
        case EBADFD:
            return 1609;  // ERROR_INVALID_HANDLE_STATE
        // Takes every value not listed, including a negated one such as -EIO, so an unknown
        // failure is never turned into ERROR_SUCCESS.
        default:
            return ERROR_GEN_FAILURE;
    }
}

namespace detail {

// Changes the 26 ASCII letters only, whatever the locale: "A.DLL" becomes "a.dll", while the bytes
// of UTF-8 letters such as "É" stay as they are. The length does not change.
std::string Lower(const std::string& s) {
    std::string r = s;
    for (auto& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

}  // namespace detail
}  // namespace plat
