// The document's file entry points (SaveFile, OpenFile) and the binary measurement file.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AppServices.h"
#include "MessageService.h"
#include "SafeFile.h"
#include "VornAPLDoc.h"
#include "VornAPLDocFileSupport.h"
#include "VornDevice.h"
#include "VornUSBDrv.h"

// ---------------------------------------------------------------------------------------------
// Shared file helpers

bool CFileSink::Open(const std::string& path) {
    // strerror must see errno straight after the failed call, before another library call can
    // change it.
    if (m_file.Open(path)) return true;
    m_error = "The file cannot be created: " + std::string(std::strerror(errno)) + ".";
    return false;
}

// Hands the buffered bytes to the file. The buffer is emptied even after a failure, and the result
// covers earlier failures too, so true means that no write has failed so far.
bool CFileSink::Flush() {
    if (m_buffer.empty()) return !m_failed;
    if (!m_failed && !m_file.Write(m_buffer.data(), m_buffer.size())) Fail();
    m_buffer.clear();
    return !m_failed;
}

// Keeps the text of the first failure only. Call it right after the failed write, while errno
// still belongs to it.
void CFileSink::Fail() {
    if (!m_failed)
        m_error = "The file cannot be written: " + std::string(std::strerror(errno)) + ".";
    m_failed = true;
}

// After a failure further data is dropped silently, so writers can go on without testing each call
// and learn of the failure from Commit.
void CFileSink::Write(const void* data, std::size_t size) {
    if (m_failed) return;
    // Large blocks skip the buffer and save a copy. What is already buffered must go out first, or
    // the bytes would reach the file in the wrong order.
    if (size >= kBufferBytes) {
        Flush();
        if (!m_failed && !m_file.Write(data, size)) Fail();
        return;
    }
    // After this flush the buffer is empty and size is below kBufferBytes, so the append never
    // takes it over the limit.
    if (m_buffer.size() + size > kBufferBytes) Flush();
    m_buffer.append(static_cast<const char*>(data), size);
}

// Goes through Write in pieces of up to 4096 bytes, so the zeros keep their place among the
// buffered data: 10000 bytes become 4096 + 4096 + 1808. The loop ends early once the sink has
// failed.
void CFileSink::WriteZeros(std::uint64_t size) {
    static const char kZeros[4096] = {};
    while (size > 0 && !m_failed) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof kZeros));
        Write(kZeros, n);
        size -= n;
    }
}

// The last buffered bytes must be out before the file is committed. A sink that has failed at any
// point returns false here without committing.
bool CFileSink::Commit() {
    if (!Flush()) return false;
    if (!m_file.Commit()) {
        m_error = "The file cannot be saved: " + std::string(std::strerror(errno)) + ".";
        m_failed = true;
        return false;
    }
    return true;
}

// The count is in elements, not bytes. A little-endian machine already holds the file's byte order
// and writes the memory as it is; others convert it piece by piece.
void WriteElementsLE(CFileSink& sink, const void* data, std::size_t count, int elementSize) {
    if constexpr (std::endian::native == std::endian::little) {
        sink.Write(data, count * static_cast<std::size_t>(elementSize));
    } else {
        std::uint8_t chunk[4096];
        // Whole elements only, so none is split between two chunks: 8-byte values go 512 at a
        // time.
        const std::size_t per = sizeof chunk / static_cast<std::size_t>(elementSize);
        const auto* p = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < count; i += per) {
            const std::size_t n = std::min(per, count - i);
            CopyElementsLE(chunk, p + i * elementSize, n, elementSize);
            sink.Write(chunk, n * elementSize);
        }
    }
}

