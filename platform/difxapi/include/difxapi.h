// The driver store ("difxapi.dll", libdifxapi.so): installs and removes driver packages.
//
// Everything lives in the Windows directory:
//  - inf/oemN.inf: the store's copy of an installed package's INF (N the lowest free number;
//    installing the same source INF again keeps its number);
//  - system32/drivers/: the package's files, the names listed in the INF's [SourceDisksFiles];
//  - driverstore.ini: one section [oemN.inf] per installed package (Source = the INF's full
//    path, ClassGuid in its one form "{8E4FD20C-48DD-4485-BB71-C5847A8F582B}" (upper case, in
//    braces, plat::GuidText), Files separated by "|", Flags), [Calls] with one line per call
//    ("Install|<INF path as given>|0x00000015|0x00000000": entry, path, flags, result),
//    [Inject] where Install= or Uninstall= names a result that the next calls return without
//    changing anything, [Removed] with a line "{ClassGuid}=oemN.inf" for each class whose
//    package an uninstall took out since DIFXAPIRemovedPackages last took that class's line
//    (written with the removal of the record), and [Transaction] while a call is under way
//    (below). A text that a line
//    cannot hold as it is (a path with a line break or blanks at its end) is stored escaped as
//    the registry's texts are, szx:"..." (plat/profile.h), and reads back byte for byte;
//  - devices.ini: the present devices (plat/setupapi.h);
//  - the registry: the setup class key of the package.
//
// Each call is one transaction under the store's lock (driverstore.lock, shared by every
// process and thread). No file that an install finds in the store's folders changes before its
// record is written, and its record goes before an uninstall's files do, so that a kill at any
// instant leaves each package either recorded (with what is left to finish named) or not
// recorded: an install stages its copies under temporary names, names them in [Transaction]
// with the class key's state before the call and what of the store it made (Made: driverstore.ini
// and the folders inf/, system32/ and system32/drivers/ that were not there; the folders are
// named in a first [Transaction] before they are made), puts the new files in place and then writes
// the record, counting the call in the same write; the copies that replace files (a driver file
// that another record lists too, the package's own earlier files and INF copy on a reinstall, a
// file that no record lists) go in place only after that write, [Transaction] then naming them,
// with the files an earlier record of the source listed and this one does not, as what is left to
// finish. Such a copy takes the place of the file it replaces by exchanging names with it, or,
// on a file system that cannot, after a hard link keeps that file under another temporary name
// (where neither can be done, the copy fails the install); the replaced file waits so, whatever
// other links it has, until the install is done, and a failure after the record puts it back
// and the record as it was. An uninstall removes the record and names its files in [Transaction] in
// one write, then deletes them. The next call first finishes what a killed call left in
// [Transaction] (an install killed before its record is taken back: its new files go and the class
// key is put back, and every file it found is as it was; the folders it made go when they are
// empty, and driverstore.ini when it made it and it holds nothing else, so that the Windows
// directory is as the install found it; a recorded one is finished; an uninstall's
// files are deleted) and removes the temporary files killed writers left in inf/ and
// system32/drivers/. A call that fails takes back what it did, leaving nothing of it in the
// store: a failed or killed install leaves every file it found byte for byte as it was.
// Files given to the store are opened without blocking: what is not a regular file is refused
// at once.
//
// A path of the store that cannot be used (driverstore.ini, driverstore.lock, devices.ini, the
// registry's folder and HKEY_LOCAL_MACHINE hive, inf/, system32/, system32/drivers/ and the
// copies and files the call writes or deletes there) as a link (inside or outside the Windows
// directory), a named pipe, a folder where a file belongs or a file where a folder belongs,
// unreadable, write-protected or immutable, or an INF that cannot be read, fails the call with
// the system's error (ERROR_ACCESS_DENIED, ...) before the call changes anything or is counted,
// and the error is logged naming the entry and what is wrong with it (DIFXAPISetLogCallbackA),
// once; nothing is ever written through or in place of a link. The same holds for the lock files
// of the INI files a call writes (driverstore.ini.lock, the hive's, attributes.ini.lock, and for
// an uninstall devices.ini.lock). A store lock (driverstore.lock), or one of those locks, that
// another process holds past the writers' wait fails the call (ERROR_SHARING_VIOLATION) logged
// naming the lock file and its holder. Each line of [Transaction] names one file with its
// identity (the count and a hash of its bytes): the copy the call staged, or the file it is to
// delete as it was when the line was written. Recovery moves or deletes only such a file: one
// that the journal's record lists (an uninstall's journal carries the removed record), never one
// that another record lists (but the shared copy that replaces it once the record is there), and
// a temporary file only when the store's writer named it for its target and it is a regular file
// with one link whose writer no longer runs, or the file that a copy took the place of, known by
// the identity the line recorded for it, whatever other links it has. A [Transaction] that is not
// one the store writes (its kind, record and file lines as above; a file that is not the one its
// line names, a link, a replaced file neither in place nor staged) fails every call with
// ERROR_INVALID_DATA (13), logged naming driverstore.ini, and nothing is moved or deleted. A count
// that cannot be written fails a call that succeeded. Each call reads each of its INI files once,
// so that its time grows linearly with them.
//
// The names of the files in inf/ and system32/drivers/ are compared as those folders compare
// them, exactly: a record's copy is inf/ + the record's name, and a driver file that another
// record lists is one whose name is the same byte for byte (after the platform's name mapping,
// plat::NativePath). GUIDs, registry keys and section names are compared in any letter case.
//
// Test hooks, in the tests' build of the library only (libdifxapi_testhooks.so): with
// VORN_DIFX_KILL_AT_STEP=n in its environment a process kills itself right after the n-th file
// operation of each call (a copy staged or put in place, a file deleted, a write of
// driverstore.ini or of the class key), so that tests can stop a call at each of its steps; with
// VORN_DIFX_FAIL_CLASS_KEY set, writing a class key's description fails (ERROR_ACCESS_DENIED); with
// VORN_DIFX_FAIL_AT_STEP=n the n-th file operation of an install, up to the write of its record,
// fails as a refused write would (ERROR_ACCESS_DENIED), so that tests can fail an install at each
// of those steps; with "n+" every later write of driverstore.ini in that call fails too (the
// journal then stays, with the staged copies it names, for the next call to take back).
#pragma once

