// The measurement points of the sky factor: picking one point and drawing its map, drawing the map
// of a grid row, drawing every row's map in a batch, and recomputing every point without drawing.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/refusal.h"
#include "cad/cad_host.h"
#include "cad/shell.h"
#include "geometry/building.h"
#include "sky/sky_map_command.h"
#include "sky/sky_recompute.h"
#include "sky/sky_settings.h"

namespace umbrant {

inline constexpr const char* kSkyNoRowMessage = "測定点データが選択されていません．";

// The drawing scale from the drawing's DIMSCALE, as "%.2f"; none without a CAD system or when
// DIMSCALE is 0.01 or less.
std::optional<std::string> DrawingScaleFromDimscale(CadConnection& cad);

struct SkyCommandResult {
    std::optional<Refusal> refusal;
    bool drawn = false;  // a map was built
    std::vector<SkyMapOutcome> maps;
};

// "測定点指示": the user picks a measurement point (named by a text beside it), its map is built,
// placed and annotated in one undo group, and the type's point number steps on. A cancelled pick
// ends the command without a map. `settings.planeHeightMm` is the tab's plane height.
SkyCommandResult PickSkyPoint(SkySettings& settings, SkyMapType type, CadConnection& cad, Shell& shell,
                              const BuildingModel& model, SkyMapState& state);

// "作図(A)"/"作図(B)": the map of the grid's current row (`currentRow` 0 when none is selected), on the
// row's point with its name and plane (none when the row holds no point).
SkyCommandResult DrawSkyRow(SkySettings settings, SkyMapType type, CadConnection& cad, Shell& shell,
                            const BuildingModel& model, int currentRow,
                            const std::optional<MeasurementPoint>& point, SkyMapState& state);

// "一括(A)"/"一括(B)": the user picks the centre of the first map; every point's map is then drawn
// and annotated (hatch and texts) in a row towards +X, one pitch apart, in one undo group.
SkyCommandResult DrawSkyBatch(SkySettings settings, SkyMapType type, CadConnection& cad, Shell& shell,
                              const BuildingModel& model, std::span<const MeasurementPoint> points,
                              SkyMapState& state);

// "再計算": the checks (a refusal shown in a message box), then ComputeSkyFactors of every point on
// the map with the larger radius, on the shell's run control: progress per point and the stop button
// heard while the points are worked out on up to `threads` threads (0: the machine's). The AREA
// method needs the CAD system (`cad` may be null: no AREA figure).
SkyFactorsResult RecomputeSkyFactors(const SkySettings& settings, CadConnection* cad, Shell& shell,
                                     const BuildingModel& model, std::vector<MeasurementPoint> points,
                                     unsigned threads = 0);

// The AREA figure of every point whose outlines were kept: the CAD system measures a polyline laid
// along each outline (on the sky layer, deleted again).
void MeasureAreaFigures(CadConnection& cad, const SkySettings& settings, SkyFactorsResult& result);

}  // namespace umbrant
