// The driver description and small path helpers shared by both programs.
#include "DriverRegistry.h"

#include "SetupSteps.h"
#include "plat/atomic_file.h"
#include "plat/files.h"
#include "plat/folders.h"
#include "plat/profile.h"
#include "plat/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>
#include <vector>

namespace {

// The path of a key below another. Appended in place: GCC 12 warns falsely (-Warray-bounds) of
// the temporaries that a chain of '+' makes in optimised builds.
std::string SubkeyPath(std::string parent, const std::string& sub) {
    parent += '\\';
    parent += sub;
    return parent;
}

}  // namespace

// Asks for the value twice, first for its type and size and then for the text. A missing key, a
// value that is not a string or an empty one all give an empty result, so callers cannot tell
// these apart.
std::string ReadDriverDesc() {
    constexpr std::uint32_t kDescBytes = 100;
    const std::string path = SubkeyPath(kCameraClassKey, kCameraClassSubkey);
    plat::HKEY key = 0;
    if (plat::RegOpenKeyEx(plat::HKEY_LOCAL_MACHINE, path.c_str(), plat::KEY_READ, &key) != 0)
        return {};
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    std::string desc;
    if (plat::RegQueryValueEx(key, "DriverDesc", &type, nullptr, &size) == 0 &&
        type == plat::REG_SZ && size > 0) {
        // The extra zero byte ends the text even if the stored value has no terminator of its own.
        std::vector<char> buf(size + 1, '\0');
        if (plat::RegQueryValueEx(key, "DriverDesc", &type, buf.data(), &size) == 0) {
            desc.assign(buf.data());
            // At most 99 characters, the 100 bytes less a terminator: a description of 120 loses
            // its last 21.
            if (desc.size() > kDescBytes - 1) desc.resize(kDescBytes - 1);
        }
    }
    plat::RegCloseKey(key);
    return desc;
}

// Deletes from the leaves up, since a key that still has subkeys cannot be deleted by
// RegDeleteKey. A failure below is not returned directly; it shows in the result of deleting the
// key itself.
std::int32_t RegDeleteKeyRecursive(std::uint32_t parent, const char* subKey) {
    plat::HKEY key = 0;
    const plat::LONG opened = plat::RegOpenKeyEx(
        parent, subKey, plat::KEY_READ | plat::KEY_CREATE_SUB_KEY | plat::KEY_SET_VALUE, &key);
    if (opened != 0) return opened;
    char name[256];
    for (;;) {
        std::uint32_t size = sizeof name;
        // The index stays 0 because every deletion moves the rest up: with A, B and C, counting
        // upwards would skip B.
        if (plat::RegEnumKeyEx(key, 0, name, &size) != 0) break;
        // Without this exit, a subkey that cannot be deleted would be found at index 0 forever.
        if (RegDeleteKeyRecursive(key, name) != 0) break;
    }
    plat::RegCloseKey(key);
    const std::int32_t deleted = plat::RegDeleteKey(parent, subKey);
    // One progress step for each key deleted, so a key with two plain subkeys makes three.
    if (deleted == 0) SetupStep();
    return deleted;
}

// Lists the full paths of the class keys that carry the camera's GUID. A missing class folder
// counts as an empty list without error, and the error pointer may be null.
std::vector<std::string> CameraClassKeys(std::int32_t* error) {
    static constexpr char kClasses[] = "SYSTEM\\CurrentControlSet\\Control\\Class";
    std::int32_t ignored = 0;
    std::int32_t& e = error ? *error : ignored;
    std::vector<std::string> keys;
    plat::HKEY classes = 0;
    e = plat::RegOpenKeyEx(plat::HKEY_LOCAL_MACHINE, kClasses, plat::KEY_READ, &classes);
    if (e != 0) {
        if (e == static_cast<std::int32_t>(plat::ERROR_FILE_NOT_FOUND)) e = 0;
        return keys;
    }
    const auto camera = plat::GuidText(CAMERA_INTERFACE_GUID);
    char name[256];
    for (std::uint32_t i = 0;; ++i) {
        // Goes in as the buffer size and comes back as the name's length, so it has to be set anew
        // in every round.
        std::uint32_t size = sizeof name;
        e = plat::RegEnumKeyEx(classes, i, name, &size);
        if (e != 0) break;
        const std::string key(name, size);
        // Both sides of the comparison go through GuidText, while the path keeps the key's own
        // spelling.
        if (plat::GuidText(key) == camera) keys.push_back(SubkeyPath(kClasses, key));
    }
    plat::RegCloseKey(classes);
    if (e == static_cast<std::int32_t>(plat::ERROR_NO_MORE_ITEMS)) e = 0;
    // A listing that broke off is dropped, so no caller works on half of the keys.
    if (e != 0) keys.clear();
    return keys;
}

// Collects the keys before deleting any, as deleting during the enumeration would shift its
// indexes. A key that is already gone counts as deleted; another error ends the run and leaves the
// remaining keys.
std::int32_t DeleteCameraClassKeys() {
    std::int32_t error = 0;
    const auto keys = CameraClassKeys(&error);
    if (error != 0) return error;
    for (const auto& key : keys) {
        const std::int32_t deleted = RegDeleteKeyRecursive(plat::HKEY_LOCAL_MACHINE, key.c_str());
        if (deleted != 0 && deleted != static_cast<std::int32_t>(plat::ERROR_FILE_NOT_FOUND))
            return deleted;
    }
    return 0;
}

