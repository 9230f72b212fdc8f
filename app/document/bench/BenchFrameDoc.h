// The fixture of the frame benchmarks: a document of 16-bit frames of random values covering the
// whole format, and the memcpy that each speed goal is measured against in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "VornAPLDoc.h"
#include "VornAPLDocTestAccess.h"

// `count` 16-bit values from a generator seeded with `seed`.
inline void FillRandomValues(std::uint16_t* values, std::size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    for (std::size_t i = 0; i < count; ++i) values[i] = static_cast<std::uint16_t>(rng() >> 16);
}

// `frames` frames of width x height random values in slot 0; the measure area and the ROI of
// every slot cover the whole format.
class CBenchFrameDoc : public CVornAPLDoc {
public:
    CBenchFrameDoc(int width, int height, int frames, unsigned seed) {
        CVornAPLDocTestAccess::SetFormat(*this, width, height, 16, 2, true);
        const std::size_t pixels =
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        auto* s = new CMeasureData(2, static_cast<unsigned>(pixels * 2), frames, 0);
        FillRandomValues(static_cast<std::uint16_t*>(s->GetFrameBlock()),
                         pixels * static_cast<std::size_t>(frames), seed);
        s->SetElementSize(2);
        s->SetPixelCount(static_cast<unsigned>(pixels));
        s->SetBits(16);
        s->AddAllFrames();
        ReplaceStore(0, s);
    }
};

// The baseline: one memcpy of `bytes` per iteration.
inline void RunMemcpy(benchmark::State& state, std::size_t bytes) {
    std::vector<std::uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes));
}
