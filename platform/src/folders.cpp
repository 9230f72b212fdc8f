// The Windows directory and the program folder.
#include "plat/folders.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

// An unset variable and an empty one both come back as an empty string, so callers need only one
// test before their fallback.
std::string EnvOrEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string StripTrailingSeparators(std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    return path;
}

std::string ExecutablePath() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    // readlink writes no terminating zero, so the length must come from n.
    return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

std::string GetWindowsDirectory() {
    std::string dir = EnvOrEmpty("VORN_WINDIR");
    if (!dir.empty()) return StripTrailingSeparators(dir);
    std::string home = EnvOrEmpty("HOME");
    if (!home.empty()) return StripTrailingSeparators(home) + "/.config/vorn";
    return "vorn";
}

bool EnsureWindowsDirectory() {
    // A backslash separates folders, as for every file found in it (plat/profile.h).
    std::string dir = GetWindowsDirectory();
    std::replace(dir.begin(), dir.end(), '\\', '/');
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // Create each missing level.
    for (std::size_t pos = 1; pos <= dir.size(); ++pos) {
        // The end of the string counts as a separator, so the last level is made too: "/a/b" gives
        // "/a" at pos 2, then "/a/b" at pos 4.
        if (pos == dir.size() || dir[pos] == '/') {
            const std::string part = dir.substr(0, pos);
            // EEXIST is normal for the upper levels, but it is also reported when a plain file has
            // the name, hence the final stat.
            if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The override replaces only the folder and keeps the executable's own name: "/usr/bin/app" with
// "/opt/x/" gives "/opt/x/app".
std::string GetModuleFileName() {
    const std::string exe = ExecutablePath();
    const std::string override = EnvOrEmpty("VORN_PROGDIR");
    if (override.empty()) return exe;
    std::string name = exe;
    const auto slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    if (name.empty()) name = "Vorn-USB";
    std::string dir = StripTrailingSeparators(override);
    if (dir != "/") dir += '/';
    return dir + name;
}

std::string GetProgramDirectory() {
    const std::string file = GetModuleFileName();
    const auto slash = file.find_last_of('/');
    if (slash == std::string::npos) return {};
    // For "/app" the substring before the slash would be empty, which here means no folder is
    // known.
    if (slash == 0) return "/";
    return file.substr(0, slash);
}

}  // namespace plat
