// The hourly shadow diagram as a command: draws (or animates) each time's outlines and labels
// into model space through the CAD host.
#pragma once

#include <optional>
#include <vector>

#include "cad/cad_host.h"
#include "cad/shell.h"
#include "geometry/building.h"
#include "hourly/hourly_shadow.h"

namespace umbrant {

// Computes the hourly shadows of the building, then draws (animate false) or plays (animate true)
// each time's outlines and labels. None when there is no CAD system or no building. A refusal or a
// note of the result is shown as a message after computing; nothing is drawn for a refused run.
// One undo group holds everything a run adds.
std::optional<HourlyResult> DrawShadowLine(const HourlySettings& settings, CadConnection& cad, Shell& shell,
                                           const BuildingModel& model, bool animate);

// What the window's buttons run: "時刻" draws (animate false), "ｱﾆﾒ" animates; "中止" stops a run:
// it asks the running command to stop at its next safe point.
void StopRun(Shell& shell);

}  // namespace umbrant
