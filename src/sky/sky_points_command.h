// The measurement points of the sky factor: picking one point and drawing its map, drawing the map
// of a grid row, drawing every row's map in a batch, recomputing every row without drawing, and
// the edits of the grid.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/refusal.h"
#include "cad/cad_host.h"
#include "cad/shell.h"
#include "geometry/building.h"
#include "points/point_table.h"
#include "sky/sky_map_command.h"
#include "sky/sky_settings.h"

namespace umbrant {

inline constexpr const char* kSkyNoBuildingMessage = "建物データがありません．";
inline constexpr const char* kSkyNoPointsMessage = "測定点データがありません．";
inline constexpr const char* kSkyNoRowMessage = "測定点データが選択されていません．";

// The columns of the measurement-point grid.
enum SokuteiColumn {
    kSkyColNumber = 0,
    kSkyColX = 1,
    kSkyColY = 2,
    kSkyColName = 3,
    kSkyColPlane = 4,  // the measurement-plane height, metres
    kSkyColPlanned = 5,
    kSkyColConforming = 6,
    kSkyColArea = 7,
};
inline constexpr int kSokuteiColumnCount = 8;
// The empty grid: "番号", " X座標", " Y座標", " 測定点", " 測定面", " 内接", " 外接" and a column for the
// AREA figure that the first recompute heads.
PointTable MakeSokuteiTable();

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
// ends the command without a map. `settings.planeHeightText` is the tab's plane height.
SkyCommandResult PickSkyPoint(SkySettings& settings, int typ, CadConnection& cad, Shell& shell,
                              const BuildingModel& model, SkyMapState& state);

// "作図(A)"/"作図(B)": the map of the grid's current row. With moveDown the current row moves one
// down afterwards (from the last row back to row 1).
SkyCommandResult DrawSkyRow(SkySettings settings, int typ, CadConnection& cad, Shell& shell,
                            const BuildingModel& model, PointTable& table, int& currentRow, bool moveDown,
                            SkyMapState& state);

// "一括(A)"/"一括(B)": the user picks the centre of the first map; every row's map is then drawn
// and annotated (hatch and texts) in a row towards +X, one pitch apart, in one undo group.
SkyCommandResult DrawSkyBatch(SkySettings settings, int typ, CadConnection& cad, Shell& shell,
                              const BuildingModel& model, PointTable& table, SkyMapState& state);

// One row's figures from the recompute.
struct SkyRowResult {
    int row = 0;
    TAcadPoint point;
    double planeHeightM = 0;
    SkyFactors factors;
    bool projected = false;          // some building stands above the plane: there is an outline to trace
    bool traced = false;             // its trace closed
    std::optional<Refusal> refusal;  // the point lies inside the building or on a wall
};
struct SkyRecomputeResult {
    std::optional<Refusal> refusal;
    int typ = 1;           // the map type used: the one with the larger radius
    int currentRow = 0;    // the last row computed
    bool stopped = false;  // the stop button ended the run
    std::vector<SkyRowResult> rows;
};
// "再計算": the sky factors of every row by the three methods, written into the grid as "%.3f"
// (columns " 計画", " 適合", " AREA"), nothing drawn. The rows are worked out on up to `threads`
// threads (0: the machine's); the AREA method needs the CAD system (`cad` may be null: no AREA
// figure). Progress per row; the stop button ends the run after the rows under way.
SkyRecomputeResult RecomputeSkyFactors(const SkySettings& settings, CadConnection* cad, Shell& shell,
                                       const BuildingModel& model, PointTable& table, unsigned threads = 0);

// "測定点連続指示": continuous picking of measurement points into the grid (the prompt of the sky
// points), then the recompute, also when no point was picked.
SkyRecomputeResult PickSkyPoints(const SkySettings& settings, CadConnection& cad, Shell& shell,
                                 const BuildingModel& model, PointTable& table, bool& picked);
// "測定点一括取得": the measurement points taken from marks (circles and the texts beside them), then
// the recompute when at least one circle was found.
SkyRecomputeResult PickSkyPointMarks(const SkySettings& settings, CadConnection& cad, Shell& shell,
                                     const BuildingModel& model, PointTable& table, bool& picked);

// The grid edits: the name and height fields show the selected row's cells; editing them writes the
// row (only a row holding a point). SetRowPlaneHeight returns true when the row changed, which
// disables the draw buttons until the next recompute.
struct SkyRowFields {
    std::string name;
    std::string planeHeight;
};
std::optional<SkyRowFields> SkyRowForEdit(const PointTable& table, int row);
bool SetRowPlaneHeight(PointTable& table, int row, const std::string& height);
// The height field's keys: digits, ".", "-", Enter and Backspace.
bool SkyHeightKeyAccepted(char32_t key);
// Enter in the height field: writes a non-empty (trimmed) height into the row and returns the row
// to select next (one down, from the last back to 1); the row itself when it holds no point.
int EnterRowPlaneHeight(PointTable& table, int row, const std::string& height);

}  // namespace umbrant
