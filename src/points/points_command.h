// Shadow times at points as commands: picking the points in the drawing (one after the other, or
// many marks at once), computing the table, and writing it into the drawing as a placed block.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/refusal.h"
#include "cad/cad_host.h"
#include "cad/drawing.h"
#include "cad/shell.h"
#include "geometry/building.h"
#include "points/point_table.h"
#include "points/shadow_times.h"

namespace umbrant {

// Prompts of the continuous pick: for the shadow-time points and for the sky-factor points.
inline constexpr const char* kTokuteiPointPrompt = "特定点を指示 <Enter=終了> : ";
inline constexpr const char* kSokuteiPointPrompt = "測定点を指示 <Enter=終了> : ";
// The refusals of the table commands.
inline constexpr const char* kNoBuildingMessage = "建物データがありません．";
inline constexpr const char* kNoPointsMessage = "測定点データがありません．";
// A mark's name is a text whose insertion point lies within this distance of it, in x and in y (mm).
inline constexpr double kLabelSearchMm = 1000;

// BLIPMODE on while the user picks, off again on every way out.
class BlipsWhilePicking {
  public:
    explicit BlipsWhilePicking(CadDocument& doc);
    ~BlipsWhilePicking();
    BlipsWhilePicking(const BlipsWhilePicking&) = delete;
    BlipsWhilePicking& operator=(const BlipsWhilePicking&) = delete;

  private:
    CadDocument& doc_;
};

// The text of the first TEXT crossing the box of kLabelSearchMm around the point, selected into the
// named selection set (deleted again on every path); none when there is none.
std::optional<std::string> LabelNear(CadDocument& doc, const CadPoint& p,
                                     const std::string& setName = "ssTemp");

// Continuous picking: asks for points until the user ends with Enter or Esc; each point is named by
// the first text (in selection order) crossing the box of kLabelSearchMm around it, or by its
// ordinal. Nothing happens without a CAD system, or while a run holds the run flag (the window's
// buttons stay usable during a computation; a pick then would change the table under it). Returns
// the picks, in order.
std::vector<TTempPoint> PickPointsInteractively(CadConnection& cad, Shell& shell, const std::string& prompt);

// The batch pick of point marks: the user selects circles and texts (into the selection set
// "ssUmbrant", which stays in the drawing); each circle is a point named by the first selected text
// within kLabelSearchMm of its centre, or by its ordinal among the circles. A failure of the CAD
// host ends it silently with no points; so does a run in progress.
std::vector<TTempPoint> PickPointMarks(CadConnection& cad, Shell& shell);

struct ShadowTimesCommandResult {
    std::optional<Refusal> refusal;  // shown to the user
    bool picked = false;             // the table was replaced by new points
    ShadowTimesRun run;              // the computation, when it ran
};

// "特定点連続指示": continuous picking into the table, then the computation.
ShadowTimesCommandResult PickShadowPoints(const ShadowTimesSettings& settings, CadConnection& cad,
                                          Shell& shell, const BuildingModel& model, PointTable& table);
// "特定点一括取得": the batch pick of marks into the table, then the computation.
ShadowTimesCommandResult PickShadowPointMarks(const ShadowTimesSettings& settings, CadConnection& cad,
                                              Shell& shell, const BuildingModel& model, PointTable& table);

// Why the table cannot be computed or written: no building edge, or no row holding a point.
std::optional<Refusal> CheckShadowTimesTable(const BuildingModel& model, const PointTable& table);

// "再計算": the checks (their refusals shown in a message box), then the computation with the run
// flag raised, progress per instant and the stop button heard once per instant.
ShadowTimesCommandResult ComputeShadowTimes(const ShadowTimesSettings& settings, Shell& shell,
                                            const BuildingModel& model, PointTable& table);
// "中止" during a computation: lowers the run flag; the run stops before its next instant.
void StopShadowTimes(Shell& shell);

// The lines the table is written as: the heading "測定面の高さ= 4.0 メートル /評価時間= 30 秒", then one
// line per data row, "name total [in-out]  [in-out] ...". A row without a name gets its number.
std::vector<std::string> NiniTextLines(PointTable& table, const ShadowTimesSettings& settings);

// The layer of the table written into the drawing.
inline constexpr const char* kTokuteiLayer = "UMBRANT_TOKUTEI";

struct ShadowTimesDrawResult {
    std::optional<Refusal> refusal;
    bool ran = false;
    InsertResult insert;
};

// Writes the table into a numbered block "UMBRANT_" (heading at the origin, row r at 2 * H * r
// below it, H the text height, width factor 0.8, on the layer kTokuteiLayer) and lets the user
// place it.
ShadowTimesDrawResult DrawNiniText(const ShadowTimesSettings& settings, CadConnection& cad, Shell& shell,
                                   PointTable& table);
// "作成": the checks of the computation, then DrawNiniText when a CAD system runs.
ShadowTimesDrawResult DrawShadowTimesTable(const ShadowTimesSettings& settings, CadConnection& cad,
                                           Shell& shell, const BuildingModel& model, PointTable& table);

}  // namespace umbrant
