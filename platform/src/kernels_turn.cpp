// Turns of 8- and 16-bit blocks (rows become columns), beside their plain references.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "plat/cpu.h"
#include "plat/kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace plat::kern {

namespace {

// Rows fromRow .. rows - 1 of columns j0 .. j1 - 1, one element at a time.
template <class T>
void TurnTail(const T* src, std::ptrdiff_t srcStride, int fromRow, int rows, int j0, int j1, T* dst,
              std::ptrdiff_t dstStride) {
    for (int i = fromRow; i < rows; ++i)
        for (int j = j0; j < j1; ++j) dst[j * dstStride + i] = src[i * srcStride + j];
}

#if defined(__SSE2__)
// One 16 x 16 byte block (row i at src + i x srcStride) turned by four rounds of interleaves.
inline void TurnBlockSse2(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst,
                          std::ptrdiff_t dstStride) {
    __m128i r[16], a[16], b[16], c[16];
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i)
        r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * srcStride));
        // a[2g + h]: rows 2g and 2g + 1 interleaved, columns 8h .. 8h + 7.
#pragma GCC unroll 8
    for (int g = 0; g < 8; ++g) {
        a[2 * g] = _mm_unpacklo_epi8(r[2 * g], r[2 * g + 1]);
        a[2 * g + 1] = _mm_unpackhi_epi8(r[2 * g], r[2 * g + 1]);
    }
    // b[4q + 2t + h]: rows 4q .. 4q + 3 of columns 8t + 4h .. 8t + 4h + 3.
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q)
#pragma GCC unroll 2
        for (int t = 0; t < 2; ++t) {
            b[4 * q + 2 * t] = _mm_unpacklo_epi16(a[4 * q + t], a[4 * q + 2 + t]);
            b[4 * q + 2 * t + 1] = _mm_unpackhi_epi16(a[4 * q + t], a[4 * q + 2 + t]);
        }
        // c[8o + 2t + h]: rows 8o .. 8o + 7 of columns 4t + 2h and 4t + 2h + 1.
#pragma GCC unroll 2
    for (int o = 0; o < 2; ++o)
#pragma GCC unroll 4
        for (int t = 0; t < 4; ++t) {
            c[8 * o + 2 * t] = _mm_unpacklo_epi32(b[8 * o + t], b[8 * o + 4 + t]);
            c[8 * o + 2 * t + 1] = _mm_unpackhi_epi32(b[8 * o + t], b[8 * o + 4 + t]);
        }
#pragma GCC unroll 8
    for (int t = 0; t < 8; ++t) {
        std::uint8_t* out = dst + 2 * t * dstStride;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi64(c[t], c[8 + t]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + dstStride),
                         _mm_unpackhi_epi64(c[t], c[8 + t]));
    }
}

// One 8 x 8 block of 16-bit values turned by three rounds of interleaves.
inline void TurnBlock16Sse2(const std::uint16_t* src, std::ptrdiff_t srcStride, std::uint16_t* dst,
                            std::ptrdiff_t dstStride) {
    const auto load = [&](int i) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * srcStride));
    };
    const __m128i a0 = load(0), a1 = load(1), a2 = load(2), a3 = load(3);
    const __m128i a4 = load(4), a5 = load(5), a6 = load(6), a7 = load(7);
    const __m128i t0 = _mm_unpacklo_epi16(a0, a1), t1 = _mm_unpackhi_epi16(a0, a1);
    const __m128i t2 = _mm_unpacklo_epi16(a2, a3), t3 = _mm_unpackhi_epi16(a2, a3);
    const __m128i t4 = _mm_unpacklo_epi16(a4, a5), t5 = _mm_unpackhi_epi16(a4, a5);
    const __m128i t6 = _mm_unpacklo_epi16(a6, a7), t7 = _mm_unpackhi_epi16(a6, a7);
    const __m128i u0 = _mm_unpacklo_epi32(t0, t2), u1 = _mm_unpackhi_epi32(t0, t2);
    const __m128i u2 = _mm_unpacklo_epi32(t1, t3), u3 = _mm_unpackhi_epi32(t1, t3);
    const __m128i u4 = _mm_unpacklo_epi32(t4, t6), u5 = _mm_unpackhi_epi32(t4, t6);
    const __m128i u6 = _mm_unpacklo_epi32(t5, t7), u7 = _mm_unpackhi_epi32(t5, t7);
    const __m128i b[8] = {_mm_unpacklo_epi64(u0, u4), _mm_unpackhi_epi64(u0, u4),
                          _mm_unpacklo_epi64(u1, u5), _mm_unpackhi_epi64(u1, u5),
                          _mm_unpacklo_epi64(u2, u6), _mm_unpackhi_epi64(u2, u6),
                          _mm_unpacklo_epi64(u3, u7), _mm_unpackhi_epi64(u3, u7)};
    for (int k = 0; k < 8; ++k)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + dstStride * k), b[k]);
}
#endif

