// Each view's first paint of a real-size measurement beside the measurement file's open time in
// the same run: frames of 2118 x 190 16-bit values (the largest line camera's format, measured
// over its whole area), saved once as a binary file and opened by LoadBinary into a fresh
// document each time, as File > Open does. A view's first paint is its creation over the open
// document, its initial update (which builds what it shows) and one painting of its window.
// Goal: every view's first paint takes at most a tenth of the open time. FirstPaint paints each
// view again and again over one open document; FirstPaintAfterOpen opens the file afresh before
// each paint (the open untimed, its time a counter), as a user meets the view after File > Open.
// The spreadsheet's first paint is also timed against the frame count of a measurement of one
// pixel a frame (at the end).
//
// The frame count is the benchmark's argument (VORN_BENCH_FRAMES, 1,000 by default: 805 MB of
// frames, the real measurement the goal is set for).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QPixmap>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchApp.h"
#include "AppServices.h"
#include "BenchFolder.h"
#include "BenchFrameDoc.h"
#include "Meas2DGraphView.h"
#include "Meas2DImageView.h"
#include "Meas3DGraphHrzView.h"
#include "Meas3DGraphView.h"
#include "Meas3DGraphVrtView.h"
#include "PlainAppServices.h"
#include "SpreadSheetView.h"
#include "ViewUpdateRunner.h"
#include "VornAPLDoc.h"
#include "plat/mapped_block.h"

