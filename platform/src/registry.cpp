// The file-backed registry (see plat/registry.h).
#include "plat/registry.h"

#include "plat/atomic_file.h"
#include "plat/folders.h"
#include "plat/profile.h"
#include "plat_internal.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plat {
namespace {

class RegKey final : public detail::Object {
public:
    RegKey(HKEY r, std::string p, std::uint32_t a) : root(r), path(std::move(p)), access(a) {}
    HKEY root;
    std::string path;  // below the root, backslash-separated; never empty
    std::uint32_t access;
};

const char* RootName(HKEY root) {
    switch (root) {
        case HKEY_CLASSES_ROOT:
            return "HKEY_CLASSES_ROOT";
        case HKEY_CURRENT_USER:
            return "HKEY_CURRENT_USER";
        case HKEY_LOCAL_MACHINE:
            return "HKEY_LOCAL_MACHINE";
        case HKEY_USERS:
            return "HKEY_USERS";
        default:
            return nullptr;
    }
}

// The hive's file as the profile functions resolve it (a backslash separates folders), so that
// its lock and its folder are the file's own.
std::string RootFile(HKEY root) {
    return ResolveProfilePath(GetWindowsDirectory() + "/registry/" + RootName(root) + ".ini");
}

// The folder of the hives, where the profile functions find them (a backslash in the Windows
// directory's path separates folders), made with its parents when missing. A link at its name
// is no folder of the registry: nothing is written through it.
bool EnsureRegistryFolder() {
    if (!EnsureWindowsDirectory()) return false;
    const std::string dir = ResolveProfilePath(GetWindowsDirectory() + "/registry");
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return std::filesystem::is_directory(std::filesystem::symlink_status(dir, ec));
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A name the INI file can hold as given: not empty, no blanks at either end, no line break,
// none of the characters in `forbidden`.
bool StorableName(const std::string& name, const char* forbidden) {
    return !name.empty() && !IsBlank(name.front()) && !IsBlank(name.back()) &&
           name.find_first_of(forbidden) == std::string::npos &&
           name.find_first_of("\r\n") == std::string::npos;
}

// The components of a subkey path, or nullopt when one cannot be a key name.
std::optional<std::vector<std::string>> SplitKeyPath(const char* subKey) {
    std::vector<std::string> parts;
    if (!subKey || !*subKey) return parts;
    const std::string s = subKey;
    std::size_t start = 0;
    for (;;) {
        const auto sep = s.find('\\', start);
        std::string part =
            s.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
        if (!StorableName(part, "]")) return std::nullopt;
        parts.push_back(std::move(part));
        if (sep == std::string::npos) break;
        start = sep + 1;
    }
    return parts;
}

std::string Join(const std::string& path, const std::string& part) {
    return path.empty() ? part : path + "\\" + part;
}

// Whether the key's section is in the hive: ERROR_SUCCESS when it is, ERROR_FILE_NOT_FOUND when
// it is not, and ERROR_ACCESS_DENIED when the hive is there but cannot be read (a folder, a
// named pipe, no permission), which is never taken for a hive without the key.
LONG FindSection(const std::string& file, const std::string& path) {
    const ProfileSnapshot hive(file);
    if (!hive.Readable()) return ERROR_ACCESS_DENIED;
    return hive.HasSection(path) ? LONG{ERROR_SUCCESS} : LONG{ERROR_FILE_NOT_FOUND};
}

struct Resolved {
    HKEY root = 0;
    std::string path;
    std::uint32_t access = 0;
};

// Finds the root, path and rights of an open key or a predefined root.
LONG Resolve(HKEY key, Resolved* r) {
    if (RootName(key)) {
        *r = {key, {}, KEY_ALL_ACCESS};
        return ERROR_SUCCESS;
    }
    auto k = detail::LookupAs<RegKey>(key);
    if (!k) return ERROR_INVALID_HANDLE;
    if (LONG e = FindSection(RootFile(k->root), k->path))
        return e == ERROR_FILE_NOT_FOUND ? LONG{ERROR_KEY_DELETED} : e;
    *r = {k->root, k->path, k->access};
    return ERROR_SUCCESS;
}

HKEY NewKey(HKEY root, const std::string& path, std::uint32_t access) {
    return detail::InsertHandle(std::make_shared<RegKey>(root, path, access));
}

// The direct subkey names of a key, case-insensitively sorted and unique.
std::vector<std::string> SubKeys(const ProfileSnapshot& hive, const std::string& path) {
    const std::string prefix = path.empty() ? std::string() : detail::Lower(path) + "\\";
    std::vector<std::string> names;
    for (const auto& s : hive.Sections()) {
        if (s.size() <= prefix.size() || detail::Lower(s).compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string rest = s.substr(prefix.size());
        rest = rest.substr(0, rest.find('\\'));
        if (rest.empty()) continue;
        const bool seen = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            return detail::Lower(n) == detail::Lower(rest);
        });
        if (!seen) names.push_back(rest);
    }
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return detail::Lower(a) < detail::Lower(b);
    });
    return names;
}

