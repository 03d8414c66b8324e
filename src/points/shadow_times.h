// Shadow times at points: for each point of the table, the time it lies in the building's shadow
// during the day and its first three shadow intervals, sampled at the instants of the evaluation
// step.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/progress.h"
#include "geometry/line_ent.h"
#include "points/point_table.h"
#include "solar/solar_context.h"

namespace umbrant {

// The window's inputs of a shadow-times run.
struct ShadowTimesSettings {
    LatitudeDms latitude;
    Season season = Season::Winter;
    double northDeg = 90.0;   // drawing angle of true north, counter-clockwise from +X
    double startHours = 8.0;  // true solar time
    double endHours = 16.0;
    double planeHeightM = 0.0;            // the measurement plane
    std::string planeHeightText = "0.0";  // the same as typed, for the table's heading
    int evalIndex = 1;                    // "10秒", "30秒", "60秒" as 0, 1, 2
    bool fine = false;                    // "評価時間を 1/10 に"
    double textHeightMm = 300.0;          // of the table written into the drawing
};

// The evaluation step in minutes: the chosen evaluation time, a tenth of it when fine. An index
// outside the three items takes the coarse step of the shared table (120 s), as the equal-time
// mesh takes its coarse size then.
double EvalStepMinutes(int evalIndex, bool fine);
// The number of instants of a day: Trunc((end - start) * 60 / step); none for an empty span.
int InstantCount(double startHours, double endHours, double stepMinutes);
// Instant k of the day, hours: start + k * step / 60.
double InstantHours(double startHours, int k, double stepMinutes);

// Where a point of the table lies.
struct PlanXY {
    double x = 0;
    double y = 0;
};

// Calls onInstant(k, shaded) for the instants k = 0 .. K-1 in order, `shaded` holding one byte per
// point (1 shaded, 0 sunlit); a false answer ends the walk. An instant at which the sun is not up
// casts no shadow. A point inside the building's footprint above the plane (geometry/footprint.h)
// is shaded whenever the sun casts shadows. The instants are worked out in blocks, on up to `threads` threads
// (0: as many as the machine has); the answers are the same for any number of threads, and the memory does
// not grow with the number of instants.
void WalkInstantShade(std::span<const TLineEnt> model, const SolarContext& ctx, double planeHeightMm,
                      double startHours, double stepMinutes, int instants, std::span<const PlanXY> points,
                      const std::function<bool(int, std::span<const unsigned char>)>& onInstant,
                      int threads = 0);

struct ShadowInterval {
    double inHours = 0;
    std::optional<double> outHours;  // none while the interval is still open (a stopped run)
};

// The result of one data row of the table.
struct PointShadowTimes {
    int row = 0;  // in the table
    double x = 0, y = 0;
    long long shadedInstants = 0;
    std::vector<ShadowInterval> intervals;  // the first three
    bool complete = false;                  // the last instant was reached: the total is written
};

struct ShadowTimesRun {
    bool ran = false;  // a building and at least one point were there
    bool stopped = false;
    int instants = 0;
    double stepMinutes = 0;
    std::vector<PointShadowTimes> rows;
};

// Fills columns 4 to 10 of every data row that holds a point: the total shadow time and up to
// three intervals as FormatTimeHMS texts. An interval starts at the first sampled instant in
// shadow and ends at the first sampled instant in the sun again (an interval open at the end of
// the day ends one step after the last instant); the total is the number of shaded instants times
// the step, later intervals included. keepGoing is asked before each instant; when it answers false
// the run stops, leaving what was filled so far and no totals. progress counts the instants.
ShadowTimesRun GetTokuteiJikan(PointTable& table, std::span<const TLineEnt> model,
                               const ShadowTimesSettings& settings, ProgressSink* progress = nullptr,
                               const std::function<bool()>& keepGoing = {}, int threads = 0);

}  // namespace umbrant
