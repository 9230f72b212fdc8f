// The dark frame's values: W x H 16-bit values that start on a page boundary (and so on a
// cache-line boundary, as the frames of a store do), so that a dark row and its frame row share
// their line boundaries and the extraction reads both in whole lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "plat/mapped_block.h"

struct DarkValuesFree {
    std::size_t bytes = 0;  // the block's bytes, as mapped
    void operator()(std::uint16_t* values) const noexcept;
};
using DarkValues = std::unique_ptr<std::uint16_t[], DarkValuesFree>;

// `count` values, all 0, mapped for how the caller fills them (Whole for a dark frame copied or
// read whole, Sparse for a text file's, which gives what it holds); null where the memory runs
// out.
DarkValues NewDarkValues(std::size_t count, plat::BlockFill fill);
