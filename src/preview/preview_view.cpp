// Projection of the building for the preview, the view controls and the pixel mapping.
#include "preview/preview_view.h"

#include <algorithm>
#include <cmath>

#include "base/parallel.h"

namespace umbrant {

namespace {
// The preview scale leaves a fifth of margin around the projected extent.
constexpr double kPreviewMargin = 1.2;
// A model is projected on several threads only when each has at least this many edges.
constexpr std::size_t kLeastEdgesPerThread = 20000;

struct Projected {
    double x, y;
};

Projected Project(const TAcadPoint& p, long double h, long double v) {
    const long double r = std::sqrt(p.x * p.x + p.y * p.y);
    const long double t = LineAngle(TAcadPoint{}, p) - h;
    return {static_cast<double>(r * std::cos(t)),
            static_cast<double>(r * std::sin(t) * std::cos(v) + p.z * std::sin(v))};
}

int Pixel(double v) {
    return static_cast<int>(std::nearbyint(v));
}  // halves to even
}  // namespace

void ResetPreviewAfterAcquisition(PreviewState& state) {
    state.GB_cvsc = 0;
    state.GB_Draw3dVdeg = 60;
    state.GB_Draw3dHdeg = 315;
}

namespace {
void Step(int& deg, bool forward) {
    if (forward)
        deg = deg >= 360 ? 0 : deg + 5;
    else
        deg = deg <= 0 ? 360 : deg - 5;
}
}  // namespace

void TurnPreview(PreviewState& state, bool right) {
    Step(state.GB_Draw3dHdeg, right);
}

void TiltPreview(PreviewState& state, bool up) {
    Step(state.GB_Draw3dVdeg, up);
}

void SetPreviewGround(PreviewState& state, bool checked) {
    state.GB_cvsc = 0;
    state.ground = checked;
}

std::vector<PreviewSegment> ProjectPreview(std::span<const TLineEnt> model, const PreviewState& state) {
    const long double v = state.GB_Draw3dVdeg * kDegToRadL;
    const long double h = (360 - state.GB_Draw3dHdeg) * kDegToRadL;
    auto projected = [&](int kind, const TAcadPoint& a, const TAcadPoint& b) {
        const Projected pa = Project(a, h, v);
        const Projected pb = Project(b, h, v);
        return PreviewSegment{kind, pa.x, pa.y, pb.x, pb.y};
    };
    auto ground = [](TAcadPoint p) {
        p.z = 0;
        return p;
    };
    // The edges, then their plans on the ground, then the drops from their raised ends to the
    // ground. Each point's projection takes long-double trigonometry: a large model is projected
    // on every core, a run of edges on each, and the drops put together in the edges' order.
    const std::size_t n = model.size();
    std::vector<PreviewSegment> out(state.ground ? 2 * n : n);
    const unsigned parts = PartsFor(n, kLeastEdgesPerThread, 0);
    std::vector<std::vector<PreviewSegment>> drops(parts);
    RunOverRuns(n, parts, [&](unsigned part, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const TLineEnt& e = model[i];
            out[i] = projected(kPreviewEdge, e.st, e.ed);
            if (!state.ground) continue;
            out[n + i] = projected(kPreviewGround, ground(e.st), ground(e.ed));
            if (e.st.z > 0) drops[part].push_back(projected(kPreviewDrop, e.st, ground(e.st)));
            if (e.ed.z > 0) drops[part].push_back(projected(kPreviewDrop, e.ed, ground(e.ed)));
        }
    });
    for (const std::vector<PreviewSegment>& d : drops) out.insert(out.end(), d.begin(), d.end());
    return out;
}

std::vector<PreviewSegment> PreviewPixels(std::span<const PreviewSegment> projected, PreviewState& state,
                                          int w, int h) {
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
        state.GB_cvsc = kPreviewMargin * (yext >= xext ? yext : xext) / w;
    }
    if (state.GB_cvsc == 0) return {};  // every point coincides
    std::vector<PreviewSegment> out;
    out.reserve(projected.size());
    const double half = w / 2.0;  // both offsets use half the width: the image is square
    for (const PreviewSegment& s : projected) {
        out.push_back({s.kind, static_cast<double>(Pixel((s.x1 - state.GB_xcen) / state.GB_cvsc + half)),
                       static_cast<double>(h - Pixel((s.y1 - state.GB_ycen) / state.GB_cvsc + half)),
                       static_cast<double>(Pixel((s.x2 - state.GB_xcen) / state.GB_cvsc + half)),
                       static_cast<double>(h - Pixel((s.y2 - state.GB_ycen) / state.GB_cvsc + half))});
    }
    return out;
}

int PreviewColor(int kind) {
    switch (kind) {
        case kPreviewGround:
            return 9;
        case kPreviewDrop:
            return 8;
        default:
            return 1;
    }
}

}  // namespace umbrant
