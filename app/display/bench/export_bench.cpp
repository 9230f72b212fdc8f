// Writing a 2048 x 2048 8-bit DIB as BMP and as TIFF, beside one write() of the same bytes to
// the same folder in the same run: the writers should stay within 1.25x (BMP) and 2x (TIFF).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstring>
#include <string>

#include "DibData.h"
#include "TifData.h"

namespace {

// Built once, on the first call, and shared by the benchmarks, so they all start from the same
// bytes. 2048 is a multiple of 4, so rows need no padding and the size is 40 + 1024 + 4194304 =
// 4195368 bytes.
const PackedDib& Dib() {
    static const PackedDib dib = [] {
        constexpr int kSide = 2048;
        PackedDib d(40 + 1024 + static_cast<std::size_t>(kSide) * kSide);
        PutLe32(&d[0], 40);
        PutLe32(&d[4], kSide);
        PutLe32(&d[8], kSide);
        PutLe16(&d[12], 1);
        PutLe16(&d[14], 8);
        PutLe32(&d[20], kSide * kSide);
        for (int i = 0; i < 256; ++i) std::memset(&d[40 + 4 * i], i, 3);
        for (std::size_t i = 40 + 1024; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(i * 7);
        return d;
    }();
    return dib;
}

// One directory serves the whole run, so the three files land side by side; QTemporaryDir removes
// it when the static is destroyed at exit.
QTemporaryDir& Folder() {
    static QTemporaryDir dir;
    return dir;
}

void BM_PlainWrite(benchmark::State& state) {
    const std::string path = Folder().filePath("plain.bin").toStdString();
    // Fetched before the loop, so that building the DIB is not timed.
    const PackedDib& dib = Dib();
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const ssize_t n = ::write(fd, dib.data(), dib.size());
        ::close(fd);
        benchmark::DoNotOptimize(n);
    }
    // All three benchmarks count the DIB's bytes, not the size of the file written, so their rates
    // compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dib.size()));
}

void BM_BmpWrite(benchmark::State& state) {
    const std::string path = Folder().filePath("picture.bmp").toStdString();
    CDibData writer;
    writer.SetDib(&Dib());
    for (auto _ : state) {
        if (writer.WriteFile(path.c_str()) != 1) state.SkipWithError("BMP write failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Dib().size()));
}

// Each pass covers the whole of WriteFile: parsing, the colour map, 2048 scanlines copied and
// written one at a time, and the final Commit.
void BM_TiffWrite(benchmark::State& state) {
    const std::string path = Folder().filePath("picture.tif").toStdString();
    CTifData writer;
    for (auto _ : state) {
        if (writer.WriteFile(path.c_str(), &Dib()) != 1) state.SkipWithError("TIFF write failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Dib().size()));
}

BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffWrite)->Unit(benchmark::kMillisecond);

}  // namespace
