// Frame store statistics and frame extraction, each beside the memcpy of the same bytes.
//
// Goals: Accumulate (statistics mode 2, 100 frames of 2048 x 2048 16-bit values, pointer mode)
// reaches at least half the bytes per second of the memcpy; ExtractFrame of one such frame
// takes at most twice the memcpy's time. Monitoring's store step (a 2048 x 2048 frame, or a
// transfer of 64 storage lines of 2048 pixels, from the library's ring into the store's window)
// is shown beside the memcpy of the same bytes: one copy is all it needs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "BenchFrameDoc.h"
#include "VornAPLDoc.h"

namespace {

constexpr int kSide = 2048;
constexpr std::size_t kPixels = static_cast<std::size_t>(kSide) * kSide;
constexpr std::size_t kFrameBytes = kPixels * 2;
constexpr int kFrames = 100;

void FillFrames(std::uint8_t* block, std::size_t frames) {
    FillRandomValues(reinterpret_cast<std::uint16_t*>(block), frames * kPixels, 3);
}

// One store of 100 frames shared by the Accumulate runs (800 MiB).
CMeasureData& Store() {
    static std::unique_ptr<CMeasureData> store = [] {
        auto s = std::make_unique<CMeasureData>(2, static_cast<unsigned>(kFrameBytes), kFrames, 0);
        FillFrames(static_cast<std::uint8_t*>(s->GetFrameBlock()), kFrames);
        s->SetElementSize(2);
        s->SetPixelCount(static_cast<unsigned>(kPixels));
        s->SetBits(16);
        for (int i = 0; i < kFrames; ++i) s->AddFrame(i, -1);  // statistics mode 0: no work
        s->SetStatMode(2);
        return s;
    }();
    return *store;
}

void BM_Accumulate(benchmark::State& state) {
    CMeasureData& s = Store();
    std::vector<std::uint16_t> dark;
    if (state.range(0) != 0) {
        dark.assign(kPixels, 0);
        std::mt19937 rng(5);
        for (auto& d : dark) d = static_cast<std::uint16_t>(rng() % 2000);
        s.SetDarkData(dark.data(), 2, static_cast<unsigned>(kPixels));
        s.SetDarkFlag(1);
    } else {
        s.SetDarkData(nullptr, 0, 0);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.Accumulate());
        benchmark::ClobberMemory();
    }
    s.SetDarkData(nullptr, 0, 0);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFrames *
                            static_cast<std::int64_t>(kFrameBytes));
}
BENCHMARK(BM_Accumulate)->Arg(0)->Arg(1)->ArgName("dark")->Unit(benchmark::kMillisecond);

// The baseline: the same 800 MiB, each frame copied into one frame-sized buffer.
void BM_AccumulateMemcpyBaseline(benchmark::State& state) {
    const auto* block = static_cast<const std::uint8_t*>(Store().GetFrameBlock());
    std::vector<std::uint8_t> frame(kFrameBytes);
    for (auto _ : state) {
        for (int i = 0; i < kFrames; ++i)
            std::memcpy(frame.data(), block + static_cast<std::size_t>(i) * kFrameBytes,
                        kFrameBytes);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFrames *
                            static_cast<std::int64_t>(kFrameBytes));
}
BENCHMARK(BM_AccumulateMemcpyBaseline)->Unit(benchmark::kMillisecond);

// A document of `frames` 2048 x 2048 16-bit frames covering the whole format, with a dark frame.
class ExtractDoc : public CBenchFrameDoc {
public:
    explicit ExtractDoc(int frames) : CBenchFrameDoc(kSide, kSide, frames, 3) {
        CaptureDarkFrame(0, 0);
    }
};

// Two frames: the second is extracted each time, so that it stays in the caches.
ExtractDoc& Doc() {
    static ExtractDoc doc(2);
    return doc;
}

// A store of 32 frames (256 MiB), a frame further on each time, so that the frame is read from
// memory as a measurement's frames are, not from the caches; the dark frame, read by every
// extraction, stays where the processor keeps it.
constexpr int kLargeStoreFrames = 32;

ExtractDoc& LargeStore() {
    static ExtractDoc doc(kLargeStoreFrames);
    return doc;
}

// `step` of frames first .. first + count - 1 in turn, one frame an iteration.
template <class Step>
void RunFrames(benchmark::State& state, int first, int count, Step step) {
    int frame = first;
    for (auto _ : state) {
        step(frame);
        benchmark::ClobberMemory();
        frame = frame + 1 < first + count ? frame + 1 : first;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kFrameBytes));
}

void RunExtract(benchmark::State& state, ExtractDoc& doc, int first, int count, int rotate,
                int reverse, int dark) {
    std::vector<std::uint16_t> out(kPixels);
    RunFrames(state, first, count, [&](int frame) {
        benchmark::DoNotOptimize(doc.ExtractFrame(out.data(), frame, rotate, reverse, dark));
    });
}

// The baseline: the same frames copied.
void RunFrameMemcpy(benchmark::State& state, const ExtractDoc& doc, int first, int count) {
    const CMeasureData& store = *doc.GetSlotInfo(0).store;
    std::vector<std::uint16_t> out(kPixels);
    RunFrames(state, first, count, [&](int frame) {
        std::memcpy(out.data(), store.GetFrame(frame), kFrameBytes);
        benchmark::DoNotOptimize(out.data());
    });
}

