// The driver store behind DriverPackageInstallA and DriverPackageUninstallA (see difxapi.h).
#include "difxapi.h"

#include "plat/atomic_file.h"
#include "plat/files.h"
#include "plat/folders.h"
#include "plat/profile.h"
#include "plat/registry.h"
#include "plat/win.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::pair<std::string, std::string>>;

constexpr char kClassRoot[] = "SYSTEM\\CurrentControlSet\\Control\\Class\\";
// The section of driverstore.ini that holds the call in progress (see difxapi.h).
constexpr char kJournal[] = "Transaction";
// ERROR_INVALID_DATA: a journal that the store did not write.
constexpr std::uint32_t kErrorInvalidData = 13;
// ERROR_INVALID_NAME: an INF without a valid [Version] ClassGuid or with a file name that is not
// plain.
constexpr std::uint32_t kErrorInvalidName = 123;

std::string Lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The Windows directory with its backslashes as separators, as the profile functions and the
// registry take them, so that the store's copies, its INI files and its lock share one folder.
std::string WinDir() {
    std::string dir = plat::GetWindowsDirectory();
    std::replace(dir.begin(), dir.end(), '\\', '/');
    return dir;
}
std::string StoreFile() { return WinDir() + "/" + DIFX_STORE_FILE; }
std::string DevicesFile() { return WinDir() + "/devices.ini"; }
std::string InfFolder() { return WinDir() + "/inf"; }
std::string DriversFolder() { return WinDir() + "/system32/drivers"; }
// The registry's hive that holds the packages' class keys.
std::string HiveFile() {
    return plat::ResolveProfilePath(plat::RegistryFile(plat::HKEY_LOCAL_MACHINE));
}
// The store folders by the names the journal gives them.
std::string StoreFolder(const std::string& tag) {
    return tag == "inf" ? InfFolder() : DriversFolder();
}

std::string Hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

std::uint32_t LastErrorOr(std::uint32_t fallback) {
    const std::uint32_t e = plat::GetLastError();
    return e != plat::ERROR_SUCCESS ? e : fallback;
}

// The caller's log (DIFXAPISetLogCallbackA).
std::mutex g_logMutex;
DIFXAPILOGCALLBACK_A g_logCallback = nullptr;
void* g_logContext = nullptr;

// Gives an error with its text to the caller's log.
void LogError(std::uint32_t e, const std::string& text) {
    DIFXAPILOGCALLBACK_A callback = nullptr;
    void* context = nullptr;
    {
        std::lock_guard lock(g_logMutex);
        callback = g_logCallback;
        context = g_logContext;
    }
    if (callback) callback(DIFXAPI_ERROR, e, text.c_str(), context);
}

// A store file that cannot be read, written or deleted: the error (the last error, else
// ERROR_ACCESS_DENIED), logged with the file's name.
std::uint32_t FileError(const std::string& path, const char* what) {
    const std::uint32_t e = LastErrorOr(plat::ERROR_ACCESS_DENIED);
    LogError(e, path + " " + what + ": " + plat::ErrorMessageText(e));
    return e;
}

// A path of the store, the registry or the device list that is a link, of the wrong kind, or
// cannot be read or written: its error, logged with the path and what is wrong with it.
std::uint32_t FaultError(const plat::PathFault& fault) {
    plat::SetLastError(fault.error);
    return FileError(fault.path, fault.what.c_str());
}

// The first fault of the files or folders (each: path, whether a folder); 0 when none has one.
std::uint32_t FirstFault(const std::vector<std::pair<std::string, bool>>& paths, bool write) {
    for (const auto& [path, folder] : paths)
        if (const auto fault = plat::CheckSystemPath(WinDir(), path, folder, write))
            return FaultError(fault);
    return 0;
}

// The store folders where they lead out of the Windows directory (a link among them), logged
// naming them; 0 when they do not.
std::uint32_t StoreFoldersOutside() {
    for (const std::string& dir : {InfFolder(), DriversFolder()}) {
        if (plat::IsFolderInside(WinDir(), dir)) continue;
        plat::SetLastError(plat::ERROR_ACCESS_DENIED);
        return FileError(dir, "leads out of the Windows directory");
    }
    return 0;
}

// Marks the end of each file operation of a call. Built for the tests only (the library that
// the tests link): with VORN_DIFX_KILL_AT_STEP=n the process kills itself right after the n-th
// operation, so that a test can stop a call at each of its steps; with VORN_DIFX_FAIL_AT_STEP=n
// an install's n-th operation up to its record fails as a refused write would
// (ERROR_ACCESS_DENIED), so that a test can fail an install at each of its steps; with "n+" every
// later write of driverstore.ini in that call fails too.
#ifdef VORN_DIFX_STEP_HOOK
thread_local int g_step = 0;
thread_local bool g_storeWritesFail = false;
void Step() {
    const char* at = std::getenv("VORN_DIFX_KILL_AT_STEP");
    if (++g_step == (at ? std::atoi(at) : 0)) ::kill(::getpid(), SIGKILL);
}
void ResetSteps() {
    g_step = 0;
    g_storeWritesFail = false;
}
bool FailsNow() {
    const char* at = std::getenv("VORN_DIFX_FAIL_AT_STEP");
    if (g_step + 1 != (at ? std::atoi(at) : 0)) return false;
    g_storeWritesFail = std::string(at).back() == '+';
    plat::SetLastError(plat::ERROR_ACCESS_DENIED);
    return true;
}
bool StoreWritesFail() { return g_storeWritesFail; }
// With VORN_DIFX_FAIL_CLASS_KEY set, writing a class key's description fails as a hive that
// could no longer be written would, so that a test can fail an install after its copies.
bool ClassKeyFails() { return std::getenv("VORN_DIFX_FAIL_CLASS_KEY") != nullptr; }
#else
void Step() {}
void ResetSteps() {}
bool FailsNow() { return false; }
bool StoreWritesFail() { return false; }
bool ClassKeyFails() { return false; }
#endif

// A file that the call would write but may not: a write-protected file, or a folder in which no
// file can be made or removed. The error logged with the file's name; 0 when it can be written
// (or is not there and its folder can take it).
bool MayWrite(const std::string& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), F_OK, AT_EACCESS) != 0 ||
           ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}
std::uint32_t UnwritableError(const std::string& path) {
    const std::string folder = fs::path(path).parent_path().string();
    const bool fileOk = MayWrite(path);
    if (fileOk && MayWrite(folder)) return 0;
    plat::SetLastError(plat::ERROR_ACCESS_DENIED);
    return FileError(fileOk ? folder : path, "cannot be written");
}

