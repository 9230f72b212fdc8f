#include "ProfileIO.h"

#include "plat/folders.h"
#include "plat/profile.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <mutex>

namespace {

// The selected file. Callers select it right before the reads and writes that use it; the
// lock only keeps the text itself intact when two threads select at once.
std::mutex g_fileMutex;
std::string g_file;

constexpr std::uint32_t kReadBufferSize = 1024;

std::string SelectedFile() {
    std::lock_guard<std::mutex> lock(g_fileMutex);
    return g_file;
}

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Parses the decimal number at the start of the text (blanks, sign, digits, an optional
// decimal point and exponent) in the C locale. Text that does not begin with such a number
// gives 0; "inf", "nan" and hexadecimal forms are not numbers here.
double ParseDouble(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return 0.0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j])) ++j;
            i = j;
        }
    }
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return strtod_l(text.substr(start, i - start).c_str(), nullptr, cLocale);
}

// The whole number at the start of the text: blanks, an optional sign, then decimal digits up
// to the first non-digit. The magnitude stops at `limit`; `saturated` tells that it did.
struct WholeNumber {
    bool negative = false;
    bool saturated = false;
    std::uint64_t magnitude = 0;
};

WholeNumber ParseWholeNumber(const std::string& text, std::uint64_t limit) {
    WholeNumber n;
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) n.negative = text[i++] == '-';
    while (i < text.size() && IsDigit(text[i])) {
        n.magnitude = n.magnitude * 10u + static_cast<std::uint64_t>(text[i++] - '0');
        if (n.magnitude > limit) {
            n.saturated = true;
            n.magnitude = limit;
        }
    }
    return n;
}

}  // namespace

int CProfileIO::SetFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_fileMutex);
    g_file = path;
    return 1;
}

std::string CProfileIO::GetFile() { return SelectedFile(); }

int CProfileIO::Write(const char* section, const char* key, const char* text) {
    if (section == nullptr || key == nullptr) return 0;
    const std::string file = SelectedFile();
    const bool ok = file.empty()
                        ? plat::WriteProfileString(section, key, text)
                        : plat::WritePrivateProfileString(section, key, text, file.c_str());
    return ok ? 1 : 0;
}

int CProfileIO::WriteString(const char* section, const char* key, const std::string& value) {
    return Write(section, key, value.c_str());
}

int CProfileIO::WriteDouble(const char* section, const char* key, double value) {
    char text[512];
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    const locale_t previous = uselocale(cLocale);
    std::snprintf(text, sizeof text, "%lf", value);
    uselocale(previous);
    return Write(section, key, text);
}

int CProfileIO::WriteULong(const char* section, const char* key, std::uint32_t value) {
    return Write(section, key, std::to_string(value).c_str());
}

int CProfileIO::WriteInt(const char* section, const char* key, int value) {
    return Write(section, key, std::to_string(value).c_str());
}

int CProfileIO::WriteUInt(const char* section, const char* key, unsigned int value) {
    return Write(section, key, std::to_string(value).c_str());
}

int CProfileIO::Read(const char* section, const char* key, std::string& out) {
    out.clear();
    if (section == nullptr || key == nullptr) return 0;
    char buffer[kReadBufferSize];
    const std::string file = SelectedFile();
    if (file.empty()) {
        plat::GetProfileString(section, key, kMissingSentinel, buffer, kReadBufferSize);
    } else {
        plat::GetPrivateProfileString(section, key, kMissingSentinel, buffer, kReadBufferSize,
                                      file.c_str());
    }
    const std::string text = buffer;
    if (text.empty() || text == kMissingSentinel) return 0;
    const auto tab = text.find('\t');
    out = tab == std::string::npos ? text : text.substr(0, tab);
    return 1;
}

int CProfileIO::ReadString(const char* section, const char* key, std::string& value) {
    std::string text;
    if (!Read(section, key, text)) return 0;
    value = text;
    return 1;
}

int CProfileIO::ReadDouble(const char* section, const char* key, double& value) {
    std::string text;
    if (!Read(section, key, text)) return 0;
    value = ParseDouble(text);
    return 1;
}

int CProfileIO::ReadInt(const char* section, const char* key, int& value) {
    std::string text;
    if (!Read(section, key, text)) return 0;
    // Signed decimal up to the first non-digit; out-of-range values give the int's limits.
    const WholeNumber n = ParseWholeNumber(text, 2147483648ull);
    long long v = static_cast<long long>(n.magnitude);
    if (n.negative) v = -v;
    if (v > 2147483647LL) v = 2147483647LL;
    value = static_cast<int>(v);
    return 1;
}

int CProfileIO::ReadLong(const char* section, const char* key, std::uint32_t& value) {
    std::string text;
    if (!Read(section, key, text)) return 0;
    // Unsigned 32-bit: a value above the largest gives the largest; a leading minus negates
    // modulo 2^32.
    const WholeNumber n = ParseWholeNumber(text, 0xFFFFFFFFull);
    std::uint32_t u = static_cast<std::uint32_t>(n.magnitude);
    if (n.negative && !n.saturated) u = 0u - u;
    value = u;
    return 1;
}

int SetTrailingBackslash(std::string& path, int add) {
    const bool ends = !path.empty() && (path.back() == '/' || path.back() == '\\');
    if (add == 1) {
        if (!ends) path += '/';
    } else if (ends) {
        path.pop_back();
    }
    return 1;
}

std::string JoinPath(const char* folder, const char* name) {
    if (folder == nullptr || name == nullptr || *folder == '\0' || *name == '\0') return {};
    std::string path = folder;
    SetTrailingBackslash(path, 1);
    path += (name[0] == '/' || name[0] == '\\') ? name + 1 : name;
    return path;
}

int GetProgramFolder(std::string& folder) {
    folder.clear();
    const std::string file = plat::GetModuleFileName();
    const auto slash = file.find_last_of('/');
    if (slash == std::string::npos) return 0;
    folder = file.substr(0, slash + 1);
    return folder.empty() ? 0 : 1;
}

int GetSettingsIniPath(std::string& path) {
    std::string folder;
    GetProgramFolder(folder);
    path = folder + "Vorn-USB.ini";
    return 1;
}
