// The driver store behind DriverPackageInstallA and DriverPackageUninstallA (see difxapi.h).
#include "difxapi.h"

#include "plat/files.h"
#include "plat/folders.h"
#include "plat/profile.h"
#include "plat/registry.h"
#include "plat/win.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char kClassRoot[] = "SYSTEM\\CurrentControlSet\\Control\\Class\\";

// Calls of this process run one at a time.
std::mutex g_storeMutex;

std::string Lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool EqualNoCase(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

std::string WinDir() { return plat::GetWindowsDirectory(); }
std::string StoreFile() { return WinDir() + "/driverstore.ini"; }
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

std::optional<std::string> ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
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

void RecordCall(const char* entry, const char* infPath, std::uint32_t flags, std::uint32_t result) {
    const std::string file = StoreFile();
    const auto count = plat::ListProfileKeys(file, "Calls").size();
    const std::string line =
        std::string(entry) + "|" + (infPath ? infPath : "") + "|" + Hex(flags) + "|" + Hex(result);
    plat::EnsureWindowsDirectory();
    plat::WritePrivateProfileString("Calls", std::to_string(count + 1).c_str(), line.c_str(),
                                    file.c_str());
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

std::uint32_t WriteClassKey(const std::string& classGuid, const std::string& driverDesc) {
    const std::string guid = classGuid.front() == '{' ? classGuid : "{" + classGuid + "}";
    plat::HKEY key = 0;
    const std::string path = kClassRoot + guid + "\\0000";
    plat::LONG e = plat::RegCreateKeyEx(plat::HKEY_LOCAL_MACHINE, path.c_str(),
                                        plat::KEY_ALL_ACCESS, &key, nullptr);
    if (e != 0) return static_cast<std::uint32_t>(e);
    e = plat::RegSetValueEx(key, "DriverDesc", plat::REG_SZ, driverDesc.c_str(),
                            static_cast<std::uint32_t>(driverDesc.size() + 1));
    plat::RegCloseKey(key);
    return static_cast<std::uint32_t>(e);
}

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
    if (!AllPlainNamesIn(DriversFolder(), files)) return 123;
    for (const auto& f : files) {
        const std::string native = plat::NativePath(f);
        if (!plat::CopyFile((folder + "/" + native).c_str(),
                            (DriversFolder() + "/" + native).c_str(), false))
            return LastErrorOr(plat::ERROR_ACCESS_DENIED);
    }
    if (!plat::CopyFile(inf.c_str(), (InfFolder() + "/" + name).c_str(), false))
        return LastErrorOr(plat::ERROR_ACCESS_DENIED);
    const bool recorded =
        plat::WritePrivateProfileString(name.c_str(), "Source", inf.c_str(), store.c_str()) &&
        plat::WritePrivateProfileString(name.c_str(), "ClassGuid", classGuid.c_str(),
                                        store.c_str()) &&
        plat::WritePrivateProfileString(name.c_str(), "Files", Join(files, '|').c_str(),
                                        store.c_str()) &&
        plat::WritePrivateProfileString(name.c_str(), "Flags", Hex(flags).c_str(), store.c_str());
    if (!recorded) return LastErrorOr(plat::ERROR_ACCESS_DENIED);

    if (!DevicePresentFor(*text)) return DIFX_ERROR_NO_SUCH_DEVINST;
    return WriteClassKey(classGuid, plat::ReadProfileValue(inf, "Strings", "DeviceDesc", ""));
}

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

    // The package's files go unless another package lists them too.
    const std::string store = StoreFile();
    std::vector<std::string> shared;
    for (const auto& r : Records()) {
        if (EqualNoCase(r, record)) continue;
        for (const auto& f : Split(plat::ReadProfileValue(store, r, "Files", ""), '|'))
            shared.push_back(Lower(f));
    }
    // A name that is not plain (a hand-edited record) is skipped; the rest of the removal goes on.
    for (const auto& f : Split(plat::ReadProfileValue(store, record, "Files", ""), '|')) {
        if (!IsPlainNameIn(DriversFolder(), f)) continue;
        if (std::find(shared.begin(), shared.end(), Lower(f)) == shared.end())
            plat::DeleteFile((DriversFolder() + "/" + plat::NativePath(f)).c_str());
    }
    plat::SetLastError(plat::ERROR_SUCCESS);
    if (!plat::DeleteFile(inf.c_str())) return LastErrorOr(plat::ERROR_ACCESS_DENIED);
    if (!plat::WritePrivateProfileString(record.c_str(), nullptr, nullptr, store.c_str()))
        return LastErrorOr(plat::ERROR_ACCESS_DENIED);
    return 0;
}

}  // namespace

extern "C" {

std::uint32_t DriverPackageInstallA(const char* infPath, std::uint32_t flags,
                                    const void* /*installerInfo*/, int* needReboot) {
    std::lock_guard lock(g_storeMutex);
    if (needReboot) *needReboot = 0;
    const auto injected = Injected("Install");
    const std::uint32_t result = injected ? *injected : Install(infPath, flags);
    RecordCall("Install", infPath, flags, result);
    return result;
}

std::uint32_t DriverPackageUninstallA(const char* infPath, std::uint32_t flags,
                                      const void* /*installerInfo*/, int* needReboot) {
    std::lock_guard lock(g_storeMutex);
    if (needReboot) *needReboot = 0;
    const auto injected = Injected("Uninstall");
    const std::uint32_t result = injected ? *injected : Uninstall(infPath);
    RecordCall("Uninstall", infPath, flags, result);
    return result;
}

}  // extern "C"
