// Rows of 16-bit values masked and less a dark row, written forwards or backwards, beside their
// plain reference.
#include <algorithm>
#include <cstdint>

#include "plat/cpu.h"
#include "plat/kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace plat::kern {

namespace {

// Relies on VectorPath being ordered from narrow to wide, so that a wider path also permits the
// narrower steps.
bool Allows(VectorPath path) { return static_cast<int>(KernelPath()) >= static_cast<int>(path); }

// Values from .. n - 1, one at a time.
template <bool Backward>
void MaskTail(const std::uint16_t* src, const std::uint16_t* dark, int from, int n,
              std::uint16_t mask, std::uint16_t* dst) {
    // Starts where a vector loop stopped, and does nothing when `from` equals n.
    for (int k = from; k < n; ++k) {
        // The mask comes before the subtraction: 0x1234 under 0x0FFF is 564, and less a dark value
        // of 500 it is 64. The dark value itself is not masked.
        std::uint16_t v = static_cast<std::uint16_t>(src[k] & mask);
        // Held at 0 where the dark value is larger, since an unsigned difference would wrap: 100
        // less 120 gives 0. A null `dark` leaves the masked value as it is.
        if (dark != nullptr) v = v > dark[k] ? static_cast<std::uint16_t>(v - dark[k]) : 0;
        // Backwards, dst is the place of the first value and the row runs down to dst[-(n - 1)].
        if constexpr (Backward) dst[-k] = v;
        else dst[k] = v;
    }
}

#if defined(__SSE2__)
// Eight at a time; returns the values done.
template <bool Backward>
int MaskSse2(const std::uint16_t* src, const std::uint16_t* dark, int n, std::uint16_t mask,
             std::uint16_t* dst) {
    const __m128i m = _mm_set1_epi16(static_cast<short>(mask));
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k)), m);
        if (dark != nullptr)
            v = _mm_subs_epu16(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(dark + k)));
        if constexpr (Backward) {
            // Reverses the four pairs, then swaps inside each pair: 0 1 2 3 4 5 6 7 becomes 6 7 4
            // 5 2 3 0 1 and then 7 6 5 4 3 2 1 0.
            v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
            v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)),
                                    _MM_SHUFFLE(2, 3, 0, 1));
            // Value k + 7 goes to the lowest address, so the store begins seven places below dst -
            // k.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst - k - 7), v);
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), v);
        }
    }
    return k;
}
#endif

#if defined(__x86_64__) || defined(__i386__)
#define VORN_KERNELS_AVX2 1
template <bool Backward>
__attribute__((target("avx2"))) int MaskAvx2(const std::uint16_t* src, const std::uint16_t* dark,
                                             int n, std::uint16_t mask, std::uint16_t* dst) {
    const __m256i m = _mm256_set1_epi16(static_cast<short>(mask));
    // Each 128-bit lane's eight values reversed; the lanes are swapped after.
    const __m256i reverse = _mm256_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1,
                                             14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
    int k = 0;
    for (; k + 16 <= n; k += 16) {
        __m256i v =
            _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + k)), m);
        if (dark != nullptr)
            v = _mm256_subs_epu16(v,
                                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dark + k)));
        if constexpr (Backward) {
            // The byte shuffle cannot cross the middle of the register, so this permutation
            // exchanges the two halves to complete the reversal.
            v = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, reverse), _MM_SHUFFLE(1, 0, 3, 2));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst - k - 15), v);
        } else {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k), v);
        }
    }
    return k;
}

// Thirty-two at a time, the last few under a lane mask: all n values.
template <bool Backward>
__attribute__((target("avx512f,avx512bw"))) void MaskAvx512(const std::uint16_t* src,
                                                            const std::uint16_t* dark, int n,
                                                            std::uint16_t mask,
                                                            std::uint16_t* dst) {
    const __m512i m = _mm512_set1_epi16(static_cast<short>(mask));
    alignas(64) std::uint16_t order[32];
    // Lane i takes lane 31 - i. This permutation works across the whole register, so one step
    // reverses it.
    for (int i = 0; i < 32; ++i) order[i] = static_cast<std::uint16_t>(31 - i);
    const __m512i reverse = _mm512_load_si512(order);
    int k = 0;
    for (; k + 32 <= n; k += 32) {
        __m512i v = _mm512_and_si512(_mm512_loadu_si512(src + k), m);
        if (dark != nullptr) v = _mm512_subs_epu16(v, _mm512_loadu_si512(dark + k));
        if constexpr (Backward)
            _mm512_storeu_si512(dst - k - 31, _mm512_permutexvar_epi16(reverse, v));
        else _mm512_storeu_si512(dst + k, v);
    }
    // Past this point `left` is 1 to 31, so the shift that builds the lane mask stays below its 32
    // bits.
    if (k == n) return;
    const int left = n - k;
    const __mmask32 lanes = (__mmask32{1} << left) - 1;
    // Lanes beyond n are not read, so the row needs no padding behind it.
    __m512i v = _mm512_and_si512(_mm512_maskz_loadu_epi16(lanes, src + k), m);
    if (dark != nullptr) v = _mm512_subs_epu16(v, _mm512_maskz_loadu_epi16(lanes, dark + k));
    // With five values left, lanes 0x1F move to 0xF8000000, the top five, and fill dst - k - 4 to
    // dst - k. Nothing below them is written.
    if constexpr (Backward) {
        // Lane i goes to dst[-k - 31 + (31 - i)]: reversed, the used lanes are the top ones.
        _mm512_mask_storeu_epi16(dst - k - 31, static_cast<__mmask32>(lanes << (32 - left)),
                                 _mm512_permutexvar_epi16(reverse, v));
    } else {
        _mm512_mask_storeu_epi16(dst + k, lanes, v);
    }
}
#endif

template <bool Backward>
void Mask(const std::uint16_t* src, const std::uint16_t* dark, int n, std::uint16_t mask,
          std::uint16_t* dst) {
    int k = 0;
#if defined(VORN_KERNELS_AVX2)
    // Returns at once, because the AVX-512 version finishes its own tail.
    if (Allows(VectorPath::Avx512)) return MaskAvx512<Backward>(src, dark, n, mask, dst);
    if (Allows(VectorPath::Avx2)) k = MaskAvx2<Backward>(src, dark, n, mask, dst);
#endif
#if defined(__SSE2__)
    // k is also 0 when the row was too short for AVX2: of 12 values, eight are done here and four
    // in MaskTail.
    if (k == 0 && Allows(VectorPath::Sse2)) k = MaskSse2<Backward>(src, dark, n, mask, dst);
#endif
    MaskTail<Backward>(src, dark, k, n, mask, dst);
}

}  // namespace

void MaskRow16Plain(const std::uint16_t* src, const std::uint16_t* dark, int n, std::uint16_t mask,
                    std::uint16_t* dst, bool backward) {
    // The direction is a template argument, so the loops hold no test of it for each value.
    if (backward) MaskTail<true>(src, dark, 0, n, mask, dst);
    else MaskTail<false>(src, dark, 0, n, mask, dst);
}

void MaskRow16(const std::uint16_t* src, const std::uint16_t* dark, int n, std::uint16_t mask,
               std::uint16_t* dst, bool backward) {
    if (backward) Mask<true>(src, dark, n, mask, dst);
    else Mask<false>(src, dark, n, mask, dst);
}

}  // namespace plat::kern
