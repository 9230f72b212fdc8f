// The level correction of the image displays: camera values of up to 16 bits become the 8-bit
// pixels the image windows show through their palettes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plat/kernels.h"

// Level modes of the image settings.
enum : int {
    LEVEL_FIXED = 0,   // 0 .. 2^bits - 1, no mapping
    LEVEL_AUTO = 1,    // the data's own minimum .. maximum (over the ROI when asked)
    LEVEL_MANUAL = 2,  // the entered minimum .. maximum
};

// A rectangle of image pixels, inclusive on all sides.
struct tagLEVEL_RECT {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;
};

// The levels one update used: the minimum and maximum that map to 0 and 255.
struct tagLEVEL_RANGE {
    int minimum = 0;
    int maximum = 0;
};

// The level range of a frame of w x h values (row y at values + y x w) for the mode: LEVEL_FIXED
// 0 .. F, LEVEL_MANUAL the manual pair, LEVEL_AUTO the extremes of the values inside `roi`
// (clamped to the frame) when roiFlag is set, else of the whole frame, starting from minimum F
// and maximum 0 (F = 2^bits - 1). Other modes count as LEVEL_FIXED.
tagLEVEL_RANGE GetLevelRange(const std::uint16_t* values, int width, int height, int bits, int mode,
                             int manualMinimum, int manualMaximum, int roiFlag,
                             const tagLEVEL_RECT& roi);

// Maps the frame into 8-bit rows (row y at rows + y x stride). LEVEL_FIXED takes each value as
// it is; the other modes scale q = 2^bits / (maximum - minimum + 1) x (value - minimum), or
// (value - minimum) x 2^bits when the divisor is 0, clamped to 0 .. F. Depths above 8 bits are
// shifted right by bits - 8; the pixel is the low 8 bits. Returns the range used; false (and
// nothing written) for bits outside 1..16, sizes below 1, a null buffer or a stride shorter
// than the width.
bool MapLevels(const std::uint16_t* values, int width, int height, int bits, int mode,
               int manualMinimum, int manualMaximum, int roiFlag, const tagLEVEL_RECT& roi,
               std::uint8_t* rows, std::ptrdiff_t stride, tagLEVEL_RANGE* used = nullptr);

// MapLevels with the range already found (as GetLevelRange gives it for the same mode).
bool MapLevelsInRange(const std::uint16_t* values, int width, int height, int bits, int mode,
                      const tagLEVEL_RANGE& range, std::uint8_t* rows, std::ptrdiff_t stride);

// One level as MapLevels maps it (without the table).
std::uint8_t MapLevel(std::uint16_t value, int bits, bool mapping, int minimum, int maximum);

// The map of MapLevelsInRange for one depth, mode and range, prepared once (the scale, or the
// table of every value for pairs the scale does not cover) and applied to any number of rows.
class LevelRowMap {
public:
    // False (nothing to map with) for bits outside 1..16.
    bool Prepare(int bits, int mode, const tagLEVEL_RANGE& range);
    // n values (n >= 0) of a row to their levels.
    void MapRow(const std::uint16_t* values, std::uint8_t* levels, int n) const;

private:
    enum class Kind { Shift, Scale, Table } m_kind = Kind::Shift;
    int m_shift = 0;
    plat::kern::LevelScale m_scale;
    std::vector<std::uint8_t> m_table;
};
