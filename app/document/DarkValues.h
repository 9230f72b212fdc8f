// The dark frame's values: W x H 16-bit values that start on a page boundary (and so on a
// cache-line boundary, as the frames of a store do), so that a dark row and its frame row share
// their line boundaries and the extraction reads both in whole lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "plat/mapped_block.h"

// The values in a block of their own; empty (null) where the memory ran out.
class DarkValues {
public:
    DarkValues() = default;
    explicit DarkValues(plat::MappedBlock block) : m_block(std::move(block)) {}
    std::uint16_t* get() const { return m_block.As<std::uint16_t>(); }
    explicit operator bool() const { return static_cast<bool>(m_block); }
    void reset() { m_block.Reset(); }

private:
    plat::MappedBlock m_block;
};

// `count` values, all 0, mapped for how the caller fills them (Whole for a dark frame copied or
// read whole, Sparse for a text file's, which gives what it holds); empty where the memory runs
// out.
DarkValues NewDarkValues(std::size_t count, plat::BlockFill fill);
