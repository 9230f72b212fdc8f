// The main function of every benchmark that has none of its own.
#include <benchmark/benchmark.h>

#include "BenchContext.h"

int main(int argc, char** argv) {
    AddProcessorContext();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
