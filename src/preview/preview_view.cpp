// Projection of the building for the preview.
#include "preview/preview_view.h"

#include <algorithm>
#include <cmath>

#include "base/parallel.h"

namespace umbrant {

namespace {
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

}  // namespace

std::vector<PreviewSegment> ProjectPreview(std::span<const TLineEnt> model, const PreviewView& view) {
    const long double v = view.vDeg * kDegToRadL;
    const long double h = (360 - view.hDeg) * kDegToRadL;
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
    std::vector<PreviewSegment> out(view.ground ? 2 * n : n);
    const unsigned parts = PartsFor(n, kLeastEdgesPerThread, 0);
    std::vector<std::vector<PreviewSegment>> drops(parts);
    RunOverRuns(n, parts, [&](unsigned part, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const TLineEnt& e = model[i];
            out[i] = projected(kPreviewEdge, e.st, e.ed);
            if (!view.ground) continue;
            out[n + i] = projected(kPreviewGround, ground(e.st), ground(e.ed));
            if (e.st.z > 0) drops[part].push_back(projected(kPreviewDrop, e.st, ground(e.st)));
            if (e.ed.z > 0) drops[part].push_back(projected(kPreviewDrop, e.ed, ground(e.ed)));
        }
    });
    for (const std::vector<PreviewSegment>& d : drops) out.insert(out.end(), d.begin(), d.end());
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
