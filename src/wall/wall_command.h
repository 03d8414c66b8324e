// The wall command: the user picks the line of a wall; the elevation of the wall with its grid, the
// hourly wall shadows and the wall equal-time lines are drawn into a new block in the wall frame,
// which is then laid on the wall line or placed where the user clicks.
#pragma once

#include <string>
#include <vector>

#include "cad/cad_host.h"
#include "cad/drawing.h"
#include "cad/shell.h"
#include "geometry/building.h"
#include "wall/wall_shadow.h"

namespace umbrant {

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
    int evalIndex = 1;     // the wall equal-time evaluation time: "10秒", "30秒", "60秒"
    int smoothWindow = 4;  // the smoothing window, always applied on the wall
};

struct WallLevelLines {
    int w = 0;  // 0 for 8 hours ... 7 for 1 hour
    double hours = 0;
    std::vector<std::vector<WallRun>> contours;  // each traced contour clipped to the wall
    std::vector<bool> holes;                     // by contour: the line goes round a hole
};

struct WallRunResult {
    bool picked = false;  // something was picked
    bool isLine = false;  // it was a line
    std::string blockName;
    TLineEnt kabeSen;  // the wall as set up (oriented, with its heights)
    double length = 0, height = 0;
    bool drawn = false;  // the elevation and the hourly shadows were drawn
    std::vector<WallTime> times;
    bool equalTimeDrawn = false;  // the wall equal-time stage drew at least one line
    bool stopped = false;
    MeshFrame frame;
    std::vector<WallLevelLines> levels;
    bool placed = false;
    CadPoint insertionPoint;
    std::optional<Refusal> refusal;  // the wall lies beyond the served coordinates
};

// "壁面/壁面等時間": the whole wall command.
WallRunResult DrawWallShadows(const WallSettings& settings, CadConnection& cad, Shell& shell,
                              const BuildingModel& model, ShadeCounts& counts);

// The elevation: the grid and every time's wall shadow with its label, into the block. False for
// an empty model.
bool DrawKabeLine(const WallSettings& settings, CadDocument& doc, CadBlock& block, Shell& shell,
                  const BuildingModel& model, WallRunResult& result);

// The wall equal-time stage: true when at least one line was drawn and the run was not stopped.
bool DrawKabeTouji(const WallSettings& settings, CadDocument& doc, CadBlock& block, Shell& shell,
                   const BuildingModel& model, ShadeCounts& counts, WallRunResult& result);

}  // namespace umbrant
