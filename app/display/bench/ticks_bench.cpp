// One axis's ticks: the nice scale of a range and the walk over its ticks, near zero and far
// from it. Every range that the setting dialogs accept should take well under a millisecond.
#include <benchmark/benchmark.h>

#include "Graph2DInfo.h"

namespace {

void BM_AxisTicks(benchmark::State& state, double min, double max) {
    for (auto _ : state) {
        double start = 0.0, step = 0.0;
        CGraph2DInfo::CalcNiceScale(min, max, 5, &start, &step);
        double sum = 0.0;
        ForEachTick(start, step, max, [&](double v) { sum += v; });
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK_CAPTURE(BM_AxisTicks, near_zero, 0.0, 1000.0);
BENCHMARK_CAPTURE(BM_AxisTicks, far_1e11, 1e11, 1e11 + 1.0);
BENCHMARK_CAPTURE(BM_AxisTicks, far_1e12, 1e12, 1e12 + 5.0);
BENCHMARK_CAPTURE(BM_AxisTicks, far_negative, -1e12 - 5.0, -1e12);

}  // namespace
