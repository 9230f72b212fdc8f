#include "DarkValues.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Wider than any cache line the kernels block for.
constexpr std::align_val_t kAlignment{256};

}  // namespace

void DarkValuesFree::operator()(std::uint16_t* values) const noexcept {
    ::operator delete[](values, kAlignment);
}

DarkValues NewDarkValues(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(std::uint16_t)) return nullptr;
    const std::size_t bytes = std::max<std::size_t>(count, 1) * sizeof(std::uint16_t);
    void* memory = ::operator new[](bytes, kAlignment, std::nothrow);
    if (memory == nullptr) return nullptr;
    std::memset(memory, 0, bytes);
    return DarkValues(static_cast<std::uint16_t*>(memory));
}
