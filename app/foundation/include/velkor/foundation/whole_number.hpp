#pragma once
// A number's whole part toward zero as 64 bits, for the texts that show one:
// a value that is not finite shows 0 and one beyond the 64-bit range its end,
// so no text ever comes from undefined conversion. Header-only: the library
// and the Create tab share it.

#include <cmath>
#include <cstdint>
#include <limits>

namespace velkor::foundation {

inline std::int64_t wholePart(double value) {
    if (!std::isfinite(value)) return 0;
    // 2^63 is exact as a double; every double below it converts.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit) return std::numeric_limits<std::int64_t>::max();
    if (value <= -limit) return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(value);
}

}  // namespace velkor::foundation
