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

// What the wall command did: the pick, the computed study (when the pick was a line with a side
// facing the building) and the placement of the block.
struct WallRunResult : WallResult {
    bool picked = false;  // something was picked
    bool isLine = false;  // it was a line
    bool drawn = false;   // the study was computed and drawn into the block
    std::string blockName;
    bool placed = false;
    CadPoint insertionPoint;
};

// "壁面/壁面等時間": the whole wall command.
WallRunResult DrawWallShadows(const WallSettings& settings, CadConnection& cad, Shell& shell,
                              const BuildingModel& model, ShadeCounts& counts);

// The elevation: the grid and every time's wall shadow with its label, into the block.
void DrawKabeLine(const WallSettings& settings, CadDocument& doc, CadBlock& block, const WallResult& result);
// The wall equal-time lines with their labels, into the block.
void DrawKabeTouji(const WallSettings& settings, CadDocument& doc, CadBlock& block, const WallResult& result);

}  // namespace umbrant
