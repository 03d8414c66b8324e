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

struct HourlyRunResult {
    bool ran = false;                // a CAD system and a building were there and the settings were valid
    std::optional<Refusal> refusal;  // why the settings were refused (the message was shown)
    bool stopped = false;            // the stop button ended the run early
    double latitudeDeg = 0;          // as the run used it
    std::vector<HourlyStep> steps;
};

// Draws (animate false) or plays (animate true) the hourly shadows of the building. Times
// outside 8 to 16 hours or a non-positive interval are refused with a message before anything
// is drawn. One undo group holds everything a run adds.
HourlyRunResult DrawShadowLine(const HourlySettings& settings, CadConnection& cad, Shell& shell,
                               const BuildingModel& model, bool animate);

// What the window's buttons run: "時刻" draws, "ｱﾆﾒ" animates, "中止" stops a run.
HourlyRunResult DrawHourlyShadows(const HourlySettings& settings, CadConnection& cad, Shell& shell,
                                  const BuildingModel& model);
HourlyRunResult AnimateHourlyShadows(const HourlySettings& settings, CadConnection& cad, Shell& shell,
                                     const BuildingModel& model);
// Lowers the run flag: the running command stops at its next check.
void StopRun(Shell& shell);

}  // namespace umbrant
