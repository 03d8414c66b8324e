// The hourly shadow diagram without a host: the shadow figure of the building at one instant,
// its traced outlines with their label anchors, and the plan extent of a day's shadows.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "geometry/line_ent.h"
#include "solar/outline_engine.h"
#include "solar/solar_context.h"

namespace umbrant {

// The window's inputs of an hourly run.
struct HourlySettings {
    double latDegrees = 36;
    double latMinutes = 0;
    double latSeconds = 0;
    int season = 0;       // 0 winter, 1 equinox, 2 summer
    double north = 90.0;  // drawing angle of true north, degrees
    double start = 8.0;   // hours of true solar time
    double end = 16.0;
    double interval = 1.0;
    double planeHeight = 4.0;  // metres
    std::string layer = "UMBRANT_JIKOKU";
    double textHeight = 300.0;  // drawing units
    bool timeOnly = true;       // the label without the azimuth
};

// An empty text when the settings can be run; otherwise why not (times outside 8 to 16 hours,
// a non-positive interval, a first time after the last).
std::string CheckHourlySettings(const HourlySettings& s);

// The times of a run: start, start + interval, ... by repeated addition while t <= end.
std::vector<double> HourlyTimes(double start, double end, double interval);

// The shadow figure of the building at one instant: every edge's plan, then for each edge the
// shadow side (st', ed') and the two sides joining it to the plan ends. Ends at or below the
// plane (planeHeight in mm) stand for themselves. keepGoing is asked before each edge; when it
// answers false the figure is abandoned and an empty list returned.
std::vector<TLineEnt> ShadowFigure(std::span<const TLineEnt> model, double planeHeight, double R,
                                   double theta, const std::function<bool()>& keepGoing = {});

struct HourlyOutline {
    std::vector<TLineEnt> chain;  // closed, counter-clockwise, in walking order
    TAcadPoint labelAnchor;       // the northernmost vertex
};

struct HourlyStep {
    double t = 0;
    double A = 0;  // azimuth, radians
    double R = 1;  // shadow ratio
    std::vector<HourlyOutline> outlines;
    // A trace failed while more than 3 graph segments were left: the remaining pieces are missing.
    bool failed = false;
};

// The label of an outline: "hh:mm", or with the azimuth "hh:mm -42.69%%d".
std::string HourlyLabel(double t, double A, bool timeOnly);

// Outlines of one instant with the outline engine's standard build. onOutline, when given, is
// called with the step so far (its time, azimuth and ratio set) as each outline is traced, and
// may stop the build by returning false.
HourlyStep ComputeHourlyStep(
    OutlineEngine& engine, std::span<const TLineEnt> model, const SolarContext& ctx, double t,
    double planeHeight, double northDegrees, const std::function<bool()>& keepGoing = {},
    const std::function<bool(const HourlyStep&, const HourlyOutline&)>& onOutline = {});

struct PlanExtent {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

// Plan extent of the building and of its shadow tips at the whole hours from start to end
// (whatever the interval). False, with the extent untouched, for an empty model.
bool GetShadowHani(std::span<const TLineEnt> model, const SolarContext& ctx, double start, double end,
                   double planeHeight, PlanExtent& extent);

}  // namespace umbrant
