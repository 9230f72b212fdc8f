// Row sums, row extremes and per-pixel sums over frames, each beside its plain reference.
#include <algorithm>
#include <cstdint>

#include "plat/cpu.h"
#include "plat/kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace plat::kern {

namespace {

// A numeric comparison: VectorPath must rise from narrow to wide, or a step could run on a
// processor that lacks it.
bool Allows(VectorPath path) { return static_cast<int>(KernelPath()) >= static_cast<int>(path); }

// ---------------------------------------------------------------------------------------------
// Row sums

// Row sums a vector at a time work on s = v - 32768 (the top bit flipped): signed 16-bit
// extremes keep the order, the signed multiply-add gives pair sums of s and of s^2 (at most
// 2^31, read unsigned), and v = s + 32768, v^2 = s^2 + 65536 s + 2^30 restore the totals.
struct BiasedSums {
    // The extremes start at the wrong ends, so the first value replaces both.
    std::int32_t low = 0x7FFF;
    std::int32_t high = -0x8000;
    std::int64_t sum = 0;       // of s
    std::uint64_t squares = 0;  // of s^2
    // Values covered so far. 0 tells SumRow16 that no vector version has run, and otherwise it is
    // where the plain loop starts.
    int count = 0;
};

// The totals of a vector's lanes: `Lanes` 16-bit extremes, Lanes / 4 64-bit sums of each kind,
// over `steps` vectors.
template <int Lanes>
BiasedSums Combine(const std::int16_t* low, const std::int16_t* high, const std::int64_t* sums,
                   const std::uint64_t* squares, int steps) {
    // Which pixel a lane belonged to no longer matters here, so the vector loops are free to mix
    // lanes when they widen.
    BiasedSums r;
    for (int i = 0; i < Lanes; ++i) {
        r.low = std::min<std::int32_t>(r.low, low[i]);
        r.high = std::max<std::int32_t>(r.high, high[i]);
    }
    for (int i = 0; i < Lanes / 4; ++i) {
        r.sum += sums[i];
        r.squares += squares[i];
    }
    // Counts the values read, Lanes for each vector, not the vectors themselves.
    r.count = steps * Lanes;
    return r;
}

#if defined(__SSE2__)
BiasedSums SumBiasedSse2(const std::uint16_t* values, int steps, std::uint16_t mask) {
    // Only the top bit is set. The XOR with it equals subtracting 32768 in 16 bits: 0 becomes
    // -32768 and 40000 becomes 7232.
    const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i vmask = _mm_set1_epi16(static_cast<short>(mask));
    // Multiplying by ones and adding neighbours widens the signed 16-bit values into 32-bit pair
    // sums.
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i low32 = _mm_set1_epi64x(0xFFFFFFFF);
    // `bias` read as a signed value is -32768, the lowest, and so is the right start for the
    // maximum.
    __m128i vlo = _mm_set1_epi16(0x7FFF), vhi = bias;
    __m128i squares64 = _mm_setzero_si128(), sum64 = _mm_setzero_si128();
    for (int done = 0; done < steps;) {
        // 32-bit lanes take 32768 pair sums of at most 2^16 each.
        const int block = std::min(steps - done, 32768);
        // Starts afresh in every block. The lowest pair sum is -65536, and 32768 of those make
        // exactly -2^31, the last value a signed lane holds; one more step could overflow.
        __m128i sum32 = _mm_setzero_si128();
        for (int i = 0; i < block; ++i) {
            // The mask is applied before the bias. The other way round, it could clear the flipped
            // top bit.
            const __m128i v = _mm_and_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + 8 * (done + i))), vmask);
            const __m128i s = _mm_xor_si128(v, bias);
            vlo = _mm_min_epi16(vlo, s);
            vhi = _mm_max_epi16(vhi, s);
            sum32 = _mm_add_epi32(sum32, _mm_madd_epi16(s, ones));
            // Two values of -32768 give 2^31, which a signed lane shows as negative. The halves
            // are therefore widened with zeros and not with their sign.
            const __m128i pairs = _mm_madd_epi16(s, s);
            // The even 32-bit lanes are kept by the mask, and the odd ones are shifted down in the
            // next line. Squares go to 64 bits at every step, so they need no block limit.
            squares64 = _mm_add_epi64(squares64, _mm_and_si128(pairs, low32));
            squares64 = _mm_add_epi64(squares64, _mm_srli_epi64(pairs, 32));
        }
        done += block;
        // Signed 32-bit lanes to 64 bits.
        const __m128i sign = _mm_srai_epi32(sum32, 31);
        sum64 = _mm_add_epi64(
            sum64, _mm_add_epi64(_mm_unpacklo_epi32(sum32, sign), _mm_unpackhi_epi32(sum32, sign)));
    }
    // The aligned stores below need this alignment.
    alignas(16) std::int16_t l[8], h[8];
    alignas(16) std::int64_t s1[2];
    alignas(16) std::uint64_t s2[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(l), vlo);
    _mm_store_si128(reinterpret_cast<__m128i*>(h), vhi);
    _mm_store_si128(reinterpret_cast<__m128i*>(s1), sum64);
    _mm_store_si128(reinterpret_cast<__m128i*>(s2), squares64);
    return Combine<8>(l, h, s1, s2, steps);
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// Also switches on the AVX2 and AVX-512 calls in SumRow16, RowExtremes16 and AddColumns further
// down.
#define VORN_KERNELS_AVX2 1
// The steps of SumBiasedSse2 on sixteen values. It reads exactly 16 * steps of them, so the caller
// must pass n / 16 or less.
__attribute__((target("avx2"))) BiasedSums SumBiasedAvx2(const std::uint16_t* values, int steps,
                                                         std::uint16_t mask) {
    const __m256i bias = _mm256_set1_epi16(static_cast<short>(0x8000));
    const __m256i vmask = _mm256_set1_epi16(static_cast<short>(mask));
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i low32 = _mm256_set1_epi64x(0xFFFFFFFF);
    __m256i vlo = _mm256_set1_epi16(0x7FFF), vhi = bias;
    __m256i squares64 = _mm256_setzero_si256(), sum64 = _mm256_setzero_si256();
    for (int done = 0; done < steps;) {
        // The same limit as for eight values: it depends on the room in one 32-bit lane, not on
        // how many lanes there are.
        const int block = std::min(steps - done, 32768);
        __m256i sum32 = _mm256_setzero_si256();
        for (int i = 0; i < block; ++i) {
            const __m256i v = _mm256_and_si256(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + 16 * (done + i))),
                vmask);
            const __m256i s = _mm256_xor_si256(v, bias);
            vlo = _mm256_min_epi16(vlo, s);
            vhi = _mm256_max_epi16(vhi, s);
            sum32 = _mm256_add_epi32(sum32, _mm256_madd_epi16(s, ones));
            const __m256i pairs = _mm256_madd_epi16(s, s);
            // The two halves added first (each below 2^32): one add a step on the running sum.
            squares64 = _mm256_add_epi64(squares64, _mm256_add_epi64(_mm256_and_si256(pairs, low32),
                                                                     _mm256_srli_epi64(pairs, 32)));
        }
        done += block;
        const __m256i sign = _mm256_srai_epi32(sum32, 31);
        // The unpacking works within each 128-bit half and so changes the order of the sums, which
        // Combine's total does not notice.
        sum64 = _mm256_add_epi64(sum64, _mm256_add_epi64(_mm256_unpacklo_epi32(sum32, sign),
                                                         _mm256_unpackhi_epi32(sum32, sign)));
    }
    alignas(32) std::int16_t l[16], h[16];
    alignas(32) std::int64_t s1[4];
    alignas(32) std::uint64_t s2[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(l), vlo);
    _mm256_store_si256(reinterpret_cast<__m256i*>(h), vhi);
    _mm256_store_si256(reinterpret_cast<__m256i*>(s1), sum64);
    _mm256_store_si256(reinterpret_cast<__m256i*>(s2), squares64);
    return Combine<16>(l, h, s1, s2, steps);
}

