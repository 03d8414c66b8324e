// Shadow times at points as commands: picking the points in the drawing (one after the other, or
// many marks at once), computing their shadow times, and writing the table into the drawing as a
// placed block.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/refusal.h"
#include "base/run_control.h"
#include "cad/cad_host.h"
#include "cad/drawing.h"
#include "cad/shell.h"
#include "geometry/building.h"
#include "points/shadow_times.h"

namespace umbrant {

// Prompts of the continuous pick: for the shadow-time points and for the sky-factor points.
inline constexpr const char* kTokuteiPointPrompt = "特定点を指示 <Enter=終了> : ";
inline constexpr const char* kSokuteiPointPrompt = "測定点を指示 <Enter=終了> : ";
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

// "再計算" (and the computation after a pick): the checks and the computation on the shell's run
// control, its refusal shown in a message box: progress per instant, the stop button heard once
// per instant. The window writes the result into its table.
ShadowTimesResult RecomputeShadowTimes(const ShadowTimesSettings& settings, Shell& shell,
                                       const BuildingModel& model, std::vector<MeasurementPoint> points);
// "中止" during a computation: asks the shell's run to stop; it stops before its next instant.
void StopShadowTimes(Shell& shell);

// The layer of the table written into the drawing.
inline constexpr const char* kTokuteiLayer = "UMBRANT_TOKUTEI";

struct ShadowTimesDrawResult {
    std::optional<Refusal> refusal;
    bool ran = false;
    InsertResult insert;
};

// Writes the table's lines (heading first) into a numbered block "UMBRANT_" (heading at the origin,
// line r at 2 * H * r below it, H the text height, width factor 0.8, on the layer kTokuteiLayer)
// and lets the user place it.
ShadowTimesDrawResult DrawNiniText(const std::vector<std::string>& lines, double textHeightMm,
                                   CadConnection& cad, Shell& shell);
// "作成": the checks of the computation on the table's points, then DrawNiniText when a CAD system
// runs.
ShadowTimesDrawResult DrawShadowTimesTable(const std::vector<std::string>& lines, double textHeightMm,
                                           CadConnection& cad, Shell& shell, const BuildingModel& model,
                                           std::span<const MeasurementPoint> points);

}  // namespace umbrant
