#include "ViewStatistics.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstdio>

#if defined(__SSE2__)
#include <emmintrin.h>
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

tagVIEW_ROW_SUMS SumViewRow(const std::uint16_t* values, int n, std::uint16_t mask) {
    tagVIEW_ROW_SUMS r;
    std::uint64_t sum = 0, squares = 0;
    std::uint32_t low = 0xFFFF, high = 0;
    int x = 0;
#if defined(__SSE2__)
    // Eight values a step. Extremes through the signed 16-bit ones with the top bit flipped;
    // squares through the signed multiply-add of the flipped values s = v - 32768, whose pair
    // sums (at most 2^31) are read unsigned: v^2 = s^2 + 65536 s + 2^30.
    const int steps = n / 8;
    if (steps > 0) {
        const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
        const __m128i vmask = _mm_set1_epi16(static_cast<short>(mask));
        const __m128i zero = _mm_setzero_si128();
        __m128i vlo = _mm_set1_epi16(0x7FFF), vhi = bias;
        __m128i squares64 = zero;  // two 64-bit lanes of s^2
        __m128i sum32 = zero;      // four 32-bit lanes of v, flushed before they can carry
        __m128i sum64 = zero;
        for (int done = 0; done < steps;) {
            // 32-bit lanes take 2 x 32768 values of up to 65535 each.
            const int block = std::min(steps - done, 32768);
            for (int i = 0; i < block; ++i, x += 8) {
                const __m128i v = _mm_and_si128(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + x)), vmask);
                const __m128i s = _mm_xor_si128(v, bias);
                vlo = _mm_min_epi16(vlo, s);
                vhi = _mm_max_epi16(vhi, s);
                sum32 = _mm_add_epi32(sum32, _mm_add_epi32(_mm_unpacklo_epi16(v, zero),
                                                           _mm_unpackhi_epi16(v, zero)));
                const __m128i pairs = _mm_madd_epi16(s, s);
                squares64 = _mm_add_epi64(squares64, _mm_add_epi64(_mm_unpacklo_epi32(pairs, zero),
                                                                   _mm_unpackhi_epi32(pairs, zero)));
            }
            done += block;
            sum64 = _mm_add_epi64(sum64, _mm_add_epi64(_mm_unpacklo_epi32(sum32, zero),
                                                       _mm_unpackhi_epi32(sum32, zero)));
            sum32 = zero;
        }
        alignas(16) std::int16_t l[8], h[8];
        alignas(16) std::uint64_t s2[2], s1[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(l), vlo);
        _mm_store_si128(reinterpret_cast<__m128i*>(h), vhi);
        _mm_store_si128(reinterpret_cast<__m128i*>(s2), squares64);
        _mm_store_si128(reinterpret_cast<__m128i*>(s1), sum64);
        for (int i = 0; i < 8; ++i) {
            low = std::min<std::uint32_t>(low, static_cast<std::uint16_t>(l[i] ^ 0x8000));
            high = std::max<std::uint32_t>(high, static_cast<std::uint16_t>(h[i] ^ 0x8000));
        }
        sum = s1[0] + s1[1];
        const std::uint64_t count = static_cast<std::uint64_t>(x);
        // sum of s = sum - 32768 count; the total is exact in 64 bits.
        squares = s2[0] + s2[1] + 65536u * sum - (std::uint64_t{1} << 31) * count +
                  (std::uint64_t{1} << 30) * count;
    }
#endif
    for (; x < n; ++x) {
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