// GCC 12's own 512-bit intrinsics trip its uninitialised-value warnings.
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"
// Thirty-two at a time; values of all 16 bits need no mask.
template <bool Masked>
__attribute__((target("avx2,avx512f,avx512bw"))) BiasedSums SumBiasedAvx512(
    const std::uint16_t* values, int steps, std::uint16_t mask) {
    const __m512i bias = _mm512_set1_epi16(static_cast<short>(0x8000));
    const __m512i vmask = _mm512_set1_epi16(static_cast<short>(mask));
    const __m512i ones = _mm512_set1_epi16(1);
    const __m512i low32 = _mm512_set1_epi64(0xFFFFFFFF);
    __m512i vlo = _mm512_set1_epi16(0x7FFF), vhi = bias;
    __m512i squares64 = _mm512_setzero_si512(), sum64 = _mm512_setzero_si512();
    for (int done = 0; done < steps;) {
        // A block now covers 32768 * 32 = 1048576 values, with the same bound for each lane.
        const int block = std::min(steps - done, 32768);
        __m512i sum32 = _mm512_setzero_si512();
        for (int i = 0; i < block; ++i) {
            __m512i v = _mm512_loadu_si512(values + 32 * (done + i));
            // Without Masked the parameter has no effect on the values. SumRow16 chooses that form
            // only for a mask of 0xFFFF, where the AND would change nothing.
            if constexpr (Masked) v = _mm512_and_si512(v, vmask);
            const __m512i s = _mm512_xor_si512(v, bias);
            vlo = _mm512_min_epi16(vlo, s);
            vhi = _mm512_max_epi16(vhi, s);
            sum32 = _mm512_add_epi32(sum32, _mm512_madd_epi16(s, ones));
            const __m512i pairs = _mm512_madd_epi16(s, s);
            // The two halves added first (each below 2^32): one add a step on the running sum.
            squares64 = _mm512_add_epi64(squares64, _mm512_add_epi64(_mm512_and_si512(pairs, low32),
                                                                     _mm512_srli_epi64(pairs, 32)));
        }
        done += block;
        const __m512i sign = _mm512_srai_epi32(sum32, 31);
        sum64 = _mm512_add_epi64(sum64, _mm512_add_epi64(_mm512_unpacklo_epi32(sum32, sign),
                                                         _mm512_unpackhi_epi32(sum32, sign)));
    }
    alignas(64) std::int16_t l[32], h[32];
    alignas(64) std::int64_t s1[8];
    alignas(64) std::uint64_t s2[8];
    _mm512_store_si512(l, vlo);
    _mm512_store_si512(h, vhi);
    _mm512_store_si512(s1, sum64);
    _mm512_store_si512(s2, squares64);
    // The fold of Combine with 32 extremes and eight sums of each kind.
    BiasedSums r;
    for (int i = 0; i < 32; ++i) {
        r.low = std::min<std::int32_t>(r.low, l[i]);
        r.high = std::max<std::int32_t>(r.high, h[i]);
    }
    for (int i = 0; i < 8; ++i) {
        r.sum += s1[i];
        r.squares += s2[i];
    }
    r.count = steps * 32;
    return r;
}