#if defined(__x86_64__) || defined(__i386__)
#define VORN_KERNELS_VBMI 1
// GCC 12's own 512-bit extract intrinsics trip its uninitialised-value warning.
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Four rows of 16 bytes from p on (the rows s apart), one row a 128-bit lane. The upper rows
// come in as masked broadcasts, which the load unit serves, where inserts would take the
// shuffle unit that the turn itself keeps busy.
__attribute__((target("avx512f"), always_inline)) inline __m512i Rows4(const std::uint8_t* p,
                                                                       std::ptrdiff_t s) {
    const auto row = [](const std::uint8_t* q) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    };
    __m512i v = _mm512_castsi128_si512(row(p));
    v = _mm512_mask_broadcast_i32x4(v, 0x00F0, row(p + s));
    v = _mm512_mask_broadcast_i32x4(v, 0x0F00, row(p + 2 * s));
    return _mm512_mask_broadcast_i32x4(v, 0xF000, row(p + s + 2 * s));
}

// A pointer and a stride the compiler must take as new on every pass of a loop: else it keeps
// one pointer a row for every row a loop reads or writes (dozens), which do not fit the
// registers and are loaded, stepped and stored on every pass.
template <class T>
__attribute__((always_inline)) inline void Opaque(T*& p, std::ptrdiff_t& s) {
    asm("" : "+r"(p), "+r"(s));
}

// Permute indices of the byte turn: 0 .. 63 pick from the first register, 64 .. 127 from the
// second.
struct VbmiTurnIndices {
    __m512i gatherLeft, gatherRight, spreadFirst, spreadSecond;
};

// One 16 x 16 block in four 512-bit registers of four rows each, turned by two rounds of
// two-register byte permutes (AVX-512 VBMI), eight permutes a block where the interleaves take
// 64: the first round gathers the left and the right eight columns of eight rows column by
// column (byte 8c + r), the second takes four columns of all sixteen rows (byte 16m + i) from
// the upper and the lower eight rows' gathers. out[k] holds turned rows 4k .. 4k + 3, one a
// 128-bit lane.
__attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline void TurnBlockVbmi(
    const std::uint8_t* p, std::ptrdiff_t s, const VbmiTurnIndices& x, __m512i out[4]) {
    const __m512i a = Rows4(p, s);
    const __m512i b = Rows4(p + 4 * s, s);
    const __m512i c = Rows4(p + 8 * s, s);
    const __m512i d = Rows4(p + 12 * s, s);
    const __m512i upperLeft = _mm512_permutex2var_epi8(a, x.gatherLeft, b);
    const __m512i upperRight = _mm512_permutex2var_epi8(a, x.gatherRight, b);
    const __m512i lowerLeft = _mm512_permutex2var_epi8(c, x.gatherLeft, d);
    const __m512i lowerRight = _mm512_permutex2var_epi8(c, x.gatherRight, d);
    out[0] = _mm512_permutex2var_epi8(upperLeft, x.spreadFirst, lowerLeft);
    out[1] = _mm512_permutex2var_epi8(upperLeft, x.spreadSecond, lowerLeft);
    out[2] = _mm512_permutex2var_epi8(upperRight, x.spreadFirst, lowerRight);
    out[3] = _mm512_permutex2var_epi8(upperRight, x.spreadSecond, lowerRight);
}