// A text as a store value: as it is when it reads back so, else escaped (plat/profile.h), so
// that a path with a line break or blanks at its end round-trips.
std::string StoreValue(const std::string& text) {
    const bool plain = !plat::HasLineBreak(text) && !plat::IsEscapedText(text) &&
                       (text.empty() || (text.front() != ' ' && text.front() != '\t' &&
                                         text.back() != ' ' && text.back() != '\t')) &&
                       !(text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
                         text.back() == text.front());
    return plain ? text : plat::EscapeText(text);
}

std::string ReadStoreValue(const plat::ProfileSnapshot& store, const std::string& section,
                           const std::string& key) {
    const std::string stored = store.Value(section, key, "");
    const auto text = plat::IsEscapedText(stored) ? plat::UnescapeText(stored) : std::nullopt;
    return text ? *text : stored;
}

// The absolute Linux path of a Windows-style path.
std::string FullPath(const std::string& path) {
    fs::path p(plat::NativePath(path));
    if (p.is_relative()) {
        std::error_code ec;
        p = fs::current_path(ec) / p;
    }
    return p.lexically_normal().string();
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Deletes a store file; one already gone counts as deleted.
bool Remove(const std::string& path) {
    plat::SetLastError(plat::ERROR_SUCCESS);
    return plat::DeleteFile(path.c_str()) || plat::GetLastError() == plat::ERROR_FILE_NOT_FOUND;
}

// The whole text of a regular file. Opened without blocking and checked before reading, so that
// a FIFO or a device at the name is refused at once (ERROR_ACCESS_DENIED) rather than waited on.
std::optional<std::string> ReadText(const std::string& path) {
    const int fd = plat::OpenFileToRead(path);
    if (fd < 0) return std::nullopt;
    std::string text;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            plat::SetLastError(plat::ERROR_ACCESS_DENIED);
            return std::nullopt;
        }
        text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = s.find(sep, start);
        std::string part =
            s.substr(start, at == std::string::npos ? std::string::npos : at - start);
        if (!part.empty()) parts.push_back(std::move(part));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

std::string Join(const std::vector<std::string>& parts, char sep) {
    std::string s;
    for (const auto& p : parts) {
        if (!s.empty()) s += sep;
        s += p;
    }
    return s;
}

// A package file name, from an INF or a record, is a plain name of a file inside a folder: not
// empty, without a folder separator, drive colon or the record's separator '|', not "." or "..".
bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("\\/:|") == std::string::npos;
}

// In the package's folder a name must also not be a link that leads out of it: the store reads
// the files there. (In the store's drivers folder a link at the name is replaced by the copy.)
bool IsPlainNameIn(const std::string& folder, const std::string& name) {
    if (!IsPlainName(name)) return false;
    std::error_code ec;
    const fs::path dir = fs::weakly_canonical(fs::path(folder), ec);
    if (ec) return false;
    const fs::path file = fs::weakly_canonical(dir / plat::NativePath(name), ec);
    return !ec && file.parent_path() == dir;
}

