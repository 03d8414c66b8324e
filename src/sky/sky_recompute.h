// The sky factors of measurement points without a drawing ("再計算"): the figures of every point by
// the triangle methods, and the outlines the AREA method is measured on.
#pragma once

#include <vector>

#include "base/run_control.h"
#include "base/study_status.h"
#include "geometry/building.h"
#include "geometry/line_ent.h"
#include "sky/sky_factor.h"
#include "sky/sky_settings.h"

namespace umbrant {

inline constexpr const char* kSkyNoBuildingMessage = "建物データがありません．";
inline constexpr const char* kSkyNoPointsMessage = "測定点データがありません．";
// The message of a trace that did not close.
inline constexpr const char* kSkyTraceFailedMessage = "天空率の計算に失敗しました. ";
// A measurement point inside a building, or on one of its walls, has no sky factor of its own.
inline constexpr const char* kSkyPointInsideMessage = "測定点が建物の中にあります．";
inline constexpr const char* kSkyPointOnFaceMessage = "測定点が建物の壁面上にあります．";

struct SkyFactorsInput {
    BuildingModel building;
    std::vector<MeasurementPoint> points;  // in the grid's row order, each on its own plane
    SkySettings settings;
    SkyMapType type = SkyMapType::kB;  // the map measured on (RecomputeMapType)
    bool keepOutlines = false;         // keep each point's outlines for the AREA method
    unsigned threads = 0;              // 0: as many as the machine has
};

// How far a point's outline came: nothing to trace (no building above its plane, or the point was
// refused or not reached), a trace that did not close, or a closed outline.
enum class SkyTrace { kNone, kFailed, kClosed };

struct SkyPointResult {
    MeasurementPoint point;
    SkyMapFrame frame;
    SkyTrace trace = SkyTrace::kNone;
    SkyFactors factors;  // the AREA figure is left to the caller, which measures the outlines
    std::vector<std::vector<TLineEnt>> outlines;
};

// Every input point has its entry, in order. Notes: a point inside the building or on a wall, one
// beyond the served coordinates, one whose trace failed or gave no triangles. Stopped: the points
// not begun when the stop came have no figures.
struct SkyFactorsResult : StudyOutcome {
    SkyMapType type = SkyMapType::kB;
    std::vector<SkyPointResult> points;
};

// The figures of every point, worked out on worker threads while the calling thread keeps the run
// control's pump going (progress "sky factors 3 / 10 points"). A stop request ends the run after
// the points under way. Refused: no building, settings that cannot make the map, or a building of
// which nothing stands above the lowest point's plane.
SkyFactorsResult ComputeSkyFactors(const SkyFactorsInput& input, RunControl& run);

}  // namespace umbrant
