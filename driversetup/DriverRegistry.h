// What the installer and the uninstaller share: the driver's setup class, the registry keys
// they write and delete, the driver description, and the program folder.
#pragma once

#include "difxapi.h"

#include <cstdint>
#include <string>
#include <vector>

// The device interface class of the camera's USB driver, also the setup class of its driver
// package.
inline constexpr char CAMERA_INTERFACE_GUID[] = "{8E4FD20C-48DD-4485-BB71-C5847A8F582B}";
// The package's setup class key below HKEY_LOCAL_MACHINE, and its subkey with DriverDesc.
inline constexpr char kCameraClassKey[] =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{8E4FD20C-48DD-4485-BB71-C5847A8F582B}";
inline constexpr char kCameraClassSubkey[] = "0000";
// The uninstall entry in the list of installed programs, below HKEY_LOCAL_MACHINE.
inline constexpr char kUninstallEntryKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\USB Camera";

// DriverDesc of the class key's subkey "0000": empty when missing; a longer value is cut to
// 99 characters (it is read into 100 bytes, always terminated).
std::string ReadDriverDesc();

// Deletes a key with all its subkeys: each first subkey (index 0) in turn the same way,
// stopping at the first failure, then the key itself. Returns the key's own deletion result.
std::int32_t RegDeleteKeyRecursive(std::uint32_t parent, const char* subKey);

// The setup class keys of the camera driver below HKEY_LOCAL_MACHINE (full paths): the class
// key, and any key of the classes whose name spells the same GUID otherwise (blanks inside the
// braces, no braces), as an earlier installer wrote it. Empty when there is none; when the
// registry cannot be read, empty too with its error in *error (may be null; else set to 0).
std::vector<std::string> CameraClassKeys(std::int32_t* error = nullptr);

// Deletes every camera class key with all its subkeys: 0 when none is left, else the first
// failure.
std::int32_t DeleteCameraClassKeys();

// The files and folders both programs read and write besides the driver store's: the registry's
// hive and its folder, the file attributes' file, the uninstaller's hidden folder and its two
// files, and for the uninstaller (`remove`) the device list; and the lock files of the INI files
// among them. When one is a link, is of the wrong kind (a folder for a file, a named pipe), is
// immutable, or cannot be read or written, or a lock is held by another process for the whole of
// a writer's wait, the error (ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION) and a line naming it
// and what is wrong are appended to `lines`; else 0. Checked before anything changes, so that
// neither program stops halfway.
std::uint32_t CheckSetupFiles(std::string* lines, bool remove = false);

// Clears what a killed run of either program leaves that no later step of a run would: the
// temporary files of INI saves in the Windows directory and in registry/ and of the
// uninstaller's copies whose writers are gone, and the attribute line of the uninstaller's
// folder once the folder is gone. Called by every
// run once its files passed CheckSetupFiles and the store finished a killed call.
void SweepKilledRuns();

// Whether a package of the camera driver's class left the driver store since the store's note of
// it was last taken (by a removal that finished its steps, or by an installation of the driver,
// whose package the devices now belong to), into *removed; with `take`, the note is taken. The
// store writes the note with the removal of the package's record, so that it tells what a
// removal did also after the run that made it was stopped. 0, or the store's error, with its
// lines appended to `lines` (may be null).
std::uint32_t DriverPackageRemoved(bool take, bool* removed, std::string* lines = nullptr);

// The folder of the program file: its path up to the last separator, without it.
std::string ProgramFolder();

// True when the path names an existing file (not a folder).
bool FileExists(const std::string& path);

// The driver store's error texts of the calls made while the object lives (each names the file
// concerned, such as a devices.ini that cannot be read, or the line of an INF it refused), taken
// from the store's log.
class CStoreErrors {
public:
    CStoreErrors() { DIFXAPISetLogCallbackA(&CStoreErrors::Add, this); }
    ~CStoreErrors() { DIFXAPISetLogCallbackA(nullptr, nullptr); }
    CStoreErrors(const CStoreErrors&) = delete;
    CStoreErrors& operator=(const CStoreErrors&) = delete;

    // The texts, each after a line break, to follow a result text; empty when there were none.
    const std::string& Lines() const { return m_lines; }

private:
    static void Add(DIFXAPI_LOG type, std::uint32_t /*error*/, const char* text, void* context) {
        if (type != DIFXAPI_ERROR || !text) return;
        static_cast<CStoreErrors*>(context)->m_lines += std::string("\n") + text;
    }
    std::string m_lines;
};
