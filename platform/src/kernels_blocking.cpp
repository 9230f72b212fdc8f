// Blocking sizes of the kernels and their callers, from the caches the processor reports.
#include "plat/cpu.h"
#include "plat/kernels.h"

namespace plat::kern {

std::size_t LineBytes() { return Cpu().caches.line; }
std::size_t L1Bytes() { return Cpu().caches.l1d; }
std::size_t L2Bytes() { return Cpu().caches.l2; }

std::size_t ConflictFreePitch(std::size_t rowBytes) {
    return ConflictFreePitch(rowBytes, LineBytes());
}

std::size_t ConflictFreePitch(std::size_t rowBytes, std::size_t line) {
    std::size_t lines = (rowBytes + line - 1) / line;
    if (lines % 2 == 0) ++lines;
    return lines * line;
}

}  // namespace plat::kern
