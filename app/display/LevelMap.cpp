// The level correction of the image displays.
#include "LevelMap.h"

#include <algorithm>
#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

bool ValidFrame(const std::uint16_t* values, int width, int height, int bits) {
    return values != nullptr && width >= 1 && height >= 1 && bits >= 1 && bits <= 16;
}

// The table of MapLevel for every value. For a positive divisor the exact quotients are
// stepped along (quotient and remainder grow by those of 2^bits / divisor), which spares a
// division per entry; other divisors take MapLevel itself.
void BuildTable(std::uint8_t* table, int bits, int minimum, int maximum) {
    const std::int64_t divisor = std::int64_t{maximum} - minimum + 1;
    if (divisor < 1) {
        for (int v = 0; v < 65536; ++v)
            table[v] = MapLevel(static_cast<std::uint16_t>(v), bits, true, minimum, maximum);
        return;
    }
    const int shift = bits > 8 ? bits - 8 : 0;
    const std::int64_t range = std::int64_t{1} << bits;
    const std::int64_t top = range - 1;
    const std::int64_t qStep = range / divisor;
    const std::int64_t rStep = range % divisor;
    // Values up to the minimum map to 0.
    const std::int64_t first = std::clamp<std::int64_t>(std::int64_t{minimum} + 1, 0, 65536);
    for (std::int64_t v = 0; v < first; ++v) table[v] = 0;
    if (first >= 65536) return;
    std::int64_t q = range * (first - minimum) / divisor;
    std::int64_t r = range * (first - minimum) % divisor;
    for (std::int64_t v = first; v < 65536; ++v) {
        table[v] = static_cast<std::uint8_t>((std::min(q, top) >> shift) & 0xFF);
        q += qStep;
        r += rStep;
        if (r >= divisor) {
            ++q;
            r -= divisor;
        }
    }
}

// The scaled levels computed per pixel in 16-bit integer lanes, exactly.
//
// With L = 2^min(bits, 8) levels, the exact map of a value above the minimum is
// min(L - 1, floor(L o / d)) for o = value - minimum and d = maximum - minimum + 1 (the shift
// of deeper data folds into the quotient: floor(floor(2^bits o / d) / 2^(bits - 8)) =
// floor(256 o / d)). A quotient floor(a n / d) is floor(n M / 2^32) with the rounded-up
// M = ceil(a 2^32 / d): the excess n (M - a 2^32 / d) / 2^32 is below n / 2^32, which stays
// under 1 / d, the least distance of a n / d below the next whole number, while n d <= 2^32.
// Two forms, for 0 <= minimum <= 65535:
// - wide spans, L < d <= 65536: a = L, n = o < 2^16 (M < 2^32); o >= d gives L or more, the
//   top once limited.
// - narrow spans, d <= L: o is first limited to d - 1 (larger offsets are the top), then
//   a = 1 and n = L o < 2^16 (M = ceil(2^32 / d) for d >= 2; d = 1 leaves n = 0).
struct ScaleParams {
    std::uint16_t minimum = 0;
    std::uint16_t top = 0;        // L - 1
    std::uint16_t lastOffset = 0;  // narrow: d - 1
    int levelShift = 0;           // narrow: log2 L
    std::uint32_t reciprocal = 0;  // M
};

template <bool Narrow>
inline std::uint8_t ScaleOne(std::uint16_t value, const ScaleParams& p) {
    std::uint32_t n = value > p.minimum ? value - p.minimum : 0u;
    if constexpr (Narrow) {
        if (n > p.lastOffset) return static_cast<std::uint8_t>(p.top);
        n <<= p.levelShift;
    }
    const std::uint32_t q =
        static_cast<std::uint32_t>((static_cast<std::uint64_t>(n) * p.reciprocal) >> 32);
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(q, p.top));
}

