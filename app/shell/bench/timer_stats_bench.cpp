// The timer acquisition's line statistics beside the memcpy of the same bytes.
//
// Goal: CalcLineStats over 1000 lines of 4096 16-bit pixels takes at most three times the
// memcpy of those 8 MB.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "TimeAcqrDlg.h"

namespace {

constexpr int kLines = 1000;
constexpr int kWidth = 4096;
// 1000 * 4096 = 4,096,000 values of two bytes, so one pass covers 8,192,000 bytes.
constexpr std::size_t kValues = static_cast<std::size_t>(kLines) * kWidth;

// Built on the first call and shared, so both benchmarks read the same memory; the fixed seed
// gives the same pixels on each run.
const std::vector<std::uint16_t>& Lines() {
    static const std::vector<std::uint16_t> lines = [] {
        std::vector<std::uint16_t> v(kValues);
        std::mt19937 rng(7);
        // The generator yields 32 bits; the upper 16 cover the full pixel range 0 to 65535.
        for (auto& x : v) x = static_cast<std::uint16_t>(rng() >> 16);
        return v;
    }();
    return lines;
}

void BM_CalcLineStats(benchmark::State& state) {
    const std::vector<std::uint16_t>& lines = Lines();
    // Constructed outside the loop, so its setup is not timed.
    CTimeAcqrDlg::LineStats stats;
    for (auto _ : state) {
        CTimeAcqrDlg::CalcLineStats(lines.data(), kLines, kWidth, stats);
        // Nothing reads the results, so these two calls keep the compiler from dropping the work.
        benchmark::DoNotOptimize(stats.stdDev.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kValues * 2);
}
BENCHMARK(BM_CalcLineStats)->Unit(benchmark::kMillisecond);

void BM_MemcpySameBytes(benchmark::State& state) {
    const std::vector<std::uint16_t>& lines = Lines();
    // Filling the target before the loop keeps the page faults of its first write out of the
    // timing.
    std::vector<std::uint16_t> copy(kValues, 1);
    for (auto _ : state) {
        std::memcpy(copy.data(), lines.data(), kValues * 2);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kValues * 2);
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);

}  // namespace
