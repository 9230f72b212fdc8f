// The driver store behind DriverPackageInstallA and DriverPackageUninstallA (see difxapi.h).
#include "difxapi.h"

#include "Install.h"
#include "Journal.h"
#include "Records.h"
#include "StepHook.h"
#include "StoreFiles.h"
#include "StoreLog.h"
#include "Uninstall.h"

#include "plat/atomic_file.h"
#include "plat/files.h"
#include "plat/folders.h"
#include "plat/profile.h"
#include "plat/registry.h"
#include "plat/win.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace difx {
namespace {

std::optional<std::uint32_t> Injected(const plat::ProfileSnapshot& store, const char* entry) {
    const std::string v = store.Value("Inject", entry, "");
    if (v.empty()) return std::nullopt;
    return static_cast<std::uint32_t>(std::strtoul(v.c_str(), nullptr, 0));
}

// The files every call may write besides its copies, checked before anything changes:
// driverstore.ini and the registry's hive (the package's class key) must be readable and
// writable, the store's folders, where they are there, writable folders, and the lock files of
// the INI files the call writes (the device list's for an uninstall) ones it can take. The first
// that is not fails the call, its error logged naming it.
std::uint32_t UnusableStoreFile(const plat::ProfileSnapshot& store, bool uninstall) {
    // Each path first as what it must be (no link, no pipe, no folder for a file, readable and
    // writable), then the store's text as read.
    if (const std::uint32_t e = FirstFault({{StoreFile(), false},
                                            {HiveFile(), false},
                                            {InfFolder(), true},
                                            {WinDir() + "/system32", true},
                                            {DriversFolder(), true}},
                                           true))
        return e;
    // The install only reads the device list; the uninstall leaves it to the uninstaller to
    // write.
    if (const std::uint32_t e = FirstFault({{DevicesFile(), false}}, uninstall)) return e;
    if (!store.Readable()) {
        plat::SetLastError(plat::ERROR_ACCESS_DENIED);
        return FileError(StoreFile(), "cannot be read");
    }
    if (const std::uint32_t e = UnwritableError(StoreFile())) return e;
    const std::string hive = HiveFile();
    if (!plat::ProfileReadable(hive)) return FileError(hive, "cannot be read");
    if (const std::uint32_t e = UnwritableError(hive)) return e;
    for (const std::string& dir : {InfFolder(), DriversFolder()}) {
        struct stat st {};
        const bool folder = ::stat(dir.c_str(), &st) != 0 || S_ISDIR(st.st_mode);
        const std::uint32_t denied =
            folder ? plat::WriteDenialError(dir) : plat::ERROR_ACCESS_DENIED;
        if (denied == 0) continue;
        plat::SetLastError(denied);
        return FileError(dir, "cannot be written");
    }
    // The INI files a call writes are written under their lock files, and a deleted file takes
    // its attributes along under the attributes' lock: a lock that cannot be taken (a link, a
    // pipe, a folder, unreadable, immutable, or held by a process that does not let it go)
    // would stop the call halfway.
    std::vector<std::string> locked = {StoreFile(), HiveFile(), plat::FileAttributesFile()};
    if (uninstall) locked.push_back(DevicesFile());
    for (const auto& file : locked)
        if (const auto fault = plat::CheckUpdateLock(WinDir(), file)) return FaultError(fault);
    return 0;
}

// What every call does first under the store's lock: a store file that cannot be read fails
// it; a call that a killed process left is finished or taken back; dead processes' staged files
// go.
std::uint32_t FinishStoppedCall(const std::string& store, Recovered* recovered, bool uninstall) {
    const plat::ProfileSnapshot snapshot(store);
    if (const std::uint32_t e = UnusableStoreFile(snapshot, uninstall)) return e;
    *recovered = Recover(snapshot);
    if (recovered->error) return recovered->error;
    for (const auto& folder : {InfFolder(), DriversFolder()})
        if (plat::IsFolderInside(WinDir(), folder)) plat::RemoveStaleTemporaryFiles(folder);
    return 0;
}

// The store's lock that could not be taken, logged naming its file and what keeps it: its
// holder, or what the file is.
std::uint32_t LockError() {
    const std::uint32_t e = LastErrorOr(plat::ERROR_ACCESS_DENIED);
    const std::string file = plat::FileUpdateLock::LockFile(WinDir() + "/driverstore");
    if (e == plat::ERROR_SHARING_VIOLATION) {
        const std::string what = "is held by " + plat::DescribeLockHolder(file);
        plat::SetLastError(e);
        return FileError(file, what.c_str());
    }
    if (const auto fault = plat::CheckSystemPath(WinDir(), file, false)) return FaultError(fault);
    plat::SetLastError(e);
    return FileError(file, "cannot be opened");
}

// Takes the store's lock into `lock`, shared by every process and thread (the lock file
// "driverstore.lock" beside the store; it is held while `lock` lives), and finishes or takes back
// what a killed call left: 0, or the error that ends the call.
std::uint32_t LockStore(std::optional<plat::FileUpdateLock>& lock, Recovered* recovered,
                        bool uninstall) {
    plat::EnsureWindowsDirectory();
    ResetSteps();
    plat::SetLastError(plat::ERROR_SUCCESS);
    lock.emplace(WinDir() + "/driverstore");
    if (!lock->Locked()) return LockError();
    return FinishStoppedCall(StoreFile(), recovered, uninstall);
}

// Runs one call as a transaction under the store's lock, shared by every process and thread:
// the lock file "driverstore.lock" beside the store (the store file's own update lock is taken
// by each of its writes). A call left unfinished by a killed process is finished first, and
// temporary files that killed writers left in the store's folders are removed. The call is
// counted before the lock is given up; a count that cannot be written fails a call that
// succeeded.
template <typename Call>
std::uint32_t Transaction(CallInfo info, Call&& call) {
    plat::EnsureWindowsDirectory();
    plat::MakeSureDirectoryPathExists((WinDir() + "/").c_str());
    std::optional<plat::FileUpdateLock> lock;
    Recovered recovered;
    if (const std::uint32_t e = LockStore(lock, &recovered, std::string(info.entry) == "Uninstall"))
        return e;
    const std::string store = StoreFile();

    std::optional<std::uint32_t> injected;
    {
        const plat::ProfileSnapshot snapshot(store);
        injected = Injected(snapshot, info.entry);
        info.counted = snapshot.Keys("Calls").size();
    }
    const Outcome out = injected ? Outcome{*injected} : call(info, recovered);
    if (out.storeUnwritable) return out.result;
    if (!out.counted && !plat::WriteProfileSections(store, {CountCall(info, out.result)})) {
        const std::uint32_t e = FileError(store, "cannot be written");
        if (out.result == 0 || out.result == DIFX_ERROR_NO_SUCH_DEVINST) return e;
    }
    return out.result;
}

// Finishes or takes back what a killed call left, under the store's lock, as each call does
// first; counts no call.
std::uint32_t FinishPendingCall() {
    std::optional<plat::FileUpdateLock> lock;
    Recovered recovered;
    return LockStore(lock, &recovered, false);
}

// Whether a package of the class left the store since the class's removals were last taken, and,
// with `take`, takes them; under the store's lock, after what a killed call left is finished (a
// killed uninstall's note was written with its record's removal). Counts no call.
std::uint32_t RemovedPackages(const char* classGuid, bool take, int* removed) {
    if (removed) *removed = 0;
    const auto guid = plat::GuidText(classGuid ? classGuid : "");
    if (!guid) return plat::ERROR_INVALID_PARAMETER;
    std::optional<plat::FileUpdateLock> lock;
    Recovered recovered;
    if (const std::uint32_t e = LockStore(lock, &recovered, false)) return e;
    const std::string store = StoreFile();
    const plat::ProfileSnapshot snapshot(store);
    if (!snapshot.HasKey(kRemovedSection, *guid)) return 0;
    if (removed) *removed = 1;
    if (!take) return 0;
    if (!plat::WriteProfileSections(store, {WithoutRemovalNote(snapshot, *guid)}))
        return FileError(store, "cannot be written");
    Step();
    return 0;
}

}  // namespace
}  // namespace difx

extern "C" {

std::uint32_t DriverPackageInstallA(const char* infPath, std::uint32_t flags,
                                    const void* /*installerInfo*/, int* needReboot) {
    if (needReboot) *needReboot = 0;
    return difx::Transaction(
        {"Install", infPath, flags},
        [](const difx::CallInfo& call, const difx::Recovered&) { return difx::Install(call); });
}

std::uint32_t DriverPackageUninstallA(const char* infPath, std::uint32_t flags,
                                      const void* /*installerInfo*/, int* needReboot) {
    if (needReboot) *needReboot = 0;
    return difx::Transaction({"Uninstall", infPath, flags},
                             [](const difx::CallInfo& call, const difx::Recovered& r) {
                                 return difx::Uninstall(call, r);
                             });
}

std::uint32_t DIFXAPIFinishPendingCall() { return difx::FinishPendingCall(); }

std::uint32_t DIFXAPIRemovedPackages(const char* classGuid, int take, int* removed) {
    return difx::RemovedPackages(classGuid, take != 0, removed);
}

void DIFXAPISetLogCallbackA(DIFXAPILOGCALLBACK_A logCallback, void* callbackContext) {
    difx::SetLogCallback(logCallback, callbackContext);
}

}  // extern "C"
