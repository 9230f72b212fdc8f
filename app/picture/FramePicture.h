// From a stored frame to the picture the image displays show: the frame's orientation on the
// display, its extraction (masked, less the dark frame) in display order, and the image update
// that makes the 8-bit picture and the sums over the region of interest in one pass over the
// frame. Every band, buffer pitch and the choice of streamed writes of the image work is made
// here, from the caches (Blocking.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "Blocking.h"
#include "LevelMap.h"

namespace pic {

// ---- Orientation

// Raw pixel (x, y) of the W x H image shows at display (X, Y) of the W' x H' image:
// X = xx x + xy y + x0, Y = yx x + yy y + y0 (a signed permutation: rotation clockwise, then the
// reverse type in display coordinates); the inverse is the transpose.
struct Orientation {
    int width = 0;  // raw W, H
    int height = 0;
    int dispWidth = 0;  // W', H'
    int dispHeight = 0;
    int xx = 1, xy = 0, x0 = 0;
    int yx = 0, yy = 1, y0 = 0;

    int X(int x, int y) const { return xx * x + xy * y + x0; }
    int Y(int x, int y) const { return yx * x + yy * y + y0; }
    void ToDisplay(int x, int y, int* dx, int* dy) const {
        *dx = X(x, y);
        *dy = Y(x, y);
    }
    void ToRaw(int dx, int dy, int* x, int* y) const {
        *x = xx * (dx - x0) + yx * (dy - y0);
        *y = xy * (dx - x0) + yy * (dy - y0);
    }
    // Rotations 90 and 270: raw rows show as display columns.
    bool Turned() const { return xx == 0; }
};

// rotate 0 .. 3 (quarter turns clockwise), reverse 0 none, 1 vertical flip, 2 horizontal mirror.
Orientation MakeOrientation(int width, int height, int rotate, int reverse);

// The part of a store's area that lies in the W x H image and in the stored frame (elements
// (y - top) x stride + (x - left)).
struct Region {
    int xs = 0, xe = -1, ys = 0, ye = -1;
    int left = 0, top = 0;
    std::size_t stride = 0;
    bool Empty() const { return xs > xe || ys > ye; }
    bool Contains(int x, int y) const { return x >= xs && x <= xe && y >= ys && y <= ye; }
    std::size_t Element(int x, int y) const {
        return static_cast<std::size_t>(y - top) * stride + static_cast<std::size_t>(x - left);
    }
};
// The store's area left .. right x top .. bottom (raw pixels) clipped to the W x H image and to
// the whole rows of `elements` stored values (fewer values than a row: the first row's first
// `elements` columns).
Region ClipRegion(int left, int top, int right, int bottom, int width, int height,
                  std::size_t elements);

// ---- Extraction

// A stored frame: `elementSize`-byte values (1, 2 or 4) of the region, each read as its low 16
// bits and masked; less the dark frame (W x H, raw order) where one is given, 0 where the dark
// value is not below the masked one. A partial frame holds values only in its parts (parts of
// the region, none sharing a pixel): the rest reads as 0 and is never read, memory that was
// never written.
struct StoredFrame {
    const void* data = nullptr;
    int elementSize = 2;
    Region region;
    std::uint16_t mask = 0xFFFF;
    const std::uint16_t* dark = nullptr;
    bool partial = false;
    std::vector<Region> parts;
};

// The parts of a frame that hold its values: a partial frame's parts, a whole frame's region as
// its one part.
inline std::span<const Region> HeldParts(const StoredFrame& frame) {
    if (frame.partial) return frame.parts;
    return {&frame.region, 1};
}

// Every pixel of the region to its display index of `out` (W' x H' values); the rest of `out`
// is left as it is, except for a partial frame, whose every pixel is written (0 outside its
// parts).
void ExtractFrame(const StoredFrame& frame, const Orientation& o, std::uint16_t* out);
// The band of display rows firstRow .. firstRow + rowCount - 1: `r` narrowed to the raw pixels
// that show in it and `o` the orientation that writes them from the band's first row on; false
// (nothing changed) for rows outside the display.
bool RowBand(const Orientation& whole, int firstRow, int rowCount, Region* r, Orientation* o);
// Display rows firstRow .. firstRow + rowCount - 1 only, written from `out` on as ExtractFrame
// writes them; false (nothing written) for rows outside the display.
bool ExtractRows(const StoredFrame& frame, const Orientation& o, int firstRow, int rowCount,
                 std::uint16_t* out);
// The reference: one pixel at a time.
void ExtractFramePlain(const StoredFrame& frame, const Orientation& o, std::uint16_t* out);

// Real values of the region, truncated to 0 .. 65535 or as they are.
void ExtractTruncated(const double* data, const Region& r, const Orientation& o,
                      std::uint16_t* out);
void ExtractReals(const double* data, const Region& r, const Orientation& o, double* out);

// ---- The image update

// The level settings of an update: the data's depth, the level mode (LEVEL_*), the manual pair
// and whether automatic levels come from the region of interest alone.
struct LevelSettings {
    int bits = 16;
    int mode = LEVEL_FIXED;
    int manualMinimum = 0;
    int manualMaximum = 0;
    int roiFlag = 0;
};

// The sums over the region of interest of the values masked with the update's statistics mask:
// their count, sum and sum of squares, the extremes and the display position where each shows
// first (row by row).
struct RegionSums {
    std::uint64_t n = 0;
    std::uint64_t sum = 0;
    unsigned __int128 squares = 0;
    std::uint32_t high = 0, low = 0;
    int highX = 0, highY = 0, lowX = 0, lowY = 0;
};

struct PictureInput {
    // The shown orientation of the frame.
    Orientation shown;
    // The region of interest in display pixels (not clamped): the sums' area and the level
    // area of automatic levels over it.
    tagLEVEL_RECT roi;
    LevelSettings levels;
    // The mask of the values the sums take.
    std::uint32_t sumMask = 0xFFFF;
};

// The band buffers an update reuses from one call to the next (one set per picture shown).
struct PictureBuffers {
    std::vector<std::uint16_t> frame;  // a part of the frame's 16-bit rows
    std::vector<std::uint8_t> band;    // a turned band's 8-bit rows
};

// The value of display pixel (x, y) as the extraction gives it (0 outside the stored region).
std::uint32_t ReadPixel(const StoredFrame& frame, const Orientation& o, int x, int y);

// How an update goes through a frame: made from the picture's geometry, orientation, region of
// interest and levels and from the caches alone, before any frame is read.
//
// The frame is read in buffer rows, fw x fh pixels in the orientation `read`: the shown one, or,
// for a turned picture (rotation 90 or 270), the sensor's own, so that only the 8-bit picture is
// turned (half the bytes of a 16-bit turn); `toPicture` maps buffer pixels to the picture's.
// A part (partRows buffer rows) is extracted at once into a buffer that stays in the
// first-level cache; a band (bandRows rows, one part or more) is mapped into an 8-bit
// band buffer and turned at once.
struct PicturePlan {
    // The input: the picture (W' x H' = shown.dispWidth x shown.dispHeight) and its levels.
    Orientation shown;
    LevelSettings levels;
    tagLEVEL_RECT roi;
    std::uint32_t sumMask = 0xFFFF;
    // Automatic levels of a depth of 1 .. 16 bits; over the whole frame (not the region); the
    // top level 2^bits - 1 (0 for other depths).
    bool autoLevels = false;
    bool frameLevels = false;
    int full = 0;
    // The buffer rows.
    bool turned = false;
    Orientation read;
    Orientation toPicture;
    int fw = 0, fh = 0;
    bool backward = false;  // later buffer rows show further left
    // The region of interest clamped to the picture, and the same pixels in buffer pixels.
    int left = 0, right = -1, top = 0, bottom = -1;
    int fLeft = 0, fRight = -1, fTop = 0, fBottom = -1;
    // Blocking: the cache line, the rows of a part and of a band, the 8-bit band's row pitch
    // (an odd number of cache lines), and whether the turned picture is written past the caches.
    int line = 64;
    int partRows = 1;
    int bandRows = 1;
    int bandStride = 0;
    bool streamTurn = false;

