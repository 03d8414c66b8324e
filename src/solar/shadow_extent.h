// The times of a day's run and the plan extent of its shadows, which sizes the meshes and views
// of the studies.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "geometry/line_ent.h"
#include "solar/solar_context.h"

namespace umbrant {

// The times of a run in hours: start, start + interval, ... by repeated addition while t <= end
// (and while the addition still moves the time on).
std::vector<double> HourlyTimes(double startHours, double endHours, double intervalHours);

struct PlanExtent {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

// Plan extent of the building and of its shadow tips at the whole hours from start to end
// (whatever the interval); none for an empty model.
std::optional<PlanExtent> GetShadowHani(std::span<const TLineEnt> model, const SolarContext& ctx,
                                        double startHours, double endHours, double planeHeightMm);

}  // namespace umbrant
