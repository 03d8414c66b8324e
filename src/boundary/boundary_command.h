// The deemed boundary lines as a command: the user selects the site outline and the lines 5 m and
// 10 m outside it are drawn into model space.
#pragma once

#include <optional>

#include "base/refusal.h"

#include "boundary/boundary_lines.h"
#include "cad/cad_host.h"
#include "cad/shell.h"

namespace umbrant {

// The layer the deemed boundary lines are drawn on.
inline constexpr const char* kBoundaryLayer = "UMBRANT_KYOUKAI";

// What the boundary command did: the entities it read and the computed lines. Refused when the
// site reaches beyond the served coordinates (nothing computed) or when no closed outline could be
// traced.
struct BoundaryRunResult : BoundaryResult {
    int entitiesRead = 0;  // line edges, circles and polyline headers selected
};

// Draws a computed site's offsets as closed polylines with bulges on the layer kBoundaryLayer; for
// a site whose outline could not be traced, writes the failure text to the command line instead.
void DrawKyoukaisen(CadDocument& doc, const BoundaryResult& result);

// The "境界線作成" command: the user selects the site outline, its deemed boundary lines are drawn.
// None without a CAD system.
std::optional<BoundaryRunResult> DrawBoundaryLines(CadConnection& cad, Shell& shell);

}  // namespace umbrant