// 16 x 16 blocks turned as above. With `stream`, four blocks down the rows at a time make one
// whole line (64 bytes) of each of their sixteen destination rows, written past the caches
// where it starts on a line. Returns the columns done.
__attribute__((target("avx2,avx512f,avx512bw,avx512vbmi"))) int TurnBlocksVbmi(
    const std::uint8_t* src, std::ptrdiff_t srcStride, int rows, int cols, std::uint8_t* dst,
    std::ptrdiff_t dstStride, bool stream) {
    alignas(64) std::uint8_t gather[2][64], spread[2][64];
    for (int h = 0; h < 2; ++h)
        for (int c = 0; c < 8; ++c)
            for (int r = 0; r < 8; ++r)
                gather[h][8 * c + r] =
                    static_cast<std::uint8_t>((r < 4 ? 0 : 64) + 16 * (r % 4) + 8 * h + c);
    for (int h = 0; h < 2; ++h)
        for (int m = 0; m < 4; ++m)
            for (int i = 0; i < 16; ++i)
                spread[h][16 * m + i] =
                    static_cast<std::uint8_t>((i < 8 ? 0 : 64) + 8 * (4 * h + m) + i % 8);
    const VbmiTurnIndices x{_mm512_load_si512(gather[0]), _mm512_load_si512(gather[1]),
                            _mm512_load_si512(spread[0]), _mm512_load_si512(spread[1])};
    const int rows16 = rows / 16 * 16;
    int j0 = 0;
    // Column blocks outside: a band's bytes of one destination row are written together.
    for (; j0 + 16 <= cols; j0 += 16) {
        int i0 = 0;
        for (; stream && i0 + 64 <= rows16; i0 += 64) {
            const std::uint8_t* p = src + i0 * srcStride + j0;
            std::ptrdiff_t s = srcStride;
            Opaque(p, s);
            std::uint8_t* q = dst + j0 * dstStride + i0;
            std::ptrdiff_t t = dstStride;
            Opaque(q, t);
            __m512i out[4][4];
#pragma GCC unroll 4
            for (int b = 0; b < 4; ++b) TurnBlockVbmi(p + 16 * b * s, s, x, out[b]);
                // Lane l of the four blocks' out[k]: destination row 4k + l, 64 bytes on.
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) {
                const __m512i ab0 = _mm512_shuffle_i64x2(out[0][k], out[1][k], 0x88);
                const __m512i ab1 = _mm512_shuffle_i64x2(out[0][k], out[1][k], 0xDD);
                const __m512i cd0 = _mm512_shuffle_i64x2(out[2][k], out[3][k], 0x88);
                const __m512i cd1 = _mm512_shuffle_i64x2(out[2][k], out[3][k], 0xDD);
                const __m512i line[4] = {
                    _mm512_shuffle_i64x2(ab0, cd0, 0x88), _mm512_shuffle_i64x2(ab1, cd1, 0x88),
                    _mm512_shuffle_i64x2(ab0, cd0, 0xDD), _mm512_shuffle_i64x2(ab1, cd1, 0xDD)};
#pragma GCC unroll 4
                for (int l = 0; l < 4; ++l) {
                    std::uint8_t* r = q + (4 * k + l) * t;
                    if (reinterpret_cast<std::uintptr_t>(r) % 64 == 0)
                        _mm512_stream_si512(reinterpret_cast<__m512i*>(r), line[l]);
                    else _mm512_storeu_si512(r, line[l]);
                }
            }
        }
        for (; i0 < rows16; i0 += 16) {
            const std::uint8_t* p = src + i0 * srcStride + j0;
            std::ptrdiff_t s = srcStride;
            Opaque(p, s);
            std::uint8_t* q = dst + j0 * dstStride + i0;
            std::ptrdiff_t t = dstStride;
            Opaque(q, t);
            __m512i out[4];
            TurnBlockVbmi(p, s, x, out);
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) {
                std::uint8_t* r = q + 4 * k * t;
                const __m256i low = _mm512_castsi512_si256(out[k]);
                const __m256i high = _mm512_extracti64x4_epi64(out[k], 1);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(r), _mm256_castsi256_si128(low));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(r + t),
                                 _mm256_extracti128_si256(low, 1));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(r + 2 * t),
                                 _mm256_castsi256_si128(high));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(r + t + 2 * t),
                                 _mm256_extracti128_si256(high, 1));
            }
        }
        TurnTail(src, srcStride, rows16, rows, j0, j0 + 16, dst, dstStride);
    }
    if (stream) _mm_sfence();
    return j0;
}

