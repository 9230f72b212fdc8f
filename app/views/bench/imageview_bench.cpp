// The image view's UpdateImage of a 2048 x 2048 16-bit frame (auto level over the ROI, the
// ROI statistics, rotations 0 and 90) beside one memcpy of the same 8 MiB in the same run.
// Goal: within 3x the memcpy.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <vector>

#include "BenchContext.h"
#include "BenchFrameDoc.h"
#include "LevelMap.h"
#include "Meas2DImageView.h"
#include "VornAPLDoc.h"

namespace {

constexpr int kSide = 2048;
constexpr std::size_t kPixels = static_cast<std::size_t>(kSide) * kSide;
constexpr std::size_t kFrameBytes = kPixels * 2;

// A document of one 2048 x 2048 16-bit frame of random values, the ROI inside it.
class BenchDoc : public CBenchFrameDoc {
public:
    BenchDoc() : CBenchFrameDoc(kSide, kSide, 1, 11) {
        SetROI(DocRect{100, 100, 1900, 1900}, 0);
        SetLevelCorrection(LEVEL_AUTO, 0, 0, 1, 0);
    }
};

void BM_MemcpyBaseline(benchmark::State& state) { RunMemcpy(state, kFrameBytes); }
BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMicrosecond);

void BM_UpdateImage(benchmark::State& state) {
    static BenchDoc doc;
    doc.SetRotateType(static_cast<int>(state.range(0)), 0);
    CMeas2DImageView view;
    doc.AddView(&view);
    view.UpdateImage();
    for (auto _ : state) {
        view.UpdateImage();
        benchmark::ClobberMemory();
    }
    doc.RemoveView(&view);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameBytes));
}
BENCHMARK(BM_UpdateImage)->ArgName("rotate")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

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
