// The projection of a graph's lines to pixels and the search and segment flags built on it, each
// beside its plain reference.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "plat/cpu.h"
#include "plat/kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace plat::kern {

namespace {

// Compares the enumerators by number, so VectorPath must list its paths from the narrowest to the
// widest: a processor on the AVX-512 path then also passes the test for AVX2.
bool Allows(VectorPath path) { return static_cast<int>(KernelPath()) >= static_cast<int>(path); }

// The segment flags' body, written for the compiler to vectorise: the AVX2 path is the same
// code compiled for that processor.
inline __attribute__((always_inline)) void HiddenSegmentsBody(
    const int* __restrict columns, const int* __restrict rows, std::size_t n, const Horizon& h,
    int* __restrict at, int* __restrict limit, unsigned char* __restrict passed) {
    // Held in restrict locals, so the compiler need not suppose that a store to `at`, `limit` or
    // `passed` changes the horizon between two steps.
    const int* __restrict committed = h.committed;
    const auto left = static_cast<unsigned>(h.left);
    const auto width = static_cast<unsigned>(h.width);
    // An empty horizon has no element to load, and width - 1 below would wrap to the largest
    // unsigned number, so all n + 1 limits are filled here.
    if (width == 0) {
        std::fill(at, at + n + 1, INT_MAX);
    } else {
        for (std::size_t i = 0; i <= n; ++i) {
            // Unsigned, so one comparison tests both ends: with left 10, column 12 gives 2, while
            // column 7 wraps to 4294967293 and is not below the width.
            const unsigned column = static_cast<unsigned>(columns[i]) - left;
            // The min changes nothing for a column inside. It keeps the index in range where the
            // vectorised loop loads first and selects afterwards.
            at[i] = column < width ? committed[std::min(column, width - 1)] : INT_MAX;
        }
    }
    constexpr unsigned kModerate = 1u << 24;
    for (std::size_t i = 0; i < n; ++i) {
        const int x0 = columns[i], x1 = columns[i + 1], y0 = rows[i], y1 = rows[i + 1];
        // Joined with & rather than &&, which leaves the loop without branches. The last segment
        // does not count as repeated, so a line that ends on repeated points keeps one to handle.
        const bool repeated = (x0 == x1) & (y0 == y1) & (i + 1 < n);
        // A step of -1, 0 or 1 columns gives 0, 1 or 2 here, and -2 wraps to a huge number.
        // Columns held to 1e9 either way, as PixelInt4 leaves them, keep the signed difference
        // inside an int. The other four tests accept -2^24 to 2^24 inclusive in one comparison
        // each.
        const bool exact = (static_cast<unsigned>(x1 - x0 + 1) <= 2u) &
                           (static_cast<unsigned>(x0) + kModerate <= 2 * kModerate) &
                           (static_cast<unsigned>(y0) + kModerate <= 2 * kModerate) &
                           (static_cast<unsigned>(x1) + kModerate <= 2 * kModerate) &
                           (static_cast<unsigned>(y1) + kModerate <= 2 * kModerate);
        const int exactLimit = std::max(at[i], at[i + 1]);
        // A segment that is not exact gets the marker kBoundWhenReached, which the ceilings pass
        // looks for. That pass must therefore run after this one.
        limit[i] = exact ? exactLimit : kBoundWhenReached;
        // With end limits 5 and 8, rows 8 and 9 are hidden (8 <= 8) and rows 7 and 9 are not. A
        // column outside the horizon has the limit INT_MAX, above every moderate row, so its
        // segment is not hidden.
        const bool hidden = exact & (exactLimit <= std::min(y0, y1));
        passed[i] = static_cast<unsigned char>(repeated | hidden);
    }
    // `passed` holds n + 1 entries. The closing 0 stops a scan for the next segment not passed at
    // n at the latest.
    passed[n] = 0;
}

// The lowest and highest column of segment i, and whether its limit is found from the nearest
// horizons: at most kCeilingColumns columns, all inside the horizon (else *outside).
inline __attribute__((always_inline)) bool CeilingColumns(const int* columns, std::size_t i,
                                                          const Horizon& h, int* lo, int* span,
                                                          bool* outside) {
    // Widened first, since the distance between two int columns may not fit an int.
    const long long a = columns[i], b = columns[i + 1];
    const long long low = std::min(a, b), high = std::max(a, b);
    // A distance of d covers d + 1 columns, hence >= and not >. The outputs are left unset on this
    // return, and *lo is a usable index only when *outside is false.
    if (high - low >= kCeilingColumns) return false;
    *outside = low < h.left || high >= static_cast<long long>(h.left) + h.width;
    *lo = static_cast<int>(low - h.left);
    *span = static_cast<int>(high - low);
    return true;
}

// The limits of the segments that HiddenSegmentsBody left to be bounded when reached, from the
// nearest horizons, one column at a time.
void CeilingsBody(const int* columns, const int* rows, std::size_t n, const Horizon& h, int* limit,
                  unsigned char* passed) {
    // `limit` is both input and output: an entry still holding the marker is a request, and any
    // other is final and skipped.
    for (std::size_t i = 0; i < n; ++i) {
        int lo = 0, span = 0;
        bool outside = false;
        if (limit[i] != kBoundWhenReached || !CeilingColumns(columns, i, h, &lo, &span, &outside))
            continue;
        // Kept for a segment that leaves the horizon. No row is above INT_MAX, so such a segment
        // cannot be passed below.
        int m = INT_MAX;
        if (!outside) {
            // The span is at least 0, so one column or more replaces this starting value.
            m = INT_MIN;
            for (int k = 0; k <= span; ++k) m = std::max(m, h.nearest[lo + k]);
        }
        limit[i] = m;
        // Strictly below, unlike the exact test, which takes equality: with a ceiling of 40, rows
        // 41 and 45 pass and rows 40 and 45 do not. The flag is only ever raised here, so one set
        // for a repeated point stays.
        if (m < std::min(rows[i], rows[i + 1])) passed[i] = 1;
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Says that the functions below exist in this build. They are compiled for AVX2 or AVX-512 by
// their own target attributes, so Allows must be asked before any of them is called.
#define VORN_KERNELS_AVX2 1
// Four values' PixelInt: clamped (a NaN becomes the lower bound), NaN then cleared to 0.
__attribute__((target("avx2"))) inline __m128i PixelInt4(__m256d v) {
    // Only a NaN is unordered with itself. The mask is taken from v, because the clamp that
    // follows hides which lanes were NaN.
    const __m256d nan = _mm256_cmp_pd(v, v, _CMP_UNORD_Q);
    const __m256d held =
        _mm256_min_pd(_mm256_max_pd(v, _mm256_set1_pd(-1.0e9)), _mm256_set1_pd(1.0e9));
    // Truncates towards zero: 2.9 gives 2 and -2.9 gives -2. Without the clamp, a value beyond the
    // int range would come out as INT_MIN.
    return _mm256_cvttpd_epi32(_mm256_andnot_pd(nan, held));
}

// The columns of four x values, each operation as the plain one does it (no fused multiply-add).
__attribute__((target("avx2"))) inline __m256d ColumnValues4(const Projection& p, __m256d x) {
    // The products are taken in ProjectColumn's order. Folding kx * cosB into one constant could
    // change the last bit of a result and so move a point by a pixel.
    return _mm256_add_pd(
        _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(x, _mm256_set1_pd(p.kx)),
                                                  _mm256_set1_pd(p.cosB)),
                                    _mm256_set1_pd(p.depthX)),
                      _mm256_set1_pd(p.sx)),
        _mm256_set1_pd(p.ox));
}

