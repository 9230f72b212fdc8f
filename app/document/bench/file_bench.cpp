// SaveBinary and LoadBinary beside one write() / read() of the same number of bytes, in the same
// folder, written through a temporary file and renamed the same way.
//
// Goals: the save reaches at least 80 % of the baseline write's bytes per second, the load at
// least 80 % of the baseline read's; for 16 area frames of 2048 x 2048 16-bit values with a dark
// frame, and for a line measurement of 2000 lines of 2048 pixels with statistics.
//
// The text reader over files that repeat a section n times, each with one value, in a format of
// about as many pixels as the file has bytes: reading time grows linearly with the file (the
// fitted complexity is O(N)), because a repeated section is read once; so does reading a table of
// n frames held of n + 1 claimed. Each benchmark loads its file once before it is timed and stops
// with the reason when the reader refuses it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AppServices.h"
#include "MeasFile.h"
#include "BenchFolder.h"
#include "PlainAppServices.h"
#include "SafeFile.h"
#include "VornAPLDoc.h"
#include "VornAPLDocTestAccess.h"
#include "plat/mapped_block.h"

namespace {

class CBenchDoc : public CVornAPLDoc {
public:
    CBenchDoc(int width, int height, int frames, bool line) {
        CVornAPLDocTestAccess::Format(*this).measureMode = line ? 1 : 2;
        CVornAPLDocTestAccess::SetFormat(*this, width, height, 16, 2, false);
        tagVIEW_SLOT_INFO& slot = CVornAPLDocTestAccess::Slot(*this, 0);
        slot.measureArea = slot.roi = DocRect{0, 0, width - 1, height - 1};
        const std::size_t pixels = static_cast<std::size_t>(width) * height;
        auto* store = new CMeasureData(2, static_cast<unsigned>(pixels * 2), frames, 0);
        auto* p = static_cast<std::uint16_t*>(store->GetFrameBlock());
        for (std::size_t i = 0; i < pixels * frames; ++i) p[i] = static_cast<std::uint16_t>(i * 7);
        for (int i = 0; i < frames; ++i) store->AddFrame(i);
        ReplaceStore(0, store);
        if (!line)
            CVornAPLDocTestAccess::SetDarkFrame(*this, std::vector<std::uint16_t>(pixels), 0);
    }
};

struct Services {
    CPlainAppSettings settings;
    CPlainFrameMessenger messenger;
    Services() {
        messenger.mainWindow = 1;
        SetAppService(&settings);
        SetAppService(&messenger);
    }
};

const std::string& Folder() {
    static const CBenchFolder folder("file_bench");
    return folder.Path();
}

CBenchDoc& Doc(bool line) {
    static Services services;
    static CBenchDoc area(2048, 2048, 16, false);
    static CBenchDoc lines(2048, 1, 2000, true);
    services.settings.scanningMode = line ? 1 : 2;
    return line ? lines : area;
}

std::uintmax_t FileSize(bool line) {
    const std::string path = Folder() + (line ? "/line.bin" : "/area.bin");
    Doc(line).SaveBinary(path);
    return std::filesystem::file_size(path);
}

void BM_SaveBinary(benchmark::State& state) {
    const bool line = state.range(0) != 0;
    CBenchDoc& doc = Doc(line);
    const std::string path = Folder() + (line ? "/line.bin" : "/area.bin");
    const auto bytes = FileSize(line);
    for (auto _ : state)
        if (!doc.SaveBinary(path)) state.SkipWithError("save failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_WriteBaseline(benchmark::State& state) {
    const bool line = state.range(0) != 0;
    const auto bytes = FileSize(line);
    std::vector<char> data(bytes, 1);
    const std::string path = Folder() + "/baseline.bin";
    for (auto _ : state) {
        CSafeFileWriter file;
        if (!file.Open(path) || !file.Write(data.data(), data.size()) || !file.Commit())
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_LoadBinary(benchmark::State& state) {
    const bool line = state.range(0) != 0;
    const std::string path = Folder() + (line ? "/line.bin" : "/area.bin");
    const auto bytes = FileSize(line);
    CBenchDoc& doc = Doc(line);
    for (auto _ : state)
        if (!doc.LoadBinary(path)) state.SkipWithError("load failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_ReadBaseline(benchmark::State& state) {
    const bool line = state.range(0) != 0;
    const std::string path = Folder() + (line ? "/line.bin" : "/area.bin");
    const auto bytes = FileSize(line);
    // A fresh block each time, mapped as the frame store's block is, as each load makes a new
    // store (and frees the one before).
    for (auto _ : state) {
        const plat::MappedBlock block(bytes, plat::BlockFill::Whole);
        auto* data = block.As<char>();
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (data == nullptr || f == nullptr || std::fread(data, 1, bytes, f) != bytes)
            state.SkipWithError("read failed");
        if (f != nullptr) std::fclose(f);
        benchmark::DoNotOptimize(data);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// Whether the reader takes `text`; when it refuses it, the benchmark stops with its reason.
bool Loads(benchmark::State& state, CVornAPLDoc& doc, const std::string& text) {
    if (doc.LoadIniTextBytes(text)) return true;
    state.SkipWithError(("load failed: " + doc.GetFileError()).c_str());
    return false;
}

// A text file of n sections "[DARK_DATA]" (kind 0) or "[MEAS_DATA_0001]" (kind 1), each with
// the one value "1", in a format of about 12 n pixels (the file's length): rows of 4096 pixels,
// the widest format, so that a reader that went through the frame again for each section would
// take time growing with the square of the file's length.
std::string RepeatedSectionsFile(int kind, int n) {
    const int pixels = 12 * n;
    const int width = std::min(pixels, kMaxFormatSide);
    const int height = (pixels + width - 1) / width;
    std::string text = "[GENERAL]\nVersionNo=VORN-1.0.1\nDataInfo=" + std::to_string(width) + "," +
                       std::to_string(height) +
                       ",16,2\n[MEAS_INFO]\nMeasData=" + (kind == 0 ? "0" : "1") +
                       "\n[DARK_INFO]\nDarkData=" + (kind == 0 ? "1" : "0") + "\n[@USE FORMAT]\n";
    const char* section = kind == 0 ? "[DARK_DATA]\n1\n" : "[MEAS_DATA_0001]\n1\n";
    for (int i = 0; i < n; ++i) text += section;
    return text;
}

void BM_LoadTextRepeatedSections(benchmark::State& state, int kind) {
    static Services services;
    services.settings.scanningMode = 2;
    const int n = static_cast<int>(state.range(0));
    const std::string text = RepeatedSectionsFile(kind, n);
    CVornAPLDoc doc;
    if (!Loads(state, doc, text)) return;
    for (auto _ : state)
        if (!doc.LoadIniTextBytes(text)) state.SkipWithError("load failed");
    state.SetComplexityN(static_cast<std::int64_t>(text.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK_CAPTURE(BM_LoadTextRepeatedSections, dark, 0)
    ->RangeMultiplier(2)
    ->Range(2500, 40000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadTextRepeatedSections, frame, 1)
    ->RangeMultiplier(2)
    ->Range(2500, 40000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// A text file whose X profile table holds n frames in one line while the file claims n + 1, so
// that a frame is not held: the frames held are placed in one pass, so that reading time grows
// linearly with n too.
void BM_LoadTextTableOneFrameShort(benchmark::State& state) {
    static Services services;
    services.settings.scanningMode = 2;
    const int n = static_cast<int>(state.range(0));
    std::string text =
        "[GENERAL]\nVersionNo=VORN-1.0.1\nNumberBase=10\nSheetData=1\n"
        "DataInfo=4096,1,16,2\n[MEAS_INFO]\nMeasData=" +
        std::to_string(n + 1) +
        "\nCursorPos=0,0\n[@USE FORMAT]\n[MEAS_DATA]\nPixel Number,Frame1\n0";
    for (int j = 0; j < n; ++j) text += "," + std::to_string(j % 1000 + 1);
    text += "\n";
    CVornAPLDoc doc;
    if (!Loads(state, doc, text)) return;
    for (auto _ : state)
        if (!doc.LoadIniTextBytes(text)) state.SkipWithError("load failed");
    state.SetComplexityN(n);
}
BENCHMARK(BM_LoadTextTableOneFrameShort)
    ->RangeMultiplier(2)
    ->Range(10000, 160000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_SaveBinary)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBaseline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBinary)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBaseline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
