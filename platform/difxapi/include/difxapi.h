// The driver store ("difxapi.dll", libdifxapi.so): installs and removes driver packages.
//
// Everything lives in the Windows directory:
//  - inf/oemN.inf: the store's copy of an installed package's INF (N the lowest free number;
//    installing the same source INF again keeps its number);
//  - system32/drivers/: the package's files, the names listed in the INF's [SourceDisksFiles];
//  - driverstore.ini: one section [oemN.inf] per installed package (Source = the INF's full
//    path, ClassGuid, Files separated by "|", Flags), [Calls] with one line per call
//    ("Install|<INF path as given>|0x00000015|0x00000000": entry, path, flags, result) and
//    [Inject] where Install= or Uninstall= names a result that the next calls return without
//    changing anything;
//  - devices.ini: the present devices (plat/setupapi.h);
//  - the registry: the setup class key of the package.
//
// Each call is one transaction under the store's lock (driverstore.lock, shared by every
// process and thread): the number is chosen, the files copied, the record written and the call
// counted before another call may begin. A record is written in one write, so a reader sees it
// whole or not at all. Copies go in under temporary names and are put in place last; an install
// that fails at any step takes back what it did, leaving nothing of it in inf/ or
// system32/drivers/. A link at a store copy's name is replaced by the copy, never written
// through, and store folders that are links out of the Windows directory are refused
// (ERROR_ACCESS_DENIED). Files given to the store are opened without blocking: what is not a
// regular file is refused at once.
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

extern "C" {

// Installs the package of infPath: 2 when the INF is missing, 123 without a [Version]
// ClassGuid or when a [SourceDisksFiles] name is not a plain file name inside the INF's folder
// and the drivers folder (empty, absolute, with a separator, "." or "..", or a link leading
// out; nothing is copied then), 0xE0000303 when a [SourceDisksFiles] file is missing beside it.
// Otherwise the INF and its files go into the store, and the result is 0 when a device of
// devices.ini has a hardware id that the INF text contains (letter case aside): the class key
// SYSTEM\CurrentControlSet\Control\Class\{ClassGuid} then gets the subkey 0000 with
// DriverDesc = the INF's [Strings] DeviceDesc; without such a device it is 0xE000020B and no
// class key is written. *needReboot (may be null) is set to 0. installerInfo is not used.
std::uint32_t DriverPackageInstallA(const char* infPath, std::uint32_t flags,
                                    const void* installerInfo, int* needReboot);

// Removes an installed package given by its store copy (inf/oemN.inf): 2 when the file is
// missing, 0xE0000302 when it is not a recorded store copy; else the copy, the files no other
// package lists and the record are removed and the result is 0. A recorded file name that is
// not a plain name inside the drivers folder is left alone.
std::uint32_t DriverPackageUninstallA(const char* infPath, std::uint32_t flags,
                                      const void* installerInfo, int* needReboot);
}
