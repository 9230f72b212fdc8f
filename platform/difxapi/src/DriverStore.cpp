// The driver store behind DriverPackageInstallA and DriverPackageUninstallA (see difxapi.h).
#include "difxapi.h"

#include "plat/atomic_file.h"
#include "plat/files.h"
#include "plat/folders.h"
#include "plat/profile.h"
#include "plat/registry.h"
#include "plat/win.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char kClassRoot[] = "SYSTEM\\CurrentControlSet\\Control\\Class\\";

std::string Lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool EqualNoCase(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

std::string WinDir() { return plat::GetWindowsDirectory(); }
std::string StoreFile() { return WinDir() + "/" + DIFX_STORE_FILE; }
std::string InfFolder() { return WinDir() + "/inf"; }
std::string DriversFolder() { return WinDir() + "/system32/drivers"; }

std::string Hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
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

// The whole text of a regular file. Opened without blocking and checked before reading, so that
// a FIFO or a device at the name is refused at once (ERROR_ACCESS_DENIED) rather than waited on.
std::optional<std::string> ReadText(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        plat::SetLastError(errno == ENOENT ? plat::ERROR_FILE_NOT_FOUND
                                           : plat::ERROR_ACCESS_DENIED);
        return std::nullopt;
    }
    struct stat st {};
    std::string text;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char chunk[65536];
    while (ok) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        else text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!ok) {
        plat::SetLastError(plat::ERROR_ACCESS_DENIED);
        return std::nullopt;
    }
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

// A package file name, from an INF or a record, is a plain name of a file inside the folder:
// not empty, not absolute, without a folder separator or drive colon, not "." or "..", and not
// a link that leads out of the folder.
bool IsPlainNameIn(const std::string& folder, const std::string& name) {
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of("\\/:") != std::string::npos)
        return false;
    std::error_code ec;
    const fs::path dir = fs::weakly_canonical(fs::path(folder), ec);
    if (ec) return false;
    const fs::path file = fs::weakly_canonical(dir / plat::NativePath(name), ec);
    return !ec && file.parent_path() == dir;
}