LONG LastErrorOr(LONG fallback) {
    const std::uint32_t e = GetLastError();
    return e != ERROR_SUCCESS ? static_cast<LONG>(e) : fallback;
}

// A registry call that changes a hive runs under the hive file's update lock, shared with the
// other threads and processes, so that a check and the write that follows it see the same file
// (the write takes the same lock again, as the thread's own). Nothing else is held meanwhile: a
// wait for another process's writer of one hive holds up no write of another. Reads take none:
// every write replaces the file whole.
LONG LockHive(HKEY root, std::optional<FileUpdateLock>* lock) {
    SetLastError(ERROR_SUCCESS);
    lock->emplace(RootFile(root));
    return (*lock)->Locked() ? LONG{ERROR_SUCCESS} : LastErrorOr(ERROR_ACCESS_DENIED);
}

// The stored form of a value, and its parse.
struct Value {
    std::uint32_t type = REG_NONE;
    std::string text;
    std::uint32_t dword = 0;
};

std::optional<Value> ParseValue(const std::string& stored) {
    Value v;
    // A text with a line break (plat/profile.h); every other text is stored as sz:"..." exactly
    // as given, so files written before the escaped form read as they always did.
    if (IsEscapedText(stored)) {
        auto text = UnescapeText(stored);
        if (!text) return std::nullopt;
        v.type = REG_SZ;
        v.text = std::move(*text);
        return v;
    }
    if (stored.compare(0, 3, "sz:") == 0) {
        // The text between the first and the last quote, byte for byte (a text without the
        // quotes is read as it stands, blanks at its end lost).
        v.type = REG_SZ;
        v.text = stored.substr(3);
        if (v.text.size() >= 2 && v.text.front() == '"' && v.text.back() == '"')
            v.text = v.text.substr(1, v.text.size() - 2);
        return v;
    }
    if (stored.compare(0, 8, "dword:0x") == 0 || stored.compare(0, 8, "dword:0X") == 0) {
        const char* b = stored.data() + 8;
        const char* e = stored.data() + stored.size();
        auto [p, ec] = std::from_chars(b, e, v.dword, 16);
        if (ec != std::errc() || p != e || b == e) return std::nullopt;
        v.type = REG_DWORD;
        return v;
    }
    return std::nullopt;
}

}  // namespace

