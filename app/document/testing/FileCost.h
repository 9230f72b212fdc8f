// What opening a measurement file and showing it in every view may cost the program, as the
// README states it ("Measurement files in memory"): 96 MB, 64 bytes for each byte of the file
// and, for a text file, a 4 KB page for each value the file gives (a frame is kept as its whole
// measure area, of which the file writes the values it gives, a page at a time; values of a
// frame closer than a page share theirs; a field without a letter or digit gives no value and
// holds no place: TextValues.h). The tests and fuzz targets that measure what a file
// costs check this bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "TextValues.h"

// The memory one value of a text file may cost: the page the kernel commits for it.
constexpr std::uint64_t kTextValueCostBytes = 4096;
constexpr std::uint64_t kFileCostFixedBytes = 96ull << 20;
constexpr std::uint64_t kFileCostPerByte = 64;

// The bound for the file `bytes`, read as a text file when `text` is set.
inline std::uint64_t FileCostBound(std::string_view bytes, bool text) {
    return kFileCostFixedBytes + kFileCostPerByte * bytes.size() +
           (text ? kTextValueCostBytes * TextValueRuns(bytes) : 0);
}
