// The hourly shadow diagram as a command: draws (or animates) each time's outlines and labels
// into model space through the CAD host.
#pragma once

#include <vector>

#include "cad/cad_host.h"
#include "cad/shell.h"
#include "geometry/building.h"
#include "hourly/hourly_shadow.h"

namespace umbrant {

struct HourlyRunResult {
    bool ran = false;      // a CAD system and a building were there and the settings were valid
    bool stopped = false;  // the stop button ended the run early
    double latitude = 0;   // degrees, as the run used it
    std::vector<HourlyStep> steps;
};

// Draws (animate false) or plays (animate true) the hourly shadows of the building. Times
// outside 8 to 16 hours or a non-positive interval are refused with a message before anything
// is drawn. One undo group holds everything a run adds.
HourlyRunResult DrawShadowLine(const HourlySettings& settings, CadConnection& cad, Shell& shell,
                               const BuildingModel& model, bool animate);

// The button handlers: "時刻" draws, "ｱﾆﾒ" animates, "中止" stops a run.
HourlyRunResult Button3Click(const HourlySettings& settings, CadConnection& cad, Shell& shell,
                             const BuildingModel& model);
HourlyRunResult Button17Click(const HourlySettings& settings, CadConnection& cad, Shell& shell,
                              const BuildingModel& model);
void Button10Click(Shell& shell);

}  // namespace umbrant
