// The level scale of 16-bit values to 8-bit levels, beside its plain reference.
//
// With L = 2^min(bits, 8) levels, the exact level of a value above the minimum is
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
#include <algorithm>
#include <cstdint>

#include "plat/cpu.h"
#include "plat/kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace plat::kern {

namespace {

template <bool Narrow>
inline std::uint8_t ScaleOne(std::uint16_t value, const LevelScale& p) {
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
inline __m128i ScaleEight(const std::uint16_t* src, const LevelScale& p) {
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
        _mm_cmpeq_epi16(_mm_subs_epu16(mid, _mm_xor_si128(low, ones)), _mm_setzero_si128()), ones);
    __m128i q = _mm_sub_epi16(high, carry);
    q = _mm_sub_epi16(q, _mm_subs_epu16(q, top));  // unsigned min with the top
    if constexpr (Narrow) q = _mm_or_si128(_mm_and_si128(inside, q), _mm_andnot_si128(inside, top));
    return q;
}
#endif

#if defined(__x86_64__) || defined(__i386__)
#define VORN_KERNELS_AVX2 1
// The same sixteen at a time.
template <bool Narrow>
__attribute__((target("avx2"))) inline __m256i ScaleSixteen(const std::uint16_t* src,
                                                            const LevelScale& p) {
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
__attribute__((target("avx2"))) int ScaleRowAvx2(const std::uint16_t* src, std::uint8_t* dst, int n,
                                                 const LevelScale& p) {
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

// GCC 12's own 512-bit intrinsics trip its uninitialised-value warning.
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Thirty-two at a time, the comparisons in lane masks; each level is narrowed to a byte.
template <bool Narrow>
__attribute__((target("avx2,avx512f,avx512bw"))) int ScaleRowAvx512(const std::uint16_t* src,
                                                                    std::uint8_t* dst, int n,
                                                                    const LevelScale& p) {
    const __m512i top = _mm512_set1_epi16(static_cast<short>(p.top));
    const __m512i minimum = _mm512_set1_epi16(static_cast<short>(p.minimum));
    const __m512i last = _mm512_set1_epi16(static_cast<short>(p.lastOffset));
    const __m128i shift = _mm_cvtsi32_si128(p.levelShift);
    const __m512i mh = _mm512_set1_epi16(static_cast<short>(p.reciprocal >> 16));
    const __m512i ml = _mm512_set1_epi16(static_cast<short>(p.reciprocal & 0xFFFF));
    const __m512i ones = _mm512_set1_epi16(-1);
    int x = 0;
    for (; x + 32 <= n; x += 32) {
        __m512i o = _mm512_subs_epu16(_mm512_loadu_si512(src + x), minimum);
        __mmask32 inside = ~__mmask32{0};
        if constexpr (Narrow) {
            inside = _mm512_cmple_epu16_mask(o, last);
            o = _mm512_sll_epi16(_mm512_min_epu16(o, last), shift);
        }
        // floor(o M / 2^32) as in the narrower paths: the high half of o Mh, plus the carry
        // of its low half and the high half of o Ml.
        const __m512i high = _mm512_mulhi_epu16(o, mh);
        const __m512i low = _mm512_mullo_epi16(o, mh);
        const __m512i mid = _mm512_mulhi_epu16(o, ml);
        const __mmask32 carry = _mm512_cmpgt_epu16_mask(mid, _mm512_xor_si512(low, ones));
        __m512i q = _mm512_min_epu16(_mm512_mask_sub_epi16(high, carry, high, ones), top);
        if constexpr (Narrow) q = _mm512_mask_blend_epi16(inside, top, q);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), _mm512_cvtepi16_epi8(q));
    }
    return x;
}
#pragma GCC diagnostic pop
#endif

template <bool Narrow>
void ScaleRow(const std::uint16_t* src, std::uint8_t* dst, int n, const LevelScale& p) {
    const VectorPath path = KernelPath();
    int x = 0;
#if defined(VORN_KERNELS_AVX2)
    if (path >= VectorPath::Avx512) x = ScaleRowAvx512<Narrow>(src, dst, n, p);
    if (path >= VectorPath::Avx2) x += ScaleRowAvx2<Narrow>(src + x, dst + x, n - x, p);
#endif
#if defined(__SSE2__)
    if (path >= VectorPath::Sse2) {
        for (; x + 16 <= n; x += 16) {
            const __m128i a = ScaleEight<Narrow>(src + x, p);
            const __m128i b = ScaleEight<Narrow>(src + x + 8, p);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(a, b));
        }
    }
#endif
    for (; x < n; ++x) dst[x] = ScaleOne<Narrow>(src[x], p);
}

}  // namespace

