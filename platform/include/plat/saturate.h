// Conversion of a floating value to an integer type that is defined for every value: NaN gives
// 0, a value at or below the type's least its least, at or above its greatest its greatest, and
// any other value is cut toward zero as a cast cuts it. A cast alone is undefined for NaN, the
// infinities and every value out of the type's range.
#pragma once

#include <limits>
#include <type_traits>

namespace plat {

template <class Int>
constexpr Int SaturateCast(double v) {
    static_assert(std::is_integral_v<Int>);
    if (v != v) return 0;  // NaN
    constexpr double least = static_cast<double>(std::numeric_limits<Int>::min());
    // The greatest value plus one, a power of two that a double holds exactly.
    constexpr double beyond =
        (static_cast<double>(std::numeric_limits<Int>::max() / 2) + 1.0) * 2.0;
    if (v <= least) return std::numeric_limits<Int>::min();
    if (v >= beyond) return std::numeric_limits<Int>::max();
    return static_cast<Int>(v);
}

}  // namespace plat