// The unsigned extremes of the first n / 64 x 64 values, into *lo and *hi; returns the values
// done.
__attribute__((target("avx2,avx512f,avx512bw"))) int ExtremesAvx512(const std::uint16_t* p, int n,
                                                                    std::uint16_t* lo,
                                                                    std::uint16_t* hi) {
    // All ones is 65535 read unsigned. Both starts give way to the first value, and below 64
    // values they leave *lo and *hi as they were.
    __m512i vlo = _mm512_set1_epi16(-1), vhi = _mm512_setzero_si512();
    // A second pair of registers takes the other 32 values of each step, so the two comparisons
    // need not wait for each other.
    __m512i vlo2 = vlo, vhi2 = vhi;
    int x = 0;
    for (; x + 64 <= n; x += 64) {
        const __m512i a = _mm512_loadu_si512(p + x);
        const __m512i b = _mm512_loadu_si512(p + x + 32);
        vlo = _mm512_min_epu16(vlo, a);
        vhi = _mm512_max_epu16(vhi, a);
        vlo2 = _mm512_min_epu16(vlo2, b);
        vhi2 = _mm512_max_epu16(vhi2, b);
    }
    // Folded in registers down to eight lanes, then the least of them in one step (the largest
    // as the least of the complements): a row is short, and a fold through memory one value at
    // a time, with a branch for each, costs as much as the row itself.
    vlo = _mm512_min_epu16(vlo, vlo2);
    vhi = _mm512_max_epu16(vhi, vhi2);
    // The shuffle brings the upper two 128-bit lanes down, so one minimum covers both halves. The
    // next fold does the same from 256 to 128 bits.
    const __m256i lo256 = _mm256_min_epu16(
        _mm512_castsi512_si256(vlo), _mm512_castsi512_si256(_mm512_shuffle_i64x2(vlo, vlo, 0xEE)));
    const __m256i hi256 = _mm256_max_epu16(
        _mm512_castsi512_si256(vhi), _mm512_castsi512_si256(_mm512_shuffle_i64x2(vhi, vhi, 0xEE)));
    const __m128i lo128 =
        _mm_min_epu16(_mm256_castsi256_si128(lo256), _mm256_extracti128_si256(lo256, 1));
    const __m128i hi128 =
        _mm_max_epu16(_mm256_castsi256_si128(hi256), _mm256_extracti128_si256(hi256, 1));
    // The instruction puts the least value in the low 16 bits and its position above them; the
    // cast drops the position.
    const auto least = static_cast<std::uint16_t>(_mm_cvtsi128_si32(_mm_minpos_epu16(lo128)));
    // For a largest value of 40000 the least complement is 25535, and 65535 - 25535 gives 40000
    // back. The position bits fall away in the cast here too.
    const auto most = static_cast<std::uint16_t>(
        0xFFFF - _mm_cvtsi128_si32(_mm_minpos_epu16(_mm_xor_si128(hi128, _mm_set1_epi16(-1)))));
    *lo = std::min(*lo, least);
    *hi = std::max(*hi, most);
    // A multiple of 64. The caller must still cover the values from x on.
    return x;
}
#pragma GCC diagnostic pop
#endif

// Extends the totals already in *r and does not reset them, so it can finish a row that a vector
// version began.
void AddPlain(const std::uint16_t* values, int from, int n, std::uint16_t mask, RowSums* r) {
    for (int x = from; x < n; ++x) {
        const std::uint32_t v = values[x] & mask;
        r->low = std::min(r->low, v);
        r->high = std::max(r->high, v);
        r->sum += v;
        // Widened before the product, which keeps the arithmetic in 64 bits along with the running
        // sum.
        r->squares += static_cast<std::uint64_t>(v) * v;
    }
}

}  // namespace

RowSums SumRow16Plain(const std::uint16_t* values, int n, std::uint16_t mask) {
    RowSums r;
    // A row of no values returns RowSums as its defaults leave it.
    AddPlain(values, 0, n, mask, &r);
    return r;
}

RowSums SumRow16(const std::uint16_t* values, int n, std::uint16_t mask) {
    // `count` is 0 until a vector version fills it, and each later test asks for that, so only one
    // of them runs.
    BiasedSums b;
#if defined(VORN_KERNELS_AVX2)
    if (Allows(VectorPath::Avx512) && n >= 32)
        b = mask == 0xFFFF ? SumBiasedAvx512<false>(values, n / 32, mask)
                           : SumBiasedAvx512<true>(values, n / 32, mask);
    // Also reached on an AVX-512 processor when the row is under 32 values: a row of 20 takes 16
    // here and 4 in the plain loop.
    if (b.count == 0 && Allows(VectorPath::Avx2) && n >= 16)
        b = SumBiasedAvx2(values, n / 16, mask);
#endif
#if defined(__SSE2__)
    if (b.count == 0 && n >= 8 && Allows(VectorPath::Sse2)) b = SumBiasedSse2(values, n / 8, mask);
#endif
    RowSums r;
    // Skipped when nothing was summed, since the starting extremes of BiasedSums stand for no
    // value.
    if (b.count > 0) {
        const std::uint64_t count = static_cast<std::uint64_t>(b.count);
        // Adding 32768 undoes the flipped bit, so -32768 returns to 0 and 32767 to 65535.
        r.low = static_cast<std::uint32_t>(b.low + 32768);
        r.high = static_cast<std::uint32_t>(b.high + 32768);
        // For the pair 0 and 65535 the biased sum is -1, and -1 + 2 * 32768 = 65535. A negative
        // sum wraps in the cast and the addition brings it back.
        r.sum = static_cast<std::uint64_t>(b.sum) + 32768u * count;
        // Exact modulo 2^64, and the true total fits.
        r.squares = b.squares + 65536u * static_cast<std::uint64_t>(b.sum) +
                    (std::uint64_t{1} << 30) * count;
    }
    // Takes the values the vectors left, or the whole row if count is 0. The extremes continue
    // from those restored above.
    AddPlain(values, b.count, n, mask, &r);
    return r;
}

