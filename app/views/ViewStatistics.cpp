#include "ViewStatistics.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <charconv>
#include <cstdio>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "ViewStrings.h"
#include "VornAPLDoc.h"

std::uint32_t ViewBitMask(int bits) {
    switch (bits) {
        case 10: return 0x3FF;
        case 12: return 0xFFF;
        case 14: return 0x3FFF;
        case 16: return 0xFFFF;
        default: return 0xFFFFFFFFu;
    }
}

tagVIEW_STATISTICS ComputeViewStatistics(const double* y, int n, int first, int last) {
    tagVIEW_STATISTICS s;
    first = std::max(first, 0);
    last = std::min(last, n - 1);
    if (y == nullptr || first > last) return s;
    double sum = 0.0;
    s.maxIndex = s.minIndex = first;
    s.maximum = s.minimum = y[first];
    for (int j = first; j <= last; ++j) {
        if (y[j] > s.maximum) {
            s.maximum = y[j];
            s.maxIndex = j;
        }
        if (y[j] < s.minimum) {
            s.minimum = y[j];
            s.minIndex = j;
        }
        sum += y[j];
    }
    s.count = last - first + 1;
    s.mean = sum / s.count;
    if (s.count > 1) {
        double squares = 0.0;
        for (int j = first; j <= last; ++j) squares += (y[j] - s.mean) * (y[j] - s.mean);
        s.stdDev = std::sqrt(squares / (s.count - 1));
    }
    return s;
}

namespace {

// Row sums a vector at a time work on s = v - 32768 (the top bit flipped): signed 16-bit
// extremes keep the order, the signed multiply-add gives pair sums of s and of s^2 (at most
// 2^31, read unsigned), and v = s + 32768, v^2 = s^2 + 65536 s + 2^30 restore the totals.
struct BiasedSums {
    std::int32_t low = 0x7FFF;
    std::int32_t high = -0x8000;
    std::int64_t sum = 0;       // of s
    std::uint64_t squares = 0;  // of s^2
    int count = 0;
};

#if defined(__SSE2__)
BiasedSums SumBiasedSse2(const std::uint16_t* values, int steps, std::uint16_t mask) {
    const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i vmask = _mm_set1_epi16(static_cast<short>(mask));
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i low32 = _mm_set1_epi64x(0xFFFFFFFF);
    __m128i vlo = _mm_set1_epi16(0x7FFF), vhi = bias;
    __m128i squares64 = _mm_setzero_si128(), sum64 = _mm_setzero_si128();
    for (int done = 0; done < steps;) {
        // 32-bit lanes take 32768 pair sums of at most 2^16 each.
        const int block = std::min(steps - done, 32768);
        __m128i sum32 = _mm_setzero_si128();
        for (int i = 0; i < block; ++i) {
            const __m128i v = _mm_and_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + 8 * (done + i))), vmask);
            const __m128i s = _mm_xor_si128(v, bias);
            vlo = _mm_min_epi16(vlo, s);
            vhi = _mm_max_epi16(vhi, s);
            sum32 = _mm_add_epi32(sum32, _mm_madd_epi16(s, ones));
            const __m128i pairs = _mm_madd_epi16(s, s);
            squares64 = _mm_add_epi64(squares64, _mm_and_si128(pairs, low32));
            squares64 = _mm_add_epi64(squares64, _mm_srli_epi64(pairs, 32));
        }
        done += block;
        // Signed 32-bit lanes to 64 bits.
        const __m128i sign = _mm_srai_epi32(sum32, 31);
        sum64 = _mm_add_epi64(sum64, _mm_add_epi64(_mm_unpacklo_epi32(sum32, sign),
                                                   _mm_unpackhi_epi32(sum32, sign)));
    }
    alignas(16) std::int16_t l[8], h[8];
    alignas(16) std::int64_t s1[2];
    alignas(16) std::uint64_t s2[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(l), vlo);
    _mm_store_si128(reinterpret_cast<__m128i*>(h), vhi);
    _mm_store_si128(reinterpret_cast<__m128i*>(s1), sum64);
    _mm_store_si128(reinterpret_cast<__m128i*>(s2), squares64);
    BiasedSums r;
    for (int i = 0; i < 8; ++i) {
        r.low = std::min<std::int32_t>(r.low, l[i]);
        r.high = std::max<std::int32_t>(r.high, h[i]);
    }
    r.sum = s1[0] + s1[1];
    r.squares = s2[0] + s2[1];
    r.count = steps * 8;
    return r;
}
#endif

