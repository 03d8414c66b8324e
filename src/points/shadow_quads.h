// The exact shade test of a point on the measurement plane: the building's shadow at an instant is
// the union of one quadrilateral per edge, and a point is shaded when it lies in (or on the
// boundary of) at least one of them.
#pragma once

#include <span>
#include <vector>

#include "geometry/line_ent.h"

namespace umbrant {

// A point on the boundary of a shadow, or closer to it than this, counts as shaded (mm). It absorbs
// the rounding of the shadow's corners, far below any distance that matters in a drawing.
inline constexpr double kShadeToleranceMm = 1e-5;

// The shadow of one edge on the plane: the region swept by the edge's plan as it moves to its
// shadow. For an edge whose ends stand a and b above the plane (both positive) it is
// {st0 + l*(ed0 - st0) + m*d : 0 <= l <= 1, 0 <= m <= (1-l)*a*R + l*b*R}, d the shadow direction:
// an affine image of a trapezoid, hence the convex quadrilateral st0, ed0, ed', st', or a segment
// when the edge's plan runs along the sun (or is a point). It never crosses itself.
struct ShadowQuad {
    double x[4];  // st0, ed0, ed', st'
    double y[4];
    double xmin, xmax, ymin, ymax;  // the box of the corners, widened by the tolerance
    int orientation;                // sign of the area: +1, -1, or 0 when degenerate
};

// The quadrilateral of the corners in this order (st0, ed0, ed', st').
ShadowQuad MakeShadowQuad(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                          double y3);

// Whether the closed quadrilateral, widened by kShadeToleranceMm, holds the point: inside by the
// signs of the four sides, or within the tolerance of a side.
bool QuadCovers(const ShadowQuad& q, double x, double y);

// Whether an edge casts a shadow on the plane: both its ends stand higher than the plane. An edge
// with an end at or below the plane casts nothing here; the faces above it cast the shadow of a
// building standing on the plane (the equal-time count rasterises the same figure).
bool EdgeCastsShadow(const TLineEnt& e, double planeHeightMm);

// The building's casting edges for one plane height, ready to give each instant's quadrilaterals.
class ShadowCaster {
  public:
    ShadowCaster(std::span<const TLineEnt> model, double planeHeightMm);

    std::size_t EdgeCount() const { return edges_.size(); }
    // The quadrilaterals at shadow ratio R and shadow direction thetaRad (replaces `out`). The
    // shadow corners are those of ShadowOfPoint, to the last bit.
    void Quads(double R, double thetaRad, std::vector<ShadowQuad>& out) const;

  private:
    struct Edge {
        TAcadPoint st, ed;  // z: height above the plane
    };
    std::vector<Edge> edges_;
};

// Whether any of the quadrilaterals covers the point.
bool PointShaded(std::span<const ShadowQuad> quads, double x, double y);

}  // namespace umbrant
