// The hourly shadow diagram without a host: the shadow figure of the building at one instant,
// its traced outlines with their label anchors, and the plan extent of a day's shadows.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/refusal.h"
#include "base/run_control.h"
#include "base/study_status.h"
#include "geometry/building.h"
#include "geometry/line_ent.h"
#include "hourly/shadow_cover.h"
#include "outline/outline.h"
#include "solar/shadow_extent.h"
#include "solar/solar_context.h"

namespace umbrant {

// The window's inputs of an hourly run.
struct HourlySettings {
    LatitudeDms latitude;
    Season season = Season::Winter;
    double northDeg = 90.0;   // drawing angle of true north, counter-clockwise from +X
    double startHours = 8.0;  // true solar time
    double endHours = 16.0;
    double intervalHours = 1.0;
    double planeHeightM = 4.0;  // the measurement plane
    std::string layer = "UMBRANT_JIKOKU";
    double textHeightMm = 300.0;
    bool timeOnly = true;  // the label without the azimuth
};

// Why the settings cannot be run (times outside 8 to 16 hours, a non-positive interval, a first
// time after the last); none when they can.
std::optional<Refusal> CheckHourlySettings(const HourlySettings& s);

// Whether the sun stands above the horizon at that time: a positive, finite shadow ratio.
bool SunIsUp(const SolarContext& ctx, double hours);

// The shadow figure of the building at one instant: every edge's plan, then for each edge the
// shadow side (st', ed') and the two sides joining it to the plan ends. Ends at or below the
// plane stand for themselves. R is the shadow ratio, thetaRad the shadow direction. The run, when
// given, is asked whether to go on as the edges are taken; on a stop the figure is abandoned and
// an empty list returned.
std::vector<TLineEnt> ShadowFigure(std::span<const TLineEnt> model, double planeHeightMm, double R,
                                   double thetaRad, RunControl* run = nullptr);
// The shadow figure without the segments whose ends are the same point and without the shadow of
// an edge where it is the edge's plan (an edge at or below the plane): the segments that the
// standard build of a figure of groupedBuildFrom segments or more leaves out first, which give it
// the same outlines. Of a wall's figure about half remains.
// With a cover, also without the edges all of whose segments it holds: the figure of the model
// without those edges, whose outlines are the same (shadow_cover.h).
std::vector<TLineEnt> LeanShadowFigure(std::span<const TLineEnt> model, double planeHeightMm, double R,
                                       double thetaRad, RunControl* run = nullptr,
                                       const ShadowCover* cover = nullptr);

struct HourlyOutline {
    std::vector<TLineEnt> chain;  // closed, counter-clockwise, in walking order
    TAcadPoint labelAnchor;       // the northernmost vertex
};

struct HourlyStep {
    double t = 0;  // hours of true solar time
    double A = 0;  // azimuth, radians
    double R = 1;  // shadow ratio
    std::vector<HourlyOutline> outlines;
    // A trace failed while more than 3 graph segments were left: the remaining pieces are missing.
    bool failed = false;
    // Two of the outlines share inner area, where the shadow is one region or apart: the outlines
    // of this instant are not to be trusted.
    bool overlap = false;
    // The sun stands at or below the horizon (as at high latitudes in winter): no shadow figure.
    bool sunDown = false;
};

// The label of an outline at a time in hours and an azimuth A in radians: "hh:mm", or with the
// azimuth "hh:mm -42.69%%d".
std::string HourlyLabel(double hours, double A, bool timeOnly);

// Outlines of one instant (hours) with the outline engine's standard build; the label anchors lie
// farthest toward north (northDeg). Edges with no end above the plane are left out of the figure:
// they cast no shadow, and their plans would close sunlit regions with the shadows beside them. The
// run, when given, is asked whether to go on as the figure is made and before each trace.
HourlyStep ComputeHourlyStep(const OutlineOptions& outlineOptions, std::span<const TLineEnt> model,
                             const SolarContext& ctx, double hours, double planeHeightMm, double northDeg,
                             RunControl* run = nullptr);

// An hourly run: the building and the window's settings.
struct HourlyInput {
    BuildingModel building;
    HourlySettings settings;
};

// The outlines of every time of a run, in time order. An instant whose trace failed or whose
// outlines overlap, or one without sun, is noted (the run is then partial); a stopped run keeps the
// instants finished before the stop.
struct HourlyResult : StudyOutcome {
    double latitudeDeg = 0;  // as the run used it
    std::vector<HourlyStep> steps;
};

// Computes an hourly run. Refused, with nothing computed, when the settings cannot be run, when
// nothing of the building stands above the plane, or when the sun stays below the horizon at every
// time. Progress: one step per time. Large buildings have their instants worked out on several
// cores at once.
HourlyResult ComputeHourly(const HourlyInput& input, RunControl& run);

}  // namespace umbrant
