// The level correction of the image displays.
#include "LevelMap.h"

#include <algorithm>
#include <new>

#include "plat/kernels.h"

namespace {

// Callers test this before they read any value; the depth limits keep shifts by bits in range and
// the top level within 16 bits.
bool ValidFrame(const std::uint16_t* values, int width, int height, int bits) {
    return values != nullptr && width >= 1 && height >= 1 && bits >= 1 && bits <= 16;
}

// The table of MapLevel for every value. For a positive divisor the exact quotients are
// stepped along (quotient and remainder grow by those of 2^bits / divisor), which spares a
// division per entry; other divisors take MapLevel itself.
void BuildTable(std::uint8_t* table, int bits, int minimum, int maximum) {
    const std::int64_t divisor = std::int64_t{maximum} - minimum + 1;
    // Inverted pairs, whose maximum lies below the minimum, have no upward steps to follow, so
    // each entry is worked out on its own.
    if (divisor < 1) {
        for (int v = 0; v < 65536; ++v)
            table[v] = MapLevel(static_cast<std::uint16_t>(v), bits, true, minimum, maximum);
        return;
    }
    const int shift = bits > 8 ? bits - 8 : 0;
    const std::int64_t range = std::int64_t{1} << bits;
    const std::int64_t top = range - 1;
    const std::int64_t qStep = range / divisor;
    // With bits 12 and the pair -100 .. 899 the divisor is 1000 and each value adds 4 to q and 96
    // to r. Value 0 starts at q 409, r 600; by value 5 r reaches 1080, which carries to q 430, r
    // 80, just as 4096 x 105 / 1000 = 430.08.
    const std::int64_t rStep = range % divisor;
    // Values up to the minimum map to 0.
    const std::int64_t first = std::clamp<std::int64_t>(std::int64_t{minimum} + 1, 0, 65536);
    for (std::int64_t v = 0; v < first; ++v) table[v] = 0;
    // A minimum of 65535 or more leaves no value above it, so the whole table is 0.
    if (first >= 65536) return;
    std::int64_t q = range * (first - minimum) / divisor;
    std::int64_t r = range * (first - minimum) % divisor;
    for (std::int64_t v = first; v < 65536; ++v) {
        // Only the stored level is limited to the top; q itself runs on, since values past the
        // maximum exceed it.
        table[v] = static_cast<std::uint8_t>((std::min(q, top) >> shift) & 0xFF);
        q += qStep;
        r += rStep;
        // Both r and rStep are below the divisor, so one carry per step is enough.
        if (r >= divisor) {
            ++q;
            r -= divisor;
        }
    }
}

}  // namespace

std::uint8_t MapLevel(std::uint16_t value, int bits, bool mapping, int minimum, int maximum) {
    const int shift = bits > 8 ? bits - 8 : 0;
    // Bits above the depth wrap rather than saturate: 0x1234 at 12 bits shifts to 0x123 and shows
    // as 0x23.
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
        // Offset and divisor share a sign here, so their magnitudes give the quotient. An inverted
        // pair therefore brightens downwards: at 8 bits with 1000 .. 199, value 600 gives 256 x
        // 400 / 800 = 128. Opposite signs leave q at 0.
        const std::int64_t o = offset > 0 ? offset : -offset;
        const std::int64_t d = divisor > 0 ? divisor : -divisor;
        q = std::min(top, range * o / d);
    }
    return static_cast<std::uint8_t>((q >> shift) & 0xFF);
}

tagLEVEL_RANGE GetLevelRange(const std::uint16_t* values, int width, int height, int bits, int mode,
                             int manualMinimum, int manualMaximum, int roiFlag,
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
    // The search starts inverted, so an empty region or an invalid frame returns minimum full and
    // maximum 0, a pair the mapping still accepts. Starting at full also keeps the minimum from
    // exceeding the depth's top level.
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
        // The column test keeps a region that misses the frame from passing a count below 1 to the
        // kernel.
        for (int y = top; y <= bottom && left <= right; ++y) {
            std::uint16_t rowLow = 0xFFFF, rowHigh = 0;
            plat::kern::RowExtremes16(values + static_cast<std::ptrdiff_t>(y) * width + left,
                                      right - left + 1, &rowLow, &rowHigh);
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
    // Tested before the range is taken, so a refused call leaves *used as it was.
    if (!ValidFrame(values, width, height, bits) || rows == nullptr || stride < width) return false;
    const tagLEVEL_RANGE range = GetLevelRange(values, width, height, bits, mode, manualMinimum,
                                               manualMaximum, roiFlag, roi);
    if (used != nullptr) *used = range;
    return MapLevelsInRange(values, width, height, bits, mode, range, rows, stride);
}

// MapRow relies on a call that returned true: after a failed allocation the table kind is already
// chosen but its entries are not there.
bool LevelRowMap::Prepare(int bits, int mode, const tagLEVEL_RANGE& range) {
    if (bits < 1 || bits > 16) return false;
    m_shift = bits > 8 ? bits - 8 : 0;
    // Unknown modes are treated as fixed, and the range is ignored for both.
    if (mode != LEVEL_AUTO && mode != LEVEL_MANUAL) {
        m_kind = Kind::Shift;
    } else if (plat::kern::MakeLevelScale(bits, range.minimum, range.maximum, &m_scale)) {
        m_kind = Kind::Scale;
    } else {
        // Other pairs (negative or inverted levels, spans past 16 bits): one table entry per
        // possible value.
        m_kind = Kind::Table;
        try {
            // The size is the same every time, so preparing again reuses the storage.
            m_table.resize(65536);
        } catch (const std::bad_alloc&) {
            return false;
        }
        BuildTable(m_table.data(), bits, range.minimum, range.maximum);
    }
    return true;
}

void LevelRowMap::MapRow(const std::uint16_t* values, std::uint8_t* levels, int n) const {
    switch (m_kind) {
        case Kind::Shift:
            plat::kern::ShiftLevels16(values, levels, n, m_shift);
            break;
        case Kind::Scale:
            plat::kern::ScaleLevels16(values, levels, n, m_scale);
            break;
        case Kind::Table:
            // A 16-bit value cannot index past the 65536 entries, so no bound is tested.
            for (int x = 0; x < n; ++x) levels[x] = m_table[values[x]];
            break;
    }
}

bool MapLevelsInRange(const std::uint16_t* values, int width, int height, int bits, int mode,
                      const tagLEVEL_RANGE& range, std::uint8_t* rows, std::ptrdiff_t stride) {
    if (!ValidFrame(values, width, height, bits) || rows == nullptr || stride < width) return false;
    LevelRowMap map;
    // Prepared before the first row, so a failure leaves the picture unwritten.
    if (!map.Prepare(bits, mode, range)) return false;
    for (int y = 0; y < height; ++y)
        map.MapRow(values + static_cast<std::ptrdiff_t>(y) * width,
                   rows + static_cast<std::ptrdiff_t>(y) * stride, width);
    return true;
}
