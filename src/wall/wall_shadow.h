// Shadows on a wall without a host: the picked wall line set up as a wall, the building's shadow
// projected onto the wall plane, the hourly wall-shadow outlines clipped to the wall, and the wall
// equal-time counting and levels (on the raster and tracer of the equal-time study).
//
// The wall frame: x is the plan distance along the wall from its start point toward its end point,
// y the height above the ground (mm). The wall occupies 0 <= x <= L, 0 <= y <= H.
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
#include "equaltime/equal_time.h"
#include "equaltime/shade_raster.h"
#include "geometry/building.h"
#include "geometry/line_ent.h"
#include "geometry/vector.h"
#include "outline/outline.h"
#include "solar/shadow_extent.h"
#include "solar/solar_context.h"

namespace umbrant {

// The wall's outline as four edges: [0] the top from start to end at wall height, [1] down the end,
// [2] back along the ground, [3] up the start. [0] is the wall line itself (KabeSen).
using KabeWaku = std::array<TLineEnt, 4>;
KabeWaku MakeKabeWaku(const TLineEnt& kabeSen);

// Turns the picked line so that, seen from the building, the wall runs from st on the left to ed
// on the right. The building's side is the side holding the larger part of the building's plan
// length (an edge lying across the line counts on both sides by its parts); false when the
// building has no edge off the line.
bool OrientWall(TLineEnt& wall, std::span<const TLineEnt> model);
// The wall's height at each end: 20 m where the line lies at z = 0; raised to the line's thickness
// where that is higher.
void SetWallHeights(TLineEnt& kabeSen);
double WallLength(const TLineEnt& kabeSen);
// The larger of the two end heights, or 20 m when neither is above 0.
double WallHeight(const TLineEnt& kabeSen);

// The projection, in the wall frame, of the vertical face under a building edge onto the wall
// plane along the sun's rays: S1, S2 (the edge's ends) and S2', S1' (their feet on the ground).
struct WallQuad {
    std::array<double, 4> x{}, y{};
};

// The building's section in the wall plane, as quadrilaterals (rectangles from the ground up): where
// the wall line runs inside the footprint of the level top edges of one height (counted by the
// crossings of the line with them, a height at a time), the wall lies inside the building up to
// that height. Clipped to the wall's length.
std::vector<WallQuad> WallSections(std::span<const TLineEnt> model, const TLineEnt& kabeSen);

// The wall quadrilaterals of the building for the shadow ratio R and shadow direction theta: its
// section (WallSections), then the faces under its edges. Only what lies on the sun's side of the
// wall line can shade the wall: an edge is cut where it crosses the line, and the part behind it is
// left out.
std::vector<WallQuad> WallShadowQuads(std::span<const TLineEnt> model, const TLineEnt& kabeSen, double R,
                                      double thetaRad);
// Whether the shadow reaches the wall at all: some point above the ground throws its shadow onto
// the wall line (extended 100 wall lengths each way) before its shadow reaches the ground.
bool ShadowReachesWall(std::span<const WallQuad> quads, double wallLength);

// A stretch of clipped outline: pieces joined end to start.
struct WallRun {
    std::vector<TLineEnt> pieces;  // in the wall frame (x, y), z = 0
    std::vector<PlanVec> Points() const;
};
// Clips a chain of segments to the wall rectangle (the ground, the top, the left and right ends,
// in this order) and splits what is left into runs where a piece does not start at the end of
// the one before.
std::vector<WallRun> ClipToWall(std::span<const TLineEnt> chain, double length, double height);

// The hourly wall shadow of one time.
struct WallTime {
    double t = 0;
    bool reaches = false;                         // the shadow reaches the wall at this time
    std::vector<std::vector<TLineEnt>> outlines;  // traced, in the wall frame, not yet clipped
    std::vector<std::vector<WallRun>> runs;       // each outline clipped to the wall
    bool failed = false;                          // a trace failed while pieces were left
};
WallTime ComputeWallTime(const OutlineOptions& outlineOptions, std::span<const TLineEnt> model,
                         const TLineEnt& kabeSen, const SolarContext& ctx, double hours);

// Extent, in the wall frame, of the wall quadrilaterals at the whole hours from start to end at
// which the shadow reaches the wall; none when it never does.
std::optional<PlanExtent> GetKabeHani(std::span<const TLineEnt> model, const TLineEnt& kabeSen,
                                      const SolarContext& ctx, double startHours, double endHours);

// The wall's shadow quadrilaterals of one instant in the cells of a frame.
QuadMaker WallQuadMaker(std::span<const TLineEnt> model, const TLineEnt& kabeSen, const SolarContext& ctx);

// Rasterises the building's shadow on the wall plane at one instant into the mask (cleared to
// white by the caller), and gives the box of the cells it touched; none for an empty model or a
// cell size not above 0.
std::optional<CellBox> DrawWallShadowMask(ShadowMask& mask, std::span<const TLineEnt> model,
                                          const TLineEnt& kabeSen, const SolarContext& ctx,
                                          const MeshFrame& frame, double hours);

// The wall extent pre-pass: the hourly extent widened by 2.5 % of its size on each side, counted on
// the coarse mesh; cells shaded for one hour (30 counts of 2 minutes) qualify.
ToujiExtent GetKabeToujiHani(std::span<const TLineEnt> model, const TLineEnt& kabeSen,
                             const SolarContext& ctx, double startHours, double endHours, ShadeCounts& counts,
                             RunControl* run = nullptr);

// The wall's fixed levels: 8 hours down to 1 hour, and their colours.
inline constexpr int kWallLevelCount = 8;
inline constexpr std::array<int, kWallLevelCount> kWallLevelColors = {5, 3, 6, 4, 2, 5, 3, 6};
double WallLevelHours(int w);
std::string WallLevelText(int w);

// The window's inputs of the wall command.
struct WallSettings {
    LatitudeDms latitude;
    Season season = Season::Winter;
    double northDeg = 90.0;
    double startHours = 8.0;
    double endHours = 16.0;
    double intervalHours = 1.0;
    double textHeightMm = 300.0;
    bool onWall = true;      // "壁線上に描く": lay the block on the wall line
    bool keepBlock = false;  // "ブロックとして作成": keep the result as a block reference
    std::string wallLayer = "UMBRANT_HEKIMEN";
    std::string frameLayer = "UMBRANT_HWAKU";
    int evalSeconds = 30;  // the wall equal-time evaluation time: "10秒", "30秒", "60秒"
    int smoothWindow = 4;  // the smoothing window, always applied on the wall
};

// The lines of one wall level, clipped to the wall.
struct WallLevelLines {
    int w = 0;  // 0 for 8 hours ... 7 for 1 hour
    double hours = 0;
    std::vector<std::vector<WallRun>> contours;  // each traced contour clipped to the wall
    std::vector<bool> holes;                     // by contour: the line goes round a hole
};

// A wall run: the building, the wall as set up (OrientWall, SetWallHeights) and the settings.
struct WallInput {
    BuildingModel building;
    TLineEnt kabeSen;
    WallSettings settings;
};

// The hourly wall shadows of every time and the wall's equal-time levels. When no part of the
// wall lies in the shadow for an hour the levels are not computed, which is noted.
struct WallResult : StudyOutcome {
    TLineEnt kabeSen;  // the wall as set up
    double length = 0, height = 0;
    std::vector<WallTime> times;
    MeshFrame frame;
    std::vector<WallLevelLines> levels;
    int equalTimeLines = 0;  // clipped contours of the levels
    double seconds = 0;      // the equal-time stage's time, as the window's label shows it
};

// Computes the wall's hourly shadows and equal-time levels on the counter grid given. Progress: the
// times, the pre-pass, the counting pass by instant, then the levels.
WallResult ComputeWall(const WallInput& input, ShadeCounts& counts, RunControl& run);

}  // namespace umbrant
