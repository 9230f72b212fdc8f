// The kernel's flags of the mapping that holds an address, as /proc/self/smaps lists them
// (VmFlags: "hg" asked for in transparent huge pages, "nh" never backed by them).
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

// The VmFlags of the mapping that holds `p`; empty when none holds it.
inline std::vector<std::string> MappingFlags(const void* p) {
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long long from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        // A mapping's first line: "from-to perms offset dev inode [path]".
        if (head >> std::hex >> from >> dash >> to && dash == '-' &&
            line.find(':') > line.find(' ')) {
            inside = at >= from && at < to;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) {
            std::istringstream words(line.substr(8));
            std::vector<std::string> flags;
            for (std::string w; words >> w;) flags.push_back(w);
            return flags;
        }
    }
    return {};
}

inline bool HasMappingFlag(const void* p, const std::string& flag) {
    for (const std::string& f : MappingFlags(p))
        if (f == flag) return true;
    return false;
}

// Whether the kernel offers transparent huge pages at all (else it refuses the marking).
inline bool KernelOffersHugePages() {
    struct stat st {};
    return ::stat("/sys/kernel/mm/transparent_hugepage/enabled", &st) == 0;
}
