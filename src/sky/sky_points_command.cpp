// The measurement points of the sky factor and the commands on them.
#include "sky/sky_points_command.h"

#include <cstdio>

#include "base/app_texts.h"
#include "base/text_utils.h"
#include "cad/acquisition.h"
#include "cad/command_scope.h"
#include "points/points_command.h"

namespace umbrant {

namespace {

constexpr const char* kMarkSelectionSet = "ssUmbrant";

// The point's name and plane become the map's.
void TakePoint(SkySettings& settings, SkyMapType type, const MeasurementPoint& point) {
    // Callers pass their own copy of the settings, so the typed name and plane height of the tab
    // survive the command.
    settings.Type(type).pointName = point.name;
    settings.planeHeightMm = point.planeHeightMm;
}

// The height is left at 0 because the plane travels separately, through `settings.planeHeightMm`
// in TakePoint.
TAcadPoint PlanPoint(const MeasurementPoint& point) {
    return MakeAcadPoint(point.x, point.y, 0);
}

// Records the refusal and shows it, but does not end the command: the caller still has to return
// or fall through to its closing steps.
void Refuse(Shell& shell, SkyCommandResult& result, const char* message) {
    result.refusal = Refusal{message};
    shell.ShowMessage(message, kAppTitle);
}

// True means the message has already been shown and stored in `result`, so the caller only has to
// return.
bool Refused(Shell& shell, SkyCommandResult& result, const SkySettings& settings, SkyMapType type) {
    if (std::optional<Refusal> r = CheckSkySettings(settings, type)) {
        result.refusal = r;
        shell.ShowMessage(r->message, r->caption);
        return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> DrawingScaleFromDimscale(CadConnection& cad) {
    if (!cad.CadIsRunning()) return std::nullopt;
    const CadValue v = cad.Application()->GetActiveDocument()->GetSystemVariable("DIMSCALE");
    // The variable may arrive as a real, an integer or text. A value of another type leaves the
    // scale at 0, which the limit below turns into "none".
    double scale = 0;
    if (const double* d = std::get_if<double>(&v))
        scale = *d;
    else if (const int* i = std::get_if<int>(&v))
        scale = *i;
    else if (const std::string* s = std::get_if<std::string>(&v))
        ReadNumber(*s, scale);
    // Written as a negated comparison so that a NaN is turned away too; 0.01 itself is also
    // refused. A scale of 100 comes back as "100.00".
    if (!(scale > 0.01)) return std::nullopt;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", scale);
    return std::string(text);
}

SkyCommandResult PickSkyPoint(SkySettings& settings, SkyMapType typ, CadConnection& cad, Shell& shell,
                              const BuildingModel& model, SkyMapState& state) {
    SkyCommandResult result;
    if (model.empty()) {
        Refuse(shell, result, kSkyNoBuildingMessage);
        return result;
    }
    // Without a CAD system the command ends silently. The order matters: the settings are only
    // checked, and a refusal only shown, once the CAD system is known to run.
    if (!cad.CadIsRunning() || Refused(shell, result, settings, typ)) return result;
    std::shared_ptr<CadApplication> app = cad.Application();
    std::shared_ptr<CadDocument> doc = app->GetActiveDocument();
    shell.BringToFront(app->GetMainWindowHandle());
    UndoGroup undo(*doc);
    {
        // Both guards live only in this inner block, so the pick mode and the minimized window end
        // before the map is built and placed.
        BlipsWhilePicking blips(*doc);
        MinimizedWindow minimized(shell);
        std::shared_ptr<CadUtility> utility = doc->GetUtility();
        CadPoint picked;
        try {
            picked = utility->GetPoint(std::nullopt, "測定点を指示 : ");
        } catch (const CadError& e) {
            // Only a cancel is an ordinary end; other CAD errors go on to the caller.
            if (!e.Cancelled()) throw;
            // A cancelled pick ends the command: no map for a point the user did not give.
            return result;
        }
        utility->Prompt("\r\n測定点が指示されました.\r\n");
        state.IDPOINT1 = VariantToPoint(picked);
        // A text found near the pick replaces the name for this map. Without one, the name already
        // in the settings is used, normally the number set by the previous pick.
        if (std::optional<std::string> label = LabelNear(*doc, picked, kMarkSelectionSet))
            settings.Type(typ).pointName = *label;
    }
    SkyMapOutcome outcome;
    // With the insert flag true, MakeTenkuzu also has the map placed and annotated, so nothing is
    // left to do here but collect the outcome.
    const std::string name = MakeTenkuzu(settings, typ, true, cad, shell, model, state, outcome);
    result.drawn = !name.empty();
    if (result.drawn) result.maps.push_back(std::move(outcome));
    // The number steps on even when no map was built, and it overwrites a name taken from the
    // drawing. With number 4 and a text "A" beside the point, this map is named "A" and the
    // settings then hold 5 and "5". The caller sees this because `settings` is a reference.
    SkyTypeSettings& type = settings.Type(typ);
    type.pointNumber += 1;
    type.pointName = std::to_string(type.pointNumber);
    undo.Close();
    doc->Regen(0);
    return result;
}

SkyCommandResult DrawSkyRow(SkySettings settings, SkyMapType typ, CadConnection& cad, Shell& shell,
                            const BuildingModel& model, int currentRow,
                            const std::optional<MeasurementPoint>& point, SkyMapState& state) {
    SkyCommandResult result;
    if (model.empty()) {
        Refuse(shell, result, kSkyNoBuildingMessage);
        return result;
    }
    if (Refused(shell, result, settings, typ)) return result;
    std::shared_ptr<CadApplication> app = cad.Application();
    std::shared_ptr<CadDocument> doc = app->GetActiveDocument();
    shell.BringToFront(app->GetMainWindowHandle());
    UndoGroup undo(*doc);
    // The row number only tells whether a row is selected; the data comes from `point`. The
    // refusals below fall through, so the undo group is still closed and the view regenerated.
    if (currentRow <= 0) {
        Refuse(shell, result, kSkyNoRowMessage);
    } else if (point) {
        state.IDPOINT1 = PlanPoint(*point);
        TakePoint(settings, typ, *point);
        SkyMapOutcome outcome;
        result.drawn = !MakeTenkuzu(settings, typ, true, cad, shell, model, state, outcome).empty();
        if (result.drawn) result.maps.push_back(std::move(outcome));
    } else {
        Refuse(shell, result, kSkyNoPointsMessage);
    }
    undo.Close();
    doc->Regen(0);
    return result;
}

SkyCommandResult DrawSkyBatch(SkySettings settings, SkyMapType typ, CadConnection& cad, Shell& shell,
                              const BuildingModel& model, std::span<const MeasurementPoint> points,
                              SkyMapState& state) {
    SkyCommandResult result;
    if (!cad.CadIsRunning()) return result;
    std::shared_ptr<CadApplication> app = cad.Application();
    std::shared_ptr<CadDocument> doc = app->GetActiveDocument();
    shell.BringToFront(app->GetMainWindowHandle());
    if (model.empty()) {
        Refuse(shell, result, kSkyNoBuildingMessage);
        shell.RestoreMainWindow();
        return result;
    }
    if (Refused(shell, result, settings, typ)) return result;
    std::shared_ptr<CadUtility> utility = doc->GetUtility();
    const bool usable = !points.empty();
    {
        UndoGroup undo(*doc);
        if (usable) {
            // Stays empty when the pick is cancelled. The drawing loop is then skipped without a
            // refusal, and the closing prompt still appears.
            std::optional<CadPoint> first;
            {
                MinimizedWindow minimized(shell);
                BlipsWhilePicking blips(*doc);
                try {
                    first = utility->GetPoint(std::nullopt, "作成する天空図の中心座標を指示 : ");
                    utility->Prompt("\r\n指示されました.\r\n");
                } catch (const CadError& e) {
                    if (!e.Cancelled()) throw;
                }
            }
            // The pitch on paper times the drawing scale: 200 at a scale of 100 puts the centres
            // 20000 apart. A pitch of 0 would stack the maps on one spot, so nothing is drawn
            // then.
            const double pitch = settings.Type(typ).pitchPaperMm * settings.drawingScale;
            if (first && pitch != 0) {
                const double rotationRad = settings.MapRotationDeg() * kDegToRad;
                CadPoint q = *first;
                const int rows = static_cast<int>(points.size());
                for (int k = 1; k <= rows; ++k) {
                    utility->Prompt("天空図作成中 ... " + std::to_string(k) + " / " + std::to_string(rows));
                    const MeasurementPoint& point = points[static_cast<std::size_t>(k - 1)];
                    state.IDPOINT1 = PlanPoint(point);
                    TakePoint(settings, typ, point);
                    SkyMapOutcome outcome;
                    // With the insert flag false only the block is built; this loop does the
                    // placing, exploding and annotating itself, without asking the user.
                    const std::string name =
                        MakeTenkuzu(settings, typ, false, cad, shell, model, state, outcome);
                    if (!name.empty()) {
                        std::shared_ptr<CadBlock> ms = doc->GetModelSpace();
                        std::shared_ptr<CadBlockReference> ref =
                            ms->InsertBlock(q, name, 1, 1, 1, rotationRad);
                        // Exploding leaves the reference in place beside the new entities, so it
                        // is deleted separately. The definition goes last, since a block still
                        // referenced cannot be deleted.
                        ref->Explode();
                        ref->Delete();
                        DeleteBlockDefinition(*doc, name);
                        // TenkuRinkaku reads the map's centre from here, so it must be set before
                        // that call.
                        state.IDPOINT2 = MakeAcadPoint(q.x, q.y, 0);
                        outcome.placed = true;
                        TenkuRinkaku(settings, typ, false, cad, shell, state, outcome);
                        doc->Regen(0);
                        result.drawn = true;
                        result.maps.push_back(std::move(outcome));
                    }
                    // The step is taken even when a point gave no map, which keeps each position
                    // tied to its row. From x = 1000 with a pitch of 20000, the third map stands
                    // at 41000 whether or not the second was built.
                    q.x += pitch;
                }
                doc->Regen(0);
            }
        }
        undo.Close();
        utility->Prompt("天空図作成 ... 終了しました．");
    }
    if (!usable) Refuse(shell, result, kSkyNoPointsMessage);
    shell.RestoreMainWindow();
    return result;
}

SkyFactorsResult RecomputeSkyFactors(const SkySettings& settings, CadConnection* cad, Shell& shell,
                                     const BuildingModel& model, std::vector<MeasurementPoint> points,
                                     unsigned threads) {
    // Also decides whether the computation keeps the outlines, which are needed only for measuring
    // in the CAD system.
    const bool measureArea = cad && cad->CadIsRunning();
    SkyFactorsInput input{model,  std::move(points), settings, RecomputeMapType(settings), measureArea,
                          threads};
    SkyFactorsResult result;
    {
        // The run scope ends before a message box is shown or the CAD system is called.
        const RunScope running(shell.Run());
        result = ComputeSkyFactors(input, shell.Run());
    }
    if (result.Refused()) {
        shell.ShowMessage(result.refusal->message, result.refusal->caption);
        return result;
    }
    // Done on the calling thread after the workers have finished. After a stop, the points that
    // were completed still get their figure.
    if (measureArea) MeasureAreaFigures(*cad, settings, result);
    return result;
}

void MeasureAreaFigures(CadConnection& cad, const SkySettings& settings, SkyFactorsResult& result) {
    if (!cad.CadIsRunning()) return;
    std::shared_ptr<CadDocument> doc = cad.Application()->GetActiveDocument();
    // The layer has to exist before the temporary polylines are laid on it.
    EnsureLayer(*doc, settings.skyLayer);
    std::shared_ptr<CadBlock> ms = doc->GetModelSpace();
    for (SkyPointResult& p : result.points) {
        // Refused points and those a stop left unmeasured have no outlines; their area figure is
        // left as it was.
        if (p.outlines.empty()) continue;
        double areaMm2 = 0;
        // A map in several parts has one outline per part, and their areas add up. Chains of one
        // or two lines enclose nothing and are passed over. The empty shift measures each outline
        // where it was computed.
        for (const std::vector<TLineEnt>& outline : p.outlines)
            if (outline.size() > 2) areaMm2 += MeasureOutlineArea(*ms, settings.skyLayer, outline, {});
        p.factors.area = AreaSkyFactorRounded(areaMm2, p.frame);
    }
}

}  // namespace umbrant
