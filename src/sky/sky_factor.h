// The sky factor of a measurement point: the building projected orthographically onto the sky map
// (a horizontal circle standing for the sky hemisphere), the outline of that projection, and its
// area measured by inscribed triangles (planned building), circumscribed triangles (conforming
// building) or a polygon along the outline (the AREA method).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_control.h"
#include "geometry/building.h"
#include "geometry/line_ent.h"
#include "outline/outline.h"

namespace umbrant {

// A building point as the sky map sees it, for the building position table. After matching, `no`
// is 0 (not listed) or k >= 1 (the k-th corner of the ordered corner list).
struct TTateiti {
    int no = 0;
    double kyori = 0;    // plan distance from the measurement point, mm
    double takasa = 0;   // height above the measurement plane, mm
    double houido = 0;   // azimuth from the measurement point, degrees counter-clockwise from +X, [0, 360)
    double miagedo = 0;  // elevation angle, degrees
    double rcosh = 0;    // R * cos(elevation): distance of the projected point from the map centre, mm
};

// One row of the triangle table.
struct TSansya {
    int no = 0;          // counted from 1 in the order the triangles are made
    double teihen = 0;   // base: centre to the farther outer vertex, mm
    double takasa = 0;   // height: the nearer outer vertex from the base line, mm
    double menseki = 0;  // area on paper, square mm, rounded to 3 decimals
};

// The area methods of the window's "求積対象" group.
enum class SkyMethod { kArea, kPlanned, kConforming };

// The two sky map types the window keeps settings for.
enum class SkyMapType { kA, kB };

// One sky map's frame, in drawing units (mm).
struct SkyMapFrame {
    TAcadPoint point;                      // the measurement point; its z is not used
    double planeHeightMm = 0;              // the measurement plane
    double drawingScale = 100;             // paper mm * scale = drawing mm
    double radiusMm = 25000;               // the sky map radius R in drawing units
    double northRad = 1.5707963267948966;  // true north, counter-clockwise from +X
    // A point closer than this to the circle counts as lying on it.
    double Tol() const { return radiusMm * 5e-6; }
};

// x written with a printf format taking one double ("%.3f", "%.3f m", ...).
std::string FormatFixed(const char* format, double x);
// x written with "%.5f" or "%.3f" and read back: the roundings the tables print and compute with.
double Round5(double x);
double Round3(double x);
// The measurement-plane height of a text in metres, in mm; a text that is not a number counts 0.
double PlaneHeightMmOfText(std::string_view metresText);

// The building edges the projection starts from: the edges above the plane (id 0), their feet on
// the plane (id 1), the two verticals down to the plane (id 2); an edge repeated later in the list
// (either direction, 1e-5) is dropped (id -1).
std::vector<TLineEnt> SkyEdgeSet(const BuildingModel& model, double planeHeightMm);

// The projection pass: the edges of the map relative to its centre, turned north-up.
struct SkyProjection {
    std::vector<TLineEnt> segs;  // the projected edges and the horizon arc, north-up (WorkSegs)
    // Drawing run only: each projected edge as its chain of points, and the horizon arc's points,
    // both north-up; and the building position records.
    std::vector<std::vector<TAcadPoint>> edgeChains;
    std::vector<TAcadPoint> horizonArc;
    std::vector<TTateiti> records;
};
// Projects the building onto the sky map (subdivision every 250 mm, the horizon arc in 0.25 degree
// steps) and turns the result north-up. With `drawing` the chains and position records are kept.
// The run control, when given, steps over the working edges; `stop`, when given, is asked per edge
// whether to go on (a stopped projection is cut short and not to be used).
SkyProjection ProjectSky(const BuildingModel& model, const SkyMapFrame& frame, bool drawing,
                         RunControl* run = nullptr, RunControl* stop = nullptr);

// The magnification of the drawing run's trace: the ratio of the larger configured radius to this
// type's (1 when this type's is the larger).
double SkyTraceMagnification(SkyMapType type, double radiusAPaperMm, double radiusBPaperMm);

// The outline of a sky map's projection, as the outline library walks it (WalkLeftmostOutline).
class SkyOutlineEngine {
  public:
    // Traces the outline of the projected edges. The compute-only form has magnification 1 and
    // keeps opposite pairs; the drawing form traces at the magnified size and removes pairs of
    // segments running both ways. True when the trace closed; Outline() then holds the chain.
    // A stop asked of `stop` ends the walk unclosed.
    bool TraceSky(std::vector<TLineEnt> segs, double magnification, bool removeOppositePairs,
                  RunControl* stop = nullptr);
    std::span<const TLineEnt> Outline() const { return walked_.outline; }
    // The traced chain before the pairs running both ways were removed: a closed walk, whose order
    // the corner search follows. The same as Outline() when nothing was removed.
    std::span<const TLineEnt> Walk() const {
        return walked_.walk.empty() ? Outline() : std::span<const TLineEnt>(walked_.walk);
    }
    void ClearOutline() { walked_ = {}; }