// The numbers of the store's records ("oemN.inf" sections).
std::optional<unsigned> RecordNumber(const std::string& name) {
    const std::string n = Lower(name);
    if (n.size() < 8 || n.compare(0, 3, "oem") != 0 || n.compare(n.size() - 4, 4, ".inf") != 0)
        return std::nullopt;
    const std::string digits = n.substr(3, n.size() - 7);
    if (digits.empty() || digits.size() > 6 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return static_cast<unsigned>(std::stoul(digits));
}

std::vector<std::string> Records(const plat::ProfileSnapshot& store) {
    std::vector<std::string> names;
    for (const auto& s : store.Sections())
        if (RecordNumber(s)) names.push_back(s);
    return names;
}

// The call being made, and the change of driverstore.ini that counts it in [Calls].
struct CallInfo {
    const char* entry;
    const char* infPath;
    std::uint32_t flags;
};

plat::ProfileChange CountCall(const CallInfo& call, std::uint32_t result) {
    const auto count = plat::ListProfileKeys(StoreFile(), "Calls").size();
    const std::string line = std::string(call.entry) + "|" + (call.infPath ? call.infPath : "") +
                             "|" + Hex(call.flags) + "|" + Hex(result);
    return {
        plat::ProfileChange::Kind::Set, "Calls", {{std::to_string(count + 1), StoreValue(line)}}};
}

// A call's result, whether its own last write already counted it, and whether driverstore.ini
// could not be written (then the count is not tried again: its error is logged once).
struct Outcome {
    std::uint32_t result;
    bool counted = false;
    bool storeUnwritable = false;
};

// A call refused before it changed anything, for a path of the store that it cannot use: not
// counted either, so that driverstore.ini stays as it was.
Outcome Refused(std::uint32_t result) { return {result, true}; }

Outcome StoreUnwritable() { return {FileError(StoreFile(), "cannot be written"), false, true}; }

std::optional<std::uint32_t> Injected(const plat::ProfileSnapshot& store, const char* entry) {
    const std::string v = store.Value("Inject", entry, "");
    if (v.empty()) return std::nullopt;
    return static_cast<std::uint32_t>(std::strtoul(v.c_str(), nullptr, 0));
}

// Whether a device of devices.ini has a hardware id that the INF text contains; nullopt (the
// error logged) when devices.ini is there but cannot be read.
std::optional<bool> DevicePresentFor(const std::string& infText) {
    const plat::ProfileSnapshot devices(DevicesFile());
    if (!devices.Readable()) {
        plat::SetLastError(plat::ERROR_ACCESS_DENIED);
        FileError(DevicesFile(), "cannot be read");
        return std::nullopt;
    }
    const std::string text = Lower(infText);
    for (const auto& section : devices.Sections()) {
        for (const auto& id : Split(devices.Value(section, "HardwareID", ""), '|'))
            if (text.find(Lower(id)) != std::string::npos) return true;
    }
    return false;
}

// The setup class key of a package, and how it was before the install wrote it, so that a
// failed install can put it back.
class ClassKey {
public:
    // The GUID in its one form (plat::GuidText), so that the key has one name however the INF
    // spelled it.
    explicit ClassKey(const std::string& classGuid)
        : m_key(kClassRoot + classGuid), m_subkey(m_key + "\\0000") {}

    // Notes how the key is before the install writes it.
    void Capture() {
        m_keyExisted = Exists(m_key);
        m_subkeyExisted = m_keyExisted && Exists(m_subkey);
        m_desc = m_subkeyExisted ? Desc() : std::nullopt;
        m_captured = true;
    }
    // How the key was, as the install's journal keeps it: "none" (no key), "key" (without the
    // subkey 0000), "subkey" (0000 without DriverDesc) or "desc" (with it, in the entry
    // ClassKeyDesc), so that the next call can put it back after a kill.
    Entries JournalEntries() const {
        if (!m_keyExisted) return {{"ClassKey", "none"}};
        if (!m_subkeyExisted) return {{"ClassKey", "key"}};
        if (!m_desc) return {{"ClassKey", "subkey"}};
        return {{"ClassKey", "desc"}, {"ClassKeyDesc", StoreValue(*m_desc)}};
    }
    static bool IsJournalState(const std::string& state) {
        return state == "none" || state == "key" || state == "subkey" || state == "desc";
    }
    // Takes the key back to the state a journal kept (JournalEntries); false when it names none.
    bool Restore(const std::string& state, const std::string& desc) {
        if (!IsJournalState(state)) return false;
        m_keyExisted = state != "none";
        m_subkeyExisted = state == "subkey" || state == "desc";
        m_desc = state == "desc" ? std::optional<std::string>(desc) : std::nullopt;
        m_captured = true;
        m_written = true;
        Undo();
        return true;
    }

    std::uint32_t Write(const std::string& driverDesc) {
        if (!m_captured) Capture();
        plat::HKEY key = 0;
        plat::LONG e = plat::RegCreateKeyEx(plat::HKEY_LOCAL_MACHINE, m_subkey.c_str(),
                                            plat::KEY_ALL_ACCESS, &key, nullptr);
        if (e == 0) {
            m_written = true;
            e = ClassKeyFails()
                    ? static_cast<plat::LONG>(plat::ERROR_ACCESS_DENIED)
                    : plat::RegSetValueEx(key, "DriverDesc", plat::REG_SZ, driverDesc.c_str(),
                                          static_cast<std::uint32_t>(driverDesc.size() + 1));
            plat::RegCloseKey(key);
        }
        if (e != 0) {
            Undo();
            plat::SetLastError(static_cast<std::uint32_t>(e));
            FileError(HiveFile(), "cannot be written");
        }
        return static_cast<std::uint32_t>(e);
    }

    // Takes back what Write changed: the keys it created, or the description it replaced.
    void Undo() {
        if (!m_written) return;
        m_written = false;
        if (!m_subkeyExisted) {
            plat::RegDeleteKey(plat::HKEY_LOCAL_MACHINE, m_subkey.c_str());
            if (!m_keyExisted) plat::RegDeleteKey(plat::HKEY_LOCAL_MACHINE, m_key.c_str());
        } else if (m_desc) {
            plat::HKEY key = 0;
            if (plat::RegOpenKeyEx(plat::HKEY_LOCAL_MACHINE, m_subkey.c_str(), plat::KEY_ALL_ACCESS,
                                   &key) != 0)
                return;
            plat::RegSetValueEx(key, "DriverDesc", plat::REG_SZ, m_desc->c_str(),
                                static_cast<std::uint32_t>(m_desc->size() + 1));
            plat::RegCloseKey(key);
        }
    }

private:
    static bool Exists(const std::string& path) {
        plat::HKEY key = 0;
        if (plat::RegOpenKeyEx(plat::HKEY_LOCAL_MACHINE, path.c_str(), plat::KEY_READ, &key) != 0)
            return false;
        plat::RegCloseKey(key);
        return true;
    }
    std::optional<std::string> Desc() const {
        plat::HKEY key = 0;
        if (plat::RegOpenKeyEx(plat::HKEY_LOCAL_MACHINE, m_subkey.c_str(), plat::KEY_READ, &key) !=
            0)
            return std::nullopt;
        std::uint32_t size = 0;
        std::optional<std::string> desc;
        if (plat::RegQueryValueEx(key, "DriverDesc", nullptr, nullptr, &size) == 0) {
            std::string text(size, '\0');
            if (plat::RegQueryValueEx(key, "DriverDesc", nullptr, text.data(), &size) == 0)
                desc = text.c_str();
        }
        plat::RegCloseKey(key);
        return desc;
    }

    std::string m_key;
    std::string m_subkey;
    bool m_keyExisted = false;
    bool m_subkeyExisted = false;
    std::optional<std::string> m_desc;
    bool m_captured = false;
    bool m_written = false;
};

// The identity of a file's bytes as the journal names it: their count and a hash of them
// (64-bit FNV-1a), so that recovery acts only on the very copy the call staged or the file it
// meant to delete, also after the Windows directory was copied back from elsewhere.
std::string ContentIdentity(const std::string& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char text[48];
    std::snprintf(text, sizeof text, "%zu-%016llx", bytes.size(),
                  static_cast<unsigned long long>(hash));
    return text;
}

// A file's identity: "-" when there is no file, "?" when it is no regular file or cannot be read
// (which no journal line names).
std::string IdentityOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "-";
    if (!S_ISREG(st.st_mode)) return "?";
    const auto bytes = ReadText(path);
    return bytes ? ContentIdentity(*bytes) : "?";
}

bool IsIdentity(const std::string& id) {
    if (id == "-") return true;
    const auto dash = id.find('-');
    return dash != std::string::npos && dash > 0 && dash <= 20 && id.size() == dash + 17 &&
           id.find_first_not_of("0123456789") == dash &&
           id.find_first_not_of("0123456789abcdef", dash + 1) == std::string::npos;
}

// A copy into the store, written in full and flushed under a temporary name before the journal
// names it. A link at the target is replaced, never written through.
struct StagedCopy {
    std::string folder;  // "inf" or "drivers"
    std::string name;
    bool existed = false;  // a file was at the target before: put in place only once recorded
    bool shared = false;   // another record lists the file: put in place only once recorded
    std::string id;        // the staged file's identity
    std::unique_ptr<plat::AtomicFile> file = std::make_unique<plat::AtomicFile>();

    bool Stage(const std::string& source) {
        const std::string target = StoreFolder(folder) + "/" + name;
        existed = Exists(target);
        if (!file->Open(target, plat::AtomicFile::Link::Replace) ||
            !plat::CopyFileInto(source.c_str(), *file))
            return false;
        // On disk before the journal names it, so that the journal can always finish the copy.
        const int fd = ::open(file->TempPath().c_str(), O_RDONLY | O_CLOEXEC);
        const bool flushed = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        id = IdentityOf(file->TempPath());
        return flushed && IsIdentity(id) && id != "-";
    }
    std::string Target() const { return StoreFolder(folder) + "/" + name; }
    // A copy that replaces a file (another record's, the package's own earlier one, or one no
    // record lists) goes in place only once the install is recorded, so that a failed or killed
    // install leaves every file it found as it was.
    bool Deferred() const { return shared || existed; }
    // The journal's line: what is done to the target, its folder, its name, the temporary file
    // and its identity.
    std::string JournalLine() const {
        return std::string(shared    ? "share"
                           : existed ? "replace"
                                     : "new") +
               "|" + folder + "|" + name + "|" + fs::path(file->TempPath()).filename().string() +
               "|" + id;
    }
};

