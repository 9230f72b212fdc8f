// The waterfall and spreadsheet rebuilds beside plain copies of the same data in the same run.
// Waterfall: the lines of 100 stored frames of 2048 points, extracted from the document and
// handed to the graph, beside a memcpy of the 100 x 2048 x 16 bytes of doubles handed over;
// goal within 5x. Spreadsheet: a rebuild of a 2048 x 2048 frame in the image layout beside a
// memcpy of the frame; goal within 2x (no work per cell at a rebuild).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <vector>

#include "BenchApp.h"
#include "AppServices.h"
#include "PlainAppServices.h"
#include "BenchFrameDoc.h"
#include "Graph3D.h"
#include "SpreadSheetView.h"
#include "VornAPLDoc.h"
#include "WaterfallView.h"

namespace {

// A document of `frames` 16-bit frames of width x height random values.
class BenchDoc : public CBenchFrameDoc {
public:
    BenchDoc(int width, int height, int frames) : CBenchFrameDoc(width, height, frames, 11) {}
};

QApplication& App() { return OffscreenApp<QApplication>("views_bench"); }

constexpr int kPoints = 2048;
constexpr int kFrames = 100;
constexpr std::size_t kLineBytes = static_cast<std::size_t>(kFrames) * kPoints * 16;

void BM_WaterfallMemcpyBaseline(benchmark::State& state) { RunMemcpy(state, kLineBytes); }
BENCHMARK(BM_WaterfallMemcpyBaseline)->Unit(benchmark::kMicrosecond);

void BM_BuildLines(benchmark::State& state) {
    static BenchDoc doc(kPoints, 1, kFrames);
    CGraph3D graph;
    tagWATERFALL_SOURCE source;
    source.n = kPoints;
    source.frames = doc.GetFrameCount();
    source.bufferSize = kPoints;
    source.first = 0;
    source.last = kPoints - 1;
    source.p = 3;
    source.c = 1000;
    source.bits = 16;
    source.xStart = 100.0;
    source.xRatio = 0.5;
    source.extract = [](std::uint16_t* buffer, int frame, int ahead) {
        return doc.ExtractLine(buffer, frame, 0, 0, -1, -1, 1, ahead);
    };
    tagWATERFALL_RESULTS results;
    for (auto _ : state) {
        BuildWaterfallLines(graph, source, &results);
        benchmark::DoNotOptimize(results.lineAverage);
    }
    if (graph.GetLineCount() != kFrames) state.SkipWithError("lines missing");
}
BENCHMARK(BM_BuildLines)->Unit(benchmark::kMicrosecond);

constexpr int kSide = 2048;
constexpr std::size_t kFrameBytes = static_cast<std::size_t>(kSide) * kSide * 2;

void BM_SheetMemcpyBaseline(benchmark::State& state) { RunMemcpy(state, kFrameBytes); }
BENCHMARK(BM_SheetMemcpyBaseline)->Unit(benchmark::kMicrosecond);

void BM_SheetRebuildImage(benchmark::State& state) {
    App();
    CPlainAppSettings settings;
    settings.scanningMode = 2;  // area measurement: the image layout
    CScopedAppService<CAppSettings> scope(&settings);
    static BenchDoc doc(kSide, kSide, 1);
    CSpreadSheetView view;
    doc.AddView(&view);
    for (auto _ : state) {
        view.OnUpdate(nullptr, HINT_NEW_FRAMES);
        benchmark::ClobberMemory();
    }
    if (view.GetLayout() != CSpreadSheetView::LAYOUT_IMAGE)
        state.SkipWithError("not the image layout");
    doc.RemoveView(&view);
}
BENCHMARK(BM_SheetRebuildImage)->Unit(benchmark::kMicrosecond);

}  // namespace