bool AllPlainNamesIn(const std::string& folder, const std::vector<std::string>& names) {
    return std::all_of(names.begin(), names.end(),
                       [&](const std::string& n) { return IsPlainNameIn(folder, n); });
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

std::vector<std::string> Records() {
    std::vector<std::string> names;
    for (const auto& s : plat::ListProfileSections(StoreFile()))
        if (RecordNumber(s)) names.push_back(s);
    return names;
}

// Adds the call's line to [Calls], numbered after the lines there.
void RecordCall(const char* entry, const char* infPath, std::uint32_t flags, std::uint32_t result) {
    const std::string file = StoreFile();
    const auto count = plat::ListProfileKeys(file, "Calls").size();
    const std::string line =
        std::string(entry) + "|" + (infPath ? infPath : "") + "|" + Hex(flags) + "|" + Hex(result);
    plat::WritePrivateProfileString("Calls", std::to_string(count + 1).c_str(), line.c_str(),
                                    file.c_str());
}

using Record = std::vector<std::pair<std::string, std::string>>;

// The keys and values of a record as they are stored; empty when there is none.
Record ReadRecord(const std::string& name) {
    Record record;
    const std::string store = StoreFile();
    for (const auto& key : plat::ListProfileKeys(store, name))
        record.emplace_back(key, plat::ReadProfileValue(store, name, key, ""));
    return record;
}

// Puts a record back as it was before a failed call changed it (none: removed).
void RestoreRecord(const std::string& name, const Record& before) {
    const std::string store = StoreFile();
    if (before.empty())
        plat::WritePrivateProfileString(name.c_str(), nullptr, nullptr, store.c_str());
    else plat::WriteProfileSection(store, name, before);
}

std::optional<std::uint32_t> Injected(const char* entry) {
    const std::string v = plat::ReadProfileValue(StoreFile(), "Inject", entry, "");
    if (v.empty()) return std::nullopt;
    return static_cast<std::uint32_t>(std::strtoul(v.c_str(), nullptr, 0));
}

std::uint32_t LastErrorOr(std::uint32_t fallback) {
    const std::uint32_t e = plat::GetLastError();
    return e != plat::ERROR_SUCCESS ? e : fallback;
}

// True when a device of devices.ini has a hardware id that the INF text contains.
bool DevicePresentFor(const std::string& infText) {
    const std::string text = Lower(infText);
    const std::string devices = WinDir() + "/devices.ini";
    for (const auto& section : plat::ListProfileSections(devices)) {
        for (const auto& id :
             Split(plat::ReadProfileValue(devices, section, "HardwareID", ""), '|'))
            if (text.find(Lower(id)) != std::string::npos) return true;
    }
    return false;
}

// The setup class key of a package, and how it was before the install wrote it, so that a
// failed install can put it back.
class ClassKey {
public:
    explicit ClassKey(const std::string& classGuid)
        : m_key(kClassRoot + (classGuid.front() == '{' ? classGuid : "{" + classGuid + "}")),
          m_subkey(m_key + "\\0000") {}

    std::uint32_t Write(const std::string& driverDesc) {
        m_keyExisted = Exists(m_key);
        m_subkeyExisted = m_keyExisted && Exists(m_subkey);
        if (m_subkeyExisted) m_desc = Desc();
        plat::HKEY key = 0;
        plat::LONG e = plat::RegCreateKeyEx(plat::HKEY_LOCAL_MACHINE, m_subkey.c_str(),
                                            plat::KEY_ALL_ACCESS, &key, nullptr);
        if (e == 0) {
            m_written = true;
            e = plat::RegSetValueEx(key, "DriverDesc", plat::REG_SZ, driverDesc.c_str(),
                                    static_cast<std::uint32_t>(driverDesc.size() + 1));
            plat::RegCloseKey(key);
        }
        if (e != 0) Undo();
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
    bool m_written = false;
};

// A copy into the store, written in full under a temporary name before any copy of the call
// is put in place. A link at the target is replaced, never written through.
struct StagedCopy {
    std::string target;
    bool existed = false;  // a file (or link) was at the target before
    std::unique_ptr<plat::AtomicFile> file = std::make_unique<plat::AtomicFile>();

    bool Stage(const std::string& source, const std::string& to) {
        target = to;
        struct stat st {};
        existed = ::lstat(to.c_str(), &st) == 0;
        return file->Open(to, plat::AtomicFile::Link::Replace) &&
               plat::CopyFileInto(source.c_str(), *file);
    }
};

// Puts every staged copy in place; when one fails, the copies already in place that are new
// go again, so a failed install leaves nothing of its own behind.
bool CommitAll(std::vector<StagedCopy>& copies) {
    for (std::size_t i = 0; i < copies.size(); ++i) {
        if (copies[i].file->Commit()) continue;
        const std::uint32_t error = LastErrorOr(plat::ERROR_ACCESS_DENIED);
        for (std::size_t j = 0; j < i; ++j)
            if (!copies[j].existed) ::unlink(copies[j].target.c_str());
        plat::SetLastError(error);
        return false;
    }
    return true;
}

// Installs under the store's lock (see the entry points): the copies are staged, the record is
// written whole in one write, the class key follows, and the copies go into place last; a
// failure at any step takes back the steps before it, so nothing of a failed install stays.
std::uint32_t Install(const char* infPath, std::uint32_t flags) {
    if (!infPath || !*infPath) return plat::ERROR_FILE_NOT_FOUND;
    const std::string inf = FullPath(infPath);
    if (!IsRegularFile(inf)) return plat::ERROR_FILE_NOT_FOUND;
    const auto text = ReadText(inf);
    if (!text) return plat::ERROR_ACCESS_DENIED;
    const std::string classGuid = plat::ReadProfileValue(inf, "Version", "ClassGuid", "");
    if (classGuid.empty()) return 123;  // ERROR_INVALID_NAME: not a valid INF
    const std::string folder = fs::path(inf).parent_path().string();
    const auto files = plat::ListProfileKeys(inf, "SourceDisksFiles");
    if (!AllPlainNamesIn(folder, files)) return 123;  // names outside the package: not valid
    for (const auto& f : files)
        if (!IsRegularFile(folder + "/" + plat::NativePath(f))) return DIFX_ERROR_MISSING_FILE;

    // The record of the same source keeps its number; else the lowest free one.
    const std::string store = StoreFile();
    std::optional<unsigned> number;
    const auto records = Records();
    for (const auto& r : records)
        if (plat::ReadProfileValue(store, r, "Source", "") == inf) number = RecordNumber(r);
    for (unsigned n = 0; !number; ++n) {
        const std::string name = "oem" + std::to_string(n) + ".inf";
        const bool recorded =
            std::any_of(records.begin(), records.end(),
                        [&](const std::string& r) { return EqualNoCase(r, name); });
        if (!recorded && plat::FindFileNames(InfFolder() + "/" + name).empty()) number = n;
    }
    const std::string name = "oem" + std::to_string(*number) + ".inf";

    plat::SetLastError(plat::ERROR_SUCCESS);
    if (!plat::MakeSureDirectoryPathExists((InfFolder() + "/").c_str()) ||
        !plat::MakeSureDirectoryPathExists((DriversFolder() + "/").c_str()))
        return LastErrorOr(plat::ERROR_ACCESS_DENIED);
    // Store folders that lead out of the Windows directory are not written through.
    if (!plat::IsFolderInside(WinDir(), InfFolder()) ||
        !plat::IsFolderInside(WinDir(), DriversFolder()))
        return plat::ERROR_ACCESS_DENIED;
    if (!AllPlainNamesIn(DriversFolder(), files)) return 123;

    std::vector<StagedCopy> copies(files.size() + 1);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string native = plat::NativePath(files[i]);
        if (!copies[i].Stage(folder + "/" + native, DriversFolder() + "/" + native))
            return LastErrorOr(plat::ERROR_ACCESS_DENIED);
    }
    if (!copies.back().Stage(inf, InfFolder() + "/" + name))
        return LastErrorOr(plat::ERROR_ACCESS_DENIED);

    const Record before = ReadRecord(name);
    if (!plat::WriteProfileSection(store, name,
                                   {{"Source", inf},
                                    {"ClassGuid", classGuid},
                                    {"Files", Join(files, '|')},
                                    {"Flags", Hex(flags)}}))
        return LastErrorOr(plat::ERROR_ACCESS_DENIED);

    const bool device = DevicePresentFor(*text);
    ClassKey classKey(classGuid);
    if (device) {
        const std::uint32_t e =
            classKey.Write(plat::ReadProfileValue(inf, "Strings", "DeviceDesc", ""));
        if (e != 0) {
            RestoreRecord(name, before);
            return e;
        }
    }
    if (!CommitAll(copies)) {
        const std::uint32_t e = LastErrorOr(plat::ERROR_ACCESS_DENIED);
        classKey.Undo();
        RestoreRecord(name, before);
        return e;
    }
    return device ? 0 : DIFX_ERROR_NO_SUCH_DEVINST;
}

// Uninstalls under the store's lock: the store copy goes first and the record after it (the
// copy comes back when the record cannot go), then the package's files.
std::uint32_t Uninstall(const char* infPath) {
    if (!infPath || !*infPath) return plat::ERROR_FILE_NOT_FOUND;
    const std::string inf = FullPath(infPath);
    if (!IsRegularFile(inf)) return plat::ERROR_FILE_NOT_FOUND;
    std::error_code ec;
    const bool inStoreFolder =
        fs::equivalent(fs::path(inf).parent_path(), fs::path(InfFolder()), ec) && !ec;
    const std::string name = fs::path(inf).filename().string();
    std::string record;
    for (const auto& r : Records())
        if (EqualNoCase(r, name)) record = r;
    if (!inStoreFolder || record.empty()) return DIFX_ERROR_PACKAGE_NOT_IN_STORE;
    // Nothing is removed through a store folder that leads out of the Windows directory.
    if (!plat::IsFolderInside(WinDir(), InfFolder())) return plat::ERROR_ACCESS_DENIED;

    // The package's files go unless another package lists them too.
    const std::string store = StoreFile();
    std::vector<std::string> shared;
    for (const auto& r : Records()) {
        if (EqualNoCase(r, record)) continue;
        for (const auto& f : Split(plat::ReadProfileValue(store, r, "Files", ""), '|'))
            shared.push_back(Lower(f));
    }
    const auto recordFiles = Split(plat::ReadProfileValue(store, record, "Files", ""), '|');
    const auto copyText = ReadText(inf);
    if (!copyText) return LastErrorOr(plat::ERROR_ACCESS_DENIED);
    plat::SetLastError(plat::ERROR_SUCCESS);
    if (!plat::DeleteFile(inf.c_str())) return LastErrorOr(plat::ERROR_ACCESS_DENIED);
    if (!plat::WritePrivateProfileString(record.c_str(), nullptr, nullptr, store.c_str())) {
        const std::uint32_t e = LastErrorOr(plat::ERROR_ACCESS_DENIED);
        plat::AtomicFile back;
        if (back.Open(inf, plat::AtomicFile::Link::Replace) &&
            back.Write(copyText->data(), copyText->size()))
            back.Commit(true);
        return e;
    }
    if (!plat::IsFolderInside(WinDir(), DriversFolder())) return 0;
    // A name that is not plain (a hand-edited record) is skipped; the rest of the removal goes on.
    for (const auto& f : recordFiles) {
        if (!IsPlainNameIn(DriversFolder(), f)) continue;
        if (std::find(shared.begin(), shared.end(), Lower(f)) == shared.end())
            plat::DeleteFile((DriversFolder() + "/" + plat::NativePath(f)).c_str());
    }
    return 0;
}

// Runs one call as a transaction under the store's lock, shared by every process and thread:
// the lock file "driverstore.lock" beside the store (the store file's own update lock is taken
// by each of its writes). The call is counted before the lock is given up.
template <typename Call>
std::uint32_t Transaction(const char* entry, const char* infPath, std::uint32_t flags,
                          Call&& call) {
    plat::EnsureWindowsDirectory();
    plat::SetLastError(plat::ERROR_SUCCESS);
    plat::FileUpdateLock lock(WinDir() + "/driverstore");
    if (!lock.Locked()) return LastErrorOr(plat::ERROR_ACCESS_DENIED);
    const auto injected = Injected(entry);
    const std::uint32_t result = injected ? *injected : call();
    RecordCall(entry, infPath, flags, result);
    return result;
}

}  // namespace

extern "C" {

std::uint32_t DriverPackageInstallA(const char* infPath, std::uint32_t flags,
                                    const void* /*installerInfo*/, int* needReboot) {
    if (needReboot) *needReboot = 0;
    return Transaction("Install", infPath, flags, [&] { return Install(infPath, flags); });
}

std::uint32_t DriverPackageUninstallA(const char* infPath, std::uint32_t flags,
                                      const void* /*installerInfo*/, int* needReboot) {
    if (needReboot) *needReboot = 0;
    return Transaction("Uninstall", infPath, flags, [&] { return Uninstall(infPath); });
}

}  // extern "C"