void BM_ExtractFrame(benchmark::State& state) {
    RunExtract(state, Doc(), 1, 1, static_cast<int>(state.range(0)),
               static_cast<int>(state.range(1)), state.range(2) != 0 ? 2 : 0);
}
BENCHMARK(BM_ExtractFrame)
    ->ArgNames({"rotate", "reverse", "dark"})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({2, 1, 0})
    ->Args({3, 2, 0})
    ->Args({0, 0, 1})
    ->Args({1, 0, 1})
    ->Args({2, 1, 1})
    ->Args({3, 2, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_ExtractFrameMemcpyBaseline(benchmark::State& state) { RunFrameMemcpy(state, Doc(), 1, 1); }
BENCHMARK(BM_ExtractFrameMemcpyBaseline)->Unit(benchmark::kMicrosecond);

// What the machine gives the bytes of the extraction with the dark frame: that reads two frames
// and writes one, 24 MiB moved through a working set of 24 MiB, as a memcpy of one and a half
// frames moves them (its own working set three times the frame's, where the frame's memcpy has
// twice). Where the caches hold the frame's memcpy and not this one, the dark frame costs more
// than its bytes whatever the extraction does.
void BM_ExtractFrameDarkBytesMemcpyBaseline(benchmark::State& state) {
    RunMemcpy(state, kFrameBytes + kFrameBytes / 2);
}
BENCHMARK(BM_ExtractFrameDarkBytesMemcpyBaseline)->Unit(benchmark::kMicrosecond);

void BM_ExtractFrameFromLargeStore(benchmark::State& state) {
    RunExtract(state, LargeStore(), 0, kLargeStoreFrames, static_cast<int>(state.range(0)), 0,
               state.range(1) != 0 ? 2 : 0);
}
BENCHMARK(BM_ExtractFrameFromLargeStore)
    ->ArgNames({"rotate", "dark"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_ExtractFrameFromLargeStoreMemcpyBaseline(benchmark::State& state) {
    RunFrameMemcpy(state, LargeStore(), 0, kLargeStoreFrames);
}
BENCHMARK(BM_ExtractFrameFromLargeStoreMemcpyBaseline)->Unit(benchmark::kMicrosecond);

// A monitoring document: slot 0 holds a copy-mode store of one entry (statistics mode 0, so
// that only the frame hand-over is timed) and is the slot being acquired.
class MonitorDoc : public CBenchFrameDoc {
public:
    MonitorDoc(int width, int height) : CBenchFrameDoc(width, height, 1, 7) {
        const std::size_t pixels =
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        auto* s = new CMeasureData(2, static_cast<unsigned>(pixels * 2), 1, 1);
        s->SetElementSize(2);
        s->SetPixelCount(static_cast<unsigned>(pixels));
        s->SetBits(16);
        ReplaceStore(0, s);
        CVornAPLDocTestAccess::SetAcquiringSlot(*this, 0);
        SetMonitorRequestedCount(1);
    }
    ~MonitorDoc() override { CVornAPLDocTestAccess::SetAcquiringSlot(*this, -1); }
    ::IFrameSteps::StoredFrames Store(const tagMEAS_CALLBACK_INFO& record,
                                      const std::uint8_t* ring) {
        return CVornAPLDocTestAccess::FrameSteps(*this).StoreMonitorFrame(record, ring);
    }
};

constexpr int kMonitorLines = 64;

// Argument 0: one area frame; 1: a transfer of kMonitorLines storage lines of kSide pixels.
void BM_MonitorStore(benchmark::State& state) {
    const bool lines = state.range(0) != 0;
    MonitorDoc doc(kSide, lines ? 1 : kSide);
    tagMEAS_CALLBACK_INFO record;
    record.storageFlag = lines ? 1 : 0;
    record.frames = lines ? kMonitorLines : 1;
    record.frameBytes = static_cast<unsigned>(lines ? kSide * 2 : kFrameBytes);
    const std::size_t bytes = static_cast<std::size_t>(record.frameBytes) * record.frames;
    std::vector<std::uint8_t> ring(bytes);
    FillRandomValues(reinterpret_cast<std::uint16_t*>(ring.data()), bytes / 2, 11);
    for (auto _ : state) {
        benchmark::DoNotOptimize(doc.Store(record, ring.data()).stored);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_MonitorStore)->Arg(0)->Arg(1)->ArgName("lines")->Unit(benchmark::kMicrosecond);

// The baseline: the same bytes copied once, frame by frame (line by line).
void BM_MonitorStoreMemcpyBaseline(benchmark::State& state) {
    const bool lines = state.range(0) != 0;
    const std::size_t frameBytes = lines ? kSide * 2 : kFrameBytes;
    const int frames = lines ? kMonitorLines : 1;
    std::vector<std::uint8_t> ring(frameBytes * frames, 1), entry(frameBytes);
    for (auto _ : state) {
        for (int k = 0; k < frames; ++k)
            std::memcpy(entry.data(), ring.data() + static_cast<std::size_t>(k) * frameBytes,
                        frameBytes);
        benchmark::DoNotOptimize(entry.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(frameBytes * frames));
}
BENCHMARK(BM_MonitorStoreMemcpyBaseline)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("lines")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
