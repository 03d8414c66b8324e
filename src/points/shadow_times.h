// Shadow times at points: for each measurement point, the time it lies in the building's shadow
// during the day and its first three shadow intervals, sampled at the instants of the evaluation
// step.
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
#include "solar/solar_context.h"

namespace umbrant {

// The refusals of the shadow-times computation.
inline constexpr const char* kNoBuildingMessage = "建物データがありません．";
inline constexpr const char* kNoPointsMessage = "測定点データがありません．";

// The settings of a shadow-times run; each point carries its own measurement plane.
struct ShadowTimesSettings {
    LatitudeDms latitude;
    Season season = Season::Winter;
    double northDeg = 90.0;   // drawing angle of true north, counter-clockwise from +X
    double startHours = 8.0;  // true solar time
    double endHours = 16.0;
    // The evaluation time: 10, 30 or 60 seconds; any other value takes the coarse step of the shared
    // table (120 s), as the equal-time mesh takes its coarse size when no time is chosen.
    int evalSeconds = 30;
    bool fine = false;            // "評価時間を 1/10 に"
    double textHeightMm = 300.0;  // of the table written into the drawing
};

// The evaluation step in minutes: the evaluation time, a tenth of it when fine.
double EvalStepMinutes(int evalSeconds, bool fine);
// The evaluation time a run takes for the given one: itself when it is 10, 30 or 60 s, else 120 s.
int EvalStepSeconds(int evalSeconds);
// The number of instants of a day: Trunc((end - start) * 60 / step); none for an empty span.
int InstantCount(double startHours, double endHours, double stepMinutes);
// Instant k of the day, hours: start + k * step / 60.
double InstantHours(double startHours, int k, double stepMinutes);

// Where a point lies in plan.
struct PlanXY {
    double x = 0;
    double y = 0;
};

// Calls onInstant(k, shaded) for the instants k = 0 .. K-1 in order, `shaded` holding one byte per
// point (1 shaded, 0 sunlit); a false answer ends the walk. An instant at which the sun is not up
// casts no shadow. A point inside the building's footprint above the plane (geometry/footprint.h)
// is shaded whenever the sun casts shadows. The instants are worked out in blocks, on up to
// `threads` threads (0: as many as the machine has); the answers are the same for any number of
// threads, and the memory does not grow with the number of instants. A stop requested of `run`
// ends the block under way at its next instant, and the walk with it.
void WalkInstantShade(std::span<const TLineEnt> model, const SolarContext& ctx, double planeHeightMm,
                      double startHours, double stepMinutes, int instants, std::span<const PlanXY> points,
                      const std::function<bool(int, std::span<const unsigned char>)>& onInstant,
                      int threads = 0, const RunControl* run = nullptr);

// One shadow interval: from the first sampled instant in shadow to the first in the sun again.
struct ShadowInterval {
    int inInstant = 0;
    double inHours = 0;
    // None while the interval is still open (a stopped run). An interval open at the day's last
    // instant ends one step after it: instant K.
    std::optional<int> outInstant;
    std::optional<double> outHours;
};

// The shadow times of one measurement point.
struct PointShadowTimes {
    MeasurementPoint point;
    long long shadedInstants = 0;           // later intervals included
    std::vector<ShadowInterval> intervals;  // the first three
};

struct ShadowTimesInput {
    BuildingModel building;
    ShadowTimesSettings settings;
    std::vector<MeasurementPoint> points;  // in the table's row order
    int threads = 0;                       // 0: as many as the machine has
};

// Done: every instant was sampled and the totals hold. Stopped: what was sampled so far, the
// interval under way still open. Refused: no building, no point, a point beyond the served
// coordinates, or nothing standing above the lowest plane.
struct ShadowTimesResult : StudyOutcome {
    double startHours = 0;
    int instants = 0;
    double stepMinutes = 0;
    std::vector<PointShadowTimes> points;  // in the order of the input's points
};

// Why the points cannot be computed: no building edge, no point, or a point beyond the served
// coordinates.
std::optional<Refusal> CheckShadowTimesPoints(const BuildingModel& building,
                                              std::span<const MeasurementPoint> points);

// The shadow times of every point. The points are sampled together per measurement plane; the
// run control hears of each instant ("shadow times 12 / 480 instants") and its stop request is
// read before each instant.
ShadowTimesResult ComputeShadowTimes(const ShadowTimesInput& input, RunControl& run);

}  // namespace umbrant