#if defined(__SSE2__)
// Eight values to eight levels (each below 256) in 16-bit lanes.
template <bool Narrow>
inline __m128i ScaleEight(const std::uint16_t* src, const ScaleParams& p) {
    const __m128i ones = _mm_set1_epi16(-1);
    const __m128i top = _mm_set1_epi16(static_cast<short>(p.top));
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    __m128i n = _mm_subs_epu16(v, _mm_set1_epi16(static_cast<short>(p.minimum)));
    __m128i inside = ones;  // narrow: offsets up to d - 1
    if constexpr (Narrow) {
        const __m128i last = _mm_set1_epi16(static_cast<short>(p.lastOffset));
        inside = _mm_cmpeq_epi16(_mm_subs_epu16(n, last), _mm_setzero_si128());
        n = _mm_sll_epi16(_mm_subs_epu16(n, _mm_subs_epu16(n, last)),
                          _mm_cvtsi32_si128(p.levelShift));
    }
    // floor(n M / 2^32) for M = Mh 2^16 + Ml: the high half of n Mh, plus the carry of its
    // low half and the high half of n Ml.
    const __m128i mh = _mm_set1_epi16(static_cast<short>(p.reciprocal >> 16));
    const __m128i ml = _mm_set1_epi16(static_cast<short>(p.reciprocal & 0xFFFF));
    const __m128i high = _mm_mulhi_epu16(n, mh);
    const __m128i low = _mm_mullo_epi16(n, mh);
    const __m128i mid = _mm_mulhi_epu16(n, ml);
    // A carry where mid > 0xFFFF - low; the mask is -1 there.
    const __m128i carry = _mm_xor_si128(
        _mm_cmpeq_epi16(_mm_subs_epu16(mid, _mm_xor_si128(low, ones)), _mm_setzero_si128()),
        ones);
    __m128i q = _mm_sub_epi16(high, carry);
    q = _mm_sub_epi16(q, _mm_subs_epu16(q, top));  // unsigned min with the top
    if constexpr (Narrow) q = _mm_or_si128(_mm_and_si128(inside, q), _mm_andnot_si128(inside, top));
    return q;
}
#endif

#if defined(__x86_64__) || defined(__i386__)
#define VORN_LEVELMAP_AVX2 1
// The same sixteen at a time, for processors with AVX2 (chosen at run time).
template <bool Narrow>
__attribute__((target("avx2"))) inline __m256i ScaleSixteen(const std::uint16_t* src,
                                                              const ScaleParams& p) {
    const __m256i ones = _mm256_set1_epi16(-1);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i top = _mm256_set1_epi16(static_cast<short>(p.top));
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    __m256i n = _mm256_subs_epu16(v, _mm256_set1_epi16(static_cast<short>(p.minimum)));
    __m256i inside = ones;
    if constexpr (Narrow) {
        const __m256i last = _mm256_set1_epi16(static_cast<short>(p.lastOffset));
        inside = _mm256_cmpeq_epi16(_mm256_subs_epu16(n, last), zero);
        n = _mm256_sll_epi16(_mm256_min_epu16(n, last), _mm_cvtsi32_si128(p.levelShift));
    }
    const __m256i mh = _mm256_set1_epi16(static_cast<short>(p.reciprocal >> 16));
    const __m256i ml = _mm256_set1_epi16(static_cast<short>(p.reciprocal & 0xFFFF));
    const __m256i high = _mm256_mulhi_epu16(n, mh);
    const __m256i low = _mm256_mullo_epi16(n, mh);
    const __m256i mid = _mm256_mulhi_epu16(n, ml);
    const __m256i carry = _mm256_xor_si256(
        _mm256_cmpeq_epi16(_mm256_subs_epu16(mid, _mm256_xor_si256(low, ones)), zero), ones);
    __m256i q = _mm256_min_epu16(_mm256_sub_epi16(high, carry), top);
    if constexpr (Narrow) q = _mm256_blendv_epi8(top, q, inside);
    return q;
}

template <bool Narrow>
__attribute__((target("avx2"))) int ScaleRowAvx2(const std::uint16_t* src, std::uint8_t* dst,
                                                 int n, const ScaleParams& p) {
    int x = 0;
    for (; x + 32 <= n; x += 32) {
        const __m256i a = ScaleSixteen<Narrow>(src + x, p);
        const __m256i b = ScaleSixteen<Narrow>(src + x + 16, p);
        // The pack works per 128-bit half; the permute puts the halves back in order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), packed);
    }
    return x;
}

#endif

std::atomic<bool> g_baselineOnly{false};

