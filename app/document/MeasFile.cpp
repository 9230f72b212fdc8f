/*
 * Codes the measurement file's fixed start, its trailer and its sample arrays between structs and
 * little-endian bytes, and decides whether a file's claims about itself can be accepted. A binary
 * file goes from decoding the start, through the checks of its values, to a sum of section lengths
 * that must equal the file size; only then are pointers taken into its bytes. The order counts,
 * because the later arithmetic relies on ranges that the earlier checks have established. A text
 * file has no fixed layout, so its claims are weighed against its length instead. The functions
 * keep no state between calls, and a refusal comes back as false or -1 with a sentence in reason.
 */
#include "MeasFile.h"

#include "plat/files.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Shifts rather than copying memory, so the bytes come out the same on a machine of either byte
// order: 0x01020304 is stored as 04 03 02 01.
void PutU32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}
void PutI32(std::uint8_t* p, std::int32_t v) { PutU32(p, static_cast<std::uint32_t>(v)); }
// The low half goes first, which together with PutU32 makes the eight bytes one little-endian
// value.
void PutF64(std::uint8_t* p, double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    PutU32(p, static_cast<std::uint32_t>(bits));
    PutU32(p + 4, static_cast<std::uint32_t>(bits >> 32));
}
// The whole field is cleared first, so a short text is padded with zeros. A text of kUnitTextBytes
// or more is cut there and has no terminating zero, which GetText allows for.
void PutText(std::uint8_t* p, const std::string& text) {
    std::memset(p, 0, kUnitTextBytes);
    std::memcpy(p, text.data(), std::min(text.size(), kUnitTextBytes));
}

// Each byte is widened before its shift: a plain uint8_t would be promoted to int, and a p[3] of
// 128 or more shifted by 24 would not fit in it.
std::uint32_t GetU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::int32_t GetI32(const std::uint8_t* p) { return static_cast<std::int32_t>(GetU32(p)); }
double GetF64(const std::uint8_t* p) {
    return std::bit_cast<double>(static_cast<std::uint64_t>(GetU32(p)) |
                                 static_cast<std::uint64_t>(GetU32(p + 4)) << 32);
}
// The length search stops at the field's end, so a text that fills all 20 bytes does not run on
// into the next field.
std::string GetText(const std::uint8_t* p) {
    const auto* c = reinterpret_cast<const char*>(p);
    return std::string(c, strnlen(c, kUnitTextBytes));
}

