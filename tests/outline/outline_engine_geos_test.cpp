// The outline engine's traced outlines against the polygon union that GEOS computes.
#include <geos_c.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <map>
#include <numbers>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "hourly/hourly_shadow.h"
#include "outline/detail/outline_engine.h"
#include "solar/solar_context.h"

#include "outline/support/reference_outline_engine.h"
#include "support/geos_context.h"

namespace umbrant {
namespace {

struct P2 {
    double x = 0;
    double y = 0;
};

// A closed polygon by its corners, in either orientation.
using Ring = std::vector<P2>;

struct Seg2 {
    P2 a;
    P2 b;
};

// One random figure: the polygons whose union GEOS computes, and the loose sides the engine gets.
struct Case {
    std::vector<Ring> polygons;
    std::vector<Seg2> segments;
};

// ---------------------------------------------------------------------------------------------
// Tolerances of the comparison.

// Two points closer than this are one point of the figure (far below every feature we generate).
constexpr double kOnePoint = 1e-7;
// Smallest feature a generated figure may have: distance between two distinct points, or between
// a point and a segment it does not lie on. Far above the engine's 1e-5 coincidence tolerance.
constexpr double kMinFeature = 0.1;
// Two distinct points must also differ by at least this in x and in y (or not at all), so that no
// direction between them is within the engine's 1e-5 axis snap of LineAngle.
constexpr double kMinAxisGap = 1e-3;
// Segments closer than this to parallel (sine of the angle) must be exactly collinear or well apart.
constexpr double kMinSine = 1e-3;
// A segment whose ends both lie within this of another's line must lie on that line: five times
// the engine's 0.01 collinearity tolerance.
constexpr double kCollinearBand = 0.05;
// Agreement asked of the engine and GEOS.
constexpr double kAreaRelTol = 1e-9;
constexpr double kVertexTol = 1e-6;

// ---------------------------------------------------------------------------------------------
// Small plane geometry (double precision, for the reference side and the input filter).

P2 Sub(P2 a, P2 b) {
    return {a.x - b.x, a.y - b.y};
}
double Cross(P2 a, P2 b) {
    return a.x * b.y - a.y * b.x;
}
double Dot(P2 a, P2 b) {
    return a.x * b.x + a.y * b.y;
}
double Norm(P2 a) {
    return std::hypot(a.x, a.y);
}
double Dist(P2 a, P2 b) {
    return Norm(Sub(a, b));
}

double DistToLine(P2 p, const Seg2& s) {
    return std::fabs(Cross(Sub(s.b, s.a), Sub(p, s.a))) / Dist(s.a, s.b);
}

double DistToSegment(P2 p, const Seg2& s) {
    const P2 d = Sub(s.b, s.a);
    const double t = std::clamp(Dot(Sub(p, s.a), d) / Dot(d, d), 0.0, 1.0);
    return Dist(p, {s.a.x + t * d.x, s.a.y + t * d.y});
}

double SegmentDistance(const Seg2& s, const Seg2& t) {
    const P2 d1 = Sub(s.b, s.a);
    const P2 d2 = Sub(t.b, t.a);
    const double den = Cross(d1, d2);
    if (den != 0) {
        const double u = Cross(Sub(t.a, s.a), d2) / den;
        const double v = Cross(Sub(t.a, s.a), d1) / den;
        if (u >= 0 && u <= 1 && v >= 0 && v <= 1) return 0;
    }
    return std::min(
        {DistToSegment(s.a, t), DistToSegment(s.b, t), DistToSegment(t.a, s), DistToSegment(t.b, s)});
}

// Crossing (or touching) point of two non-parallel segments, if any.
std::optional<P2> Crossing(const Seg2& s, const Seg2& t) {
    const P2 d1 = Sub(s.b, s.a);
    const P2 d2 = Sub(t.b, t.a);
    const double den = Cross(d1, d2);
    if (std::fabs(den) <= 1e-12 * Norm(d1) * Norm(d2)) return std::nullopt;
    const double u = Cross(Sub(t.a, s.a), d2) / den;
    const double v = Cross(Sub(t.a, s.a), d1) / den;
    const double eps = 1e-9;
    if (u < -eps || u > 1 + eps || v < -eps || v > 1 + eps) return std::nullopt;
    return P2{s.a.x + u * d1.x, s.a.y + u * d1.y};
}

double SignedArea(const Ring& r) {
    long double a = 0;
    for (std::size_t i = 0; i < r.size(); ++i) {
        const P2& p = r[i];
        const P2& q = r[(i + 1) % r.size()];
        a += static_cast<long double>(p.x) * q.y - static_cast<long double>(q.x) * p.y;
    }
    return static_cast<double>(a / 2);
}

// Drops repeated points and the in-between vertices of straight runs, leaving the corners.
Ring Corners(Ring r) {
    bool changed = true;
    while (changed && r.size() >= 3) {
        changed = false;
        for (std::size_t i = 0; i < r.size() && r.size() >= 3; ++i) {
            const P2 u = r[(i + r.size() - 1) % r.size()];
            const P2 v = r[i];
            const P2 w = r[(i + 1) % r.size()];
            const bool repeat = Dist(u, v) < kOnePoint;
            const bool straight =
                Dist(u, w) > kOnePoint && DistToLine(v, {u, w}) < kOnePoint && Dot(Sub(v, u), Sub(w, v)) > 0;
            if (repeat || straight) {
                r.erase(r.begin() + static_cast<std::ptrdiff_t>(i));
                changed = true;
                break;
            }
        }
    }
    return r;
}

// Leftmost x, then the lowest y among the vertices at that x.
std::pair<double, double> LeftKey(const std::vector<Ring>& rings) {
    double minX = INFINITY;
    for (const Ring& r : rings)
        for (const P2& p : r) minX = std::min(minX, p.x);
    double minY = INFINITY;
    for (const Ring& r : rings)
        for (const P2& p : r)
            if (std::fabs(p.x - minX) < kOnePoint) minY = std::min(minY, p.y);
    return {minX, minY};
}

// a comes before b: smaller leftmost x, or the same x (within the vertex tolerance) and lower.
bool LeftOf(std::pair<double, double> a, std::pair<double, double> b) {
    if (std::fabs(a.first - b.first) > kVertexTol) return a.first < b.first;
    return a.second < b.second - kVertexTol;
}

std::string Fmt(const char* f, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

std::string RingText(const Ring& r) {
    std::string s;
    for (const P2& p : r) s += Fmt("(%.10g, %.10g) ", p.x, p.y);
    return s;
}

// ---------------------------------------------------------------------------------------------
// The reference: GEOS's union of the polygons with every hole filled. Islands standing in a hole
// are swallowed by the filled outline, as the engine's outer outlines swallow them.

// One outline expected of the engine: the union's polygons that touch one another (at a point),
// which the engine walks as one chain through the shared points.
struct Expected {
    std::vector<Ring> rings;  // counter-clockwise exterior rings, without the closing point
    double area = 0;
};

class Geos : public testing::GeosContext {
  public:
    std::vector<Expected> UnionOutlines(const std::vector<Ring>& polygons) const {
        std::vector<GEOSGeometry*> parts;
        for (const Ring& r : polygons) parts.push_back(Polygon(r));
        GEOSGeometry* all = Collection(parts);
        GEOSGeometry* merged = GEOSUnaryUnion_r(h_, all);
        GEOSGeom_destroy_r(h_, all);

        // Fill the holes and merge again. A hole is any part of the plane outside the union that
        // the union walls in, also where it is walled in by polygons touching at points only, so
        // the holes are the pieces of (box - union) that do not reach the box's border.
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        GEOSGeom_getXMin_r(h_, merged, &x0);
        GEOSGeom_getYMin_r(h_, merged, &y0);
        GEOSGeom_getXMax_r(h_, merged, &x1);
        GEOSGeom_getYMax_r(h_, merged, &y1);
        GEOSGeometry* box = Polygon(
            {{x0 - 1000, y0 - 1000}, {x1 + 1000, y0 - 1000}, {x1 + 1000, y1 + 1000}, {x0 - 1000, y1 + 1000}});
        GEOSGeometry* border = GEOSBoundary_r(h_, box);
        GEOSGeometry* outside = GEOSDifference_r(h_, box, merged);
        std::vector<GEOSGeometry*> filled{merged};
        for (int i = 0; i < GEOSGetNumGeometries_r(h_, outside); ++i) {
            const GEOSGeometry* piece = GEOSGetGeometryN_r(h_, outside, i);
            if (GEOSIntersects_r(h_, piece, border) == 0) filled.push_back(GEOSGeom_clone_r(h_, piece));
        }
        GEOSGeom_destroy_r(h_, outside);
        GEOSGeom_destroy_r(h_, border);
        GEOSGeom_destroy_r(h_, box);
        GEOSGeometry* filledAll = Collection(filled);
        GEOSGeometry* result = GEOSUnaryUnion_r(h_, filledAll);
        GEOSGeom_destroy_r(h_, filledAll);

        const int n = GEOSGetNumGeometries_r(h_, result);
        std::vector<int> group(static_cast<std::size_t>(n));
        std::iota(group.begin(), group.end(), 0);
        auto root = [&](int i) {
            while (group[static_cast<std::size_t>(i)] != i) i = group[static_cast<std::size_t>(i)];
            return i;
        };
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                if (GEOSIntersects_r(h_, GEOSGetGeometryN_r(h_, result, i),
                                     GEOSGetGeometryN_r(h_, result, j)) == 1)
                    group[static_cast<std::size_t>(root(j))] = root(i);
        std::map<int, Expected> byRoot;
        for (int i = 0; i < n; ++i) {
            const GEOSGeometry* g = GEOSGetGeometryN_r(h_, result, i);
            // Only the exterior ring counts: what interior rings are left are slivers of the hole
            // filling (areas of 1e-10), and holes are filled anyway.
            Expected& e = byRoot[root(i)];
            Ring r = RingOf(GEOSGetExteriorRing_r(h_, g));
            if (SignedArea(r) < 0) std::reverse(r.begin(), r.end());
            e.area += SignedArea(r);
            e.rings.push_back(r);
        }
        GEOSGeom_destroy_r(h_, result);
        std::vector<Expected> out;
        for (auto& [k, e] : byRoot) out.push_back(std::move(e));
        std::sort(out.begin(), out.end(), [](const Expected& a, const Expected& b) {
            return LeftOf(LeftKey(a.rings), LeftKey(b.rings));
        });
        return out;
    }

    // The number of polygons of the plain union (holes not filled) and its area.
    std::size_t PlainUnionParts(const std::vector<Ring>& polygons, double* area = nullptr) const {
        std::vector<GEOSGeometry*> parts;
        for (const Ring& r : polygons) parts.push_back(Polygon(r));
        GEOSGeometry* all = Collection(parts);
        GEOSGeometry* merged = GEOSUnaryUnion_r(h_, all);
        const auto n = static_cast<std::size_t>(GEOSGetNumGeometries_r(h_, merged));
        if (area) GEOSArea_r(h_, merged, area);
        GEOSGeom_destroy_r(h_, all);
        GEOSGeom_destroy_r(h_, merged);
        return n;
    }

  private:
    GEOSGeometry* Polygon(const Ring& r) const {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h_, static_cast<unsigned>(r.size() + 1), 2);
        for (std::size_t i = 0; i <= r.size(); ++i)
            GEOSCoordSeq_setXY_r(h_, seq, static_cast<unsigned>(i), r[i % r.size()].x, r[i % r.size()].y);
        GEOSGeometry* g = GEOSGeom_createPolygon_r(h_, GEOSGeom_createLinearRing_r(h_, seq), nullptr, 0);
        if (GEOSisValid_r(h_, g) != 1) {
            char* why = GEOSisValidReason_r(h_, g);
            ADD_FAILURE() << "invalid polygon " << RingText(r) << ": " << why;
            GEOSFree_r(h_, why);
        }
        return g;
    }

    GEOSGeometry* Collection(std::vector<GEOSGeometry*>& parts) const {
        return GEOSGeom_createCollection_r(h_, GEOS_GEOMETRYCOLLECTION, parts.data(),
                                           static_cast<unsigned>(parts.size()));
    }

    Ring RingOf(const GEOSGeometry* ring) const {
        const GEOSCoordSequence* seq = GEOSGeom_getCoordSeq_r(h_, ring);
        unsigned size = 0;
        GEOSCoordSeq_getSize_r(h_, seq, &size);
        Ring r;
        for (unsigned i = 0; i + 1 < size; ++i) {  // the last point repeats the first
            P2 p;
            GEOSCoordSeq_getXY_r(h_, seq, i, &p.x, &p.y);
            r.push_back(p);
        }
        return r;
    }
};

// ---------------------------------------------------------------------------------------------
// The engine side.

TLineEnt ToLineEnt(const Seg2& s) {
    TLineEnt e;
    e.st = MakeAcadPoint(s.a.x, s.a.y, 0);
    e.ed = MakeAcadPoint(s.b.x, s.b.y, 0);
    return e;
}

std::string CaseText(const Case& c) {
    std::string s = "segments {x1, y1, x2, y2}:\n";
    for (const Seg2& g : c.segments)
        s += Fmt("  {%.17g, %.17g, %.17g, %.17g},\n", g.a.x, g.a.y, g.b.x, g.b.y);
    return s;
}

// Why the figure lies too close to the engine's tolerances to be compared, or nothing.
std::optional<std::string> Unsuitable(const Case& c) {
    // Zero-length segments (the plan of a vertical edge) are part of the input but not of the figure.
    std::vector<Seg2> segs;
    for (const Seg2& s : c.segments)
        if (Dist(s.a, s.b) >= kOnePoint) segs.push_back(s);
    for (const Seg2& s : segs)
        if (Dist(s.a, s.b) < kMinFeature) return "short segment";

    for (std::size_t i = 0; i < segs.size(); ++i) {
        for (std::size_t j = 0; j < segs.size(); ++j) {
            if (i == j) continue;
            const Seg2& s = segs[i];
            const Seg2& t = segs[j];
            const double da = DistToLine(t.a, s);
            const double db = DistToLine(t.b, s);
            const bool onLine = da < kOnePoint && db < kOnePoint;
            if (!onLine && da < kCollinearBand && db < kCollinearBand) return "nearly collinear segments";
            const double sine =
                std::fabs(Cross(Sub(s.b, s.a), Sub(t.b, t.a))) / (Dist(s.a, s.b) * Dist(t.a, t.b));
            if (sine < kMinSine && !onLine && SegmentDistance(s, t) < kMinFeature)
                return "nearly parallel segments close together";
        }
    }

    // Every point of the arrangement: ends and crossings.
    std::vector<P2> pts;
    auto add = [&](P2 p) {
        for (const P2& q : pts)
            if (Dist(p, q) < kOnePoint) return;
        pts.push_back(p);
    };
    for (const Seg2& s : segs) {
        add(s.a);
        add(s.b);
    }
    for (std::size_t i = 0; i < segs.size(); ++i)
        for (std::size_t j = i + 1; j < segs.size(); ++j)
            if (auto x = Crossing(segs[i], segs[j])) add(*x);
    for (std::size_t i = 0; i < pts.size(); ++i) {
        for (std::size_t j = i + 1; j < pts.size(); ++j) {
            if (Dist(pts[i], pts[j]) < kMinFeature) return "two points closer than the smallest feature";
            const double dx = std::fabs(pts[i].x - pts[j].x);
            const double dy = std::fabs(pts[i].y - pts[j].y);
            if ((dx >= kOnePoint && dx < kMinAxisGap) || (dy >= kOnePoint && dy < kMinAxisGap))
                return "two points nearly level or plumb";
        }
        for (const Seg2& s : segs) {
            const double d = DistToSegment(pts[i], s);
            if (d >= kOnePoint && d < kMinFeature) return "point close to a segment";
        }
    }
    return std::nullopt;
}

// What the compared figures contained, to show that the families reach the cases that matter.
struct Coverage {
    int severalOutlines = 0;  // more than one outline traced
    int filledHoles = 0;      // the union had holes (or pockets walled in by touching polygons)
    int pinched = 0;          // an outline ran through polygons touching at points
    int islands = 0;          // a polygon of the union stood in another's hole
};

// Compares the engine's outlines with GEOS's; returns what differs, or nothing.
// groupSegments > 0 makes the engine build every figure in groups of that many segments.
std::optional<std::string> Compare(const Case& c, const Geos& geos, Coverage* coverage = nullptr,
                                   std::size_t groupSegments = 0) {
    std::vector<TLineEnt> figure;
    for (const Seg2& s : c.segments) figure.push_back(ToLineEnt(s));
    OutlineOptions options;
    if (groupSegments > 0) {
        options.groupedBuildFrom = 0;
        options.groupSegments = groupSegments;
    }
    const TracedOutlines result = TraceOutlines(figure, options);
    const auto& outlines = result.outlines;
    const std::vector<Expected> expected = geos.UnionOutlines(c.polygons);

    if (result.traceFailed) return Fmt("a trace failed with %zu graph segments left", result.segmentsLeft);
    if (outlines.size() != expected.size())
        return Fmt("%zu outlines traced, %zu expected", outlines.size(), expected.size());

    std::pair<double, double> lastKey{-INFINITY, -INFINITY};
    for (std::size_t k = 0; k < outlines.size(); ++k) {
        const std::vector<TLineEnt>& chain = outlines[k];
        const Expected& want = expected[k];
        const std::string where = Fmt("outline %zu: ", k);

        // A closed chain, each segment starting where the previous one ended.
        Ring traced;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            const TLineEnt& s = chain[i];
            const TLineEnt& next = chain[(i + 1) % chain.size()];
            if (!SamePoint2D(s.ed, next.st, 1e-5L)) return where + Fmt("chain broken after segment %zu", i);
            traced.push_back({static_cast<double>(s.st.x), static_cast<double>(s.st.y)});
        }

        // Counter-clockwise, the same area.
        const double area = SignedArea(traced);
        if (!(area > 0)) return where + Fmt("not counter-clockwise (area %.17g)", area);
        if (std::fabs(area - want.area) > kAreaRelTol * want.area)
            return where + Fmt("area %.17g, GEOS %.17g", area, want.area);

        // Leftmost first, starting at the lowest vertex of its left edge.
        const auto key = LeftKey({traced});
        if (LeftOf(key, lastKey)) return where + "not in leftmost-first order";
        lastKey = key;
        if (std::fabs(traced[0].x - key.first) > kVertexTol ||
            std::fabs(traced[0].y - key.second) > kVertexTol)
            return where + Fmt("starts at (%.10g, %.10g), not at the lowest left vertex (%.10g, %.10g)",
                               traced[0].x, traced[0].y, key.first, key.second);

        const Ring corners = Corners(traced);
        if (want.rings.size() == 1) {
            // One polygon: the same corners in the same cyclic order.
            const Ring ref = Corners(want.rings[0]);
            bool same = false;
            if (ref.size() == corners.size()) {
                for (std::size_t shift = 0; shift < ref.size() && !same; ++shift) {
                    same = true;
                    for (std::size_t i = 0; i < ref.size() && same; ++i)
                        same = Dist(corners[i], ref[(i + shift) % ref.size()]) <= kVertexTol;
                }
            }
            if (!same)
                return where + "corners differ\n  engine " + RingText(corners) + "\n  GEOS   " +
                       RingText(ref);
        } else {
            // Polygons touching at points, walked as one chain: the same set of corners.
            Ring ref;
            for (const Ring& r : want.rings)
                for (const P2& p : Corners(r)) ref.push_back(p);
            auto covered = [](const Ring& from, const Ring& in) {
                return std::all_of(from.begin(), from.end(), [&](const P2& p) {
                    return std::any_of(in.begin(), in.end(),
                                       [&](const P2& q) { return Dist(p, q) <= kVertexTol; });
                });
            };
            if (!covered(corners, ref) || !covered(ref, corners))
                return where + "corner sets differ\n  engine " + RingText(corners) + "\n  GEOS   " +
                       RingText(ref);
        }
    }
    if (coverage) {
        double plainArea = 0;
        const std::size_t plainParts = geos.PlainUnionParts(c.polygons, &plainArea);
        double filledArea = 0;
        std::size_t filledParts = 0;
        for (const Expected& e : expected) {
            filledArea += e.area;
            filledParts += e.rings.size();
            if (e.rings.size() > 1) ++coverage->pinched;
        }
        if (outlines.size() > 1) ++coverage->severalOutlines;
        if (filledArea > plainArea * (1 + kAreaRelTol)) ++coverage->filledHoles;
        if (plainParts > filledParts) ++coverage->islands;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Random figures.

using Rng = std::mt19937_64;

double Uniform(Rng& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}
int UniformInt(Rng& rng, int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

void AddPolygon(Case& c, const Ring& r) {
    c.polygons.push_back(r);
    for (std::size_t i = 0; i < r.size(); ++i) c.segments.push_back({r[i], r[(i + 1) % r.size()]});
}

void AddRect(Case& c, double x0, double y0, double x1, double y1) {
    AddPolygon(c, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// Shadow quadrilaterals as the hourly figure gives them: first every plan segment a-b, then for each
// its shadow (a+s, b+s) and the two sides (a+s, a), (b+s, b).
void AddShadowQuads(Case& c, const std::vector<Seg2>& plans, const std::vector<P2>& shadows) {
    for (const Seg2& p : plans) c.segments.push_back(p);
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const P2 a = plans[i].a;
        const P2 b = plans[i].b;
        const P2 as{a.x + shadows[i].x, a.y + shadows[i].y};
        const P2 bs{b.x + shadows[i].x, b.y + shadows[i].y};
        c.segments.push_back({as, bs});
        c.segments.push_back({as, a});
        c.segments.push_back({bs, b});
        c.polygons.push_back({a, b, bs, as});
    }
}

P2 RandomShadow(Rng& rng) {
    const double len = Uniform(rng, 500, 15000);
    const double dir = Uniform(rng, 0, 2 * std::numbers::pi);
    return {len * std::cos(dir), len * std::sin(dir)};
}

// (a) Axis-aligned rectangles with real coordinates.
Case RealRects(Rng& rng, int count, P2 at = {0, 0}) {
    Case c;
    for (int i = 0; i < count; ++i) {
        const double x0 = at.x + Uniform(rng, 0, 20000);
        const double y0 = at.y + Uniform(rng, 0, 20000);
        AddRect(c, x0, y0, x0 + Uniform(rng, 300, 9000), y0 + Uniform(rng, 300, 9000));
    }
    return c;
}

// (b) Rectangles on a 1000 grid over 0..10000, sharing and overlapping edges and corners.
Case GridRects(Rng& rng, int count, P2 at = {0, 0}) {
    Case c;
    for (int i = 0; i < count; ++i) {
        const int x0 = UniformInt(rng, 0, 9);
        const int y0 = UniformInt(rng, 0, 9);
        const int x1 = UniformInt(rng, x0 + 1, std::min(10, x0 + 5));
        const int y1 = UniformInt(rng, y0 + 1, std::min(10, y0 + 5));
        AddRect(c, at.x + x0 * 1000.0, at.y + y0 * 1000.0, at.x + x1 * 1000.0, at.y + y1 * 1000.0);
    }
    return c;
}

// (c) Shadow quadrilaterals: loose plan segments with one shadow vector, loose segments each with
// their own, or the closed footprint of a building (a star-shaped polygon) with one shadow vector.
Case ShadowQuads(Rng& rng, int count, int variant, P2 at = {0, 0}) {
    Case c;
    std::vector<Seg2> plans;
    if (variant == 2) {
        const int n = std::max(3, count);
        std::vector<double> angles;
        // One corner in each of n equal sectors: star-shaped about the centre, hence simple.
        for (int i = 0; i < n; ++i) angles.push_back((i + Uniform(rng, 0.1, 0.9)) * 2 * std::numbers::pi / n);
        const P2 centre{at.x + 10000, at.y + 10000};
        Ring footprint;
        for (double a : angles) {
            const double r = Uniform(rng, 2000, 9000);
            footprint.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
        }
        for (int i = 0; i < n; ++i) plans.push_back({footprint[i], footprint[(i + 1) % n]});
    } else {
        for (int i = 0; i < count; ++i) {
            const P2 a{at.x + Uniform(rng, 0, 20000), at.y + Uniform(rng, 0, 20000)};
            const double len = Uniform(rng, 500, 10000);
            const double dir = Uniform(rng, 0, 2 * std::numbers::pi);
            plans.push_back({a, {a.x + len * std::cos(dir), a.y + len * std::sin(dir)}});
        }
    }
    const P2 common = RandomShadow(rng);
    std::vector<P2> shadows;
    for (std::size_t i = 0; i < plans.size(); ++i)
        shadows.push_back(variant == 1 ? RandomShadow(rng) : common);
    AddShadowQuads(c, plans, shadows);
    return c;
}

// (d) Figures with a courtyard: four bars around an empty yard (real coordinates, or on the 1000
// grid so that they share edges and corners), some extra rectangles that may stand in the yard,
// or the shadow of a building with a courtyard.
Case Courtyard(Rng& rng, int extras, int variant) {
    Case c;
    if (variant == 2) {
        // A square building of 20 m with a 10 m yard, its shadow shorter than the yard.
        const double d = Uniform(rng, 0, 2 * std::numbers::pi);
        const double len = Uniform(rng, 500, 4000);
        const P2 s{len * std::cos(d), len * std::sin(d)};
        const Ring outer{{0, 0}, {20000, 0}, {20000, 20000}, {0, 20000}};
        const Ring inner{{5000, 5000}, {5000, 15000}, {15000, 15000}, {15000, 5000}};
        std::vector<Seg2> plans;
        for (const Ring* r : {&outer, &inner})
            for (std::size_t i = 0; i < 4; ++i) plans.push_back({(*r)[i], (*r)[(i + 1) % 4]});
        AddShadowQuads(c, plans, std::vector<P2>(plans.size(), s));
        return c;
    }
    const bool grid = variant == 1;
    auto coord = [&](double lo, double hi) {
        return grid ? 1000.0 * UniformInt(rng, static_cast<int>(lo / 1000), static_cast<int>(hi / 1000))
                    : Uniform(rng, lo, hi);
    };
    // Yard [yx0, yx1] x [yy0, yy1]; the bars reach out to the box and may overlap one another.
    const double yx0 = coord(4000, 8000), yx1 = coord(12000, 16000);
    const double yy0 = coord(4000, 8000), yy1 = coord(12000, 16000);
    const double bx0 = coord(0, 3000), bx1 = coord(17000, 20000);
    const double by0 = coord(0, 3000), by1 = coord(17000, 20000);
    AddRect(c, bx0, by0, bx1, yy0);                          // south bar
    AddRect(c, bx0, yy1, bx1, by1);                          // north bar
    AddRect(c, bx0, coord(by0, yy0), yx0, coord(yy1, by1));  // west bar
    AddRect(c, yx1, coord(by0, yy0), bx1, coord(yy1, by1));  // east bar
    for (int i = 0; i < extras; ++i) {
        // Some in the yard (islands), some anywhere.
        const bool island = UniformInt(rng, 0, 1) == 0;
        const double x0 = island ? coord(yx0 + 1000, yx1 - 3000) : coord(0, 22000);
        const double y0 = island ? coord(yy0 + 1000, yy1 - 3000) : coord(0, 22000);
        AddRect(c, x0, y0, x0 + coord(1000, 2000), y0 + coord(1000, 2000));
    }
    return c;
}

// (e) Separate figures far apart: clusters of the other kinds in cells 100 m apart.
Case Separate(Rng& rng) {
    Case c;
    std::vector<int> cells(16);
    std::iota(cells.begin(), cells.end(), 0);
    std::shuffle(cells.begin(), cells.end(), rng);
    const int clusters = UniformInt(rng, 2, 5);
    const P2 origin{1000.0 * UniformInt(rng, -500, 500), 1000.0 * UniformInt(rng, -500, 500)};
    for (int k = 0; k < clusters; ++k) {
        const P2 at{origin.x + 100000.0 * (cells[static_cast<std::size_t>(k)] % 4),
                    origin.y + 100000.0 * (cells[static_cast<std::size_t>(k)] / 4)};
        const int count = UniformInt(rng, 1, 3);
        Case part;
        switch (UniformInt(rng, 0, 2)) {
            case 0:
                part = RealRects(rng, count, at);
                break;
            case 1:
                part = GridRects(rng, count, at);
                break;
            default:
                part = ShadowQuads(rng, count, UniformInt(rng, 0, 2), at);
                break;
        }
        c.polygons.insert(c.polygons.end(), part.polygons.begin(), part.polygons.end());
        c.segments.insert(c.segments.end(), part.segments.begin(), part.segments.end());
    }
    return c;
}

// (f) Hourly figures: extruded buildings (stepped, possibly turned, or star-shaped footprints, flat
// roofs, some below the measurement plane) under the sun of one instant, given to the engine
// exactly as the hourly diagram builds its figure, zero-length and repeated segments included.
Ring Footprint(Rng& rng, P2 at) {
    Ring r;
    if (UniformInt(rng, 0, 1) == 0) {
        // A staircase: along the bottom, then up and left in 0 to 3 steps, then down the left side.
        const int width = UniformInt(rng, 40, 160);  // in 100 mm
        const int steps = UniformInt(rng, 0, 3);
        std::vector<int> lefts(static_cast<std::size_t>(width - 19));
        std::iota(lefts.begin(), lefts.end(), 10);
        std::shuffle(lefts.begin(), lefts.end(), rng);
        lefts.resize(static_cast<std::size_t>(steps));
        std::sort(lefts.rbegin(), lefts.rend());
        double x = 100.0 * width;
        double y = 0;
        r.push_back({0, 0});
        r.push_back({x, 0});
        for (int left : lefts) {
            y += 100.0 * UniformInt(rng, 20, 60);
            r.push_back({x, y});
            x = 100.0 * left;
            r.push_back({x, y});
        }
        y += 100.0 * UniformInt(rng, 20, 60);
        r.push_back({x, y});
        r.push_back({0, y});
        if (UniformInt(rng, 0, 1) == 0) {
            const double turn = Uniform(rng, 0, 2 * std::numbers::pi);
            for (P2& p : r)
                p = {p.x * std::cos(turn) - p.y * std::sin(turn),
                     p.x * std::sin(turn) + p.y * std::cos(turn)};
        }
    } else {
        const int n = UniformInt(rng, 3, 10);
        std::vector<double> angles;
        // One corner in each of n equal sectors: star-shaped about the centre, hence simple.
        for (int i = 0; i < n; ++i) angles.push_back((i + Uniform(rng, 0.1, 0.9)) * 2 * std::numbers::pi / n);
        for (double a : angles) {
            const double radius = Uniform(rng, 3000, 12000);
            r.push_back({radius * std::cos(a), radius * std::sin(a)});
        }
    }
    for (P2& p : r) p = {p.x + at.x, p.y + at.y};
    return r;
}

Case HourlyFigure(Rng& rng) {
    // Drawn in this order: season, minutes, degrees, north.
    const Season season = *SeasonOfIndex(UniformInt(rng, 0, 2));
    const double minutes = UniformInt(rng, 0, 59);
    const double degrees = UniformInt(rng, 26, 45);
    const SolarContext ctx(season, {degrees, minutes, 0}, Uniform(rng, 0, 360));
    const double t = 8 + 0.5 * UniformInt(rng, 0, 16);
    const double plane = 1000.0 * UniformInt(rng, 0, 6);
    double A = 0;
    double R = 1;
    ctx.SunPosition(t, A, R);
    const double theta = ctx.ShadowDirection(A);

    // The building model as acquisition gives a thick closed polyline: its edges, then for each
    // edge its top copy and the two vertical edges.
    std::vector<TLineEnt> model;
    Case c;
    const int buildings = UniformInt(rng, 1, 3);
    for (int b = 0; b < buildings; ++b) {
        const Ring foot = Footprint(rng, {Uniform(rng, 0, 30000), Uniform(rng, 0, 30000)});
        const double height = 1000.0 * UniformInt(rng, 3, 30);
        c.polygons.push_back(foot);
        auto edge = [](P2 a, double za, P2 b, double zb) {
            TLineEnt e;
            e.st = MakeAcadPoint(a.x, a.y, za);
            e.ed = MakeAcadPoint(b.x, b.y, zb);
            return e;
        };
        for (std::size_t i = 0; i < foot.size(); ++i)
            model.push_back(edge(foot[i], 0, foot[(i + 1) % foot.size()], 0));
        for (std::size_t i = 0; i < foot.size(); ++i) {
            const P2 a = foot[i];
            const P2 b = foot[(i + 1) % foot.size()];
            model.push_back(edge(a, height, b, height));
            model.push_back(edge(a, 0, a, height));
            model.push_back(edge(b, 0, b, height));
        }
    }

    // The figure: every edge's plan, then for each edge its shadow and the two sides joining it to
    // the plan; and for GEOS each edge's shadow quadrilateral where it has an area.
    auto plan = [](const TAcadPoint& p) { return P2{static_cast<double>(p.x), static_cast<double>(p.y)}; };
    for (const TLineEnt& e : model) c.segments.push_back({plan(e.st), plan(e.ed)});
    for (const TLineEnt& e : model) {
        const P2 s = plan(ShadowOfPoint(e.st, plane, R, theta));
        const P2 d = plan(ShadowOfPoint(e.ed, plane, R, theta));
        c.segments.push_back({s, d});
        c.segments.push_back({s, plan(e.st)});
        c.segments.push_back({d, plan(e.ed)});
        Ring quad;
        for (P2 p : {plan(e.st), plan(e.ed), d, s})
            if (quad.empty() || (Dist(p, quad.back()) > 0 && Dist(p, quad.front()) > 0)) quad.push_back(p);
        if (quad.size() >= 3 && std::fabs(SignedArea(quad)) > 1) c.polygons.push_back(quad);
    }
    return c;
}

// ---------------------------------------------------------------------------------------------
// The comparison loop of one family.

struct FamilyRun {
    int compared = 0;
    Coverage coverage;
    std::map<std::string, int> excluded;
};

// Draws cases from seeds 1, 2, ... until `wanted` suitable ones were compared; reports each
// mismatch with its seed and segments.
template <class Make>
FamilyRun RunFamily(const char* name, int wanted, Make make, std::size_t groupSegments = 0) {
    Geos geos;
    FamilyRun run;
    int failures = 0;
    for (std::uint64_t seed = 1; run.compared < wanted && seed < static_cast<std::uint64_t>(wanted) * 20;
         ++seed) {
        Rng rng(seed);
        const Case c = make(rng, seed);
        if (auto why = Unsuitable(c)) {
            ++run.excluded[*why];
            continue;
        }
        ++run.compared;
        if (auto diff = Compare(c, geos, &run.coverage, groupSegments)) {
            ADD_FAILURE() << name << ", seed " << seed << ": " << *diff << "\n" << CaseText(c);
            if (++failures >= 5) break;
        }
    }
    const Coverage& cov = run.coverage;
    std::cout << "[ " << name << " ] compared " << run.compared << " (" << cov.severalOutlines
              << " with several outlines, " << cov.filledHoles << " with holes, " << cov.pinched
              << " with polygons touching at points, " << cov.islands << " with islands)";
    for (const auto& [why, n] : run.excluded) std::cout << "; excluded " << n << " (" << why << ")";
    std::cout << "\n";
    EXPECT_EQ(run.compared, wanted) << "too many excluded figures";
    return run;
}

constexpr int kCasesPerFamily = 300;

TEST(OutlineEngineGeosTest, RealRectangles) {
    RunFamily("real rectangles", kCasesPerFamily,
              [](Rng& rng, std::uint64_t) { return RealRects(rng, UniformInt(rng, 1, 12)); });
}

TEST(OutlineEngineGeosTest, GridRectangles) {
    RunFamily("grid rectangles", kCasesPerFamily,
              [](Rng& rng, std::uint64_t) { return GridRects(rng, UniformInt(rng, 1, 12)); });
}

TEST(OutlineEngineGeosTest, ShadowQuadrilaterals) {
    RunFamily("shadow quadrilaterals", kCasesPerFamily, [](Rng& rng, std::uint64_t seed) {
        return ShadowQuads(rng, UniformInt(rng, 1, 12), static_cast<int>(seed % 3));
    });
}

TEST(OutlineEngineGeosTest, Courtyards) {
    RunFamily("courtyards", kCasesPerFamily, [](Rng& rng, std::uint64_t seed) {
        return Courtyard(rng, UniformInt(rng, 0, 4), static_cast<int>(seed % 3));
    });
}

TEST(OutlineEngineGeosTest, SeparateFigures) {
    RunFamily("separate figures", kCasesPerFamily, [](Rng& rng, std::uint64_t) { return Separate(rng); });
}

TEST(OutlineEngineGeosTest, HourlyFigures) {
    RunFamily("hourly figures", kCasesPerFamily, [](Rng& rng, std::uint64_t) { return HourlyFigure(rng); });
}

// Every family again with the figure built in groups as small as one polygon: the outlines of the
// groups and their loose pieces, built together, must give what the whole figure gives.
TEST(OutlineEngineGeosTest, EveryFamilyBuiltInGroups) {
    constexpr int kCases = 100;
    constexpr std::size_t kGroup = 4;
    RunFamily(
        "real rectangles in groups", kCases,
        [](Rng& rng, std::uint64_t) { return RealRects(rng, UniformInt(rng, 4, 12)); }, kGroup);
    RunFamily(
        "grid rectangles in groups", kCases,
        [](Rng& rng, std::uint64_t) { return GridRects(rng, UniformInt(rng, 4, 12)); }, kGroup);
    RunFamily(
        "shadow quadrilaterals in groups", kCases,
        [](Rng& rng, std::uint64_t seed) {
            return ShadowQuads(rng, UniformInt(rng, 4, 12), static_cast<int>(seed % 3));
        },
        kGroup);
    RunFamily(
        "courtyards in groups", kCases,
        [](Rng& rng, std::uint64_t seed) {
            return Courtyard(rng, UniformInt(rng, 0, 4), static_cast<int>(seed % 3));
        },
        kGroup);
    RunFamily(
        "separate figures in groups", kCases, [](Rng& rng, std::uint64_t) { return Separate(rng); }, kGroup);
    RunFamily(
        "hourly figures in groups", kCases, [](Rng& rng, std::uint64_t) { return HourlyFigure(rng); },
        kGroup);
}

// Two squares touching at one corner are two polygons for GEOS; the engine walks them as one
// chain that passes the shared corner twice (worked out by hand: at the shared corner the smallest
// counter-clockwise turn from the way back leads into the other square).
TEST(OutlineEngineGeosTest, CornerTouchingSquaresMakeOnePinchedOutline) {
    struct Row {
        std::vector<Ring> squares;
        Ring chain;
    };
    const std::vector<Row> rows = {
        {{{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}},
          {{1000, 1000}, {2000, 1000}, {2000, 2000}, {1000, 2000}}},
         {{0, 0},
          {1000, 0},
          {1000, 1000},
          {2000, 1000},
          {2000, 2000},
          {1000, 2000},
          {1000, 1000},
          {0, 1000}}},
        {{{{0, 1000}, {1000, 1000}, {1000, 2000}, {0, 2000}},
          {{1000, 0}, {2000, 0}, {2000, 1000}, {1000, 1000}}},
         {{0, 1000},
          {1000, 1000},
          {1000, 0},
          {2000, 0},
          {2000, 1000},
          {1000, 1000},
          {1000, 2000},
          {0, 2000}}},
    };
    Geos geos;
    for (const Row& row : rows) {
        Case c;
        for (const Ring& r : row.squares) AddPolygon(c, r);
        EXPECT_EQ(geos.PlainUnionParts(c.polygons), 2u);
        std::vector<TLineEnt> figure;
        for (const Seg2& s : c.segments) figure.push_back(ToLineEnt(s));
        OutlineEngine engine;
        const auto outlines = engine.TraceAllOutlines(figure);
        ASSERT_EQ(outlines.size(), 1u);
        ASSERT_EQ(outlines[0].size(), row.chain.size());
        for (std::size_t i = 0; i < row.chain.size(); ++i) {
            EXPECT_NEAR(static_cast<double>(outlines[0][i].st.x), row.chain[i].x, 1e-9) << i;
            EXPECT_NEAR(static_cast<double>(outlines[0][i].st.y), row.chain[i].y, 1e-9) << i;
        }
        EXPECT_FALSE(Compare(c, geos).has_value());
    }
}

// A square standing in the yard of a ring is a second polygon for GEOS, but it lies inside the
// engine's outer outline and goes with the yard: one outline, the outer square.
TEST(OutlineEngineGeosTest, IslandInAYardGoesWithTheYard) {
    Case c;
    AddRect(c, 0, 0, 9000, 3000);
    AddRect(c, 0, 6000, 9000, 9000);
    AddRect(c, 0, 3000, 3000, 6000);
    AddRect(c, 6000, 3000, 9000, 6000);
    AddRect(c, 4000, 4000, 5000, 5000);
    Geos geos;
    EXPECT_EQ(geos.PlainUnionParts(c.polygons), 2u);
    std::vector<TLineEnt> figure;
    for (const Seg2& s : c.segments) figure.push_back(ToLineEnt(s));
    OutlineEngine engine;
    const auto outlines = engine.TraceAllOutlines(figure);
    ASSERT_EQ(outlines.size(), 1u);
    Ring traced;
    for (const TLineEnt& s : outlines[0])
        traced.push_back({static_cast<double>(s.st.x), static_cast<double>(s.st.y)});
    EXPECT_DOUBLE_EQ(SignedArea(traced), 81e6);
    EXPECT_EQ(Corners(traced).size(), 4u);
}

// A figure that touches the traced outline only at the trace's start vertex: the walk ends at its
// first return to the start vertex and never enters the second lobe, so the lobe must survive the
// removal of what the first outline encloses and come out as an outline of its own. Here the
// triangle is walked from (0, 0) and the square touches it only there.
TEST(OutlineEngineGeosTest, FigureTouchingAtTheStartVertexIsKept) {
    Case c;
    AddPolygon(c, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}});
    AddPolygon(c, {{0, 0}, {1000, -2000}, {2000, -1000}});
    Geos geos;
    double area = 0;
    EXPECT_EQ(geos.PlainUnionParts(c.polygons, &area), 2u);
    EXPECT_DOUBLE_EQ(area, 2.5e6);
    std::vector<TLineEnt> figure;
    for (const Seg2& s : c.segments) figure.push_back(ToLineEnt(s));
    OutlineEngine engine;
    double traced = 0;
    Ring corners;
    for (const auto& chain : engine.TraceAllOutlines(figure)) {
        Ring r;
        for (const TLineEnt& s : chain)
            r.push_back({static_cast<double>(s.st.x), static_cast<double>(s.st.y)});
        traced += SignedArea(r);
        for (const P2& p : Corners(r)) corners.push_back(p);
    }
    EXPECT_NEAR(traced, 2.5e6, 1e-3);
    for (const P2 p : {P2{1000, 0}, P2{1000, 1000}, P2{0, 1000}, P2{1000, -2000}, P2{2000, -1000}})
        EXPECT_TRUE(
            std::any_of(corners.begin(), corners.end(), [&](const P2& q) { return Dist(p, q) < kVertexTol; }))
            << "corner (" << p.x << ", " << p.y << ") missing";
}

// ---------------------------------------------------------------------------------------------
// The engine against its quadratic reference: the searches through grids must find what the
// comparison of every pair found, so the outlines come out the same, in the same order, vertex for
// vertex. Every case counts here, also those too close to the tolerances for the GEOS comparison.

// A difference between the two engines' outlines, or nothing.
// groupedFrom, groupSegments: the fast build's groupedBuildFrom and groupSegments (from that size
// on it leaves out exact repeats, and builds figures of many pieces in groups of that many segments).
std::optional<std::string> DiffersFromReference(const std::vector<TLineEnt>& figure,
                                                std::size_t groupedFrom = static_cast<std::size_t>(-1),
                                                std::size_t groupSegments = 1024) {
    OutlineOptions fast;
    fast.groupedBuildFrom = groupedFrom;
    fast.groupSegments = groupSegments;
    testing::ReferenceOutlineEngine reference;
    testing::ReferenceOutlineEngine::BuildResult referenceResult;
    const TracedOutlines fastResult = TraceOutlines(figure, fast);
    const auto& got = fastResult.outlines;
    const auto want = reference.TraceAllOutlines(figure, &referenceResult);
    if (fastResult.traceFailed != referenceResult.traceFailed) return "failure differs";
    if (got.size() != want.size()) return Fmt("%zu outlines instead of %zu", got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        if (got[k].size() != want[k].size())
            return Fmt("outline %zu has %zu segments instead of %zu", k, got[k].size(), want[k].size());
        for (std::size_t i = 0; i < got[k].size(); ++i)
            if (!SamePoint2D(got[k][i].st, want[k][i].st, 1e-9L) ||
                !SamePoint2D(got[k][i].ed, want[k][i].ed, 1e-9L))
                return Fmt("outline %zu differs at segment %zu", k, i);
    }
    return std::nullopt;
}

template <class Make>
void CompareWithReference(const char* name, int count, Make make) {
    int failures = 0;
    for (std::uint64_t seed = 1; seed <= static_cast<std::uint64_t>(count); ++seed) {
        Rng rng(seed);
        const Case c = make(rng, seed);
        std::vector<TLineEnt> figure;
        for (const Seg2& g : c.segments) figure.push_back(ToLineEnt(g));
        if (auto diff = DiffersFromReference(figure)) {
            ADD_FAILURE() << name << ", seed " << seed << ": " << *diff << "\n" << CaseText(c);
            if (++failures >= 3) return;
        }
    }
}

TEST(OutlineEngineReference, EveryFamilyAsTheQuadraticBuild) {
    constexpr int kCases = 150;
    CompareWithReference("real rectangles", kCases,
                         [](Rng& rng, std::uint64_t) { return RealRects(rng, UniformInt(rng, 1, 12)); });
    CompareWithReference("grid rectangles", kCases,
                         [](Rng& rng, std::uint64_t) { return GridRects(rng, UniformInt(rng, 1, 12)); });
    CompareWithReference("shadow quadrilaterals", kCases, [](Rng& rng, std::uint64_t seed) {
        return ShadowQuads(rng, UniformInt(rng, 1, 12), static_cast<int>(seed % 3));
    });
    CompareWithReference("courtyards", kCases, [](Rng& rng, std::uint64_t seed) {
        return Courtyard(rng, UniformInt(rng, 0, 4), static_cast<int>(seed % 3));
    });
    CompareWithReference("separate figures", kCases, [](Rng& rng, std::uint64_t) { return Separate(rng); });
    CompareWithReference("hourly figures", kCases, [](Rng& rng, std::uint64_t) { return HourlyFigure(rng); });
}

// The building model of a plan extruded to a height: the plan's ring at the foot and at the top, and
// the vertical edges.
std::vector<TLineEnt> Prism(const std::vector<P2>& plan, double height) {
    std::vector<TLineEnt> model;
    const std::size_t n = plan.size();
    auto edge = [&](P2 a, double za, P2 b, double zb) {
        TLineEnt e;
        e.st = MakeAcadPoint(a.x, a.y, za);
        e.ed = MakeAcadPoint(b.x, b.y, zb);
        model.push_back(e);
    };
    for (std::size_t i = 0; i < n; ++i) edge(plan[i], 0, plan[(i + 1) % n], 0);
    for (std::size_t i = 0; i < n; ++i) edge(plan[i], height, plan[(i + 1) % n], height);
    for (std::size_t i = 0; i < n; ++i) edge(plan[i], 0, plan[i], height);
    return model;
}

// The hourly shadow figure of a model in winter at latitude 36 degrees, north at 90 degrees, on the
// plane at 4 m.
std::vector<TLineEnt> WinterFigure(const std::vector<TLineEnt>& model, double hours) {
    const SolarContext ctx(Season::Winter, {36, 0, 0}, 90);
    double A = 0, R = 1;
    ctx.SunPosition(hours, A, R);
    return ShadowFigure(model, 4000, R, ctx.ShadowDirection(A));
}

// Shadow figures large enough for the engine's searches to treat the segments along the shadows
// as one family: a rounded and a stepped plan and a group of blocks, at three hours.
TEST(OutlineEngineReference, LargeShadowFiguresAsTheQuadraticBuild) {
    const auto prism = Prism;
    std::vector<std::pair<std::string, std::vector<TLineEnt>>> models;
    {
        std::vector<P2> plan;
        for (int i = 0; i < 300; ++i) {
            const double a = 2 * 3.14159265358979323846 * i / 300;
            plan.push_back({20000 + 18000 * std::cos(a), 15000 + 11000 * std::sin(a)});
        }
        models.emplace_back("rounded plan of 300 corners", prism(plan, 30000));
    }
    {
        std::vector<P2> plan{{0, 0}, {40000, 0}};
        const int steps = 100;
        const double step = 30000.0 / steps;
        for (int i = 0; i < steps; ++i) {
            plan.push_back({40000 - i * step, 10000 + (i + 1) * step});
            plan.push_back({40000 - (i + 1) * step, 10000 + (i + 1) * step});
        }
        plan.push_back({0, 40000});
        models.emplace_back("stepped plan of 203 corners", prism(plan, 20000));
    }
    {
        std::vector<TLineEnt> group;
        for (int i = 0; i < 60; ++i) {
            const double x = 16000.0 * (i % 10), y = 30000.0 * (i / 10);
            const auto box = prism({{x, y}, {x + 12000, y}, {x + 12000, y + 8000}, {x, y + 8000}},
                                   6000.0 + 900.0 * (i % 17));
            group.insert(group.end(), box.begin(), box.end());
        }
        models.emplace_back("group of 60 blocks", group);
    }
    for (const auto& [name, model] : models) {
        for (double t : {8.0, 15.0}) {
            const std::vector<TLineEnt> figure = WinterFigure(model, t);
            if (auto diff = DiffersFromReference(figure))
                ADD_FAILURE() << name << " at " << t << ": " << *diff;
            // Without the figure's exact repeats (and for the blocks, in groups of a few blocks):
            // the same outlines, vertex for vertex.
            if (auto diff = DiffersFromReference(figure, 0, 200))
                ADD_FAILURE() << name << " at " << t << " without repeats: " << *diff;
        }
    }
}

// A graph large enough to be cut on several threads is, bit for bit, the graph that one thread cuts;
// the removal of what an outline encloses, tested on several threads, leaves the same graph; and the
// builds give the same outlines: a rounded plan of 3 000 corners (9 000 edges; about 9 000 segments
// reach the cut) and 400 scattered blocks, each at 9:00 and 14:00, cut in three parts and in one.
TEST(OutlineEngine, GraphCutOnSeveralThreadsAsOnOne) {
    std::vector<std::pair<std::string, std::vector<TLineEnt>>> models;
    auto prism = [](const std::vector<P2>& plan, double height, std::vector<TLineEnt>& model) {
        const std::vector<TLineEnt> edges = Prism(plan, height);
        model.insert(model.end(), edges.begin(), edges.end());
    };
    {
        std::vector<P2> plan;
        for (int i = 0; i < 3000; ++i) {
            const double a = 2 * 3.14159265358979323846 * i / 3000;
            plan.push_back({20000 + 18000 * std::cos(a), 15000 + 11000 * std::sin(a)});
        }
        std::vector<TLineEnt> model;
        prism(plan, 30000, model);
        models.emplace_back("rounded plan", std::move(model));
    }
    {
        Rng rng(11);
        std::vector<TLineEnt> model;
        for (int i = 0; i < 400; ++i) {
            const double x = Uniform(rng, 0, 400000), y = Uniform(rng, 0, 400000);
            prism({{x, y}, {x + 9000, y}, {x + 9000, y + 7000}, {x, y + 7000}}, Uniform(rng, 5000, 40000),
                  model);
        }
        models.emplace_back("scattered blocks", std::move(model));
    }
    for (const auto& entry : models) {
        const std::string& name = entry.first;  // a plain name: the checks below capture it
        const std::vector<TLineEnt>& model = entry.second;
        for (double t : {9.0, 14.0}) {
            const std::vector<TLineEnt> figure = WinterFigure(model, t);
            OutlineOptions oneThread, threeThreads;
            oneThread.threads = 1;
            threeThreads.threads = 3;
            // The blocks go to one graph, so that their cut is large too.
            oneThread.reduceInGroups = threeThreads.reduceInGroups = false;
            OutlineEngine one(oneThread), three(threeThreads);
            auto same = [](const TLineEnt& a, const TLineEnt& b) {
                return a.st.x == b.st.x && a.st.y == b.st.y && a.ed.x == b.ed.x && a.ed.y == b.ed.y;
            };
            one.PrepareGraph(figure);
            three.PrepareGraph(figure);
            ASSERT_GT(one.OutlineSegs.size(), 3 * 2048u) << name;  // enough for three parts
            const std::size_t n = one.OutlineSegs.size();
            auto sameGraph = [&](const char* step) {
                ASSERT_EQ(three.OutlineSegs.size(), one.OutlineSegs.size()) << name << " at " << t << step;
                for (std::size_t i = 0; i < one.OutlineSegs.size(); ++i)
                    ASSERT_TRUE(same(three.OutlineSegs[i], one.OutlineSegs[i]))
                        << name << " at " << t << step << ", graph segment " << i;
            };
            sameGraph(", cut");
            // What the first outline encloses is found in parts too.
            ASSERT_TRUE(one.TraceFromLowerLeft());
            ASSERT_TRUE(three.TraceFromLowerLeft());
            one.RemoveEnclosedEdges();
            three.RemoveEnclosedEdges();
            ASSERT_LT(one.OutlineSegs.size(), n) << name;
            sameGraph(", enclosed edges removed");
            const auto want = one.TraceAllOutlines(figure);
            const auto got = three.TraceAllOutlines(figure);
            ASSERT_FALSE(want.empty()) << name;
            ASSERT_EQ(got.size(), want.size()) << name << " at " << t;
            for (std::size_t k = 0; k < got.size(); ++k) {
                ASSERT_EQ(got[k].size(), want[k].size()) << name << " at " << t << ", outline " << k;
                for (std::size_t i = 0; i < got[k].size(); ++i)
                    ASSERT_TRUE(same(got[k][i], want[k][i]))
                        << name << " at " << t << ", outline " << k << ", segment " << i;
            }
        }
    }
}

}  // namespace
}  // namespace umbrant