// Returns how many points it projected, a multiple of four. The caller does the remainder.
__attribute__((target("avx2"))) std::size_t ProjectPointsAvx2(const Projection& p, const double* xs,
                                                              const double* ys, std::size_t n,
                                                              int* columns, int* rows) {
    const __m256d ky = _mm256_set1_pd(p.ky), cosA = _mm256_set1_pd(p.cosA);
    const __m256d sy = _mm256_set1_pd(p.sy), oy = _mm256_set1_pd(p.oy);
    const __m256d depthY = _mm256_set1_pd(p.depthY);
    std::size_t i = 0;
    // Written as i + 4 <= n because n is unsigned and n - 4 would wrap for a short line. For n =
    // 10 it does points 0 to 7 and returns 8.
    for (; i + 4 <= n; i += 4) {
        const __m256d px = ColumnValues4(p, _mm256_loadu_pd(xs + i));
        const __m256d y = _mm256_loadu_pd(ys + i);
        // ProjectRow's formula in the same order, with the scaled value subtracted from oy.
        const __m256d py = _mm256_sub_pd(
            oy,
            _mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(_mm256_mul_pd(y, ky), cosA), depthY), sy));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(columns + i), PixelInt4(px));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rows + i), PixelInt4(py));
    }
    return i;
}

