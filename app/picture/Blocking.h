// Blocking from the processor's caches: the sizes of the bands, tiles and buffer pitches of the
// image and statistics work come from here, the one place that reads the caches.
#pragma once

#include <cstddef>

namespace pic {

// The caches a blocking is made for.
struct CacheSizes {
    std::size_t line = 64;         // bytes of a cache line
    std::size_t l1 = 32 * 1024;    // bytes of the first-level data cache
    std::size_t l2 = 1024 * 1024;  // bytes of the second-level cache
};
// The processor's caches.
CacheSizes ProcessorCaches();

// The bytes of a cache line.
std::size_t LineBytes();
// The row pitch of a buffer whose rows hold `rowBytes`: an odd number of whole cache lines, so
// that a column of rows spreads over the cache sets.
std::size_t BufferPitch(std::size_t rowBytes);
// Whether a target of `bytes` is larger than the second-level cache: its writes go past the
// caches, where they would only push out what is read.
bool StreamPast(std::size_t bytes);

}  // namespace pic
