// The main function of every benchmark: the processor's model, vector extensions, caches and
// the kernels' path go into the benchmark's context, so that figures from different machines
// can be told apart.
#include <benchmark/benchmark.h>

#include "plat/cpu.h"

int main(int argc, char** argv) {
    benchmark::AddCustomContext("cpu_model", plat::Cpu().model);
    benchmark::AddCustomContext("cpu_extensions", plat::CpuExtensionsText());
    benchmark::AddCustomContext("cpu_caches", plat::CpuCachesText());
    benchmark::AddCustomContext("kernel_path", plat::VectorPathName(plat::KernelPath()));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