// Returns null for an empty frame, a count of 0 or less, a frame size beyond 32 bits, or when the
// store cannot be set up. The size must be tested before the cast to unsigned int, which would
// otherwise cut it without notice.
std::unique_ptr<CMeasureData> MakeLoadedStore(int bytes, std::uint64_t frameBytes, int count,
                                              plat::BlockFill fill) {
    if (frameBytes == 0 || frameBytes > 0xFFFFFFFFull || count <= 0) return nullptr;
    auto store = std::make_unique<CMeasureData>();
    if (!store->Create(static_cast<unsigned int>(bytes), static_cast<unsigned int>(frameBytes),
                       count, 0, fill) ||
        !store->AddAllFrames())
        return nullptr;
    return store;
}

// Applies to a store that MakeLoadedStore has already created, since the pixel count is limited by
// what the store's frames hold.
void SetLoadedStoreSettings(CMeasureData& store, int bytes, int bits, std::uint64_t pixels,
                            int statMode, int averaging) {
    store.SetAveraging(averaging);
    store.SetStatMode(statMode);
    store.SetElementSize(bytes);
    // The pixels of the measure area: the frames hold no more.
    store.SetPixelCount(
        static_cast<unsigned int>(std::min<std::uint64_t>(pixels, store.GetPixels())));
    store.SetBits(bits);
}

// The index counts pixels, not bytes, and is not checked, so callers keep it within the frame.
// Null data and unknown sizes read as 0.
std::uint32_t ReadPixel(const void* data, std::size_t index, int bytes) {
    if (data == nullptr) return 0;
    switch (bytes) {
        case 1:
            return static_cast<const std::uint8_t*>(data)[index];
        case 2:
            return static_cast<const std::uint16_t*>(data)[index];
        case 3:
        case 4:
            return static_cast<const std::uint32_t*>(data)[index];
        default:
            return 0;
    }
}

// Derives the mean and the copied deviation from the average and deviation arrays, so those must
// be read from the file before this is called.
void FillMeansFromStatistics(CMeasureData& store, int bytes, std::size_t pixels) {
    const std::size_t n = std::min(pixels, store.GetPixels());
    double* mean = store.MeanArray();
    double* sdCopy = store.StdDevCopyArray();
    const double* sd = store.StdDevArray();
    // The arrays of a store just made are zero: only values that are not zero are written, so
    // that what a file leaves out commits no memory.
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t average = ReadPixel(store.AverageArray(), i, bytes);
        if (mean != nullptr && average != 0) mean[i] = average;
        // The signbit test lets a negative zero through: it compares equal to 0.0, but its bytes
        // are not all zero and would be lost.
        if (sdCopy != nullptr && sd != nullptr && (sd[i] != 0.0 || std::signbit(sd[i])))
            sdCopy[i] = sd[i];
    }
}

// Called before the output file is opened: frames too large to be loaded again are refused while
// nothing has been written.
bool CVornAPLDoc::FramesReadBack(std::uint64_t frameBytes, std::uint64_t count) {
    std::string reason;
    if (CheckMeasFramesMemory(frameBytes, count, "measurement", reason)) return true;
    SetFileError(reason + " The file could not be opened again: nothing was written.");
    return false;
}

// The reason has its own mutex, separate from the frame-store lock, so it can be set and read with
// or without that lock held.
void CVornAPLDoc::SetFileError(const std::string& reason) {
    std::lock_guard<std::mutex> lock(m_fileErrorMutex);
    m_fileError = reason;
}

// Returns a copy made under the mutex, so the caller's text does not change when another thread
// sets a new reason.
std::string CVornAPLDoc::GetFileError() const {
    std::lock_guard<std::mutex> lock(m_fileErrorMutex);
    return m_fileError;
}

// ---------------------------------------------------------------------------------------------
// Entry points

