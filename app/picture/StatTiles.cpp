// The tiles of the per-pixel statistics.
#include "StatTiles.h"

#include <algorithm>

namespace pic {

std::size_t StatTilePixels(std::size_t frames, std::size_t elementSize) {
    const std::size_t budget = ProcessorCaches().l2 / 2;
    std::size_t tile = budget / std::max<std::size_t>(1, frames * elementSize);
    // Both bounds are multiples of 64, so rounding down after the clamp stays within them: a
    // 524288-byte budget at 200 bytes a pixel gives 2621, then 2560.
    tile = std::clamp<std::size_t>(tile, 256, kMaxStatTile);
    return tile / 64 * 64;
}

std::size_t IntStatTilePixels() {
    const std::size_t tile = ProcessorCaches().l2 / 2 / 22;
    return std::clamp<std::size_t>(tile, 1024, kMaxIntStatTile) / 64 * 64;
}

}  // namespace pic
