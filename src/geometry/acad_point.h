// Points, vectors and the plan primitives every analysis is built on.
#pragma once

#include <string_view>

namespace umbrant {

// A point or a vector in drawing units (millimetres), in extended precision.
struct TAcadPoint {
    long double x = 0;
    long double y = 0;
    long double z = 0;
};

inline constexpr long double kPiL = 3.14159265358979323846264338327950288L;
// Degrees and radians, with the constants the studies print their results with.
inline constexpr double kDegToRad = 0.017453292519943295;
inline constexpr double kRadToDeg = 57.29577951308232;
inline constexpr long double kDegToRadL = kPiL / 180;

TAcadPoint MakeAcadPoint(long double x, long double y, long double z);

// Point at distanceMm from base in direction angleRad (counter-clockwise from +X); z of base.
// An angle of exactly 0 is taken without trigonometry.
TAcadPoint PolarPoint(const TAcadPoint& base, double distanceMm, double angleRad);

long double Distance2D(const TAcadPoint& a, const TAcadPoint& b);

// Plan direction a->b in [0, 2*pi). Differences below 1e-5 count as axis-parallel, so two
// coincident points give 3*pi/2.
long double LineAngle(const TAcadPoint& a, const TAcadPoint& b);

// Counter-clockwise angle in [0, 2*pi) from the direction cur->prev to the direction cur->cand.
long double TurnAngle(const TAcadPoint& prev, const TAcadPoint& cur, const TAcadPoint& cand);

// How far a point lies toward north (the drawing angle of north, radians): its y once the plan is
// turned about the origin so that north points up.
long double NorthwardY(const TAcadPoint& p, double northRad);

// Intersection of p1-p2 with p3-p4. With segmentsOnly the crossing must lie on both segments with
// parameters in [1e-12, 1]: a crossing at the very first end of either segment does not count.
// Without it, the infinite lines are intersected. Parallel lines (|den| <= 1e-12) give false.
bool SegmentIntersection(const TAcadPoint& p1, const TAcadPoint& p2, const TAcadPoint& p3,
                         const TAcadPoint& p4, bool segmentsOnly, TAcadPoint& out);

// p lies on segment a-b in plan when the detour through p is shorter than 1e-5.
bool PointOnSegment(const TAcadPoint& p, const TAcadPoint& a, const TAcadPoint& b);

// Both p and q lie within 0.01 of the infinite line through a and b.
bool PointsOnLine(const TAcadPoint& a, const TAcadPoint& b, const TAcadPoint& p, const TAcadPoint& q);

// The two of four points farthest apart in plan; ties keep the earlier pair, and a and b are left
// untouched when all four coincide.
void FarthestPair(const TAcadPoint& p1, const TAcadPoint& p2, const TAcadPoint& p3, const TAcadPoint& p4,
                  TAcadPoint& a, TAcadPoint& b);

// The arc of a polyline segment p1-p2 with the given (non-zero) bulge; the arc always runs
// counter-clockwise from start to end.
void BulgeArc(const TAcadPoint& p1, const TAcadPoint& p2, long double bulge, TAcadPoint& centre,
              long double& radiusMm, long double& startRad, long double& endRad);

// The point helpers of the studies; the arithmetic itself is that of geometry/vector.h.
TAcadPoint ScalePoint(const TAcadPoint& p, long double k);
TAcadPoint MultiplyPoints(const TAcadPoint& a, const TAcadPoint& b);
TAcadPoint AddPoints(const TAcadPoint& a, const TAcadPoint& b);
TAcadPoint SubtractPoints(const TAcadPoint& a, const TAcadPoint& b);
// p turned clockwise by angleRad about the origin.
TAcadPoint RotateXY(const TAcadPoint& p, long double angleRad);
TAcadPoint NormalizeVector(const TAcadPoint& v);
TAcadPoint CrossProduct(const TAcadPoint& a, const TAcadPoint& b);
// The axes of the object coordinate system of a normal (the DXF arbitrary-axis algorithm).
void OcsAxes(const TAcadPoint& normal, TAcadPoint& ax, TAcadPoint& ay, TAcadPoint& az);
// Object coordinates to world coordinates by the DXF arbitrary-axis algorithm.
TAcadPoint OcsToWcs(const TAcadPoint& p, const TAcadPoint& normal);
TAcadPoint TransformPoint(const TAcadPoint& p, const TAcadPoint& o, const TAcadPoint& ax,
                          const TAcadPoint& ay, const TAcadPoint& az);

// The point of a text "x,y" or "x,y,z" as the CAD command line gives it (ParseCoordinates); p is
// left unchanged and false returned when the text is no point.
bool ParsePoint(std::string_view text, TAcadPoint& p);

// Strict comparisons: a difference equal to the tolerance counts as different.
bool SamePoint2D(const TAcadPoint& a, const TAcadPoint& b, long double toleranceMm);
bool SamePoint3D(const TAcadPoint& a, const TAcadPoint& b, long double toleranceMm);

}  // namespace umbrant
