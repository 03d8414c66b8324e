// The equal-time shadow diagram without a host: the evaluation instants, the extent pre-pass, the
// counting pass and the levels with their thresholds.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/run_control.h"
#include "base/study_status.h"
#include "equaltime/contours.h"
#include "equaltime/shade_raster.h"
#include "geometry/building.h"
#include "geometry/line_ent.h"
#include "solar/shadow_extent.h"
#include "solar/solar_context.h"

namespace umbrant {

// The level list: "1.5Hr", "2.0Hr", ... "8.0Hr".
inline constexpr int kLevelCount = 14;
// The colour (AutoCAD colour index) of each level's lines and label, "1.5Hr" first.
inline constexpr std::array<int, kLevelCount> kLevelColors = {2,  3,   4,   5,  6,   1,   30,
                                                              94, 150, 190, 34, 134, 214, 8};
double LevelHours(int item);
std::string LevelText(int item);
// The label of a number of hours: "4.0Hr".
std::string HoursLabel(double hours);

// The window's inputs of an equal-time run.
struct EqualTimeSettings {
    LatitudeDms latitude;
    Season season = Season::Winter;
    double northDeg = 90.0;
    double startHours = 8.0;
    double endHours = 16.0;
    double planeHeightM = 4.0;
    std::array<bool, kLevelCount> levels = {true, true, true, true, true, true, true,
                                            true, true, true, true, true, true, true};
    int evalSeconds = 30;  // "10秒", "30秒", "60秒"; any other value: none chosen, the coarse 120 s
    bool smoothing = true;
    int smoothWindow = 4;  // 2 to 20
    std::string layer = "UMBRANT_TOUJI";
    double textHeightMm = 300.0;
};

// The first checked level (-1 when none is).
int FirstCheckedLevel(const EqualTimeSettings& s);
// Cells per side of the mesh of an evaluation time (the coarse mesh for a time not listed).
int MeshSideOf(int evalSeconds);
// Seconds between instants of an evaluation time: the time itself when listed, else the coarse 120 s.
int EvalStepOf(int evalSeconds);

// The sampled instants of a day: start + k * step for k = 1 .. K - 1, K the whole number of steps
// in the span; the start and end themselves are not sampled.
InstantRange EvaluationInstants(double startHours, double endHours, double stepSeconds);

// The number of counts a cell needs to reach h hours with the given step: h * 3600 / step, one
// less when h covers the whole span (the sampled instants can give at most K - 1).
long long LevelThreshold(double hours, double stepSeconds, double startHours, double endHours);

// The mesh extent a run needs (the pre-pass result); found is false when no ground reaches the
// level, and the extent is then inverted.
struct ToujiExtent {
    double txmin = 0, tymin = 0, txmax = 0, tymax = 0;
    bool found = false;
};

// The extent pre-pass: counts on a 480-cell mesh with 2-minute steps over the plan extent of the
// day's shadows, and returns the box of the cells that reach `levelHours`, widened by 10 coarse
// cells. Clears and uses the counter grid. Progress goes to the run control when one is given (phase
// "pre-pass").
ToujiExtent GetToujiHani(std::span<const TLineEnt> model, const SolarContext& ctx, double startHours,
                         double endHours, double planeHeightMm, double levelHours, ShadeCounts& counts,
                         RunControl* run = nullptr);

// The coarse pre-pass on any plane: counts on a 480-cell mesh over the seed box (already widened)
// with 2-minute steps from start to end, and returns the box of the cells that reach `threshold`
// counts, widened by 10 coarse cells. Clears and uses the counter grid.
ToujiExtent CoarseExtent(const PlanExtent& seed, const QuadMaker& makeQuads, double startHours,
                         double endHours, long long threshold, ShadeCounts& counts,
                         RunControl* run = nullptr);

// The mesh of a run over an extent: N cells per side, cell size the larger side over N.
MeshFrame MeshOfExtent(const ToujiExtent& extent, int n);

// Whether any cell of the outer two rows or columns reaches the threshold: a region there cannot
// be traced.
bool ReachesMeshEdge(const ShadeCounts& counts, int n, long long threshold);

// The pre-pass and the counting pass of a run together. When the counts of the first checked level
// reach the mesh's edge (the pre-pass saw less than the run does), the extent is widened and the
// count repeated, so that a region of any level from the first checked one down never reaches it.
struct EqualTimeCount {
    ToujiExtent extent;
    MeshFrame frame;
    InstantRange instants;
    double stepSeconds = 0;
    int widenings = 0;  // recounts over a wider extent
};
// The run is asked once per instant whether to go on (none when it stopped the count); progress:
// the phase "pre-pass", then "counting" with one step per instant. Threads as CountInstants takes
// them (0: as many as pay).
std::optional<EqualTimeCount> CountEqualTime(std::span<const TLineEnt> model, const SolarContext& ctx,
                                             const EqualTimeSettings& s, ShadeCounts& counts, RunControl& run,
                                             int threads = 0);

// The lines of one level as traced.
struct EqualTimeLevelLines {
    int item = 0;  // 0 for "1.5Hr"
    double hours = 0;
    long long threshold = 0;
    std::vector<std::vector<TAcadPoint>> contours;  // closed, as drawn
    std::vector<bool> holes;                        // by contour: the line goes round a hole
    std::vector<TAcadPoint> labelAnchors;           // one for each outer line: holes go unlabelled
    bool edgeReached = false;  // the level's regions reach the mesh's edge: nothing traced for it
};

// An equal-time run: the building and the window's settings.
struct EqualTimeInput {
    BuildingModel building;
    EqualTimeSettings settings;
    int threads = 0;  // of the counting pass; 0: as many as pay
};

// The counts of a run and the lines of its checked levels, from "8.0Hr" down. A level whose regions
// reach the mesh's edge and a region whose trace lost its way are noted. A stopped run keeps what
// was finished before the stop.
struct EqualTimeResult : StudyOutcome {
    EqualTimeCount count;
    std::vector<EqualTimeLevelLines> levels;
    int contours = 0;      // lines traced, holes included
    bool runaway = false;  // a trace lost its way (its region was skipped)
    double seconds = 0;    // the run's time, as the window's label shows it
};

// Computes an equal-time run on the counter grid given (cleared and reused, so that the window
// allocates it once). Refused when nothing of the building stands above the plane. Progress: the
// pre-pass, the counting pass by instant ("時刻：10:30"), then the levels ("等時間：3.0Hr").
EqualTimeResult ComputeEqualTime(const EqualTimeInput& input, ShadeCounts& counts, RunControl& run);

// The cell size (mm) a run's mesh would have: the pre-pass extent for the first checked level over
// the mesh side of the evaluation time. Clears and uses the counter grid.
double MeshCellSize(std::span<const TLineEnt> model, const EqualTimeSettings& s, ShadeCounts& counts,
                    RunControl* run = nullptr);

// The elapsed time as the labels show it: "H:MM:SS".
std::string ElapsedText(double seconds);
// A cell size as the labels and the note show it: "%.1f".
std::string MeshSizeText(double m);

}  // namespace umbrant
