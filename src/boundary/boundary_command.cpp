// Selecting the site outline and drawing its deemed boundary lines.
#include "boundary/boundary_command.h"

#include "cad/acquisition.h"
#include "cad/command_scope.h"
#include "cad/drawing.h"
#include "geometry/building.h"

namespace umbrant {

// Carries the boundary command from selection to drawing. DrawBoundaryLines reads the selected
// entities, refuses those out of range, and otherwise converts them, computes under the shell's
// run control and hands the result to DrawKyoukaisen. That writes a refusal to the command line or
// adds one closed polyline per offset.
void DrawKyoukaisen(CadDocument& doc, const BoundaryResult& result) {
    if (result.Refused()) {
        doc.GetUtility()->Prompt("\r\n" + result.refusal->message + "\r\n");
        return;
    }
    // ComputeBoundary returns neither refused nor traced for two segments or fewer; such a site
    // ends here without a message.
    if (!result.build.traced) return;
    std::shared_ptr<CadBlock> modelSpace = doc.GetModelSpace();
    EnsureLayer(doc, kBoundaryLayer);
    for (const BoundaryOffset& offset : result.build.offsets) {
        std::vector<double> xy;
        xy.reserve(offset.vertices.size() * 2);
        for (const BoundaryVertex& v : offset.vertices) {
            xy.push_back(v.x);
            xy.push_back(v.y);
        }
        std::shared_ptr<CadLwPolyline> pl = modelSpace->AddLightWeightPolyline(xy);
        pl->SetClosed(true);
        pl->SetLayer(kBoundaryLayer);
        // A bulge is the tangent of a quarter of the arc's sweep: a 90 degree corner gives about
        // 0.414. Straight stretches have 0 and are skipped.
        for (std::size_t i = 0; i < offset.vertices.size(); ++i)
            if (offset.vertices[i].bulge != 0) pl->SetBulge(static_cast<int>(i), offset.vertices[i].bulge);
        pl->Update();
    }
}

std::optional<BoundaryRunResult> DrawBoundaryLines(CadConnection& cad, Shell& shell) {
    if (!cad.CadIsRunning()) return std::nullopt;
    BoundaryRunResult result;
    std::shared_ptr<CadApplication> app = cad.Application();
    shell.BringToFront(app->GetMainWindowHandle());
    std::shared_ptr<CadDocument> doc = app->GetActiveDocument();
    UndoGroup undo(*doc);
    MinimizedWindow minimized(shell);
    acq::RawEntities raw;
    std::vector<TLineEnt> workSegs;
    {
        TemporarySelectionSet set(GetEmptySelectionSet(*doc));
        doc->GetUtility()->Prompt("敷地の線分、ポリラインを選択 : \r\n");
        set->SelectOnScreen();
        result.entitiesRead = ReadSelectionEntities(*set, raw, workSegs);
        set.Delete();
    }
    minimized.Restore();
    if (raw.outOfRange) {
        shell.ShowMessage(raw.outOfRange->message, raw.outOfRange->caption);
        // Moved from only after the box has shown its texts.
        result.Refuse(std::move(*raw.outOfRange));
    } else if (result.entitiesRead > 0) {
        ConvertAcquiredEntities(raw, workSegs, false);
        // Begin clears an earlier stop request; End follows when this branch is left, also by an
        // exception, so the drawing still counts as running.
        const RunScope running(shell.Run());
        // Assigns the base part alone, so that entitiesRead keeps its count.
        static_cast<BoundaryResult&>(result) = ComputeBoundary({std::move(workSegs)}, shell.Run());
        DrawKyoukaisen(*doc, result);
    }
    undo.Close();
    doc->Regen(0);
    return result;
}

}  // namespace umbrant
