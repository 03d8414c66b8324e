// The building preview as a command: the current view drawn into the drawing as lines in a block
// that the user places.
#pragma once

#include <span>
#include <vector>

#include "cad/cad_host.h"
#include "cad/drawing.h"
#include "cad/shell.h"
#include "preview/preview_view.h"

namespace umbrant {

// The layer of the preview's lines.
inline constexpr const char* kPreviewLayer = "UMBRANT_PREVIEW";

struct PreviewDrawResult {
    bool ran = false;
    InsertResult insert;
    std::vector<PreviewSegment> projected;
    // The lower left corner of the projection: the block's base point stands for it, so a segment
    // lies at (x - corner.x, y - corner.y) from the insertion point in the drawing.
    CadPoint corner;
};

// "表示中のイメージを描画": the view as lines on the layer kPreviewLayer in a numbered block that the
// user places.
PreviewDrawResult DrawWaku3D(std::span<const TLineEnt> model, const PreviewView& view, CadConnection& cad,
                             Shell& shell);

}  // namespace umbrant
