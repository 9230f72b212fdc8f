// The image update of a 2048 x 2048 16-bit frame held in a document: the picture unit's pass from
// the stored frame to the image window's 8-bit rows with the ROI's sums, and, for comparison, the
// frame extracted whole in display orientation and then level-mapped, beside one memcpy of the
// same 8 MiB in the same run. Goal: each case within 3x the memcpy.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <vector>

#include "BenchContext.h"
#include "BenchFrameDoc.h"
#include "FramePicture.h"
#include "ImageWnd2D.h"
#include "LevelMap.h"
#include "VornAPLDoc.h"

namespace {

constexpr int kSide = 2048;
constexpr std::size_t kPixels = static_cast<std::size_t>(kSide) * kSide;
constexpr std::size_t kFrameBytes = kPixels * 2;

// A document of one 2048 x 2048 16-bit frame of random values covering the whole format.
class BenchDoc : public CBenchFrameDoc {
public:
    BenchDoc() : CBenchFrameDoc(kSide, kSide, 1, 7) {}
};

BenchDoc& Doc() {
    static BenchDoc doc;
    return doc;
}

void BM_MemcpyBaseline(benchmark::State& state) { RunMemcpy(state, kFrameBytes); }
BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMicrosecond);

// range(0): rotation, range(1): reverse, range(2): level mode.
void BM_ImageUpdate(benchmark::State& state) {
    BenchDoc& doc = Doc();
    pic::PictureInput in;
    if (!doc.GetOrientation(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                            &in.shown)) {
        state.SkipWithError("no orientation");
        return;
    }
    in.levels = pic::LevelSettings{16, static_cast<int>(state.range(2)), 1000, 50000, 1};
    in.roi = tagLEVEL_RECT{100, 100, 1900, 1900};
    CImageWnd2D wnd;
    wnd.SetImage(kSide, kSide, nullptr);
    pic::PictureBuffers buffers;
    for (auto _ : state) {
        pic::StoredFrame frame;
        pic::PicturePass pass(in, buffers);
        if (!pass.Reserve() || !doc.GetStoredFrame(0, 0, &frame)) {
            state.SkipWithError("no frame");
            break;
        }
        pass.AttachRows(wnd.GetBits(), wnd.GetStride());
        pass.Read(frame);
        benchmark::DoNotOptimize(pass.Map());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameBytes));
}
BENCHMARK(BM_ImageUpdate)
    ->ArgNames({"rotate", "reverse", "level"})
    ->Args({0, 0, LEVEL_FIXED})
    ->Args({0, 0, LEVEL_MANUAL})
    ->Args({0, 0, LEVEL_AUTO})
    ->Args({1, 2, LEVEL_FIXED})
    ->Args({1, 2, LEVEL_MANUAL})
    ->Args({1, 2, LEVEL_AUTO})
    ->Unit(benchmark::kMicrosecond);

// The same in two steps through a whole 16-bit frame: extracted in display orientation into a
// reused buffer, then level-mapped.
void BM_ExtractThenMap(benchmark::State& state) {
    BenchDoc& doc = Doc();
    const int rotate = static_cast<int>(state.range(0));
    const int reverse = static_cast<int>(state.range(1));
    const int mode = static_cast<int>(state.range(2));
    CImageWnd2D wnd;
    wnd.SetImage(kSide, kSide, nullptr);
    std::vector<std::uint16_t> frame(kPixels);
    tagLEVEL_RECT roi{100, 100, 1900, 1900};
    for (auto _ : state) {
        int w = 0, h = 0;
        doc.GetImageSize(rotate, &w, &h);
        if (doc.ExtractFrame(frame.data(), 0, rotate, reverse, 0) == 0) {
            state.SkipWithError("extraction failed");
            break;
        }
        MapLevels(frame.data(), w, h, 16, mode, 1000, 50000, 1, roi, wnd.GetBits(),
                  wnd.GetStride());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameBytes));
}
BENCHMARK(BM_ExtractThenMap)
    ->ArgNames({"rotate", "reverse", "level"})
    ->Args({0, 0, LEVEL_AUTO})
    ->Args({1, 2, LEVEL_AUTO})
    ->Unit(benchmark::kMicrosecond);

// The level map alone (frame already extracted), to tell its share from the extraction's.
void BM_LevelMapOnly(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    std::vector<std::uint16_t> frame(kPixels);
    Doc().ExtractFrame(frame.data(), 0, 0, 0, 0);
    std::vector<std::uint8_t> rows(kPixels);
    tagLEVEL_RECT roi{100, 100, 1900, 1900};
    for (auto _ : state) {
        MapLevels(frame.data(), kSide, kSide, 16, mode, 1000, 50000, 1, roi, rows.data(), kSide);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameBytes));
}
BENCHMARK(BM_LevelMapOnly)
    ->ArgName("level")
    ->Arg(LEVEL_FIXED)
    ->Arg(LEVEL_MANUAL)
    ->Arg(LEVEL_AUTO)
    ->Unit(benchmark::kMicrosecond);

// The turned extraction alone, of a frame that fits the core's own cache (256 x 256) and of
// the full 2048 x 2048 one: per byte, the two tell the kernel's cost from the memory traffic.
void BM_TurnedExtractOnly(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    static CBenchFrameDoc small(256, 256, 1, 7);
    CBenchFrameDoc& doc = side == kSide ? static_cast<CBenchFrameDoc&>(Doc()) : small;
    std::vector<std::uint16_t> frame(static_cast<std::size_t>(side) * side);
    for (auto _ : state) {
        benchmark::DoNotOptimize(doc.ExtractFrame(frame.data(), 0, 1, 2, 0));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * side * side * 2);
}
BENCHMARK(BM_TurnedExtractOnly)
    ->ArgName("side")
    ->Arg(256)
    ->Arg(kSide)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AddProcessorContext();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
