// Drawing the hourly shadow outlines and their time labels into the drawing.
#include "hourly/hourly_command.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/app_texts.h"
#include "cad/command_scope.h"
#include "cad/drawing.h"

namespace umbrant {

namespace {
// How long each outline of an animation stays visible.
constexpr int kAnimationMilliseconds = 500;
// Width factor of the time labels.
constexpr double kLabelWidthFactor = 0.8;

// The two entities of one outline, kept together so that an animation can delete both after their
// pause.
struct DrawnOutline {
    std::shared_ptr<CadLwPolyline> polyline;
    std::shared_ptr<CadText> label;
};

DrawnOutline DrawOutline(CadBlock& modelSpace, const HourlySettings& s, const HourlyOutline& outline,
                         double hours, double A, double planeHeightMm) {
    // Flat x, y pairs holding only each segment's start: the next start serves as its end, and
    // SetClosed adds the edge back to the first vertex. Four segments give 8 numbers and 4
    // vertices.
    std::vector<double> xy;
    xy.reserve(outline.chain.size() * 2);
    for (const TLineEnt& seg : outline.chain) {
        xy.push_back(static_cast<double>(seg.st.x));
        xy.push_back(static_cast<double>(seg.st.y));
    }
    DrawnOutline drawn;
    drawn.polyline = modelSpace.AddLightWeightPolyline(xy);
    drawn.polyline->SetClosed(true);
    drawn.polyline->SetLayer(s.layer);
    // Whole hours keep the layer's linetype; the times between them are dashed.
    if (hours - std::trunc(hours) > 0) drawn.polyline->SetLinetype(kDashedLinetype);

    // Only the label is given the plane's height here; the polyline receives plan coordinates
    // alone.
    const CadPoint at{static_cast<double>(outline.labelAnchor.x), static_cast<double>(outline.labelAnchor.y),
                      planeHeightMm};
    drawn.label = modelSpace.AddText(HourlyLabel(hours, A, s.timeOnly), at, s.textHeightMm);
    drawn.label->SetScaleFactor(kLabelWidthFactor);
    drawn.label->SetLayer(s.layer);
    return drawn;
}
}  // namespace

std::optional<HourlyResult> DrawShadowLine(const HourlySettings& s, CadConnection& cad, Shell& shell,
                                           const BuildingModel& model, bool animate) {
    if (model.empty() || !cad.CadIsRunning()) return std::nullopt;
    RunControl& run = shell.Run();
    const RunScope running(run);
    std::optional<HourlyResult> result = ComputeHourly({model, s}, run);
    // A refusal returns before the document is touched, and the caller still receives the result
    // that holds it.
    if (result->Refused()) {
        shell.ShowMessage(result->refusal->message, result->refusal->caption);
        return result;
    }

    std::shared_ptr<CadApplication> app = cad.Application();
    std::shared_ptr<CadDocument> doc = app->GetActiveDocument();
    std::shared_ptr<CadBlock> modelSpace = doc->GetModelSpace();
    // Opened before the linetype and layer are ensured, so that these fall into the same group as
    // the outlines that name them.
    UndoGroup undo(*doc);
    shell.BringToFront(app->GetMainWindowHandle());
    EnsureLinetype(*doc, kDashedLinetype, kDashedLinetypeFile);
    EnsureLayer(*doc, s.layer);
    // Metres to drawing millimetres: a plane at 4 m gives labels at z = 4000.
    const double planeHeightMm = s.planeHeightM * 1000;
    for (const HourlyStep& step : result->steps) {
        // Only an animation asks here. A plain drawing runs through every step in the result, so a
        // run stopped while computing still draws the steps finished by then.
        if (animate && !run.KeepGoing()) break;
        for (const HourlyOutline& outline : step.outlines) {
            DrawnOutline drawn = DrawOutline(*modelSpace, s, outline, step.t, step.A, planeHeightMm);
            if (!animate) continue;
            // Regenerates before the pause so that the new outline is on screen during it.
            // Outlines of one step play in turn: two of them take about a second.
            doc->Regen(0);
            shell.Sleep(kAnimationMilliseconds);
            drawn.polyline->Delete();
            drawn.label->Delete();
        }
    }
    for (const StudyNote& note : result->notes) shell.ShowMessage(note.message, kAppTitle);
    undo.Close();
    doc->Regen(0);
    return result;
}

void StopRun(Shell& shell) {
    shell.Run().RequestStop();
}

}  // namespace umbrant
