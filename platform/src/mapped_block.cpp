// Blocks mapped for the way they will be filled.
#include "plat/mapped_block.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace plat {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;  // the x86-64 and arm64 PMD size

std::size_t BasePage() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

}  // namespace

std::size_t MappedBlockBytes(std::size_t bytes) {
    const std::size_t page = BasePage();
    if (bytes > SIZE_MAX - kHugePage) return 0;  // leaves room for the alignment's slack
    return (bytes + page - 1) / page * page;
}

void* MapBlock(std::size_t bytes, BlockFill fill) {
    const std::size_t size = MappedBlockBytes(bytes);
    if (size == 0) return nullptr;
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

void UnmapBlock(void* block, std::size_t bytes) {
    if (block != nullptr) ::munmap(block, MappedBlockBytes(bytes));
}

}  // namespace plat
