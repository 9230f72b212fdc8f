// INI files with the Windows private-profile semantics (see plat/profile.h).
#include "plat/profile.h"

#include "plat/atomic_file.h"
#include "plat/files.h"
#include "plat/folders.h"
#include "plat/win.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The text of a file split into lines. Each line keeps its own ending (CR LF, LF, a lone CR, or
// none for a last line without one), so a write gives back every untouched line byte for byte.
struct IniText {
    std::vector<std::string> lines;
    std::vector<std::string> endings;  // one per line
    std::string eol = "\r\n";          // the ending of lines a write adds: the file's first ending
    bool exists = false;
    bool unreadable = false;  // the file is there but could not be read: never replace it
    std::uint32_t error = 0;  // why it could not be read (ERROR_ACCESS_DENIED for a wrong kind)
    bool bom = false;         // a UTF-8 byte-order mark, kept when the file is written back

    void Insert(std::size_t at, std::string line) {
        // A line added after a last line without an ending gives that line one first.
        if (at == lines.size() && at > 0 && endings.back().empty()) endings.back() = eol;
        lines.insert(lines.begin() + static_cast<long>(at), std::move(line));
        endings.insert(endings.begin() + static_cast<long>(at), eol);
    }
    void Erase(std::size_t from, std::size_t to) {
        lines.erase(lines.begin() + static_cast<long>(from), lines.begin() + static_cast<long>(to));
        endings.erase(endings.begin() + static_cast<long>(from),
                      endings.begin() + static_cast<long>(to));
    }
};

// A section header "[name]" (blanks around allowed); the name, trimmed.
std::optional<std::string> SectionName(const std::string& line) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] != '[') return std::nullopt;
    const auto close = t.find(']');
    return Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
}

// A key line "name = value"; comment lines (';' or '#') and lines without '=' are not keys.
bool SplitKey(const std::string& line, std::string* key, std::string* value) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '[') return false;
    const auto eq = t.find('=');
    if (eq == std::string::npos) return false;
    // An empty name ("=value") is a key too: the key "" finds it.
    if (key) *key = Trim(t.substr(0, eq));
    if (value) *value = Trim(t.substr(eq + 1));
    return true;
}

// Reads the whole file. A missing file (or folder) reads as empty; a file that is there but
// cannot be opened or read, or anything but a regular file (a named pipe is never waited for),
// is marked unreadable, so that a read answers at once and a write refuses instead of replacing
// it with a file that holds only the new key.
// A symbolic link at the name is not followed and is no missing file either: it is marked
// unreadable, so that it neither feeds nor receives the file's text, and a write refuses
// rather than replace it. Needs no lock: every write replaces the file whole.
IniText Load(const std::string& path) {
    IniText ini;
    const int fd = OpenFileToRead(path, false);
    if (fd < 0) {
        ini.unreadable = errno != ENOENT && errno != ENOTDIR;
        ini.error = GetLastError();
        return ini;
    }
    std::string data;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            data.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ini.unreadable = true;
            ini.error = ErrorFromErrno(errno);
            break;
        }
    }
    ::close(fd);
    if (ini.unreadable) return ini;
    ini.exists = true;
    bool eolKnown = false;
    std::size_t start = 0;
    if (data.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        ini.bom = true;
        start = 3;
    }
    // A line ends at LF, CR LF or a lone CR, as for the Windows profile functions.
    while (start < data.size()) {
        const auto end = data.find_first_of("\r\n", start);
        std::string ending;
        std::size_t next = data.size();
        if (end != std::string::npos) {
            const bool crlf = data[end] == '\r' && end + 1 < data.size() && data[end + 1] == '\n';
            ending = crlf ? "\r\n" : data.substr(end, 1);
            next = end + ending.size();
        }
        ini.lines.push_back(
            data.substr(start, (end == std::string::npos ? data.size() : end) - start));
        if (!eolKnown && !ending.empty()) {
            ini.eol = ending;
            eolKnown = true;
        }
        ini.endings.push_back(std::move(ending));
        start = next;
    }
    return ini;
}

// The error of a file that is there but could not be read.
std::uint32_t UnreadableError(const IniText& ini) {
    return ini.error != ERROR_SUCCESS ? ini.error : ERROR_ACCESS_DENIED;
}

// Makes the Windows directory when the file lives there (other folders must exist).
void PrepareFolder(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return;
    const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
    if (dir == GetWindowsDirectory()) EnsureWindowsDirectory();
}

