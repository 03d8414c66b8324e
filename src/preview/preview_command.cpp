// Drawing the preview's wire frame into the drawing as a placed block.
#include "preview/preview_command.h"

#include <algorithm>

namespace umbrant {

PreviewDrawResult DrawWaku3D(std::span<const TLineEnt> model, const PreviewView& view, CadConnection& cad,
                             Shell& shell) {
    PreviewDrawResult result;
    result.projected = ProjectPreview(model, view);
    // An empty projection or a CAD that is not running returns with ran still false, though
    // projected may be filled; past this check projected[0] exists.
    if (result.projected.empty() || !cad.CadIsRunning()) return result;
    result.ran = true;
    // References into the result, so the minimum found by the loop is what the caller reads as
    // corner.
    double& xmin = result.corner.x;
    double& ymin = result.corner.y;
    // Starting from a real end matters: segments spanning x 500 to 900 would keep a minimum of 0
    // if it began there.
    xmin = result.projected[0].x1;
    ymin = result.projected[0].y1;
    for (const PreviewSegment& s : result.projected) {
        xmin = std::min({xmin, s.x1, s.x2});
        ymin = std::min({ymin, s.y1, s.y2});
    }
    std::shared_ptr<CadApplication> app = cad.Application();
    shell.BringToFront(app->GetMainWindowHandle());
    std::shared_ptr<CadDocument> doc = app->GetActiveDocument();
    EnsureLayer(*doc, kPreviewLayer);
    result.insert = InsertBlockInteractively(*app, *doc, shell, kUmbrantBlockPrefix, [&](CadBlock& block) {
        for (const PreviewSegment& s : result.projected) {
            // With corner (500, 200), an end at (520, 260) is stored as (20, 60).
            auto line =
                block.AddLine(CadPoint{s.x1 - xmin, s.y1 - ymin, 0}, CadPoint{s.x2 - xmin, s.y2 - ymin, 0});
            line->SetColor(PreviewColor(s.kind));
            line->SetLayer(kPreviewLayer);
        }
    });
    return result;
}

}  // namespace umbrant