namespace {

constexpr int kWidth = 2118;
constexpr int kHeight = 190;

QApplication& App() { return OffscreenApp<QApplication>("views_firstpaint_bench"); }

int FrameCount() {
    const char* text = std::getenv("VORN_BENCH_FRAMES");
    const int n = text != nullptr ? std::atoi(text) : 0;
    return n > 0 ? n : 1000;
}

// The services the document and the views reach; the main frame's update runs the document's
// view update, as the real one does.
struct Services {
    CPlainAppServices app;
    CScopedAppServices scope{app.Parts()};
    CVornAPLDoc* doc = nullptr;
    Services() {
        app.messenger.mainWindow = 1;
        app.settings.scanningMode = 2;
        app.messenger.frameHandler = ViewUpdateRunner([this] { return doc; });
    }
};

Services& TheServices() {
    static Services services;
    return services;
}

// The benchmark's files, in a folder removed at exit.
const std::string& Folder() {
    static const CBenchFolder folder("firstpaint_bench");
    return folder.Path();
}

// The measurement's file, written once.
const std::string& MeasurementFile() {
    static const std::string path = [] {
        App();
        TheServices();
        const std::string file = Folder() + "/measurement.bin";
        auto doc = std::make_unique<CBenchFrameDoc>(kWidth, kHeight, FrameCount(), 7);
        return doc->SaveBinary(file) == 0 ? std::string() : file;
    }();
    return path;
}

void BM_OpenFile(benchmark::State& state) {
    const std::string& path = MeasurementFile();
    if (path.empty()) {
        state.SkipWithError("the measurement cannot be saved");
        return;
    }
    for (auto _ : state) {
        auto doc = std::make_unique<CVornAPLDoc>();
        if (doc->LoadBinary(path) == 0) state.SkipWithError("the measurement cannot be opened");
        benchmark::DoNotOptimize(doc.get());
        state.PauseTiming();  // freeing the frames is not part of the open
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["frames"] = FrameCount();
}
BENCHMARK(BM_OpenFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The open's baseline: one read() of the whole file into a block mapped as the frame store's
// block is, the block then freed.
void BM_ReadFileBaseline(benchmark::State& state) {
    const std::string& path = MeasurementFile();
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const off_t size = fd < 0 ? 0 : ::lseek(fd, 0, SEEK_END);
    if (fd < 0 || size <= 0) {
        state.SkipWithError("the measurement cannot be read");
        if (fd >= 0) ::close(fd);
        return;
    }
    const auto bytes = static_cast<std::size_t>(size);
    for (auto _ : state) {
        auto owner = std::make_unique<plat::MappedBlock>(bytes, plat::BlockFill::Whole);
        auto* block = owner->As<char>();
        std::size_t done = 0;
        while (block != nullptr && done < bytes) {
            const ssize_t n = ::pread(fd, block + done, bytes - done, static_cast<off_t>(done));
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        if (done != bytes) state.SkipWithError("the measurement cannot be read");
        benchmark::DoNotOptimize(block);
        state.PauseTiming();
        owner.reset();
        state.ResumeTiming();
    }
    ::close(fd);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ReadFileBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

// The document opened once for the views.
CVornAPLDoc& OpenDocument() {
    static std::unique_ptr<CVornAPLDoc> doc = [] {
        auto d = std::make_unique<CVornAPLDoc>();
        if (MeasurementFile().empty() || d->LoadBinary(MeasurementFile()) == 0) d.reset();
        return d;
    }();
    return *doc;
}

// Creates the view over the document, runs its initial update and paints it; the view's removal
// is not timed.
void PaintView(benchmark::State& state, CVornAPLDoc& doc,
               const std::function<CMeasFormView*()>& make) {
    std::unique_ptr<CMeasFormView> view(make());
    doc.AddView(view.get());
    view->resize(900, 700);
    view->OnInitialUpdate();
    const QPixmap picture = view->grab();
    benchmark::DoNotOptimize(picture.cacheKey());
    state.PauseTiming();
    doc.RemoveView(view.get());
    view.reset();
    state.ResumeTiming();
}

// A view's first paint over the one document, each iteration.
void PaintViews(benchmark::State& state, CVornAPLDoc& doc,
                const std::function<CMeasFormView*()>& make, int scanningMode) {
    Services& services = TheServices();
    services.doc = &doc;
    services.app.settings.scanningMode = scanningMode;
    for (auto _ : state) PaintView(state, doc, make);
    services.doc = nullptr;
    services.app.settings.scanningMode = 2;
}

void FirstPaint(benchmark::State& state, const std::function<CMeasFormView*()>& make,
                int scanningMode) {
    App();
    if (MeasurementFile().empty()) {
        state.SkipWithError("the measurement cannot be saved");
        return;
    }
    PaintViews(state, OpenDocument(), make, scanningMode);
}

BENCHMARK_CAPTURE(
    FirstPaint, Image, [] { return new CMeas2DImageView; }, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(
    FirstPaint, MultiX, [] { return new CMeas3DGraphHrzView; }, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(
    FirstPaint, MultiY, [] { return new CMeas3DGraphVrtView; }, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(
    FirstPaint, SpreadSheetImage, [] { return new CSpreadSheetView; }, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// The same frames as a line measurement: its first rows are the lines.
BENCHMARK_CAPTURE(
    FirstPaint, SingleLine, [] { return new CMeas2DGraphView; }, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(
    FirstPaint, MultiLine, [] { return new CMeas3DGraphView; }, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(
    FirstPaint, SpreadSheetLine, [] { return new CSpreadSheetView; }, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A view's first paint over a document opened afresh just before it, each iteration: the frames
// just read from the file and every cache of the document new, as after File > Open. The open
// and the freeing of the document are not timed; "open_ms" is the open's mean time.
void FirstPaintAfterOpen(benchmark::State& state, const std::function<CMeasFormView*()>& make,
                         int scanningMode) {
    App();
    const std::string& path = MeasurementFile();
    if (path.empty()) {
        state.SkipWithError("the measurement cannot be saved");
        return;
    }
    Services& services = TheServices();
    double openSeconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<CVornAPLDoc>();
        const auto start = std::chrono::steady_clock::now();
        const int opened = doc->LoadBinary(path);
        openSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (opened == 0) {
            state.SkipWithError("the measurement cannot be opened");
            state.ResumeTiming();
            break;
        }
        services.doc = doc.get();
        services.app.settings.scanningMode = scanningMode;
        state.ResumeTiming();
        PaintView(state, *doc, make);
        state.PauseTiming();
        services.doc = nullptr;
        doc.reset();
        state.ResumeTiming();
    }
    services.app.settings.scanningMode = 2;
    state.counters["open_ms"] =
        benchmark::Counter(openSeconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["frames"] = FrameCount();
}

// Each open takes seconds at 1,000 frames: a few iterations a view.
BENCHMARK_CAPTURE(
    FirstPaintAfterOpen, Image, [] { return new CMeas2DImageView; }, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(
    FirstPaintAfterOpen, MultiX, [] { return new CMeas3DGraphHrzView; }, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(
    FirstPaintAfterOpen, MultiY, [] { return new CMeas3DGraphVrtView; }, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(
    FirstPaintAfterOpen, SpreadSheetImage, [] { return new CSpreadSheetView; }, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(
    FirstPaintAfterOpen, SingleLine, [] { return new CMeas2DGraphView; }, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(
    FirstPaintAfterOpen, MultiLine, [] { return new CMeas3DGraphView; }, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(
    FirstPaintAfterOpen, SpreadSheetLine, [] { return new CSpreadSheetView; }, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// Multi Y's baseline after a fresh open (untimed, as FirstPaintAfterOpen's): a plain loop that
// reads the values Multi Y draws, the column at the cursor of every row of every frame.
void BM_ColumnLoopAfterOpen(benchmark::State& state) {
    App();
    const std::string& path = MeasurementFile();
    if (path.empty()) {
        state.SkipWithError("the measurement cannot be saved");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<CVornAPLDoc>();
        const CMeasureData* store =
            doc->LoadBinary(path) != 0 ? doc->GetSlotInfo(0).store : nullptr;
        if (store == nullptr) {
            state.SkipWithError("the measurement cannot be opened");
            state.ResumeTiming();
            break;
        }
        const auto column = static_cast<std::size_t>(doc->GetCursorX());
        state.ResumeTiming();
        std::uint64_t sum = 0;
        for (int f = 0; f < store->GetFrameCount(); ++f) {
            const auto* frame = static_cast<const std::uint16_t*>(store->GetFrame(f));
            if (frame == nullptr) continue;
            for (std::size_t y = 0; y < kHeight; ++y) sum += frame[y * kWidth + column];
        }
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ColumnLoopAfterOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The spreadsheet's first paint against the frame count: a line measurement of the 4096 x 1
// format over a 1 x 1 area (2 bytes a frame), without and with a dark frame, saved and opened as
// File > Open does. Goal: the same time whatever the frame count (the sheet reads the rows it
// shows).
class CSmallAreaDoc : public CBenchFrameDoc {
public:
    // The one-pixel frames in the 4096 x 1 format; the area stays its first pixel.
    CSmallAreaDoc(int frames, bool dark) : CBenchFrameDoc(1, 1, frames, 11) {
        CVornAPLDocTestAccess::Format(*this).measureMode = 1;
        CVornAPLDocTestAccess::SetFormat(*this, 4096, 1, 16, 2, false);
        if (dark)
            CVornAPLDocTestAccess::SetDarkFrame(*this, std::vector<std::uint16_t>(4096, 3), 1);
    }
};

void SheetByFrames(benchmark::State& state) {
    App();
    Services& services = TheServices();
    services.app.settings.scanningMode = 1;
    const int frames = static_cast<int>(state.range(0));
    const bool dark = state.range(1) != 0;
    const std::string path =
        Folder() + "/small_" + std::to_string(frames) + (dark ? "_dark.bin" : ".bin");
    auto doc = std::make_unique<CVornAPLDoc>();
    if (CSmallAreaDoc(frames, dark).SaveBinary(path) == 0 || doc->LoadBinary(path) == 0) {
        state.SkipWithError("the measurement cannot be saved or opened");
        return;
    }
    PaintViews(
        state, *doc, [] { return new CSpreadSheetView; }, 1);
    state.counters["frames"] = frames;
}
BENCHMARK(SheetByFrames)
    ->ArgsProduct({{1000, 10000, 60000}, {0, 1}})
    ->ArgNames({"frames", "dark"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