// GCC 12's own 512-bit intrinsics trip its uninitialised-value warning.
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Eight values' PixelInt and the points eight at a time, as the four-value path does them.
__attribute__((target("avx512f"))) inline __m256i PixelInt8(__m512d v) {
    // The opposite sense to the four-lane mask: a bit is set where the lane is a number, and the
    // zeroing move clears the others.
    const __mmask8 number = _mm512_cmp_pd_mask(v, v, _CMP_ORD_Q);
    const __m512d held =
        _mm512_min_pd(_mm512_max_pd(v, _mm512_set1_pd(-1.0e9)), _mm512_set1_pd(1.0e9));
    return _mm512_cvttpd_epi32(_mm512_maskz_mov_pd(number, held));
}

// Leaves up to seven points, which ProjectPoints gives to the plain loop: of 15 points, 8 are done
// here and 7 there.
__attribute__((target("avx512f"))) std::size_t ProjectPointsAvx512(const Projection& p,
                                                                   const double* xs,
                                                                   const double* ys, std::size_t n,
                                                                   int* columns, int* rows) {
    const __m512d kx = _mm512_set1_pd(p.kx), cosB = _mm512_set1_pd(p.cosB);
    const __m512d depthX = _mm512_set1_pd(p.depthX), sx = _mm512_set1_pd(p.sx);
    const __m512d ox = _mm512_set1_pd(p.ox);
    const __m512d ky = _mm512_set1_pd(p.ky), cosA = _mm512_set1_pd(p.cosA);
    const __m512d sy = _mm512_set1_pd(p.sy), oy = _mm512_set1_pd(p.oy);
    const __m512d depthY = _mm512_set1_pd(p.depthY);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m512d x = _mm512_loadu_pd(xs + i);
        // ColumnValues4's expression in eight lanes, with the factors broadcast once outside the
        // loop.
        const __m512d px = _mm512_add_pd(
            _mm512_mul_pd(_mm512_add_pd(_mm512_mul_pd(_mm512_mul_pd(x, kx), cosB), depthX), sx),
            ox);
        const __m512d y = _mm512_loadu_pd(ys + i);
        const __m512d py = _mm512_sub_pd(
            oy,
            _mm512_mul_pd(_mm512_sub_pd(_mm512_mul_pd(_mm512_mul_pd(y, ky), cosA), depthY), sy));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(columns + i), PixelInt8(px));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows + i), PixelInt8(py));
    }
    return i;
}
#pragma GCC diagnostic pop

// The first of the whole groups of four whose column is `column`; `n` for none. *done: the
// values looked at.
__attribute__((target("avx2"))) std::size_t FirstInColumnAvx2(const Projection& p, const double* xs,
                                                              std::size_t n, int column,
                                                              std::size_t* done) {
    const __m128i wanted = _mm_set1_epi32(column);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        // Goes through the same PixelInt4 as the projection, so a value matches here exactly when
        // ProjectPoints would put it in this column.
        const __m128i got = PixelInt4(ColumnValues4(p, _mm256_loadu_pd(xs + i)));
        // One bit per lane, the lowest for the earliest value: matches in lanes 2 and 3 give
        // binary 1100, whose two trailing zeros select i + 2.
        const int hits = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(got, wanted)));
        if (hits != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
    }
    *done = i;
    // *done is written only on this way out. A match returns an index below n and leaves it alone.
    return n;
}

