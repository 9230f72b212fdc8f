// Blocking from the processor's caches.
#include "Blocking.h"

#include "plat/kernels.h"

namespace pic {

CacheSizes ProcessorCaches() {
    // Values follow the field order line, l1, l2; all share one type, so a swap would still
    // compile.
    return CacheSizes{plat::kern::LineBytes(), plat::kern::L1Bytes(), plat::kern::L2Bytes()};
}

std::size_t LineBytes() { return plat::kern::LineBytes(); }

std::size_t BufferPitch(std::size_t rowBytes) { return plat::kern::ConflictFreePitch(rowBytes); }

// A target of exactly the second-level cache's size does not count as larger.
bool StreamPast(std::size_t bytes) { return bytes > plat::kern::L2Bytes(); }

}  // namespace pic