// True (with the last error set) when the file's update lock could not be taken: a missing
// folder, a link or an unreadable file at the lock file's name, or another writer holding it
// past the wait's bound (ERROR_SHARING_VIOLATION).
bool LockFailed(const FileUpdateLock& lock) {
    if (lock.Locked()) return false;
    if (errno == ENOENT || errno == ENOTDIR) SetLastError(ERROR_PATH_NOT_FOUND);
    return true;
}

// Replaces the file with the text through the platform's safe writer (a link at the name is
// replaced, never written through).
bool Save(const std::string& path, const IniText& ini) {
    std::string text = ini.bom ? "\xEF\xBB\xBF" : "";
    for (std::size_t i = 0; i < ini.lines.size(); ++i) {
        text += ini.lines[i];
        text += i < ini.endings.size() ? ini.endings[i] : ini.eol;  // lines added with Insert
    }
    AtomicFile file;
    return file.Open(path, AtomicFile::Link::Replace) && file.Write(text.data(), text.size()) &&
           file.Commit();
}

// Index of the first header line of the section, or -1.
long FindSection(const IniText& ini, const std::string& section) {
    for (std::size_t i = 0; i < ini.lines.size(); ++i) {
        auto name = SectionName(ini.lines[i]);
        if (name && EqualNoCase(*name, Trim(section))) return static_cast<long>(i);
    }
    return -1;
}

// One past the last line of the section that starts at header.
std::size_t SectionEnd(const IniText& ini, std::size_t header) {
    std::size_t i = header + 1;
    while (i < ini.lines.size() && !SectionName(ini.lines[i])) ++i;
    return i;
}