// Both arguments are always passed; a format with a single %lld ignores the second. Each format
// must take long long, and the result is cut at 159 characters.
std::string Format(const char* fmt, long long a, long long b = 0) {
    char buf[160];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

// Always returns false, so that a check can set its reason and fail in one return statement.
bool OutOfRange(const char* what, long long value, std::string& reason) {
    reason =
        "The file's " + std::string(what) + " (" + std::to_string(value) + ") is out of range.";
    return false;
}

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

void EncodeMeasFileStart(const tagMEAS_FILE_HEADER& h, const tagMEAS_FILE_INFO& info,
                         const tagDARK_FILE_INFO& dark, std::uint8_t* out) {
    // Some bytes are written by no field: 7, 36 to 39, and bytes 4 to 7 and 92 to 95 of each graph
    // block. Clearing everything first gives them a fixed value instead of whatever the buffer
    // held.
    std::memset(out, 0, kMeasFramesOffset);
    std::memcpy(out, "VORN", 4);
    out[4] = h.version[0];
    out[5] = h.version[1];
    out[6] = h.version[2];
    // The position in this array is the position in the file: cameraType at byte 8, width at 12,
    // up to sheetData at 32. DecodeMeasFileStart has a matching array, and the two must change
    // together.
    const std::int32_t fields[] = {h.cameraType, h.width,       h.height,   h.bits,
                                   h.bytes,      h.measureMode, h.sheetData};
    for (int i = 0; i < 7; ++i) PutI32(out + 8 + 4 * i, fields[i]);
    std::uint8_t* w = out + 40;
    PutI32(w, h.profile);
    PutI32(w + 4, h.unitId);
    PutF64(w + 8, h.unitRatio);
    PutText(w + 16, h.unitText);
    PutI32(w + 36, h.imageMaxMark);
    PutI32(w + 40, h.imageMinMark);
    PutI32(w + 44, h.cursorMark);
    PutI32(w + 48, h.profileMaxMark);
    PutI32(w + 52, h.profileMinMark);
    for (int g = 0; g < 4; ++g) {
        const auto& graph = h.graphs[g];
        // The blocks start at 96, 192, 288 and 384, and the last ends at 480, exactly where the
        // measurement info begins.
        std::uint8_t* b = out + 96 + 96 * g;
        PutI32(b, graph.xMode);
        PutF64(b + 8, graph.xStart);
        PutF64(b + 16, graph.xEnd);
        PutF64(b + 24, graph.xRatio);
        PutText(b + 32, graph.xUnit);
        PutI32(b + 52, graph.yUnitId);
        PutF64(b + 56, graph.yRatio);
        PutText(b + 64, graph.yUnit);
        PutI32(b + 84, graph.flag1);
        PutI32(b + 88, graph.flag2);
    }
    // Fourteen values of four bytes fill 480 to 535, so one more entry would run into the dark
    // info at 536.
    const std::int32_t infoFields[] = {
        info.average,     info.frameCount, info.area.left, info.area.top, info.area.right,
        info.area.bottom, info.cursorX,    info.cursorY,   info.roi.left, info.roi.top,
        info.roi.right,   info.roi.bottom, info.rotate,    info.reverse};
    for (int i = 0; i < 14; ++i) PutI32(out + kMeasInfoOffset + 4 * i, infoFields[i]);
    PutI32(out + kDarkInfoOffset, dark.present);
    PutI32(out + kDarkInfoOffset + 4, dark.darkCalib);
}

// Writes the bit patterns of the floats, so DecodeMeasFileTrailer gets back exactly the same
// values. The buffer needs kMeasTrailerBytes.
void EncodeMeasFileTrailer(const tagMEAS_FILE_TRAILER& t, std::uint8_t* out) {
    PutU32(out, std::bit_cast<std::uint32_t>(t.c));
    PutU32(out + 4, std::bit_cast<std::uint32_t>(t.h));
    PutU32(out + 8, std::bit_cast<std::uint32_t>(t.a));
}

bool DecodeMeasFileStart(const std::uint8_t* data, std::size_t size, tagMEAS_FILE_HEADER& h,
                         tagMEAS_FILE_INFO& info, tagDARK_FILE_INFO& dark, std::string& reason) {
    // The length is tested first, so the comparison does not read past a file of fewer than four
    // bytes.
    if (size < 4 || std::memcmp(data, "VORN", 4) != 0) {
        reason = "The file is not a measurement file.";
        return false;
    }
    // The version ends at byte 6, so seven bytes are enough to judge it. Testing it before the
    // full length means that a short file of another version is refused for its version, not as
    // truncated.
    if (size < 7) {
        reason = Format("The file is truncated at byte %lld of at least %lld.",
                        static_cast<long long>(size), static_cast<long long>(kMeasFramesOffset));
        return false;
    }
    if (data[4] != 1 || data[5] != 0 || data[6] != 1) {
        reason = "The file's version " + std::to_string(data[4]) + "." + std::to_string(data[5]) +
                 "." + std::to_string(data[6]) + " is not supported.";
        return false;
    }
    if (size < kMeasFramesOffset) {
        reason = Format("The file is truncated at byte %lld of at least %lld.",
                        static_cast<long long>(size), static_cast<long long>(kMeasFramesOffset));
        return false;
    }
    // Nothing has been written to the output structs up to here, so a refused start leaves them as
    // they were. From here on no step can fail; the values are taken as they stand and
    // CheckMeasFileValues judges them.
    std::copy(data + 4, data + 7, h.version);
    std::int32_t* fields[] = {&h.cameraType, &h.width,       &h.height,   &h.bits,
                              &h.bytes,      &h.measureMode, &h.sheetData};
    for (int i = 0; i < 7; ++i) *fields[i] = GetI32(data + 8 + 4 * i);
    const std::uint8_t* w = data + 40;
    h.profile = GetI32(w);
    h.unitId = GetI32(w + 4);
    h.unitRatio = GetF64(w + 8);
    h.unitText = GetText(w + 16);
    h.imageMaxMark = GetI32(w + 36);
    h.imageMinMark = GetI32(w + 40);
    h.cursorMark = GetI32(w + 44);
    h.profileMaxMark = GetI32(w + 48);
    h.profileMinMark = GetI32(w + 52);
    for (int g = 0; g < 4; ++g) {
        auto& graph = h.graphs[g];
        const std::uint8_t* b = data + 96 + 96 * g;
        graph.xMode = GetI32(b);
        graph.xStart = GetF64(b + 8);
        graph.xEnd = GetF64(b + 16);
        graph.xRatio = GetF64(b + 24);
        graph.xUnit = GetText(b + 32);
        graph.yUnitId = GetI32(b + 52);
        graph.yRatio = GetF64(b + 56);
        graph.yUnit = GetText(b + 64);
        graph.flag1 = GetI32(b + 84);
        graph.flag2 = GetI32(b + 88);
    }
    std::int32_t* infoFields[] = {
        &info.average,     &info.frameCount, &info.area.left, &info.area.top, &info.area.right,
        &info.area.bottom, &info.cursorX,    &info.cursorY,   &info.roi.left, &info.roi.top,
        &info.roi.right,   &info.roi.bottom, &info.rotate,    &info.reverse};
    for (int i = 0; i < 14; ++i) *infoFields[i] = GetI32(data + kMeasInfoOffset + 4 * i);
    dark.present = GetI32(data + kDarkInfoOffset);
    dark.darkCalib = GetI32(data + kDarkInfoOffset + 4);
    return true;
}

bool CheckMeasFileValues(tagMEAS_FILE_HEADER& h, tagMEAS_FILE_INFO& info, std::string& reason) {
    // The sides must be known to be positive before anything else: a negative one would turn into
    // a huge unsigned number in the size test, and the clamps below need an upper bound of at
    // least 0.
    if (h.width <= 0) return OutOfRange("width", h.width, reason);
    if (h.height <= 0) return OutOfRange("height", h.height, reason);
    // Two bytes a pixel is what a dark frame of the whole format takes. Both sides are below 2^31,
    // so the doubled product stays below 2^63 and cannot wrap.
    if (static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.height) * 2 >
        kMeasFramesMemoryLimit)
        return OutOfRange("image size", static_cast<long long>(h.width) * h.height, reason);
    if (h.bytes != 1 && h.bytes != 2 && h.bytes != 4)
        return OutOfRange("bytes per pixel", h.bytes, reason);
    // One byte a pixel therefore allows 8 bits alone, while two or four bytes allow 8 to 16.
    if (h.bits < 8 || h.bits > 16 || h.bits > 8 * h.bytes)
        return OutOfRange("bits per pixel", h.bits, reason);
    if (h.measureMode != 1 && h.measureMode != 2)
        return OutOfRange("measure mode", h.measureMode, reason);
    if (h.sheetData < 0 || h.sheetData > 2)
        return OutOfRange("sheet data mode", h.sheetData, reason);
    if (info.rotate < 0 || info.rotate > 3) return OutOfRange("rotate type", info.rotate, reason);
    if (info.reverse < 0 || info.reverse > 2)
        return OutOfRange("reverse type", info.reverse, reason);
    if (info.frameCount < 0) return OutOfRange("frame count", info.frameCount, reason);
    // The edges are inclusive: right may be at most width - 1, and left equal to right is an area
    // one pixel wide. The area sets the size of a frame and so the whole layout, which is why a
    // bad one is refused, while the cursor and the ROI below are merely adjusted.
    const tagMEAS_AREA_INFO& a = info.area;
    if (a.left < 0 || a.top < 0 || a.right < a.left || a.bottom < a.top || a.right >= h.width ||
        a.bottom >= h.height) {
        reason = "The file's measure area (" + std::to_string(a.left) + ", " +
                 std::to_string(a.top) + ", " + std::to_string(a.right) + ", " +
                 std::to_string(a.bottom) + ") is out of range.";
        return false;
    }
    info.cursorX = Clamp(info.cursorX, 0, h.width - 1);
    info.cursorY = Clamp(info.cursorY, 0, h.height - 1);
    // Left and top are settled first because they are the lower bounds for right and bottom, which
    // keeps the ROI at least one pixel in size. With a width of 100, a left of 120 and a right of
    // 50 both become 99.
    tagMEAS_AREA_INFO& r = info.roi;
    r.left = Clamp(r.left, 0, h.width - 1);
    r.right = Clamp(r.right, r.left, h.width - 1);
    r.top = Clamp(r.top, 0, h.height - 1);
    r.bottom = Clamp(r.bottom, r.top, h.height - 1);
    return true;
}