  private:
    OutlineWalk walked_;
};

// The vertices of the outline that bend by more than 1.8 degrees and lie strictly inside the
// circle, in chain order. The drawing run also drops vertices where the outline doubles back.
std::vector<TTempPoint> FindSkyCorners(std::span<const TLineEnt> outline, const SkyMapFrame& frame,
                                       bool drawingRun);

// The sector the projection lies in and the circle's areas, paper square mm.
struct SkySector {
    TAcadPoint a;  // the sector runs counter-clockwise from a to b, at most 180 degrees
    TAcadPoint b;
    double thetaDeg = 0;    // round3 of the sector angle
    double circle0 = 0;     // C0 = (R / s)^2 * pi, unrounded
    double sectorArea = 0;  // S = C0 * thetaDeg / 360
    double circle = 0;      // C = round3(C0)
};
// The circle's paper area C0 = (R / s)^2 * pi.
double SkyCircleArea(const SkyMapFrame& frame);
// Finds the two extreme corners and puts the corners in counter-clockwise order around the centre,
// ending with b (their id holds the rank). None when the corners do not open a sector.
std::optional<SkySector> OrderSkyCorners(std::vector<TTempPoint>& corners, const SkyMapFrame& frame);

// The polygon points: the ordered corners with, between each pair, the outline points on rays cast
// at most 10 degrees apart.
std::vector<TAcadPoint> SkyPolygonPoints(std::span<const TTempPoint> corners,
                                         std::span<const TLineEnt> outline, const SkyMapFrame& frame);

// A triangle of the table with the points it is drawn with.
struct SkyTriangle {
    TSansya row;
    TAcadPoint far;   // F, the outer vertex the base runs to
    TAcadPoint near;  // E
    TAcadPoint foot;  // X', the foot of the height on the base line
};
// The triangles between consecutive polygon points: inscribed (outer side a chord of the outline)
// or circumscribed (the outer side moved out parallel until it touches the outline). Triangles of
// height 0.1 mm or less get no row.
std::vector<SkyTriangle> SkyTriangles(std::span<const TAcadPoint> polygon, std::span<const TLineEnt> outline,
                                      const SkyMapFrame& frame, bool circumscribed);

// The areas of the triangle methods, paper square mm; sets each row's menseki.
struct SkyTriangleAreas {
    double sum = 0;        // Σ, the triangles' areas
    double projected = 0;  // W = round3(S - Σ), the projected building
    double factor = 0;     // (C - W) / C * 100, per cent, unrounded
};
SkyTriangleAreas SkyFactorOfTriangles(std::vector<SkyTriangle>& triangles, const SkySector& sector,
                                      const SkyMapFrame& frame);

// Whether two position records are the same building point: alike to 0.001 in every value.
bool SamePositionRecord(const TTateiti& a, const TTateiti& b);
// Numbers the position records by the ordered corners they coincide with in azimuth, the nearest
// corner winning; of records alike to 0.001 in every value only the first keeps its number.
void MatchSkyPositions(std::vector<TTateiti>& records, std::vector<TTempPoint>& corners,
                       const SkyMapFrame& frame);

// The sky factor of the AREA method from the outline's raw area (drawing units squared), with the
// circle area rounded as the recompute rounds it: round3((C - round3(area / s^2)) / C * 100).
double AreaSkyFactorRounded(double areaMm2, const SkyMapFrame& frame);
// As the drawn map shows it, unrounded: (C0 - area / s^2) / C0 * 100.
double AreaSkyFactor(double areaMm2, const SkyMapFrame& frame);

// GetTenkuLine: projects the building and traces the outline (compute-only form). `projected`,
// when given, tells whether any building stood above the plane (false: nothing to trace).
// `stop`, when given, is asked during the trace whether to go on (a stopped trace does not close).
bool GetTenkuLine(const BuildingModel& model, const SkyMapFrame& frame, SkyOutlineEngine& engine,
                  RunControl* run = nullptr, bool* projected = nullptr, RunControl* stop = nullptr);

// The results of GetTenkuRitu, per cent; none where a method gave no result.
struct SkyFactors {
    std::optional<double> planned;     // naisetu: inscribed triangles
    std::optional<double> conforming;  // gaisetu: circumscribed triangles
    std::optional<double> area;        // areacmd: the AREA method
    bool ok = false;                   // both triangle methods gave rows
    // The projected building W of each triangle method and the circle C they were taken from,
    // paper square mm: what the parts of a building measured sector by sector add up.
    std::optional<double> plannedProjected;
    std::optional<double> conformingProjected;
    double circle = 0;
};
// GetTenkuRitu: the triangle methods from the outline the engine holds; the AREA method from
// `areaMm2`, the raw area of the outline as the CAD system measured it (none when no CAD system
// measured it). Empties the outline.
SkyFactors GetTenkuRitu(SkyOutlineEngine& engine, const SkyMapFrame& frame, std::optional<double> areaMm2);

// Where the measurement point stands against the plan of the building above its plane.
enum class SkyPointPlace {
    kOutside,
    kOnFace,  // within kSkyOnFaceMm of a wall: half the sky or more is that wall, seen edge on
    kInside,  // inside the footprint of a building that stands above the plane
};
// A point closer than this (mm, in plan) to a wall standing above the plane lies on its face.
inline constexpr double kSkyOnFaceMm = 1;
// Inside is inside the Footprint of the edges above the plane.
SkyPointPlace PlaceOfSkyPoint(const BuildingModel& model, const SkyMapFrame& frame);
// The refusal of a measurement point (its plan position or its plane) beyond the served
// coordinates; none for a point that can be measured.
std::optional<Refusal> CheckSkyPointServed(const SkyMapFrame& frame);

// The triangle methods and the horizon arc measure a building seen within half a circle. A building
// seen in directions that do not fit in 170 degrees (a street between blocks, a courtyard, the inner
// corner of an L) is cut, along four rays from the point a quarter circle apart starting in the
// middle of the widest gap between the directions it is seen in, into parts that each lie within a
// quarter circle; the parts' projections meet only along those rays, so their areas add up. Only
// the edges standing above the plane are kept in the parts; a building that fits is returned whole.
std::vector<BuildingModel> SkySectorParts(const BuildingModel& model, const SkyMapFrame& frame);

// The figures of a building measured part by part: the projected areas W of each triangle method
// added up over the parts and turned into the sky factor (C - sum W) / C * 100. A method is missing
// when any part that stood above the plane gave none. One part is its own figures.
SkyFactors CombineSkyParts(std::span<const SkyFactors> parts);

// The figures of one measurement point without a drawing: where it stands, and when it stands
// outside the building, GetTenkuLine and GetTenkuRitu over the parts of SkySectorParts, combined.
// The AREA method is left to the caller, which measures the outlines kept here (their areas add).
struct SkyPointFigures {
    SkyPointPlace place = SkyPointPlace::kOutside;
    bool projected = false;  // some building stands above the plane: there is an outline to trace
    bool traced = false;     // every part's trace closed
    std::vector<std::vector<TLineEnt>> outlines;
    SkyFactors factors;
};
// `stop`, when given, ends a trace under way when a stop is asked (the figures are then not to be used).
SkyPointFigures MeasureSkyPoint(const BuildingModel& model, const SkyMapFrame& frame,
                                RunControl* stop = nullptr);

// The outline's area by the shoelace formula over the start points of its chain (drawing units
// squared, positive): what the CAD system measures for the polyline laid along it.
double OutlineArea(std::span<const TLineEnt> outline);

}  // namespace umbrant
