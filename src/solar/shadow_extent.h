// The plan extent of a day's shadows, which sizes the meshes and views of the studies.
#pragma once

#include <span>

#include "geometry/line_ent.h"
#include "solar/solar_context.h"

namespace umbrant {

struct PlanExtent {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

// Plan extent of the building and of its shadow tips at the whole hours from start to end
// (whatever the interval). False, with the extent untouched, for an empty model.
bool GetShadowHani(std::span<const TLineEnt> model, const SolarContext& ctx, double startHours,
                   double endHours, double planeHeightMm, PlanExtent& extent);

}  // namespace umbrant
