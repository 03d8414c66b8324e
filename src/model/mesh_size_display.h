// The equal-time tab's mesh-size label: recomputed (by the extent pre-pass) only when the first
// checked level or the evaluation time has changed since it was last shown.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "equaltime/equal_time.h"

namespace umbrant {

// What the label was last computed for.
struct MeshSizeDisplay {
    bool shown = false;              // false: not yet, or a new building
    std::optional<int> GB_toujiidx;  // the first checked level; none when no level is checked
    int GB_hyoukaidx = 0;            // the evaluation time, seconds
};

// A new building: the next click recomputes.
void ResetMeshSizeDisplay(MeshSizeDisplay& display);

// A click in the level list or a change of the evaluation time: when the first checked level or
// the evaluation time differs from the last display, runs the pre-pass and returns the cell size
// to show (the window then clears its progress label and shows MeshSizeLabel). None when nothing
// changed, or while the run button is disabled (no building, or a run in progress).
std::optional<double> ShowMeshSize(MeshSizeDisplay& display, const EqualTimeSettings& settings,
                                   const BuildingModel& model, bool runEnabled, ShadeCounts& counts,
                                   RunControl* run = nullptr);

// The label's text: "ﾒｯｼｭｻｲｽﾞ : %.1f".
std::string MeshSizeLabel(double m);

}  // namespace umbrant
