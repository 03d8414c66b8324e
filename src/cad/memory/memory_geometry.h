// Placement and plan geometry of the built-in drawing: block placements, object coordinate systems,
// angles, arcs as point paths, segment tests and enclosed areas.
#pragma once

#include <vector>

#include "cad/cad_host.h"

namespace umbrant {

// The placement of a block reference: p -> insertion + M * (p - base), M = rotation about Z times
// the scale factors.
struct Placement {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    CadPoint base;
    CadPoint insertion;
    CadPoint scales{1, 1, 1};
    double rotation = 0;

    static Placement Of(const CadPoint& base, const CadPoint& insertion, const CadPoint& scales,
                        double rotation);
    CadPoint Apply(const CadPoint& p) const;
    CadPoint ApplyVector(const CadPoint& v) const;
    double Determinant() const;
    // True when M keeps shapes in planes of this normal: equal scales in that plane.
    bool Conformal(const CadPoint& normal) const;
    // The factor lengths change by in the plane of the normal (valid when Conformal).
    double PlaneScale(const CadPoint& normal) const;
};

// Axes of the object coordinate system of a normal (the DXF arbitrary-axis algorithm).
void OcsAxes(const CadPoint& normal, CadPoint& ax, CadPoint& ay, CadPoint& az);
CadPoint OcsToWorld(const CadPoint& p, const CadPoint& normal);
CadPoint WorldToOcs(const CadPoint& p, const CadPoint& normal);

// Angle folded into [0, 2*pi).
double FoldAngle(double a);
// True when a and b agree within the relative tolerance that decides whether a placement keeps
// circles round.
bool NearlyEqual(double a, double b);
// The sweep from start to end turning counter-clockwise, in (0, 2*pi] for folded angles.
double PositiveSweep(double start, double end);
// Segments of a curve through this (positive) sweep when it stands in a selection as a polygon.
int ArcSegments(double sweep);
// Points of an arc about a world centre in the plane of normal, from a0 through a positive sweep.
void AppendArcPoints(std::vector<CadPoint>& path, const CadPoint& center, double radius,
                     const CadPoint& normal, double a0, double sweep);
// True when the plan segments a-b and c-d touch or cross.
bool SegmentsMeet(const CadPoint& a, const CadPoint& b, const CadPoint& c, const CadPoint& d);

// Signed area enclosed by a ring of plan vertices with bulges (positive counter-clockwise); the
// segment after the last vertex runs back to the first.
double BulgeRingArea(const std::vector<CadPoint>& vertices, const std::vector<double>& bulges);

}  // namespace umbrant