// The journal's file lines ("File1", "File2", ...): action, folder, name, temporary file (staged
// copies only) and the identity of the file the action concerns (the staged copy's, or the
// deleted file's as it was when the journal was written).
struct JournalFile {
    std::string action;  // "new", "replace", "share" or "delete"
    std::string folder;
    std::string name;
    std::string temp;
    std::string id;
    std::string Target() const { return StoreFolder(folder) + "/" + name; }
    std::string TempPath() const {
        return temp.empty() ? std::string() : StoreFolder(folder) + "/" + temp;
    }
    std::string Line() const {
        return action + "|" + folder + "|" + name + "|" + (temp.empty() ? "" : temp + "|") + id;
    }
};

plat::ProfileChange DropJournal() { return {plat::ProfileChange::Kind::Delete, kJournal, {}}; }

// Whether a file of the INF folder is the copy of a record: its name is the record's, exactly
// (the folder tells names apart by their case, as the store names its copies).
bool IsRecordCopy(const plat::ProfileSnapshot& store, const std::string& name) {
    const auto records = Records(store);
    return std::find(records.begin(), records.end(), name) != records.end();
}

// The names in the drivers folder of the files that the records other than `except` list: a
// record's names as the folder holds them, compared exactly, since the folder tells apart names
// that differ only in case.
std::unordered_set<std::string> FilesOfOtherRecords(const plat::ProfileSnapshot& store,
                                                    const std::string& except) {
    std::unordered_set<std::string> names;
    for (const auto& r : Records(store)) {
        if (r == except) continue;
        for (const auto& f : Split(store.Value(r, "Files", ""), '|'))
            names.insert(plat::NativePath(f));
    }
    return names;
}

// The files of a record's list in the drivers folder that no other record lists and that are
// not kept (names compared as the folder holds them), each with its identity now. A name that
// is not plain (a hand-edited record) is skipped.
std::vector<JournalFile> DriverFilesToDelete(const plat::ProfileSnapshot& store,
                                             const std::string& record,
                                             const std::vector<std::string>& kept) {
    std::vector<JournalFile> deletes;
    if (!plat::IsFolderInside(WinDir(), DriversFolder())) return deletes;
    auto others = FilesOfOtherRecords(store, record);
    for (const auto& k : kept) others.insert(plat::NativePath(k));
    for (const auto& f : Split(store.Value(record, "Files", ""), '|')) {
        if (!IsPlainName(f) || others.count(plat::NativePath(f)) != 0) continue;
        JournalFile d{"delete", "drivers", plat::NativePath(f), {}, {}};
        d.id = IdentityOf(d.Target());
        deletes.push_back(std::move(d));
    }
    return deletes;
}

// A journal: its kind, its record, its other entries and its file lines.
plat::ProfileChange JournalChange(const char* kind, const std::string& record,
                                  const Entries& entries, const std::vector<std::string>& lines) {
    Entries journal = {{"Kind", kind}, {"Record", record}};
    journal.insert(journal.end(), entries.begin(), entries.end());
    for (std::size_t i = 0; i < lines.size(); ++i)
        journal.emplace_back("File" + std::to_string(i + 1), lines[i]);
    return {plat::ProfileChange::Kind::Replace, kJournal, journal};
}

// The journal written with an install's record when something is left to do once the record is
// there: the copies of the files other records list too put in place, then the files the
// record's former list (`former`, the entry Files) held and its new one does not deleted.
plat::ProfileChange FinishJournal(const std::string& record, const std::string& former,
                                  const std::vector<JournalFile>& lines) {
    std::vector<std::string> text;
    for (const auto& l : lines) text.push_back(l.Line());
    return JournalChange("Finish", record, {{"Files", former}}, text);
}

// Deletes the files that a journal names, then makes the last changes (the journal dropped, the
// call counted) in one write. A file that cannot go stays in the journal: the next call tries
// again.
std::uint32_t DeleteJournalFiles(const std::vector<JournalFile>& deletes,
                                 const std::vector<plat::ProfileChange>& last) {
    for (const auto& f : deletes) {
        if (!Remove(f.Target())) return FileError(f.Target(), "cannot be deleted");
        Step();
    }
    if (!plat::WriteProfileSections(StoreFile(), last))
        return FileError(StoreFile(), "cannot be written");
    Step();
    return 0;
}

// A call under way, as the store writes it in [Transaction].
struct Journal {
    std::string kind;    // "Install", "Finish" or "Uninstall"
    std::string record;  // the record's section, "oemN.inf"
    std::vector<JournalFile> files;
};

// Whether a list of a record names the file of the drivers folder, as the folder holds it.
bool Lists(const std::vector<std::string>& list, const std::string& name) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& entry) { return plat::NativePath(entry) == name; });
}

