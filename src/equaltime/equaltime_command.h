// The equal-time shadow diagram as a command: counts the shade on the mesh, traces the level lines
// and draws them with their labels into model space through the CAD host.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "cad/cad_host.h"
#include "cad/shell.h"
#include "equaltime/equal_time.h"
#include "geometry/building.h"

namespace umbrant {

// The colour of a level's lines and label: 2 to 6 from "1.5Hr" to "3.5Hr", repeating from "4.0Hr".
int LevelColor(int item);

// What the "等時間日影" button runs: says so and does nothing without a building or a CAD system
// (none returned); otherwise computes the diagram (ComputeEqualTime) and draws its lines, labels
// and the mesh-size note, then shows the notes of the run. A refused or stopped run draws nothing.
// The counter grid is the window's, allocated once. One undo group holds what it adds.
std::optional<EqualTimeResult> DrawToujikan5A(const EqualTimeSettings& settings, CadConnection& cad,
                                              Shell& shell, const BuildingModel& model, ShadeCounts& counts);

// Draws a computed run's lines with their labels and the mesh-size note into model space.
void DrawEqualTimeResult(const EqualTimeResult& result, const EqualTimeSettings& settings, CadDocument& doc);

// Asks a running count to stop.
void RunEsc(Shell& shell);

}  // namespace umbrant