bool CheckMeasFramesMemory(std::uint64_t frameBytes, std::uint64_t count, const char* whose,
                           std::string& reason) {
    // Dividing the limit avoids a product that could wrap, and a count of 0 returns before the
    // division. Rounding down loses nothing: with the 8 GiB limit and 3 frames the quotient is
    // 2863311530, and one byte more per frame would total 8589934593, one over the limit.
    if (count == 0 || frameBytes <= kMeasFramesMemoryLimit / count) return true;
    const std::string kind = whose;
    // The total is printed only when it fits in 64 bits; otherwise the message gives words in
    // place of a wrapped number.
    reason = "The " + kind + "'s frame count (" + std::to_string(count) + " frames of " +
             std::to_string(frameBytes) + " bytes, " +
             (frameBytes > UINT64_MAX / count ? std::string("more than 2^64")
                                              : std::to_string(frameBytes * count)) +
             " bytes in memory) is more than the " + std::to_string(kMeasFramesMemoryLimit) +
             " bytes of frames that a measurement file may hold.";
    return false;
}

// Width and height must already be positive, as CheckMeasFileValues ensures, or the casts would
// give huge counts. For example, 5000 x 5000 in a file of 1000000 bytes is refused by pixels
// (25000000 against 17777216), whereas 5000 x 100 passes that test and is refused by its width.
bool CheckFormatHeld(std::uint64_t fileSize, const tagMEAS_FILE_HEADER& h, std::string& reason) {
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.height);
    if (pixels > fileSize + kUnheldFormatPixels) {
        reason = "The file's " + std::to_string(fileSize) + " bytes cannot hold the " +
                 std::to_string(h.width) + " x " + std::to_string(h.height) +
                 " image that its settings claim.";
        return false;
    }
    if (h.width > kMaxFormatSide || h.height > kMaxFormatSide) {
        reason = "The file's " + std::to_string(h.width) + " x " + std::to_string(h.height) +
                 " image is larger than the largest format of " + std::to_string(kMaxFormatSide) +
                 " x " + std::to_string(kMaxFormatSide) + ".";
        return false;
    }
    return true;
}

