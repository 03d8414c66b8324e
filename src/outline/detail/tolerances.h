// The tolerances and limits the outline engine's steps share.
#pragma once

#include <cstddef>

#include "geometry/acad_point.h"

namespace umbrant::outline_detail {

// Two points closer than this in x and in y are the same vertex; also the zero-length limit.
constexpr long double kSame = 1e-5L;
// Step of the ray directions tried by the inside test: half a degree.
constexpr double kRayStep = 0.008726646259971648;
constexpr long double kTwoPiL = 2 * kPiL;

inline bool Same(const TAcadPoint& a, const TAcadPoint& b) {
    return SamePoint2D(a, b, kSame);
}

// Grids of the searches. A segment that merges into another has its ends within the point
// tolerance of it; the margin of the segment grids covers the rounding of the cell walk.
constexpr long double kMergeReach = 1e-3L;
// The collinearity tolerance of PointsOnLine, mm.
constexpr long double kLineTolerance = 0.01L;
constexpr long double kGridMargin = 1e-3L;
// A graph is cut on several threads only when each has at least this many segments to cut: below
// that, starting a thread costs more than it saves.
constexpr std::size_t kLeastPerThread = 2048;

}  // namespace umbrant::outline_detail
