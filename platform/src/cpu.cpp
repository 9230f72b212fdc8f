// The processor's model, vector extensions and caches, examined once.
#include "plat/cpu.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace plat {

namespace {

// Examines the processor once, on first use, and answers later questions from the stored result.
// Cpu() runs Examine, which gathers the model text, the extension flags, the widest usable vector
// path and the cache sizes. KernelPath takes the smaller of that widest path and a limit held in
// an atomic, so LimitKernelPath can narrow the choice at run time but never raise it above what
// the processor has. These comparisons by number need the VectorPath values to stay in order from
// narrowest to widest. The text functions format the same stored record.
std::string Trimmed(std::string s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// Tries the processor's own brand text first and then /proc/cpuinfo, which also serves builds for
// other architectures and a brand that is blank.
std::string ModelText() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned int top = 0, b = 0, c = 0, d = 0;
    __cpuid(0x80000000u, top, b, c, d);
    if (top >= 0x80000004u) {
        // Three leaves of 16 bytes fill 48; the last byte stays zero and ends the string even when
        // the brand uses all the others.
        char brand[49] = {};
        for (unsigned int leaf = 0; leaf < 3; ++leaf) {
            unsigned int r[4] = {};
            __cpuid(0x80000002u + leaf, r[0], r[1], r[2], r[3]);
            std::memcpy(brand + 16 * leaf, r, sizeof r);
        }
        std::string text = Trimmed(brand);
        if (!text.empty()) return text;
    }
#endif
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line)) {
        if (line.rfind("model name", 0) == 0 || line.rfind("Model", 0) == 0) {
            const auto colon = line.find(':');
            if (colon != std::string::npos) return Trimmed(line.substr(colon + 1));
        }
    }
    return "unknown processor";
}

// A size the system reports, or the default where it reports none.
std::size_t Reported(int name, std::size_t fallback) {
    const long v = sysconf(name);
    // sysconf gives -1 for a name it does not know and may give 0 for a cache it cannot describe;
    // both lead to the default.
    return v > 0 ? static_cast<std::size_t>(v) : fallback;
}

CpuCaches Caches() {
    CpuCaches c;
#if defined(_SC_LEVEL1_DCACHE_SIZE)
    c.line = Reported(_SC_LEVEL1_DCACHE_LINESIZE, c.line);
    c.l1d = Reported(_SC_LEVEL1_DCACHE_SIZE, c.l1d);
    c.l1dWays = Reported(_SC_LEVEL1_DCACHE_ASSOC, c.l1dWays);
    c.l2 = Reported(_SC_LEVEL2_CACHE_SIZE, c.l2);
    c.l2Ways = Reported(_SC_LEVEL2_CACHE_ASSOC, c.l2Ways);
    c.l3 = Reported(_SC_LEVEL3_CACHE_SIZE, c.l3);
#endif
    // A line of other than a power of two between 16 and 256 bytes is not believed.
    if (c.line < 16 || c.line > 256 || (c.line & (c.line - 1)) != 0) c.line = 64;
    return c;
}

CpuInfo Examine() {
    CpuInfo info;
    info.model = ModelText();
#if defined(__x86_64__) || defined(__i386__)
    // Fills the data that the checks below read, which matters if this runs before the runtime's
    // own constructors have.
    __builtin_cpu_init();
    info.sse2 = __builtin_cpu_supports("sse2");
    info.avx2 = __builtin_cpu_supports("avx2");
    info.avx512f = __builtin_cpu_supports("avx512f");
    info.avx512bw = __builtin_cpu_supports("avx512bw");
    info.avx512vbmi = __builtin_cpu_supports("avx512vbmi");
#endif
    // The SSE2 kernels are compiled in only where the compiler targets SSE2 throughout.
#if defined(__SSE2__)
    if (info.sse2) info.widest = VectorPath::Sse2;
    // Each step needs the one before it, so a processor with avx512f and avx512bw but no
    // avx512vbmi stays at Avx2.
    if (info.sse2 && info.avx2) info.widest = VectorPath::Avx2;
    if (info.widest == VectorPath::Avx2 && info.avx512f && info.avx512bw && info.avx512vbmi)
        info.widest = VectorPath::Avx512;
#endif
    info.caches = Caches();
    return info;
}

// Starts at the widest path, so nothing is held back until LimitKernelPath is called.
std::atomic<int> g_limit{static_cast<int>(VectorPath::Avx512)};

}  // namespace

const CpuInfo& Cpu() {
    static const CpuInfo info = Examine();
    return info;
}

VectorPath KernelPath() {
    static const int widest = static_cast<int>(Cpu().widest);
    // With a widest path of Avx2, a limit of Sse2 gives Sse2 and a limit of Avx512 still gives
    // Avx2. Relaxed order is enough because no other data is published through the limit.
    return static_cast<VectorPath>(std::min(widest, g_limit.load(std::memory_order_relaxed)));
}

void LimitKernelPath(VectorPath path) { g_limit.store(static_cast<int>(path)); }

// Goes by the processor alone and ignores the limit, so the list can hold paths that KernelPath
// would not return at the moment.
std::vector<VectorPath> KernelPaths() {
    std::vector<VectorPath> paths;
    for (int p = 0; p <= static_cast<int>(Cpu().widest); ++p)
        paths.push_back(static_cast<VectorPath>(p));
    return paths;
}

const char* VectorPathName(VectorPath path) {
    switch (path) {
        case VectorPath::Plain:
            return "plain";
        case VectorPath::Sse2:
            return "sse2";
        case VectorPath::Avx2:
            return "avx2";
        case VectorPath::Avx512:
            return "avx512";
    }
    return "?";
}

std::string CpuExtensionsText() {
    const CpuInfo& c = Cpu();
    std::string text;
    const auto add = [&text](bool has, const char* name) {
        if (!has) return;
        if (!text.empty()) text += ' ';
        text += name;
    };
    add(c.sse2, "sse2");
    add(c.avx2, "avx2");
    add(c.avx512f, "avx512f");
    add(c.avx512bw, "avx512bw");
    add(c.avx512vbmi, "avx512vbmi");
    return text.empty() ? "none" : text;
}

std::string CpuCachesText() {
    const CpuCaches& c = Cpu().caches;
    std::string text = "L1d " + std::to_string(c.l1d / 1024) + " KiB " + std::to_string(c.l1dWays) +
                       "-way, L2 " + std::to_string(c.l2 / 1024) + " KiB " +
                       std::to_string(c.l2Ways) + "-way";
    // A size of 0 stands for no known L3, which is then left out of the text.
    if (c.l3 > 0) text += ", L3 " + std::to_string(c.l3 / 1024) + " KiB";
    return text + ", line " + std::to_string(c.line) + " B";
}

}  // namespace plat