int CVornAPLDoc::SaveFile(const std::string& path, int saveType) {
    // The save types do not follow the order of the export variants: 5 is variant 3, 6 is variant
    // 2 and 7 is variant 4.
    int result = 0;
    switch (saveType) {
        case 1:
            result = SaveBinary(path);
            break;
        case 2:
            result = SaveIniText(path);
            break;
        case 3:
            result = ExportText(path, 0);
            break;
        case 4:
            result = ExportText(path, 1);
            break;
        case 5:
            result = ExportText(path, 3);
            break;
        case 6:
            result = ExportText(path, 2);
            break;
        case 7:
            result = ExportText(path, 4);
            break;
        default:
            SetFileError("Unknown file type.");
            // Returns straight away, so an unknown type sets a reason but shows no box.
            return 0;
    }
    // A writer that showed its own box leaves no reason.
    if (result == 0) {
        const std::string reason = GetFileError();
        if (!reason.empty())
            AppMessageBox("Could not save file.\n" + path + "\n" + reason, MB_OK | MB_ICONWARNING);
    }
    return result;
}

int CVornAPLDoc::OpenFile(const std::string& path, int type) {
    CVornDevice* device = AppSettings().Device();
    // Loading replaces the sample slot's store and deletes the old one, so it is refused while the
    // device measures or a slot is being filled; -1 means that no slot is.
    if ((device != nullptr && device->GetMeasureState() != 0) || m_acquiringSlot.load() != -1) {
        SetFileError("A measurement is running.");
        return 0;
    }
    if (type == 1) return LoadBinary(path);
    if (type == 2) return LoadIniText(path);
    SetFileError("Unknown file type.");
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Binary file

tagMEAS_FILE_HEADER CVornAPLDoc::MakeFileHeader() const {
    // Mirrors the assignments in ApplyMeasFile: a field added here must be restored there too.
    // Both callers of WriteBinaryFile set m_preparedScanningMode first, because it becomes the
    // file's measure mode.
    tagMEAS_FILE_HEADER h;
    h.cameraType = m_imageFormat.measureMode;
    h.width = m_imageFormat.width;
    h.height = m_imageFormat.height;
    h.bits = m_imageFormat.bitsPerPixel;
    h.bytes = m_imageFormat.bytesPerPixel;
    h.measureMode = m_preparedScanningMode;
    h.sheetData = m_sheetDataMode;
    h.profile = m_imageWin.profileShown;
    h.unitId = m_imageWin.unitId;
    h.unitRatio = m_imageWin.unitRatio;
    h.unitText = m_imageWin.unitText;
    h.imageMaxMark = m_imageWin.imageMaxMark;
    h.imageMinMark = m_imageWin.imageMinMark;
    h.cursorMark = m_imageWin.cursorMark;
    h.profileMaxMark = m_imageWin.profileMaxMark;
    h.profileMinMark = m_imageWin.profileMinMark;
    for (int b = 0; b < 4; ++b) {
        // The file has its own order of graphs. Saving and loading both go through
        // kFileGraphOrder, so each block returns to the graph it came from.
        const int type = kFileGraphOrder[b];
        const tagGRAPH_WIN_INFO& g = m_graphWin[type];
        auto& out = h.graphs[b];
        out.xMode = g.xScaleMode;
        out.xStart = g.xStart;
        out.xEnd = g.xEnd;
        out.xRatio = g.xRatio;
        out.xUnit = g.xUnitText;
        out.yUnitId = g.yUnitId;
        out.yRatio = g.yRatio;
        out.yUnit = g.yUnitText;
        // The two flags change meaning with the graph: maximum and minimum marks for the single
        // line, line and pixel calculation for the others. ApplyMeasFile makes the same
        // distinction.
        out.flag1 = type == GRAPH_SINGLE_LINE ? g.maxMark : g.lineCalculation;
        out.flag2 = type == GRAPH_SINGLE_LINE ? g.minMark : g.pixelCalculation;
    }
    return h;
}

// The area, cursor, region and orientation come from the sample slot. SaveBinaryFromBuffer
// overwrites the area afterwards, because its frames cover the whole image.
tagMEAS_FILE_INFO CVornAPLDoc::MakeFileInfo(int average, int frameCount) const {
    const tagVIEW_SLOT_INFO& s = m_slots[SLOT_SAMPLE];
    tagMEAS_FILE_INFO info;
    info.average = average;
    info.frameCount = frameCount;
    info.area = s.measureArea;
    info.cursorX = s.cursorX;
    info.cursorY = s.cursorY;
    info.roi = s.roi;
    info.rotate = s.rotateType;
    info.reverse = s.reverseType;
    return info;
}

int CVornAPLDoc::WriteBinaryFile(const std::string& path, const tagMEAS_FILE_INFO& info,
                                 const std::function<void(CFileSink&)>& writeData) {
    // Writes the parts in the fixed order start, data, dark frame, trailer, with the data left to
    // the callback. The caller holds the frame-store lock, since the format, slot and dark frame
    // are read here without taking it.
    tagMEAS_FILE_TRAILER trailer;
    if (!FrameMessenger().HasMainWindow()) {
        SetFileError("The temperatures cannot be read without the main window.");
        return 0;
    }
    // The temperatures are fetched before the file is opened, so a missing main window ends the
    // save without creating one.
    FrameOperations().GetTemperatures(&trailer.a, &trailer.c, &trailer.h, nullptr);
    CFileSink sink;
    if (!sink.Open(path)) {
        SetFileError(sink.Error());
        return 0;
    }
    tagDARK_FILE_INFO dark;
    const std::uint16_t* darkFrame = Dark();
    dark.present = darkFrame != nullptr ? 1 : 0;
    dark.darkCalib = m_darkSubtraction;
    std::uint8_t start[kMeasFramesOffset];
    EncodeMeasFileStart(MakeFileHeader(), info, dark, start);
    sink.Write(start, sizeof start);
    // The callback returns nothing: a failed write inside it stays recorded in the sink and comes
    // out at Commit. It must write as many bytes as the header and info announce.
    writeData(sink);
    if (darkFrame != nullptr) {
        // The dark frame covers the full width and height of the image, not the measure area, with
        // two bytes per pixel whatever the pixel size of the frames.
        const std::size_t n = static_cast<std::size_t>(m_imageFormat.width) *
                              static_cast<std::size_t>(m_imageFormat.height);
        WriteElementsLE(sink, darkFrame, n, 2);
    }
    std::uint8_t tail[kMeasTrailerBytes];
    EncodeMeasFileTrailer(trailer, tail);
    sink.Write(tail, sizeof tail);
    if (!sink.Commit()) {
        SetFileError(sink.Error());
        return 0;
    }
    return 1;
}

int CVornAPLDoc::SaveBinary(const std::string& path) {
    SetFileError("");
    CFrameStoreGuard guard(m_frameStoreLock);
    m_preparedScanningMode = AppSettings().GetScanningMode();
    tagVIEW_SLOT_INFO& s = m_slots[SLOT_SAMPLE];
    const bool lineMode = m_preparedScanningMode == 1;
    // Set before MakeFileInfo copies the slot, so that a line file records cursor row 0.
    if (lineMode) s.cursorY = 0;
    const CMeasureData* store = s.store;
    const int count = store != nullptr ? store->GetFrameCount() : 0;
    const tagMEAS_FILE_INFO info = MakeFileInfo(AppSettings().GetAveragingFlag(), count);
    const int bytes = m_imageFormat.bytesPerPixel;
    const std::uint64_t pixels = AreaPixels(s.measureArea);
    // Computed in 64 bits, so the size check sees the true size of a large area.
    const std::uint64_t frameBytes = pixels * static_cast<std::uint64_t>(bytes);
    if (!FramesReadBack(frameBytes, static_cast<std::uint64_t>(count))) return 0;
    return WriteBinaryFile(path, info, [&](CFileSink& sink) {
        if (store == nullptr) return;
        // Frames and arrays of the store, cut or padded with zeros to the file's frame size; an
        // empty entry (an aborted acquisition) and a missing array are written as zeros.
        const std::uint64_t have =
            std::min<std::uint64_t>(frameBytes, store->GetPixels() * static_cast<unsigned>(bytes));
        // Writes exactly frameBytes whatever the store holds. With 1000 pixels of 2 bytes in the
        // area and 900 in the store, 1800 bytes come from the store and 200 are zeros.
        const auto writeArray = [&](const void* data) {
            if (data == nullptr) {
                sink.WriteZeros(frameBytes);
                return;
            }
            WriteElementsLE(sink, data, static_cast<std::size_t>(have / bytes), bytes);
            sink.WriteZeros(frameBytes - have);
        };
        // Frames that follow each other in memory (the store's frame block) go out as one run.
        const bool whole = store->GetFrameBytes() == frameBytes;
        // run and runBytes describe frames found but not yet written. They point into the store
        // and stay valid because SaveBinary holds the lock throughout.
        const std::uint8_t* run = nullptr;
        std::uint64_t runBytes = 0;
        const auto writeRun = [&] {
            if (runBytes > 0)
                WriteElementsLE(sink, run, static_cast<std::size_t>(runBytes / bytes), bytes);
            runBytes = 0;
        };
        for (int i = 0; i < count; ++i) {
            const auto* frame = static_cast<const std::uint8_t*>(store->GetFrame(i));
            if (whole && frame != nullptr) {
                // The frame starts where the run ends, so the run just grows: three adjacent
                // frames of 500000 bytes end as one write of 1500000.
                if (runBytes > 0 && frame == run + runBytes) {
                    runBytes += frameBytes;
                } else {
                    writeRun();
                    run = frame;
                    runBytes = frameBytes;
                }
                continue;
            }
            // The waiting run must go out before this padded or empty frame, or the frames would
            // change their order in the file.
            writeRun();
            writeArray(frame);
        }
        // The last run has no following frame to trigger it, so it is written here, before the
        // statistics.
        writeRun();
        // Only line files carry statistics, in the order that ApplyMeasFile reads them: average,
        // deviation, peak to peak, maximum, minimum.
        if (!lineMode) return;
        writeArray(store->GetAverage());
        if (store->GetStdDev() != nullptr) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(pixels, store->GetPixels()));
            // Deviations are 8-byte doubles, so they are cut and padded by pixel count instead of
            // going through writeArray, which works with the frame's pixel size.
            WriteElementsLE(sink, store->GetStdDev(), n, 8);
            sink.WriteZeros((pixels - n) * 8);
        } else {
            sink.WriteZeros(pixels * 8);
        }
        writeArray(store->GetPeakToPeak());
        writeArray(store->GetMaximum());
        writeArray(store->GetMinimum());
    });
}

