// Fuzz target of the saved-file analysis: the bytes are a binary measurement file, analysed for
// its statistics with the dialog's rectangles (the results are finite), then converted to one
// CSV file (mode 1) and to split CSV files (mode 2), each written in the shape of the file's
// frame: one line per row, 256 columns per split file.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "MeasFile.h"
#include "fuzz_doc.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Lines and the values of each line of a written CSV file.
void CheckCsv(const fs::path& file, std::uint64_t rows, std::uint64_t columns) {
    const std::string text = ReadAll(file);
    std::uint64_t lines = 0, values = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        FuzzCheck(end != std::string::npos, "analysis fuzz", "unterminated CSV line");
        std::uint64_t n = 1;
        for (std::size_t i = at; i < end; ++i) n += text[i] == ',';
        FuzzCheck(n == columns, "analysis fuzz", "CSV line width");
        values += n;
        ++lines;
        at = end + 2;
    }
    FuzzCheck(lines == rows, "analysis fuzz", "CSV line count");
    FuzzCheck(values == rows * columns, "analysis fuzz", "CSV values");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzDocHarness harness;
    static const struct Folder {
        fs::path path =
            fs::temp_directory_path() / ("vorn_analysis_fuzz_" + std::to_string(::getpid()));
        ~Folder() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } folder;
    const fs::path& dir = folder.path;
    CVornAPLDoc doc;
    doc.SetAnalysisApFlag(1);
    doc.SetAnalysisApRect(DocRect{10, 4, 2057, 67});
    doc.SetAnalysisOcRect(DocRect{2067, 1, 2115, 118});
    CVornAPLDoc::tagANALYSIS_MEANS means;
    double sd = 0, c = 0, h = 0;
    if (doc.AnalyseBinaryBytes("", data, size, 0, &means, &sd, &c, &h))
        FuzzCheck(std::isfinite(means.ocMean) && std::isfinite(means.apMean) && std::isfinite(sd),
                  "analysis fuzz", "statistics not finite");

    // The conversions, into a fresh folder each time.
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    const std::string path = (dir / "saved_0001.bin").string();
    tagMEAS_FILE_CONTENT content;
    std::string reason;
    const bool parsed = ParseMeasFile(data, size, content, reason);
    for (int mode : {1, 2}) {
        const int result =
            doc.AnalyseBinaryBytes(path, data, size, mode, nullptr, nullptr, nullptr, nullptr);
        if (!result) continue;
        FuzzCheck(parsed && content.info.frameCount > 0 && content.header.measureMode != 1,
                  "analysis fuzz", "converted a file the layout refuses");
        const tagMEAS_AREA_INFO& a = content.info.area;
        const std::uint64_t w = static_cast<std::uint64_t>(a.right - a.left + 1);
        const std::uint64_t rows = static_cast<std::uint64_t>(a.bottom - a.top + 1);
        if (mode == 1) {
            CheckCsv(dir / "saved_0001.csv", rows, w);
        } else {
            const std::uint64_t files = (w + 255) / 256;
            for (std::uint64_t i = 0; i < files; ++i) {
                char name[32];
                std::snprintf(name, sizeof name, "saved_0001_%02d.csv", static_cast<int>(i + 1));
                CheckCsv(dir / name, rows, std::min<std::uint64_t>(256, w - 256 * i));
            }
        }
    }
    return 0;
}