// ---------------------------------------------------------------------------------------------
// Extremes of doubles

void ExtendExtremesF64Plain(const double* values, std::size_t n, double* low, double* high) {
    // *low and *high carry over from before the call, so several runs can be joined and an empty
    // one changes nothing. A NaN value compares false and is passed over.
    for (std::size_t i = 0; i < n; ++i) {
        *low = std::min(*low, values[i]);
        *high = std::max(*high, values[i]);
    }
}

void ExtendExtremesF64(const double* values, std::size_t n, double* low, double* high) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (n >= 8 && Allows(VectorPath::Sse2)) {
        // min_pd(v, m) is v < m ? v : m, as std::min(m, v); a NaN v keeps m. Four lanes of two.
        __m128d lo[4], hi[4];
        // Every lane starts from the caller's extremes, so the fold at the end cannot lose them.
        for (int k = 0; k < 4; ++k) {
            lo[k] = _mm_set1_pd(*low);
            hi[k] = _mm_set1_pd(*high);
        }
        for (; i + 8 <= n; i += 8) {
            // Register k takes values 2k and 2k + 1 of each eight. The four do not depend on each
            // other, so their comparisons can overlap.
            for (int k = 0; k < 4; ++k) {
                const __m128d v = _mm_loadu_pd(values + i + 2 * k);
                // The operand order matters: with the two exchanged, a NaN in the data would
                // replace the extreme and not be passed over.
                lo[k] = _mm_min_pd(v, lo[k]);
                hi[k] = _mm_max_pd(v, hi[k]);
            }
        }
        alignas(16) double l[8], h[8];
        for (int k = 0; k < 4; ++k) {
            _mm_store_pd(l + 2 * k, lo[k]);
            _mm_store_pd(h + 2 * k, hi[k]);
        }
        // Folds the eight lanes back through the same std::min and std::max as the plain loop.
        for (int k = 0; k < 8; ++k) {
            *low = std::min(*low, l[k]);
            *high = std::max(*high, h[k]);
        }
    }
#endif
    // Up to seven values after the vectors, or all of them when the vector part was not entered.
    ExtendExtremesF64Plain(values + i, n - i, low, high);
}

// ---------------------------------------------------------------------------------------------
// Row extremes

void RowExtremes16Plain(const std::uint16_t* p, int n, std::uint16_t* low, std::uint16_t* high) {
    // A row of no values reports 65535 and 0, a low above the high.
    std::uint16_t lo = 0xFFFF, hi = 0;
    for (int x = 0; x < n; ++x) {
        lo = std::min(lo, p[x]);
        hi = std::max(hi, p[x]);
    }
    *low = lo;
    *high = hi;
}