// Adds up the sections in file order, noting each offset on the way. Example: a 100 x 1 format
// measured whole in line mode, 2 bytes a pixel, 10 frames and a dark frame. The frames take 2000
// bytes, so the statistics start at 2544; they take 800 + 800, so the dark frame starts at 4144;
// it takes 200, so the trailer starts at 4344 and the file must be 4356 bytes long. On failure,
// out may be partly filled.
bool ParseMeasFileLayout(const std::uint8_t* start, std::uint64_t fileSize,
                         tagMEAS_FILE_CONTENT& out, std::string& reason) {
    const std::size_t startSize =
        static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kMeasFramesOffset));
    if (!DecodeMeasFileStart(start, startSize, out.header, out.info, out.dark, reason))
        return false;
    if (!CheckMeasFileValues(out.header, out.info, reason)) return false;
    const tagMEAS_FILE_HEADER& h = out.header;
    const tagMEAS_AREA_INFO& a = out.info.area;
    // The edges are inclusive, hence the + 1: left 10 and right 19 make 10 columns.
    out.pixels = static_cast<std::uint64_t>(a.right - a.left + 1) *
                 static_cast<std::uint64_t>(a.bottom - a.top + 1);
    out.frameBytes = out.pixels * static_cast<std::uint64_t>(h.bytes);
    // Together with a count below 2^31, this bound keeps the product of the two below 2^63.
    if (out.frameBytes > 0xFFFFFFFFull)
        return OutOfRange("frame size", static_cast<long long>(out.frameBytes), reason);
    const std::uint64_t count = static_cast<std::uint64_t>(out.info.frameCount);
    // Every term is below 2^36 and the count below 2^31, so the sums stay far inside 64 bits.
    // What limits the file is what its frames take in memory, checked below.
    std::uint64_t length = kMeasFramesOffset + count * out.frameBytes;
    out.hasStats = h.measureMode == 1 && count > 0;
    // The offset is set even when the section is absent, and then equals that of the next section,
    // so hasStats has to be consulted before it is used. The same holds for darkOffset and
    // hasDark.
    out.statsOffset = length;
    // AVE, PP, MAX and MIN have the pixel size of a frame, which gives the four frames; SD has an
    // 8-byte double for each pixel.
    if (out.hasStats) length += 4 * out.frameBytes + out.pixels * 8;
    // The dark frame covers the whole format at two bytes a pixel, whatever the measure area and
    // h.bytes are.
    const std::uint64_t darkBytes =
        static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.height) * 2;
    out.hasDark = out.dark.present > 0;
    out.darkOffset = length;
    if (out.hasDark) length += darkBytes;
    out.trailerOffset = length;
    length += kMeasTrailerBytes;
    // Tested before the lengths are compared, so an excessive frame count is reported as such and
    // not as a truncated file.
    if (!CheckMeasFramesMemory(out.frameBytes, count, "file", reason)) return false;
    if (fileSize < length) {
        reason = Format("The file is truncated at byte %lld of %lld.",
                        static_cast<long long>(fileSize), static_cast<long long>(length));
        return false;
    }
    // Extra bytes are refused as well: they mean that the settings do not describe this file, and
    // the trailer would be read from the wrong place.
    if (fileSize > length) {
        reason = Format("The file has %lld bytes more than its %lld-byte layout.",
                        static_cast<long long>(fileSize - length), static_cast<long long>(length));
        return false;
    }
    return CheckFormatHeld(fileSize, h, reason);
}

