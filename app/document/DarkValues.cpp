#include "DarkValues.h"

#include <algorithm>

void DarkValuesFree::operator()(std::uint16_t* values) const noexcept {
    plat::UnmapBlock(values, bytes);
}

DarkValues NewDarkValues(std::size_t count, plat::BlockFill fill) {
    if (count > static_cast<std::size_t>(-1) / sizeof(std::uint16_t)) return nullptr;
    const std::size_t bytes = std::max<std::size_t>(count, 1) * sizeof(std::uint16_t);
    // A fresh mapping reads as zeros: nothing is written until the caller fills it.
    void* memory = plat::MapBlock(bytes, fill);
    if (memory == nullptr) return nullptr;
    return DarkValues(static_cast<std::uint16_t*>(memory), DarkValuesFree{bytes});
}