// The journal when it is one that this store writes, else nullopt. Every kind names its record
// and carries its list of files (Files); each line names one file of the store's folders by a
// plain name, with its identity.
//  - "Install": the record's entries (a class key description when it had a device) and one
//    line per staged copy: the driver files of its list in their order, then the INF copy
//    under the record's name. A file that another record lists is "share"d (put in place only
//    once the record is written), the others are "new" or "replace"; each temporary file has
//    the name the store's writer gives a temporary of that target. A record of that name
//    already there is of the same source.
//  - "Finish" (written with the record, which is there): the shared copies of its list, then
//    the driver files its former list (Files) held that neither it nor another record lists.
//  - "Uninstall" (the record gone with its write): the removed record's entries, its INF copy,
//    then the driver files of its list that no other record lists.
// No line names a file that a record other than the journal's own lists, but for a shared
// copy, nor a temporary file of another record's file.
std::optional<Journal> ParseJournal(const plat::ProfileSnapshot& store) {
    Journal j;
    j.kind = store.Value(kJournal, "Kind", "");
    j.record = store.Value(kJournal, "Record", "");
    const bool install = j.kind == "Install";
    const bool finish = j.kind == "Finish";
    if ((!install && !finish && j.kind != "Uninstall") || !RecordNumber(j.record))
        return std::nullopt;
    std::vector<std::string> named = {"kind", "record", "files"};
    if (!finish) named.insert(named.end(), {"source", "classguid", "flags"});
    if (install) named.insert(named.end(), {"desc", "classkey", "classkeydesc"});
    for (const auto& key : store.Keys(kJournal)) {
        const std::string k = Lower(key);
        if (k == "file" + std::to_string(j.files.size() + 1)) {
            const auto parts = Split(store.Value(kJournal, key, ""), '|');
            if (parts.size() < 4) return std::nullopt;
            const std::string& action = parts[0];
            const bool staged = action == "new" || action == "replace" || action == "share";
            const bool fits = staged ? parts.size() == 5 && (install || (finish && action != "new"))
                                     : parts.size() == 4 && action == "delete" && !install;
            if (!fits || (parts[1] != "inf" && parts[1] != "drivers") || !IsPlainName(parts[2]) ||
                !IsIdentity(parts.back()) ||
                (staged && (parts.back() == "-" || !plat::IsTemporaryNameFor(parts[3], parts[2]))))
                return std::nullopt;
            j.files.push_back(
                {action, parts[1], parts[2], staged ? parts[3] : std::string(), parts.back()});
        } else if (std::find(named.begin(), named.end(), k) == named.end()) {
            return std::nullopt;
        }
    }
    if (j.files.empty() || !store.HasKey(kJournal, "Files")) return std::nullopt;
    for (const char* key : {"Source", "ClassGuid", "Flags"})
        if (!finish && !store.HasKey(kJournal, key)) return std::nullopt;
    const bool recorded = store.HasSection(j.record);
    const auto listed = Split(store.Value(kJournal, "Files", ""), '|');
    const auto othersFiles = FilesOfOtherRecords(store, j.record);
    const auto othersFile = [&](const std::string& folder, const std::string& name) {
        return folder == "inf" ? name != j.record && IsRecordCopy(store, name)
                               : othersFiles.count(name) != 0;
    };
    for (const auto& f : j.files) {
        const bool shared = f.action == "share";
        if ((shared && (f.folder != "drivers" || !othersFile(f.folder, f.name))) ||
            (!shared && othersFile(f.folder, f.name)) ||
            (!f.temp.empty() && othersFile(f.folder, f.temp)))
            return std::nullopt;
    }
    if (install) {
        // The class key's state before the install, with its description (kept when the
        // install had a device for the package, which is when it writes the key).
        const bool keyState = store.HasKey(kJournal, "ClassKey");
        if ((keyState && (!store.HasKey(kJournal, "Desc") ||
                          !ClassKey::IsJournalState(store.Value(kJournal, "ClassKey", "")))) ||
            store.HasKey(kJournal, "ClassKeyDesc") !=
                (store.Value(kJournal, "ClassKey", "") == "desc"))
            return std::nullopt;
        // The class key's GUID, in a form the store writes it in.
        if (!plat::GuidText(store.Value(kJournal, "ClassGuid", "")) ||
            ReadStoreValue(store, kJournal, "Source").empty() ||
            listed.size() + 1 != j.files.size())
            return std::nullopt;
        // The lines follow the list, then the INF copy.
        for (std::size_t i = 0; i < listed.size(); ++i)
            if (!IsPlainName(listed[i]) || j.files[i].folder != "drivers" ||
                j.files[i].name != plat::NativePath(listed[i]))
                return std::nullopt;
        const JournalFile& copy = j.files.back();
        if (copy.folder != "inf" || copy.action == "share" || copy.name != j.record)
            return std::nullopt;
        if (recorded &&
            ReadStoreValue(store, j.record, "Source") != ReadStoreValue(store, kJournal, "Source"))
            return std::nullopt;
        return j;
    }
    if (finish) {
        // The record came with the journal: the copies of its files that replace files (the INF
        // copy's included), and files only its former list held.
        if (!recorded) return std::nullopt;
        const auto own = Split(store.Value(j.record, "Files", ""), '|');
        for (const auto& f : j.files) {
            const bool infCopy = f.folder == "inf";
            const bool fits = f.action == "share" ? !infCopy && Lists(own, f.name)
                              : f.action == "replace"
                                  ? (infCopy ? f.name == j.record : Lists(own, f.name))
                                  : !infCopy && Lists(listed, f.name) && !Lists(own, f.name);
            if (!fits) return std::nullopt;
        }
        return j;
    }
    // The uninstalled record went with the journal's write: its INF copy, then files of its list.
    if (recorded || j.files.front().folder != "inf" || j.files.front().name != j.record)
        return std::nullopt;
    for (std::size_t i = 1; i < j.files.size(); ++i)
        if (j.files[i].folder != "drivers" || !Lists(listed, j.files[i].name)) return std::nullopt;
    return j;
}

// What a file of the store's folders is: there or not, its kind, links and identity.
struct FileState {
    bool there = false;
    bool regular = false;
    bool oneLink = false;
    std::string id = "-";
    explicit FileState(const std::string& path) {
        struct stat st {};
        if (path.empty() || ::lstat(path.c_str(), &st) != 0) return;
        there = true;
        regular = S_ISREG(st.st_mode);
        oneLink = st.st_nlink == 1;
        id = IdentityOf(path);
    }
};

// What in the store's folders keeps a journal from being finished or taken back: a file it
// names that is a link or no regular file; a temporary file that is not the copy the store
// staged (another file, one with other links, one whose writer still runs); a file to delete,
// or the target of a new copy, that is not the one the journal means; a replaced file that is
// neither in place nor staged. Empty when there is nothing.
std::string JournalFault(const Journal& journal) {
    for (const auto& f : journal.files) {
        const std::string target = f.Target();
        const std::string temp = f.TempPath();
        const FileState t(target);
        const FileState staged(temp);
        if (t.there && !t.regular) return target + " is no regular file";
        if (staged.there) {
            if (!staged.regular) return temp + " is no regular file";
            if (!staged.oneLink) return temp + " has other links";
            if (staged.id != f.id) return temp + " is not the copy the store staged";
            if (!plat::IsStaleTemporaryName(f.temp))
                return temp + " is a temporary file of a writer that still runs";
        }
        const bool mine = t.there && t.id == f.id;
        if (f.action == "delete" && t.there && !mine)
            return target + " is not the file the call meant to delete";
        if (f.action == "new" && t.there && !mine)
            return target + " was not made by the call that names it new";
        // (Once recorded, a replacing copy that is gone leaves the file it was to replace.)
        if (f.action == "replace" && journal.kind == "Install" && !staged.there && !mine)
            return "the replaced " + target + " is neither in place nor staged";
    }
    return {};
}

// Puts a staged copy in place: with the bits of the file it replaces, if any.
bool PutInPlace(const std::string& temp, const std::string& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::chmod(temp.c_str(), st.st_mode & 07777);
    return ::rename(temp.c_str(), target.c_str()) == 0;
}

// Finishes a "Finish" journal: the staged copies that replace files go in place (one whose copy
// is gone leaves the file as it is), the files of the former list go, and the journal is
// dropped.
std::uint32_t FinishRecorded(const Journal& journal) {
    std::vector<JournalFile> deletes;
    for (const auto& f : journal.files) {
        if (f.action == "delete") {
            if (FileState(f.Target()).there) deletes.push_back(f);
            continue;
        }
        if (!FileState(f.TempPath()).there) continue;
        if (!PutInPlace(f.TempPath(), f.Target()))
            return FileError(f.Target(), "cannot be written");
        Step();
    }
    return DeleteJournalFiles(deletes, {DropJournal()});
}

