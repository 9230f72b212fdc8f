// The binary measurement file (".bin"): its records, the parser over the file's bytes and the
// little-endian field coding. The layout is
//   0    header (480 bytes)
//   480  measurement info (56 bytes, 14 int32)
//   536  dark info (8 bytes)
//   544  frames, then in line mode (with frames) AVE, SD (doubles), PP, MAX, MIN, then the dark
//        frame (width x height x 2) when present, then the trailer (float32 C, H, A).
// The parser checks the whole file before anything is applied, so a loader never changes the
// document for a file it refuses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "VornDeviceTypes.h"

// The most memory that the frames of a measurement (frame count x frame bytes) may take. Both
// readers refuse a file whose frames would take more, whatever the file's length (a text file
// spends several characters a value, a binary file two bytes), and the writers of the files
// that the program opens refuse such a measurement before writing: whatever the program writes,
// it reads back. The fuzz build lowers it below libFuzzer's malloc limit.
#ifdef VORN_FUZZ_LIMITS
constexpr std::uint64_t kMeasFramesMemoryLimit = 64ull << 20;
#else
constexpr std::uint64_t kMeasFramesMemoryLimit = 8ull << 30;
#endif

// The empty window entries that a text file may count beyond one frame per byte of its length.
constexpr std::uint64_t kTextEmptyFrameAllowance = 1u << 16;

// The pixels of an image format that a file may claim beyond one per byte of its length: a
// 4096 x 4096 frame. The document and every view picture the whole format (a frame, a dark
// frame, an empty picture), whatever part of it the file holds, so what opening a file costs
// stays within a few bytes per byte of the file plus this frame.
constexpr std::uint64_t kUnheldFormatPixels = 4096ull * 4096ull;

// The widest and tallest image format a file may claim: every camera's format (at most
// 2118 x 190) and its measure area fit, and every graph and table of a view spends per column
// or per line of the format, so a thin format of millions of columns is refused.
constexpr int kMaxFormatSide = 4096;

constexpr std::size_t kMeasHeaderBytes = 480;
constexpr std::size_t kMeasInfoOffset = 480;
constexpr std::size_t kDarkInfoOffset = 536;
constexpr std::size_t kMeasFramesOffset = 544;
constexpr std::size_t kMeasTrailerBytes = 12;
constexpr std::size_t kUnitTextBytes = 20;

// The 480-byte header, decoded.
struct tagMEAS_FILE_HEADER {
    std::uint8_t version[3] = {1, 0, 1};
    std::int32_t cameraType = 0;  // the image format's measure kind (1 line, 2 area sensor)
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bits = 0;
    std::int32_t bytes = 0;
    std::int32_t measureMode = 0;  // 1 line, 2 area scanning
    std::int32_t sheetData = 0;    // 0 image, 1 X profile, 2 Y profile
    // Image window block.
    std::int32_t profile = 0;
    std::int32_t unitId = 0;
    double unitRatio = 1.0;
    std::string unitText;
    std::int32_t imageMaxMark = 0;
    std::int32_t imageMinMark = 0;
    std::int32_t cursorMark = 0;
    std::int32_t profileMaxMark = 0;
    std::int32_t profileMinMark = 0;
    // Graph blocks in file order: single line, multi line, multi X, multi Y.
    struct Graph {
        std::int32_t xMode = 0;
        double xStart = 0.0;
        double xEnd = 0.0;
        double xRatio = 1.0;
        std::string xUnit;
        std::int32_t yUnitId = 0;
        double yRatio = 1.0;
        std::string yUnit;
        std::int32_t flag1 = 0;  // single line: maximum mark; multi: line calculation
        std::int32_t flag2 = 0;  // single line: minimum mark; multi: pixel calculation
    } graphs[4];
};

// Measurement info (56 bytes), taken from and given to data slot 0.
struct tagMEAS_FILE_INFO {
    std::int32_t average = 0;
    std::int32_t frameCount = 0;
    tagMEAS_AREA_INFO area;
    std::int32_t cursorX = 0;
    std::int32_t cursorY = 0;
    tagMEAS_AREA_INFO roi;
    std::int32_t rotate = 0;
    std::int32_t reverse = 0;
};

struct tagDARK_FILE_INFO {
    std::int32_t present = 0;
    std::int32_t darkCalib = 0;
};

// The three temperature readings in file order C, H, A.
struct tagMEAS_FILE_TRAILER {
    float c = 0.0f;
    float h = 0.0f;
    float a = 0.0f;
};

// Line statistics that the timer acquisition hands to the binary writer. Any pointer may be
// null; the caller owns the arrays (pixel width, SD doubles).
struct tagLINE_STAT_INFO {
    const void* average = nullptr;
    const void* minimum = nullptr;
    const void* maximum = nullptr;
    const void* peakToPeak = nullptr;
    const double* stdDev = nullptr;
    int averagingCount = 0;
};