bool CheckTextMeasFileClaims(std::uint64_t fileSize, const tagMEAS_FILE_HEADER& h,
                             const tagMEAS_FILE_INFO& info, bool darkClaimed, std::string& reason) {
    if (!CheckFormatHeld(fileSize, h, reason)) return false;
    const tagMEAS_AREA_INFO& a = info.area;
    // The subtraction cannot overflow or go negative, because CheckMeasFileValues has already
    // ordered the edges and kept them inside the format.
    const std::uint64_t areaWidth = static_cast<std::uint64_t>(a.right - a.left + 1);
    const std::uint64_t areaHeight = static_cast<std::uint64_t>(a.bottom - a.top + 1);
    const std::uint64_t count = static_cast<std::uint64_t>(info.frameCount);
    const std::uint64_t frameBytes = areaWidth * areaHeight * static_cast<std::uint64_t>(h.bytes);
    if (!CheckMeasFramesMemory(frameBytes, count, "file", reason)) return false;
    // Every counted frame takes an entry of the store's window; the frames beyond what the
    // file's length could name are the empty entries of a window saved before it was full.
    if (count > fileSize + kTextEmptyFrameAllowance) {
        reason =
            Format("The file's %lld bytes cannot hold the %lld frames that its settings claim.",
                   static_cast<long long>(fileSize), static_cast<long long>(count));
        return false;
    }
    std::uint64_t frameValues = areaWidth * areaHeight;  // image sections, pixel table
    // Line mode is tested first, so there a sheetData of 2 still counts a row. For a 200 x 100
    // area in area scanning the three layouts need 20000 values (image), 200 (X profile) and 100
    // (Y profile).
    if (h.measureMode == 1 || h.sheetData == 1) frameValues = areaWidth;
    else if (h.sheetData == 2) frameValues = areaHeight;
    // Without frames just the dark section can require values, so a file with neither passes with
    // 0.
    std::uint64_t values = count > 0 ? frameValues : 0;
    // The dark section as the writer shapes it by scanning mode, whatever the data layout.
    if (darkClaimed)
        values += h.measureMode == 1
                      ? static_cast<std::uint64_t>(h.width)
                      : static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.height);
    if (values > fileSize) {
        reason = Format(
            "The file's %lld bytes cannot hold the %lld values that its settings "
            "claim.",
            static_cast<long long>(fileSize), static_cast<long long>(values));
        return false;
    }
    return true;
}