__attribute__((target("avx2"))) inline __m256i Load8(const int* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The nearest horizons' limits of eight segments at a time, without a branch: a segment that is
// not bounded here loads nothing and keeps its limit and flag.
__attribute__((target("avx2"))) void CeilingsAvx2(const int* columns, const int* rows,
                                                  std::size_t n, const Horizon& h, int* limit,
                                                  unsigned char* passed) {
    // Serves twice: as the start of each maximum and as the value a gather leaves in a lane that
    // loads nothing.
    const __m256i lowest = _mm256_set1_epi32(INT_MIN);
    // The sum is taken in 64 bits, since left + width may exceed an int.
    const long long left = h.left, end = static_cast<long long>(h.left) + h.width;
    // Stays 0 when the horizon's bounds do not fit the 32-bit comparisons, and CeilingsBody then
    // does every segment.
    std::size_t i = 0;
    // The nearest horizons of each segment's columns are gathered one column further a step, as
    // many steps as the widest of the eight has columns.
    if (end <= INT_MAX && left >= -INT_MAX) {
        const __m256i bound = _mm256_set1_epi32(kBoundWhenReached);
        const __m256i signBit = _mm256_set1_epi32(INT_MIN);
        // Flipping the top bit of both sides turns the signed comparison into an unsigned one,
        // which a distance above INT_MAX needs so as not to look negative.
        const __m256i columnsMost = _mm256_set1_epi32(kCeilingColumns ^ INT_MIN);
        const __m256i leftOf = _mm256_set1_epi32(static_cast<int>(left));
        // AVX2 compares 32-bit integers only for greater or equal, so low >= left is asked as low
        // > left - 1. The test on `left` above keeps this subtraction from overflowing.
        const __m256i beforeLeft = _mm256_set1_epi32(static_cast<int>(left) - 1);
        const __m256i endOf = _mm256_set1_epi32(static_cast<int>(end));
        const __m256i none = _mm256_set1_epi32(-1);
        const __m256i largest = _mm256_set1_epi32(INT_MAX);
        for (; i + 8 <= n; i += 8) {
            // Reads points i to i + 8. That stays within the n + 1 points, because i + 8 <= n.
            const __m256i x0 = Load8(columns + i), x1 = Load8(columns + i + 1);
            const __m256i low = _mm256_min_epi32(x0, x1), high = _mm256_max_epi32(x0, x1);
            // high - low as an unsigned number, compared unsigned (the sign bit flipped).
            const __m256i span = _mm256_sub_epi32(high, low);
            const __m256i held = Load8(limit + i);
            // The condition of CeilingsBody: the marker is still in place and the segment covers
            // few enough columns.
            const __m256i bounded =
                _mm256_and_si256(_mm256_cmpeq_epi32(held, bound),
                                 _mm256_cmpgt_epi32(columnsMost, _mm256_xor_si256(span, signBit)));
            const __m256i inside = _mm256_and_si256(_mm256_cmpgt_epi32(low, beforeLeft),
                                                    _mm256_cmpgt_epi32(endOf, high));
            const __m256i load = _mm256_and_si256(bounded, inside);
            const __m256i index = _mm256_and_si256(_mm256_sub_epi32(low, leftOf), load);
            // Lanes that load nothing get a span of -1. If all eight do, the widest is -1 and the
            // gathering loop does not run.
            const __m256i spans = _mm256_blendv_epi8(none, span, load);
            // The largest of eight lanes by folding in halves: upper onto lower, then pairs, then
            // neighbours, which leaves it in lane 0.
            __m128i widest =
                _mm_max_epi32(_mm256_castsi256_si128(spans), _mm256_extracti128_si256(spans, 1));
            widest = _mm_max_epi32(widest, _mm_shuffle_epi32(widest, 0x4E));
            widest = _mm_max_epi32(widest, _mm_shuffle_epi32(widest, 0xB1));
            const int steps = _mm_cvtsi128_si32(widest);
            __m256i m = lowest;
            for (int k = 0; k <= steps; ++k) {
                // A lane takes part while k <= span: a span of 2 loads at k = 0, 1 and 2, its
                // three columns. Lanes already finished load nothing, so no read passes their last
                // column.
                const __m256i wanted = _mm256_cmpgt_epi32(spans, _mm256_set1_epi32(k - 1));
                const __m256i got = _mm256_mask_i32gather_epi32(
                    lowest, h.nearest, _mm256_add_epi32(index, _mm256_set1_epi32(k)), wanted, 4);
                m = _mm256_max_epi32(m, got);
            }
            // Lanes outside the horizon take INT_MAX, as in CeilingsBody. Those not bounded here
            // are dropped by the blend that follows, which restores their old limit.
            m = _mm256_blendv_epi8(largest, m, inside);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(limit + i),
                                _mm256_blendv_epi8(held, m, bounded));
            const __m256i top = _mm256_min_epi32(Load8(rows + i), Load8(rows + i + 1));
            const __m256i pass = _mm256_and_si256(bounded, _mm256_cmpgt_epi32(top, m));
            // The masks are -1 or 0, which saturated packing keeps unchanged down to bytes. The
            // final & 1 makes them flags.
            const __m128i words =
                _mm_packs_epi32(_mm256_castsi256_si128(pass), _mm256_extracti128_si256(pass, 1));
            const __m128i bytes = _mm_and_si128(_mm_packs_epi16(words, words), _mm_set1_epi8(1));
            // Eight flags are merged by OR in one 64-bit word, so those HiddenSegmentsBody set
            // survive. The memcpy asks nothing of the alignment of `passed`.
            std::uint64_t flags = 0, was = 0;
            std::memcpy(&was, passed + i, sizeof was);
            flags = static_cast<std::uint64_t>(_mm_cvtsi128_si64(bytes)) | was;
            std::memcpy(passed + i, &flags, sizeof flags);
        }
    }
    // The rest one at a time.
    CeilingsBody(columns + i, rows + i, n - i, h, limit + i, passed + i);
}

