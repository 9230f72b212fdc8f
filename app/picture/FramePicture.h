// From a stored frame to the picture the image displays show: the frame's orientation on the
// display, its extraction (masked, less the dark frame) in display order, and the image update
// that makes the 8-bit picture and the sums over the region of interest in one pass over the
// frame. This unit alone reads the processor's caches: every band, tile, buffer pitch and the
// choice of streamed writes of the image work is made here, from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "LevelMap.h"

namespace pic {

// ---- Blocking from the caches

// The bytes of a cache line.
std::size_t LineBytes();
// The row pitch of a buffer whose rows hold `rowBytes`: an odd number of whole cache lines, so
// that a column of rows spreads over the cache sets.
std::size_t BufferPitch(std::size_t rowBytes);
// Whether a target of `bytes` is larger than the second-level cache: its writes go past the
// caches, where they would only push out what is read.
bool StreamPast(std::size_t bytes);
// The pixels of a tile of the per-pixel statistics over `frames` frames of `elementSize`-byte
// values, at most kMaxStatTile: the tile of every frame stays in half the second-level cache
// between the pass of the sums and the pass of the deviations.
constexpr std::size_t kMaxStatTile = 4096;
std::size_t StatTilePixels(std::size_t frames, std::size_t elementSize);
// The pixels of a tile of the exact integer statistics, at most kMaxIntStatTile: the tile's
// accumulators (22 bytes a pixel with the dark row) stay in half the second-level cache.
constexpr std::size_t kMaxIntStatTile = 16384;
std::size_t IntStatTilePixels();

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
// the whole rows of `elements` stored values.
Region ClipRegion(int left, int top, int right, int bottom, int width, int height,
                  std::size_t elements);

// ---- Extraction

// A stored frame: `elementSize`-byte values (1, 2 or 4) of the region, each read as its low 16
// bits and masked; less the dark frame (W x H, raw order) where one is given, 0 where the dark
// value is not below the masked one.
struct StoredFrame {
    const void* data = nullptr;
    int elementSize = 2;
    Region region;
    std::uint16_t mask = 0xFFFF;
    const std::uint16_t* dark = nullptr;
};

// Every pixel of the region to its display index of `out` (W' x H' values); the rest of `out`
// is left as it is.
void ExtractFrame(const StoredFrame& frame, const Orientation& o, std::uint16_t* out);
// Display rows firstRow .. firstRow + rowCount - 1 only, written from `out` on; false (nothing
// written) for rows outside the display.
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

// One update of a W' x H' picture: the frame part by part through a buffer that stays in the
// first-level cache (turned: in bands a part of the second-level cache large), the dark frame
// subtracted as it is read, the region summed and the
// levels found on the way, the 8-bit rows mapped (and turned, for rotations 90 and 270) from the
// bands while they are in the cache. Read and Map both read the stored frame: call them under
// the lock that keeps it.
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
    int RoiLeft() const { return m_left; }
    int RoiTop() const { return m_top; }
    int RoiRight() const { return m_right; }
    int RoiBottom() const { return m_bottom; }
    // The value (masked with the sums' mask) at display pixel (x, y) of the frame Read took;
    // under the same lock.
    std::uint32_t ValueAt(int x, int y) const;

private:
    void Plan();
    int BandRowsAt(int y0) const;
    std::int64_t DisplayKey(int x, int y) const;
    int Locate(const std::uint16_t* row, int y, std::uint32_t value, std::int64_t bound) const;
    void Track(const std::uint16_t* row, int y, bool replace, std::uint32_t value,
               std::uint32_t* extreme, int* ex, int* ey, std::int64_t* bestKey) const;
    void Accumulate(const std::uint16_t* part, int y0, int count);
    void ExtractPart(const StoredFrame& frame, int y0, int count);
    bool Pass(const StoredFrame& frame, bool sum, bool map);
    void TurnBand(int y0, int count);

    PictureInput m_in;
    PictureBuffers& m_buffers;
    StoredFrame m_frame;
    int m_w = 0, m_h = 0, m_bits = 0;
    std::uint32_t m_mask = 0;
    std::uint16_t m_rowMask = 0;  // the sums' mask and the stored frame's
    // The region of interest in display pixels (clamped) and in the frame buffer.
    int m_left = 0, m_right = -1, m_top = 0, m_bottom = -1;
    int m_fLeft = 0, m_fRight = -1, m_fTop = 0, m_fBottom = -1;
    // The bands' orientation: the shown one, or the sensor's own (fw x fh) when turned; m_pm
    // maps their pixels to the picture's.
    bool m_turned = false;
    Orientation m_read;
    Orientation m_pm;
    int m_fw = 0, m_fh = 0;
    bool m_backward = false;  // later frame rows show further left
    // Bands: rows turned at once (turned), rows extracted at once, the 8-bit band's pitch, the
    // first band's rows up to a cache line of the picture.
    int m_line = 64;
    int m_bandRows = 1;
    int m_partRows = 1;
    int m_bandStride = 0;
    int m_lead = 0;
    bool m_streamTurn = false;
    // The picture's rows.
    std::uint8_t* m_rows = nullptr;
    std::ptrdiff_t m_stride = 0;
    // Sums and levels.
    RegionSums m_sums;
    std::int64_t m_hiKey = 0, m_loKey = 0;
    bool m_autoLevels = false;
    bool m_mapBands = false;
    int m_full = 0;
    tagLEVEL_RANGE m_used;
    LevelRowMap m_map;
    tagLEVEL_RANGE m_frameRange;
    bool m_mapped = true;
};

}  // namespace pic
