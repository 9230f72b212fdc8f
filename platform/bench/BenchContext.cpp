#include "BenchContext.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "plat/cpu.h"

void AddProcessorContext() {
    // VORN_KERNEL_PATH (plain, sse2, avx2) keeps the kernels to a narrower path, so that one
    // machine shows the figures of processors without its widest extensions.
    if (const char* limit = std::getenv("VORN_KERNEL_PATH"))
        for (const plat::VectorPath path : plat::KernelPaths())
            if (std::strcmp(limit, plat::VectorPathName(path)) == 0) plat::LimitKernelPath(path);
    benchmark::AddCustomContext("cpu_model", plat::Cpu().model);
    benchmark::AddCustomContext("cpu_extensions", plat::CpuExtensionsText());
    benchmark::AddCustomContext("cpu_caches", plat::CpuCachesText());
    benchmark::AddCustomContext("kernel_path", plat::VectorPathName(plat::KernelPath()));
}