// The lines of `n` rows (s apart) from p on, fetched into the second-level cache ahead of their
// use. A turn reads one line of each of dozens of rows a block, and with the rows a power of two
// of lines apart those lines share one set of the first-level cache: the processor's own
// prefetchers cannot follow that many rows, and lines fetched into the first level push out one
// another before they are read.
__attribute__((always_inline)) inline void PrefetchRows(const std::uint16_t* p, std::ptrdiff_t s,
                                                        int n) {
    for (int i = 0; i < n; ++i) _mm_prefetch(reinterpret_cast<const char*>(p + i * s), _MM_HINT_T1);
}

// One 32 x 32 block: its 32 rows (masked, less the dark rows) in 32 registers, turned by five
// rounds of interleaves (16-, 32- and 64-bit within the 128-bit lanes, then the lanes across
// registers), so that each destination row takes one whole line (64 bytes). A block of nr rows
// and nc columns loads and stores under lane masks.
__attribute__((target("avx2,avx512f,avx512bw"), always_inline)) inline void TurnBlock32Avx512(
    const std::uint16_t* p, std::ptrdiff_t s, const std::uint16_t* d, std::ptrdiff_t ds, __m512i m,
    int nr, int nc, std::uint16_t* q, std::ptrdiff_t qs, bool stream) {
    const __mmask32 colLanes = nc == 32 ? ~__mmask32{0} : (__mmask32{1} << nc) - 1;
    Opaque(p, s);
    if (d != nullptr) Opaque(d, ds);
    __m512i r[32], t[32];
#pragma GCC unroll 32
    for (int i = 0; i < 32; ++i) {
        if (i >= nr) {
            r[i] = _mm512_setzero_si512();
            continue;
        }
        r[i] = _mm512_and_si512(_mm512_maskz_loadu_epi16(colLanes, p + i * s), m);
        if (d != nullptr)
            r[i] = _mm512_subs_epu16(r[i], _mm512_maskz_loadu_epi16(colLanes, d + i * ds));
    }
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
        t[2 * i] = _mm512_unpacklo_epi16(r[2 * i], r[2 * i + 1]);
        t[2 * i + 1] = _mm512_unpackhi_epi16(r[2 * i], r[2 * i + 1]);
    }
#pragma GCC unroll 8
    for (int g = 0; g < 8; ++g)
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            r[4 * g + 2 * h] = _mm512_unpacklo_epi32(t[4 * g + h], t[4 * g + 2 + h]);
            r[4 * g + 2 * h + 1] = _mm512_unpackhi_epi32(t[4 * g + h], t[4 * g + 2 + h]);
        }
#pragma GCC unroll 4
    for (int o = 0; o < 4; ++o)
#pragma GCC unroll 4
        for (int h = 0; h < 4; ++h) {
            t[8 * o + 2 * h] = _mm512_unpacklo_epi64(r[8 * o + h], r[8 * o + 4 + h]);
            t[8 * o + 2 * h + 1] = _mm512_unpackhi_epi64(r[8 * o + h], r[8 * o + 4 + h]);
        }
        // t[8g + c] holds, lane by lane, rows 8g .. 8g + 7 of columns c, 8 + c, 16 + c, 24 + c.