__attribute__((target("avx2"))) void HiddenSegmentsAvx2(const int* columns, const int* rows,
                                                        std::size_t n, const Horizon& h, int* at,
                                                        int* limit, unsigned char* passed) {
    // Inlined into this function, the body is vectorised with its AVX2 target.
    HiddenSegmentsBody(columns, rows, n, h, at, limit, passed);
    if (h.nearest != nullptr) CeilingsAvx2(columns, rows, n, h, limit, passed);
}
#endif

}  // namespace

// For x = 3, kx = 10, cosB = 0.5, depthX = 1, sx = 2 and ox = 100: (15 + 1) * 2 + 100 = 132. The
// vector versions must follow any change to this order of operations.
int ProjectColumn(const Projection& p, double x) {
    return PixelInt((x * p.kx * p.cosB + p.depthX) * p.sx + p.ox);
}

// For y = 2, ky = 10, cosA = 0.5, depthY = 1, sy = 2 and oy = 100: 100 - (10 - 1) * 2 = 82. With
// positive factors a larger y gives a smaller row, so a larger row lies lower.
int ProjectRow(const Projection& p, double y) {
    return PixelInt(p.oy - (y * p.ky * p.cosA - p.depthY) * p.sy);
}

void ProjectPointsPlain(const Projection& p, const double* xs, const double* ys, std::size_t n,
                        int* columns, int* rows) {
    for (std::size_t i = 0; i < n; ++i) {
        columns[i] = ProjectColumn(p, xs[i]);
        rows[i] = ProjectRow(p, ys[i]);
    }
}

void ProjectPoints(const Projection& p, const double* xs, const double* ys, std::size_t n,
                   int* columns, int* rows) {
    std::size_t i = 0;
#if defined(VORN_KERNELS_AVX2)
    // One vector path at most runs. The plain loop then starts at i, which is 0 if neither did.
    if (Allows(VectorPath::Avx512)) i = ProjectPointsAvx512(p, xs, ys, n, columns, rows);
    else if (Allows(VectorPath::Avx2)) i = ProjectPointsAvx2(p, xs, ys, n, columns, rows);
#endif
    ProjectPointsPlain(p, xs + i, ys + i, n - i, columns + i, rows + i);
}

