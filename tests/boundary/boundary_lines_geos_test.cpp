// Deemed boundary lines against the outer boundary of the round-joined buffer GEOS makes of the site.
#include <geos_c.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "boundary/boundary_lines.h"

#include "support/geos_context.h"

namespace umbrant {
namespace {

struct P2 {
    double x = 0;
    double y = 0;
};

// The corners of a simple polygon, counter-clockwise, without repeating the first.
using Ring = std::vector<P2>;

struct Site {
    std::string name;
    Ring corners;
};

constexpr double kPi = 3.14159265358979323846;

// Quadrant segments of GEOS's round joins: each of its chords spans at most kChordAngle of an arc.
constexpr int kQuadrantSegments = 256;
constexpr double kChordAngle = kPi / 2 / kQuadrantSegments;
// The polyline's arcs are compared as chords spanning at most this angle (0.1°).
constexpr double kDensifyAngle = kPi / 1800;
// Every point of the line lies this close to the offset distance from the site.
constexpr double kDistanceTol = 1e-6;
// Every corner of GEOS's outer ring lies this close to the line. Its corners lie on the true arcs
// and offsets, except where two of its chords cross: where two arcs meet at a shallow angle their
// chords cross further inside than the chords' sagitta (d (1 − cos(α / 2)) = 0.05 mm at 10 m).
constexpr double kRingTol = 1.0;
// Share of the area left to rounding on either side of the comparison.
constexpr double kAreaRounding = 1e-9;
// Smallest feature of a generated site: side length, and distance of a corner from the sides it
// does not end.
constexpr double kMinFeature = 300;
// GEOS's buffer drops concave corners closer than 1 % of the distance to their neighbours' chord
// before it offsets; generated sites keep theirs at least this far from it (3 % of 10 m).
constexpr double kMinConcaveDepth = 300;

double Cross(P2 a, P2 b) {
    return a.x * b.y - a.y * b.x;
}
P2 Sub(P2 a, P2 b) {
    return {a.x - b.x, a.y - b.y};
}
double Dist(P2 a, P2 b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

double DistToSegment(P2 p, P2 a, P2 b) {
    const P2 d = Sub(b, a);
    const double t = std::clamp(((p.x - a.x) * d.x + (p.y - a.y) * d.y) / (d.x * d.x + d.y * d.y), 0.0, 1.0);
    return Dist(p, {a.x + t * d.x, a.y + t * d.y});
}

// Signed turn at corner i (positive to the left, so convex on a counter-clockwise ring), radians.
double Turn(const Ring& r, std::size_t i) {
    const P2 u = Sub(r[i], r[(i + r.size() - 1) % r.size()]);
    const P2 w = Sub(r[(i + 1) % r.size()], r[i]);
    return std::atan2(Cross(u, w), u.x * w.x + u.y * w.y);
}

// Drops corners where the outline runs straight on.
Ring WithoutStraightCorners(Ring r) {
    for (std::size_t i = 0; i < r.size();) {
        if (std::fabs(Cross(Sub(r[i], r[(i + r.size() - 1) % r.size()]), Sub(r[(i + 1) % r.size()], r[i]))) ==
            0)
            r.erase(r.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
// GEOS side.

class Geos : public testing::GeosContext {
  public:
    Geom Polygon(const Ring& r) const { return Own(GEOSGeom_createPolygon_r(h_, LinearRing(r), nullptr, 0)); }
    std::vector<P2> Corners(const GEOSGeometry* line) const {
        const GEOSCoordSequence* seq = GEOSGeom_getCoordSeq_r(h_, line);
        unsigned size = 0;
        GEOSCoordSeq_getSize_r(h_, seq, &size);
        std::vector<P2> pts(size);
        for (unsigned i = 0; i < size; ++i) GEOSCoordSeq_getXY_r(h_, seq, i, &pts[i].x, &pts[i].y);
        return pts;
    }
    Geom Point(P2 p) const { return Own(GEOSGeom_createPointFromXY_r(h_, p.x, p.y)); }

    bool IsValid(const GEOSGeometry* g) const { return GEOSisValid_r(h_, g) == 1; }
    bool IsSimplePolygon(const Ring& r) const { return IsValid(Polygon(r).get()); }

    double Distance(const GEOSGeometry* a, const GEOSGeometry* b) const {
        double d = -1;
        GEOSDistance_r(h_, a, b, &d);
        return d;
    }
    double Area(const GEOSGeometry* g) const {
        double a = -1;
        GEOSArea_r(h_, g, &a);
        return a;
    }

    // The site swept by a disc of radius d (round joins): its outer ring, and how many holes it has.
    struct Buffer {
        Geom exterior;  // the outer ring
        Geom filled;    // the polygon it encloses
        int holes = 0;
        bool onePolygon = false;
    };
    Buffer RoundBuffer(const GEOSGeometry* site, double d) const {
        GEOSBufferParams* p = GEOSBufferParams_create_r(h_);
        GEOSBufferParams_setEndCapStyle_r(h_, p, GEOSBUF_CAP_ROUND);
        GEOSBufferParams_setJoinStyle_r(h_, p, GEOSBUF_JOIN_ROUND);
        GEOSBufferParams_setQuadrantSegments_r(h_, p, kQuadrantSegments);
        Geom buffer = Own(GEOSBufferWithParams_r(h_, site, p, d));
        GEOSBufferParams_destroy_r(h_, p);
        Buffer b;
        b.onePolygon = GEOSGeomTypeId_r(h_, buffer.get()) == GEOS_POLYGON;
        if (!b.onePolygon) return b;
        b.holes = GEOSGetNumInteriorRings_r(h_, buffer.get());
        const GEOSGeometry* ring = GEOSGetExteriorRing_r(h_, buffer.get());
        b.exterior =
            Own(GEOSGeom_createLineString_r(h_, GEOSCoordSeq_clone_r(h_, GEOSGeom_getCoordSeq_r(h_, ring))));
        b.filled = Own(GEOSGeom_createPolygon_r(h_, GEOSGeom_clone_r(h_, ring), nullptr, 0));
        return b;
    }

  private:
    GEOSGeometry* LinearRing(const Ring& r) const {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h_, static_cast<unsigned>(r.size() + 1), 2);
        for (std::size_t i = 0; i <= r.size(); ++i)
            GEOSCoordSeq_setXY_r(h_, seq, static_cast<unsigned>(i), r[i % r.size()].x, r[i % r.size()].y);
        return GEOSGeom_createLinearRing_r(h_, seq);
    }
};

// ---------------------------------------------------------------------------------------------
// The polyline side: arcs taken from the bulges.

// The arc of the polyline segment from p to q with a non-zero bulge.
struct BulgeArc {
    P2 centre;
    double radius = 0;
    double start = 0;  // angle of p
    double sweep = 0;  // signed, 4 atan(bulge)
};

BulgeArc ArcOf(const BoundaryVertex& p, const BoundaryVertex& q) {
    BulgeArc a;
    a.sweep = 4 * std::atan(p.bulge);
    const P2 chord{q.x - p.x, q.y - p.y};
    const double c = std::hypot(chord.x, chord.y);
    a.radius = std::fabs(c / (2 * std::sin(a.sweep / 2)));
    // The centre lies on the chord's perpendicular bisector, to the left for a positive bulge.
    const double k = 1 / (2 * std::tan(a.sweep / 2));
    a.centre = {(p.x + q.x) / 2 - chord.y * k, (p.y + q.y) / 2 + chord.x * k};
    a.start = std::atan2(p.y - a.centre.y, p.x - a.centre.x);
    return a;
}

P2 OnArc(const BulgeArc& a, double f) {
    const double w = a.start + a.sweep * f;
    return {a.centre.x + a.radius * std::cos(w), a.centre.y + a.radius * std::sin(w)};
}

// Area enclosed by the closed polyline: the polygon of its vertices plus, per arc, the signed
// circular segment between arc and chord, r² (θ − sin θ) / 2.
double EnclosedArea(const BoundaryOffset& line) {
    const auto& v = line.vertices;
    double area = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const BoundaryVertex& p = v[i];
        const BoundaryVertex& q = v[(i + 1) % v.size()];
        area += (p.x * q.y - q.x * p.y) / 2;
        if (p.bulge == 0) continue;
        const BulgeArc a = ArcOf(p, q);
        area += a.radius * a.radius * (a.sweep - std::sin(a.sweep)) / 2;
    }
    return area;
}

// The polyline with its arcs replaced by chords of at most kDensifyAngle.
Ring Densified(const BoundaryOffset& line) {
    const auto& v = line.vertices;
    Ring r;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const BoundaryVertex& p = v[i];
        r.push_back({p.x, p.y});
        if (p.bulge == 0) continue;
        const BulgeArc a = ArcOf(p, v[(i + 1) % v.size()]);
        const int n = static_cast<int>(std::ceil(std::fabs(a.sweep) / kDensifyAngle));
        for (int k = 1; k < n; ++k) r.push_back(OnArc(a, static_cast<double>(k) / n));
    }
    return r;
}

// Distance from p to the polyline, its arcs taken exactly.
double DistanceToLine(const BoundaryOffset& line, P2 p) {
    const auto& v = line.vertices;
    double best = INFINITY;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const BoundaryVertex& a = v[i];
        const BoundaryVertex& b = v[(i + 1) % v.size()];
        double d = std::min(Dist(p, {a.x, a.y}), Dist(p, {b.x, b.y}));
        if (a.bulge == 0) {
            d = DistToSegment(p, {a.x, a.y}, {b.x, b.y});
        } else {
            // Inside the arc's span the nearest point is straight out from the centre.
            const BulgeArc arc = ArcOf(a, b);
            double f = (std::atan2(p.y - arc.centre.y, p.x - arc.centre.x) - arc.start) / arc.sweep;
            const double turn = 2 * kPi / std::fabs(arc.sweep);
            f -= std::floor(f / turn) * turn;
            if (f <= 1) d = std::min(d, std::fabs(Dist(p, arc.centre) - arc.radius));
        }
        best = std::min(best, d);
    }
    return best;
}

// Points along every segment and arc of the polyline, between its vertices.
std::vector<P2> Samples(const BoundaryOffset& line) {
    const auto& v = line.vertices;
    std::vector<P2> s;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const BoundaryVertex& p = v[i];
        const BoundaryVertex& q = v[(i + 1) % v.size()];
        for (double f : {0.125, 0.25, 0.5, 0.75, 0.875}) {
            if (p.bulge == 0)
                s.push_back({p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f});
            else
                s.push_back(OnArc(ArcOf(p, q), f));
        }
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Comparison.

// What the compared sites contained, to show that the families reach the cases that matter.
struct Coverage {
    int sites = 0;
    int missedCorners = 0;  // concave corners whose sides' offsets cannot meet (a side too short)
    int holes = 0;          // lines that closed off a part of the outside (a hole in the buffer)
};

// Largest loss of area of GEOS's round joins: at a convex corner turning by θ the arc is drawn as
// n = max(1, round(θ / α)) equal chords (α = kChordAngle), each missing a circular segment
// d² (θ/n − sin(θ/n)) / 2. Where arcs of two corners overlap the loss is smaller.
double JoinLossBound(const Ring& site, double d) {
    double loss = 0;
    for (std::size_t i = 0; i < site.size(); ++i) {
        const double t = Turn(site, i);
        if (t <= 0) continue;
        const double n = std::max(1.0, std::floor(t / kChordAngle + 0.5));
        loss += n * d * d * (t / n - std::sin(t / n)) / 2;
    }
    return loss;
}

// Concave corners whose offsets of the two sides miss each other: a side shorter than d tan(φ/2)
// for a turn of φ (the offsets would meet that far from the corner).
int MissedCorners(const Ring& site, double d) {
    int n = 0;
    for (std::size_t i = 0; i < site.size(); ++i) {
        const double t = Turn(site, i);
        if (t >= 0) continue;
        const double reach = d * std::tan(-t / 2);
        const double before = Dist(site[(i + site.size() - 1) % site.size()], site[i]);
        const double after = Dist(site[i], site[(i + 1) % site.size()]);
        if (before < reach || after < reach) ++n;
    }
    return n;
}

void CheckLine(const Geos& geos, const Site& site, const BoundaryOffset& line, double d, Coverage& cov) {
    SCOPED_TRACE(site.name + " at " + std::to_string(d));
    ASSERT_EQ(line.distance, d);
    ASSERT_GE(line.vertices.size(), 3u);
    const auto sitePolygon = geos.Polygon(site.corners);
    const Geos::Buffer ref = geos.RoundBuffer(sitePolygon.get(), d);
    ASSERT_TRUE(ref.onePolygon);
    cov.holes += ref.holes > 0;
    cov.missedCorners += MissedCorners(site.corners, d);

    // The enclosed area: at least GEOS's, whose arcs are inscribed chords, and no more than that
    // plus what the chords can lose.
    const double area = EnclosedArea(line);
    const double expected = geos.Area(ref.filled.get());
    EXPECT_GE(area, expected * (1 - kAreaRounding));
    EXPECT_LE(area, expected * (1 + kAreaRounding) + JoinLossBound(site.corners, d));
    EXPECT_LT(std::fabs(area - expected) / expected, 1e-4);

    // Every vertex and every point between them lies at the offset distance from the site.
    for (std::size_t i = 0; i < line.vertices.size(); ++i) {
        const auto p = geos.Point({line.vertices[i].x, line.vertices[i].y});
        const double dist = geos.Distance(sitePolygon.get(), p.get());
        EXPECT_GE(dist, d - kDistanceTol) << "vertex " << i;
        EXPECT_LE(dist, d + kDistanceTol) << "vertex " << i;
    }
    int far = 0;
    for (const P2& s : Samples(line)) {
        const auto p = geos.Point(s);
        if (std::fabs(geos.Distance(sitePolygon.get(), p.get()) - d) > kDistanceTol) ++far;
    }
    EXPECT_EQ(far, 0) << "points of the line not at the offset distance";

    // A simple counter-clockwise loop, and every corner of GEOS's outer ring lies on it.
    const auto drawn = geos.Polygon(Densified(line));
    EXPECT_TRUE(geos.IsValid(drawn.get())) << "the line crosses or touches itself";
    EXPECT_GT(geos.Area(drawn.get()), 0);
    double farthest = 0;
    for (const P2& p : geos.Corners(ref.exterior.get()))
        farthest = std::max(farthest, DistanceToLine(line, p));
    EXPECT_LE(farthest, kRingTol);
}

std::vector<TLineEnt> SidesOf(const Ring& r) {
    std::vector<TLineEnt> s;
    for (std::size_t i = 0; i < r.size(); ++i) {
        TLineEnt e;
        e.st = MakeAcadPoint(r[i].x, r[i].y, 0);
        e.ed = MakeAcadPoint(r[(i + 1) % r.size()].x, r[(i + 1) % r.size()].y, 0);
        s.push_back(e);
    }
    return s;
}

void CheckSite(const Geos& geos, const Site& site, Coverage& cov) {
    SCOPED_TRACE(site.name);
    ++cov.sites;
    const BoundaryBuild build = MakeKyoukaisen(SidesOf(site.corners));
    ASSERT_TRUE(build.traced);
    EXPECT_FALSE(build.otherFiguresIgnored);
    EXPECT_EQ(build.outline.size(), site.corners.size());
    ASSERT_EQ(build.offsets.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        CheckLine(geos, site, build.offsets[i], kBoundaryStepMm * static_cast<double>(i + 1), cov);
}

// ---------------------------------------------------------------------------------------------
// Sites.

std::string Text(const Ring& r) {
    std::string s;
    for (const P2& p : r) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "(%.0f, %.0f) ", p.x, p.y);
        s += buf;
    }
    return s;
}

// A generated site far enough from every tolerance: simple, counter-clockwise, with sides of at
// least kMinFeature, corners well clear of the sides they do not end, no corner running nearly
// straight on, and no concave corner so shallow that GEOS's buffer would smooth it away.
bool Suitable(const Geos& geos, const Ring& r) {
    if (r.size() < 3 || !geos.IsSimplePolygon(r)) return false;
    double twice = 0;
    for (std::size_t i = 0; i < r.size(); ++i) twice += Cross(r[i], r[(i + 1) % r.size()]);
    if (twice <= 0) return false;
    for (std::size_t i = 0; i < r.size(); ++i) {
        const P2 prev = r[(i + r.size() - 1) % r.size()];
        const P2 next = r[(i + 1) % r.size()];
        if (Dist(r[i], next) < kMinFeature) return false;
        if (std::fabs(std::sin(Turn(r, i))) < 1e-3) return false;
        if (Turn(r, i) < 0 && DistToSegment(r[i], prev, next) < kMinConcaveDepth) return false;
        for (std::size_t j = 0; j < r.size(); ++j) {
            const std::size_t k = (j + 1) % r.size();
            if (j == i || k == i) continue;
            if (DistToSegment(r[i], r[j], r[k]) < kMinFeature) return false;
        }
    }
    return true;
}

// n corners on an ellipse at random angles: convex.
Ring RandomConvex(std::mt19937& rng, int n) {
    std::uniform_real_distribution<double> angle(0, 2 * kPi), axis(8000, 40000);
    const double a = axis(rng), b = axis(rng);
    std::vector<double> w(static_cast<std::size_t>(n));
    for (double& x : w) x = angle(rng);
    std::sort(w.begin(), w.end());
    Ring r;
    for (double x : w) r.push_back({std::round(a * std::cos(x)), std::round(b * std::sin(x))});
    return r;
}

// n corners at random angles round the origin, at random distances: star-shaped, with sharp
// spikes, deep narrow inlets and short sides next to concave corners.
Ring RandomStar(std::mt19937& rng, int n) {
    std::uniform_real_distribution<double> angle(0, 2 * kPi), radius(3000, 30000);
    std::vector<double> w(static_cast<std::size_t>(n));
    for (double& x : w) x = angle(rng);
    std::sort(w.begin(), w.end());
    Ring r;
    for (double x : w) {
        const double q = radius(rng);
        r.push_back({std::round(q * std::cos(x)), std::round(q * std::sin(x))});
    }
    return r;
}

// Columns side by side, each with its own bottom and top on a 500 mm grid: an orthogonal site with
// notches from above and below (many narrower than the offsets) and steps of every size.
Ring RandomSkyline(std::mt19937& rng, int columns) {
    std::uniform_int_distribution<int> width(1, 24), bottom(0, 16), top(4, 60);
    std::vector<double> x{0}, lo, hi;
    for (int i = 0; i < columns; ++i) {
        x.push_back(x.back() + 500.0 * width(rng));
        double b = 0, t = 0;
        do {
            b = 500.0 * bottom(rng);
            t = 500.0 * top(rng);
        } while (t - b < 2000 || (i > 0 && std::min(t, hi.back()) - std::max(b, lo.back()) <
                                               1000));  // columns must share a side
        lo.push_back(b);
        hi.push_back(t);
    }
    Ring r;
    for (int i = 0; i < columns; ++i) {
        r.push_back({x[static_cast<std::size_t>(i)], lo[static_cast<std::size_t>(i)]});
        r.push_back({x[static_cast<std::size_t>(i) + 1], lo[static_cast<std::size_t>(i)]});
    }
    for (int i = columns - 1; i >= 0; --i) {
        r.push_back({x[static_cast<std::size_t>(i) + 1], hi[static_cast<std::size_t>(i)]});
        r.push_back({x[static_cast<std::size_t>(i)], hi[static_cast<std::size_t>(i)]});
    }
    // Neighbouring columns of one height leave corners that run straight on, and repeated corners.
    Ring clean;
    for (const P2& p : r)
        if (clean.empty() || Dist(clean.back(), p) > 0) clean.push_back(p);
    if (Dist(clean.front(), clean.back()) == 0) clean.pop_back();
    return WithoutStraightCorners(clean);
}

template <class Make>
std::vector<Site> Family(const Geos& geos, const char* name, unsigned seed, int count, Make make) {
    std::mt19937 rng(seed);
    std::vector<Site> sites;
    int tries = 0;
    while (static_cast<int>(sites.size()) < count && tries < 100000) {
        ++tries;
        Ring r = make(rng);
        if (!Suitable(geos, r)) continue;
        sites.push_back({std::string(name) + " " + std::to_string(sites.size()) + ": " + Text(r), r});
    }
    EXPECT_EQ(static_cast<int>(sites.size()), count) << name;
    return sites;
}

TEST(BoundaryLinesGeos, DrawnSites) {
    const Geos geos;
    const std::vector<Site> sites{
        {"rectangle", {{0, 0}, {20000, 0}, {20000, 30000}, {0, 30000}}},
        {"L", {{0, 0}, {30000, 0}, {30000, 10000}, {10000, 10000}, {10000, 30000}, {0, 30000}}},
        // A 1 m step at an inner corner.
        {"step", {{0, 0}, {30000, 0}, {30000, 20000}, {20000, 20000}, {20000, 21000}, {0, 21000}}},
        // Steps of 2 m and 3 m one after the other, going up and coming down.
        {"stairs",
         {{0, 0},
          {40000, 0},
          {40000, 20000},
          {30000, 20000},
          {30000, 22000},
          {27000, 22000},
          {27000, 25000},
          {0, 25000}}},
        // A slot 4 m wide and 15 m deep.
        {"slot",
         {{0, 0},
          {18000, 0},
          {18000, 15000},
          {22000, 15000},
          {22000, 0},
          {40000, 0},
          {40000, 30000},
          {0, 30000}}},
        // A 3 m mouth opening into a yard of 24 m × 22 m: both lines close the yard off.
        {"yard",
         {{0, 0},
          {23500, 0},
          {23500, 8000},
          {13000, 8000},
          {13000, 30000},
          {37000, 30000},
          {37000, 8000},
          {26500, 8000},
          {26500, 0},
          {50000, 0},
          {50000, 45000},
          {0, 45000}}},
        // A V-shaped notch, 2 m wide at its mouth and 15 m deep.
        {"notch",
         {{0, 0}, {40000, 0}, {40000, 30000}, {21000, 30000}, {20000, 15000}, {19000, 30000}, {0, 30000}}},
        // A notch exactly twice the shorter offset wide, its walls rising from different heights: at
        // 5 m the offsets of its walls run along one line.
        {"double-offset notch",
         {{0, 0},
          {30000, 0},
          {30000, 8000},
          {40000, 8000},
          {40000, 1000},
          {60000, 1000},
          {60000, 25000},
          {0, 25000}}},
        // A sharp spike.
        {"spike",
         {{0, 0}, {30000, 0}, {30000, 10000}, {60000, 12000}, {30000, 14000}, {30000, 20000}, {0, 20000}}},
    };
    Coverage cov;
    for (const Site& s : sites) {
        ASSERT_TRUE(Suitable(geos, s.corners)) << s.name;
        CheckSite(geos, s, cov);
    }
    EXPECT_GT(cov.missedCorners, 0);
    EXPECT_GT(cov.holes, 0);
}

TEST(BoundaryLinesGeos, RandomConvexSites) {
    const Geos geos;
    Coverage cov;
    for (const Site& s : Family(geos, "convex", 11, 12, [](std::mt19937& rng) {
             return RandomConvex(rng, std::uniform_int_distribution<int>(3, 14)(rng));
         }))
        CheckSite(geos, s, cov);
    EXPECT_EQ(cov.sites, 12);
}

TEST(BoundaryLinesGeos, RandomStarShapedSites) {
    const Geos geos;
    Coverage cov;
    for (const Site& s : Family(geos, "star", 23, 30, [](std::mt19937& rng) {
             return RandomStar(rng, std::uniform_int_distribution<int>(5, 40)(rng));
         }))
        CheckSite(geos, s, cov);
    EXPECT_GT(cov.missedCorners, 0);
}

TEST(BoundaryLinesGeos, RandomOrthogonalSites) {
    const Geos geos;
    Coverage cov;
    for (const Site& s : Family(geos, "orthogonal", 37, 30, [](std::mt19937& rng) {
             return RandomSkyline(rng, std::uniform_int_distribution<int>(2, 14)(rng));
         }))
        CheckSite(geos, s, cov);
    EXPECT_GT(cov.missedCorners, 0);
}

}  // namespace
}  // namespace umbrant