bool HasAvx2() {
#if defined(VORN_LEVELMAP_AVX2)
    static const bool has = __builtin_cpu_supports("avx2");
    return has && !g_baselineOnly.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

template <bool Narrow>
void ScaleRow(const std::uint16_t* src, std::uint8_t* dst, int n, const ScaleParams& p) {
    int x = 0;
#if defined(VORN_LEVELMAP_AVX2)
    if (HasAvx2()) x = ScaleRowAvx2<Narrow>(src, dst, n, p);
#endif
#if defined(__SSE2__)
    for (; x + 16 <= n; x += 16) {
        const __m128i a = ScaleEight<Narrow>(src + x, p);
        const __m128i b = ScaleEight<Narrow>(src + x + 8, p);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(a, b));
    }
#endif
    for (; x < n; ++x) dst[x] = ScaleOne<Narrow>(src[x], p);
}

// The smallest and largest of n values.
void RowExtremes(const std::uint16_t* p, int n, std::uint16_t* low, std::uint16_t* high) {
    std::uint16_t lo = 0xFFFF, hi = 0;
    int x = 0;
#if defined(__SSE2__)
    if (n >= 8) {
        // Unsigned extremes through the signed 16-bit ones: flipping the top bit keeps order.
        const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
        __m128i vlo = _mm_set1_epi16(0x7FFF), vhi = _mm_set1_epi16(static_cast<short>(0x8000));
        __m128i vlo2 = vlo, vhi2 = vhi;
        for (; x + 16 <= n; x += 16) {
            const __m128i a = _mm_xor_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x)), bias);
            const __m128i b = _mm_xor_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x + 8)), bias);
            vlo = _mm_min_epi16(vlo, a);
            vhi = _mm_max_epi16(vhi, a);
            vlo2 = _mm_min_epi16(vlo2, b);
            vhi2 = _mm_max_epi16(vhi2, b);
        }
        for (; x + 8 <= n; x += 8) {
            const __m128i a = _mm_xor_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x)), bias);
            vlo = _mm_min_epi16(vlo, a);
            vhi = _mm_max_epi16(vhi, a);
        }
        vlo = _mm_min_epi16(vlo, vlo2);
        vhi = _mm_max_epi16(vhi, vhi2);
        alignas(16) std::int16_t l[8], h[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(l), vlo);
        _mm_store_si128(reinterpret_cast<__m128i*>(h), vhi);
        for (int i = 0; i < 8; ++i) {
            lo = std::min(lo, static_cast<std::uint16_t>(l[i] ^ 0x8000));
            hi = std::max(hi, static_cast<std::uint16_t>(h[i] ^ 0x8000));
        }
    }
#endif
    for (; x < n; ++x) {
        lo = std::min(lo, p[x]);
        hi = std::max(hi, p[x]);
    }
    *low = lo;
    *high = hi;
}

}  // namespace

void LimitLevelMapToBaseline(bool on) { g_baselineOnly.store(on); }

std::uint8_t MapLevel(std::uint16_t value, int bits, bool mapping, int minimum, int maximum) {
    const int shift = bits > 8 ? bits - 8 : 0;
    if (!mapping) return static_cast<std::uint8_t>((value >> shift) & 0xFF);
    // q = 2^bits / (maximum - minimum + 1) x (value - minimum), taken exactly: in 64-bit
    // integers no operand wraps and a product that is a whole level is not rounded below it.
    const std::int64_t range = std::int64_t{1} << bits;
    const std::int64_t top = range - 1;
    const std::int64_t divisor = std::int64_t{maximum} - minimum + 1;
    const std::int64_t offset = std::int64_t{value} - minimum;
    std::int64_t q = 0;
    if (divisor == 0) {
        // The zero divisor scales by 2^bits.
        q = offset > 0 ? top : 0;
    } else if (offset != 0 && (offset > 0) == (divisor > 0)) {
        const std::int64_t o = offset > 0 ? offset : -offset;
        const std::int64_t d = divisor > 0 ? divisor : -divisor;
        q = std::min(top, range * o / d);
    }
    return static_cast<std::uint8_t>((q >> shift) & 0xFF);
}

