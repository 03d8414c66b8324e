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

struct EqualTimeLevelLines {
    int item = 0;  // 0 for "1.5Hr"
    double hours = 0;
    long long threshold = 0;
    std::vector<std::vector<TAcadPoint>> contours;  // closed, as drawn
    std::vector<bool> holes;                        // by contour: the line goes round a hole
    std::vector<TAcadPoint> labelAnchors;           // one for each outer line: holes go unlabelled
    bool edgeReached = false;  // the level's regions reach the mesh's edge: nothing drawn for it
};

struct EqualTimeRunResult {
    bool ran = false;                // a building and a CAD system were there
    std::optional<Refusal> refusal;  // nothing of the building stands above the plane
    bool stopped = false;
    EqualTimeCount count;
    std::vector<EqualTimeLevelLines> levels;  // the checked levels taken, from "8.0Hr" down
    int contoursDrawn = 0;
    bool runaway = false;  // a trace lost its way (its region was skipped)
};

// What the "等時間日影" button runs: refuses without a building or a CAD system, then draws the
// diagram. The counter grid is the window's, allocated once.
EqualTimeRunResult DrawEqualTimeLines(const EqualTimeSettings& settings, CadConnection& cad, Shell& shell,
                                      const BuildingModel& model, ShadeCounts& counts);

// The whole run: pre-pass, counting pass, level pass, drawing. One undo group holds what it adds.
EqualTimeRunResult DrawToujikan5A(const EqualTimeSettings& settings, CadConnection& cad, Shell& shell,
                                  const BuildingModel& model, ShadeCounts& counts);

// Called by a loop that finds the run flag cleared.
void RunEsc(Shell& shell);

// One instant of a counting pass, as the ground and the wall counts show it: the instant's time and
// progress step (instant i at position i + 2), pending events, then the stop button. False when the
// run is to stop.
bool ShowCountedInstant(Shell& shell, std::size_t i, double hours);

// What the mesh-size label was last computed for: the first checked level and the evaluation time.
struct MeshSizeDisplay {
    int GB_toujiidx = -1;  // -1: not yet; -2: no level checked
    int GB_hyoukaidx = -1;
};
// A new building: the next click recomputes.
void ResetMeshSizeDisplay(MeshSizeDisplay& display);

// A click in the level list or a change of the evaluation time: when the first checked level or
// the evaluation time differs from the last display, runs the pre-pass and shows "ﾒｯｼｭｻｲｽﾞ : %.1f".
// Nothing happens while the run button is disabled (no building, or a run in progress). Returns
// the cell size shown, or none.
std::optional<double> ShowMeshSize(MeshSizeDisplay& display, const EqualTimeSettings& settings,
                                   const BuildingModel& model, bool runEnabled, Shell& shell,
                                   ShadeCounts& counts);

// The elapsed time as the labels show it: "H:MM:SS".
std::string ElapsedText(double seconds);
// A cell size as the labels and the note show it: "%.1f".
std::string MeshSizeText(double m);

}  // namespace umbrant