    // The rows of a turned picture's first band for picture rows at `rows`: up to the first
    // cache-line boundary of the picture's columns, so that no line is written by two bands
    // (0: the first band is whole).
    int LeadFor(const std::uint8_t* rows) const;
    // The rows of the band from buffer row y0 on, the first band `lead` rows long.
    int BandRowsAt(int y0, int lead) const;
};
PicturePlan MakePicturePlan(const PictureInput& input, const CacheSizes& caches);

// The picture's 8-bit rows a pass maps into (none: nothing is mapped), and the lead of a turned
// picture's first band (PicturePlan::LeadFor).
struct PictureRows {
    std::uint8_t* rows = nullptr;
    std::ptrdiff_t stride = 0;
    int lead = 0;
};

// What a pass gathers: the region's sums with the extremes at buffer positions and their keys in
// display order, and the extremes of the whole frame (for automatic levels over it; start them
// at PicturePlan::full and 0).
struct PassTally {
    RegionSums sums;
    std::int64_t highKey = 0, lowKey = 0;
    tagLEVEL_RANGE frameRange;
};

// One pass of `plan` over the frame (no data: zeros), part by part: each part extracted (or read
// where it is stored when the extraction would only copy it), summed into *tally when one is
// given and mapped with *map when one is given, straight into the rows or through the 8-bit
// band that is turned into them. True when it mapped: a map was given and the rows can take it
// (rows given; unturned, a stride of at least the picture's width). Reads the stored frame:
// call it under the lock that keeps it.
bool RunPicturePass(const PicturePlan& plan, const StoredFrame& frame, PictureBuffers& buffers,
                    const PictureRows& rows, PassTally* tally, const LevelRowMap* map);

// One update of a W' x H' picture by its plan: the frame read once, the dark frame subtracted
// as it is read, the region summed and the levels found on the way, the picture mapped in the
// same pass when the levels do not depend on the data, else in a second one. Read and Map both
// read the stored frame: call them under the lock that keeps it.
class PicturePass {
public:
    PicturePass(const PictureInput& input, PictureBuffers& buffers);
    // False when the buffers cannot be had: nothing is read or written then.
    bool Reserve();
    // The picture's 8-bit rows (none: nothing is mapped).
    void AttachRows(std::uint8_t* rows, std::ptrdiff_t stride);
    // Reads the shown frame, sums the region and maps the picture when the levels do not
    // depend on the data; false when there is no frame (no data: the picture shows zeros).
    bool Read(const StoredFrame& frame);
    // Maps what Read left (automatic levels read the frame once more); the levels used.
    tagLEVEL_RANGE Map();

    // The sums, the extremes at their picture positions.
    RegionSums Sums() const;
    // The region of interest clamped to the picture (display pixels).
    int RoiLeft() const { return m_plan.left; }
    int RoiTop() const { return m_plan.top; }
    int RoiRight() const { return m_plan.right; }
    int RoiBottom() const { return m_plan.bottom; }
    // The value (masked with the sums' mask) at display pixel (x, y) of the frame Read took;
    // under the same lock.
    std::uint32_t ValueAt(int x, int y) const;

private:
    // A pass of the plan over the frame Read took; false when it was to map and could not.
    bool Pass(bool sum, bool map);

    PicturePlan m_plan;
    PictureBuffers& m_buffers;
    PictureRows m_rows;
    StoredFrame m_frame;
    PassTally m_tally;
    LevelRowMap m_map;
    tagLEVEL_RANGE m_used;  // the levels mapped with
    bool m_mapInRead = false;
    bool m_mapped = true;
};

}  // namespace pic