LONG RegCreateKeyEx(HKEY key, const char* subKey, std::uint32_t access, HKEY* result,
                    std::uint32_t* disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    Resolved r;
    if (LONG e = Resolve(key, &r)) return e;
    auto parts = SplitKeyPath(subKey);
    if (!parts) return ERROR_INVALID_PARAMETER;
    if (parts->empty()) {
        if (r.path.empty()) return ERROR_INVALID_PARAMETER;  // a root is not opened here
        *result = NewKey(r.root, r.path, access);
        if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    }
    // Windows refuses key names longer than 255 characters, which its callers read into
    // buffers of 256.
    for (const auto& part : *parts)
        if (part.size() > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
    if (!(r.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    const std::string file = RootFile(r.root);
    SetLastError(ERROR_SUCCESS);
    if (!EnsureRegistryFolder()) return LastErrorOr(ERROR_ACCESS_DENIED);
    std::optional<FileUpdateLock> hive;
    if (LONG e = LockHive(r.root, &hive)) return e;
    const ProfileSnapshot before(file);
    if (!before.Readable()) return ERROR_ACCESS_DENIED;
    if (!r.path.empty() && !before.HasSection(r.path)) return ERROR_KEY_DELETED;
    bool created = false;
    std::string path = r.path;
    for (const auto& part : *parts) {
        path = Join(path, part);
        if (before.HasSection(path)) continue;
        SetLastError(ERROR_SUCCESS);
        if (!CreateProfileSection(file, path)) return LastErrorOr(ERROR_ACCESS_DENIED);
        created = true;
    }
    *result = NewKey(r.root, path, access);
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LONG RegOpenKeyEx(HKEY key, const char* subKey, std::uint32_t access, HKEY* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    Resolved r;
    if (LONG e = Resolve(key, &r)) return e;
    auto parts = SplitKeyPath(subKey);
    if (!parts) return ERROR_FILE_NOT_FOUND;  // no such name can exist
    std::string path = r.path;
    for (const auto& part : *parts) path = Join(path, part);
    if (path.empty()) {
        *result = key;  // a root opens as itself
        return ERROR_SUCCESS;
    }
    if (LONG e = FindSection(RootFile(r.root), path)) return e;
    *result = NewKey(r.root, path, access);
    return ERROR_SUCCESS;
}

LONG RegSetValueEx(HKEY key, const char* name, std::uint32_t type, const void* data,
                   std::uint32_t size) {
    Resolved r;
    if (LONG e = Resolve(key, &r)) return e;
    if (!(r.access & KEY_SET_VALUE) || r.path.empty()) return ERROR_ACCESS_DENIED;
    if (!name || !StorableName(name, "=") || name[0] == '[' || name[0] == ';' || name[0] == '#')
        return ERROR_INVALID_PARAMETER;
    if (!data && size != 0) return ERROR_INVALID_PARAMETER;
    std::string stored;
    if (type == REG_SZ) {
        const char* text = static_cast<const char*>(data);
        const std::string value(text ? text : "", text ? strnlen(text, size) : 0);
        // Quoted, so that the blanks at its end survive the file's trimming of values.
        stored = HasLineBreak(value) ? EscapeText(value) : "sz:\"" + value + "\"";
    } else if (type == REG_DWORD) {
        if (size != 4) return ERROR_INVALID_PARAMETER;
        std::uint32_t v = 0;
        std::memcpy(&v, data, 4);
        char buf[32];
        std::snprintf(buf, sizeof buf, "dword:0x%08X", v);
        stored = buf;
    } else {
        return ERROR_INVALID_PARAMETER;
    }
    const std::string file = RootFile(r.root);
    std::optional<FileUpdateLock> hive;
    if (LONG e = LockHive(r.root, &hive)) return e;
    if (LONG e = FindSection(file, r.path))
        return e == ERROR_FILE_NOT_FOUND ? LONG{ERROR_KEY_DELETED} : e;
    SetLastError(ERROR_SUCCESS);
    if (!WritePrivateProfileString(r.path.c_str(), name, stored.c_str(), file.c_str()))
        return LastErrorOr(ERROR_ACCESS_DENIED);
    return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, const char* name, std::uint32_t* type, void* data,
                     std::uint32_t* size) {
    Resolved r;
    if (LONG e = Resolve(key, &r)) return e;
    if (!(r.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    if (r.path.empty() || !name || !*name) return ERROR_FILE_NOT_FOUND;
    const ProfileSnapshot hive(RootFile(r.root));
    if (!hive.Readable()) return ERROR_ACCESS_DENIED;
    const auto keys = hive.Keys(r.path);
    const bool present = std::any_of(keys.begin(), keys.end(), [&](const std::string& k) {
        return detail::Lower(k) == detail::Lower(name);
    });
    if (!present) return ERROR_FILE_NOT_FOUND;
    auto v = ParseValue(hive.Value(r.path, name, {}));
    if (!v) return ERROR_FILE_NOT_FOUND;  // a line this registry did not write
    if (type) *type = v->type;
    const std::uint32_t need =
        v->type == REG_SZ ? static_cast<std::uint32_t>(v->text.size() + 1) : 4u;
    if (!data) {
        if (size) *size = need;
        return ERROR_SUCCESS;
    }
    if (*size < need) {
        *size = need;
        return static_cast<LONG>(ERROR_MORE_DATA);
    }
    if (v->type == REG_SZ) std::memcpy(data, v->text.c_str(), need);
    else std::memcpy(data, &v->dword, 4);
    *size = need;
    return ERROR_SUCCESS;
}

LONG RegEnumKeyEx(HKEY key, std::uint32_t index, char* name, std::uint32_t* nameSize) {
    if (!name || !nameSize) return ERROR_INVALID_PARAMETER;
    Resolved r;
    if (LONG e = Resolve(key, &r)) return e;
    if (!(r.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    const ProfileSnapshot hive(RootFile(r.root));
    if (!hive.Readable()) return ERROR_ACCESS_DENIED;
    const auto names = SubKeys(hive, r.path);
    if (index >= names.size()) return static_cast<LONG>(ERROR_NO_MORE_ITEMS);
    const std::string& n = names[index];
    if (*nameSize < n.size() + 1) return static_cast<LONG>(ERROR_MORE_DATA);
    std::memcpy(name, n.c_str(), n.size() + 1);
    *nameSize = static_cast<std::uint32_t>(n.size());
    return ERROR_SUCCESS;
}

LONG RegDeleteKey(HKEY key, const char* subKey) {
    Resolved r;
    if (LONG e = Resolve(key, &r)) return e;
    if (!subKey || !*subKey) return ERROR_INVALID_PARAMETER;
    auto parts = SplitKeyPath(subKey);
    if (!parts) return ERROR_FILE_NOT_FOUND;
    std::string path = r.path;
    for (const auto& part : *parts) path = Join(path, part);
    const std::string file = RootFile(r.root);
    if (LONG e = FindSection(file, path)) return e;
    std::optional<FileUpdateLock> hive;
    if (LONG e = LockHive(r.root, &hive)) return e;
    const ProfileSnapshot locked(file);
    if (!locked.Readable()) return ERROR_ACCESS_DENIED;
    if (!locked.HasSection(path)) return ERROR_FILE_NOT_FOUND;
    if (!SubKeys(locked, path).empty()) return ERROR_ACCESS_DENIED;
    SetLastError(ERROR_SUCCESS);
    if (!WritePrivateProfileString(path.c_str(), nullptr, nullptr, file.c_str()))
        return LastErrorOr(ERROR_ACCESS_DENIED);
    return ERROR_SUCCESS;
}

std::string RegistryFile(HKEY root) { return RootName(root) ? RootFile(root) : std::string(); }

LONG RegCloseKey(HKEY key) {
    if (RootName(key)) return ERROR_SUCCESS;
    if (!detail::LookupAs<RegKey>(key)) return ERROR_INVALID_HANDLE;
    CloseHandle(key);
    return ERROR_SUCCESS;
}

std::optional<std::string> GuidText(std::string_view text) {
    const auto trim = [](std::string_view t) {
        const auto blank = [](char c) { return c == ' ' || c == '\t'; };
        while (!t.empty() && blank(t.front())) t.remove_prefix(1);
        while (!t.empty() && blank(t.back())) t.remove_suffix(1);
        return t;
    };
    text = trim(text);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = trim(text.substr(1, text.size() - 2));
    if (text.size() >= 2 && text.front() == '{' && text.back() == '}')
        text = trim(text.substr(1, text.size() - 2));
    static constexpr char kHex[] = "0123456789ABCDEF";
    static constexpr std::size_t kGroups[] = {8, 4, 4, 4, 12};
    std::string guid = "{";
    std::size_t at = 0;
    for (const std::size_t digits : kGroups) {
        if (at != 0) {
            if (at >= text.size() || text[at] != '-') return std::nullopt;
            guid += '-';
            ++at;
        }
        for (std::size_t i = 0; i < digits; ++i, ++at) {
            const char c = at < text.size() ? text[at] : '\0';
            const int v = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            if (v < 0) return std::nullopt;
            guid += kHex[v];
        }
    }
    if (at != text.size()) return std::nullopt;
    return guid + "}";
}

}  // namespace plat
