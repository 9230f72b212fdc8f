#include "DarkValues.h"

#include <algorithm>

DarkValues NewDarkValues(std::size_t count, plat::BlockFill fill) {
    if (count > static_cast<std::size_t>(-1) / sizeof(std::uint16_t)) return DarkValues();
    const std::size_t bytes = std::max<std::size_t>(count, 1) * sizeof(std::uint16_t);
    // A fresh block reads as zeros, a kept one is zeroed: nothing is written until the caller
    // fills it.
    return DarkValues(plat::MappedBlock(bytes, fill));
}
