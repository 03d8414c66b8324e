// The inside test of one point against an outline, by a ray cast in a direction clear of its ends.
#pragma once

#include <span>
#include <vector>

#include "geometry/line_ent.h"
#include "outline/plan_grid.h"

namespace umbrant::outline_detail {

// The step of 100 units perpendicular to a segment that the inside test uses to find the foot of
// the perpendicular from the tested point: PolarPoint(p, 100, direction + pi/2) is p plus this
// step, computed once per segment instead of once per tested point.
struct PerpendicularStep {
    long double dx = 0;
    long double dy = 0;
};

PerpendicularStep PerpendicularStepOf(const TLineEnt& s);

// The steps of all segments, in parts on several threads for a long outline (parts: as the
// engine's threads).
std::vector<PerpendicularStep> PerpendicularSteps(std::span<const TLineEnt> segs, unsigned threads = 1);

// The segments up to and including the one at last.
std::span<const TLineEnt> UsedSegments(std::span<const TLineEnt> segs, long long last);

// The plan box of the outline's segments.
struct OutlineBox {
    long double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    // How far a ray from inside the box must run to leave it: twice the diagonal, at least 1.
    long double rayLength = 1;
};

OutlineBox BoxOf(std::span<const TLineEnt> used);

// Farther than this outside the outline's box a point is neither on the outline nor inside it.
constexpr long double kOutsideBox = 1e-4L;

// Inside test by ray casting. The ray direction avoids every segment end seen from p, so that a
// ray through a vertex cannot count two crossings; points on the outline count as inside.
//
// The ray takes the first half-degree direction in which no segment end is seen (within the
// coincidence tolerance; the angles run from 0 to 2 pi without wrapping). With a grid of the
// outline's segments only those near the ray are looked at: no other segment can hold p, cross
// the ray or have an end seen within 1e-5 radians of its direction (ends seen at exact axis angles
// lie within 1e-5 of an axis line, which the margin covers too).
bool PointInSegments(const TAcadPoint& p, std::span<const TLineEnt> used, const OutlineBox& box,
                     std::span<const PerpendicularStep> steps, const PlanGrid* grid = nullptr,
                     PlanGrid::Search* search = nullptr);

}  // namespace umbrant::outline_detail