// Writes the same file layout as SaveBinary from frames in the caller's memory. They must lie back
// to back in the current image format; the statistics are optional.
int CVornAPLDoc::SaveBinaryFromBuffer(const std::string& path, const void* frames, int frameCount,
                                      const tagLINE_STAT_INFO* stats) {
    SetFileError("");
    if (frames == nullptr || frameCount < 0) {
        SetFileError("No frames to save.");
        return 0;
    }
    CFrameStoreGuard guard(m_frameStoreLock);
    m_preparedScanningMode = AppSettings().GetScanningMode();
    tagVIEW_SLOT_INFO& s = m_slots[SLOT_SAMPLE];
    const bool lineMode = m_preparedScanningMode == 1;
    if (lineMode) s.cursorY = 0;
    const int width = m_imageFormat.width;
    const int height = m_imageFormat.height;
    const int bytes = m_imageFormat.bytesPerPixel;
    // Checked before any size is computed, since a negative width would turn into a huge unsigned
    // pixel count.
    if (width <= 0 || height <= 0 || (bytes != 1 && bytes != 2 && bytes != 4)) {
        SetFileError("The image format is not valid.");
        return 0;
    }
    tagMEAS_FILE_INFO info = MakeFileInfo(
        stats != nullptr ? stats->averagingCount : AppSettings().GetAveragingFlag(), frameCount);
    // The frames are the whole format: record that area, so that the reader finds them.
    info.area = DocRect{0, 0, width - 1, height - 1};
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    const std::uint64_t frameBytes = pixels * static_cast<std::uint64_t>(bytes);
    if (!FramesReadBack(frameBytes, static_cast<std::uint64_t>(frameCount))) return 0;
    return WriteBinaryFile(path, info, [&](CFileSink& sink) {
        const auto* p = static_cast<const std::uint8_t*>(frames);
        for (int i = 0; i < frameCount; ++i)
            WriteElementsLE(sink, p + i * frameBytes, static_cast<std::size_t>(pixels), bytes);
        // A line file without frames gets no statistics, and the fallback below would otherwise
        // read a first frame that does not exist.
        if (!lineMode || frameCount == 0) return;
        const auto writeArray = [&](const void* data) {
            if (data != nullptr)
                WriteElementsLE(sink, data, static_cast<std::size_t>(pixels), bytes);
            else sink.WriteZeros(frameBytes);
        };
        if (stats != nullptr) {
            // Same order as in SaveBinary. A missing array is filled with zeros of equal length,
            // so the arrays after it keep their offsets.
            writeArray(stats->average);
            if (stats->stdDev != nullptr)
                WriteElementsLE(sink, stats->stdDev, static_cast<std::size_t>(pixels), 8);
            else sink.WriteZeros(pixels * 8);
            writeArray(stats->peakToPeak);
            writeArray(stats->maximum);
            writeArray(stats->minimum);
        } else {
            writeArray(frames);                        // AVE: the first frame
            sink.WriteZeros(pixels * 8 + frameBytes);  // SD and PP
            writeArray(frames);                        // MAX
            writeArray(frames);                        // MIN
        }
    });
}

