// Placement and plan geometry of the built-in drawing.
#include "cad/memory/memory_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geometry/acad_point.h"
#include "geometry/vector.h"

namespace umbrant {

namespace {

// Maps points and directions through block placements and between world coordinates and the plane
// of a normal, with angle folding, arc flattening, segment tests and ring areas beside them.
// Placement::Of fills a matrix that the other Placement methods only read. Conformal and
// PlaneScale measure what that matrix does to the axes from OcsAxes, so a zero normal makes them
// throw. Arcs are computed in their own plane and carried to world by OcsToWorld.
constexpr double kTwoPi = 2 * std::numbers::pi;
// Relative tolerance of the scale comparisons that decide whether a placement keeps circles round.
constexpr double kScaleTolerance = 1e-9;
// Plan segments per full turn when curves stand in selections by polygons.
constexpr int kSegmentsPerTurn = 360;

}  // namespace

// ---- placement and coordinate systems ----

Placement Placement::Of(const CadPoint& base, const CadPoint& insertion, const CadPoint& scales,
                        double rotation) {
    // The columns are the images of the X, Y and Z axes: with a quarter turn and scales (2, 3, 1),
    // X goes to (0, 2, 0) and Y to (-3, 0, 0), up to rounding.
    Placement p;
    double c = std::cos(rotation), s = std::sin(rotation);
    p.m[0][0] = c * scales.x;
    p.m[0][1] = -s * scales.y;
    p.m[0][2] = 0;
    p.m[1][0] = s * scales.x;
    p.m[1][1] = c * scales.y;
    p.m[1][2] = 0;
    p.m[2][0] = 0;
    p.m[2][1] = 0;
    p.m[2][2] = scales.z;
    p.base = base;
    p.insertion = insertion;
    p.scales = scales;
    p.rotation = rotation;
    return p;
}

CadPoint Placement::ApplyVector(const CadPoint& v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

CadPoint Placement::Apply(const CadPoint& p) const {
    return Add(insertion, ApplyVector(Sub(p, base)));
}

double Placement::Determinant() const {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

bool Placement::Conformal(const CadPoint& normal) const {
    CadPoint ax, ay, az;
    OcsAxes(normal, ax, ay, az);
    CadPoint u = ApplyVector(ax), v = ApplyVector(ay), w = ApplyVector(az);
    double lu = Length(u), lv = Length(v), lw = Length(w);
    double tol = kScaleTolerance * std::max({lu, lv, lw});
    // Equal in-plane lengths keep circles round, and the right angles to w keep the extrusion
    // square to its plane. Scales (2, 2, 5) pass for a Z normal but fail for an X normal, whose
    // plane is stretched by 2 one way and by 5 the other.
    return NearlyEqual(lu, lv) && std::fabs(Dot(u, v)) <= tol * lu && std::fabs(Dot(u, w)) <= tol * lw &&
           std::fabs(Dot(v, w)) <= tol * lw;
}

double Placement::PlaneScale(const CadPoint& normal) const {
    CadPoint ax, ay, az;
    OcsAxes(normal, ax, ay, az);
    return Length(ApplyVector(ax));
}

void OcsAxes(const CadPoint& normal, CadPoint& ax, CadPoint& ay, CadPoint& az) {
    if (Length(normal) == 0) throw CadError("zero-length direction vector");
    TAcadPoint x, y, z;
    OcsAxes(MakeAcadPoint(normal.x, normal.y, normal.z), x, y, z);
    auto toCad = [](const TAcadPoint& v) {
        return CadPoint{static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z)};
    };
    ax = toCad(x);
    ay = toCad(y);
    az = toCad(z);
}

CadPoint OcsToWorld(const CadPoint& p, const CadPoint& normal) {
    // An upward normal means the object system is the world system, so the point returns without
    // rounding.
    if (normal.x == 0 && normal.y == 0 && normal.z > 0) return p;
    CadPoint ax, ay, az;
    OcsAxes(normal, ax, ay, az);
    return Add(Add(Scale(ax, p.x), Scale(ay, p.y)), Scale(az, p.z));
}

CadPoint WorldToOcs(const CadPoint& p, const CadPoint& normal) {
    if (normal.x == 0 && normal.y == 0 && normal.z > 0) return p;
    CadPoint ax, ay, az;
    OcsAxes(normal, ax, ay, az);
    return {Dot(p, ax), Dot(p, ay), Dot(p, az)};
}

// ---- angles, arcs and segments ----

double FoldAngle(double a) {
    double r = std::fmod(a, kTwoPi);
    // fmod keeps the sign of a, so -pi/2 comes out negative and is lifted to 3*pi/2.
    if (r < 0) r += kTwoPi;
    if (r >= kTwoPi) r = 0;
    return r;
}

bool NearlyEqual(double a, double b) {
    return std::fabs(a - b) <= kScaleTolerance * std::max(std::fabs(a), std::fabs(b));
}

double PositiveSweep(double start, double end) {
    // Equal angles give a full turn, not an empty arc; 3*pi/2 to pi/2 starts as -pi and becomes
    // pi.
    double s = end - start;
    while (s <= 0) s += kTwoPi;
    return s;
}

int ArcSegments(double sweep) {
    // A quarter turn gives 90 segments; a tiny sweep still gets 2, so its path has a point between
    // the ends.
    return std::max(2, static_cast<int>(std::ceil(sweep / kTwoPi * kSegmentsPerTurn)));
}

void AppendArcPoints(std::vector<CadPoint>& path, const CadPoint& center, double radius,
                     const CadPoint& normal, double a0, double sweep) {
    int n = ArcSegments(sweep);
    for (int k = 0; k <= n; ++k) {
        double a = a0 + sweep * k / n;
        path.push_back(Add(center, OcsToWorld({radius * std::cos(a), radius * std::sin(a), 0}, normal)));
    }
}

bool SegmentsMeet(const CadPoint& a, const CadPoint& b, const CadPoint& c, const CadPoint& d) {
    auto orient = [](const CadPoint& p, const CadPoint& q, const CadPoint& r) {
        return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    };
    auto onSegment = [](const CadPoint& p, const CadPoint& q, const CadPoint& r) {
        return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
               r.y <= std::max(p.y, q.y);
    };
    double d1 = orient(c, d, a), d2 = orient(c, d, b), d3 = orient(a, b, c), d4 = orient(a, b, d);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    // A zero means the point lies on the other segment's line; the box check then tells whether it
    // lies within the segment, which covers touching ends and collinear overlap.
    if (d1 == 0 && onSegment(c, d, a)) return true;
    if (d2 == 0 && onSegment(c, d, b)) return true;
    if (d3 == 0 && onSegment(a, b, c)) return true;
    if (d4 == 0 && onSegment(a, b, d)) return true;
    return false;
}

// ---- areas ----

double BulgeRingArea(const std::vector<CadPoint>& vertices, const std::vector<double>& bulges) {
    std::size_t n = vertices.size();
    double area = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const CadPoint& a = vertices[i];
        const CadPoint& b = vertices[(i + 1) % n];
        area += (a.x * b.y - b.x * a.y) / 2;  // shoelace term of the chord
        double bulge = i < bulges.size() ? bulges[i] : 0;
        double chord = std::hypot(b.x - a.x, b.y - a.y);
        // A zero bulge must leave here, since the radius below would divide by sin 0. Two vertices
        // 2 apart, both with bulge 1, give chord terms that cancel and two half discs of radius 1,
        // so the area is pi.
        if (bulge == 0 || chord == 0) continue;
        // Circular segment between chord and arc: r^2/2 * (theta - sin theta), theta = 4 atan|bulge|;
        // a positive bulge turns counter-clockwise and adds it.
        double theta = 4 * std::atan(std::fabs(bulge));
        double radius = chord / (2 * std::sin(theta / 2));
        double segment = radius * radius / 2 * (theta - std::sin(theta));
        area += bulge > 0 ? segment : -segment;
    }
    return area;
}

}  // namespace umbrant
