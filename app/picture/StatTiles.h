// The tiles of the per-pixel statistics over the frames of a store: the pixels whose values of
// every frame are summed together, sized from the second-level cache.
#pragma once

#include <cstddef>

#include "Blocking.h"

namespace pic {

// The pixels of a tile of the per-pixel statistics over `frames` frames of `elementSize`-byte
// values, 256 .. kMaxStatTile, a multiple of 64: the tile of every frame stays in half the
// second-level cache between the pass of the sums and the pass of the deviations.
constexpr std::size_t kMaxStatTile = 4096;
std::size_t StatTilePixels(std::size_t frames, std::size_t elementSize);
// The pixels of a tile of the exact integer statistics, 1024 .. kMaxIntStatTile, a multiple of
// 64: the tile's accumulators (22 bytes a pixel with the dark row) stay in half the
// second-level cache.
constexpr std::size_t kMaxIntStatTile = 16384;
std::size_t IntStatTilePixels();

}  // namespace pic
