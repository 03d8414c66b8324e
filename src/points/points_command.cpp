// Picking the points, computing their shadow times and writing the table into the drawing.
#include "points/points_command.h"

#include "base/app_texts.h"
#include "base/text_utils.h"
#include "cad/acquisition.h"
#include "cad/command_scope.h"
#include "geometry/coordinate_range.h"

namespace umbrant {

namespace {
// Width factor of the table's texts.
constexpr double kTableWidthFactor = 0.8;
constexpr const char* kBlipMode = "BLIPMODE";
const CadSelectionFilter kMarkFilter = {{0, "CIRCLE,TEXT"}};

// The computation with the run flag raised for its length: progress per instant, the stop button
// heard before each instant.
ShadowTimesRun RunShadowTimes(const ShadowTimesSettings& settings, Shell& shell, const BuildingModel& model,
                              PointTable& table) {
    if (model.empty()) return {};
    RunControl& run = shell.Run();
    const RunScope running(run);
    RunProgress progress(run);
    return GetTokuteiJikan(table, model, settings, &progress, [&] { return run.KeepGoing(); });
}

ShadowTimesCommandResult TableThenCompute(std::vector<TTempPoint> points, const ShadowTimesSettings& settings,
                                          Shell& shell, const BuildingModel& model, PointTable& table) {
    ShadowTimesCommandResult result;
    if (points.empty()) return result;
    TempPointsToSG(points, table);
    result.picked = true;
    result.run = RunShadowTimes(settings, shell, model, table);
    return result;
}

std::string EvalTimeText(int evalIndex) {
    switch (evalIndex) {
        case 0:
            return "10 秒";
        case 1:
            return "30 秒";
        case 2:
            return "60 秒";
        default:  // no item chosen: the coarse step the computation takes then
            return "120 秒";
    }
}
}  // namespace

BlipsWhilePicking::BlipsWhilePicking(CadDocument& doc) : doc_(doc) {
    doc_.SetSystemVariable(kBlipMode, 1);
}

BlipsWhilePicking::~BlipsWhilePicking() {
    try {
        doc_.SetSystemVariable(kBlipMode, 0);
    } catch (const CadError&) {  // the command's own error is already on its way
    }
}

std::optional<std::string> LabelNear(CadDocument& doc, const CadPoint& p, const std::string& setName) {
    static const CadSelectionFilter kTextFilter = {{0, "TEXT"}};
    TemporarySelectionSet set(GetNamedSelectionSet(doc, setName));
    set->Select(kSelectCrossing, CadPoint{p.x - kLabelSearchMm, p.y + kLabelSearchMm, p.z},
                CadPoint{p.x + kLabelSearchMm, p.y - kLabelSearchMm, p.z}, kTextFilter);
    std::optional<std::string> name;
    for (int i = 0; i < set->Count() && !name; ++i) {
        std::shared_ptr<CadEntity> e = set->Item(i);
        if (e->GetObjectName() != "AcDbText") continue;
        if (auto text = CadAs<CadText>(e)) name = text->GetTextString();
    }
    set.Delete();
    return name;
}

std::vector<TTempPoint> PickPointsInteractively(CadConnection& cad, Shell& shell, const std::string& prompt) {
    std::vector<TTempPoint> points;
    if (shell.Run().Running() || !cad.CadIsRunning()) return points;
    std::shared_ptr<CadApplication> app = cad.Application();
    std::shared_ptr<CadDocument> doc = app->GetActiveDocument();
    std::shared_ptr<CadUtility> utility = doc->GetUtility();
    shell.BringToFront(app->GetMainWindowHandle());
    BlipsWhilePicking blips(*doc);
    MinimizedWindow minimized(shell);
    for (;;) {
        CadPoint p;
        try {
            p = utility->GetPoint(std::nullopt, prompt);
        } catch (const CadError&) {  // Enter or Esc: the normal end of the picking
            break;
        }
        utility->Prompt("座標が指示されました.\r\n");
        TTempPoint point{0, VariantToPoint(p), std::to_string(points.size() + 1)};
        if (std::optional<std::string> label = LabelNear(*doc, p)) point.Name = *label;
        points.push_back(std::move(point));
    }
    minimized.Restore();
    return points;
}

std::vector<TTempPoint> PickPointMarks(CadConnection& cad, Shell& shell) {
    std::vector<TTempPoint> points;
    if (shell.Run().Running() || !cad.CadIsRunning()) return points;
    try {
        std::shared_ptr<CadApplication> app = cad.Application();
        shell.BringToFront(app->GetMainWindowHandle());
        std::shared_ptr<CadDocument> doc = app->GetActiveDocument();
        // The set stays in the drawing afterwards.
        std::shared_ptr<CadSelectionSet> set = GetNamedSelectionSet(*doc, kUmbrantSelectionSet);
        {
            MinimizedWindow minimized(shell);
            doc->GetUtility()->Prompt("測定点の円、文字を選択して下さい.\r\n");
            set->SelectOnScreen(kMarkFilter);
            minimized.Restore();
        }
        std::vector<std::shared_ptr<CadEntity>> selected;
        for (int i = 0; i < set->Count(); ++i) selected.push_back(set->Item(i));
        for (const auto& e : selected) {
            if (e->GetObjectName() != "AcDbCircle") continue;
            if (auto circle = CadAs<CadCircle>(e))
                points.push_back(
                    TTempPoint{0, VariantToPoint(circle->GetCenter()), std::to_string(points.size() + 1)});
        }
        // Each mark takes the first selected text beside it; a text may name several marks.
        for (TTempPoint& p : points) {
            for (const auto& e : selected) {
                if (e->GetObjectName() != "AcDbText") continue;
                auto text = CadAs<CadText>(e);
                if (!text) continue;
                const CadPoint at = text->GetInsertionPoint();
                const double cx = static_cast<double>(p.pt.x), cy = static_cast<double>(p.pt.y);
                if (cx - kLabelSearchMm <= at.x && at.x <= cx + kLabelSearchMm &&
                    cy - kLabelSearchMm <= at.y && at.y <= cy + kLabelSearchMm) {
                    p.Name = text->GetTextString();
                    break;
                }
            }
        }
    } catch (const CadError&) {  // a failed batch pick ends without a word
        points.clear();
    }
    return points;
}

ShadowTimesCommandResult PickShadowPoints(const ShadowTimesSettings& settings, CadConnection& cad,
                                          Shell& shell, const BuildingModel& model, PointTable& table) {
    return TableThenCompute(PickPointsInteractively(cad, shell, kTokuteiPointPrompt), settings, shell, model,
                            table);
}

ShadowTimesCommandResult PickShadowPointMarks(const ShadowTimesSettings& settings, CadConnection& cad,
                                              Shell& shell, const BuildingModel& model, PointTable& table) {
    return TableThenCompute(PickPointMarks(cad, shell), settings, shell, model, table);
}

std::optional<Refusal> CheckShadowTimesTable(const BuildingModel& model, const PointTable& table) {
    if (model.empty()) return Refusal{kNoBuildingMessage};
    bool any = false;
    for (int r = 1; r < table.RowCount(); ++r) {
        if (table.Cell(r, kColX).empty() || table.Cell(r, kColY).empty()) continue;
        any = true;
        double x = 0, y = 0;
        if (ReadNumber(table.Cell(r, kColX), x) && ReadNumber(table.Cell(r, kColY), y) &&
            !IsServed(MakeAcadPoint(x, y, 0)))
            return OutOfRangeRefusal("測定点 " + table.Cell(r, kColName), MakeAcadPoint(x, y, 0));
    }
    if (any) return std::nullopt;
    return Refusal{kNoPointsMessage};
}

ShadowTimesCommandResult ComputeShadowTimes(const ShadowTimesSettings& settings, Shell& shell,
                                            const BuildingModel& model, PointTable& table) {
    ShadowTimesCommandResult result;
    std::optional<Refusal> refusal = CheckShadowTimesTable(model, table);
    // A plane at or above the whole building (millimetres typed for metres) shades no point.
    if (!refusal) refusal = CheckStandsAbovePlane(model, settings.planeHeightM * 1000);
    if (refusal) {
        shell.ShowMessage(refusal->message, refusal->caption);
        result.refusal = std::move(refusal);
        return result;
    }
    result.run = RunShadowTimes(settings, shell, model, table);
    return result;
}

void StopShadowTimes(Shell& shell) {
    shell.Run().RequestStop();
}

std::vector<std::string> NiniTextLines(PointTable& table, const ShadowTimesSettings& settings) {
    std::vector<std::string> lines;
    lines.push_back("測定面の高さ= " + settings.planeHeightText +
                    " メートル /評価時間= " + EvalTimeText(settings.evalIndex));
    for (int r = 1; r < table.RowCount(); ++r) {
        if (table.Cell(r, kColName).empty()) table.SetCell(r, kColName, std::to_string(r));
        auto cell = [&](int c) { return table.Cell(r, c); };
        std::string line = cell(3) + " " + cell(4) + " [" + cell(5) + "-" + cell(6) + "] ";
        if (!cell(7).empty()) line += " [" + cell(7) + "-" + cell(8) + "] ";
        if (!cell(9).empty()) line += " [" + cell(9) + "-" + cell(10) + "] ";
        lines.push_back(line);
    }
    return lines;
}

ShadowTimesDrawResult DrawNiniText(const ShadowTimesSettings& settings, CadConnection& cad, Shell& shell,
                                   PointTable& table) {
    ShadowTimesDrawResult result;
    if (!cad.CadIsRunning()) return result;
    result.ran = true;
    const std::vector<std::string> lines = NiniTextLines(table, settings);
    const double H = settings.textHeightMm;
    std::shared_ptr<CadApplication> app = cad.Application();
    shell.BringToFront(app->GetMainWindowHandle());
    std::shared_ptr<CadDocument> doc = app->GetActiveDocument();
    EnsureLayer(*doc, kTokuteiLayer);
    result.insert = InsertBlockInteractively(*app, *doc, shell, kUmbrantBlockPrefix, [&](CadBlock& block) {
        // The rows first, then the heading.
        for (std::size_t r = 1; r < lines.size(); ++r) {
            auto text = block.AddText(lines[r], CadPoint{0, -2 * H * static_cast<double>(r), 0}, H);
            text->SetScaleFactor(kTableWidthFactor);
            text->SetLayer(kTokuteiLayer);
        }
        auto heading = block.AddText(lines[0], CadPoint{0, 0, 0}, H);
        heading->SetScaleFactor(kTableWidthFactor);
        heading->SetLayer(kTokuteiLayer);
    });
    return result;
}

ShadowTimesDrawResult DrawShadowTimesTable(const ShadowTimesSettings& settings, CadConnection& cad,
                                           Shell& shell, const BuildingModel& model, PointTable& table) {
    ShadowTimesDrawResult result;
    if (std::optional<Refusal> refusal = CheckShadowTimesTable(model, table)) {
        shell.ShowMessage(refusal->message, refusal->caption);
        result.refusal = std::move(refusal);
        return result;
    }
    return DrawNiniText(settings, cad, shell, table);
}
}  // namespace umbrant
