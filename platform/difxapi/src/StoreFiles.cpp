// The driver store's paths and its file helpers (see StoreFiles.h).
#include "StoreFiles.h"

#include "StoreLog.h"

#include "difxapi.h"

#include "plat/files.h"
#include "plat/folders.h"
#include "plat/profile.h"
#include "plat/registry.h"
#include "plat/win.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace difx {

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

// The first fault of the files or folders (each: path, whether a folder); 0 when none has one.
std::uint32_t FirstFault(const std::vector<std::pair<std::string, bool>>& paths, bool write) {
    for (const auto& [path, folder] : paths)
        if (const auto fault = plat::CheckSystemPath(WinDir(), path, folder, write))
            return FaultError(fault);
    return 0;
}

// The store folders where they lead out of the Windows directory (a link among them), logged
// naming them; 0 when they do not. A folder that is not there (one that a taken-back install
// made and removed) leads nowhere.
std::uint32_t StoreFoldersOutside() {
    for (const std::string& dir : {InfFolder(), DriversFolder()}) {
        struct stat st {};
        if (plat::IsFolderInside(WinDir(), dir) ||
            (::lstat(dir.c_str(), &st) != 0 && errno == ENOENT))
            continue;
        plat::SetLastError(plat::ERROR_ACCESS_DENIED);
        return FileError(dir, "leads out of the Windows directory");
    }
    return 0;
}

// A file that the call would write but may not, or a folder that cannot take it: the error
// logged with its name; 0 when it can be written (or is not there and its folder can take it).
std::uint32_t UnwritableError(const std::string& path) {
    const std::string folder = fs::path(path).parent_path().string();
    std::uint32_t e = plat::WriteDenialError(path);
    const bool fileOk = e == 0;
    if (fileOk) e = plat::WriteDenialError(folder);
    if (e == 0) return 0;
    plat::SetLastError(e);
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

// A package file name, from an INF or a record, is a plain name of a file inside a folder: not
// empty, without a folder separator, drive colon or the record's separator '|', not "." or "..".
bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("\\/:|") == std::string::npos;
}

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

}  // namespace difx