void RowExtremes16(const std::uint16_t* p, int n, std::uint16_t* low, std::uint16_t* high) {
    std::uint16_t lo = 0xFFFF, hi = 0;
    int x = 0;
#if defined(VORN_KERNELS_AVX2)
    // Does whole groups of 64 and raises x. What remains goes on to the eight-lane steps: a row of
    // 100 has 36 values left for them.
    if (n >= 64 && Allows(VectorPath::Avx512)) x = ExtremesAvx512(p, n, &lo, &hi);
#endif
#if defined(__SSE2__)
    // Measured from x, so a tail too short for one vector goes straight to the plain loop.
    if (n - x >= 8 && Allows(VectorPath::Sse2)) {
        // Unsigned extremes through the signed 16-bit ones: flipping the top bit keeps order.
        const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
        // The signed ends, 32767 and -32768, which are 65535 and 0 once the bit is flipped back.
        __m128i vlo = _mm_set1_epi16(0x7FFF), vhi = _mm_set1_epi16(static_cast<short>(0x8000));
        __m128i vlo2 = vlo, vhi2 = vhi;
        for (; x + 16 <= n; x += 16) {
            const __m128i a =
                _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x)), bias);
            const __m128i b =
                _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x + 8)), bias);
            vlo = _mm_min_epi16(vlo, a);
            vhi = _mm_max_epi16(vhi, a);
            vlo2 = _mm_min_epi16(vlo2, b);
            vhi2 = _mm_max_epi16(vhi2, b);
        }
        // Runs at most once, for a single vector left over from the pairs.
        for (; x + 8 <= n; x += 8) {
            const __m128i a =
                _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x)), bias);
            vlo = _mm_min_epi16(vlo, a);
            vhi = _mm_max_epi16(vhi, a);
        }
        // Joins the second pair, which still holds its starting values, and so changes nothing, if
        // no full sixteen was read.
        vlo = _mm_min_epi16(vlo, vlo2);
        vhi = _mm_max_epi16(vhi, vhi2);
        alignas(16) std::int16_t l[8], h[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(l), vlo);
        _mm_store_si128(reinterpret_cast<__m128i*>(h), vhi);
        for (int i = 0; i < 8; ++i) {
            // The XOR is done as an int and the cast keeps its low 16 bits: 7232 returns to 40000.
            // `lo` and `hi` may already hold the result of the 64-value steps and are extended.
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

// ---------------------------------------------------------------------------------------------
// Per-pixel sums over frames

namespace {

// Up to kGroup frames share one load and store of the accumulators of a vector step.
constexpr int kGroup = 8;

// The frames are read at first + k, but `dark` and all outputs at k, so those arrays begin at
// pixel `first`. Without Subtract neither `dark` nor `rawSum` is accessed.
template <bool Subtract>
void AddColumnsPlain(const std::uint16_t* const* frames, int count, std::size_t first,
                     std::size_t from, std::size_t len, const std::uint16_t* dark,
                     std::uint32_t* rawSum, std::uint32_t* darkSum, std::uint64_t* squares,
                     std::uint16_t* tmax, std::uint16_t* tmin) {
    for (int i = 0; i < count; ++i) {
        const std::uint16_t* frame = frames[i] + first;
        // `from` lets a vector version hand over the end of the range; the pixels before it are
        // left alone.
        for (std::size_t k = from; k < len; ++k) {
            const std::uint16_t raw = frame[k];
            std::uint16_t v = raw;
            if constexpr (Subtract) {
                v = raw > dark[k] ? static_cast<std::uint16_t>(raw - dark[k]) : 0;
                // The raw sum takes the value before the subtraction, so the clamp at 0 does not
                // affect it.
                rawSum[k] += raw;
            }
            // A 32-bit sum has room for 65537 frames of the full value 65535, which add up to
            // exactly 2^32 - 1.
            darkSum[k] += v;
            // The cast makes the product unsigned: 65535 squared is 4294836225, which fits 32
            // unsigned bits but not an int.
            squares[k] += static_cast<std::uint32_t>(v) * v;
            tmax[k] = std::max(tmax[k], v);
            tmin[k] = std::min(tmin[k], v);
        }
    }
}

#if defined(__SSE2__)
// Eight pixels per step; the squares from the low and high halves of the 16 x 16 bit products,
// widened into the 64-bit sums. Returns the pixels done.
template <bool Subtract>
std::size_t AddColumnsSse2(const std::uint16_t* const* group, int count, std::size_t first,
                           std::size_t len, const std::uint16_t* dark, std::uint32_t* rawSum,
                           std::uint32_t* darkSum, std::uint64_t* squares, std::uint16_t* tmax,
                           std::uint16_t* tmin) {
    // Whole eights only: for 21 pixels it is 16, and the last five go to the plain loop.
    const std::size_t vecLen = len / 8 * 8;
    const __m128i zero = _mm_setzero_si128();
    for (std::size_t k = 0; k < vecLen; k += 8) {
        __m128i* rsp = reinterpret_cast<__m128i*>(rawSum + k);
        __m128i* dsp = reinterpret_cast<__m128i*>(darkSum + k);
        __m128i* sqp = reinterpret_cast<__m128i*>(squares + k);
        __m128i* mxp = reinterpret_cast<__m128i*>(tmax + k);
        __m128i* mnp = reinterpret_cast<__m128i*>(tmin + k);
        __m128i rs0 = zero, rs1 = zero, d = zero;
        // Without Subtract the two pointers are formed but not read, and the raw sums stay out of
        // the loop.
        if constexpr (Subtract) {
            rs0 = _mm_loadu_si128(rsp);
            rs1 = _mm_loadu_si128(rsp + 1);
            d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dark + k));
        }
        __m128i ds0 = _mm_loadu_si128(dsp), ds1 = _mm_loadu_si128(dsp + 1);
        __m128i sq0 = _mm_loadu_si128(sqp), sq1 = _mm_loadu_si128(sqp + 1);
        __m128i sq2 = _mm_loadu_si128(sqp + 2), sq3 = _mm_loadu_si128(sqp + 3);
        __m128i mx = _mm_loadu_si128(mxp), mn = _mm_loadu_si128(mnp);
        // All frames of the group pass over the same eight pixels while the sums stay in
        // registers; memory is written once after the last frame.
        for (int i = 0; i < count; ++i) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group[i] + first + k));
            if constexpr (Subtract) {
                rs0 = _mm_add_epi32(rs0, _mm_unpacklo_epi16(v, zero));
                rs1 = _mm_add_epi32(rs1, _mm_unpackhi_epi16(v, zero));
                // Saturates at 0, as the plain comparison does. It must follow the two raw
                // additions above, which need the value before the subtraction.
                v = _mm_subs_epu16(v, d);
            }
            ds0 = _mm_add_epi32(ds0, _mm_unpacklo_epi16(v, zero));
            ds1 = _mm_add_epi32(ds1, _mm_unpackhi_epi16(v, zero));
            // The lower and upper 16 bits of each square, interleaved into 32 bits below. For 1000
            // they are 16960 and 15, and 15 * 65536 + 16960 = 1000000.
            const __m128i lo = _mm_mullo_epi16(v, v);
            const __m128i hi = _mm_mulhi_epu16(v, v);
            const __m128i p03 = _mm_unpacklo_epi16(lo, hi);
            const __m128i p47 = _mm_unpackhi_epi16(lo, hi);
            // Interleaving with zero widens without a sign, as a square may use the top bit. Each
            // register then holds two neighbouring pixels in order.
            sq0 = _mm_add_epi64(sq0, _mm_unpacklo_epi32(p03, zero));
            sq1 = _mm_add_epi64(sq1, _mm_unpackhi_epi32(p03, zero));
            sq2 = _mm_add_epi64(sq2, _mm_unpacklo_epi32(p47, zero));
            sq3 = _mm_add_epi64(sq3, _mm_unpackhi_epi32(p47, zero));
            // Unsigned 16-bit maximum and minimum by saturating arithmetic.
            mx = _mm_adds_epu16(_mm_subs_epu16(v, mx), mx);
            // With a minimum of 5, a value of 3 gives 5 - 2 = 3 and a value of 9 gives 5 - 0 = 5.
            mn = _mm_subs_epu16(mn, _mm_subs_epu16(mn, v));
        }
        if constexpr (Subtract) {
            _mm_storeu_si128(rsp, rs0);
            _mm_storeu_si128(rsp + 1, rs1);
        }
        _mm_storeu_si128(dsp, ds0);
        _mm_storeu_si128(dsp + 1, ds1);
        _mm_storeu_si128(sqp, sq0);
        _mm_storeu_si128(sqp + 1, sq1);
        _mm_storeu_si128(sqp + 2, sq2);
        _mm_storeu_si128(sqp + 3, sq3);
        _mm_storeu_si128(mxp, mx);
        _mm_storeu_si128(mnp, mn);
    }
    // The first pixel not added; AddColumns passes it on as the start of the plain loop.
    return vecLen;
}
#endif