// Checks in three rounds, paths, then access, then locks, and stops at the first fault: its text
// is appended to lines, which must not be null, and its error returned. 0 means all rounds passed.
std::uint32_t CheckSetupFiles(std::string* lines, bool remove) {
    const std::string windows = plat::GetWindowsDirectory();
    const std::string hidden = windows + "\\$QMXUSBUninstall$";
    // The order matters: the later rounds take the registry and attribute files as entries 0 and
    // 1, and devices.ini as the last one. The flag says whether a folder is expected.
    std::vector<std::pair<std::string, bool>> paths = {
        {plat::ResolveProfilePath(plat::RegistryFile(plat::HKEY_LOCAL_MACHINE)), false},
        {plat::ResolveProfilePath(plat::FileAttributesFile()), false},
        {plat::NativePath(hidden), true},
        {plat::NativePath(hidden + "\\ModuleRemove.exe"), false},
        {plat::NativePath(hidden + "\\difxapi.dll"), false}};
    if (remove) paths.emplace_back(plat::ResolveProfilePath(windows + "/devices.ini"), false);
    for (const auto& [path, folder] : paths) {
        const auto fault = plat::CheckSystemPath(plat::ResolveProfilePath(windows), path, folder);
        if (!fault) continue;
        lines->append("\n").append(fault.Text());
        return fault.error;
    }
    // What the checks above cannot tell: the files as the registry and the profile read them.
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string& file = paths[i].first;
        const std::string folder = std::filesystem::path(file).parent_path().string();
        std::string problem;
        std::uint32_t error = plat::ERROR_ACCESS_DENIED;
        if (!plat::ProfileReadable(file)) {
            problem = file + " cannot be read";
            error = plat::GetLastError();
        } else if ((error = plat::WriteDenialError(file)) != 0) {
            problem = file + " cannot be written";
        } else if ((error = plat::WriteDenialError(folder)) != 0) {
            problem = folder + " cannot be written";
        }
        if (problem.empty()) continue;
        *lines += "\n" + problem + ": " + plat::ErrorMessageText(error);
        return error;
    }
    // The INI files are written under their lock files: one that cannot be taken (a link, a pipe,
    // a folder, unreadable, immutable, or held by a process that does not let it go, such as a
    // stopped one) would fail a write halfway.
    std::vector<std::string> locked = {paths[0].first, paths[1].first};
    if (remove) locked.push_back(paths.back().first);
    for (const auto& file : locked) {
        const auto fault = plat::CheckUpdateLock(plat::ResolveProfilePath(windows), file);
        if (!fault) continue;
        lines->append("\n").append(fault.Text());
        return fault.error;
    }
    return 0;
}

void SweepKilledRuns() {
    const std::string windows = plat::GetWindowsDirectory();
    const std::string hive = plat::ResolveProfilePath(plat::RegistryFile(plat::HKEY_LOCAL_MACHINE));
    plat::RemoveStaleTemporaryFiles(plat::ResolveProfilePath(windows));
    plat::RemoveStaleTemporaryFiles(std::filesystem::path(hive).parent_path().string());
    // The folder goes before its attribute line: removing it when it is not there takes the line.
    // A folder that is there keeps no half-written copy of an installation that was killed.
    const std::string hidden = plat::NativePath(windows + "\\$QMXUSBUninstall$");
    struct stat st {};
    // lstat does not follow links, so a link in the folder's place is not taken for a folder and
    // stays untouched. Errors other than "not there" change nothing either.
    if (::lstat(hidden.c_str(), &st) != 0) {
        if (errno == ENOENT) plat::RemoveDirectory(hidden.c_str());
    } else if (S_ISDIR(st.st_mode) && plat::IsFolderInside(windows, hidden)) {
        plat::RemoveStaleTemporaryFiles(hidden);
    }
}

// A failed call sets removed to false as well, so the returned error has to be looked at first.
// Both pointers may be null.
std::uint32_t DriverPackageRemoved(bool take, bool* removed, std::string* lines) {
    CStoreErrors errors;
    int noted = 0;
    const std::uint32_t e = DIFXAPIRemovedPackages(CAMERA_INTERFACE_GUID, take ? 1 : 0, &noted);
    if (removed) *removed = e == 0 && noted != 0;
    if (lines) *lines += errors.Lines();
    return e;
}

// Cuts before the last separator of either kind: "C:\Setup\a.exe" gives "C:\Setup", and a name
// without a separator gives an empty string.
std::string ProgramFolder() {
    const std::string file = plat::GetModuleFileName();
    const auto sep = file.find_last_of("/\\");
    return sep == std::string::npos ? std::string() : file.substr(0, sep);
}

// A folder of that name does not count, and neither does a path whose attributes cannot be read,
// whatever the reason.
bool FileExists(const std::string& path) {
    const std::uint32_t attrs = plat::GetFileAttributes(path.c_str());
    return attrs != plat::INVALID_FILE_ATTRIBUTES && !(attrs & plat::FILE_ATTRIBUTE_DIRECTORY);
}
