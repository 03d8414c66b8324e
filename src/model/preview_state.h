// The preview image of the window: its view controls (the arrows, "直下", the view after an
// acquisition) and the mapping of the projected segments to the pixels of its square image.
#pragma once

#include <span>
#include <vector>

#include "preview/preview_view.h"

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

    // The view the projection takes.
    operator PreviewView() const { return {GB_Draw3dHdeg, GB_Draw3dVdeg, ground}; }
};

// The view after an acquisition: turned 315 degrees, tilted 60, the scale fixed anew.
void ResetPreviewAfterAcquisition(PreviewState& state);
// The arrows: 5-degree steps, wrapping at 0 and 360.
void TurnPreview(PreviewState& state, bool right);
void TiltPreview(PreviewState& state, bool up);
// Toggling "直下" fixes the scale anew.
void SetPreviewGround(PreviewState& state, bool checked);

// Pixel segments of a w x h image for the projected segments; fixes the scale when it is 0 and
// updates the centre. Empty when there is nothing to draw.
std::vector<PreviewSegment> PreviewPixels(std::span<const PreviewSegment> projected, PreviewState& state,
                                          int w, int h);

}  // namespace umbrant
