// The vector kernels of the application's image work: row sums and extremes, per-pixel sums
// over frames, the level scale of 16-bit values to 8-bit levels, the turns of 8- and 16-bit
// blocks, and the projection of a graph's lines to pixels with their hidden segments. Each kernel
// stands beside its plain reference (the same result, computed one value at a time); the kernels
// take the widest path plat::KernelPath() allows, the references never vectorise by hand. The turn
// with the row conversion takes its blocking from its caller.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::kern {

// ---- Blocking from the caches

// The bytes of a cache line, of the first-level data cache and of the second-level cache.
std::size_t LineBytes();
std::size_t L1Bytes();
std::size_t L2Bytes();
// The row pitch of an intermediate buffer whose rows hold `rowBytes`: whole cache lines, an odd
// number of them, so that consecutive rows fall into different sets of a cache of any
// associativity (a power-of-two pitch would put a column of rows into a few sets).
std::size_t ConflictFreePitch(std::size_t rowBytes);
// The same for a cache of `lineBytes` lines.
std::size_t ConflictFreePitch(std::size_t rowBytes, std::size_t lineBytes);

// ---- Row sums: the extremes, the sum and the sum of squares of n values, each masked first
// (low 0xFFFF and high 0 for an empty row).
struct RowSums {
    std::uint32_t low = 0xFFFF;
    std::uint32_t high = 0;
    std::uint64_t sum = 0;
    std::uint64_t squares = 0;
};
RowSums SumRow16(const std::uint16_t* values, int n, std::uint16_t mask);
RowSums SumRow16Plain(const std::uint16_t* values, int n, std::uint16_t mask);

// The smallest and largest of n values (0xFFFF and 0 for none).
void RowExtremes16(const std::uint16_t* values, int n, std::uint16_t* low, std::uint16_t* high);
void RowExtremes16Plain(const std::uint16_t* values, int n, std::uint16_t* low,
                        std::uint16_t* high);

// Widens *low .. *high to the n values, as std::min(*low, v) and std::max(*high, v) over them in
// turn would: a NaN value changes neither.
void ExtendExtremesF64(const double* values, std::size_t n, double* low, double* high);
void ExtendExtremesF64Plain(const double* values, std::size_t n, double* low, double* high);

// ---- Per-pixel sums over frames: pixels first .. first + len - 1 of `count` frames are added
// into accumulators indexed from 0 (k = pixel - first): with a dark row, rawSum[k] += v and
// v = v - dark[k] (0 when dark[k] >= v); then darkSum[k] += v, squares[k] += v^2,
// maximum[k] = max(maximum[k], v), minimum[k] = min(minimum[k], v). rawSum and dark are used
// only with a dark row. The 32-bit sums stay exact below 65536 frames.
void AccumulateColumns16(const std::uint16_t* const* frames, int count, std::size_t first,
                         std::size_t len, const std::uint16_t* dark, std::uint32_t* rawSum,
                         std::uint32_t* darkSum, std::uint64_t* squares, std::uint16_t* maximum,
                         std::uint16_t* minimum);
void AccumulateColumns16Plain(const std::uint16_t* const* frames, int count, std::size_t first,
                              std::size_t len, const std::uint16_t* dark, std::uint32_t* rawSum,
                              std::uint32_t* darkSum, std::uint64_t* squares,
                              std::uint16_t* maximum, std::uint16_t* minimum);

// ---- Level scale: a 16-bit value v becomes the level min(top, floor(L o / d)) with
// o = v - minimum (0 below it), d = maximum - minimum + 1 and L = 2^min(bits, 8) levels, exactly
// in integers (see MakeLevelScale). Deeper data's shift to 8 bits folds into the quotient.
struct LevelScale {
    std::uint16_t minimum = 0;
    std::uint16_t top = 0;         // L - 1
    std::uint16_t lastOffset = 0;  // narrow spans: d - 1
    int levelShift = 0;            // narrow spans: log2 L
    std::uint32_t reciprocal = 0;  // ceil(a 2^32 / d)
    std::uint32_t span = 0;        // d
    bool narrow = false;           // d <= L
};
// The scale for levels minimum .. maximum of `bits`-bit data (1 .. 16); false when the pair lies
// outside what the exact integer form covers (minimum outside 0 .. 65535, d outside 1 .. 65536).
bool MakeLevelScale(int bits, int minimum, int maximum, LevelScale* scale);
void ScaleLevels16(const std::uint16_t* src, std::uint8_t* dst, int n, const LevelScale& scale);
// The reference divides: min(top, L o / d).
void ScaleLevels16Plain(const std::uint16_t* src, std::uint8_t* dst, int n,
                        const LevelScale& scale);

// The fixed levels: dst[k] = (src[k] >> shift) & 0xFF for k = 0 .. n - 1 (shift 0 .. 15).
void ShiftLevels16(const std::uint16_t* src, std::uint8_t* dst, int n, int shift);
void ShiftLevels16Plain(const std::uint16_t* src, std::uint8_t* dst, int n, int shift);

// ---- Row conversion: dst[k] = src[k] & mask for k = 0 .. n - 1, less dark[k] where a dark row
// is given (0 where dark[k] is not below the masked value); backward rows go to dst[-k] instead.
void MaskRow16(const std::uint16_t* src, const std::uint16_t* dark, int n, std::uint16_t mask,
               std::uint16_t* dst, bool backward);
void MaskRow16Plain(const std::uint16_t* src, const std::uint16_t* dark, int n, std::uint16_t mask,
                    std::uint16_t* dst, bool backward);

