// An independent sky-map projection of planar building faces, for the GEOS tests: each face's
// boundary is sampled finely, every sample is projected by its own elevation and azimuth, and the
// faces' polygons are united by GEOS. Its area gives the sky factor to about 1e-5 percentage points.
// Header only, as it needs GEOS, which only the GEOS runner links.
#pragma once

#include <geos_c.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace umbrant::testing {

using Point3 = std::array<double, 3>;  // x, y, z in mm
using Face3 = std::vector<Point3>;     // a plane polygon, its corners in order, not repeated

// The faces of a prism standing on the ground (z = 0) up to heightMm over a plan ring: its walls
// and its roof. The floor is left out: it lies on the ground and projects onto the horizon only.
inline std::vector<Face3> PrismFaces(const std::vector<std::pair<double, double>>& ring, double heightMm) {
    std::vector<Face3> faces;
    Face3 roof;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const auto [x, y] = ring[i];
        const auto [x2, y2] = ring[(i + 1) % ring.size()];
        faces.push_back({{x, y, 0}, {x2, y2, 0}, {x2, y2, heightMm}, {x, y, heightMm}});
        roof.push_back({x, y, heightMm});
    }
    faces.push_back(roof);
    return faces;
}

// The sky map: the measurement point in plan, the plane's height and the map radius, all mm.
struct SkyMapGeometry {
    double x = 0;
    double y = 0;
    double planeHeightMm = 0;
    double radiusMm = 25000;
};

// A point seen from the map's centre at elevation h = atan2(z - plane, plan distance) and azimuth
// a lands at R cos h in direction a, relative to the centre (the map is not turned north-up: a
// turn changes no area).
inline std::pair<double, double> ProjectOnSkyMap(const Point3& p, const SkyMapGeometry& map) {
    const double dx = p[0] - map.x, dy = p[1] - map.y;
    const double h = std::atan2(p[2] - map.planeHeightMm, std::hypot(dx, dy));
    const double a = std::atan2(dy, dx);
    const double r = map.radiusMm * std::cos(h);
    return {r * std::cos(a), r * std::sin(a)};
}

// Samples of the edge from a to b, b itself left out, at equal angles as seen from the point: the
// projection of a straight edge is the image of a great-circle arc, and equal angles along that arc
// are at most R times the step apart on the map, dense where the image curves most. The sample at
// angle t from a divides the edge in the ratio |Pa| sin t : |Pb| sin(w - t), w the angle a-P-b.
inline void SampleEdge(const Point3& a, const Point3& b, const SkyMapGeometry& map, int minSamples,
                       std::vector<Point3>& out) {
    const Point3 p{map.x, map.y, map.planeHeightMm};
    Point3 ua, ub;
    for (int k = 0; k < 3; ++k) ua[k] = a[k] - p[k], ub[k] = b[k] - p[k];
    const double la = std::hypot(ua[0], ua[1], ua[2]), lb = std::hypot(ub[0], ub[1], ub[2]);
    const double cosW = std::clamp((ua[0] * ub[0] + ua[1] * ub[1] + ua[2] * ub[2]) / (la * lb), -1.0, 1.0);
    const double w = std::acos(cosW);
    out.push_back(a);
    if (w < 1e-12) return;  // the edge points at the point: its image is a single point
    const int n = std::max(minSamples, static_cast<int>(std::ceil(w / 0.0005)));
    for (int i = 1; i < n; ++i) {
        const double t = w * i / n;
        const double s = la * std::sin(t) / (la * std::sin(t) + lb * std::sin(w - t));
        out.push_back({a[0] + s * (b[0] - a[0]), a[1] + s * (b[1] - a[1]), a[2] + s * (b[2] - a[2])});
    }
}

// The area (mm^2) of the union of the faces' projections. The faces must lie at or above the plane
// and must not reach the point itself. A face seen edge on projects onto a sliver or a line; GEOS
// repairs its polygon and an area of nothing is fine.
inline double ProjectedAreaMm2(GEOSContextHandle_t g, const std::vector<Face3>& faces,
                               const SkyMapGeometry& map, int minSamplesPerEdge = 2000) {
    std::vector<GEOSGeometry*> polygons;
    for (const Face3& face : faces) {
        std::vector<Point3> samples;
        for (std::size_t i = 0; i < face.size(); ++i)
            SampleEdge(face[i], face[(i + 1) % face.size()], map, minSamplesPerEdge, samples);
        const auto n = static_cast<unsigned>(samples.size());
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(g, n + 1, 2);
        for (unsigned i = 0; i <= n; ++i) {
            const auto [x, y] = ProjectOnSkyMap(samples[i % n], map);
            GEOSCoordSeq_setXY_r(g, seq, i, x, y);
        }
        GEOSGeometry* polygon = GEOSGeom_createPolygon_r(g, GEOSGeom_createLinearRing_r(g, seq), nullptr, 0);
        if (GEOSisValid_r(g, polygon) != 1) {
            GEOSGeometry* valid = GEOSMakeValid_r(g, polygon);
            GEOSGeom_destroy_r(g, polygon);
            polygon = valid;
        }
        polygons.push_back(polygon);
    }
    GEOSGeometry* all = GEOSGeom_createCollection_r(g, GEOS_GEOMETRYCOLLECTION, polygons.data(),
                                                    static_cast<unsigned>(polygons.size()));
    GEOSGeometry* united = GEOSUnaryUnion_r(g, all);
    double area = 0;
    GEOSArea_r(g, united, &area);
    GEOSGeom_destroy_r(g, united);
    GEOSGeom_destroy_r(g, all);
    return area;
}

// The sky factor in per cent that a projected area leaves.
inline double SkyFactorOfProjectedArea(double areaMm2, const SkyMapGeometry& map) {
    const double circle = std::numbers::pi * map.radiusMm * map.radiusMm;
    return (circle - areaMm2) / circle * 100;
}

}  // namespace umbrant::testing
