// Shadow quadrilaterals of the building's edges and the closed point test.
#include "points/shadow_quads.h"

#include <algorithm>
#include <cmath>

namespace umbrant {

namespace {
double Cross(double ax, double ay, double bx, double by) {
    return ax * by - ay * bx;
}

// Squared distance from (px, py) to the segment a-b.
double SegmentDistance2(double ax, double ay, double bx, double by, double px, double py) {
    const double ex = bx - ax, ey = by - ay;
    const double wx = px - ax, wy = py - ay;
    const double len2 = ex * ex + ey * ey;
    double t = len2 > 0 ? (wx * ex + wy * ey) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double dx = wx - t * ex, dy = wy - t * ey;
    return dx * dx + dy * dy;
}
}  // namespace

ShadowQuad MakeShadowQuad(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                          double y3) {
    ShadowQuad q{{x0, x1, x2, x3}, {y0, y1, y2, y3}, 0, 0, 0, 0, 0};
    q.xmin = std::min({x0, x1, x2, x3}) - kShadeToleranceMm;
    q.xmax = std::max({x0, x1, x2, x3}) + kShadeToleranceMm;
    q.ymin = std::min({y0, y1, y2, y3}) - kShadeToleranceMm;
    q.ymax = std::max({y0, y1, y2, y3}) + kShadeToleranceMm;
    // Twice the area, around the first corner.
    const double a2 = Cross(x1 - x0, y1 - y0, x2 - x0, y2 - y0) + Cross(x2 - x0, y2 - y0, x3 - x0, y3 - y0);
    q.orientation = a2 > 0 ? 1 : a2 < 0 ? -1 : 0;
    return q;
}

bool QuadCovers(const ShadowQuad& q, double x, double y) {
    if (x < q.xmin || x > q.xmax || y < q.ymin || y > q.ymax) return false;
    // Inside: on the inner side of all four sides (a convex figure). A degenerate quadrilateral
    // has no inside; its points are all on a side.
    if (q.orientation != 0) {
        bool inside = true;
        for (int i = 0; i < 4 && inside; ++i) {
            const int j = (i + 1) & 3;
            const double c = Cross(q.x[j] - q.x[i], q.y[j] - q.y[i], x - q.x[i], y - q.y[i]);
            inside = q.orientation > 0 ? c >= 0 : c <= 0;
        }
        if (inside) return true;
    }
    // On a side, within the tolerance.
    constexpr double tol2 = kShadeToleranceMm * kShadeToleranceMm;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) & 3;
        if (SegmentDistance2(q.x[i], q.y[i], q.x[j], q.y[j], x, y) <= tol2) return true;
    }
    return false;
}

bool EdgeCastsShadow(const TLineEnt& e, double planeHeightMm) {
    return e.st.z > planeHeightMm && e.ed.z > planeHeightMm;
}

ShadowCaster::ShadowCaster(std::span<const TLineEnt> model, double planeHeightMm) {
    for (const TLineEnt& e : model) {
        if (!EdgeCastsShadow(e, planeHeightMm)) continue;
        Edge c{e.st, e.ed};
        c.st.z = e.st.z - planeHeightMm;
        c.ed.z = e.ed.z - planeHeightMm;
        edges_.push_back(c);
    }
}

void ShadowCaster::Quads(double R, double thetaRad, std::vector<ShadowQuad>& out) const {
    out.clear();
    // The same operations as ShadowOfPoint and PolarPoint, with the direction's cosine and sine
    // taken once for all edges.
    const long double la = thetaRad;
    const long double c = thetaRad == 0.0 ? 1.0L : std::cos(la);
    const long double s = thetaRad == 0.0 ? 0.0L : std::sin(la);
    auto shadow = [&](const TAcadPoint& p, double& x, double& y) {
        const long double d = static_cast<double>(p.z * R);
        x = static_cast<double>(p.x + d * c);
        y = static_cast<double>(p.y + d * s);
    };
    for (const Edge& e : edges_) {
        double sx = 0, sy = 0, ex = 0, ey = 0;
        shadow(e.st, sx, sy);
        shadow(e.ed, ex, ey);
        out.push_back(MakeShadowQuad(static_cast<double>(e.st.x), static_cast<double>(e.st.y),
                                     static_cast<double>(e.ed.x), static_cast<double>(e.ed.y), ex, ey, sx,
                                     sy));
    }
}

bool PointShaded(std::span<const ShadowQuad> quads, double x, double y) {
    for (const ShadowQuad& q : quads)
        if (QuadCovers(q, x, y)) return true;
    return false;
}

}  // namespace umbrant
