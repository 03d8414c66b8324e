// The preview image's view controls and pixel mapping.
#include "model/preview_state.h"

#include <algorithm>
#include <cmath>

namespace umbrant {

namespace {
// The preview scale leaves a fifth of margin around the projected extent.
constexpr double kPreviewMargin = 1.2;

int Pixel(double v) {
    // Rounds in the current floating-point mode, by default 2.5 to 2 and 3.5 to 4; the cast alone
    // would cut toward zero.
    return static_cast<int>(std::nearbyint(v));
}  // halves to even

// 0 and 360 are separate stops: forward from 355 comes 360, then 0, then 5. A multiple of 5 within
// 0 to 360 stays within that range.
void Step(int& deg, bool forward) {
    if (forward)
        deg = deg >= 360 ? 0 : deg + 5;
    else
        deg = deg <= 0 ? 360 : deg - 5;
}
}  // namespace

void ResetPreviewAfterAcquisition(PreviewState& state) {
    state.GB_cvsc = 0;
    state.GB_Draw3dVdeg = 60;
    state.GB_Draw3dHdeg = 315;
}

void TurnPreview(PreviewState& state, bool right) {
    // The scale is left alone, so the figure is not refitted while it turns; PreviewPixels only
    // centres it again.
    Step(state.GB_Draw3dHdeg, right);
}

void TiltPreview(PreviewState& state, bool up) {
    Step(state.GB_Draw3dVdeg, up);
}

void SetPreviewGround(PreviewState& state, bool checked) {
    state.GB_cvsc = 0;
    state.ground = checked;
}

std::vector<PreviewSegment> PreviewPixels(std::span<const PreviewSegment> projected, PreviewState& state,
                                          int w, int h) {
    // Returns before the state is touched, so scale and centre keep their values; below,
    // projected[0] is sure to exist.
    if (projected.empty()) return {};
    double xmin = projected[0].x1, xmax = xmin, ymin = projected[0].y1, ymax = ymin;
    for (const PreviewSegment& s : projected) {
        xmin = std::min({xmin, s.x1, s.x2});
        xmax = std::max({xmax, s.x1, s.x2});
        ymin = std::min({ymin, s.y1, s.y2});
        ymax = std::max({ymax, s.y1, s.y2});
    }
    state.GB_xcen = (xmin + xmax) / 2;
    state.GB_ycen = (ymin + ymax) / 2;
    if (state.GB_cvsc == 0) {
        const double xext = xmax - xmin;
        const double yext = ymax - ymin;
        // The larger extent decides. An extent of 60 by 100 in an image 300 wide gives 1.2 * 100 /
        // 300 = 0.4 units per pixel, so the longer side covers 250 pixels.
        state.GB_cvsc = kPreviewMargin * (yext >= xext ? yext : xext) / w;
    }
    // Also keeps the divisions below from dividing by zero. The scale stays 0, so the next call
    // tries to fit it again.
    if (state.GB_cvsc == 0) return {};  // every point coincides
    std::vector<PreviewSegment> out;
    out.reserve(projected.size());
    const double half = w / 2.0;  // both offsets use half the width: the image is square
    for (const PreviewSegment& s : projected) {
        // Pixel rows count downward, so each y is rounded and then taken from h. The centre of the
        // extent lands about w / 2 across and h - w / 2 down.
        out.push_back({s.kind, static_cast<double>(Pixel((s.x1 - state.GB_xcen) / state.GB_cvsc + half)),
                       static_cast<double>(h - Pixel((s.y1 - state.GB_ycen) / state.GB_cvsc + half)),
                       static_cast<double>(Pixel((s.x2 - state.GB_xcen) / state.GB_cvsc + half)),
                       static_cast<double>(h - Pixel((s.y2 - state.GB_ycen) / state.GB_cvsc + half))});
    }
    return out;
}

}  // namespace umbrant