bool CheckMeasFileKind(int fd, std::uint64_t* size, std::string& reason) {
    // Asks about the open descriptor and not the path, so the answer holds for the very file that
    // will be read, even if the path is replaced meanwhile. The descriptor stays open in every
    // case, and *size is set only on success.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        reason = "The file cannot be read.";
        return false;
    }
    // A folder is not a regular file either, so it has to be tested first to get its own message.
    if (S_ISDIR(st.st_mode)) {
        reason = "The path names a folder, not a file.";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = "The path does not name a regular file.";
        return false;
    }
    *size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

tagMEAS_FILE_TRAILER DecodeMeasFileTrailer(const std::uint8_t* p) {
    tagMEAS_FILE_TRAILER t;
    t.c = std::bit_cast<float>(GetU32(p));
    t.h = std::bit_cast<float>(GetU32(p + 4));
    t.a = std::bit_cast<float>(GetU32(p + 8));
    return t;
}

// The pointers in out borrow from data, which must outlive them. They may be unaligned: three
// 5-byte frames put the statistics at byte 559, so SD must be copied out, as CopyElementsLE does,
// and not read through a double pointer.
bool ParseMeasFile(const std::uint8_t* data, std::size_t size, tagMEAS_FILE_CONTENT& out,
                   std::string& reason) {
    // Success means that size equals the layout's length exactly, so every offset used below lies
    // within data.
    if (!ParseMeasFileLayout(data, size, out, reason)) return false;
    out.frames = data + kMeasFramesOffset;
    out.stats = out.hasStats ? data + out.statsOffset : nullptr;
    out.darkFrame = out.hasDark ? data + out.darkOffset : nullptr;
    out.trailer = DecodeMeasFileTrailer(data + out.trailerOffset);
    return true;
}

int OpenMeasFile(const std::string& path, std::uint64_t* size, std::string& reason) {
    // Never waited for: a named pipe or a device is refused by its kind at once.
    const int fd = plat::OpenFileToRead(path);
    if (fd < 0) {
        // Reads errno straight after the failed open, before another call can change it.
        if (errno == EISDIR) reason = "The path names a folder, not a file.";
        else if (errno == EINVAL) reason = "The path does not name a regular file.";
        else reason = "The file cannot be opened: " + std::string(std::strerror(errno)) + ".";
        return -1;
    }
    // The caller gets no descriptor on a refusal, so it is closed here; one that is returned is
    // the caller's to close.
    if (!CheckMeasFileKind(fd, size, reason)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

namespace {

// Reads exactly left bytes or fails. It uses pread, which ignores the file position, so the lseek
// calls in ReadElementsAt do not disturb it.
bool ReadAt(int fd, std::uint8_t* p, std::uint64_t offset, std::uint64_t left) {
    while (left > 0) {
        // One request is at most 1 GiB, since systems limit the size of a single read; the loop
        // also carries on after a short one.
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, 1u << 30));
        const ssize_t n = ::pread(fd, p, chunk, static_cast<off_t>(offset));
        // An interrupted call has read nothing and is repeated. This must come before the next
        // test, which takes a negative result as an error and 0 as the file's end.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        offset += static_cast<std::uint64_t>(n);
        left -= static_cast<std::uint64_t>(n);
    }
    return true;
}

}  // namespace

