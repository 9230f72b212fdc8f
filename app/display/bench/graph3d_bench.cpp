// The waterfall's drawing alone: 1,000 lines of 190 random values over the full 16-bit range
// (Multi Y's lines of a noisy measurement), drawn front to back with hidden lines into an image of
// a view's graph area, the reference point in the middle. No baseline: the figure is compared
// between builds, apart from the column reads and the widgets of the view's first paint.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <random>
#include <vector>

#include "BenchApp.h"
#include "Dc.h"
#include "Graph3D.h"

namespace {

QGuiApplication& App() { return OffscreenApp<QGuiApplication>("display_graph3d_bench"); }

void BM_DrawWaterfall(benchmark::State& state) {
    App();
    const int lines = static_cast<int>(state.range(0));
    constexpr int kPoints = 190;
    CGraph3D graph;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(0, 65535);
    std::vector<double> x(kPoints), y(kPoints);
    for (int i = 0; i < kPoints; ++i) x[static_cast<std::size_t>(i)] = i;
    for (int k = 0; k < lines; ++k) {
        for (double& v : y) v = value(random);
        graph.AddLine(x, y);
    }
    graph.referenceIndex = kPoints / 2;
    graph.highlightOn = 1;
    graph.highlightIndex = 0;
    QImage image(890, 640, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        CDC dc(&painter, false);
        graph.Draw(&dc, 0, 0, image.width(), image.height(), 0);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_DrawWaterfall)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
