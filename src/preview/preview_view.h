// The building preview without a host: a turned and tilted wire frame of the acquired building,
// projected into the plan and mapped to the pixel segments of a small square image.
#pragma once

#include <span>
#include <vector>

#include "geometry/line_ent.h"

namespace umbrant {

// The view: turn and tilt in degrees (0..360), the scale in drawing units per pixel (0: fix it
// anew at the next drawing) and the centre of the projected extent.
struct PreviewState {
    int GB_Draw3dHdeg = 0;
    int GB_Draw3dVdeg = 0;
    double GB_cvsc = 0;
    double GB_xcen = 0;
    double GB_ycen = 0;
    bool ground = false;  // "直下": the ground projection and the drop lines
};

// Kinds of preview segments and their pen and drawing colours.
enum PreviewKind { kPreviewEdge = 0, kPreviewGround = 1, kPreviewDrop = 2 };

struct PreviewSegment {
    int kind = kPreviewEdge;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The view after an acquisition: turned 315 degrees, tilted 60, the scale fixed anew.
void ResetPreviewAfterAcquisition(PreviewState& state);
// The arrows: 5-degree steps, wrapping at 0 and 360.
void TurnPreview(PreviewState& state, bool right);
void TiltPreview(PreviewState& state, bool up);
// Toggling "直下" fixes the scale anew.
void SetPreviewGround(PreviewState& state, bool checked);

// The projected segments (drawing units): edges, then with `ground` their ground copies, then the
// drop lines of the ends above the ground.
std::vector<PreviewSegment> ProjectPreview(std::span<const TLineEnt> model, const PreviewState& state);

// Pixel segments of a w x h image for the projected segments; fixes the scale when it is 0 and
// updates the centre. Empty when there is nothing to draw.
std::vector<PreviewSegment> PreviewPixels(std::span<const PreviewSegment> projected, PreviewState& state,
                                          int w, int h);

// ACI colour of a preview segment in the drawing: red edges, light grey ground, grey drops.
int PreviewColor(int kind);

}  // namespace umbrant
