// The building model and the conversions that turn selected CAD entities into straight 3-D edges.
//
// Curves become chords; entities with a thickness are extruded into a bottom outline, a top
// outline and vertical edges. The conversions append to a list of edges in a fixed order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/refusal.h"
#include "geometry/line_ent.h"

namespace umbrant {

// The acquired building: straight edges whose end heights are the z of st and ed.
using BuildingModel = std::vector<TLineEnt>;

namespace acq {

struct TCircleEnt {
    TAcadPoint center;  // world coordinates
    double hankei = 0;  // radius
    double atumi = 0;   // thickness
    TAcadPoint code210{0, 0, 1};
};

struct TArcEnt {
    TAcadPoint center;
    double hankei = 0;
    double stdeg = 0;  // start angle, degrees, in the plane of code210
    double eddeg = 0;  // end angle, degrees
    double atumi = 0;
    TAcadPoint code210{0, 0, 1};
    // Arcs made from polyline bulges lie in the polyline's own coordinates (like its straight
    // edges): they are divided there and then placed in the world by code210, the polyline's
    // normal. Entity arcs have a world centre and angles in the plane of their normal.
    bool fromPolyline = false;
};

struct TEllipseEnt {
    TAcadPoint center;
    TAcadPoint endpoint;  // major-axis vector from the centre
    double henpei = 1;    // minor to major axis ratio
    double kaisi = 0;     // start, degrees
    double owari = 360;   // end, degrees
    TAcadPoint code210{0, 0, 1};
};

struct TLwpEnt {
    std::string hand;   // handle: joins the vertices to their polyline
    int code70 = 0;     // 1 when closed
    double code38 = 0;  // elevation
    double code39 = 0;  // thickness
    double atumi = 0;
    TAcadPoint code210{0, 0, 1};
};

struct TLwpEle {
    std::string hand;
    TAcadPoint code10;  // vertex; z is the elevation of 2-D polylines
    double code42 = 0;  // bulge of the segment that starts here
};

// The raw entities of one reading.
struct RawEntities {
    std::vector<TArcEnt> arcs;
    std::vector<TCircleEnt> circles;
    std::vector<TEllipseEnt> ellipses;
    std::vector<TLwpEnt> polylines;
    std::vector<TLwpEle> vertices;
    // The first entity read with a value beyond the served coordinates (geometry/coordinate_range.h):
    // the reading is refused, and nothing of it may be used.
    std::optional<Refusal> outOfRange;
};

}  // namespace acq

// Extrudes every edge with a thickness: top edge and two verticals along its extrusion direction.
void ExtrudeLines(std::vector<TLineEnt>& workSegs);
// Straight polyline segments become edges (extruded when thick); bulges become arcs for ArcsToLines.
// Vertices are in the polyline's own coordinates (z the elevation); the edges are placed in the
// world by its normal, so a polyline seen from below is not mirrored.
void PolylinesToLines(acq::RawEntities& raw, std::vector<TLineEnt>& workSegs);
// Arcs become chords of at most stepDeg degrees (extruded when thick).
void ArcsToLines(const acq::RawEntities& raw, std::vector<TLineEnt>& workSegs, double stepDeg);
// Circles become rings of chords; with sides, thick circles also get a top ring and vertical edges.
void CirclesToLines(const acq::RawEntities& raw, std::vector<TLineEnt>& workSegs, bool sides, double stepDeg);
// Ellipses and elliptical arcs become chords.
void EllipsesToLines(const acq::RawEntities& raw, std::vector<TLineEnt>& workSegs, double stepDeg);
// Empties the arc, circle, ellipse and polyline-header arrays.
void ClearAryEnt(acq::RawEntities& raw);

// The whole conversion chain after the entities were read into workSegs (lines) and raw
// (everything else): extrude, polylines, arcs, circles, ellipses, all curves as chords of 10
// degrees. The building takes thick circles with their sides (a round tower casts a shadow);
// the site outline takes their base rings only.
void ConvertAcquiredEntities(acq::RawEntities& raw, std::vector<TLineEnt>& workSegs, bool circleSides = true);

// Why the building casts no shadow on the plane: none of its edges has an end above it (a plan
// drawn without heights, or a plane typed in millimetres). None when some edge stands above it.
std::optional<Refusal> CheckStandsAbovePlane(const std::vector<TLineEnt>& model, double planeHeightMm);

}  // namespace umbrant
