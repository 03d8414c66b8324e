// End points sorted across one direction, for the merge's search along the long parallel sides of
// a shadow figure.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/key_sort.h"
#include "geometry/line_ent.h"

namespace umbrant::outline_detail {

// End points in the frame of a direction, sorted by their offset across it. The points near a
// segment of nearly that direction lie in a narrow band of offsets; the tree would be walked along
// the segment's whole length, past the crowded rings of a shadow figure that its long sides join.
class EndPointBand {
  public:
    EndPointBand(const std::vector<TLineEnt>& segs, long double direction)
        : ux_(static_cast<double>(std::cos(direction))), uy_(static_cast<double>(std::sin(direction))) {
        points_.reserve(2 * segs.size());
        for (std::size_t j = 0; j < segs.size(); ++j)
            for (const TAcadPoint* q : {&segs[j].st, &segs[j].ed}) {
                const double x = static_cast<double>(q->x), y = static_cast<double>(q->y);
                points_.push_back({Across(x, y), Along(x, y), static_cast<std::uint32_t>(j)});
            }
        StableSortByKey(points_, [](const Point& p) { return p.across; });
    }
    // Calls visit(item) for every point within reach of the segment a-b (and some others a little
    // farther) and returns true, when the segment strays across the direction by no more than
    // kBandDrift; otherwise returns false without visiting any.
    template <class Visit>
    bool NearSegment(const TAcadPoint& a, const TAcadPoint& b, double reach, Visit visit) const {
        const double ax = static_cast<double>(a.x), ay = static_cast<double>(a.y);
        const double bx = static_cast<double>(b.x), by = static_cast<double>(b.y);
        const double c0 = Across(ax, ay), c1 = Across(bx, by);
        const double drift = std::fabs(c1 - c0);
        if (!(drift <= kBandDrift)) return false;
        // A point within reach of the segment lies within reach of a point of it, whose offset
        // lies between those of the ends; its place along lies between theirs likewise.
        const double lo = std::min(c0, c1) - 2 * reach, hi = std::max(c0, c1) + 2 * reach;
        const double a0 = Along(ax, ay), a1 = Along(bx, by);
        const double from = std::min(a0, a1) - 2 * reach, to = std::max(a0, a1) + 2 * reach;
        auto it = std::lower_bound(points_.begin(), points_.end(), lo,
                                   [](const Point& p, double v) { return p.across < v; });
        for (; it != points_.end() && it->across <= hi; ++it)
            if (it->along >= from && it->along <= to) visit(it->item);
        return true;
    }

  private:
    // Segments that stray more than this across the direction (mm) are left to the tree.
    static constexpr double kBandDrift = 0.01;
    struct Point {
        double across, along;
        std::uint32_t item;
    };
    double Across(double x, double y) const { return y * ux_ - x * uy_; }
    double Along(double x, double y) const { return x * ux_ + y * uy_; }
    double ux_, uy_;
    std::vector<Point> points_;
};

}  // namespace umbrant::outline_detail
