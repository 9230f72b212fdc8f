// Anonymous memory blocks whose backing pages follow from how the program will fill them, and
// MappedBlock, the one owner of every such block: the one place that decides whether a block may
// live in transparent huge pages and whether a freed one is kept for the next.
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
    // page and what the input leaves out commits nothing. Never kept when freed, nor given a
    // kept block: zeroing one in place would commit every page.
    Sparse,
};

// Whether a block filled whole takes and leaves a kept block.
enum class BlockReuse {
    // Freed, it is kept for the next block of its size; made, it takes a kept one of its size.
    Kept,
    // Always fresh pages, unmapped when freed: for a block that may stay untouched (a store's
    // statistics arrays, written only when statistics are computed), whose pages a kept block
    // zeroed in place would commit.
    Fresh,
};

// An owned, zero-filled, page-aligned, writable block of `bytes` (mapped in whole base pages),
// whose pages are committed as they are first written; empty (null data) for 0 bytes or when it
// cannot be had. The marking is advice: a kernel without huge pages, or with none free, changes
// nothing but the speed.
//
// A freed block filled whole (BlockReuse::Kept) is kept for the next such block of the same
// size (a frame store replaced by one of the same geometry, a file reloaded, an acquisition
// re-armed, a view's pictures and lines made again), which then reuses its pages, zeroed in
// place, instead of mapping, zero-filling and unmapping fresh ones. Up to four blocks of
// together at most 64 MiB are kept, the oldest let go first; any thread may make and free
// blocks. Sanitizer builds keep none, so that an access to a freed block still faults there.
class MappedBlock {
public:
    MappedBlock() = default;
    MappedBlock(std::size_t bytes, BlockFill fill, BlockReuse reuse = BlockReuse::Kept);
    ~MappedBlock() { Reset(); }
    MappedBlock(MappedBlock&& other) noexcept;
    MappedBlock& operator=(MappedBlock&& other) noexcept;
    MappedBlock(const MappedBlock&) = delete;
    MappedBlock& operator=(const MappedBlock&) = delete;

    // Frees the block (keeps it or unmaps it); the owner is empty after.
    void Reset() noexcept;

    void* Data() const { return m_data; }
    template <class T>
    T* As() const {
        return static_cast<T*>(m_data);
    }
    std::size_t Bytes() const { return m_bytes; }  // as asked for; 0 when empty
    explicit operator bool() const { return m_data != nullptr; }

private:
    void* m_data = nullptr;
    std::size_t m_bytes = 0;
    BlockFill m_fill = BlockFill::Sparse;
    BlockReuse m_reuse = BlockReuse::Fresh;
};

// The bytes a block of `bytes` maps: whole base pages; 0 when they do not fit.
std::size_t MappedBlockBytes(std::size_t bytes);

// Tests: make the next blocks of at least `bytes` that may be kept fail, VirtualAlloc's among
// them (0 turns it off); fresh blocks (BlockReuse::Fresh) are not limited.
void SetMappedBlockLimit(std::size_t bytes);

}  // namespace plat
