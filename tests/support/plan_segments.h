// Plan segments for the tests of the outline engine and the boundary lines: one segment, the sides
// of a rectangle, and figures put together from parts.
#pragma once

#include <initializer_list>
#include <vector>

#include "geometry/line_ent.h"

namespace umbrant::testing {

using Segs = std::vector<TLineEnt>;

inline TLineEnt Seg(double x1, double y1, double x2, double y2) {
    TLineEnt s;
    s.st = MakeAcadPoint(x1, y1, 0);
    s.ed = MakeAcadPoint(x2, y2, 0);
    return s;
}

// The four sides of an axis-aligned rectangle, counter-clockwise from the lower left.
inline Segs Rect(double x0, double y0, double x1, double y1) {
    return {Seg(x0, y0, x1, y0), Seg(x1, y0, x1, y1), Seg(x1, y1, x0, y1), Seg(x0, y1, x0, y0)};
}

inline Segs Join(std::initializer_list<Segs> parts) {
    Segs all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace umbrant::testing
