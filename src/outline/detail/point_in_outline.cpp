// The inside test of one point against an outline.
#include "outline/detail/point_in_outline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/parallel.h"
#include "outline/detail/tolerances.h"

namespace umbrant::outline_detail {

PerpendicularStep PerpendicularStepOf(const TLineEnt& s) {
    const TAcadPoint moved =
        PolarPoint(TAcadPoint{}, 100.0, static_cast<double>(LineAngle(s.st, s.ed) + kPiL / 2));
    return {moved.x, moved.y};
}

std::vector<PerpendicularStep> PerpendicularSteps(std::span<const TLineEnt> segs, unsigned threads) {
    std::vector<PerpendicularStep> steps(segs.size());
    RunOverRuns(segs.size(), PartsFor(segs.size(), kLeastPerThread, threads),
                [&](unsigned, std::size_t begin, std::size_t end) {
                    for (std::size_t i = begin; i < end; ++i) steps[i] = PerpendicularStepOf(segs[i]);
                });
    return steps;
}

std::span<const TLineEnt> UsedSegments(std::span<const TLineEnt> segs, long long last) {
    const std::size_t count = last < 0 ? 0 : std::min(segs.size(), static_cast<std::size_t>(last) + 1);
    return segs.first(count);
}

OutlineBox BoxOf(std::span<const TLineEnt> used) {
    OutlineBox b;
    if (used.empty()) return b;
    b.xmin = b.xmax = used[0].st.x;
    b.ymin = b.ymax = used[0].st.y;
    for (const TLineEnt& s : used) {
        for (const TAcadPoint* q : {&s.st, &s.ed}) {
            b.xmin = std::min(b.xmin, q->x);
            b.xmax = std::max(b.xmax, q->x);
            b.ymin = std::min(b.ymin, q->y);
            b.ymax = std::max(b.ymax, q->y);
        }
    }
    b.rayLength = std::max(1.0L, 2 * std::hypot(b.xmax - b.xmin, b.ymax - b.ymin));
    return b;
}

bool PointInSegments(const TAcadPoint& p, std::span<const TLineEnt> used, const OutlineBox& box,
                     std::span<const PerpendicularStep> steps, const PlanGrid* grid,
                     PlanGrid::Search* search) {
    if (used.empty()) return false;
    if (p.x < box.xmin - kOutsideBox || p.x > box.xmax + kOutsideBox || p.y < box.ymin - kOutsideBox ||
        p.y > box.ymax + kOutsideBox)
        return false;
    std::vector<std::uint32_t> all;
    auto everySegment = [&]() -> const std::vector<std::uint32_t>& {
        if (all.empty())
            for (std::size_t i = 0; i < used.size(); ++i) all.push_back(static_cast<std::uint32_t>(i));
        return all;
    };
    const long double margin = kSame + 1.0001e-5L * box.rayLength + kGridMargin;
    std::vector<std::uint32_t> order;
    double theta = 0;
    for (std::size_t step = 0;; ++step) {
        theta = static_cast<double>(step) * kRayStep;
        if (!(theta < kTwoPiL)) {
            // Every direction is blocked: the ray is cast at the angle reached.
            order = everySegment();
            break;
        }
        order = grid ? grid->NearSegment(*search, p, PolarPoint(p, static_cast<double>(box.rayLength), theta),
                                         margin, true)
                     : everySegment();
        const long double c = std::cos(static_cast<long double>(theta));
        const long double sn = std::sin(static_cast<long double>(theta));
        bool blocked = false;
        for (std::uint32_t i : order) {
            for (const TAcadPoint* q : {&used[i].st, &used[i].ed}) {
                const long double dx = q->x - p.x, dy = q->y - p.y;
                // Only an end close to the direction's line can be seen within 1e-5 of it.
                if (std::fabs(dx * sn - dy * c) > 1.0001e-5L * std::fabs(dx * c + dy * sn) + 2 * kSame)
                    continue;
                if (std::fabs(LineAngle(p, *q) - theta) < kSame) blocked = true;
            }
            if (blocked) break;
        }
        if (!blocked) break;
    }
    // The ray only has to leave the outline's box. (A ray as long as the whole drawing's span, as
    // the inside test once cast, loses the crossings near p: the crossing test's lower parameter
    // limit of 1e-12 then stands for centimetres on a drawing that reaches kilometres away.)
    const TAcadPoint farPoint = PolarPoint(p, static_cast<double>(box.rayLength), theta);

    std::vector<TAcadPoint> crossings;
    for (std::uint32_t i : order) {
        const TLineEnt& s = used[i];
        if (Same(p, s.st) || Same(p, s.ed)) return true;
        // p lies on s when the perpendicular through p meets s's line at p itself.
        const TAcadPoint q = MakeAcadPoint(p.x + steps[i].dx, p.y + steps[i].dy, p.z);
        TAcadPoint x;
        if (SegmentIntersection(p, q, s.st, s.ed, false, x) && Same(x, p) && PointOnSegment(p, s.st, s.ed))
            return true;
        if (SegmentIntersection(p, farPoint, s.st, s.ed, true, x)) {
            if (Same(x, p)) return true;
            const bool known = std::any_of(crossings.begin(), crossings.end(),
                                           [&](const TAcadPoint& c) { return Same(c, x); });
            if (!known) crossings.push_back(x);
        }
    }
    return crossings.size() % 2 == 1;
}

}  // namespace umbrant::outline_detail