// Walks from offset to end, one run of data at a time. Say 12288 bytes are wanted from offset 0
// and a hole lies from 4096 to 8192: the first pass reads up to 4096, the second moves at to 8192
// and reads the rest to the same distance in dst. Without zeroed, one pass reads it all. A count
// of 0 succeeds without touching the file, and a failure may leave dst partly filled.
bool ReadElementsAt(int fd, void* dst, std::uint64_t offset, std::size_t count, int elementSize,
                    bool zeroed) {
    auto* p = static_cast<std::uint8_t*>(dst);
    const std::uint64_t bytes = static_cast<std::uint64_t>(count) * elementSize;
    const std::uint64_t end = offset + bytes;
    std::uint64_t at = offset;
    while (at < end) {
        std::uint64_t dataEnd = end;
        if (zeroed) {
            // The next run of data and the hole after it; a file system that cannot tell
            // (or a file past its end) reads the rest as it is.
            const off_t data = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
            if (data < 0 && errno == ENXIO) {
                // Only a hole up to the file's end: the rest reads as zeros if the file is long
                // enough.
                struct stat st {};
                if (::fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) < end)
                    return false;
                break;
            }
            if (data >= 0) {
                at = std::min<std::uint64_t>(static_cast<std::uint64_t>(data), end);
                // The next data lies at or beyond the range, so the file is long enough and the
                // remainder is all hole; dst already holds its zeros.
                if (at == end) break;
                // If no hole can be found, dataEnd stays at the end of the range and the rest is
                // read in one go.
                const off_t hole = ::lseek(fd, data, SEEK_HOLE);
                if (hole > data)
                    dataEnd = std::min<std::uint64_t>(static_cast<std::uint64_t>(hole), end);
            }
        }
        if (!ReadAt(fd, p + (at - offset), at, dataEnd - at)) return false;
        at = dataEnd;
    }
    // Converted once after all the runs, since a run may end in the middle of an element. The
    // skipped zeros are the same in either byte order.
    ElementsFromLE(dst, count, elementSize);
    return true;
}

// Serves both directions, because reversing an element's bytes is its own inverse. The two ranges
// must not overlap, and neither needs to be aligned.
void CopyElementsLE(void* dst, const void* src, std::size_t count, int elementSize) {
    const std::size_t bytes = count * static_cast<std::size_t>(elementSize);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(dst, src, bytes);
    } else {
        auto* d = static_cast<std::uint8_t*>(dst);
        const auto* s = static_cast<const std::uint8_t*>(src);
        for (std::size_t i = 0; i < count; ++i)
            for (int b = 0; b < elementSize; ++b)
                d[i * elementSize + b] = s[i * elementSize + (elementSize - 1 - b)];
    }
}

// The bytes are already in order on a little-endian machine, so nothing is done there. Elsewhere
// each element is reversed on its own, which keeps the elements in sequence.
void ElementsFromLE(void* data, std::size_t count, int elementSize) {
    if constexpr (std::endian::native != std::endian::little) {
        auto* p = static_cast<std::uint8_t*>(data);
        for (std::size_t i = 0; i < count; ++i)
            std::reverse(p + i * elementSize, p + (i + 1) * elementSize);
    } else {
        (void)data;
        (void)count;
        (void)elementSize;
    }
}
