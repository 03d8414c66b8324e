// The ground each edge's shadow covers, to leave out of a large figure what lies deep inside it.
//
// The shadow of an edge on the plane is the quadrilateral between the edge's plan and its shadow
// (p0, p1, ed', st'): a trapezoid whose two sides run along the shadow direction, or a triangle
// where an end stays on the plane. The figure is the sides of all of them, and its outlines are
// the outer boundaries of their union (with what they enclose). A point that lies at least the
// margin inside some quadrilateral is at least the margin away from every outline. An edge all
// of whose figure segments are made of such points can go: the outer boundaries are made of
// segments of the edges that stay, so the figure without it has the same outlines, while the
// margin is far beyond the engine's tolerances. What stays is the figure of the model without
// those edges, closed quadrilaterals as before. In a dense district or under long shadows that is
// most of the figure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "geometry/line_ent.h"
#include "solar/solar_context.h"

namespace umbrant {

class ShadowCover {
  public:
    // How deep inside a quadrilateral a segment must lie to be left out, mm: a hundred times the
    // widest tolerance of the outline engine (its collinearity tolerance, 0.01 mm).
    static constexpr double kMarginMm = 1.0;

    // The quadrilaterals of the model's edges with their tops cast onto the plane at that height,
    // with shadow ratio R in direction thetaRad (as PlaneShadow casts them).
    ShadowCover(std::span<const TLineEnt> model, double planeHeightMm, double R, double thetaRad,
                double marginMm = kMarginMm);

    // Whether every point of the segment lies at least the margin inside some quadrilateral: one
    // quadrilateral holds both ends (it is convex, so it holds the segment), or every cell of the
    // grid the segment passes through is held whole by one. False may also mean "not found".
    bool Covers(const TAcadPoint& a, const TAcadPoint& b) const;

    std::size_t Quads() const { return quads_.size(); }
    // No cell is held whole by a quadrilateral: the cover holds no segment (the shadows are too
    // narrow for the grid's cells).
    bool HoldsNothing() const { return filed_.empty(); }

  private:
    // The quadrilaterals and the grid lie in a frame turned so that x runs along the shadows.
    void ToFrame(const TAcadPoint& p, double& x, double& y) const;
    // A convex polygon of 3 or 4 corners as the half-planes inside its sides: a point q is the
    // margin inside when (q - v) . n >= margin for every side (v a corner, n the inward normal).
    // A triangle repeats its last side.
    struct Quad {
        double vx[4], vy[4], nx[4], ny[4];
    };
    bool Holds(const Quad& q, double x, double y) const;
    // Whether every cell the segment (in the frame) passes through is held whole by some
    // quadrilateral: each point of it then lies the margin inside one.
    bool CellsHeld(double ax, double ay, double bx, double by) const;
    // The cell's quadrilaterals, each of which holds the whole cell with the margin.
    std::span<const std::uint32_t> CellAt(double x, double y) const;
    // Files each quadrilateral in the grid cells it holds whole.
    void FileQuads();

    double margin_;
    double cos_, sin_;  // of the shadow direction
    std::vector<Quad> quads_;
    double x0_ = 0, y0_ = 0, cellX_ = 1, cellY_ = 1;
    std::size_t columns_ = 0, rows_ = 0;
    std::vector<std::uint32_t> cellStart_;  // per cell, where its quadrilaterals begin in filed_
    std::vector<std::uint32_t> filed_;
};

}  // namespace umbrant