std::size_t FirstInColumnPlain(const Projection& p, const double* xs, std::size_t n, int column) {
    for (std::size_t i = 0; i < n; ++i)
        if (ProjectColumn(p, xs[i]) == column) return i;
    return n;
}

std::size_t FirstInColumn(const Projection& p, const double* xs, std::size_t n, int column) {
    std::size_t i = 0;
#if defined(VORN_KERNELS_AVX2)
    if (Allows(VectorPath::Avx2)) {
        // `i` receives the values searched only when there is no match; the plain search goes on
        // from there.
        const std::size_t found = FirstInColumnAvx2(p, xs, n, column, &i);
        if (found < n) return found;
    }
#endif
    // The plain search returns n - i for no match, so the sum is n again: 8 + 2 for ten values.
    return i + FirstInColumnPlain(p, xs + i, n - i, column);
}

void HiddenSegmentsPlain(const int* columns, const int* rows, std::size_t n, const Horizon& h,
                         int* at, int* limit, unsigned char* passed) {
    // One segment at a time, as the flags are defined.
    const auto committedAt = [&](int column) {
        // In 64 bits the offset cannot wrap, and both ends are tested openly. The fast body gets
        // the same answer from one unsigned comparison.
        const long long k = static_cast<long long>(column) - h.left;
        return k >= 0 && k < h.width ? h.committed[k] : INT_MAX;
    };
    for (std::size_t i = 0; i <= n; ++i) at[i] = committedAt(columns[i]);
    const auto moderate = [](int v) { return v >= -(1 << 24) && v <= (1 << 24); };
    for (std::size_t i = 0; i < n; ++i) {
        const int x0 = columns[i], x1 = columns[i + 1], y0 = rows[i], y1 = rows[i + 1];
        const bool repeated = x0 == x1 && y0 == y1 && i + 1 < n;
        const long long dx = static_cast<long long>(x1) - x0;
        const bool exact = (dx == 0 || dx == 1 || dx == -1) && moderate(x0) && moderate(y0) &&
                           moderate(x1) && moderate(y1);
        const int exactLimit = std::max(at[i], at[i + 1]);
        limit[i] = exact ? exactLimit : kBoundWhenReached;
        passed[i] = repeated || (exact && exactLimit <= std::min(y0, y1)) ? 1 : 0;
        // Without nearest horizons the limit stays kBoundWhenReached, as it does for a segment too
        // wide for the next test.
        if (exact || h.nearest == nullptr) continue;
        const long long lo = std::min(x0, x1), hi = std::max(x0, x1);
        if (hi - lo + 1 > kCeilingColumns) continue;
        int ceiling = INT_MIN;
        for (long long x = lo; x <= hi; ++x) {
            const long long k = x - h.left;
            // A single column outside the horizon lifts the ceiling to INT_MAX, which matches the
            // `outside` case of CeilingsBody.
            ceiling = std::max(ceiling, k >= 0 && k < h.width ? h.nearest[k] : INT_MAX);
        }
        limit[i] = ceiling;
        if (ceiling < std::min(y0, y1)) passed[i] = 1;
    }
    passed[n] = 0;
}

void HiddenSegments(const int* columns, const int* rows, std::size_t n, const Horizon& h, int* at,
                    int* limit, unsigned char* passed) {
#if defined(VORN_KERNELS_AVX2)
    if (Allows(VectorPath::Avx2)) {
        HiddenSegmentsAvx2(columns, rows, n, h, at, limit, passed);
        return;
    }
#endif
    HiddenSegmentsBody(columns, rows, n, h, at, limit, passed);
    // The second pass, under the same condition as in HiddenSegmentsAvx2, so both paths leave the
    // same markers when there are no nearest horizons.
    if (h.nearest != nullptr) CeilingsBody(columns, rows, n, h, limit, passed);
}

}  // namespace plat::kern
