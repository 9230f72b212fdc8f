// Anonymous memory blocks whose backing pages follow from how the program will fill them: the
// one place that decides whether a block may live in transparent huge pages.
#pragma once

#include <cstddef>

namespace plat {

// How a block will be filled; the caller says it, never the block's size.
enum class BlockFill {
    // Every byte is written before it is read (the frames of a binary file that holds them or of
    // an acquisition, statistics, pictures, export buffers): mapped on a 2 MiB boundary and
    // asked for in transparent huge pages, so that filling it takes one page fault every 2 MiB
    // in place of one every 4 KiB.
    Whole,
    // Sized from outside input's claims and filled sparsely (a text file's frames): never backed
    // by huge pages, whatever the system's setting, so that a value written commits one base
    // page and what the input leaves out commits nothing.
    Sparse,
};

// A zero-filled, page-aligned, writable block of `bytes` (rounded up to whole base pages) whose
// pages are committed as they are first written; null when it cannot be mapped (or for 0
// bytes). The marking is advice: a kernel without huge pages, or with none free, changes
// nothing but the speed.
void* MapBlock(std::size_t bytes, BlockFill fill);
// Unmaps a block of MapBlock given the same `bytes`; null does nothing.
void UnmapBlock(void* block, std::size_t bytes);
// The bytes MapBlock maps for `bytes`: whole base pages; 0 when they do not fit.
std::size_t MappedBlockBytes(std::size_t bytes);

// An owned block of MapBlock, unmapped when it goes; empty (null data) when it cannot be had.
class MappedBlock {
public:
    MappedBlock() = default;
    MappedBlock(std::size_t bytes, BlockFill fill)
        : m_data(MapBlock(bytes, fill)), m_bytes(m_data != nullptr ? bytes : 0) {}
    ~MappedBlock() { UnmapBlock(m_data, m_bytes); }
    MappedBlock(MappedBlock&& other) noexcept : m_data(other.m_data), m_bytes(other.m_bytes) {
        other.m_data = nullptr;
        other.m_bytes = 0;
    }
    MappedBlock& operator=(MappedBlock&& other) noexcept {
        if (this != &other) {
            UnmapBlock(m_data, m_bytes);
            m_data = other.m_data;
            m_bytes = other.m_bytes;
            other.m_data = nullptr;
            other.m_bytes = 0;
        }
        return *this;
    }
    MappedBlock(const MappedBlock&) = delete;
    MappedBlock& operator=(const MappedBlock&) = delete;

    void* Data() const { return m_data; }
    std::size_t Bytes() const { return m_bytes; }

private:
    void* m_data = nullptr;
    std::size_t m_bytes = 0;
};

}  // namespace plat