#pragma GCC unroll 8
    for (int c = 0; c < 8; ++c) {
        const __m512i ab0 = _mm512_shuffle_i64x2(t[c], t[8 + c], 0x88);
        const __m512i ab1 = _mm512_shuffle_i64x2(t[c], t[8 + c], 0xDD);
        const __m512i ef0 = _mm512_shuffle_i64x2(t[16 + c], t[24 + c], 0x88);
        const __m512i ef1 = _mm512_shuffle_i64x2(t[16 + c], t[24 + c], 0xDD);
        r[c] = _mm512_shuffle_i64x2(ab0, ef0, 0x88);
        r[8 + c] = _mm512_shuffle_i64x2(ab1, ef1, 0x88);
        r[16 + c] = _mm512_shuffle_i64x2(ab0, ef0, 0xDD);
        r[24 + c] = _mm512_shuffle_i64x2(ab1, ef1, 0xDD);
    }
    // r[j]: column j.
    const __mmask32 rowLanes = nr == 32 ? ~__mmask32{0} : (__mmask32{1} << nr) - 1;
    Opaque(q, qs);
#pragma GCC unroll 32
    for (int j = 0; j < 32; ++j) {
        if (j >= nc) break;
        std::uint16_t* o = q + j * qs;
        if (stream && nr == 32 && reinterpret_cast<std::uintptr_t>(o) % 64 == 0)
            _mm512_stream_si512(reinterpret_cast<__m512i*>(o), r[j]);
        else _mm512_mask_storeu_epi16(o, rowLanes, r[j]);
    }
}

// A band of turned rows in 32 x 32 blocks that go down the rows first, so that a destination
// row's lines are written one after the other. The column blocks start at the source rows' line
// boundary where the rows share one (the first block takes the columns before it), so that each
// block row is one line read whole. With streamed writes (a target larger than the second-level
// cache, and so a source that is not held there either) the rows of the block two on in that order
// (the next column block's first rows near the band's end) are fetched ahead, the source's and the
// dark frame's.
__attribute__((target("avx2,avx512f,avx512bw"))) void TurnBandAvx512(
    const std::uint16_t* src, std::ptrdiff_t srcStride, const std::uint16_t* dark,
    std::ptrdiff_t darkStride, std::uint16_t mask, int rows, int cols, std::uint16_t* dst,
    std::ptrdiff_t dstStride, bool stream) {
    constexpr int kBlock = 32;
    constexpr int kAhead = 2;  // blocks
    const __m512i m = _mm512_set1_epi16(static_cast<short>(mask));
    const auto address = reinterpret_cast<std::uintptr_t>(src);
    const int head = address % 2 == 0 && srcStride % kBlock == 0
                         ? static_cast<int>((64 - address % 64) % 64 / 2)
                         : 0;
    // The column blocks: [0, head), then kBlock columns each.
    const auto width = [&](int j0) {
        return std::min(j0 == 0 && head > 0 ? head : kBlock, cols - j0);
    };
    const int bandRows = (rows + kBlock - 1) / kBlock * kBlock;
    for (int j0 = 0; j0 < cols; j0 += width(j0)) {
        const int nc = width(j0);
        for (int i0 = 0; i0 < rows; i0 += kBlock) {
            int pi = i0 + kAhead * kBlock;
            int pj = j0;
            while (pi >= bandRows && pj < cols) {
                pi -= bandRows;
                pj += width(pj);
            }
            if (stream && pj < cols) {
                const int pn = std::min(kBlock, rows - pi);
                PrefetchRows(src + pi * srcStride + pj, srcStride, pn);
                if (dark != nullptr) PrefetchRows(dark + pi * darkStride + pj, darkStride, pn);
            }
            TurnBlock32Avx512(src + i0 * srcStride + j0, srcStride,
                              dark != nullptr ? dark + i0 * darkStride + j0 : nullptr, darkStride,
                              m, std::min(kBlock, rows - i0), nc, dst + j0 * dstStride + i0,
                              dstStride, stream);
        }
    }
    // Streamed lines are in order with later stores of this thread, and visible to others.
    if (stream) _mm_sfence();
}