#include <cstdint>

// The store's database, in the Windows directory.
inline constexpr char DIFX_STORE_FILE[] = "driverstore.ini";

constexpr std::uint32_t DRIVER_PACKAGE_REPAIR = 0x01;
constexpr std::uint32_t DRIVER_PACKAGE_SILENT = 0x02;
constexpr std::uint32_t DRIVER_PACKAGE_FORCE = 0x04;
constexpr std::uint32_t DRIVER_PACKAGE_ONLY_IF_DEVICE_PRESENT = 0x08;
constexpr std::uint32_t DRIVER_PACKAGE_LEGACY_MODE = 0x10;

// Results besides the Windows error codes (2 INF missing, 123 INF without [Version] ClassGuid).
constexpr std::uint32_t DIFX_ERROR_NO_SUCH_DEVINST = 0xE000020Bu;  // installed, no device for it
constexpr std::uint32_t DIFX_ERROR_DEPENDENT_APPLICATIONS_EXIST = 0xE0000300u;
constexpr std::uint32_t DIFX_ERROR_PACKAGE_NOT_IN_STORE = 0xE0000302u;
constexpr std::uint32_t DIFX_ERROR_MISSING_FILE = 0xE0000303u;

// The log of the calls: errors are given to the callback with their code and a text that names
// the file concerned.
enum DIFXAPI_LOG { DIFXAPI_SUCCESS = 0, DIFXAPI_INFO = 1, DIFXAPI_WARNING = 2, DIFXAPI_ERROR = 3 };
using DIFXAPILOGCALLBACK_A = void (*)(DIFXAPI_LOG eventType, std::uint32_t error,
                                      const char* eventDescription, void* callbackContext);

extern "C" {

// Installs the package of infPath, whose every value is read as INF files are written (';'
// starting a comment outside quotes, a '\' at a line's end continuing it, a text in double
// quotes standing for what it holds, %key% of [Strings] in the ClassGuid and the models): 2
// when the INF is missing, 123 without a [Version]
// ClassGuid or with one that is no GUID (logged naming the line; a GUID may be spelled in any
// letter case, with or without braces, with blanks around it or inside the braces, in double
// quotes, and a comment may follow it), or when a [SourceDisksFiles] name is not a plain file
// name inside the INF's folder (empty, absolute, with a separator, '|', "." or "..", or a link
// leading out of the folder; nothing is copied then), 0xE0000303 when a [SourceDisksFiles] file
// is missing beside it, an access error when devices.ini cannot be read.
// Otherwise the INF and its files go into the store, and the result is 0 when a device of
// devices.ini has a hardware id equal (letter case aside) to one that the INF's models sections
// list: the class key
// SYSTEM\CurrentControlSet\Control\Class\{ClassGuid}, named by the GUID in its one form, then
// gets the subkey 0000 with DriverDesc = the INF's [Strings] DeviceDesc; without such a device it
// is 0xE000020B and no class key is written. *needReboot (may be null) is set to 0.
// installerInfo is not used.
std::uint32_t DriverPackageInstallA(const char* infPath, std::uint32_t flags,
                                    const void* installerInfo, int* needReboot);

// Removes an installed package given by its store copy (inf/oemN.inf), also when the copy
// itself is missing: 2 when the file is missing and not recorded, 0xE0000302 when it is not a
// recorded store copy, an access error when devices.ini cannot be read; else the record, the
// copy and the files no other package lists are removed and the result is 0 (0 too when the
// call finished the removal of that package that a killed call began). A recorded file name
// that is not a plain name is left alone; a link at a recorded name fails the call.
std::uint32_t DriverPackageUninstallA(const char* infPath, std::uint32_t flags,
                                      const void* installerInfo, int* needReboot);

// Finishes or takes back what a killed call left in [Transaction], and removes the temporary
// files killed writers left in the store's folders, as every call does before its own work; the
// call is not counted. 0, or the error of a store file that cannot be read or written (logged)
// or of the store's lock. A caller that looks at the store's records outside a call (an
// uninstaller searching for the installed package) makes this call first.
std::uint32_t DIFXAPIFinishPendingCall();

// Whether a package of the class (its GUID in any spelling) left the store since the class's
// removals were last taken: *removed (may be null) is set to 1 or 0. With `take` nonzero, they
// are taken: the next call reports none until an uninstall removes a package of the class again.
// What a killed call left is finished first, as by DIFXAPIFinishPendingCall, so that a killed
// uninstall's removal counts; no call is counted. 0, ERROR_INVALID_PARAMETER for a class that is
// no GUID, or the error of a store file that cannot be read or written (logged) or of the
// store's lock.
std::uint32_t DIFXAPIRemovedPackages(const char* classGuid, int take, int* removed);

// Sets the callback that receives the log of the calls (null: none), with a context passed back
// to it. It is called on the calling thread, during the call.
void DIFXAPISetLogCallbackA(DIFXAPILOGCALLBACK_A logCallback, void* callbackContext);
}
