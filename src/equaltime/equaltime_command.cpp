// Drawing the equal-time shadow lines and their labels into the drawing.
#include "equaltime/equaltime_command.h"

#include <cmath>
#include <cstdio>

#include "base/app_texts.h"
#include "cad/command_scope.h"
#include "cad/drawing.h"

namespace umbrant {

namespace {
// Runs the equal-time diagram from button press to finished drawing. Control passes through checks
// on the building and the CAD host, then the computation, and only then touches the document, so
// an early return leaves the drawing as it was. The computed result carries the contours, label
// anchors and mesh frame that the drawing step turns into entities. A stop request reaches the
// computation through the shell's shared run control.
constexpr double kLabelWidthFactor = 0.8;

}  // namespace

// The level's colour, an AutoCAD colour index of its own for each of the fourteen levels: the
// first five keep the colours 2 to 6 (yellow, green, cyan, blue, magenta); from "4.0Hr" on red,
// orange, dark green, azure, violet, brown, teal, plum and dark grey. None is 7, which shows white
// on a dark background and black on a light one.
int LevelColor(int item) {
    // The item is used directly as a zero-based index, so it must lie within the table, 0 to 13.
    return kLevelColors[static_cast<std::size_t>(item)];
}

void RunEsc(Shell& shell) {
    // This only leaves a request on the run control that DrawToujikan5A hands to the computation;
    // it does not wait for the run to end.
    shell.Run().RequestStop();
}

std::optional<EqualTimeResult> DrawToujikan5A(const EqualTimeSettings& s, CadConnection& cad, Shell& shell,
                                              const BuildingModel& model, ShadeCounts& counts) {
    shell.ShowStatus(StatusLabel::Progress, "");
    if (model.empty()) {
        shell.ShowMessage("基準データが作成されていません．", kAppTitle);
        return std::nullopt;
    }
    if (!cad.CadIsRunning()) {
        shell.ShowMessage("有効な BricsCAD が見つかりません．", kAppTitle);
        return std::nullopt;
    }
    RunControl& run = shell.Run();
    // Lives until the function returns, so it spans the drawing as well as the computation.
    const RunScope running(run);
    std::optional<EqualTimeResult> result = ComputeEqualTime({model, s}, counts, run);
    if (result->Refused()) {
        shell.ShowMessage(result->refusal->message, result->refusal->caption);
        return result;
    }
    std::shared_ptr<CadApplication> app = cad.Application();
    std::shared_ptr<CadDocument> doc = app->GetActiveDocument();
    // Opened before the layer is ensured, so that step falls inside the group too.
    UndoGroup undo(*doc);
    shell.BringToFront(app->GetMainWindowHandle());
    // Comes before drawing because each entity is assigned to this layer by name; a stopped run
    // gets this far as well.
    EnsureLayer(*doc, s.layer);
    if (!result->Stopped()) DrawEqualTimeResult(*result, s, *doc);
    for (const StudyNote& note : result->notes) shell.ShowMessage(note.message, kAppTitle);
    if (!result->Stopped() && result->contours > 0) {
        shell.ShowStatus(StatusLabel::Progress, "所要時間 : " + ElapsedText(result->seconds));
        shell.ShowStatus(StatusLabel::MeshSize, "ﾒｯｼｭｻｲｽﾞ : " + MeshSizeText(result->count.frame.m));
    } else {
        shell.ShowStatus(StatusLabel::Progress, "経過時間：" + ElapsedText(result->seconds));
    }
    undo.Close();
    doc->Regen(0);
    return result;
}

void DrawEqualTimeResult(const EqualTimeResult& result, const EqualTimeSettings& s, CadDocument& doc) {
    std::shared_ptr<CadBlock> modelSpace = doc.GetModelSpace();
    // The setting is in metres and the drawing in millimetres: 4 m becomes 4000.
    const double planeHeightMm = s.planeHeightM * 1000;
    for (const EqualTimeLevelLines& level : result.levels) {
        const std::string text = LevelText(level.item);
        // Advances only for contours that are not holes, since holes have no anchor: with holes
        // {no, yes, no}, contours 0 and 2 take anchors 0 and 1.
        std::size_t anchor = 0;
        for (std::size_t k = 0; k < level.contours.size(); ++k) {
            const std::vector<TAcadPoint>& points = level.contours[k];
            std::vector<double> xy;
            xy.reserve(points.size() * 2);
            for (const TAcadPoint& p : points) {
                xy.push_back(static_cast<double>(p.x));
                xy.push_back(static_cast<double>(p.y));
            }
            std::shared_ptr<CadLwPolyline> line = modelSpace->AddLightWeightPolyline(xy);
            line->SetClosed(true);
            line->SetColor(LevelColor(level.item));
            line->SetLayer(s.layer);
            if (level.holes[k]) continue;
            const TAcadPoint at = level.labelAnchors[anchor++];
            std::shared_ptr<CadText> label = modelSpace->AddText(
                text, {static_cast<double>(at.x), static_cast<double>(at.y), planeHeightMm}, s.textHeightMm);
            label->SetScaleFactor(kLabelWidthFactor);
            label->SetColor(LevelColor(level.item));
            label->SetLayer(s.layer);
        }
    }
    if (result.contours == 0) return;
    // Sits at the minimum corner of the counted extent, at height 0 rather than on the measuring
    // plane.
    std::shared_ptr<CadText> note =
        modelSpace->AddText(MeshSizeText(result.count.frame.m) + " mm/mesh",
                            {result.count.extent.txmin, result.count.extent.tymin, 0}, s.textHeightMm);
    note->SetScaleFactor(kLabelWidthFactor);
    note->SetLayer(s.layer);
}

}  // namespace umbrant