// Finishes the call that a killed process left in the journal, or takes it back: an install
// killed before its record is taken back (its new files go, the class key is put back, the files
// it found were never replaced); one that was recorded puts its replacing copies in place; an
// uninstall deletes the rest of its files. Only a file that the journal's call made or meant,
// by its identity, is moved or deleted: a journal that is not one the store writes is refused
// (ERROR_INVALID_DATA, logged naming the store) and nothing is moved or deleted. Returns an
// error when the store cannot be written; `uninstalled` names the record whose removal it
// completed.
struct Recovered {
    std::uint32_t error = 0;
    std::string uninstalled;
};

Recovered Recover(const plat::ProfileSnapshot& snapshot) {
    if (!snapshot.HasSection(kJournal)) return {};
    const std::string store = StoreFile();
    // Nothing is done through a store folder that leads out of the Windows directory.
    if (const std::uint32_t e = StoreFoldersOutside()) return {e, {}};
    const auto journal = ParseJournal(snapshot);
    const std::string fault = journal ? JournalFault(*journal) : std::string();
    if (!journal || !fault.empty()) {
        plat::SetLastError(kErrorInvalidData);
        const std::string what = "holds a [Transaction] that the store did not write" +
                                 (fault.empty() ? std::string() : " (" + fault + ")") +
                                 "; nothing is moved or deleted";
        return {FileError(store, what.c_str()), {}};
    }
    const auto& files = journal->files;
    const std::string& record = journal->record;
    if (journal->kind == "Finish") return {FinishRecorded(*journal), {}};
    Recovered done;
    if (journal->kind == "Uninstall") {
        for (const auto& f : files) {
            if (!Remove(f.Target())) return {FileError(f.Target(), "cannot be deleted"), {}};
            Step();
        }
        done.uninstalled = record;
    } else {
        // An install killed before its record is taken back: its copies that replace files were
        // never put in place, so every file it found is as it was. Only a journal in which a
        // replaced file already holds its copy (an earlier store put such copies in place before
        // the record) is finished, when each copy is staged or in place, as that store did.
        const bool replacedAlready =
            std::any_of(files.begin(), files.end(), [](const JournalFile& f) {
                const FileState target(f.Target());
                return f.action == "replace" && !FileState(f.TempPath()).there && target.there &&
                       target.id == f.id;
            });
        const bool complete =
            replacedAlready && std::all_of(files.begin(), files.end(), [](const JournalFile& f) {
                const FileState staged(f.TempPath());
                const FileState target(f.Target());
                return f.action == "share" ? staged.there && target.regular
                                           : staged.there || (target.there && target.id == f.id);
            });
        bool finished = complete;
        std::vector<JournalFile> shared;
        for (const auto& f : files) {
            if (!complete) break;
            if (f.action == "share") {
                shared.push_back(f);
            } else if (FileState(f.TempPath()).there) {
                finished = PutInPlace(f.TempPath(), f.Target()) && finished;
                Step();
            }
        }
        // The class key, when the install had a device for the package.
        if (finished && snapshot.HasKey(kJournal, "Desc")) {
            finished = ClassKey(*plat::GuidText(snapshot.Value(kJournal, "ClassGuid", "")))
                           .Write(ReadStoreValue(snapshot, kJournal, "Desc")) == 0;
            Step();
        }
        if (finished) {
            // As the install would have: the record, then its shared copies, and the files an
            // earlier record of the source listed that this one does not go.
            auto rest = shared;
            const auto dropped = DriverFilesToDelete(
                snapshot, record, Split(snapshot.Value(kJournal, "Files", ""), '|'));
            rest.insert(rest.end(), dropped.begin(), dropped.end());
            Entries entries;
            for (const char* key : {"Source", "ClassGuid", "Files", "Flags"})
                entries.emplace_back(key, snapshot.Value(kJournal, key, ""));
            const Journal finish{"Finish", record, rest};
            if (!plat::WriteProfileSections(
                    store, {{plat::ProfileChange::Kind::Replace, record, entries},
                            rest.empty() ? DropJournal()
                                         : FinishJournal(
                                               record, snapshot.Value(record, "Files", ""), rest)}))
                return {FileError(store, "cannot be written"), {}};
            Step();
            if (rest.empty()) return {};
            return {FinishRecorded(finish), {}};
        }
        // Taken back: the new files the call put in place and their staged copies go, the class
        // key goes back to the state the journal kept; the files it found stay as they are. The
        // copies staged to replace files stay until the journal is dropped (the sweep of dead
        // writers' files takes them), so that a kill meanwhile leaves a journal that names them.
        for (const auto& f : files) {
            if (f.action != "new") continue;
            Remove(f.TempPath());
            const FileState target(f.Target());
            if (f.action == "new" && target.there && target.id == f.id && !Remove(f.Target()))
                return {FileError(f.Target(), "cannot be deleted"), {}};
            Step();
        }
        if (snapshot.HasKey(kJournal, "ClassKey") &&
            ClassKey(snapshot.Value(kJournal, "ClassGuid", ""))
                .Restore(snapshot.Value(kJournal, "ClassKey", ""),
                         ReadStoreValue(snapshot, kJournal, "ClassKeyDesc")))
            Step();
    }
    if (!plat::WriteProfileSections(store, {DropJournal()}))
        return {FileError(store, "cannot be written"), {}};
    Step();
    return done;
}

// Takes back an install that failed before its record was written: the new copies already in
// place go, the class key is put back and the journal dropped; the copies that replace files
// were not put in place and are removed by their writers, so that every file the install found
// stays as it was. When the journal cannot be dropped, those copies stay staged as it names
// them, for the next call (of another process) to take it back.
void TakeBack(const std::vector<StagedCopy>& copies, std::size_t committed, ClassKey& classKey) {
    for (std::size_t j = 0; j < committed; ++j)
        if (!copies[j].Deferred()) ::unlink(copies[j].Target().c_str());
    classKey.Undo();
    const std::vector<plat::ProfileChange> drop = {DropJournal()};
    if (!StoreWritesFail() && plat::WriteProfileSections(StoreFile(), drop)) return;
    for (const auto& copy : copies)
        if (copy.Deferred()) copy.file->Keep();
}