tagLEVEL_RANGE GetLevelRange(const std::uint16_t* values, int width, int height, int bits,
                             int mode, int manualMinimum, int manualMaximum, int roiFlag,
                             const tagLEVEL_RECT& roi) {
    tagLEVEL_RANGE range;
    const int full = (bits >= 1 && bits <= 16) ? (1 << bits) - 1 : 0xFFFF;
    if (mode == LEVEL_MANUAL) {
        range.minimum = manualMinimum;
        range.maximum = manualMaximum;
        return range;
    }
    if (mode != LEVEL_AUTO) {
        range.minimum = 0;
        range.maximum = full;
        return range;
    }
    int low = full;
    int high = 0;
    if (ValidFrame(values, width, height, bits)) {
        int left = 0, top = 0, right = width - 1, bottom = height - 1;
        if (roiFlag) {
            left = std::max(left, roi.left);
            top = std::max(top, roi.top);
            right = std::min(right, roi.right);
            bottom = std::min(bottom, roi.bottom);
        }
        for (int y = top; y <= bottom && left <= right; ++y) {
            std::uint16_t rowLow = 0xFFFF, rowHigh = 0;
            RowExtremes(values + static_cast<std::ptrdiff_t>(y) * width + left, right - left + 1,
                        &rowLow, &rowHigh);
            low = std::min<int>(low, rowLow);
            high = std::max<int>(high, rowHigh);
        }
    }
    range.minimum = low;
    range.maximum = high;
    return range;
}

bool MapLevels(const std::uint16_t* values, int width, int height, int bits, int mode,
               int manualMinimum, int manualMaximum, int roiFlag, const tagLEVEL_RECT& roi,
               std::uint8_t* rows, std::ptrdiff_t stride, tagLEVEL_RANGE* used) {
    if (!ValidFrame(values, width, height, bits) || rows == nullptr || stride < width)
        return false;
    const tagLEVEL_RANGE range =
        GetLevelRange(values, width, height, bits, mode, manualMinimum, manualMaximum, roiFlag, roi);
    if (used != nullptr) *used = range;
    return MapLevelsInRange(values, width, height, bits, mode, range, rows, stride);
}

bool MapLevelsInRange(const std::uint16_t* values, int width, int height, int bits, int mode,
                      const tagLEVEL_RANGE& range, std::uint8_t* rows, std::ptrdiff_t stride) {
    if (!ValidFrame(values, width, height, bits) || rows == nullptr || stride < width)
        return false;

    const int shift = bits > 8 ? bits - 8 : 0;
    if (mode != LEVEL_AUTO && mode != LEVEL_MANUAL) {
        for (int y = 0; y < height; ++y) {
            const std::uint16_t* src = values + static_cast<std::ptrdiff_t>(y) * width;
            std::uint8_t* dst = rows + static_cast<std::ptrdiff_t>(y) * stride;
            for (int x = 0; x < width; ++x)
                dst[x] = static_cast<std::uint8_t>((src[x] >> shift) & 0xFF);
        }
        return true;
    }

    const std::int64_t divisor = std::int64_t{range.maximum} - range.minimum + 1;
    if (range.minimum >= 0 && range.minimum <= 65535 && divisor >= 1 && divisor <= 65536) {
        const int levelShift = std::min(bits, 8);
        const std::int64_t levels = std::int64_t{1} << levelShift;
        const bool narrow = divisor <= levels;
        ScaleParams p;
        p.minimum = static_cast<std::uint16_t>(range.minimum);
        p.top = static_cast<std::uint16_t>(levels - 1);
        p.lastOffset = static_cast<std::uint16_t>(narrow ? divisor - 1 : 0);
        p.levelShift = levelShift;
        // Rounded up; d = 1 (narrow) only ever multiplies 0.
        const std::uint64_t scaled = narrow ? (std::uint64_t{1} << 32)
                                            : (static_cast<std::uint64_t>(levels) << 32);
        p.reciprocal = static_cast<std::uint32_t>(
            std::min<std::uint64_t>((scaled + static_cast<std::uint64_t>(divisor) - 1) /
                                        static_cast<std::uint64_t>(divisor),
                                    0xFFFFFFFFu));
        for (int y = 0; y < height; ++y) {
            const std::uint16_t* src = values + static_cast<std::ptrdiff_t>(y) * width;
            std::uint8_t* dst = rows + static_cast<std::ptrdiff_t>(y) * stride;
            if (narrow) ScaleRow<true>(src, dst, width, p);
            else ScaleRow<false>(src, dst, width, p);
        }
        return true;
    }

    // Other pairs (negative or inverted levels, spans past 16 bits): one table entry per
    // possible value.
    static thread_local std::uint8_t table[65536];
    BuildTable(table, bits, range.minimum, range.maximum);
    for (int y = 0; y < height; ++y) {
        const std::uint16_t* src = values + static_cast<std::ptrdiff_t>(y) * width;
        std::uint8_t* dst = rows + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) dst[x] = table[src[x]];
    }
    return true;
}