#if defined(VORN_KERNELS_AVX2)
// The same sixteen pixels per step.
template <bool Subtract>
__attribute__((target("avx2"))) std::size_t AddColumnsAvx2(
    const std::uint16_t* const* group, int count, std::size_t first, std::size_t len,
    const std::uint16_t* dark, std::uint32_t* rawSum, std::uint32_t* darkSum,
    std::uint64_t* squares, std::uint16_t* tmax, std::uint16_t* tmin) {
    // Whole sixteens. Fewer than 16 pixels give 0, and AddColumns can then still try the SSE2
    // version.
    const std::size_t vecLen = len / 16 * 16;
    for (std::size_t k = 0; k < vecLen; k += 16) {
        __m256i* rsp = reinterpret_cast<__m256i*>(rawSum + k);
        __m256i* dsp = reinterpret_cast<__m256i*>(darkSum + k);
        __m256i* sqp = reinterpret_cast<__m256i*>(squares + k);
        __m256i* mxp = reinterpret_cast<__m256i*>(tmax + k);
        __m256i* mnp = reinterpret_cast<__m256i*>(tmin + k);
        __m256i rs0 = _mm256_setzero_si256(), rs1 = rs0, d = rs0;
        if constexpr (Subtract) {
            rs0 = _mm256_loadu_si256(rsp);
            rs1 = _mm256_loadu_si256(rsp + 1);
            d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dark + k));
        }
        __m256i ds0 = _mm256_loadu_si256(dsp), ds1 = _mm256_loadu_si256(dsp + 1);
        __m256i sq0 = _mm256_loadu_si256(sqp), sq1 = _mm256_loadu_si256(sqp + 1);
        __m256i sq2 = _mm256_loadu_si256(sqp + 2), sq3 = _mm256_loadu_si256(sqp + 3);
        __m256i mx = _mm256_loadu_si256(mxp), mn = _mm256_loadu_si256(mnp);
        for (int i = 0; i < count; ++i) {
            __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group[i] + first + k));
            if constexpr (Subtract) {
                // This widening keeps the pixels in order across the register, where unpacking
                // would work inside each 128-bit half and mix them.
                rs0 = _mm256_add_epi32(rs0, _mm256_cvtepu16_epi32(_mm256_castsi256_si128(v)));
                rs1 = _mm256_add_epi32(rs1, _mm256_cvtepu16_epi32(_mm256_extracti128_si256(v, 1)));
                v = _mm256_subs_epu16(v, d);
            }
            const __m256i w0 = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(v));
            const __m256i w1 = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(v, 1));
            ds0 = _mm256_add_epi32(ds0, w0);
            ds1 = _mm256_add_epi32(ds1, w1);
            // The low 32 bits are the entire square, as 65535 squared is still below 2^32.
            const __m256i q0 = _mm256_mullo_epi32(w0, w0);
            const __m256i q1 = _mm256_mullo_epi32(w1, w1);
            // Extended with zeros, because a square of 2^31 or more would look negative to a
            // signed conversion.
            sq0 = _mm256_add_epi64(sq0, _mm256_cvtepu32_epi64(_mm256_castsi256_si128(q0)));
            sq1 = _mm256_add_epi64(sq1, _mm256_cvtepu32_epi64(_mm256_extracti128_si256(q0, 1)));
            sq2 = _mm256_add_epi64(sq2, _mm256_cvtepu32_epi64(_mm256_castsi256_si128(q1)));
            sq3 = _mm256_add_epi64(sq3, _mm256_cvtepu32_epi64(_mm256_extracti128_si256(q1, 1)));
            mx = _mm256_max_epu16(mx, v);
            mn = _mm256_min_epu16(mn, v);
        }
        if constexpr (Subtract) {
            _mm256_storeu_si256(rsp, rs0);
            _mm256_storeu_si256(rsp + 1, rs1);
        }
        _mm256_storeu_si256(dsp, ds0);
        _mm256_storeu_si256(dsp + 1, ds1);
        _mm256_storeu_si256(sqp, sq0);
        _mm256_storeu_si256(sqp + 1, sq1);
        _mm256_storeu_si256(sqp + 2, sq2);
        _mm256_storeu_si256(sqp + 3, sq3);
        _mm256_storeu_si256(mxp, mx);
        _mm256_storeu_si256(mnp, mn);
    }
    return vecLen;
}
#endif