// Installs under the store's lock (see the entry points). The copies are staged, the journal
// names them, the record and the class key as it was, the class key is written, the new files
// are put in place and the record goes in with the call counted, in one write; then the copies
// that replace files (another record's, the package's earlier ones, files no record lists)
// replace them and the files the record no longer lists go, under a "Finish" journal written
// with the record. A kill before the record leaves the package unrecorded with the journal,
// which the next call takes back; after it, recorded with the rest to finish. A failure before
// the record takes back the steps before it: nothing of a failed install stays and every file
// it found is as it was.
Outcome Install(const CallInfo& call) {
    if (!call.infPath || !*call.infPath) return {plat::ERROR_FILE_NOT_FOUND};
    const std::string inf = FullPath(call.infPath);
    if (!IsRegularFile(inf)) return {plat::ERROR_FILE_NOT_FOUND};
    const auto text = ReadText(inf);
    if (!text) return {FileError(inf, "cannot be read")};
    const plat::ProfileSnapshot infIni(inf);
    const std::string classLine = infIni.Value("Version", "ClassGuid", "");
    if (classLine.empty()) return {kErrorInvalidName};
    // The class GUID in its one form wherever the store writes it (the record, the journal, the
    // class key's name); a value that is no GUID, which would name another key than the one the
    // class is looked up by, is refused naming its line. A comment may follow the value.
    const auto classGuid = plat::GuidText(classLine.substr(0, classLine.find(';')));
    if (!classGuid) {
        LogError(kErrorInvalidName, inf + ": the line \"ClassGuid=" + classLine +
                                        "\" of [Version] holds no class GUID");
        return {kErrorInvalidName};
    }
    const std::string folder = fs::path(inf).parent_path().string();
    const auto files = infIni.Keys("SourceDisksFiles");
    // Names that are not plain files of the package: not valid.
    if (!std::all_of(files.begin(), files.end(),
                     [&](const std::string& n) { return IsPlainNameIn(folder, n); }))
        return {kErrorInvalidName};
    for (const auto& f : files)
        if (!IsRegularFile(folder + "/" + plat::NativePath(f))) return {DIFX_ERROR_MISSING_FILE};
    const auto device = DevicePresentFor(*text);
    if (!device) return {LastErrorOr(plat::ERROR_ACCESS_DENIED)};

    // The record of the same source keeps its number; else the lowest number that neither a
    // record nor a file in the INF folder takes.
    const std::string store = StoreFile();
    const plat::ProfileSnapshot snapshot(store);
    std::optional<unsigned> number;
    std::unordered_set<unsigned> taken;
    for (const auto& r : Records(snapshot)) {
        taken.insert(*RecordNumber(r));
        if (ReadStoreValue(snapshot, r, "Source") == inf) number = RecordNumber(r);
    }
    for (const auto& f : plat::FindFileNames(InfFolder() + "/oem*.inf"))
        if (const auto n = RecordNumber(f)) taken.insert(*n);
    for (unsigned n = 0; !number; ++n)
        if (taken.count(n) == 0) number = n;
    const std::string name = "oem" + std::to_string(*number) + ".inf";

    for (const std::string& dir : {InfFolder(), DriversFolder()}) {
        plat::SetLastError(plat::ERROR_SUCCESS);
        if (!plat::MakeSureDirectoryPathExists((dir + "/").c_str()))
            return {FileError(dir, "cannot be created")};
    }
    // Store folders that lead out of the Windows directory are not written through, and no
    // copy replaces a link, a folder or a file the store cannot write.
    if (const std::uint32_t e = StoreFoldersOutside()) return Refused(e);
    std::vector<std::pair<std::string, bool>> targets = {{InfFolder() + "/" + name, false}};
    for (const auto& f : files)
        targets.emplace_back(DriversFolder() + "/" + plat::NativePath(f), false);
    if (const std::uint32_t e = FirstFault(targets, true)) return Refused(e);

    // A driver file that another record lists too is staged with the rest but put in place only
    // once this record is written: until then the other record's file stays as it was.
    const auto othersFiles = FilesOfOtherRecords(snapshot, name);
    std::vector<StagedCopy> copies(files.size() + 1);
    for (std::size_t i = 0; i <= files.size(); ++i) {
        const bool isInf = i == files.size();
        copies[i].folder = isInf ? "inf" : "drivers";
        copies[i].name = isInf ? name : plat::NativePath(files[i]);
        copies[i].shared = !isInf && othersFiles.count(copies[i].name) != 0;
        plat::SetLastError(plat::ERROR_SUCCESS);
        if (FailsNow() || !copies[i].Stage(isInf ? inf : folder + "/" + copies[i].name))
            return {FileError(copies[i].Target(), "cannot be written")};
        Step();
    }

    const std::string desc = infIni.Value("Strings", "DeviceDesc", "");
    const Entries record = {{"Source", StoreValue(inf)},
                            {"ClassGuid", *classGuid},
                            {"Files", Join(files, '|')},
                            {"Flags", Hex(call.flags)}};
    Entries entries = record;
    ClassKey classKey(*classGuid);
    if (*device) {
        // The class key as it is, for the next call to put back should this one be killed.
        classKey.Capture();
        entries.emplace_back("Desc", StoreValue(desc));
        const Entries before = classKey.JournalEntries();
        entries.insert(entries.end(), before.begin(), before.end());
    }
    std::vector<std::string> lines;
    for (const auto& copy : copies) lines.push_back(copy.JournalLine());
    const std::vector<plat::ProfileChange> journal = {
        JournalChange("Install", name, entries, lines)};
    if (FailsNow() || !plat::WriteProfileSections(store, journal)) return StoreUnwritable();
    Step();

    if (*device) {
        if (const std::uint32_t e =
                FailsNow() ? FileError(HiveFile(), "cannot be written") : classKey.Write(desc)) {
            TakeBack(copies, 0, classKey);
            return {e};
        }
        Step();
    }
    for (std::size_t i = 0; i < copies.size(); ++i) {
        if (copies[i].Deferred()) continue;
        plat::SetLastError(plat::ERROR_SUCCESS);
        if (FailsNow() || !copies[i].file->Commit()) {
            const std::uint32_t e = FileError(copies[i].Target(), "cannot be written");
            TakeBack(copies, i, classKey);
            return {e};
        }
        Step();
    }
    // With the record: what is left to do once it is there, the copies that replace files and
    // the files that an earlier install of this source listed and this one does not.
    std::vector<JournalFile> rest;
    for (const auto& copy : copies)
        if (copy.Deferred())
            rest.push_back({copy.shared ? "share" : "replace", copy.folder, copy.name,
                            fs::path(copy.file->TempPath()).filename().string(), copy.id});
    const auto dropped = DriverFilesToDelete(snapshot, name, files);
    rest.insert(rest.end(), dropped.begin(), dropped.end());
    const std::uint32_t result = *device ? 0 : DIFX_ERROR_NO_SUCH_DEVINST;
    const std::vector<plat::ProfileChange> recorded = {
        {plat::ProfileChange::Kind::Replace, name, record},
        rest.empty() ? DropJournal() : FinishJournal(name, snapshot.Value(name, "Files", ""), rest),
        CountCall(call, result)};
    if (FailsNow() || !plat::WriteProfileSections(store, recorded)) {
        const Outcome failed = StoreUnwritable();
        TakeBack(copies, copies.size(), classKey);
        return failed;
    }
    Step();
    if (rest.empty()) return {result, true};
    for (auto& copy : copies) {
        if (!copy.Deferred()) continue;
        plat::SetLastError(plat::ERROR_SUCCESS);
        if (!copy.file->Commit()) return {FileError(copy.Target(), "cannot be written"), true};
        Step();
    }
    if (const std::uint32_t e = DeleteJournalFiles(dropped, {DropJournal()})) return {e, true};
    return {result, true};
}

