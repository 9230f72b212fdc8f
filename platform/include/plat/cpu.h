// The processor the program runs on: its model, the vector extensions the kernels may use and
// the cache sizes their blocking is chosen from. The processor is examined once, here; every
// vector kernel takes its path from KernelPath().
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace plat {

// The vector code a kernel runs, narrowest first. Avx512 needs AVX-512 F, BW and VBMI.
enum class VectorPath : int { Plain = 0, Sse2 = 1, Avx2 = 2, Avx512 = 3 };

struct CpuCaches {
    std::size_t line = 64;        // bytes of a cache line
    std::size_t l1d = 32 * 1024;  // first-level data cache, bytes
    std::size_t l1dWays = 8;
    std::size_t l2 = 512 * 1024;  // second-level cache, bytes
    std::size_t l2Ways = 8;
    std::size_t l3 = 0;  // 0: none reported
};

struct CpuInfo {
    std::string model;  // the processor's brand text
    VectorPath widest = VectorPath::Plain;
    bool sse2 = false;
    bool avx2 = false;
    bool avx512f = false;
    bool avx512bw = false;
    bool avx512vbmi = false;
    CpuCaches caches;  // as reported; sizes the processor does not give keep the defaults
};

// The processor, examined on first use.
const CpuInfo& Cpu();

// The path the kernels take: the widest the processor has, no wider than LimitKernelPath set.
VectorPath KernelPath();
// For tests and comparisons: the kernels keep to `path` or narrower (Avx512 lifts the limit).
void LimitKernelPath(VectorPath path);
// Every path this processor can run, Plain first.
std::vector<VectorPath> KernelPaths();
const char* VectorPathName(VectorPath path);

// "sse2 avx2 avx512f avx512bw avx512vbmi" as far as the processor has them.
std::string CpuExtensionsText();
// "L1d 32 KiB 8-way, L2 1024 KiB 8-way, L3 32768 KiB, line 64 B".
std::string CpuCachesText();

}  // namespace plat
