// Float-to-integer conversions of cell numbers, counts and roundings. A value that is not a number
// or does not fit the integer is an error the caller hears of, never undefined behaviour: the
// drawing's coordinates are checked against the served range when they are read, so reaching one
// here means a figure ran away.
#pragma once

#include <cmath>
#include <stdexcept>

namespace umbrant {

// Beyond this magnitude a double is not taken as an integer (2^62: room for the cell arithmetic
// around it).
inline constexpr double kLargestCheckedInteger = 4611686018427387904.0;

inline long long CheckedInteger(double whole) {
    if (!(std::fabs(whole) <= kLargestCheckedInteger))
        throw std::range_error("a coordinate or count beyond the range this program computes with");
    return static_cast<long long>(whole);
}

inline long long CheckedFloor(double v) {
    return CheckedInteger(std::floor(v));
}
inline long long CheckedCeil(double v) {
    return CheckedInteger(std::ceil(v));
}
inline long long CheckedTrunc(double v) {
    return CheckedInteger(std::trunc(v));
}
inline long long CheckedRound(double v) {  // halves away from zero
    return CheckedInteger(std::round(v));
}

}  // namespace umbrant