bool MakeLevelScale(int bits, int minimum, int maximum, LevelScale* scale) {
    const std::int64_t divisor = std::int64_t{maximum} - minimum + 1;
    if (scale == nullptr || bits < 1 || bits > 16 || minimum < 0 || minimum > 65535 ||
        divisor < 1 || divisor > 65536)
        return false;
    const int levelShift = std::min(bits, 8);
    const std::int64_t levels = std::int64_t{1} << levelShift;
    LevelScale p;
    p.narrow = divisor <= levels;
    p.minimum = static_cast<std::uint16_t>(minimum);
    p.top = static_cast<std::uint16_t>(levels - 1);
    p.lastOffset = static_cast<std::uint16_t>(p.narrow ? divisor - 1 : 0);
    p.levelShift = levelShift;
    p.span = static_cast<std::uint32_t>(divisor);
    // Rounded up; d = 1 (narrow) only ever multiplies 0.
    const std::uint64_t scaled =
        p.narrow ? (std::uint64_t{1} << 32) : (static_cast<std::uint64_t>(levels) << 32);
    p.reciprocal = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        (scaled + static_cast<std::uint64_t>(divisor) - 1) / static_cast<std::uint64_t>(divisor),
        0xFFFFFFFFu));
    *scale = p;
    return true;
}

void ScaleLevels16Plain(const std::uint16_t* src, std::uint8_t* dst, int n,
                        const LevelScale& scale) {
    const std::uint64_t levels = std::uint64_t{1} << scale.levelShift;
    for (int x = 0; x < n; ++x) {
        const std::uint64_t o = src[x] > scale.minimum ? src[x] - scale.minimum : 0u;
        dst[x] =
            static_cast<std::uint8_t>(std::min<std::uint64_t>(scale.top, levels * o / scale.span));
    }
}

void ScaleLevels16(const std::uint16_t* src, std::uint8_t* dst, int n, const LevelScale& scale) {
    if (scale.narrow) ScaleRow<true>(src, dst, n, scale);
    else ScaleRow<false>(src, dst, n, scale);
}

// ---- The fixed levels: the low byte of each value shifted right.

namespace {

#if defined(VORN_KERNELS_AVX2)
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Sixty-four at a time, each shifted value narrowed to its low byte; returns the values done.
__attribute__((target("avx2,avx512f,avx512bw"))) int ShiftRowAvx512(const std::uint16_t* src,
                                                                    std::uint8_t* dst, int n,
                                                                    int shift) {
    const __m128i count = _mm_cvtsi32_si128(shift);
    int x = 0;
    for (; x + 64 <= n; x += 64) {
        const __m512i a = _mm512_srl_epi16(_mm512_loadu_si512(src + x), count);
        const __m512i b = _mm512_srl_epi16(_mm512_loadu_si512(src + x + 32), count);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), _mm512_cvtepi16_epi8(a));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x + 32), _mm512_cvtepi16_epi8(b));
    }
    return x;
}
#pragma GCC diagnostic pop

// Thirty-two at a time: the shifted values' low bytes packed and put back in order.
__attribute__((target("avx2"))) int ShiftRowAvx2(const std::uint16_t* src, std::uint8_t* dst, int n,
                                                 int shift) {
    const __m128i count = _mm_cvtsi32_si128(shift);
    const __m256i low = _mm256_set1_epi16(0xFF);
    int x = 0;
    for (; x + 32 <= n; x += 32) {
        const __m256i a = _mm256_and_si256(
            _mm256_srl_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x)), count),
            low);
        const __m256i b = _mm256_and_si256(
            _mm256_srl_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x + 16)),
                             count),
            low);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
    }
    return x;
}
#endif

}  // namespace

void ShiftLevels16Plain(const std::uint16_t* src, std::uint8_t* dst, int n, int shift) {
    for (int x = 0; x < n; ++x) dst[x] = static_cast<std::uint8_t>((src[x] >> shift) & 0xFF);
}

void ShiftLevels16(const std::uint16_t* src, std::uint8_t* dst, int n, int shift) {
    const VectorPath path = KernelPath();
    int x = 0;
#if defined(VORN_KERNELS_AVX2)
    if (path >= VectorPath::Avx512) x = ShiftRowAvx512(src, dst, n, shift);
    if (path >= VectorPath::Avx2) x += ShiftRowAvx2(src + x, dst + x, n - x, shift);
#endif
#if defined(__SSE2__)
    if (path >= VectorPath::Sse2) {
        const __m128i count = _mm_cvtsi32_si128(shift);
        const __m128i low = _mm_set1_epi16(0xFF);
        for (; x + 16 <= n; x += 16) {
            const __m128i a = _mm_and_si128(
                _mm_srl_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x)), count),
                low);
            const __m128i b = _mm_and_si128(
                _mm_srl_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x + 8)),
                              count),
                low);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(a, b));
        }
    }
#endif
    for (; x < n; ++x) dst[x] = static_cast<std::uint8_t>((src[x] >> shift) & 0xFF);
}

}  // namespace plat::kern
