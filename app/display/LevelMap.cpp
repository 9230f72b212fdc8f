// The level correction of the image displays.
#include "LevelMap.h"

#include <algorithm>

namespace {

bool ValidFrame(const std::uint16_t* values, int width, int height, int bits) {
    return values != nullptr && width >= 1 && height >= 1 && bits >= 1 && bits <= 16;
}

}  // namespace

std::uint8_t MapLevel(std::uint16_t value, int bits, bool mapping, int minimum, int maximum) {
    const int shift = bits > 8 ? bits - 8 : 0;
    if (!mapping) return static_cast<std::uint8_t>((value >> shift) & 0xFF);
    const double range = static_cast<double>(std::int64_t{1} << bits);
    const double top = range - 1.0;
    // Signed arithmetic: unsigned levels would wrap below the minimum.
    const std::int64_t divisor = std::int64_t{maximum} - minimum + 1;
    const double offset = static_cast<double>(std::int64_t{value} - minimum);
    const double q = divisor == 0 ? offset * range : range / static_cast<double>(divisor) * offset;
    int p = 0;
    if (q > top)
        p = static_cast<int>(top);
    else if (q < 0.0)
        p = 0;
    else
        p = static_cast<int>(q);
    return static_cast<std::uint8_t>((p >> shift) & 0xFF);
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
        for (int y = top; y <= bottom; ++y) {
            const std::uint16_t* row = values + static_cast<std::ptrdiff_t>(y) * width;
            // Plain extremes of the row first, so the loop vectorises.
            std::uint16_t rowLow = 0xFFFF, rowHigh = 0;
            for (int x = left; x <= right; ++x) {
                rowLow = std::min(rowLow, row[x]);
                rowHigh = std::max(rowHigh, row[x]);
            }
            if (left <= right) {
                low = std::min<int>(low, rowLow);
                high = std::max<int>(high, rowHigh);
            }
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

    // One table entry per possible value keeps the per-pixel work to a look-up.
    static thread_local std::uint8_t table[65536];
    for (int v = 0; v < 65536; ++v)
        table[v] = MapLevel(static_cast<std::uint16_t>(v), bits, true, range.minimum,
                            range.maximum);
    for (int y = 0; y < height; ++y) {
        const std::uint16_t* src = values + static_cast<std::ptrdiff_t>(y) * width;
        std::uint8_t* dst = rows + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) dst[x] = table[src[x]];
    }
    return true;
}