// The same with 256-bit registers: 16 x 16 blocks turned by four rounds of interleaves (16-,
// 32- and 64-bit within the 128-bit lanes, then the lanes across registers), two blocks down
// the rows at a time, so that each destination row takes one whole line (64 bytes) of them,
// the upper block kept aside meanwhile. A block turns 16 columns of 16 rows (of `nr`
// rows at the band's end, the others zero); the band's last columns are left to the plain turn.
__attribute__((target("avx2"), always_inline)) inline void TurnBlock16Avx2(
    const std::uint16_t* src, std::ptrdiff_t srcStride, const std::uint16_t* dark,
    std::ptrdiff_t darkStride, __m256i m, __m256i r[16], int nr = 16) {
    __m256i t[16];
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
        if (i >= nr) {
            r[i] = _mm256_setzero_si256();
            continue;
        }
        r[i] = _mm256_and_si256(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i * srcStride)), m);
        if (dark != nullptr)
            r[i] = _mm256_subs_epu16(
                r[i], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dark + i * darkStride)));
    }
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        t[2 * i] = _mm256_unpacklo_epi16(r[2 * i], r[2 * i + 1]);
        t[2 * i + 1] = _mm256_unpackhi_epi16(r[2 * i], r[2 * i + 1]);
    }
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q)
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            r[4 * q + 2 * h] = _mm256_unpacklo_epi32(t[4 * q + h], t[4 * q + 2 + h]);
            r[4 * q + 2 * h + 1] = _mm256_unpackhi_epi32(t[4 * q + h], t[4 * q + 2 + h]);
        }
#pragma GCC unroll 2
    for (int o = 0; o < 2; ++o) {
#pragma GCC unroll 4
        for (int h = 0; h < 4; ++h) {
            t[8 * o + 2 * h] = _mm256_unpacklo_epi64(r[8 * o + h], r[8 * o + 4 + h]);
            t[8 * o + 2 * h + 1] = _mm256_unpackhi_epi64(r[8 * o + h], r[8 * o + 4 + h]);
        }
    }
    // t[8g + c] holds, lane by lane, rows 8g .. 8g + 7 of columns c and 8 + c.
#pragma GCC unroll 8
    for (int c = 0; c < 8; ++c) {
        r[c] = _mm256_permute2x128_si256(t[c], t[8 + c], 0x20);
        r[8 + c] = _mm256_permute2x128_si256(t[c], t[8 + c], 0x31);
    }
}

__attribute__((target("avx2"))) void TurnBandAvx2(const std::uint16_t* src,
                                                  std::ptrdiff_t srcStride,
                                                  const std::uint16_t* dark,
                                                  std::ptrdiff_t darkStride, std::uint16_t mask,
                                                  int rows, int cols, std::uint16_t* dst,
                                                  std::ptrdiff_t dstStride, bool stream) {
    const __m256i m = _mm256_set1_epi16(static_cast<short>(mask));
    const int rows16 = rows / 16 * 16;
    const int cols16 = cols / 16 * 16;
    const auto darkAt = [&](int i, int j) {
        return dark != nullptr ? dark + i * darkStride + j : nullptr;
    };
    for (int j0 = 0; j0 < cols16; j0 += 16) {
        int i0 = 0;
        for (; i0 + 32 <= rows16; i0 += 32) {
            __m256i upper[16], r[16];
            TurnBlock16Avx2(src + i0 * srcStride + j0, srcStride, darkAt(i0, j0), darkStride, m,
                            upper);
            TurnBlock16Avx2(src + (i0 + 16) * srcStride + j0, srcStride, darkAt(i0 + 16, j0),
                            darkStride, m, r);
#pragma GCC unroll 16
            for (int j = 0; j < 16; ++j) {
                std::uint16_t* p = dst + (j0 + j) * dstStride + i0;
                if (stream && reinterpret_cast<std::uintptr_t>(p) % 64 == 0) {
                    _mm256_stream_si256(reinterpret_cast<__m256i*>(p), upper[j]);
                    _mm256_stream_si256(reinterpret_cast<__m256i*>(p + 16), r[j]);
                } else {
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), upper[j]);
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 16), r[j]);
                }
            }
        }
        for (; i0 < rows16; i0 += 16) {
            __m256i r[16];
            TurnBlock16Avx2(src + i0 * srcStride + j0, srcStride, darkAt(i0, j0), darkStride, m, r);
#pragma GCC unroll 16
            for (int j = 0; j < 16; ++j)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + (j0 + j) * dstStride + i0),
                                    r[j]);
        }
    }
    if (stream) _mm_sfence();
    // What the whole blocks left: the last rows of their columns (a block of fewer rows, each
    // column's values copied out of a small buffer), then the last columns.
    if (rows16 < rows) {
        const int nr = rows - rows16;
        alignas(32) std::uint16_t column[16];
        for (int j0 = 0; j0 < cols16; j0 += 16) {
            __m256i r[16];
            TurnBlock16Avx2(src + rows16 * srcStride + j0, srcStride, darkAt(rows16, j0),
                            darkStride, m, r, nr);
            for (int j = 0; j < 16; ++j) {
                _mm256_store_si256(reinterpret_cast<__m256i*>(column), r[j]);
                std::memcpy(dst + (j0 + j) * dstStride + rows16, column,
                            static_cast<std::size_t>(nr) * sizeof(std::uint16_t));
            }
        }
    }
    if (cols16 < cols)
        TurnRows16Plain(src + cols16, srcStride, darkAt(0, cols16), darkStride, mask, rows,
                        cols - cols16, dst + cols16 * dstStride, dstStride);
}

