// From a stored frame to the picture: blocking, orientation, extraction and the image update.
#include "FramePicture.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "plat/kernels.h"
#include "plat/saturate.h"

namespace pic {

// ---------------------------------------------------------------------------------------------
// Blocking of the image update

namespace {

// Values per part of an image update: a quarter of the first-level data cache in 16-bit
// values, so that a part extracted from the frame is still there when it is summed, its levels
// found and mapped (a part as large as the second-level cache's share would be written out and
// fetched back for each of them).
int PartValues(const CacheSizes& caches) {
    const std::size_t values = caches.l1 / 8;
    return static_cast<int>(std::clamp<std::size_t>(values, 1024, std::size_t{1} << 16));
}
// Pixels per band of a turned image update: half as many as the second-level cache has bytes,
// so that the band's 8-bit rows fill half of it (the same pixels at 16 bits would fill all of
// it), and every picture row takes four cache lines of a band at once: shorter runs, a power of
// two apart, are written back one line at a time.
int TurnedBandValues(const CacheSizes& caches) {
    const std::size_t values = caches.l2 / 2;
    return static_cast<int>(std::clamp<std::size_t>(values, 8192, std::size_t{1} << 20));
}
// The side of the byte blocks an 8-bit picture is turned in; a turned band is a multiple of it.
constexpr int kTurnBlock = 16;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Orientation

Orientation MakeOrientation(int width, int height, int rotate, int reverse) {
    Orientation o;
    o.width = width;
    o.height = height;
    const bool turned = rotate == 1 || rotate == 3;
    o.dispWidth = turned ? height : width;
    o.dispHeight = turned ? width : height;
    switch (rotate) {
        case 1:  // X = H - 1 - y, Y = x
            o.xx = 0, o.xy = -1, o.x0 = height - 1, o.yx = 1, o.yy = 0, o.y0 = 0;
            break;
        case 2:  // X = W - 1 - x, Y = H - 1 - y
            o.xx = -1, o.xy = 0, o.x0 = width - 1, o.yx = 0, o.yy = -1, o.y0 = height - 1;
            break;
        case 3:  // X = y, Y = W - 1 - x
            o.xx = 0, o.xy = 1, o.x0 = 0, o.yx = -1, o.yy = 0, o.y0 = width - 1;
            break;
        default:
            break;
    }
    if (reverse == 1) {  // vertical flip: Y' = H' - 1 - Y
        o.yx = -o.yx, o.yy = -o.yy, o.y0 = o.dispHeight - 1 - o.y0;
    } else if (reverse == 2) {  // horizontal mirror: X' = W' - 1 - X
        o.xx = -o.xx, o.xy = -o.xy, o.x0 = o.dispWidth - 1 - o.x0;
    }
    return o;
}

Region ClipRegion(int left, int top, int right, int bottom, int width, int height,
                  std::size_t elements) {
    Region r;
    const long long stride = static_cast<long long>(right) - left + 1;
    if (stride <= 0 || bottom < top) return r;
    r.left = left;
    r.top = top;
    r.stride = static_cast<std::size_t>(stride);
    r.xs = std::max(left, 0);
    r.xe = std::min(right, width - 1);
    r.ys = std::max(top, 0);
    // Whole rows that the frame holds; a frame shorter than a row holds the first columns of
    // the area's first row.
    const bool partRow = elements > 0 && elements < r.stride;
    if (partRow)
        r.xe = static_cast<int>(
            std::min<long long>(r.xe, left + static_cast<long long>(elements) - 1));
    const long long rows = partRow ? 1 : static_cast<long long>(elements / r.stride);
    const long long lastRow =
        std::min<long long>(static_cast<long long>(top) + rows - 1, std::min(bottom, height - 1));
    r.ye = static_cast<int>(std::max<long long>(lastRow, static_cast<long long>(r.ys) - 1));
    return r;
}

// ---------------------------------------------------------------------------------------------
// Extraction

namespace {

// n zero values from out on: one block write, where an instrumented build would check a loop's
// every value.
void ZeroValues(std::uint16_t* out, std::size_t n) { std::memset(out, 0, n * sizeof *out); }

// Rotations 1 and 3 write columns of the display: they walk the raw image in tiles or bands so
// that the writes stay in the cache.
enum class Step { Forward, Backward, Strided };

// Stored values at the element size, the low 16 bits, masked.
template <class T>
struct MaskedReader {
    const T* data;
    std::uint16_t mask;
    std::uint16_t operator()(std::size_t i) const {
        return static_cast<std::uint16_t>(static_cast<std::uint16_t>(data[i]) & mask);
    }
};

// n values read from element e on (dark-subtracted with Sub) into dst[k], or dst[-k] backward.
template <bool Sub, class Reader, class Out>
void ReadRow(const Reader& read, std::size_t e, const std::uint16_t* d, int n, Out* dst,
             bool backward) {
    for (int k = 0; k < n; ++k) {
        Out v = read(e + static_cast<std::size_t>(k));
        if constexpr (Sub) v = v > d[k] ? static_cast<Out>(v - d[k]) : Out(0);
        if (backward) dst[-k] = v;
        else dst[k] = v;
    }
}

// Stored 16-bit values: a vector kernel.
template <bool Sub>
void ReadRow(const MaskedReader<std::uint16_t>& read, std::size_t e, const std::uint16_t* d, int n,
             std::uint16_t* dst, bool backward) {
    plat::kern::MaskRow16(read.data + e, Sub ? d : nullptr, n, read.mask, dst, backward);
}

// A turned tile of raw rows of other element sizes, turned in a local buffer: kTurnRows raw
// rows (the length of each display-row piece) by kTurnCols raw columns.
constexpr int kTurnRows = 128;
constexpr int kTurnCols = 64;
// The widest row pitch of a tile: kTurnCols values and two lines of at most 256 bytes.
constexpr int kMaxTurnPitch = kTurnCols + 256;

// Streamed writes for a target larger than the second-level cache: it would not stay there.
bool StreamTurn(const Orientation& o) {
    return StreamPast(static_cast<std::size_t>(o.dispWidth) *
                      static_cast<std::size_t>(o.dispHeight) * sizeof(std::uint16_t));
}

// Writes read(element) (dark-subtracted with Sub) of every raw pixel of the region to its
// display index. Rows of rotations 0 and 2 map to display rows (step +1 or -1); rows of
// rotations 1 and 3 map to display columns: those go through a tile turned in a local buffer,
// so that both the reads and the writes run along rows.
template <Step S, bool Sub, class Out, class Reader>
void MapRegionStep(const Reader& read, const Region& r, const Orientation& o, Out* out,
                   const std::uint16_t* dark) {
    const std::ptrdiff_t wd = o.dispWidth;
    const std::ptrdiff_t sx = o.xx + static_cast<std::ptrdiff_t>(o.yx) * wd;
    const std::ptrdiff_t sy = o.xy + static_cast<std::ptrdiff_t>(o.yy) * wd;
    const std::ptrdiff_t base = o.x0 + static_cast<std::ptrdiff_t>(o.y0) * wd;
    auto darkRow = [&](int y, int x) {
        return Sub ? dark + static_cast<std::size_t>(y) * static_cast<std::size_t>(o.width) + x
                   : nullptr;
    };
    if constexpr (S != Step::Strided) {
        const int n = r.xe - r.xs + 1;
        for (int y = r.ys; y <= r.ye; ++y)
            ReadRow<Sub>(read, r.Element(r.xs, y), darkRow(y, r.xs), n,
                         out + base + sx * r.xs + sy * y, S == Step::Backward);
    } else if constexpr (std::is_same_v<Out, std::uint16_t>) {
        // Bands of raw rows, each display row taking whole cache lines of a band: the bands
        // start where the display rows have a line boundary (the display rows share one
        // alignment when a display row is whole lines long), so that no line is written by two
        // bands (the second would fetch it again).
        const auto firstAddress =
            reinterpret_cast<std::uintptr_t>(out + base + sx * r.xs + sy * r.ys);
        const std::uintptr_t line = LineBytes();
        const int head = static_cast<int>(sy == 1 ? (line - firstAddress % line) % line
                                                  : (firstAddress + 2) % line) /
                         2;
        if constexpr (std::is_same_v<Reader, MaskedReader<std::uint16_t>>) {
            // Stored 16-bit values: converted and turned by the kernel, which takes the rows in
            // bands of whole lines of the display rows. Three parts: the rows up to the display
            // rows' first line boundary, then whole lines of them (so that the kernel's bands
            // start on a boundary whichever way they run), then the rest. Raw rows that run
            // backwards along the display row are read backwards, so that the display rows are
            // written forwards.
            const bool stream = StreamTurn(o);
            const std::ptrdiff_t rawStep = static_cast<std::ptrdiff_t>(r.stride);
            const std::ptrdiff_t darkStep = o.width;
            const int n = r.xe - r.xs + 1;
            const int lineValues = static_cast<int>(line / sizeof(std::uint16_t));
            for (int ty = r.ys; ty <= r.ye;) {
                const int left = r.ye - ty + 1;
                const int rows = ty == r.ys && head > 0 ? std::min(left, head)
                                 : left >= lineValues   ? left / lineValues * lineValues
                                                        : left;
                const int from = sy == 1 ? ty : ty + rows - 1;
                Out* first = out + base + sx * r.xs + sy * ty;
                plat::kern::TurnRows16(read.data + r.Element(r.xs, from), sy * rawStep,
                                       darkRow(from, r.xs), sy * darkStep, read.mask, rows, n,
                                       sy == 1 ? first : first - (rows - 1), sx, stream, line);
                ty += rows;
            }
            return;
        }
        // Other element sizes: rows of the tile computed in order, then turned 8 x 8 at a
        // time, the tile's rows an odd number of cache lines apart (whole lines a row), so that
        // the turn's column reads spread over every cache set.
        static const std::ptrdiff_t pitch = static_cast<std::ptrdiff_t>(
            BufferPitch(kTurnCols * sizeof(std::uint16_t)) / sizeof(std::uint16_t));
        std::uint16_t local[kTurnRows * kMaxTurnPitch];
        for (int ty = r.ys; ty <= r.ye;) {
            const int rows = std::min(r.ye - ty + 1, ty == r.ys && head > 0 ? head : kTurnRows);
            for (int tx = r.xs; tx <= r.xe; tx += kTurnCols) {
                const int n = std::min(r.xe, tx + kTurnCols - 1) - tx + 1;
                // Raw rows that run backwards along the display row are stored backwards, so
                // that the turned tile is written forwards.
                for (int i = 0; i < rows; ++i)
                    ReadRow<Sub>(read, r.Element(tx, ty + i), darkRow(ty + i, tx), n,
                                 local + (sy == 1 ? i : rows - 1 - i) * pitch, false);
                Out* first = out + base + sx * tx + sy * ty;
                plat::kern::Transpose16(local, pitch, rows, n, sy == 1 ? first : first - (rows - 1),
                                        sx);
            }
            ty += rows;
        }
    } else {
        constexpr int kTile = 64;
        Out local[kTile * kTile];
        for (int ty = r.ys; ty <= r.ye; ty += kTile) {
            const int rows = std::min(r.ye, ty + kTile - 1) - ty + 1;
            for (int tx = r.xs; tx <= r.xe; tx += kTile) {
                const int n = std::min(r.xe, tx + kTile - 1) - tx + 1;
                for (int i = 0; i < rows; ++i) {
                    const std::size_t e = r.Element(tx, ty + i);
                    const std::uint16_t* d = darkRow(ty + i, tx);
                    for (int k = 0; k < n; ++k) {
                        Out v = read(e + static_cast<std::size_t>(k));
                        if constexpr (Sub) v = v > d[k] ? static_cast<Out>(v - d[k]) : Out(0);
                        local[k * kTile + i] = v;
                    }
                }
                // Raw column tx + k is one display row; its raw rows run along it by sy = +-1.
                for (int k = 0; k < n; ++k) {
                    Out* dst = out + base + sx * (tx + k) + sy * ty;
                    const Out* src = local + k * kTile;
                    if (sy == 1) std::copy(src, src + rows, dst);
                    else
                        for (int i = 0; i < rows; ++i) dst[-i] = src[i];
                }
            }
        }
    }
}

template <bool Sub, class Out, class Reader>
void MapRegion(const Reader& read, const Region& r, const Orientation& o, Out* out,
               const std::uint16_t* dark) {
    if (r.Empty()) return;
    const std::ptrdiff_t sx = o.xx + static_cast<std::ptrdiff_t>(o.yx) * o.dispWidth;
    if (sx == 1) MapRegionStep<Step::Forward, Sub>(read, r, o, out, dark);
    else if (sx == -1) MapRegionStep<Step::Backward, Sub>(read, r, o, out, dark);
    else MapRegionStep<Step::Strided, Sub>(read, r, o, out, dark);
}

// A file's value cut to 0..65535; NaN reads as 0.
struct TruncatedReader {
    const double* data;
    std::uint16_t operator()(std::size_t i) const {
        return plat::SaturateCast<std::uint16_t>(data[i]);
    }
};

struct RealReader {
    const double* data;
    double operator()(std::size_t i) const { return data[i]; }
};

template <bool Sub>
void MapElements(const void* data, int elementSize, std::uint16_t mask, const Region& r,
                 const Orientation& o, std::uint16_t* out, const std::uint16_t* dark) {
    switch (elementSize) {
        case 1:
            MapRegion<Sub>(MaskedReader<std::uint8_t>{static_cast<const std::uint8_t*>(data), mask},
                           r, o, out, dark);
            break;
        case 2:
            MapRegion<Sub>(
                MaskedReader<std::uint16_t>{static_cast<const std::uint16_t*>(data), mask}, r, o,
                out, dark);
            break;
        default:
            MapRegion<Sub>(
                MaskedReader<std::uint32_t>{static_cast<const std::uint32_t*>(data), mask}, r, o,
                out, dark);
            break;
    }
}

// Region r of the frame to its display index of `out`.
void ExtractRegion(const StoredFrame& frame, const Region& r, const Orientation& o,
                   std::uint16_t* out) {
    if (frame.dark != nullptr)
        MapElements<true>(frame.data, frame.elementSize, frame.mask, r, o, out, frame.dark);
    else MapElements<false>(frame.data, frame.elementSize, frame.mask, r, o, out, nullptr);
}

}  // namespace

void ExtractFrame(const StoredFrame& frame, const Orientation& o, std::uint16_t* out) {
    if (frame.data == nullptr) return;
    if (frame.partial)
        ZeroValues(out,
                   static_cast<std::size_t>(o.dispWidth) * static_cast<std::size_t>(o.dispHeight));
    for (const Region& part : HeldParts(frame)) ExtractRegion(frame, part, o, out);
}

bool RowBand(const Orientation& whole, int firstRow, int rowCount, Region* r, Orientation* o) {
    if (firstRow < 0 || rowCount < 1 || rowCount > whole.dispHeight - firstRow) return false;
    // The raw pixels that show in the band, written from its first row on.
    *o = whole;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    o->ToRaw(0, firstRow, &x0, &y0);
    o->ToRaw(o->dispWidth - 1, firstRow + rowCount - 1, &x1, &y1);
    r->xs = std::max(r->xs, std::min(x0, x1));
    r->xe = std::min(r->xe, std::max(x0, x1));
    r->ys = std::max(r->ys, std::min(y0, y1));
    r->ye = std::min(r->ye, std::max(y0, y1));
    o->y0 -= firstRow;
    o->dispHeight = rowCount;
    return true;
}

bool ExtractRows(const StoredFrame& frame, const Orientation& whole, int firstRow, int rowCount,
                 std::uint16_t* out) {
    Region r = frame.region;
    Orientation o;
    if (!RowBand(whole, firstRow, rowCount, &r, &o)) return false;
    if (frame.data == nullptr) return true;
    if (frame.partial)
        ZeroValues(out, static_cast<std::size_t>(o.dispWidth) * static_cast<std::size_t>(rowCount));
    for (Region part : HeldParts(frame)) {
        RowBand(whole, firstRow, rowCount, &part, &o);
        ExtractRegion(frame, part, o, out);
    }
    return true;
}

void ExtractFramePlain(const StoredFrame& frame, const Orientation& o, std::uint16_t* out) {
    if (frame.data == nullptr) return;
    if (frame.partial)
        ZeroValues(out,
                   static_cast<std::size_t>(o.dispWidth) * static_cast<std::size_t>(o.dispHeight));
    for (const Region& r : HeldParts(frame))
        for (int y = r.ys; y <= r.ye; ++y)
            for (int x = r.xs; x <= r.xe; ++x) {
                const std::size_t e = r.Element(x, y);
                std::uint32_t v =
                    frame.elementSize == 1   ? static_cast<const std::uint8_t*>(frame.data)[e]
                    : frame.elementSize == 2 ? static_cast<const std::uint16_t*>(frame.data)[e]
                                             : static_cast<const std::uint32_t*>(frame.data)[e];
                v = v & 0xFFFFu & frame.mask;
                if (frame.dark != nullptr) {
                    const std::uint32_t d =
                        frame.dark[static_cast<std::size_t>(y) * static_cast<std::size_t>(o.width) +
                                   static_cast<std::size_t>(x)];
                    v = d < v ? v - d : 0;
                }
                out[static_cast<std::size_t>(o.Y(x, y)) * static_cast<std::size_t>(o.dispWidth) +
                    static_cast<std::size_t>(o.X(x, y))] = static_cast<std::uint16_t>(v);
            }
}

void ExtractTruncated(const double* data, const Region& r, const Orientation& o,
                      std::uint16_t* out) {
    MapRegion<false>(TruncatedReader{data}, r, o, out, static_cast<const std::uint16_t*>(nullptr));
}

void ExtractReals(const double* data, const Region& r, const Orientation& o, double* out) {
    MapRegion<false>(RealReader{data}, r, o, out, static_cast<const std::uint16_t*>(nullptr));
}

// ---------------------------------------------------------------------------------------------
// The image update
//
// The frame goes band by band, and never whole through memory: each part of a band (a quarter of
// the first-level cache) is extracted into the part buffer, the dark frame subtracted on the
// way, summed over the region and, when the levels do not depend on the data, mapped into the
// picture's rows while it is still in the cache; a part that the extraction would only copy
// (whole 16-bit rows in the sensor's order, no dark frame, no mask) is read where it is stored.
// Automatic levels over the region are its extremes; over the frame the parts' extremes (the
// extracted values are masked to the depth, which the sums' mask keeps whole). With them known, the
// frame is read a second time, part by part, and mapped: a second read of the stored frame costs
// less than writing a 16-bit copy of it and reading that back.
//
// A turned picture (rotation 90 or 270) is extracted, summed and mapped in the sensor's own
// orientation, and only its 8-bit picture is turned: half the bytes of a 16-bit turn. Its bands
// are taller (every picture row takes four cache lines of a band at once) and their parts are
// mapped into an 8-bit band buffer that is turned whole.

PicturePlan MakePicturePlan(const PictureInput& in, const CacheSizes& caches) {
    PicturePlan p;
    p.shown = in.shown;
    p.levels = in.levels;
    p.roi = in.roi;
    p.sumMask = in.sumMask;
    const int w = in.shown.dispWidth, h = in.shown.dispHeight;
    const int bits = in.levels.bits;
    p.autoLevels = in.levels.mode == LEVEL_AUTO && bits >= 1 && bits <= 16;
    p.frameLevels = p.autoLevels && in.levels.roiFlag == 0;
    p.full = bits >= 1 && bits <= 16 ? (1 << bits) - 1 : 0;
    p.left = std::max(0, in.roi.left), p.right = std::min(w - 1, in.roi.right);
    p.top = std::max(0, in.roi.top), p.bottom = std::min(h - 1, in.roi.bottom);

    // The buffer's orientation: the shown one, or the sensor's own when turned.
    p.turned = in.shown.Turned();
    p.read = p.turned ? MakeOrientation(in.shown.width, in.shown.height, 0, 0) : in.shown;
    if (p.turned) p.toPicture = in.shown;
    p.fw = p.turned ? h : w;
    p.fh = p.turned ? w : h;
    p.backward = p.toPicture.xy < 0;
    p.fLeft = p.left, p.fRight = p.right, p.fTop = p.top, p.fBottom = p.bottom;
    if (p.turned && p.left <= p.right && p.top <= p.bottom) {
        int ax = 0, ay = 0, bx = 0, by = 0;
        p.toPicture.ToRaw(p.left, p.top, &ax, &ay);
        p.toPicture.ToRaw(p.right, p.bottom, &bx, &by);
        p.fLeft = std::min(ax, bx), p.fRight = std::max(ax, bx);
        p.fTop = std::min(ay, by), p.fBottom = std::max(ay, by);
    }

    p.line = static_cast<int>(caches.line);
    p.partRows = std::max(1, PartValues(caches) / std::max(1, p.fw));
    p.bandRows = p.partRows;
    if (p.turned) {
        p.bandRows = std::max(1, TurnedBandValues(caches) / std::max(1, p.fw));
        // A turned band above a cache line's bytes is a multiple of them, so that its picture
        // columns keep to whole lines of the picture's rows.
        if (p.bandRows > kTurnBlock) p.bandRows -= p.bandRows % kTurnBlock;
        if (p.bandRows > p.line) p.bandRows -= p.bandRows % p.line;
        p.partRows = std::min(p.partRows, p.bandRows);
    }
    // The 8-bit band's rows are an odd number of cache lines apart: rows a power of two apart
    // would all fall into a few sets of the cache when turned.
    p.bandStride = static_cast<int>(
        plat::kern::ConflictFreePitch(static_cast<std::size_t>(p.fw), caches.line));
    // A turned picture larger than the second-level cache is written past the caches (it would
    // only push out the frame the bands are read from), where a band gives each picture row
    // four cache lines or more: lines streamed one by one are slower than cached ones.
    p.streamTurn = p.turned && p.bandRows >= 4 * p.line &&
                   static_cast<std::size_t>(w) * static_cast<std::size_t>(h) > caches.l2;
    return p;
}

// The picture's rows share one alignment when the stride is a multiple of the line; the first
// row's holds for the others at least in part.
int PicturePlan::LeadFor(const std::uint8_t* rows) const {
    if (!turned || rows == nullptr) return 0;
    // The address just past the first band's columns (backward) or at their start.
    const std::uintptr_t edge = reinterpret_cast<std::uintptr_t>(rows) +
                                static_cast<std::uintptr_t>(toPicture.x0) + (backward ? 1 : 0);
    const int offset = static_cast<int>(edge % static_cast<std::uintptr_t>(line));
    const int lead = backward ? offset : (line - offset) % line;
    return lead > bandRows ? 0 : lead;
}

int PicturePlan::BandRowsAt(int y0, int lead) const {
    return std::min(y0 == 0 && lead > 0 ? lead : bandRows, fh - y0);
}

namespace {

std::int64_t DisplayKey(const PicturePlan& p, int x, int y) {
    return static_cast<std::int64_t>(p.toPicture.Y(x, y)) * p.shown.dispWidth + p.toPicture.X(x, y);
}

// An extreme's position is its first in display order (row by row): display order is monotonic
// along a buffer row, so a row is searched from its display-first end, and only as far as it
// could still precede the one found.
int Locate(const PicturePlan& p, std::uint16_t rowMask, const std::uint16_t* row, int y,
           std::uint32_t value, std::int64_t bound) {
    const std::int64_t keyStep =
        static_cast<std::int64_t>(p.toPicture.yx) * p.shown.dispWidth + p.toPicture.xx;
    const int step = keyStep > 0 ? 1 : -1;
    const std::int64_t keyDelta = keyStep > 0 ? keyStep : -keyStep;
    int x = keyStep > 0 ? p.fLeft : p.fRight;
    for (std::int64_t key = DisplayKey(p, x, y); x >= p.fLeft && x <= p.fRight && key < bound;
         x += step, key += keyDelta)
        if ((row[x] & rowMask) == value) return x;
    return -1;
}

void Track(const PicturePlan& p, std::uint16_t rowMask, const std::uint16_t* row, int y,
           bool replace, std::uint32_t value, std::uint32_t* extreme, int* ex, int* ey,
           std::int64_t* bestKey) {
    const int x = Locate(p, rowMask, row, y, value,
                         replace ? std::numeric_limits<std::int64_t>::max() : *bestKey);
    if (x < 0) return;
    *extreme = value;
    *ex = x;
    *ey = y;
    *bestKey = DisplayKey(p, x, y);
}

// The region's sums over the buffer rows y0 .. y0 + count - 1 (row y at part + (y - y0) fw);
// extremes at their buffer position.
void Accumulate(const PicturePlan& p, std::uint16_t rowMask, const std::uint16_t* part, int y0,
                int count, PassTally* t) {
    RegionSums& s = t->sums;
    const int toRow = std::min(p.fBottom, y0 + count - 1);
    for (int y = std::max(p.fTop, y0); y <= toRow && p.fLeft <= p.fRight; ++y) {
        const std::uint16_t* row = part + static_cast<std::size_t>(y - y0) * p.fw;
        const plat::kern::RowSums rs =
            plat::kern::SumRow16(row + p.fLeft, p.fRight - p.fLeft + 1, rowMask);
        // A tie is searched only where it could show before the extreme already found.
        if (s.n == 0 || rs.high >= s.high)
            Track(p, rowMask, row, y, s.n == 0 || rs.high > s.high, rs.high, &s.high, &s.highX,
                  &s.highY, &t->highKey);
        if (s.n == 0 || rs.low <= s.low)
            Track(p, rowMask, row, y, s.n == 0 || rs.low < s.low, rs.low, &s.low, &s.lowX, &s.lowY,
                  &t->lowKey);
        s.n += static_cast<std::uint64_t>(p.fRight - p.fLeft + 1);
        s.sum += rs.sum;
        s.squares += rs.squares;
    }
}

// Buffer rows y0 .. y0 + count - 1 of the frame into `part` (row y at (y - y0) fw): extracted,
// zeros where the frame has no pixel.
void ExtractPart(const PicturePlan& p, const StoredFrame& frame, int y0, int count,
                 std::uint16_t* part) {
    const Region& r = frame.region;
    const bool whole = frame.data != nullptr && r.xs == 0 && r.ys == 0 &&
                       r.xe == p.shown.width - 1 && r.ye == p.shown.height - 1;
    // A partial frame's rows are written whole by the extraction.
    if (!whole && !(frame.data != nullptr && frame.partial))
        ZeroValues(part, static_cast<std::size_t>(count) * p.fw);
    if (frame.data != nullptr) ExtractRows(frame, p.read, y0, count, part);
}

// The 8-bit band of buffer rows y0 .. y0 + count - 1 into the picture, buffer row y becoming
// picture column X(., y).
void TurnBand(const PicturePlan& p, const std::uint8_t* band, int y0, int count,
              const PictureRows& out) {
    const int firstY = p.backward ? y0 + count - 1 : y0;
    const std::uint8_t* src =
        band + (p.backward ? static_cast<std::size_t>(count - 1) * p.bandStride : 0);
    std::uint8_t* dst = out.rows +
                        static_cast<std::ptrdiff_t>(p.toPicture.Y(0, firstY)) * out.stride +
                        p.toPicture.X(0, firstY);
    plat::kern::TransposeBytes(src, p.backward ? -p.bandStride : p.bandStride, count, p.fw, dst,
                               p.toPicture.yx * out.stride, p.streamTurn);
}

}  // namespace

bool RunPicturePass(const PicturePlan& plan, const StoredFrame& frame, PictureBuffers& buffers,
                    const PictureRows& out, PassTally* tally, const LevelRowMap* map) {
    const bool mapping = map != nullptr && out.rows != nullptr && plan.fw >= 1 &&
                         (plan.turned || out.stride >= plan.shown.dispWidth);
    const bool sum = tally != nullptr;
    const bool frameLevels = sum && plan.frameLevels;
    // The sums take the stored value masked as the extraction masks it.
    const auto rowMask = static_cast<std::uint16_t>(plan.sumMask & frame.mask);
    const Region& r = frame.region;
    const Orientation& o = plan.read;
    const bool direct = frame.data != nullptr && !frame.partial && frame.elementSize == 2 &&
                        frame.dark == nullptr && r.left == 0 && r.top == 0 && r.xs == 0 &&
                        r.ys == 0 && r.xe == o.width - 1 && r.ye == o.height - 1 &&
                        r.stride == static_cast<std::size_t>(o.width) && o.xx == 1 && o.yy == 1 &&
                        o.x0 == 0 && o.y0 == 0;
    for (int b0 = 0, rows = 0; b0 < plan.fh && (sum || mapping); b0 += rows) {
        rows = plan.BandRowsAt(b0, out.lead);
        for (int y0 = b0, count = 0; y0 < b0 + rows; y0 += count) {
            count = std::min(plan.partRows, b0 + rows - y0);
            // Parts that are neither mapped nor in the region's rows nor needed for the frame's
            // levels are not read.
            if (!mapping && !frameLevels && (y0 + count - 1 < plan.fTop || y0 > plan.fBottom))
                continue;
            // Rows are read where they are stored when the extraction would only copy them:
            // always when they are only summed (the sums mask them), and when the stored values
            // need no mask.
            const std::uint16_t* part = buffers.frame.data();
            if (direct && (frame.mask == 0xFFFF || (!mapping && !frameLevels)))
                part = static_cast<const std::uint16_t*>(frame.data) +
                       static_cast<std::size_t>(y0) * static_cast<std::size_t>(plan.fw);
            else ExtractPart(plan, frame, y0, count, buffers.frame.data());
            if (sum) {
                Accumulate(plan, rowMask, part, y0, count, tally);
                if (frameLevels) {
                    const tagLEVEL_RANGE range = GetLevelRange(
                        part, plan.fw, count, plan.levels.bits, LEVEL_AUTO, 0, 0, 0, plan.roi);
                    tally->frameRange.minimum = std::min(tally->frameRange.minimum, range.minimum);
                    tally->frameRange.maximum = std::max(tally->frameRange.maximum, range.maximum);
                }
            }
            if (!mapping) continue;
            for (int i = 0; i < count; ++i)
                map->MapRow(
                    part + static_cast<std::size_t>(i) * plan.fw,
                    plan.turned
                        ? buffers.band.data() + static_cast<std::size_t>(y0 - b0 + i) *
                                                    static_cast<std::size_t>(plan.bandStride)
                        : out.rows + static_cast<std::ptrdiff_t>(y0 + i) * out.stride,
                    plan.fw);
        }
        if (mapping && plan.turned) TurnBand(plan, buffers.band.data(), b0, rows, out);
    }
    return mapping;
}

PicturePass::PicturePass(const PictureInput& input, PictureBuffers& buffers)
    : m_plan(MakePicturePlan(input, ProcessorCaches())), m_buffers(buffers) {
    m_tally.frameRange = tagLEVEL_RANGE{m_plan.full, 0};
}

bool PicturePass::Reserve() {
    try {
        m_buffers.frame.resize(static_cast<std::size_t>(m_plan.fw) *
                               static_cast<std::size_t>(std::min(m_plan.partRows, m_plan.fh)));
        if (m_plan.turned)
            m_buffers.band.resize(static_cast<std::size_t>(m_plan.bandStride) *
                                  static_cast<std::size_t>(std::min(m_plan.bandRows, m_plan.fh)));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void PicturePass::AttachRows(std::uint8_t* rows, std::ptrdiff_t stride) {
    m_rows = PictureRows{rows, stride, m_plan.LeadFor(rows)};
    const LevelSettings& lv = m_plan.levels;
    m_mapInRead = rows != nullptr && lv.mode != LEVEL_AUTO;
    // The levels of the modes that do not depend on the data (none for a depth out of range).
    if (m_mapInRead && lv.bits >= 1 && lv.bits <= 16)
        m_used = lv.mode == LEVEL_MANUAL ? tagLEVEL_RANGE{lv.manualMinimum, lv.manualMaximum}
                                         : tagLEVEL_RANGE{0, m_plan.full};
}

bool PicturePass::Pass(bool sum, bool map) {
    const LevelSettings& lv = m_plan.levels;
    // The levels are mapped with one map prepared for the pass (none for a depth out of range).
    const bool prepared = map && m_map.Prepare(lv.bits, lv.mode, m_used);
    const bool mapped = RunPicturePass(m_plan, m_frame, m_buffers, m_rows, sum ? &m_tally : nullptr,
                                       prepared ? &m_map : nullptr);
    return !map || mapped;
}

bool PicturePass::Read(const StoredFrame& frame) {
    m_frame = frame;
    const bool extracted = frame.data != nullptr;
    if (!extracted) {
        m_tally.frameRange = tagLEVEL_RANGE{0, 0};
        m_mapInRead = false;
    }
    m_mapped = Pass(true, m_mapInRead);
    return extracted;
}

tagLEVEL_RANGE PicturePass::Map() {
    if (m_plan.autoLevels) {
        const RegionSums& s = m_tally.sums;
        if (m_plan.levels.roiFlag != 0) {
            m_used.minimum =
                s.n > 0 ? std::min<int>(m_plan.full, static_cast<int>(s.low)) : m_plan.full;
            m_used.maximum = s.n > 0 ? static_cast<int>(s.high) : 0;
        } else {
            m_used = m_tally.frameRange;
        }
    }
    if (m_plan.autoLevels || !m_mapInRead) m_mapped = Pass(false, true);
    if (!m_mapped)
        std::memset(m_rows.rows, 0,
                    static_cast<std::size_t>(m_rows.stride) * m_plan.shown.dispHeight);
    return m_used;
}

RegionSums PicturePass::Sums() const {
    RegionSums s = m_tally.sums;
    const Orientation& pm = m_plan.toPicture;
    s.highX = pm.X(m_tally.sums.highX, m_tally.sums.highY);
    s.highY = pm.Y(m_tally.sums.highX, m_tally.sums.highY);
    s.lowX = pm.X(m_tally.sums.lowX, m_tally.sums.lowY);
    s.lowY = pm.Y(m_tally.sums.lowX, m_tally.sums.lowY);
    return s;
}

std::uint32_t ReadPixel(const StoredFrame& frame, const Orientation& o, int x, int y) {
    int rx = 0, ry = 0;
    o.ToRaw(x, y, &rx, &ry);
    const std::span<const Region> parts = HeldParts(frame);
    if (frame.data == nullptr || std::none_of(parts.begin(), parts.end(),
                                              [&](const Region& p) { return p.Contains(rx, ry); }))
        return 0;
    const std::size_t e = frame.region.Element(rx, ry);
    std::uint32_t v = frame.elementSize == 1   ? static_cast<const std::uint8_t*>(frame.data)[e]
                      : frame.elementSize == 2 ? static_cast<const std::uint16_t*>(frame.data)[e]
                                               : static_cast<const std::uint32_t*>(frame.data)[e];
    v = v & 0xFFFFu & frame.mask;
    if (frame.dark == nullptr) return v;
    const std::uint32_t d =
        frame.dark[static_cast<std::size_t>(ry) * static_cast<std::size_t>(o.width) +
                   static_cast<std::size_t>(rx)];
    return d < v ? v - d : 0;
}

std::uint32_t PicturePass::ValueAt(int x, int y) const {
    return ReadPixel(m_frame, m_plan.shown, x, y) & m_plan.sumMask;
}

}  // namespace pic
