// ReverseFrameLines on one and on ten 2118 x 190 frames of 2 bytes per pixel, beside memcpy of
// the same bytes in the same run. Goal: at most 1.5 times the memcpy time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "UsbCaptureDevice.h"

namespace {

constexpr std::size_t kLineBytes = 2118 * 2;
constexpr std::size_t kHeight = 190;
constexpr std::size_t kFrameBytes = kLineBytes * kHeight;

void BM_ReverseLines(benchmark::State& state) {
    const std::size_t bytes = kFrameBytes * static_cast<std::size_t>(state.range(0));
    std::vector<std::uint8_t> src(bytes, 1), dst(bytes);
    for (auto _ : state) {
        camlib::ReverseFrameLines(dst.data(), src.data(), bytes, kLineBytes, kHeight);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_Memcpy(benchmark::State& state) {
    const std::size_t bytes = kFrameBytes * static_cast<std::size_t>(state.range(0));
    std::vector<std::uint8_t> src(bytes, 1), dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

}  // namespace

BENCHMARK(BM_ReverseLines)->Arg(1)->Arg(10);
BENCHMARK(BM_Memcpy)->Arg(1)->Arg(10);