// ---- Turns: element (i, j) of a rows x cols block (row i at src + i x srcStride, strides may
// be negative) goes to dst[j x dstStride + i], so that each block column becomes a run. With
// `stream`, whole destination lines may be written past the caches (for a target larger than
// they are, which would only push out what is read).
void TransposeBytes(const std::uint8_t* src, std::ptrdiff_t srcStride, int rows, int cols,
                    std::uint8_t* dst, std::ptrdiff_t dstStride, bool stream = false);
void TransposeBytesPlain(const std::uint8_t* src, std::ptrdiff_t srcStride, int rows, int cols,
                         std::uint8_t* dst, std::ptrdiff_t dstStride);
void Transpose16(const std::uint16_t* src, std::ptrdiff_t srcStride, int rows, int cols,
                 std::uint16_t* dst, std::ptrdiff_t dstStride);
void Transpose16Plain(const std::uint16_t* src, std::ptrdiff_t srcStride, int rows, int cols,
                      std::uint16_t* dst, std::ptrdiff_t dstStride);

// A turn with the row conversion on the way: element (i, j) of the block (row i at
// src + i x srcStride, its dark row, if any, at dark + i x darkStride) masked and less the dark
// value goes to dst[j x dstStride + i]; a destination row takes whole cache lines at a time
// where the block allows, streamed as above. The caller gives the cache line's bytes (16 ..
// 256) the bands and tiles are made of.
void TurnRows16(const std::uint16_t* src, std::ptrdiff_t srcStride, const std::uint16_t* dark,
                std::ptrdiff_t darkStride, std::uint16_t mask, int rows, int cols,
                std::uint16_t* dst, std::ptrdiff_t dstStride, bool stream, std::size_t lineBytes);
void TurnRows16Plain(const std::uint16_t* src, std::ptrdiff_t srcStride, const std::uint16_t* dark,
                     std::ptrdiff_t darkStride, std::uint16_t mask, int rows, int cols,
                     std::uint16_t* dst, std::ptrdiff_t dstStride);

// ---- Projection of a graph's lines to pixels. A value point (x, y) on a line at a depth becomes
// the pixel column PixelInt((x kx cosB + depthX) sx + ox) and row
// PixelInt(oy - (y ky cosA - depthY) sy), each operation in this order and rounded on its own
// (no fused multiply-add), so that every path gives the pixels of the graph's own projection.
struct Projection {
    double kx, ky, cosB, cosA, sx, sy, ox, oy, depthX, depthY;
};
// A projected coordinate as an int: truncated toward zero, held within 1e9 of 0 so that no
// arithmetic on pixels overflows; NaN gives 0.
inline int PixelInt(double v) {
    if (v != v) return 0;
    return static_cast<int>(v < -1.0e9 ? -1.0e9 : v > 1.0e9 ? 1.0e9 : v);
}
int ProjectColumn(const Projection& p, double x);
int ProjectRow(const Projection& p, double y);
// The pixels of n points.
void ProjectPoints(const Projection& p, const double* xs, const double* ys, std::size_t n,
                   int* columns, int* rows);
void ProjectPointsPlain(const Projection& p, const double* xs, const double* ys, std::size_t n,
                        int* columns, int* rows);
// The first of n x values whose column is `column`; n for none.
std::size_t FirstInColumn(const Projection& p, const double* xs, std::size_t n, int column);
std::size_t FirstInColumnPlain(const Projection& p, const double* xs, std::size_t n, int column);

// ---- Hidden segments of a polyline behind a horizon. The horizon holds, for `width` pixel
// columns from column `left`, the row above which a pixel shows (smaller rows lie higher), and,
// where `nearest` is given, the nearest horizon of each column: the largest of its own and its
// two neighbours' (the largest int for a column at either edge).
struct Horizon {
    const int* committed;
    int left;
    int width;
    const int* nearest = nullptr;
};
// The limit of a segment that only the horizons around its columns bound (see HiddenSegments).
constexpr int kBoundWhenReached = -2147483647 - 1;
// The most columns of a segment whose limit HiddenSegments finds from the nearest horizons.
constexpr int kCeilingColumns = 16;
// For the n + 1 points (columns, rows) of a polyline, pixels within PixelInt's range, segment i
// running from point i to point i + 1: at[i] = the horizon at point i's column (the largest int
// outside the horizon), for i = 0 .. n. A segment within two neighbouring columns at moderate
// coordinates (within 2^24 of 0, where its slope and its quotients are exact) has its pixels in its
// end columns between its end rows: limit[i] = max(at[i], at[i + 1]), the row from which it shows
// nothing, and it is passed over when it lies wholly there. Any other segment across at most
// kCeilingColumns columns, where the nearest horizons are given, has for limit the largest nearest
// horizon of its columns (the largest int when one of them lies outside the horizon): its pixels'
// columns and rows may round one past its ends, which the nearest horizon covers; it is passed over
// when both its ends lie below that limit. Any other segment gets kBoundWhenReached. A segment
// between two equal points is passed over too, unless it is the last (i = n - 1). passed[i] is 1
// for a segment passed over, else 0; passed[n] = 0.
void HiddenSegments(const int* columns, const int* rows, std::size_t n, const Horizon& h, int* at,
                    int* limit, unsigned char* passed);
void HiddenSegmentsPlain(const int* columns, const int* rows, std::size_t n, const Horizon& h,
                         int* at, int* limit, unsigned char* passed);

}  // namespace plat::kern