#if defined(VORN_KERNELS_AVX2)
// GCC 12's own 512-bit intrinsics trip its uninitialised-value warning.
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The four 128-bit lanes of four registers turned: lane j of register i becomes lane i of
// register j (its own inverse).
__attribute__((target("avx512f"), always_inline)) inline void TurnLanes(__m512i* a, __m512i* b,
                                                                        __m512i* c, __m512i* d) {
    // 0x88 takes lanes 0 and 2 of each operand and 0xDD lanes 1 and 3. ab0 is thus a0 a2 b0 b2,
    // and with cd0 it yields a0 b0 c0 d0 and then a2 b2 c2 d2.
    const __m512i ab0 = _mm512_shuffle_i64x2(*a, *b, 0x88),
                  ab1 = _mm512_shuffle_i64x2(*a, *b, 0xDD);
    const __m512i cd0 = _mm512_shuffle_i64x2(*c, *d, 0x88),
                  cd1 = _mm512_shuffle_i64x2(*c, *d, 0xDD);
    *a = _mm512_shuffle_i64x2(ab0, cd0, 0x88);
    *b = _mm512_shuffle_i64x2(ab1, cd1, 0x88);
    *c = _mm512_shuffle_i64x2(ab0, cd0, 0xDD);
    *d = _mm512_shuffle_i64x2(ab1, cd1, 0xDD);
}

// Thirty-two pixels per step. The frames' values widen by interleaving within 128-bit lanes,
// one instruction each, which leaves the pixels in the accumulator registers in an order of
// their own: the 32-bit sums hold pixels 8l + 0 .. 3 (and 8l + 4 .. 7) in lane l, the 64-bit
// squares pixels 8l + 2m, 8l + 2m + 1 in lane l of their m-th register. The accumulators are
// put into that order once when loaded and back when stored, not for every frame.
__attribute__((target("avx2,avx512f,avx512bw"), always_inline)) inline void LoadSums32(
    const std::uint32_t* p, __m512i* first, __m512i* second) {
    // m0 holds pixels 0 to 15. The even lanes of both give 0-3, 8-11, 16-19 and 24-27, and the odd
    // lanes give the rest, as the unpacking of the frames leaves them.
    const __m512i m0 = _mm512_loadu_si512(p), m1 = _mm512_loadu_si512(p + 16);
    *first = _mm512_shuffle_i64x2(m0, m1, 0x88);
    *second = _mm512_shuffle_i64x2(m0, m1, 0xDD);
}

__attribute__((target("avx2,avx512f,avx512bw"), always_inline)) inline void StoreSums32(
    std::uint32_t* p, __m512i first, __m512i second) {
    // Undoes LoadSums32: t0 collects pixels 0-3, 8-11, 4-7 and 12-15, and 0xD8 exchanges its two
    // middle lanes to put them in order.
    const __m512i t0 = _mm512_shuffle_i64x2(first, second, 0x44);
    const __m512i t1 = _mm512_shuffle_i64x2(first, second, 0xEE);
    _mm512_storeu_si512(p, _mm512_shuffle_i64x2(t0, t0, 0xD8));
    _mm512_storeu_si512(p + 16, _mm512_shuffle_i64x2(t1, t1, 0xD8));
}

template <bool Subtract>
__attribute__((target("avx2,avx512f,avx512bw"))) std::size_t AddColumnsAvx512(
    const std::uint16_t* const* group, int count, std::size_t first, std::size_t len,
    const std::uint16_t* dark, std::uint32_t* rawSum, std::uint32_t* darkSum,
    std::uint64_t* squares, std::uint16_t* tmax, std::uint16_t* tmin) {
    // Whole groups of 32. AddColumns offers the remainder to the AVX2 version first.
    const std::size_t vecLen = len / 32 * 32;
    const __m512i zero = _mm512_setzero_si512();
    for (std::size_t k = 0; k < vecLen; k += 32) {
        __m512i rs0 = zero, rs1 = zero, d = zero;
        if constexpr (Subtract) {
            // Raw and dark sums must both be loaded through LoadSums32, since both are fed by the
            // same interleaving.
            LoadSums32(rawSum + k, &rs0, &rs1);
            d = _mm512_loadu_si512(dark + k);
        }
        __m512i ds0, ds1;
        LoadSums32(darkSum + k, &ds0, &ds1);
        __m512i sq0 = _mm512_loadu_si512(squares + k), sq1 = _mm512_loadu_si512(squares + k + 8);
        __m512i sq2 = _mm512_loadu_si512(squares + k + 16);
        __m512i sq3 = _mm512_loadu_si512(squares + k + 24);
        // After the turn, sq0 holds pixels 0, 1, 8, 9, 16, 17, 24 and 25, the order in which the
        // squares of p0 arrive.
        TurnLanes(&sq0, &sq1, &sq2, &sq3);
        // The extremes stay 16 bits wide and are not interleaved, so they are loaded and stored in
        // plain pixel order.
        __m512i mx = _mm512_loadu_si512(tmax + k), mn = _mm512_loadu_si512(tmin + k);
        for (int i = 0; i < count; ++i) {
            __m512i v = _mm512_loadu_si512(group[i] + first + k);
            if constexpr (Subtract) {
                rs0 = _mm512_add_epi32(rs0, _mm512_unpacklo_epi16(v, zero));
                rs1 = _mm512_add_epi32(rs1, _mm512_unpackhi_epi16(v, zero));
                // Here too the subtraction comes after the raw sums, and the dark values are in
                // pixel order like v.
                v = _mm512_subs_epu16(v, d);
            }
            ds0 = _mm512_add_epi32(ds0, _mm512_unpacklo_epi16(v, zero));
            ds1 = _mm512_add_epi32(ds1, _mm512_unpackhi_epi16(v, zero));
            const __m512i lo = _mm512_mullo_epi16(v, v);
            const __m512i hi = _mm512_mulhi_epu16(v, v);
            const __m512i p0 = _mm512_unpacklo_epi16(lo, hi);  // in ds0's order
            const __m512i p1 = _mm512_unpackhi_epi16(lo, hi);  // in ds1's order
            sq0 = _mm512_add_epi64(sq0, _mm512_unpacklo_epi32(p0, zero));
            sq1 = _mm512_add_epi64(sq1, _mm512_unpackhi_epi32(p0, zero));
            sq2 = _mm512_add_epi64(sq2, _mm512_unpacklo_epi32(p1, zero));
            sq3 = _mm512_add_epi64(sq3, _mm512_unpackhi_epi32(p1, zero));
            mx = _mm512_max_epu16(mx, v);
            mn = _mm512_min_epu16(mn, v);
        }
        // The sums must go back through StoreSums32; a direct store would put them on the wrong
        // pixels.
        if constexpr (Subtract) StoreSums32(rawSum + k, rs0, rs1);
        StoreSums32(darkSum + k, ds0, ds1);
        // The same call as after loading restores pixel order, as the turn is its own inverse.
        TurnLanes(&sq0, &sq1, &sq2, &sq3);
        _mm512_storeu_si512(squares + k, sq0);
        _mm512_storeu_si512(squares + k + 8, sq1);
        _mm512_storeu_si512(squares + k + 16, sq2);
        _mm512_storeu_si512(squares + k + 24, sq3);
        _mm512_storeu_si512(tmax + k, mx);
        _mm512_storeu_si512(tmin + k, mn);
    }
    return vecLen;
}
#pragma GCC diagnostic pop
#endif

