// The plan extent of a day's shadows.
#include "solar/shadow_extent.h"

#include <algorithm>

namespace umbrant {

// Steps through times between two hours and, separately, grows a plan rectangle around a model's
// edge ends and the shadows they cast on a horizontal plane.
std::vector<double> HourlyTimes(double startHours, double endHours, double intervalHours) {
    std::vector<double> times;
    // Written as a negation so that NaN is turned away too.
    if (!(intervalHours > 0)) return times;
    // The end counts when the sum lands on it: 8 to 9 by 0.5 gives 8, 8.5, 9.
    for (double t = startHours; t <= endHours; t += intervalHours) {
        times.push_back(t);
        if (!(t + intervalHours > t)) break;  // a step too small to move the time on
    }
    return times;
}

std::optional<PlanExtent> GetShadowHani(std::span<const TLineEnt> model, const SolarContext& ctx,
                                        double startHours, double endHours, double planeHeightMm) {
    if (model.empty()) return std::nullopt;
    PlanExtent e;
    // Seeding from a real point keeps the origin out of the extent.
    e.xmin = e.xmax = static_cast<double>(model[0].st.x);
    e.ymin = e.ymax = static_cast<double>(model[0].st.y);
    auto widen = [&](const TAcadPoint& p) {
        e.xmin = std::min(e.xmin, static_cast<double>(p.x));
        e.xmax = std::max(e.xmax, static_cast<double>(p.x));
        e.ymin = std::min(e.ymin, static_cast<double>(p.y));
        e.ymax = std::max(e.ymax, static_cast<double>(p.y));
    };
    // Whole-hour steps from the start: 8 to 16.5 samples 8 through 16.
    for (double t = startHours; t <= endHours; t += 1.0) {
        double A = 0, R = 1;
        ctx.SunPosition(t, A, R);
        const double theta = ctx.ShadowDirection(A);
        for (const TLineEnt& edge : model) {
            for (const TAcadPoint* p : {&edge.st, &edge.ed}) {
                widen(*p);
                // Ends at or below the plane count only by their own position.
                if (p->z > planeHeightMm) widen(ShadowOfPoint(*p, planeHeightMm, R, theta));
            }
        }
    }
    return e;
}

}  // namespace umbrant
