// Blocks mapped for the way they will be filled, and the blocks kept for the next of their sizes.
#include "plat/mapped_block.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>

namespace plat {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;  // the x86-64 and arm64 PMD size

std::size_t BasePage() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

std::atomic<std::size_t> g_limit{0};

// A fresh zero-filled mapping of `size` bytes (whole base pages) marked for how it is filled.
void* Map(std::size_t size, BlockFill fill) {
    // A block filled whole starts on a huge page's boundary, so that each of its whole 2 MiB
    // ranges can be one huge page; its tail keeps base pages, and commits only what it holds.
    const bool aligned = fill == BlockFill::Whole && size >= kHugePage;
    const std::size_t span = aligned ? size + kHugePage - BasePage() : size;
    void* mapped =
        ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    auto* block = static_cast<std::uint8_t*>(mapped);
    if (aligned) {
        const auto at = reinterpret_cast<std::uintptr_t>(mapped);
        const std::size_t head = (kHugePage - at % kHugePage) % kHugePage;
        if (head != 0) ::munmap(mapped, head);
        block += head;
        if (span - head > size) ::munmap(block + size, span - head - size);
    }
    // Advice before the first write; a kernel that refuses it only runs slower.
    (void)::madvise(block, size, fill == BlockFill::Whole ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
    return block;
}

// The kept blocks (see MappedBlock). Sanitizer builds keep none.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeepBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kKeepBlocks = false;
#else
constexpr bool kKeepBlocks = true;
#endif
#else
constexpr bool kKeepBlocks = true;
#endif
constexpr std::size_t kKeptBytes = 64u << 20;
constexpr std::size_t kKeptCount = 4;
struct Kept {
    void* p;
    std::size_t size;  // mapped bytes
};
std::mutex g_keptMutex;
std::array<Kept, kKeptCount> g_kept{};  // the oldest first; under g_keptMutex
std::size_t g_keptCount = 0;            // under g_keptMutex
std::size_t g_keptTotal = 0;            // their bytes; under g_keptMutex

bool Keeps(BlockFill fill, BlockReuse reuse) {
    return kKeepBlocks && fill == BlockFill::Whole && reuse == BlockReuse::Kept;
}

// Takes kept block i out of the list; under g_keptMutex.
Kept TakeKept(std::size_t i) {
    const Kept taken = g_kept[i];
    std::move(g_kept.begin() + static_cast<std::ptrdiff_t>(i) + 1,
              g_kept.begin() + static_cast<std::ptrdiff_t>(g_keptCount),
              g_kept.begin() + static_cast<std::ptrdiff_t>(i));
    --g_keptCount;
    g_keptTotal -= taken.size;
    return taken;
}

// A kept block of `size` mapped bytes, the newest first; null when none is kept.
void* TakeKeptOfSize(std::size_t size) {
    std::lock_guard lock(g_keptMutex);
    for (std::size_t i = g_keptCount; i-- > 0;)
        if (g_kept[i].size == size) return TakeKept(i).p;
    return nullptr;
}

// Keeps a freed block, letting the oldest go when the count or the bytes would pass their
// bounds; unmaps what it lets go outside the lock.
void Keep(void* p, std::size_t size) {
    std::array<Kept, kKeptCount> unmap{};
    std::size_t unmapCount = 0;
    {
        std::lock_guard lock(g_keptMutex);
        while (g_keptCount == kKeptCount || (g_keptCount > 0 && g_keptTotal + size > kKeptBytes))
            unmap[unmapCount++] = TakeKept(0);
        g_kept[g_keptCount++] = Kept{p, size};
        g_keptTotal += size;
    }
    for (std::size_t i = 0; i < unmapCount; ++i) ::munmap(unmap[i].p, unmap[i].size);
}

}  // namespace

std::size_t MappedBlockBytes(std::size_t bytes) {
    const std::size_t page = BasePage();
    if (bytes > SIZE_MAX - kHugePage) return 0;  // leaves room for the alignment's slack
    return (bytes + page - 1) / page * page;
}

void SetMappedBlockLimit(std::size_t bytes) { g_limit.store(bytes); }

MappedBlock::MappedBlock(std::size_t bytes, BlockFill fill, BlockReuse reuse) {
    const std::size_t limit = g_limit.load();
    if (bytes == 0 || (limit != 0 && bytes >= limit && reuse != BlockReuse::Fresh)) return;
    const std::size_t size = MappedBlockBytes(bytes);
    if (size == 0) return;
    void* p = Keeps(fill, reuse) ? TakeKeptOfSize(size) : nullptr;
    if (p != nullptr) {
        std::memset(p, 0, size);
    } else {
        // Anonymous mappings are zero-filled, and each page is committed when it is first
        // written: a block sized from outside input (a file's claims) costs only what is filled.
        p = Map(size, fill);
        if (p == nullptr) return;
    }
    m_data = p;
    m_bytes = bytes;
    m_fill = fill;
    m_reuse = reuse;
}

MappedBlock::MappedBlock(MappedBlock&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_bytes(std::exchange(other.m_bytes, 0)),
      m_fill(other.m_fill),
      m_reuse(other.m_reuse) {}

MappedBlock& MappedBlock::operator=(MappedBlock&& other) noexcept {
    if (this != &other) {
        Reset();
        m_data = std::exchange(other.m_data, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
        m_fill = other.m_fill;
        m_reuse = other.m_reuse;
    }
    return *this;
}

void MappedBlock::Reset() noexcept {
    if (m_data == nullptr) return;
    void* p = std::exchange(m_data, nullptr);
    const std::size_t size = MappedBlockBytes(std::exchange(m_bytes, 0));
    if (Keeps(m_fill, m_reuse) && size <= kKeptBytes) Keep(p, size);
    else ::munmap(p, size);
}

}  // namespace plat