// A parsed, checked binary measurement file: its layout as offsets, and (when parsed from the
// whole file's bytes) pointers into those bytes.
struct tagMEAS_FILE_CONTENT {
    tagMEAS_FILE_HEADER header;
    tagMEAS_FILE_INFO info;
    tagDARK_FILE_INFO dark;
    tagMEAS_FILE_TRAILER trailer;
    std::uint64_t frameBytes = 0;  // per frame, from the measure area
    std::uint64_t pixels = 0;      // per frame
    bool hasStats = false;         // AVE, SD, PP, MAX, MIN follow the frames
    bool hasDark = false;          // the dark frame follows
    std::uint64_t statsOffset = 0;
    std::uint64_t darkOffset = 0;
    std::uint64_t trailerOffset = 0;
    const std::uint8_t* frames = nullptr;
    const std::uint8_t* stats = nullptr;      // AVE, SD, PP, MAX, MIN; null without
    const std::uint8_t* darkFrame = nullptr;  // width x height x 2; null without
};

// Encodes the header, info and dark info: exactly kMeasFramesOffset bytes.
void EncodeMeasFileStart(const tagMEAS_FILE_HEADER& header, const tagMEAS_FILE_INFO& info,
                         const tagDARK_FILE_INFO& dark, std::uint8_t* out);
void EncodeMeasFileTrailer(const tagMEAS_FILE_TRAILER& trailer, std::uint8_t* out);

// Decodes only the start (header, info, dark info) after checking magic and version: what the
// saved-file analysis needs. False with the reason.
bool DecodeMeasFileStart(const std::uint8_t* data, std::size_t size, tagMEAS_FILE_HEADER& header,
                         tagMEAS_FILE_INFO& info, tagDARK_FILE_INFO& dark, std::string& reason);
// True when `count` frames of `frameBytes` each take at most kMeasFramesMemoryLimit; otherwise
// false with the reason, which names `whose` ("file", "measurement") as the frames' owner.
bool CheckMeasFramesMemory(std::uint64_t frameBytes, std::uint64_t count, const char* whose,
                           std::string& reason);
// Checks the header values against each other (bytes, bits, modes, sizes, measure area,
// orientation); cursor and ROI are clamped into the format. False with the reason.
bool CheckMeasFileValues(tagMEAS_FILE_HEADER& header, tagMEAS_FILE_INFO& info, std::string& reason);
// Refuses an image format whose pixels exceed fileSize + kUnheldFormatPixels, or whose width or
// height exceeds kMaxFormatSide, with the reason.
bool CheckFormatHeld(std::uint64_t fileSize, const tagMEAS_FILE_HEADER& header,
                     std::string& reason);
// The layout of a file of fileSize bytes from its first min(fileSize, kMeasFramesOffset) bytes:
// start, values, the exact length of the layout and the format within CheckFormatHeld; the
// pointers and the trailer stay unset. False with the reason.
bool ParseMeasFileLayout(const std::uint8_t* start, std::uint64_t fileSize,
                         tagMEAS_FILE_CONTENT& out, std::string& reason);
// The text measurement file's counterpart of the layout check: a text file holds at least one
// character per value, so a file of fileSize bytes must be able to hold what its settings claim
// before anything is allocated: one frame of values in the data layout that the measure mode
// and sheet data mode select (image sections and pixel tables the whole measure area, line
// tables and X profiles a row, Y profiles a column; a window may be saved with empty frames,
// which the file leaves out, and frames are committed only as values are read into them), the
// dark frame's values when one is claimed (a value a line for the width in line scanning, rows
// of the whole format otherwise), and no more frames than the file's length plus
// kTextEmptyFrameAllowance (each takes an entry of the store's window); the frames' memory must
// pass CheckMeasFramesMemory and the format CheckFormatHeld. `header` and `info` have
// passed CheckMeasFileValues. False with the reason.
bool CheckTextMeasFileClaims(std::uint64_t fileSize, const tagMEAS_FILE_HEADER& header,
                             const tagMEAS_FILE_INFO& info, bool darkClaimed, std::string& reason);
// What a path opened for reading is: a regular file (its size in *size), or false with the
// reason (a folder, another kind of file).
bool CheckMeasFileKind(int fd, std::uint64_t* size, std::string& reason);
// Decodes the trailer (kMeasTrailerBytes).
tagMEAS_FILE_TRAILER DecodeMeasFileTrailer(const std::uint8_t* data);
// The whole file: its layout, then the pointers into data and the trailer. False with the reason.
bool ParseMeasFile(const std::uint8_t* data, std::size_t size, tagMEAS_FILE_CONTENT& out,
                   std::string& reason);

// Opens a measurement file to read it: a regular file (its size in *size), opened without
// waiting on a named pipe or a device. The descriptor, or -1 with the
// reason.
int OpenMeasFile(const std::string& path, std::uint64_t* size, std::string& reason);
// Reads count elements at offset of the open file into dst, in the machine's order; false when
// the file ends first or cannot be read. With `zeroed` (dst holds zeros), the holes of a sparse
// file are skipped rather than copied, so that what the file leaves out commits no memory.
bool ReadElementsAt(int fd, void* dst, std::uint64_t offset, std::size_t count, int elementSize,
                    bool zeroed = false);

// Little-endian element copies between memory and file order.
void CopyElementsLE(void* dst, const void* src, std::size_t count, int elementSize);
// Turns count elements read in file order into the machine's order, in place.
void ElementsFromLE(void* data, std::size_t count, int elementSize);
