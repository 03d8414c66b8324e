// The building preview without a host: a turned and tilted wire frame of the acquired building,
// projected into the plan.
#pragma once

#include <span>
#include <vector>

#include "geometry/line_ent.h"

namespace umbrant {

// The view: turned and tilted in degrees (0..360), with "直下" (the ground projection and the drop
// lines) or without.
struct PreviewView {
    int hDeg = 315;
    int vDeg = 60;
    bool ground = false;
};

// Kinds of preview segments and their pen and drawing colours.
enum PreviewKind { kPreviewEdge = 0, kPreviewGround = 1, kPreviewDrop = 2 };

struct PreviewSegment {
    int kind = kPreviewEdge;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The projected segments (drawing units): edges, then with `ground` their ground copies, then the
// drop lines of the ends above the ground.
std::vector<PreviewSegment> ProjectPreview(std::span<const TLineEnt> model, const PreviewView& view);

// ACI colour of a preview segment in the drawing: red edges, light grey ground, grey drops.
int PreviewColor(int kind);

}  // namespace umbrant
