// Plan and space primitives on TAcadPoint, all in extended precision.
#include "geometry/acad_point.h"

#include "base/text_utils.h"
#include "geometry/vector.h"

#include <cmath>

namespace umbrant {

namespace {
// Coordinate differences below this are taken as zero when finding a direction.
constexpr long double kAxisTolerance = 1e-5L;
// Limit of the crossing test: a denominator this small means parallel; parameters must reach it.
constexpr long double kCrossingLimit = 1e-12L;
// Collinearity tolerance of PointsOnLine, in drawing units.
constexpr long double kLineTolerance = 0.01L;
}  // namespace

TAcadPoint MakeAcadPoint(long double x, long double y, long double z) {
    return TAcadPoint{x, y, z};
}

// Extended precision covers the products, not the angle, which arrives as a double. The double
// nearest to pi/2 leaves a cosine of about 6e-17, so a step straight up moves x by that fraction
// of the distance; an angle of 0 keeps y exact.
TAcadPoint PolarPoint(const TAcadPoint& base, double distanceMm, double angleRad) {
    TAcadPoint r = base;
    if (angleRad == 0.0) {
        r.x = base.x + distanceMm;
        return r;
    }
    const long double la = angleRad;
    r.x = base.x + static_cast<long double>(distanceMm) * std::cos(la);
    r.y = base.y + static_cast<long double>(distanceMm) * std::sin(la);
    return r;
}

long double Distance2D(const TAcadPoint& a, const TAcadPoint& b) {
    const long double dx = b.x - a.x;
    const long double dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

long double LineAngle(const TAcadPoint& a, const TAcadPoint& b) {
    const long double dx = b.x - a.x;
    const long double dy = b.y - a.y;
    // Tested before dy, which also keeps a zero dx out of the division below. The tolerance is
    // absolute, not relative to the length: a step of 5e-6 in x and 1e-6 in y counts as vertical.
    if (std::fabs(dx) < kAxisTolerance) return b.y > a.y ? kPiL / 2 : 3 * kPiL / 2;
    if (std::fabs(dy) < kAxisTolerance) return b.x > a.x ? 0.0L : kPiL;
    // The absolute value gives the angle to the X axis within the first quadrant, and the signs of
    // dx and dy then unfold it. For dx = -1, dy = 1, r is pi/4 and the result 3*pi/4.
    const long double r = std::fabs(std::atan(dy / dx));
    if (dx >= 0 && dy >= 0) return r;
    if (dx < 0 && dy >= 0) return kPiL - r;
    if (dx >= 0 && dy < 0) return 2 * kPiL - r;
    return kPiL + r;
}

long double TurnAngle(const TAcadPoint& prev, const TAcadPoint& cur, const TAcadPoint& cand) {
    // Both directions lie in [0, 2*pi), so the difference can be negative: pi/4 minus 3*pi/2 is
    // -5*pi/4, which becomes 3*pi/4. A candidate lying back along cur->prev gives 0, not a full
    // turn.
    long double e = LineAngle(cur, cand) - LineAngle(cur, prev);
    while (e < 0) e += 2 * kPiL;
    while (e >= 2 * kPiL) e -= 2 * kPiL;
    return e;
}

// Turns the point by the angle that brings north to pi/2. With north along +X (0), the point (5,
// 0) is turned by pi/2 and gives 5. At the origin LineAngle returns 3*pi/2, but the distance of 0
// makes the result 0.
long double NorthwardY(const TAcadPoint& p, double northRad) {
    const TAcadPoint origin{};
    return PolarPoint(origin, static_cast<double>(Distance2D(origin, p)),
                      static_cast<double>(LineAngle(origin, p) - (northRad - kPiL / 2)))
        .y;
}

bool SegmentIntersection(const TAcadPoint& p1, const TAcadPoint& p2, const TAcadPoint& p3,
                         const TAcadPoint& p4, bool segmentsOnly, TAcadPoint& out) {
    // The cross product of the two directions. It grows with both lengths, so the limit below is
    // no fixed angle between the lines.
    const long double den = (p4.x - p3.x) * (p2.y - p1.y) - (p2.x - p1.x) * (p4.y - p3.y);
    if (std::fabs(den) <= kCrossingLimit) return false;
    // u runs along p1-p2 and v along p3-p4. For (0,0)-(4,0) and (1,-1)-(1,1), den is -8, u is 0.25
    // and v is 0.5, so they cross at (1, 0).
    const long double u = ((p3.y - p1.y) * (p4.x - p3.x) - (p3.x - p1.x) * (p4.y - p3.y)) / den;
    const long double v = ((p3.y - p1.y) * (p2.x - p1.x) - (p3.x - p1.x) * (p2.y - p1.y)) / den;
    const bool onBoth = kCrossingLimit <= v && v <= 1 && kCrossingLimit <= u && u <= 1;
    if (segmentsOnly && !onBoth) return false;
    out.x = p1.x + u * (p2.x - p1.x);
    out.y = p1.y + u * (p2.y - p1.y);
    // The height is that of p1, not interpolated along either segment.
    out.z = p1.z;
    return true;
}

bool PointOnSegment(const TAcadPoint& p, const TAcadPoint& a, const TAcadPoint& b) {
    // The sideways allowance grows with the length: at the middle of a segment 1000 long, a point
    // about 0.07 off the line still passes.
    return std::fabs(Distance2D(a, b) - Distance2D(p, a) - Distance2D(p, b)) < kAxisTolerance;
}

bool PointsOnLine(const TAcadPoint& a, const TAcadPoint& b, const TAcadPoint& p, const TAcadPoint& q) {
    const long double t = LineAngle(a, b);
    // The sine turns the distance from a into the signed offset from the line. When p coincides
    // with a its angle means nothing, but the zero distance cancels it.
    const long double dp = Distance2D(a, p) * std::sin(t - LineAngle(a, p));
    // Written as a negated comparison so that a NaN offset also gives false.
    if (!(std::fabs(dp) < kLineTolerance)) return false;
    const long double dq = Distance2D(a, q) * std::sin(t - LineAngle(a, q));
    return std::fabs(dq) < kLineTolerance;
}

void FarthestPair(const TAcadPoint& p1, const TAcadPoint& p2, const TAcadPoint& p3, const TAcadPoint& p4,
                  TAcadPoint& a, TAcadPoint& b) {
    // Copies, so that a and b may be the same objects as the inputs.
    const TAcadPoint pts[4] = {p1, p2, p3, p4};
    long double best = 0;
    for (int i = 0; i < 3; ++i) {
        for (int j = i + 1; j < 4; ++j) {
            const long double d = Distance2D(pts[i], pts[j]);
            if (d > best) {
                best = d;
                a = pts[i];
                b = pts[j];
            }
        }
    }
}

void BulgeArc(const TAcadPoint& p1, const TAcadPoint& p2, long double bulge, TAcadPoint& centre,
              long double& radius, long double& start, long double& end) {
    // A bulge is the tangent of a quarter of the included angle, so a bulge of 1 gives pi/2 here,
    // a half circle. A bulge of 0 would divide by sin(0) in the next step.
    const long double h = 2 * std::atan(bulge);                    // half the included angle
    const long double c = (Distance2D(p1, p2) / 2) / std::sin(h);  // signed radius
    radius = std::fabs(c);
    // The sign of c carries the side: for a negative bulge the negative distance reverses the
    // direction, which puts the centre on the other side of the chord. From (0,0) to (2,0), bulges
    // of 1 and -1 both give the centre (1, 0).
    centre = PolarPoint(p1, static_cast<double>(c), static_cast<double>(LineAngle(p1, p2) + kPiL / 2 - h));
    if (bulge >= 0) {
        start = LineAngle(centre, p1);
        end = LineAngle(centre, p2);
    } else {
        start = LineAngle(centre, p2);
        end = LineAngle(centre, p1);
    }
}

TAcadPoint ScalePoint(const TAcadPoint& p, long double k) {
    return Scale(p, k);
}

TAcadPoint MultiplyPoints(const TAcadPoint& a, const TAcadPoint& b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

TAcadPoint AddPoints(const TAcadPoint& a, const TAcadPoint& b) {
    return Add(a, b);
}

TAcadPoint SubtractPoints(const TAcadPoint& a, const TAcadPoint& b) {
    return Sub(a, b);
}

TAcadPoint RotateXY(const TAcadPoint& p, long double t) {
    const long double c = std::cos(t);
    const long double s = std::sin(t);
    return {p.x * c + p.y * s, -p.x * s + p.y * c, p.z};
}

TAcadPoint NormalizeVector(const TAcadPoint& v) {
    const long double len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector comes back as it is instead of turning into NaN, so the result has length 1 or
    // 0.
    if (len == 0) return v;
    return {v.x / len, v.y / len, v.z / len};
}

TAcadPoint CrossProduct(const TAcadPoint& a, const TAcadPoint& b) {
    return Cross(a, b);
}

void OcsAxes(const TAcadPoint& normal, TAcadPoint& ax, TAcadPoint& ay, TAcadPoint& az) {
    // Arbitrary-axis rule: normals within 1/64 of the Z axis take the world Y axis as helper.
    constexpr long double kArbitraryAxisLimit = 1.0L / 64;
    // Scaled to unit length first, since the limit applies to the components of a unit normal. For
    // (0, 0, 1) the axes come out as the world axes; for (0, 0, -1) X is reversed and Y kept.
    az = NormalizeVector(normal);
    if (std::fabs(az.x) < kArbitraryAxisLimit && std::fabs(az.y) < kArbitraryAxisLimit)
        ax = CrossProduct(MakeAcadPoint(0, 1, 0), az);
    else
        ax = CrossProduct(MakeAcadPoint(0, 0, 1), az);
    // The helper axis is generally not perpendicular to az, so their product can be shorter than
    // 1.
    ax = NormalizeVector(ax);
    ay = NormalizeVector(CrossProduct(az, ax));
}

TAcadPoint OcsToWcs(const TAcadPoint& p, const TAcadPoint& normal) {
    TAcadPoint ax, ay, n;
    OcsAxes(normal, ax, ay, n);
    return AddPoints(AddPoints(ScalePoint(ax, p.x), ScalePoint(ay, p.y)), ScalePoint(n, p.z));
}

TAcadPoint TransformPoint(const TAcadPoint& p, const TAcadPoint& o, const TAcadPoint& ax,
                          const TAcadPoint& ay, const TAcadPoint& az) {
    // The offset comes last, so o is in target coordinates. The axes are used as given: axes not
    // of unit length also scale the point.
    return AddPoints(AddPoints(AddPoints(ScalePoint(ax, p.x), ScalePoint(ay, p.y)), ScalePoint(az, p.z)), o);
}

bool SamePoint2D(const TAcadPoint& a, const TAcadPoint& b, long double tolerance) {
    return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance;
}

bool SamePoint3D(const TAcadPoint& a, const TAcadPoint& b, long double tolerance) {
    return SamePoint2D(a, b, tolerance) && std::fabs(a.z - b.z) < tolerance;
}

bool ParsePoint(std::string_view text, TAcadPoint& p) {
    double x = 0, y = 0, z = 0;
    if (!ParseCoordinates(text, x, y, z)) return false;
    p = MakeAcadPoint(x, y, z);
    return true;
}

}  // namespace umbrant