#pragma GCC diagnostic pop

// A band of turned rows, by one of the vector paths.
using TurnBand = void (*)(const std::uint16_t*, std::ptrdiff_t, const std::uint16_t*,
                          std::ptrdiff_t, std::uint16_t, int, int, std::uint16_t*, std::ptrdiff_t,
                          bool);

// Turned rows in bands, each destination row taking whole cache lines of a band: four lines
// where the writes stay in the caches, eight where they are streamed past them (runs of a few
// lines cost the memory more than their bytes). A dark frame is subtracted as the band's rows
// are read: its rows lie in the source rows' order, so each block reads a line of a source row
// and the same line of its dark row. (Staging each band's rows less their dark rows in a buffer
// of a share of the second-level cache and turning that measured 1.5 to 2 times slower with a
// 1 MiB second-level cache: the buffer's band of a few dozen rows gives each destination row a
// single streamed line a band.)
void TurnRowsBanded(TurnBand turnBand, const std::uint16_t* src, std::ptrdiff_t srcStride,
                    const std::uint16_t* dark, std::ptrdiff_t darkStride, std::uint16_t mask,
                    int rows, int cols, std::uint16_t* dst, std::ptrdiff_t dstStride, bool stream,
                    std::size_t lineBytes) {
    const int lineValues = static_cast<int>(std::clamp<std::size_t>(lineBytes, 16, 256) / 2);
    const int band = (stream ? 8 : 4) * lineValues;
    for (int b0 = 0; b0 < rows; b0 += band)
        turnBand(src + b0 * srcStride, srcStride,
                 dark != nullptr ? dark + b0 * darkStride : nullptr, darkStride, mask,
                 std::min(band, rows - b0), cols, dst + b0, dstStride, stream);
}
#endif

}  // namespace

void TransposeBytesPlain(const std::uint8_t* src, std::ptrdiff_t srcStride, int rows, int cols,
                         std::uint8_t* dst, std::ptrdiff_t dstStride) {
    TurnTail(src, srcStride, 0, rows, 0, cols, dst, dstStride);
}

void TransposeBytes(const std::uint8_t* src, std::ptrdiff_t srcStride, int rows, int cols,
                    std::uint8_t* dst, std::ptrdiff_t dstStride, bool stream) {
    const VectorPath path = KernelPath();
    int j0 = 0;
#if defined(VORN_KERNELS_VBMI)
    if (path >= VectorPath::Avx512)
        j0 = TurnBlocksVbmi(src, srcStride, rows, cols, dst, dstStride, stream);
#endif
#if defined(__SSE2__)
    if (path >= VectorPath::Sse2) {
        const int rows16 = rows / 16 * 16;
        // Column blocks outside: a band's bytes of one destination row are written together.
        for (; j0 + 16 <= cols; j0 += 16) {
            for (int i0 = 0; i0 < rows16; i0 += 16)
                TurnBlockSse2(src + i0 * srcStride + j0, srcStride, dst + j0 * dstStride + i0,
                              dstStride);
            TurnTail(src, srcStride, rows16, rows, j0, j0 + 16, dst, dstStride);
        }
    }
#endif
    TurnTail(src, srcStride, 0, rows, j0, cols, dst, dstStride);
}

