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

struct BoundaryRunResult {
    bool ran = false;                // a CAD system was there
    int entitiesRead = 0;            // line edges, circles and polyline headers selected
    BoundaryBuild build;             // the traced site and its offsets (when something was read)
    bool failed = false;             // no closed site outline could be traced
    std::optional<Refusal> refusal;  // the site reaches beyond the served coordinates: nothing drawn
};

// Builds the offsets of the selected site (already converted to plan segments) and draws them as
// closed polylines with bulges on the layer kBoundaryLayer; writes the failure text when no outline closes.
BoundaryBuild DrawKyoukaisen(CadDocument& doc, std::vector<TLineEnt> siteSegs, bool& failed);

// The "境界線作成" command: the user selects the site outline, its deemed boundary lines are drawn.
BoundaryRunResult DrawBoundaryLines(CadConnection& cad, Shell& shell);

}  // namespace umbrant