template <bool Subtract>
void AddColumns(const std::uint16_t* const* frames, int count, std::size_t first, std::size_t len,
                const std::uint16_t* dark, std::uint32_t* rawSum, std::uint32_t* darkSum,
                std::uint64_t* squares, std::uint16_t* tmax, std::uint16_t* tmin) {
    // Asked once, so every group of this call takes the same path.
    const VectorPath path = KernelPath();
    // Twenty frames go as groups of 8, 8 and 4. The outputs carry the totals from group to group.
    for (int g = 0; g < count; g += kGroup) {
        const int n = std::min(kGroup, count - g);
        const std::uint16_t* const* group = frames + g;
        // Starts at 0 for every group, since each one covers the entire range of pixels again.
        std::size_t done = 0;
#if defined(VORN_KERNELS_AVX2)
        if (path >= VectorPath::Avx512)
            done = AddColumnsAvx512<Subtract>(group, n, first, len, dark, rawSum, darkSum, squares,
                                              tmax, tmin);
        // The first offset and the output pointers advance by `done`, so both versions add to
        // separate pixels: of 60, AVX-512 takes 32, AVX2 16 and the plain loop 12. Without
        // Subtract, `dark` and `rawSum` may be null and are not advanced.
        if (path >= VectorPath::Avx2)  // what the wider steps left
            done += AddColumnsAvx2<Subtract>(group, n, first + done, len - done,
                                             Subtract ? dark + done : dark,
                                             Subtract ? rawSum + done : rawSum, darkSum + done,
                                             squares + done, tmax + done, tmin + done);
#endif
#if defined(__SSE2__)
        // Only when nothing wider took a pixel. A range of 10 on an AVX2 processor does 8 here and
        // 2 in the plain loop.
        if (done == 0 && path >= VectorPath::Sse2)
            done = AddColumnsSse2<Subtract>(group, n, first, len, dark, rawSum, darkSum, squares,
                                            tmax, tmin);
#endif
        // `done` is the first pixel left and `len` the end of the range, so no pixel is added
        // twice or missed.
        AddColumnsPlain<Subtract>(group, n, first, done, len, dark, rawSum, darkSum, squares, tmax,
                                  tmin);
    }
}

}  // namespace

void AccumulateColumns16Plain(const std::uint16_t* const* frames, int count, std::size_t first,
                              std::size_t len, const std::uint16_t* dark, std::uint32_t* rawSum,
                              std::uint32_t* darkSum, std::uint64_t* squares,
                              std::uint16_t* maximum, std::uint16_t* minimum) {
    // Adds to what the arrays already hold, so before the first call the sums must be 0, `maximum`
    // 0 and `minimum` 65535. With no dark row, `rawSum` is left as it is.
    if (dark != nullptr)
        AddColumnsPlain<true>(frames, count, first, 0, len, dark, rawSum, darkSum, squares, maximum,
                              minimum);
    else
        AddColumnsPlain<false>(frames, count, first, 0, len, dark, rawSum, darkSum, squares,
                               maximum, minimum);
}

void AccumulateColumns16(const std::uint16_t* const* frames, int count, std::size_t first,
                         std::size_t len, const std::uint16_t* dark, std::uint32_t* rawSum,
                         std::uint32_t* darkSum, std::uint64_t* squares, std::uint16_t* maximum,
                         std::uint16_t* minimum) {
    // The test for a dark row is made once here and fixed as a template argument, so the loops
    // over pixels do not repeat it.
    if (dark != nullptr)
        AddColumns<true>(frames, count, first, len, dark, rawSum, darkSum, squares, maximum,
                         minimum);
    else
        AddColumns<false>(frames, count, first, len, dark, rawSum, darkSum, squares, maximum,
                          minimum);
}

}  // namespace plat::kern