void Transpose16Plain(const std::uint16_t* src, std::ptrdiff_t srcStride, int rows, int cols,
                      std::uint16_t* dst, std::ptrdiff_t dstStride) {
    TurnTail(src, srcStride, 0, rows, 0, cols, dst, dstStride);
}

void Transpose16(const std::uint16_t* src, std::ptrdiff_t srcStride, int rows, int cols,
                 std::uint16_t* dst, std::ptrdiff_t dstStride) {
    int rows8 = 0;
    int cols8 = 0;
#if defined(__SSE2__)
    if (KernelPath() >= VectorPath::Sse2) {
        rows8 = rows / 8 * 8;
        cols8 = cols / 8 * 8;
        // Column blocks outside: a destination row's pieces are written one after the other.
        for (int j0 = 0; j0 < cols8; j0 += 8)
            for (int i0 = 0; i0 < rows8; i0 += 8)
                TurnBlock16Sse2(src + i0 * srcStride + j0, srcStride, dst + j0 * dstStride + i0,
                                dstStride);
    }
#endif
    // What the 8 x 8 blocks left: the last rows of their columns, then the last columns.
    TurnTail(src, srcStride, rows8, rows, 0, cols8, dst, dstStride);
    TurnTail(src, srcStride, 0, rows, cols8, cols, dst, dstStride);
}

void TurnRows16Plain(const std::uint16_t* src, std::ptrdiff_t srcStride, const std::uint16_t* dark,
                     std::ptrdiff_t darkStride, std::uint16_t mask, int rows, int cols,
                     std::uint16_t* dst, std::ptrdiff_t dstStride) {
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            std::uint16_t v = static_cast<std::uint16_t>(src[i * srcStride + j] & mask);
            if (dark != nullptr) {
                const std::uint16_t d = dark[i * darkStride + j];
                v = v > d ? static_cast<std::uint16_t>(v - d) : 0;
            }
            dst[j * dstStride + i] = v;
        }
}

void TurnRows16(const std::uint16_t* src, std::ptrdiff_t srcStride, const std::uint16_t* dark,
                std::ptrdiff_t darkStride, std::uint16_t mask, int rows, int cols,
                std::uint16_t* dst, std::ptrdiff_t dstStride, bool stream, std::size_t lineBytes) {
#if defined(VORN_KERNELS_VBMI)
    if (KernelPath() >= VectorPath::Avx512)
        return TurnRowsBanded(TurnBandAvx512, src, srcStride, dark, darkStride, mask, rows, cols,
                              dst, dstStride, stream, lineBytes);
    if (KernelPath() >= VectorPath::Avx2)
        return TurnRowsBanded(TurnBandAvx2, src, srcStride, dark, darkStride, mask, rows, cols, dst,
                              dstStride, stream, lineBytes);
#endif
    // Elsewhere tiles of converted rows, an odd number of cache lines apart, turned 8 x 8.
    constexpr int kRows = 128;
    constexpr int kCols = 64;
    constexpr int kMaxPitch = kCols + 256;  // kCols values and two lines of at most 256 bytes
    const std::ptrdiff_t pitch =
        static_cast<std::ptrdiff_t>(ConflictFreePitch(kCols * sizeof(std::uint16_t),
                                                      std::clamp<std::size_t>(lineBytes, 16, 256)) /
                                    sizeof(std::uint16_t));
    std::uint16_t local[kRows * kMaxPitch];
    for (int i0 = 0; i0 < rows; i0 += kRows) {
        const int nr = std::min(kRows, rows - i0);
        for (int j0 = 0; j0 < cols; j0 += kCols) {
            const int nc = std::min(kCols, cols - j0);
            for (int i = 0; i < nr; ++i)
                MaskRow16(src + (i0 + i) * srcStride + j0,
                          dark != nullptr ? dark + (i0 + i) * darkStride + j0 : nullptr, nc, mask,
                          local + i * pitch, false);
            Transpose16(local, pitch, nr, nc, dst + j0 * dstStride + i0, dstStride);
        }
    }
}

}  // namespace plat::kern
