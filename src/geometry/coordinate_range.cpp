// The served range of coordinates.
#include "geometry/coordinate_range.h"

#include <cmath>
#include <cstdio>

namespace umbrant {

// The bound holds for either sign and includes the limit itself: -1e10 is served, an infinity is
// not.
bool IsServed(long double v) {
    return std::fabs(v) <= kServedCoordinate;  // false for NaN
}

bool IsServed(const TAcadPoint& p) {
    return IsServed(p.x) && IsServed(p.y) && IsServed(p.z);
}

Refusal OutOfRangeRefusal(const std::string& entity, const TAcadPoint& at) {
    char pos[160];
    // %g reads a double, so the long double coordinates must be cast before they are passed.
    std::snprintf(pos, sizeof pos, "(%.6g, %.6g, %.6g)", static_cast<double>(at.x), static_cast<double>(at.y),
                  static_cast<double>(at.z));
    return Refusal{entity + " の座標 " + pos + " mm は扱える範囲（原点から ±1e10 mm）の外にあります．"};
}

}  // namespace umbrant
