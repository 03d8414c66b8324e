// Whether traced outlines overlap one another. The outlines of one figure lie apart or touch at
// vertices and along edges; two that share inner area show a build that went wrong.
#pragma once

#include <span>
#include <vector>

#include "geometry/line_ent.h"

namespace umbrant {

// Whether the closed chains a and b share inner area: an edge of one crosses an edge of the other
// away from their ends, or a vertex or an edge's midpoint of one lies inside the other. Points
// within toleranceMm of the other outline, and crossings as near an end, count as touching.
bool OutlinesOverlap(std::span<const TLineEnt> a, std::span<const TLineEnt> b, double toleranceMm = 1e-3);

// Whether any two of the outlines overlap (only outlines whose boxes meet are compared).
bool AnyOutlinesOverlap(const std::vector<std::span<const TLineEnt>>& outlines, double toleranceMm = 1e-3);

}  // namespace umbrant
