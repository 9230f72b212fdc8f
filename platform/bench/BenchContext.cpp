#include "BenchContext.h"

#include <benchmark/benchmark.h>

#include "plat/cpu.h"

void AddProcessorContext() {
    benchmark::AddCustomContext("cpu_model", plat::Cpu().model);
    benchmark::AddCustomContext("cpu_extensions", plat::CpuExtensionsText());
    benchmark::AddCustomContext("cpu_caches", plat::CpuCachesText());
    benchmark::AddCustomContext("kernel_path", plat::VectorPathName(plat::KernelPath()));
}