namespace {

// Owns the descriptor and closes it on each way out of LoadBinary. A failed open leaves it
// negative, which the destructor skips.
class CReadOnlyFile {
public:
    CReadOnlyFile(const std::string& path, std::uint64_t* size, std::string& reason)
        : m_fd(OpenMeasFile(path, size, reason)) {}
    ~CReadOnlyFile() {
        if (m_fd >= 0) ::close(m_fd);
    }
    // A copy would close the same descriptor a second time, so copying is ruled out.
    CReadOnlyFile(const CReadOnlyFile&) = delete;
    CReadOnlyFile& operator=(const CReadOnlyFile&) = delete;
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

int CVornAPLDoc::LoadBinary(const std::string& path) {
    SetFileError("");
    // Only the start of the file and its size are needed to check it; the frames and arrays are
    // then read straight into the new store.
    std::uint64_t size = 0;
    std::string reason;
    CReadOnlyFile file(path, &size, reason);
    if (file.Fd() < 0) {
        SetFileError(reason);
        return 0;
    }
    std::uint8_t start[kMeasFramesOffset];
    // A file shorter than the start block is read only to its end; startSize then keeps the read
    // within the file.
    const std::size_t startSize =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof start));
    tagMEAS_FILE_CONTENT content;
    if (!ReadElementsAt(file.Fd(), start, 0, startSize, 1)) {
        SetFileError("The file cannot be read.");
        return 0;
    }
    if (!ParseMeasFileLayout(start, size, content, reason)) {
        SetFileError(reason);
        return 0;
    }
    std::uint8_t trailer[kMeasTrailerBytes];
    // The trailer's position is known only after the layout has been parsed, because it depends on
    // what the file holds.
    if (!ReadElementsAt(file.Fd(), trailer, content.trailerOffset, sizeof trailer, 1)) {
        SetFileError("The file cannot be read.");
        return 0;
    }
    content.trailer = DecodeMeasFileTrailer(trailer);
    // Every destination is fresh zeroed memory: the holes of a sparse file commit none of it.
    return ApplyMeasFile(content,
                         [&](void* dst, std::uint64_t offset, std::size_t count, int elementSize) {
                             // ApplyMeasFile asks for its parts by file offset, so the same code
                             // serves a file on disk and, through LoadBinaryBytes, one in memory.
                             if (ReadElementsAt(file.Fd(), dst, offset, count, elementSize, true))
                                 return true;
                             SetFileError("The file cannot be read.");
                             return false;
                         });
}