// Uninstalls under the store's lock: the record goes with the journal naming the files to
// delete (and carrying the record), in one write; then the files go, and the journal is
// dropped with the call counted. A kill leaves the package unrecorded, and the next call
// deletes the rest of its files.
Outcome Uninstall(const CallInfo& call, const Recovered& recovered) {
    if (!call.infPath || !*call.infPath) return {plat::ERROR_FILE_NOT_FOUND};
    const std::string inf = FullPath(call.infPath);
    std::error_code ec;
    const bool inStoreFolder =
        fs::equivalent(fs::path(inf).parent_path(), fs::path(InfFolder()), ec) && !ec;
    const std::string name = fs::path(inf).filename().string();
    const plat::ProfileSnapshot snapshot(StoreFile());
    std::string record;
    // The copy's name is its record's exactly: a name that differs in case is another file.
    if (inStoreFolder && IsRecordCopy(snapshot, name)) record = name;
    // A record whose copy is missing can still be removed; a copy without a record cannot.
    if (record.empty()) {
        if (inStoreFolder && name == recovered.uninstalled) return {0};
        return {IsRegularFile(inf) ? DIFX_ERROR_PACKAGE_NOT_IN_STORE : plat::ERROR_FILE_NOT_FOUND};
    }
    // Nothing is removed through a store folder that leads out of the Windows directory.
    if (const std::uint32_t e = StoreFoldersOutside()) return Refused(e);
    // The devices are the uninstaller's to remove after this call: a list that cannot be read
    // or written fails the call before anything is removed.
    if (!plat::ProfileReadable(DevicesFile())) return {FileError(DevicesFile(), "cannot be read")};
    if (const std::uint32_t e = UnwritableError(DevicesFile())) return {e};

    // The package's files go unless another package lists them too.
    const std::string store = StoreFile();
    JournalFile copy{"delete", "inf", Exists(inf) ? name : record, {}, {}};
    copy.id = IdentityOf(copy.Target());
    std::vector<JournalFile> deletes = {copy};
    const auto drivers = DriverFilesToDelete(snapshot, record, {});
    deletes.insert(deletes.end(), drivers.begin(), drivers.end());
    // A link, a folder or a file that cannot go among them fails the call before anything goes.
    std::vector<std::pair<std::string, bool>> paths;
    for (const auto& f : deletes) paths.emplace_back(f.Target(), false);
    if (const std::uint32_t e = FirstFault(paths, true)) return Refused(e);
    Entries removed;
    for (const char* key : {"Source", "ClassGuid", "Files", "Flags"})
        removed.emplace_back(key, snapshot.Value(record, key, ""));
    std::vector<std::string> lines;
    for (const auto& f : deletes) lines.push_back(f.Line());
    if (!plat::WriteProfileSections(store, {{plat::ProfileChange::Kind::Delete, record, {}},
                                            JournalChange("Uninstall", record, removed, lines)}))
        return StoreUnwritable();
    Step();
    if (const std::uint32_t e = DeleteJournalFiles(deletes, {DropJournal(), CountCall(call, 0)}))
        return {e};
    return {0, true};
}

// Runs one call as a transaction under the store's lock, shared by every process and thread:
// the lock file "driverstore.lock" beside the store (the store file's own update lock is taken
// by each of its writes). A call left unfinished by a killed process is finished first, and
// temporary files that killed writers left in the store's folders are removed. The call is
// counted before the lock is given up; a count that cannot be written fails a call that
// succeeded.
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
        if (folder && MayWrite(dir)) continue;
        plat::SetLastError(plat::ERROR_ACCESS_DENIED);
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

template <typename Call>
std::uint32_t Transaction(const CallInfo& info, Call&& call) {
    plat::EnsureWindowsDirectory();
    plat::MakeSureDirectoryPathExists((WinDir() + "/").c_str());
    ResetSteps();
    plat::SetLastError(plat::ERROR_SUCCESS);
    plat::FileUpdateLock lock(WinDir() + "/driverstore");
    if (!lock.Locked()) return LockError();
    const std::string store = StoreFile();
    Recovered recovered;
    if (const std::uint32_t e =
            FinishStoppedCall(store, &recovered, std::string(info.entry) == "Uninstall"))
        return e;

    std::optional<plat::ProfileSnapshot> snapshot(std::in_place, store);
    const auto injected = Injected(*snapshot, info.entry);
    snapshot.reset();
    const Outcome out = injected ? Outcome{*injected} : call(recovered);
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
    plat::EnsureWindowsDirectory();
    ResetSteps();
    plat::SetLastError(plat::ERROR_SUCCESS);
    plat::FileUpdateLock lock(WinDir() + "/driverstore");
    if (!lock.Locked()) return LockError();
    Recovered recovered;
    return FinishStoppedCall(StoreFile(), &recovered, false);
}

}  // namespace

extern "C" {

std::uint32_t DriverPackageInstallA(const char* infPath, std::uint32_t flags,
                                    const void* /*installerInfo*/, int* needReboot) {
    if (needReboot) *needReboot = 0;
    const CallInfo call{"Install", infPath, flags};
    return Transaction(call, [&](const Recovered&) { return Install(call); });
}

std::uint32_t DriverPackageUninstallA(const char* infPath, std::uint32_t flags,
                                      const void* /*installerInfo*/, int* needReboot) {
    if (needReboot) *needReboot = 0;
    const CallInfo call{"Uninstall", infPath, flags};
    return Transaction(call, [&](const Recovered& r) { return Uninstall(call, r); });
}

std::uint32_t DIFXAPIFinishPendingCall() { return FinishPendingCall(); }

void DIFXAPISetLogCallbackA(DIFXAPILOGCALLBACK_A logCallback, void* callbackContext) {
    std::lock_guard lock(g_logMutex);
    g_logCallback = logCallback;
    g_logContext = callbackContext;
}

}  // extern "C"