#if defined(__x86_64__) || defined(__i386__)
#define VORN_ROWSUMS_AVX2 1
__attribute__((target("avx2"))) BiasedSums SumBiasedAvx2(const std::uint16_t* values, int steps,
                                                         std::uint16_t mask) {
    const __m256i bias = _mm256_set1_epi16(static_cast<short>(0x8000));
    const __m256i vmask = _mm256_set1_epi16(static_cast<short>(mask));
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i low32 = _mm256_set1_epi64x(0xFFFFFFFF);
    __m256i vlo = _mm256_set1_epi16(0x7FFF), vhi = bias;
    __m256i squares64 = _mm256_setzero_si256(), sum64 = _mm256_setzero_si256();
    for (int done = 0; done < steps;) {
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
            squares64 = _mm256_add_epi64(squares64, _mm256_and_si256(pairs, low32));
            squares64 = _mm256_add_epi64(squares64, _mm256_srli_epi64(pairs, 32));
        }
        done += block;
        const __m256i sign = _mm256_srai_epi32(sum32, 31);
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
    BiasedSums r;
    for (int i = 0; i < 16; ++i) {
        r.low = std::min<std::int32_t>(r.low, l[i]);
        r.high = std::max<std::int32_t>(r.high, h[i]);
    }
    r.sum = s1[0] + s1[1] + s1[2] + s1[3];
    r.squares = s2[0] + s2[1] + s2[2] + s2[3];
    r.count = steps * 16;
    return r;
}
#endif

std::atomic<bool> g_rowSumsBaseline{false};

}  // namespace

void LimitViewRowSumsToBaseline(bool on) { g_rowSumsBaseline.store(on); }

tagVIEW_ROW_SUMS SumViewRow(const std::uint16_t* values, int n, std::uint16_t mask) {
    BiasedSums b;
#if defined(VORN_ROWSUMS_AVX2)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && !g_rowSumsBaseline.load(std::memory_order_relaxed) && n >= 16)
        b = SumBiasedAvx2(values, n / 16, mask);
#endif
#if defined(__SSE2__)
    if (b.count == 0 && n >= 8) b = SumBiasedSse2(values, n / 8, mask);
#endif
    tagVIEW_ROW_SUMS r;
    std::uint64_t sum = 0, squares = 0;
    std::uint32_t low = 0xFFFF, high = 0;
    if (b.count > 0) {
        const std::uint64_t count = static_cast<std::uint64_t>(b.count);
        low = static_cast<std::uint32_t>(b.low + 32768);
        high = static_cast<std::uint32_t>(b.high + 32768);
        sum = static_cast<std::uint64_t>(b.sum) + 32768u * count;
        // Exact modulo 2^64, and the true total fits.
        squares = b.squares + 65536u * static_cast<std::uint64_t>(b.sum) +
                  (std::uint64_t{1} << 30) * count;
    }
    for (int x = b.count; x < n; ++x) {
        const std::uint32_t v = values[x] & mask;
        low = std::min(low, v);
        high = std::max(high, v);
        sum += v;
        squares += static_cast<std::uint64_t>(v) * v;
    }
    r.low = low;
    r.high = high;
    r.sum = sum;
    r.squares = squares;
    return r;
}

int IsViewDataValid(CVornAPLDoc& doc, int averaging) {
    const int frames = doc.GetFrameCount();
    if (frames < 1) return 0;
    return (doc.GetFramePosition() < frames || averaging == 1) ? 1 : 0;
}

std::string FormatFixed(double value, int width, int decimals) {
    char text[400];
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed,
                                 decimals);
    std::string out(text, r.ec == std::errc() ? r.ptr : text);
    if (static_cast<int>(out.size()) < width) out.insert(0, width - out.size(), ' ');
    return out;
}

std::string FormatC(const char* format, int value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string FormatReal(double value) { return FormatFixed(value, 9, 2); }
std::string FormatAdu(double value) { return FormatFixed(value, 6, 0); }
std::string FormatPixel(int value) { return FormatC("%6d", value); }
std::string FormatPosition(double value) { return FormatFixed(value, 8, 1); }
std::string FormatValue(double value, int unitId) {
    return unitId != 0 ? FormatReal(value) : FormatAdu(value);
}

std::string DashesInteger() { return ViewString(IDS_VIEW_DASHES); }
std::string DashesReal() { return ViewString(IDS_VIEW_DASHES_REAL); }
std::string DashesPosition() { return DashesReal().substr(0, 8); }
std::string DashesValue(int unitId) {
    return unitId != 0 ? DashesReal() : DashesInteger();
}

double TruncateHundredths(double value) { return std::trunc(value * 100.0) / 100.0; }