// Takes a whole file from memory. Nothing keeps a pointer to data afterwards, as the reader copies
// the elements into the new store and dark frame.
int CVornAPLDoc::LoadBinaryBytes(const std::uint8_t* data, std::size_t size) {
    SetFileError("");
    tagMEAS_FILE_CONTENT file;
    std::string reason;
    if (!ParseMeasFile(data, size, file, reason)) {
        SetFileError(reason);
        return 0;
    }
    return ApplyMeasFile(file,
                         [&](void* dst, std::uint64_t offset, std::size_t count, int elementSize) {
                             // No bounds test at this point: the offsets come from the layout that
                             // ParseMeasFile accepted for this size.
                             CopyElementsLE(dst, data + offset, count, elementSize);
                             return true;
                         });
}

int CVornAPLDoc::ApplyMeasFile(const tagMEAS_FILE_CONTENT& f, const MeasFileReader& read) {
    // The file's temperatures go to the main window's display.
    if (!FrameMessenger().HasMainWindow()) {
        SetFileError("The temperatures cannot be shown without the main window.");
        return 0;
    }
    const tagMEAS_FILE_HEADER& h = f.header;
    const int count = f.info.frameCount;
    const bool lineMode = h.measureMode == 1;
    // Everything that can fail first: the new store, the dark frame and the reads into them.
    std::unique_ptr<CMeasureData> store;
    if (count > 0) {
        // The file holds every frame it counts (its length is checked): they are read whole.
        store = MakeLoadedStore(h.bytes, f.frameBytes, count, plat::BlockFill::Whole);
        if (!store) {
            SetFileError("Not enough memory for the frames.");
            return 0;
        }
        // The store was made for exactly count frames of this size, so its frame block takes them
        // all in one read.
        if (!read(store->GetFrameBlock(), kMeasFramesOffset,
                  static_cast<std::size_t>(f.pixels * static_cast<std::uint64_t>(count)), h.bytes))
            return 0;
        if (lineMode && f.hasStats) {
            const std::size_t px = static_cast<std::size_t>(f.pixels);
            // at walks through the five arrays in the order they were written. For 1000 pixels of
            // 2 bytes the average is at 0, the deviation at 2000, peak to peak at 10000, the
            // maximum at 12000 and the minimum at 14000, counted from statsOffset.
            std::uint64_t at = f.statsOffset;
            if (!read(store->AverageArray(), at, px, h.bytes)) return 0;
            at += f.frameBytes;
            if (!read(store->StdDevArray(), at, px, 8)) return 0;
            at += px * 8;
            if (!read(store->PeakToPeakArray(), at, px, h.bytes)) return 0;
            at += f.frameBytes;
            if (!read(store->MaximumArray(), at, px, h.bytes)) return 0;
            at += f.frameBytes;
            if (!read(store->MinimumArray(), at, px, h.bytes)) return 0;
            // The file holds no separate means, so they are derived here, once the average and
            // deviation have arrived.
            FillMeansFromStatistics(*store, h.bytes, px);
        }
        SetLoadedStoreSettings(*store, h.bytes, h.bits, f.pixels, lineMode ? 2 : 0,
                               AppSettings().GetAveragingFlag() != 0 ? 1 : 0);
    }
    DarkValues dark;
    // Taken from the header's full image size, as WriteBinaryFile writes it, not from the measure
    // area.
    const std::size_t darkCount =
        static_cast<std::size_t>(h.width) * static_cast<std::size_t>(h.height);
    if (f.hasDark) {
        dark = NewDarkValues(darkCount, plat::BlockFill::Whole);
        if (!dark) {
            SetFileError("Not enough memory for the dark frame.");
            return 0;
        }
        // The last step that can fail. Until here the document is unchanged, and the smart
        // pointers free what was made.
        if (!read(dark.get(), f.darkOffset, darkCount, 2)) return 0;
    }

    CMeasureData* old = nullptr;
    {
        // All fields change under one hold of the lock, so code that takes it sees either the old
        // measurement or the new one, never a mixture.
        CFrameStoreGuard guard(m_frameStoreLock);
        m_imageFormat.measureMode = h.cameraType;
        m_imageFormat.width = h.width;
        m_imageFormat.height = h.height;
        m_imageFormat.bitsPerPixel = h.bits;
        m_imageFormat.bytesPerPixel = h.bytes;
        m_shownSlot = SLOT_SAMPLE;
        m_preparedScanningMode = h.measureMode;
        m_sheetDataMode = h.sheetData;
        m_imageWin.profileShown = h.profile;
        m_imageWin.unitId = h.unitId;
        m_imageWin.unitRatio = h.unitRatio;
        m_imageWin.unitText = h.unitText;
        m_imageWin.imageMaxMark = h.imageMaxMark;
        m_imageWin.imageMinMark = h.imageMinMark;
        m_imageWin.cursorMark = h.cursorMark;
        m_imageWin.profileMaxMark = h.profileMaxMark;
        m_imageWin.profileMinMark = h.profileMinMark;
        for (int b = 0; b < 4; ++b) {
            const int type = kFileGraphOrder[b];
            tagGRAPH_WIN_INFO& g = m_graphWin[type];
            const auto& in = h.graphs[b];
            g.xScaleMode = in.xMode;
            g.xStart = in.xStart;
            g.xEnd = in.xEnd;
            g.xRatio = in.xRatio;
            g.xUnitText = in.xUnit;
            g.yUnitId = in.yUnitId;
            g.yRatio = in.yRatio;
            g.yUnitText = in.yUnit;
            if (type == GRAPH_SINGLE_LINE) {
                g.maxMark = in.flag1;
                g.minMark = in.flag2;
            } else {
                g.lineCalculation = in.flag1;
                g.pixelCalculation = in.flag2;
            }
        }
        tagVIEW_SLOT_INFO& s = m_slots[SLOT_SAMPLE];
        s.measureArea = f.info.area;
        s.cursorX = f.info.cursorX;
        s.cursorY = f.info.cursorY;
        s.roi = f.info.roi;
        s.rotateType = f.info.rotate;
        s.reverseType = f.info.reverse;
        // Both slots let go of the old dark frame before it is freed.
        FreeDarkFrameLocked();
        // The width and height are stored with the dark frame because they describe its layout;
        // all three have to change together.
        m_darkFrame = std::move(dark);
        m_darkWidth = h.width;
        m_darkHeight = h.height;
        // Subtraction stays on only if the file asks for it and also brings a dark frame.
        m_darkSubtraction = m_darkFrame && f.dark.darkCalib != 0 ? 1 : 0;
        // The old store is taken out of the slot here and deleted after the lock is released. For
        // a file without frames the released pointer is null, which leaves the slot empty.
        old = s.store;
        s.store = store.release();
        // Comes after the new store and the new dark frame are in place. The reference slot keeps
        // its store but needs the new dark frame as well.
        ApplyDarkToStore(SLOT_SAMPLE);
        ApplyDarkToStore(SLOT_REFERENCE);
    }
    delete old;
    // Makes the application's scanning mode match the file, because the next save reads the mode
    // from there.
    AppSettings().SetScanningMode(h.measureMode);
    // A file without frames leaves the device's count as it was.
    if (count > 0) TellAcquisitionCount(count);
    FrameOperations().SetTemperatures(f.trailer.a, f.trailer.c, f.trailer.h, 1);
    return 1;
}

// Passes the loaded number of frames on to the device, so that it agrees with the store now shown.
void CVornAPLDoc::TellAcquisitionCount(int count) {
    CVornDevice* device = AppSettings().Device();
    if (device == nullptr || VornGetDeviceTypeID() == 0) return;  // offline: nothing to tell
    device->SetAcquisitionMode(static_cast<unsigned int>(count), 0, 1, "", "", 1);
    device->SetAcquisitionCount(count, 1);
}
