// Copies of segments lengthened by the coincidence tolerance at both ends, with the cosines and sines
// of the directions seen kept in a small cache.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "geometry/line_ent.h"

namespace umbrant::outline_detail {

// The copy of s lengthened by the coincidence tolerance at both ends, as PolarPoint moves each end
// along the segment's direction. The long sides of a shadow figure share a few directions, to the
// last bit of the double that PolarPoint takes: the cosine and sine of the directions seen are kept.
class Lengthener {
  public:
    TLineEnt Copy(const TLineEnt& s) {
        constexpr double kStretch = 1e-5;
        TLineEnt e;
        e.st = s.st;
        e.ed = s.ed;
        const double dir = static_cast<double>(LineAngle(s.st, s.ed));
        if (dir == 0.0) {
            e.st.x = s.st.x + -kStretch;
            e.ed.x = s.ed.x + kStretch;
            return e;
        }
        const Direction& d = DirectionOf(dir);
        e.st.x = s.st.x + static_cast<long double>(-kStretch) * d.c;
        e.st.y = s.st.y + static_cast<long double>(-kStretch) * d.s;
        e.ed.x = s.ed.x + static_cast<long double>(kStretch) * d.c;
        e.ed.y = s.ed.y + static_cast<long double>(kStretch) * d.s;
        return e;
    }

  private:
    struct Direction {
        double dir = 0;  // 0: empty (that direction is never looked up)
        long double c = 1, s = 0;
    };
    const Direction& DirectionOf(double dir) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &dir, sizeof bits);
        Direction& d = cache_[(bits ^ (bits >> 21) ^ (bits >> 42)) % kSlots];
        if (d.dir != dir) {
            const long double la = dir;
            d = {dir, std::cos(la), std::sin(la)};
        }
        return d;
    }
    static constexpr std::size_t kSlots = 1024;
    std::vector<Direction> cache_ = std::vector<Direction>(kSlots);
};

}  // namespace umbrant::outline_detail
