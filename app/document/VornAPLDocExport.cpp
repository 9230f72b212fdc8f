// Text and CSV exports, the timer acquisition's text writer, the pixel mask and the saved-file
// analysis of binary measurement files.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "AppServices.h"
#include "MessageService.h"
#include "VornAPLDoc.h"
#include "VornAPLDocFileSupport.h"
#include "plat/mapped_block.h"

namespace {

// Folds only ASCII A to Z, byte by byte, so other bytes pass unchanged and the length stays the
// same. SaveTextFromBuffer depends on that equal length: it finds a position in the folded copy
// and cuts the original path there.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The size test has to come first: for a string shorter than the suffix the subtraction would wrap
// around and substr would throw.
bool EndsWithNoCase(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && Lower(s.substr(s.size() - suffix.size())) == Lower(suffix);
}

// "Number" padded to the digits of the count ("%0*d" with the width of "%01d" of the count).
std::string Numbered(int number, int count) {
    // A count of 120 gives a width of three, so 7 becomes "007"; a count of 9 gives a width of one
    // and 7 stays "7". A negative count is taken as 0, and a number longer than the width is not
    // cut.
    const int width = static_cast<int>(std::to_string(std::max(count, 0)).size());
    std::string n = std::to_string(number);
    if (static_cast<int>(n.size()) < width)
        n.insert(0, static_cast<std::size_t>(width) - n.size(), '0');
    return n;
}

// Writes the text to the path through a temporary file; the reason on failure.
bool WriteTextFile(const std::string& path, const std::string& text, std::string& reason) {
    CFileSink sink;
    if (!sink.Open(path)) {
        reason = sink.Error();
        return false;
    }
    // The result of Write needs no check here: the sink remembers a failed write, and Commit then
    // returns false with the first reason.
    sink.Write(text);
    if (!sink.Commit()) {
        reason = sink.Error();
        return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Exports

int CVornAPLDoc::ExportText(const std::string& path, int variant) {
    // Variants 0 and 3 pass the path to CTextFileWriter, while 1, 2 and 4 fill a folder with one
    // or more files per frame. The old reason is cleared first because SaveFile shows whatever
    // reason is left after a result of 0.
    SetFileError("");
    // Decided under the frame-store lock; the box is shown after it is released, so that a
    // frame callback or another thread never waits for the user.
    bool tooLarge = false;
    // The lambda gives the many returns one common exit: guard and writer are destroyed there, and
    // the code after it runs without the lock.
    const int result = [&]() -> int {
        CFrameStoreGuard guard(m_frameStoreLock);
        CTextFileWriter writer(*this);
        switch (variant) {
            case 0:
                switch (m_sheetDataMode) {
                    case 0:
                        return writer.WithoutFile(path, &CTextFileWriter::ImageSections);
                    case 1:
                        return writer.WithoutFile(path, &CTextFileWriter::XProfile);
                    case 2:
                        return writer.WithoutFile(path, &CTextFileWriter::YProfile);
                    default:
                        SetFileError("The sheet data mode has no export.");
                        return 0;
                }
            case 3:
                return writer.WithoutFile(path, &CTextFileWriter::LineTable);
            case 1:
            case 2:
            case 4:
                break;
            default:
                SetFileError("Unknown export.");
                return 0;
        }
        CMeasureData* store = writer.Store();
        // A document without a store counts as success: nothing is written, and 1 keeps SaveFile
        // from showing a failure box.
        if (store == nullptr) return 1;
        const int w = writer.AreaWidth(), h = writer.AreaHeight();
        // Variant 4 turns each image row into a text column, so the height is the number of values
        // per line: 256 is accepted, 257 refused. The test stands before mkdir, so a refusal
        // leaves no folder behind.
        if (variant == 4 && h > 256) {
            tooLarge = true;
            return 0;
        }
        // The folder is named after the file: "\" and "/" both separate, and only the created
        // folder and file names are lower-cased.
        std::string base = path;
        if (EndsWithNoCase(base, ".txt")) base.resize(base.size() - 4);
        while (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.pop_back();
        const std::size_t sep = base.find_last_of("\\/");
        // A bare name such as "run.txt" is refused, because the folder is built from the part up
        // to the last separator. A path of separators alone has become empty by now and ends here
        // too.
        if (sep == std::string::npos || sep + 1 >= base.size()) {
            SetFileError("The path names no folder.");
            return 0;
        }
        // For "/data/Run1.TXT" and 12 frames the base is "/data/Run1", the folder "/data/run1" and
        // the first file of variants 1 and 4 "/data/run1/run1_01.txt".
        const std::string name = Lower(base.substr(sep + 1));
        const std::string folder = base.substr(0, sep + 1) + name;
        struct stat st {};
        // An existing folder is used again. mkdir makes a single level, so the parent folder must
        // already exist.
        if (::stat(folder.c_str(), &st) != 0 && ::mkdir(folder.c_str(), 0777) != 0) {
            SetFileError("The folder " + folder + " cannot be created: " + std::strerror(errno) +
                         ".");
            return 0;
        }
        const int count = store->GetFrameCount();
        const int bytes = static_cast<int>(store->GetPixelSize());
        // The measure area may cover more pixels than the stored frames hold. Reads stop at the
        // smaller of the two counts, and the rest of the area is exported as 0.
        const std::size_t have = std::min(store->GetPixels(), static_cast<std::size_t>(w) * h);
        const CValueFormat& fmt = writer.Format();
        const auto value = [&](const void* frame, int x, int y) -> std::uint32_t {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            // A missing frame reads as zeros instead of being skipped, so the file numbers still
            // match the frame indexes.
            return frame != nullptr && i < have ? ReadPixel(frame, i, bytes) : 0;
        };
        // Rounded up so that the last, narrower block gets its own file: a width of 600 gives (600
        // + 255) / 256 = 3 blocks, with columns 0-255, 256-511 and 512-599.
        const int blocks = variant == 2 ? (w + 255) / 256 : 1;
        for (int j = 0; j < count; ++j) {
            const void* frame = store->GetFrame(j);
            for (int b = 1; b <= blocks; ++b) {
                std::string text;
                if (variant == 4) {
                    // The image is written transposed: one text line per x, with the values of all
                    // y along it.
                    for (int x = 0; x < w; ++x) {
                        for (int y = 0; y < h; ++y) {
                            text += ' ';
                            fmt.Append(text, value(frame, x, y));
                        }
                        EndLine(text);
                    }
                } else {
                    const int x0 = variant == 2 ? 256 * (b - 1) : 0;
                    const int x1 = variant == 2 ? std::min(256 * b, w) : w;
                    for (int y = 0; y < h; ++y) {
                        for (int x = x0; x < x1; ++x) fmt.Append(text, value(frame, x, y));
                        EndLine(text);
                    }
                }
                text += "\r\n";
                // Frames are numbered from 1 and padded to the digits of the frame count; the
                // block number that variant 2 adds is not padded.
                std::string file = folder + "/" + name + "_" + Numbered(j + 1, count);
                if (variant == 2) file += "_" + std::to_string(b);
                file += ".txt";
                std::string reason;
                // The first failure ends the export. Files already written for earlier frames or
                // blocks stay in the folder.
                if (!WriteTextFile(file, text, reason)) {
                    SetFileError(reason);
                    return 0;
                }
            }
        }
        return 1;
    }();
    // The box told the user: no reason for a second one.
    if (tooLarge) AppMessageBox("Data size is large and can't be saved", MB_OK);
    return result;
}

// The frames must lie back to back in the buffer, each of width * height * bytesPerPixel bytes in
// the current image format. The buffer's length is not passed, so the caller answers for
// frameCount whole frames.
int CVornAPLDoc::SaveTextFromBuffer(const std::string& path, const void* frames, int frameCount) {
    SetFileError("");
    if (frames == nullptr || frameCount < 0) {
        SetFileError("No frames to save.");
        return 0;
    }
    // Held until the return, because the image format sizes every read from the buffer and
    // ApplyMeasFile replaces that format under the same lock.
    CFrameStoreGuard guard(m_frameStoreLock);
    const int w = m_imageFormat.width, h = m_imageFormat.height;
    const int bytes = m_imageFormat.bytesPerPixel;
    if (w <= 0 || h <= 0 || (bytes != 1 && bytes != 2 && bytes != 4)) {
        SetFileError("The image format is not valid.");
        return 0;
    }
    const CValueFormat fmt(m_numberBase, m_imageFormat.bitsPerPixel);
    const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    const auto* p = static_cast<const std::uint8_t*>(frames);
    // k is widened before the multiplication, so the offset of a late frame is not computed in
    // int.
    const auto frame = [&](int k) { return p + static_cast<std::size_t>(k) * pixels * bytes; };
    std::string reason;
    // Line mode makes one table with a column per frame and a row per x. The index x alone stays
    // below the width, so only the first row of each frame is used.
    if (AppSettings().GetScanningMode() == 1) {
        std::string text;
        for (int k = 1; k <= frameCount; ++k) {
            text += "Line";
            AppendInt(text, k);
        }
        EndLine(text);
        for (int x = 0; x < w; ++x) {
            for (int k = 0; k < frameCount; ++k) fmt.Append(text, ReadPixel(frame(k), x, bytes));
            EndLine(text);
        }
        text += "\r\n";
        if (!WriteTextFile(path, text, reason)) {
            SetFileError(reason);
            return 0;
        }
        return 1;
    }
    // Area mode: one file per frame, named after the path's last ".txt" of the file name.
    const std::size_t sep = path.find_last_of("\\/");
    const std::size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
    const std::size_t dot = Lower(path).rfind(".txt");
    // A ".txt" that occurs only in a folder name, as in "/a.txt/run", lies before nameStart and
    // does not count.
    if (dot == std::string::npos || dot < nameStart) {
        SetFileError("The path has no \".txt\".");
        return 0;
    }
    // Cuts at the last ".txt" in either case and keeps the spelling of the rest: "/out/Run.TXT"
    // gives "/out/Run_F001.txt", "/out/Run_F002.txt" and so on.
    const std::string base = path.substr(0, dot);
    for (int k = 1; k <= frameCount; ++k) {
        std::string text;
        // Transposed like variant 4 of ExportText: x runs down the lines, y along them.
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y)
                fmt.Append(text,
                           ReadPixel(frame(k - 1), static_cast<std::size_t>(y) * w + x, bytes));
            EndLine(text);
        }
        text += "\r\n";
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "_F%03d.txt", k);
        if (!WriteTextFile(base + suffix, text, reason)) {
            SetFileError(reason);
            return 0;
        }
    }
    return 1;
}

int CVornAPLDoc::MakePixelMask(int bits, void* mask, int bytes, int base, std::string* format) {
    // The mask must fit its storage: 12 bits need (12 + 7) / 8 = 2 bytes, so a call with bytes = 1
    // is refused. A refused call leaves both mask and format untouched.
    if (mask == nullptr || bytes < 1 || bytes > 4 || bits < 1 || bits > 32 ||
        bytes < (bits + 7) / 8)
        return 0;
    // 32 bits need their own case because shifting a 32-bit value by its full width is undefined
    // in C++. For 12 bits the result is 0x1000 - 1 = 0xFFF.
    const std::uint32_t full = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
    std::uint32_t stored = full;
    switch (bytes) {
        case 1:
            stored = full & 0xFFu;
            *static_cast<std::uint8_t*>(mask) = static_cast<std::uint8_t>(stored);
            break;
        case 2:
        case 3:
            stored = full & 0xFFFFu;
            *static_cast<std::uint16_t*>(mask) = static_cast<std::uint16_t>(stored);
            break;
        default:
            *static_cast<std::uint32_t*>(mask) = stored;
            break;
    }
    if (format != nullptr) {
        if (base == 0) {
            *format = "%ld";
        } else if (base == 1) {
            int digits = 0;
            // Each shift by 4 drops one hexadecimal digit, so 0xFFF is counted as 3 and the format
            // becomes "%03X".
            for (std::uint32_t v = stored; v != 0; v >>= 4) ++digits;
            *format = "%0" + std::to_string(std::max(digits, 1)) + "X";
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Saved-file analysis

int CVornAPLDoc::TakeAnalysedFileStart(const std::uint8_t* start, std::size_t size) {
    tagMEAS_FILE_HEADER header;
    tagMEAS_FILE_INFO info;
    tagDARK_FILE_INFO darkInfo;
    std::string reason;
    if (!DecodeMeasFileStart(start, size, header, info, darkInfo, reason)) {
        SetFileError(reason);
        return 0;
    }
    CFrameStoreGuard guard(m_frameStoreLock);
    // Only the camera type is taken over from the file. This happens before the layout is parsed,
    // so it also takes effect for a file that a later step rejects.
    m_imageFormat.measureMode = header.cameraType;
    return 1;
}

int CVornAPLDoc::AnalyseBinaryFile(const std::string& path, int mode, tagANALYSIS_MEANS* means,
                                   double* ocStdDev, double* tempC, double* tempH) {
    SetFileError("");
    if (path.empty()) return 0;
    // Mode 0 returns its results through these four pointers, so all of them are required. The
    // other modes write CSV files and never touch them.
    if (mode == 0 &&
        (means == nullptr || ocStdDev == nullptr || tempC == nullptr || tempH == nullptr))
        return 0;
    // Only the start, the first frame and the trailer are read, whatever the file's length.
    std::uint64_t size = 0;
    std::string reason;
    const int fd = OpenMeasFile(path, &size, reason);
    if (fd < 0) {
        SetFileError(reason);
        return 0;
    }
    // Closes the descriptor on each of the early returns below as well as at the end.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    std::uint8_t start[kMeasFramesOffset] = {};
    const std::size_t startSize =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof start));
    if (!ReadElementsAt(fd, start, 0, startSize, 1)) {
        SetFileError("The file cannot be read.");
        return 0;
    }
    // The start is decoded with the bytes actually read, while the layout below is checked against
    // the size of the whole file.
    if (!TakeAnalysedFileStart(start, startSize)) return 0;
    tagMEAS_FILE_CONTENT f;
    if (!ParseMeasFileLayout(start, size, f, reason)) {
        SetFileError(reason);
        return 0;
    }
    // The first frame, read whole from the file.
    plat::MappedBlock frame;
    std::uint8_t trailer[kMeasTrailerBytes];
    // Without a frame the block stays empty; AnalyseMeasContent then rejects the file.
    if (f.info.frameCount > 0) {
        frame = plat::MappedBlock(static_cast<std::size_t>(f.frameBytes), plat::BlockFill::Whole);
        if (frame.Data() == nullptr) {
            SetFileError("Not enough memory for the frame.");
            return 0;
        }
    }
    if (!ReadElementsAt(fd, frame.Data(), kMeasFramesOffset, frame.Bytes(), 1) ||
        !ReadElementsAt(fd, trailer, f.trailerOffset, sizeof trailer, 1)) {
        SetFileError("The file cannot be read.");
        return 0;
    }
    // f only borrows the frame's memory, so the block has to outlive the call to
    // AnalyseMeasContent.
    f.frames = static_cast<const std::uint8_t*>(frame.Data());
    f.trailer = DecodeMeasFileTrailer(trailer);
    return AnalyseMeasContent(path, f, mode, means, ocStdDev, tempC, tempH);
}

int CVornAPLDoc::AnalyseBinaryBytes(const std::string& path, const std::uint8_t* data,
                                    std::size_t size, int mode, tagANALYSIS_MEANS* means,
                                    double* ocStdDev, double* tempC, double* tempH) {
    // Unlike AnalyseBinaryFile, the old reason is not cleared and the output pointers are not
    // tested here, so a caller using mode 0 must pass all four.
    if (!TakeAnalysedFileStart(data, size)) return 0;
    tagMEAS_FILE_CONTENT f;
    std::string reason;
    if (!ParseMeasFile(data, size, f, reason)) {
        SetFileError(reason);
        return 0;
    }
    return AnalyseMeasContent(path, f, mode, means, ocStdDev, tempC, tempH);
}

int CVornAPLDoc::AnalyseMeasContent(const std::string& path, const tagMEAS_FILE_CONTENT& f,
                                    int mode, tagANALYSIS_MEANS* means, double* ocStdDev,
                                    double* tempC, double* tempH) {
    std::string reason;
    if (f.header.measureMode == 1) {
        SetFileError("The file holds line data.");
        return 0;
    }
    const tagMEAS_AREA_INFO& a = f.info.area;
    // Right and bottom are inclusive, so 2117 and 119 stand for 2118 columns and 120 rows when the
    // area starts at 0.
    if (mode == 0 && (a.right != 2117 || a.bottom != 119)) {
        SetFileError("The frame is not 2118 x 120.");
        return 0;
    }
    if (f.info.frameCount == 0) {
        SetFileError("The file holds no frame.");
        return 0;
    }
    // The frame as the measure area stores it.
    const int w = a.right - a.left + 1, h = a.bottom - a.top + 1;
    const int pixelBytes = f.header.bytes;
    const std::uint32_t mask = f.header.bits == 12 ? 0xFFFu : 0xFFFFFFFFu;
    const auto pixel = [&](int x, int y) -> std::uint32_t {
        const std::uint8_t* p =
            f.frames + (static_cast<std::size_t>(y) * w + x) * static_cast<std::size_t>(pixelBytes);
        // The file stores the low byte first: 0x34 followed by 0x0A gives 0x0A34, whatever the
        // byte order of the machine.
        std::uint32_t v = pixelBytes == 1 ? p[0] : static_cast<std::uint32_t>(p[0] | p[1] << 8);
        return v & mask;
    };
    if (mode == 0) {
        DocRect oc, ap;
        int apFlag = 0;
        {
            // The rectangles are copied under the lock so that the loops over the pixels run
            // without holding it.
            CFrameStoreGuard guard(m_frameStoreLock);
            oc = m_analysisOc;
            ap = m_analysisAp;
            apFlag = m_analysisApFlag;
        }
        const auto inside = [](const DocRect& r, int x, int y) {
            return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
        };
        double ocSum = 0, apSum = 0;
        std::size_t ocN = 0, apN = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double v = pixel(x, y);
                // A pixel inside both rectangles counts for oc only. With apFlag 0 the ap
                // rectangle is ignored and every pixel outside oc goes to ap.
                if (inside(oc, x, y)) {
                    ocSum += v;
                    ++ocN;
                } else if (apFlag == 0 || inside(ap, x, y)) {
                    apSum += v;
                    ++apN;
                }
            }
        // An empty region gives a mean of 0 instead of a division by zero.
        means->ocMean = ocN ? ocSum / static_cast<double>(ocN) : 0.0;
        means->apMean = apN ? apSum / static_cast<double>(apN) : 0.0;
        // The deviation needs the finished mean, hence a second pass. It divides by the number of
        // pixels, not by that number less one.
        double sq = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (inside(oc, x, y)) {
                    const double d = pixel(x, y) - means->ocMean;
                    sq += d * d;
                }
        *ocStdDev = ocN ? std::sqrt(sq / static_cast<double>(ocN)) : 0.0;
        *tempC = f.trailer.c;
        *tempH = f.trailer.h;
        return 1;
    }
    // The path without its extension (the last "." of the file name).
    const std::size_t sep = path.find_last_of("\\/");
    std::size_t dot = path.rfind('.');
    // A dot in a folder name is no extension: "/a.b/run" keeps its full length, "/a.b/run.dat"
    // becomes "/a.b/run".
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) dot = path.size();
    const std::string stem = path.substr(0, dot);
    // Mode 1 writes one file; other modes reaching this point split the columns by 256. A width of
    // 2118 gives (2118 + 255) / 256 = 9 files, the last with 2118 - 2048 = 70 columns.
    const int files = mode == 1 ? 1 : (w + 255) / 256;
    std::vector<std::string> texts(static_cast<std::size_t>(files));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::string& t = texts[static_cast<std::size_t>(mode == 1 ? 0 : x / 256)];
            AppendInt(t, pixel(x, y), 0);
            // A row ends at the image's last column and, when split, also after columns 255, 511
            // and so on, so each file gets complete rows without a trailing comma.
            const bool rowEnd = x == w - 1 || (mode != 1 && x % 256 == 255);
            t += rowEnd ? "\r\n" : ",";
        }
    for (int i = 0; i < files; ++i) {
        char suffix[32];
        if (mode == 1) std::snprintf(suffix, sizeof suffix, ".csv");
        else std::snprintf(suffix, sizeof suffix, "_%02d.csv", i + 1);
        // All texts are complete before the first file is written. If a later file fails, the
        // earlier ones remain.
        if (!WriteTextFile(stem + suffix, texts[static_cast<std::size_t>(i)], reason)) {
            SetFileError(reason);
            AppMessageBox("Unable to save to file", MB_OK);
            return 0;
        }
    }
    return 1;
}