long FindKey(const IniText& ini, std::size_t header, const std::string& key) {
    const std::size_t end = SectionEnd(ini, header);
    std::string k;
    for (std::size_t i = header + 1; i < end; ++i) {
        if (SplitKey(ini.lines[i], &k, nullptr) && EqualNoCase(k, Trim(key))) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

std::string Unquote(const std::string& v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

std::optional<std::string> LookUp(const IniText& ini, const std::string& section,
                                  const std::string& key) {
    const long header = FindSection(ini, section);
    if (header < 0) return std::nullopt;
    const long line = FindKey(ini, static_cast<std::size_t>(header), key);
    if (line < 0) return std::nullopt;
    std::string value;
    SplitKey(ini.lines[static_cast<std::size_t>(line)], nullptr, &value);
    return Unquote(value);
}

std::vector<std::string> Sections(const IniText& ini) {
    std::vector<std::string> names;
    for (const auto& line : ini.lines) {
        if (auto name = SectionName(line)) names.push_back(*name);
    }
    return names;
}

std::vector<std::string> Keys(const IniText& ini, const std::string& section) {
    std::vector<std::string> names;
    const long header = FindSection(ini, section);
    if (header < 0) return names;
    const std::size_t end = SectionEnd(ini, static_cast<std::size_t>(header));
    std::string k;
    for (std::size_t i = static_cast<std::size_t>(header) + 1; i < end; ++i) {
        // A key without a name is found by the key "" but cannot be listed: its empty name
        // would read as the list's end.
        if (SplitKey(ini.lines[i], &k, nullptr) && !k.empty()) names.push_back(k);
    }
    return names;
}

// Copies a value into the caller's buffer, cut to size - 1.
std::uint32_t CopyValue(const std::string& value, char* buf, std::uint32_t size) {
    if (buf == nullptr || size == 0) return 0;
    const std::size_t n = std::min<std::size_t>(value.size(), size - 1);
    std::memcpy(buf, value.data(), n);
    buf[n] = '\0';
    return static_cast<std::uint32_t>(n);
}

// Copies a list of names, each zero-terminated, ended by a second zero. A list fits only when
// its final zero lies before the buffer's last byte; one that does not is cut to what fits and
// ends with two zeros at size - 2 and size - 1, and the result is size - 2.
std::uint32_t CopyList(const std::vector<std::string>& names, char* buf, std::uint32_t size) {
    if (buf == nullptr || size == 0) return 0;
    if (size == 1) {
        buf[0] = '\0';
        return 0;
    }
    const std::size_t limit = size - 2;  // the last place a name's own zero may take
    std::size_t pos = 0;
    for (const auto& name : names) {
        if (pos + name.size() + 1 > limit) {
            // Does not fit: fill what fits (pos never passes limit) and end with two zeros.
            const std::size_t room = pos < limit ? limit - pos : 0;
            std::memcpy(buf + pos, name.data(), std::min(room, name.size()));
            buf[size - 2] = '\0';
            buf[size - 1] = '\0';
            return size - 2;
        }
        std::memcpy(buf + pos, name.data(), name.size());
        pos += name.size();
        buf[pos++] = '\0';
    }
    buf[pos] = '\0';
    if (pos == 0) buf[1] = '\0';  // an empty list is still ended by two zeros
    return static_cast<std::uint32_t>(pos);
}

const char kUserProfile[] = "win.ini";

}  // namespace

std::string ResolveProfilePath(const std::string& file) {
    std::string path = file;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.find('/') == std::string::npos) path = GetWindowsDirectory() + "/" + path;
    return path;
}

std::uint32_t GetPrivateProfileString(const char* section, const char* key, const char* def,
                                      char* buf, std::uint32_t size, const char* file) {
    if (buf == nullptr || size == 0) return 0;
    if (file == nullptr) {
        buf[0] = '\0';
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const IniText ini = Load(ResolveProfilePath(file));
    if (section == nullptr) return CopyList(Sections(ini), buf, size);
    if (key == nullptr) return CopyList(Keys(ini, section), buf, size);
    if (auto value = LookUp(ini, section, key)) return CopyValue(*value, buf, size);
    std::string d = def ? def : "";
    while (!d.empty() && IsBlank(d.back())) d.pop_back();
    if (!ini.exists) SetLastError(ini.unreadable ? UnreadableError(ini) : ERROR_FILE_NOT_FOUND);
    return CopyValue(d, buf, size);
}

int GetPrivateProfileInt(const char* section, const char* key, int def, const char* file) {
    if (section == nullptr || key == nullptr || file == nullptr) return def;
    const std::optional<std::string> value = LookUp(Load(ResolveProfilePath(file)), section, key);
    if (!value) return def;
    const char* p = value->c_str();
    while (IsBlank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    unsigned long long v = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        while (std::isxdigit(static_cast<unsigned char>(*p))) {
            const char c = *p++;
            const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
            v = (v * 16 + static_cast<unsigned>(digit)) & 0xFFFFFFFFull;
        }
    } else {
        while (*p >= '0' && *p <= '9')
            v = (v * 10 + static_cast<unsigned>(*p++ - '0')) & 0xFFFFFFFFull;
    }
    std::uint32_t u = static_cast<std::uint32_t>(v);
    if (negative) u = 0u - u;
    return static_cast<int>(u);
}

namespace {

// A line break in any part, a ']' in the section name or a '=' in the key would change the
// file's structure (inject lines or sections): such writes are refused.
bool Breaks(std::string_view text) { return text.find_first_of("\r\n") != text.npos; }
bool WritableSection(std::string_view section) {
    return !Breaks(section) && section.find(']') == section.npos;
}
// A key must also read back as a key: not blank, and not starting like a section header ('[')
// or a comment (';', '#').
bool WritableKey(std::string_view key) {
    if (Breaks(key) || key.find('=') != key.npos) return false;
    const std::string t = Trim(std::string(key));
    return !t.empty() && t[0] != '[' && t[0] != ';' && t[0] != '#';
}

// Reads, changes and replaces an INI file under its lock, which writers of this process and of
// others wait for (a bounded time; no lock of the process is held meanwhile). `change` edits
// the text and answers whether it changed anything: a file left as it was is not rewritten.
template <typename Change>
bool UpdateProfile(const std::string& file, Change change) {
    const std::string path = ResolveProfilePath(file);
    PrepareFolder(path);
    FileUpdateLock fileLock(path);
    if (LockFailed(fileLock)) return false;
    IniText ini = Load(path);
    if (ini.unreadable) {
        SetLastError(UnreadableError(ini));
        return false;
    }
    return !change(ini) || Save(path, ini);
}

// The edits of a write; each answers whether it changed the text.
bool DeleteSection(IniText& ini, const std::string& section) {
    const long header = FindSection(ini, section);
    if (header < 0) return false;
    ini.Erase(static_cast<std::size_t>(header), SectionEnd(ini, static_cast<std::size_t>(header)));
    return true;
}

bool DeleteKey(IniText& ini, const std::string& section, const std::string& key) {
    const long header = FindSection(ini, section);
    if (header < 0) return false;
    const long line = FindKey(ini, static_cast<std::size_t>(header), key);
    if (line < 0) return false;
    ini.Erase(static_cast<std::size_t>(line), static_cast<std::size_t>(line) + 1);
    return true;
}

bool SetKey(IniText& ini, const std::string& section, const std::string& key,
            const std::string& value) {
    const long header = FindSection(ini, section);
    const std::string entry = Trim(key) + "=" + value;
    if (header < 0) {
        ini.Insert(ini.lines.size(), "[" + Trim(section) + "]");
        ini.Insert(ini.lines.size(), entry);
        return true;
    }
    const long line = FindKey(ini, static_cast<std::size_t>(header), key);
    if (line >= 0) {
        if (ini.lines[static_cast<std::size_t>(line)] == entry) return false;
        ini.lines[static_cast<std::size_t>(line)] = entry;
        return true;
    }
    // A new key goes after the last key line of its section (blank lines and comments at the
    // section's end stay after it).
    const std::size_t end = SectionEnd(ini, static_cast<std::size_t>(header));
    std::size_t insertAt = static_cast<std::size_t>(header) + 1;
    for (std::size_t i = insertAt; i < end; ++i) {
        if (SplitKey(ini.lines[i], nullptr, nullptr)) insertAt = i + 1;
    }
    ini.Insert(insertAt, entry);
    return true;
}

bool ReplaceSection(IniText& ini, const std::string& section,
                    const std::vector<std::pair<std::string, std::string>>& entries) {
    long header = FindSection(ini, section);
    if (header < 0) {
        ini.Insert(ini.lines.size(), "[" + Trim(section) + "]");
        header = static_cast<long>(ini.lines.size()) - 1;
    }
    const std::size_t first = static_cast<std::size_t>(header) + 1;
    std::size_t at = first;  // where the first key was, else right after the header
    for (std::size_t i = SectionEnd(ini, static_cast<std::size_t>(header)); i-- > first;) {
        if (!SplitKey(ini.lines[i], nullptr, nullptr)) continue;
        ini.Erase(i, i + 1);
        at = i;
    }
    for (const auto& [key, value] : entries) ini.Insert(at++, Trim(key) + "=" + value);
    return true;
}

// True when every part of the change can be written (see WriteProfileSections).
bool Writable(const ProfileChange& c) {
    bool ok = WritableSection(c.section);
    for (const auto& [key, value] : c.entries) ok = ok && WritableKey(key) && !Breaks(value);
    return ok;
}

}  // namespace

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file) {
    if (section == nullptr || file == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!WritableSection(section) || (key && !WritableKey(key)) || (value && Breaks(value))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return UpdateProfile(file, [&](IniText& ini) {
        if (key == nullptr) return DeleteSection(ini, section);
        if (value == nullptr) return DeleteKey(ini, section, key);
        return SetKey(ini, section, key, value);
    });
}

std::uint32_t GetProfileString(const char* section, const char* key, const char* def, char* buf,
                               std::uint32_t size) {
    return GetPrivateProfileString(section, key, def, buf, size, kUserProfile);
}

int GetProfileInt(const char* section, const char* key, int def) {
    return GetPrivateProfileInt(section, key, def, kUserProfile);
}

bool WriteProfileString(const char* section, const char* key, const char* value) {
    return WritePrivateProfileString(section, key, value, kUserProfile);
}

std::string ReadProfileValue(const std::string& file, const std::string& section,
                             const std::string& key, const std::string& def) {
    auto value = LookUp(Load(ResolveProfilePath(file)), section, key);
    return value ? *value : def;
}

std::vector<std::string> ListProfileSections(const std::string& file) {
    return Sections(Load(ResolveProfilePath(file)));
}

std::vector<std::string> ListProfileKeys(const std::string& file, const std::string& section) {
    return Keys(Load(ResolveProfilePath(file)), section);
}

std::vector<std::pair<std::string, std::string>> ListProfileEntries(const std::string& file,
                                                                    const std::string& section) {
    std::vector<std::pair<std::string, std::string>> entries;
    const IniText ini = Load(ResolveProfilePath(file));
    const long header = FindSection(ini, section);
    if (header < 0) return entries;
    const std::size_t end = SectionEnd(ini, static_cast<std::size_t>(header));
    std::string k, v;
    for (std::size_t i = static_cast<std::size_t>(header) + 1; i < end; ++i)
        if (SplitKey(ini.lines[i], &k, &v) && !k.empty()) entries.emplace_back(k, Unquote(v));
    return entries;
}

bool CreateProfileSection(const std::string& file, const std::string& section) {
    if (section.find_first_of("\r\n]") != std::string::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return UpdateProfile(file, [&](IniText& ini) {
        if (FindSection(ini, section) >= 0) return false;
        ini.Insert(ini.lines.size(), "[" + Trim(section) + "]");
        return true;
    });
}

bool WriteProfileSection(const std::string& file, const std::string& section,
                         const std::vector<std::pair<std::string, std::string>>& entries) {
    return WriteProfileSections(file, {{ProfileChange::Kind::Replace, section, entries}});
}

bool WriteProfileSections(const std::string& file, const std::vector<ProfileChange>& changes) {
    // Every part is checked before anything is written.
    if (!std::all_of(changes.begin(), changes.end(), Writable)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return UpdateProfile(file, [&](IniText& ini) {
        bool changed = false;
        for (const auto& c : changes) {
            switch (c.kind) {
                case ProfileChange::Kind::Replace:
                    changed = ReplaceSection(ini, c.section, c.entries) || changed;
                    break;
                case ProfileChange::Kind::Set:
                    for (const auto& [key, value] : c.entries)
                        changed = SetKey(ini, c.section, key, value) || changed;
                    break;
                case ProfileChange::Kind::Delete:
                    changed = DeleteSection(ini, c.section) || changed;
                    break;
            }
        }
        return changed;
    });
}

bool ProfileReadable(const std::string& file) {
    const IniText ini = Load(ResolveProfilePath(file));
    if (!ini.unreadable) return true;
    SetLastError(UnreadableError(ini));
    return false;
}

struct ProfileSnapshot::Data {
    IniText ini;
    // The first header line of each section, by its name in lower case.
    std::unordered_map<std::string, std::size_t> headers;
};

namespace {
std::string LowerName(const std::string& s) {
    std::string l = Trim(s);
    for (auto& c : l)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return l;
}
}  // namespace

ProfileSnapshot::ProfileSnapshot(const std::string& file)
    : m_data(new Data{Load(ResolveProfilePath(file)), {}}) {
    const auto& lines = m_data->ini.lines;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (auto name = SectionName(lines[i])) m_data->headers.emplace(LowerName(*name), i);
}

ProfileSnapshot::~ProfileSnapshot() { delete m_data; }

bool ProfileSnapshot::Readable() const { return !m_data->ini.unreadable; }

std::vector<std::string> ProfileSnapshot::Sections() const { return plat::Sections(m_data->ini); }

bool ProfileSnapshot::HasSection(const std::string& section) const {
    return m_data->headers.count(LowerName(section)) != 0;
}

std::vector<std::string> ProfileSnapshot::Keys(const std::string& section) const {
    std::vector<std::string> names;
    const auto at = m_data->headers.find(LowerName(section));
    if (at == m_data->headers.end()) return names;
    const IniText& ini = m_data->ini;
    const std::size_t end = SectionEnd(ini, at->second);
    std::string k;
    for (std::size_t i = at->second + 1; i < end; ++i)
        if (SplitKey(ini.lines[i], &k, nullptr) && !k.empty()) names.push_back(k);
    return names;
}

bool ProfileSnapshot::HasKey(const std::string& section, const std::string& key) const {
    const auto at = m_data->headers.find(LowerName(section));
    return at != m_data->headers.end() && FindKey(m_data->ini, at->second, key) >= 0;
}

std::string ProfileSnapshot::Value(const std::string& section, const std::string& key,
                                   const std::string& def) const {
    const auto at = m_data->headers.find(LowerName(section));
    if (at == m_data->headers.end()) return def;
    const long line = FindKey(m_data->ini, at->second, key);
    if (line < 0) return def;
    std::string value;
    SplitKey(m_data->ini.lines[static_cast<std::size_t>(line)], nullptr, &value);
    return Unquote(value);
}

bool HasLineBreak(std::string_view text) { return Breaks(text); }

namespace {
constexpr std::string_view kEscapedStart = "szx:\"";
}  // namespace

std::string EscapeText(std::string_view text) {
    std::string out(kEscapedStart);
    for (const char c : text) {
        if (c == '%') out += "%25";
        else if (c == '\r') out += "%0D";
        else if (c == '\n') out += "%0A";
        else out += c;
    }
    return out + '"';
}

bool IsEscapedText(std::string_view stored) { return stored.substr(0, 5) == kEscapedStart; }

std::optional<std::string> UnescapeText(std::string_view stored) {
    if (!IsEscapedText(stored) || stored.size() < 6 || stored.back() != '"') return std::nullopt;
    const std::string_view inner = stored.substr(5, stored.size() - 6);
    std::string out;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] != '%') {
            out += inner[i];
            continue;
        }
        const std::string_view code = inner.substr(i + 1, 2);
        if (code == "25") out += '%';
        else if (code == "0D" || code == "0d") out += '\r';
        else if (code == "0A" || code == "0a") out += '\n';
        else return std::nullopt;
        i += 2;
    }
    return out;
}

}  // namespace plat
