// The deemed boundary lines: the traced site outline offset outward, corners rounded or cut.
//
// The line at distance d is first built plainly: every outline segment's offset, cut
// where it crosses the next one's (a concave corner), or joined to it by an arc of radius d around
// the site corner (a convex corner). Where that line is a simple loop it is the answer. Otherwise
// (a concave corner whose offsets miss each other because an edge is shorter than the offset, or a
// narrow inlet where distant parts of the line run into each other) the raw line is treated as a
// set of curves, cut at all their crossings, and only its outer boundary is kept: the outline of
// the site swept by a disc of radius d, without any holes that sweep encloses.
//
// Which elements of the line meet is asked of a plan grid in which every element is filed along its
// course, so that each element is compared only with those near it; the pairs are taken in the
// order of the elements, as comparing every pair would take them.
#include "boundary/boundary_lines.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "base/checked_int.h"
#include "geometry/building.h"
#include "geometry/vector.h"
#include "outline/plan_grid.h"

namespace umbrant {

namespace {

constexpr long double kTwoPi = 2 * kPiL;
// Join tolerance: points of the line closer than this are one point, and a point this close to an
// offset or an arc lies on it (the outline engine's coincidence tolerance).
constexpr long double kJoinTol = 1e-5L;
// Two pieces leaving a joint in directions closer than this (radians) leave together; the one
// that bends less to the left is then the outer one.
constexpr long double kTangentTie = 1e-9L;
// Two straight elements whose directions make an angle with a sine below this are parallel.
constexpr long double kParallelSine = 1e-12L;

// A corner arc: centre, radius and the angles of its ends in degrees, counter-clockwise.
using acq::TArcEnt;

// Counter-clockwise sweep of a corner arc in degrees, in [0, 360).
double SweepDegrees(const TArcEnt& arc) {
    double s = arc.eddeg - arc.stdeg;
    if (s < 0) s += 360;
    return s;
}

// ---------------------------------------------------------------------------------------------
// The plain line: offsets cut at crossing corners, arcs at the others.

struct PlainLine {
    // One offset per outline segment plus a copy of the first; id is the 1-based number of the arc
    // at the corner after the segment, or 0 where the corner is cut.
    std::vector<TLineEnt> offsets;
    std::vector<TArcEnt> arcs;
    std::vector<BoundaryVertex> vertices;
};

BoundaryVertex VertexAt(const TAcadPoint& p, double bulge) {
    return {{static_cast<double>(p.x), static_cast<double>(p.y)}, bulge};
}

PlainLine BuildPlainLine(std::span<const TLineEnt> chain, double d) {
    PlainLine line;
    const std::size_t n = chain.size();
    line.offsets.reserve(n + 1);
    for (const TLineEnt& s : chain) {
        // Right-hand side of the segment: the outside, since the traced chain runs counter-clockwise.
        const double a = static_cast<double>(LineAngle(s.ed, s.st) + kPiL / 2);
        TLineEnt o;
        o.st = PolarPoint(s.st, d, a);
        o.ed = PolarPoint(s.ed, d, a);
        line.offsets.push_back(o);
    }
    line.offsets.push_back(line.offsets.front());

    for (std::size_t k = 0; k < n; ++k) {
        TLineEnt& cur = line.offsets[k];
        TLineEnt& next = line.offsets[k + 1];
        TAcadPoint x;
        if (SegmentIntersection(cur.st, cur.ed, next.st, next.ed, true, x)) {
            cur.ed = x;
            next.st = x;
            cur.id = 0;
        } else {
            TArcEnt arc;
            arc.center = chain[k].ed;
            arc.hankei = d;
            arc.stdeg = static_cast<double>(LineAngle(arc.center, cur.ed) * kRadToDeg);
            arc.eddeg = static_cast<double>(LineAngle(arc.center, next.st) * kRadToDeg);
            line.arcs.push_back(arc);
            cur.id = static_cast<int>(line.arcs.size());
        }
    }

    for (std::size_t k = 0; k < n; ++k) {
        const TLineEnt& o = line.offsets[k];
        if (o.id == 0) {
            line.vertices.push_back(VertexAt(o.ed, 0));
            continue;
        }
        const double s = SweepDegrees(line.arcs[static_cast<std::size_t>(o.id - 1)]);
        line.vertices.push_back(VertexAt(o.ed, std::tan(s * kDegToRad / 4)));
        line.vertices.push_back(VertexAt(line.offsets[k + 1].st, 0));
    }
    return line;
}

// ---------------------------------------------------------------------------------------------
// Plane geometry of the raw line's pieces, in extended precision.

using V2 = PlanVecL;
// Lengths by hypot, which stays exact where the squares of large coordinates would round.
long double Norm(V2 a) {
    return std::hypot(a.x, a.y);
}
V2 Plan(const TAcadPoint& p) {
    return PlanOf<long double>(p);
}

// One element of the raw line: the offset of an outline segment, the arc at a convex corner, or a
// connector across a concave corner whose offsets miss each other. A connector joins two points at
// distance d from the same site corner by a chord, so it lies closer than d to the site except at
// its ends and is never part of the final line.
struct Element {
    bool isArc = false;
    bool connector = false;
    V2 a, b;    // start and end
    V2 dir;     // offsets: direction of their outline segment
    V2 centre;  // arcs: the site corner
    long double radius = 0;
    long double start = 0;  // arcs: angle of a, radians
    long double sweep = 0;  // arcs: counter-clockwise sweep from a to b, radians
    double bulge = 0;       // arcs: bulge of the whole arc
    int rank = 0;           // 2k: offset of outline segment k; 2k + 1: the corner after it

    // Parameters run over [0, End()]: the fraction of a straight element, the angle of an arc.
    long double End() const { return isArc ? sweep : 1; }
    long double Length() const { return isArc ? sweep * radius : Norm(b - a); }
    V2 At(long double t) const {
        if (!isArc) return a + (b - a) * t;
        const long double w = start + t;
        return {centre.x + radius * std::cos(w), centre.y + radius * std::sin(w)};
    }
    V2 Tangent(long double t) const {
        if (!isArc) return (b - a) * (1 / Norm(b - a));
        const long double w = start + t;
        return {-std::sin(w), std::cos(w)};
    }
    // Signed curvature, positive to the left.
    long double Curvature() const { return isArc ? 1 / radius : 0; }
};

// The parameter of p on the element when p lies within the join tolerance of it.
std::optional<long double> ParamOn(const Element& e, V2 p) {
    if (!e.isArc) {
        const V2 d = e.b - e.a;
        const long double len = Norm(d);
        if (std::fabs(Cross(d, p - e.a)) / len > kJoinTol) return std::nullopt;
        const long double t = Dot(p - e.a, d) / (len * len);
        if (t < -kJoinTol / len || t > 1 + kJoinTol / len) return std::nullopt;
        return std::clamp(t, 0.0L, 1.0L);
    }
    if (std::fabs(Norm(p - e.centre) - e.radius) > kJoinTol) return std::nullopt;
    long double t = std::atan2(p.y - e.centre.y, p.x - e.centre.x) - e.start;
    while (t < 0) t += kTwoPi;
    while (t >= kTwoPi) t -= kTwoPi;
    if (t <= e.sweep) return t;
    const long double slack = kJoinTol / e.radius;
    if (t - e.sweep <= slack) return e.sweep;
    if (kTwoPi - t <= slack) return 0.0L;
    return std::nullopt;
}

// Candidate meeting points of the curves carrying two elements (ends of both where they overlap).
std::vector<V2> LineLine(const Element& e, const Element& f) {
    const V2 d1 = e.b - e.a;
    const V2 d2 = f.b - f.a;
    const long double den = Cross(d1, d2);
    if (std::fabs(den) > kParallelSine * Norm(d1) * Norm(d2))
        return {e.a + d1 * (Cross(f.a - e.a, d2) / den)};
    if (std::fabs(Cross(d1, f.a - e.a)) / Norm(d1) > kJoinTol) return {};
    return {e.a, e.b, f.a, f.b};
}

std::vector<V2> LineArc(const Element& line, const Element& arc) {
    const V2 d = (line.b - line.a) * (1 / Norm(line.b - line.a));
    const V2 foot = line.a - d * Dot(line.a - arc.centre, d);
    const long double h = Norm(foot - arc.centre);
    if (h > arc.radius + kJoinTol) return {};
    if (h >= arc.radius) return {foot};
    const long double q = std::sqrt((arc.radius - h) * (arc.radius + h));
    return {foot + d * q, foot - d * q};
}

std::vector<V2> ArcArc(const Element& e, const Element& f) {
    const V2 c = f.centre - e.centre;
    const long double dist = Norm(c);
    if (dist <= kJoinTol) {
        if (std::fabs(e.radius - f.radius) > kJoinTol) return {};
        return {e.a, e.b, f.a, f.b};
    }
    if (dist > e.radius + f.radius + kJoinTol || dist < std::fabs(e.radius - f.radius) - kJoinTol) return {};
    const V2 u = c * (1 / dist);
    const long double along = (e.radius * e.radius - f.radius * f.radius + dist * dist) / (2 * dist);
    const long double h2 = e.radius * e.radius - along * along;
    const long double h = h2 > 0 ? std::sqrt(h2) : 0;
    const V2 base = e.centre + u * along;
    const V2 perp{-u.y, u.x};
    return {base + perp * h, base - perp * h};
}

struct Meeting {
    V2 p;
    long double te = 0;
    long double tf = 0;
};

// Points where two elements meet, with their parameters on both.
std::vector<Meeting> Meetings(const Element& e, const Element& f) {
    std::vector<V2> candidates;
    if (!e.isArc && !f.isArc)
        candidates = LineLine(e, f);
    else if (!e.isArc)
        candidates = LineArc(e, f);
    else if (!f.isArc)
        candidates = LineArc(f, e);
    else
        candidates = ArcArc(e, f);
    std::vector<Meeting> out;
    for (const V2& p : candidates) {
        const auto te = ParamOn(e, p);
        const auto tf = ParamOn(f, p);
        if (te && tf) out.push_back({p, *te, *tf});
    }
    return out;
}

// Plan extent of an element, widened by the join tolerance.
struct Box {
    long double x0, y0, x1, y1;
    bool Overlaps(const Box& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
};

Box BoxOf(const Element& e) {
    Box b{std::min(e.a.x, e.b.x), std::min(e.a.y, e.b.y), std::max(e.a.x, e.b.x), std::max(e.a.y, e.b.y)};
    if (e.isArc) {
        // The arc reaches further where it passes due east, north, west or south of its centre.
        for (int k = 0; k < 4; ++k) {
            long double w = k * kPiL / 2 - e.start;
            while (w < 0) w += kTwoPi;
            if (w > e.sweep) continue;
            const V2 p = e.At(w);
            b = {std::min(b.x0, p.x), std::min(b.y0, p.y), std::max(b.x1, p.x), std::max(b.y1, p.y)};
        }
    }
    return {b.x0 - kJoinTol, b.y0 - kJoinTol, b.x1 + kJoinTol, b.y1 + kJoinTol};
}

// ---------------------------------------------------------------------------------------------
// The raw line as a loop of elements.

struct RawLine {
    std::vector<Element> elements;  // in walking order: offset 0, corner 0, offset 1, ...
    std::vector<int> loop;          // the elements longer than a point, in walking order
    bool connectors = false;        // a concave corner had to be bridged
};

RawLine BuildRawLine(const PlainLine& plain, std::span<const TLineEnt> chain) {
    RawLine raw;
    const std::size_t n = chain.size();
    for (std::size_t k = 0; k < n; ++k) {
        const TLineEnt& o = plain.offsets[k];
        Element line;
        // The first offset starts where the closing corner left its copy.
        line.a = Plan(k == 0 ? plain.offsets[n].st : o.st);
        line.b = Plan(o.ed);
        line.dir = Plan(chain[k].ed) - Plan(chain[k].st);
        line.rank = static_cast<int>(2 * k);
        raw.elements.push_back(line);
        if (o.id == 0) continue;  // cut: the next offset starts where this one ends

        const TArcEnt& arc = plain.arcs[static_cast<std::size_t>(o.id - 1)];
        Element joint;
        joint.a = Plan(o.ed);
        joint.b = Plan(plain.offsets[k + 1].st);
        joint.rank = static_cast<int>(2 * k + 1);
        const double s = SweepDegrees(arc);
        // A convex corner turns by less than a half turn. A larger sweep comes from a concave
        // corner whose offsets miss each other (or a straight one rounded the wrong way), where
        // the arc would loop almost all the way round the corner: bridge it instead.
        if (s > 180) {
            joint.connector = true;
            raw.connectors = true;
        } else {
            joint.isArc = true;
            joint.centre = Plan(arc.center);
            joint.radius = arc.hankei;
            joint.start = arc.stdeg * kDegToRad;
            joint.sweep = s * kDegToRad;
            joint.bulge = std::tan(s * kDegToRad / 4);
        }
        raw.elements.push_back(joint);
    }
    for (std::size_t i = 0; i < raw.elements.size(); ++i)
        if (raw.elements[i].Length() >= kJoinTol) raw.loop.push_back(static_cast<int>(i));
    return raw;
}

// Positions i < j of the loop that follow each other (the loop closes on itself).
bool Neighbours(std::size_t i, std::size_t j, std::size_t size) {
    return j == i + 1 || (i == 0 && j + 1 == size);
}

// ---------------------------------------------------------------------------------------------
// The pairs of the loop's elements that may meet.

// Margin of filing beyond the join tolerance within which two elements meet: far wider than the
// rounding of the grid's double-precision cell numbers, even at plane-rectangular coordinates.
constexpr long double kFileMargin = 1.0L;
// Longest sweep (radians) of the chords an arc is filed by; each chord is widened by its sagitta.
constexpr long double kFileChordSweep = kPiL / 8;
// The grid gets at most this many cells per element.
constexpr long double kCellsPerElement = 16;

// A straight stretch under which an element is filed, widened by margin: every point within the join
// tolerance of the element lies within margin of one of its stretches.
struct FiledStretch {
    TAcadPoint a, b;
    long double margin = 0;
};

std::vector<FiledStretch> StretchesOf(const Element& e) {
    auto point = [](V2 p) { return MakeAcadPoint(p.x, p.y, 0); };
    if (!e.isArc) return {{point(e.a), point(e.b), kFileMargin}};
    const long double pieces = std::max(1.0L, std::ceil(e.sweep / kFileChordSweep));
    const long double step = e.sweep / pieces;
    // A sub-arc of sweep s lies within r (1 − cos(s / 2)) ≤ r s² / 8 of its chord.
    const long double margin = e.radius * step * step / 8 + kFileMargin;
    std::vector<FiledStretch> out;
    for (int k = 0; k < static_cast<int>(pieces); ++k)
        out.push_back({point(e.At(k * step)), point(e.At((k + 1) * step)), margin});
    return out;
}

// Calls visit(i, j) for the positions i < j of the loop that are not neighbours and whose boxes
// overlap, as far as they can meet at all, in ascending order of i and then j: the order in which
// going through every pair meets them, and so the order in which their meetings become nodes. A
// pair whose elements come nowhere near each other within the join tolerance is left out, as
// Meetings would find nothing for it. visit returns false to end the search.
template <class Visit>
void ForEachNearPair(const RawLine& raw, Visit visit) {
    const std::size_t m = raw.loop.size();
    std::vector<Box> boxes;
    std::vector<std::vector<FiledStretch>> stretches;
    std::vector<TLineEnt> extent;  // every stretch, for the grid's box and cell size
    long double length = 0;
    long double widest = 0;
    for (int i : raw.loop) {
        const Element& e = raw.elements[static_cast<std::size_t>(i)];
        boxes.push_back(BoxOf(e));
        stretches.push_back(StretchesOf(e));
        for (const FiledStretch& f : stretches.back()) {
            TLineEnt s;
            s.st = f.a;
            s.ed = f.b;
            extent.push_back(s);
            length += Distance2D(f.a, f.b);
            widest = std::max(widest, f.margin);
        }
    }
    // Cells about twice as long as the average stretch, but not so small that they outnumber the
    // elements many times over.
    const long double cell = std::max(2 * length / static_cast<long double>(extent.size()),
                                      PlanGrid::CellFor(extent, kFileMargin) / std::sqrt(kCellsPerElement));
    PlanGrid grid(cell, extent, widest);
    for (std::size_t i = 0; i < m; ++i)
        for (const FiledStretch& f : stretches[i])
            grid.AddSegment(static_cast<std::uint32_t>(i), f.a, f.b, f.margin);

    PlanGrid::Search search;
    std::vector<std::size_t> seen(m, m);  // per position: the i whose candidates last took it
    std::vector<std::size_t> near;
    for (std::size_t i = 0; i < m; ++i) {
        near.clear();
        for (const FiledStretch& f : stretches[i]) {
            for (std::uint32_t j : grid.NearSegment(search, f.a, f.b, f.margin, false)) {
                if (j <= i || seen[j] == i) continue;
                seen[j] = i;
                near.push_back(j);
            }
        }
        std::sort(near.begin(), near.end());
        for (std::size_t j : near) {
            if (Neighbours(i, j, m)) continue;  // they meet only at their shared end
            if (!boxes[i].Overlaps(boxes[j])) continue;
            if (!visit(i, j)) return;
        }
    }
}

// The raw line runs once round without touching itself and no offset runs backwards.
bool IsSimpleLoop(const RawLine& raw) {
    const std::size_t m = raw.loop.size();
    if (m < 3) return false;
    for (int i : raw.loop) {
        const Element& e = raw.elements[static_cast<std::size_t>(i)];
        if (!e.isArc && !e.connector && Dot(e.b - e.a, e.dir) < 0) return false;
    }
    bool touches = false;
    ForEachNearPair(raw, [&](std::size_t i, std::size_t j) {
        touches = !Meetings(raw.elements[static_cast<std::size_t>(raw.loop[i])],
                            raw.elements[static_cast<std::size_t>(raw.loop[j])])
                       .empty();
        return !touches;
    });
    return !touches;
}

// ---------------------------------------------------------------------------------------------
// The outer boundary of the raw line.
//
// Every point at distance d from the site on the boundary of the swept area lies on an offset
// (outside the parts cut away at crossing corners, which come closer than d to the next segment)
// or on a convex corner's arc; everything else of the raw line lies within the swept area. So the
// outer boundary of the raw line, cut into pieces at all meetings of its elements, is the outer
// boundary of the swept area, and it runs forward along its elements. It is walked from its
// lowest leftmost point, at every joint taking the piece that turns furthest to the right.

// A stretch of one element, from parameter t0 to t1.
struct Run {
    int element = 0;
    long double t0 = 0;
    long double t1 = 0;
    int seq = 0;     // order along its element of the first piece of the stretch
    int seqEnd = 0;  // and of its last piece
    V2 start;
    int n0 = 0;
    int n1 = 0;
};

// Side of the square cells in which nodes are filed, far larger than the join tolerance.
constexpr long double kNodeCell = 1.0L;

struct Arrangement {
    std::vector<V2> nodes;
    std::vector<Run> pieces;
    std::vector<std::vector<int>> leaving;  // pieces by their start node
    std::unordered_map<std::uint64_t, std::vector<int>> cells;

    static std::uint64_t CellKey(long long ix, long long iy) {
        return static_cast<std::uint64_t>(ix) * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint64_t>(iy);
    }

    // The first node within the join tolerance of p, or a new one.
    int NodeAt(V2 p) {
        auto cellOf = [](long double v) { return CheckedFloor(static_cast<double>(v / kNodeCell)); };
        // Only the cells within the join tolerance of p (taken twice, for the rounding of the
        // distance) can hold a node that close: usually p's own.
        const long double reach = 2 * kJoinTol;
        int found = -1;
        for (long long cx = cellOf(p.x - reach); cx <= cellOf(p.x + reach); ++cx) {
            for (long long cy = cellOf(p.y - reach); cy <= cellOf(p.y + reach); ++cy) {
                const auto it = cells.find(CellKey(cx, cy));
                if (it == cells.end()) continue;
                for (int n : it->second)
                    if ((found < 0 || n < found) && Norm(nodes[static_cast<std::size_t>(n)] - p) < kJoinTol)
                        found = n;
            }
        }
        if (found >= 0) return found;
        nodes.push_back(p);
        cells[CellKey(cellOf(p.x), cellOf(p.y))].push_back(static_cast<int>(nodes.size() - 1));
        return static_cast<int>(nodes.size() - 1);
    }
};

struct Hit {
    long double t = 0;
    int order = 0;  // -1 the element's start, 1 its end, 0 a meeting: start first, end last on ties
    int node = 0;
};

Arrangement Arrange(const RawLine& raw) {
    Arrangement g;
    const std::size_t m = raw.loop.size();
    std::vector<std::vector<Hit>> hits(m);
    // Element ends first, so that the nodes keep their exact coordinates.
    for (std::size_t i = 0; i < m; ++i) {
        const Element& e = raw.elements[static_cast<std::size_t>(raw.loop[i])];
        hits[i].push_back({0, -1, g.NodeAt(e.a)});
        hits[i].push_back({e.End(), 1, g.NodeAt(e.b)});
    }
    ForEachNearPair(raw, [&](std::size_t i, std::size_t j) {
        const auto meetings = Meetings(raw.elements[static_cast<std::size_t>(raw.loop[i])],
                                       raw.elements[static_cast<std::size_t>(raw.loop[j])]);
        for (const Meeting& x : meetings) {
            const int node = g.NodeAt(x.p);
            hits[i].push_back({x.te, 0, node});
            hits[j].push_back({x.tf, 0, node});
        }
        return true;
    });
    for (std::size_t i = 0; i < m; ++i) {
        std::vector<Hit>& h = hits[i];
        std::sort(h.begin(), h.end(), [](const Hit& p, const Hit& q) {
            if (p.t != q.t) return p.t < q.t;
            return p.order < q.order;
        });
        std::vector<Hit> kept;
        for (const Hit& x : h)
            if (kept.empty() || kept.back().node != x.node) kept.push_back(x);
        for (std::size_t k = 0; k + 1 < kept.size(); ++k) {
            Run r;
            r.element = raw.loop[i];
            r.t0 = kept[k].t;
            r.t1 = kept[k + 1].t;
            r.seq = static_cast<int>(k);
            r.seqEnd = r.seq;
            r.n0 = kept[k].node;
            r.n1 = kept[k + 1].node;
            r.start = g.nodes[static_cast<std::size_t>(r.n0)];
            g.pieces.push_back(r);
        }
    }
    g.leaving.resize(g.nodes.size());
    for (std::size_t p = 0; p < g.pieces.size(); ++p)
        g.leaving[static_cast<std::size_t>(g.pieces[p].n0)].push_back(static_cast<int>(p));
    return g;
}

// Of the pieces leaving a joint, the one turning furthest to the right from the way back: the
// smallest counter-clockwise angle from back. A piece leaving within the tie angle of straight back
// (where the line folds back on itself in a cusp) counts as angle 0 on either side; as every piece
// runs straight or bends to the left, the straight one is the furthest right among equal angles.
int TurnRightmost(const RawLine& raw, const Arrangement& g, const std::vector<int>& leaving, V2 back) {
    int best = -1;
    long double bestAngle = 0;
    long double bestCurvature = 0;
    for (int p : leaving) {
        const Run& r = g.pieces[static_cast<std::size_t>(p)];
        const Element& e = raw.elements[static_cast<std::size_t>(r.element)];
        const V2 t = e.Tangent(r.t0);
        long double angle = std::atan2(Cross(back, t), Dot(back, t));
        if (angle < 0) angle += kTwoPi;
        if (angle > kTwoPi - kTangentTie) angle -= kTwoPi;
        const long double curvature = e.Curvature();
        const bool tie = std::fabs(angle - bestAngle) <= kTangentTie;
        if (best < 0 || (!tie && angle < bestAngle) || (tie && curvature < bestCurvature)) {
            best = p;
            bestAngle = angle;
            bestCurvature = curvature;
        }
    }
    return best;
}

// The first piece of the walk: the one through the lowest point of the leftmost points.
int StartPiece(const RawLine& raw, const Arrangement& g) {
    struct Candidate {
        V2 p;
        int piece = -1;  // an arc piece whose leftmost point lies inside it, else -1 (a node)
        int node = -1;
    };
    std::optional<Candidate> best;
    auto consider = [&](const Candidate& c) {
        if (!best || c.p.x < best->p.x - kJoinTol ||
            (std::fabs(c.p.x - best->p.x) <= kJoinTol && c.p.y < best->p.y))
            best = c;
    };
    for (std::size_t p = 0; p < g.pieces.size(); ++p) {
        const Run& r = g.pieces[p];
        consider({g.nodes[static_cast<std::size_t>(r.n0)], -1, r.n0});
        const Element& e = raw.elements[static_cast<std::size_t>(r.element)];
        if (!e.isArc) continue;
        // The arc's leftmost point is at angle pi.
        long double w = kPiL - e.start;
        while (w < 0) w += kTwoPi;
        const long double slack = kJoinTol / e.radius;
        if (w > r.t0 + slack && w < r.t1 - slack) consider({e.At(w), static_cast<int>(p), -1});
    }
    if (!best) return -1;
    if (best->piece >= 0) return best->piece;
    return TurnRightmost(raw, g, g.leaving[static_cast<std::size_t>(best->node)], {0, -1});
}

// The outer boundary as runs of whole stretches of elements, in walking order.
std::optional<std::vector<Run>> OuterBoundary(const RawLine& raw) {
    const Arrangement g = Arrange(raw);
    const int first = StartPiece(raw, g);
    if (first < 0) return std::nullopt;
    std::vector<Run> walk;
    std::vector<bool> used(g.pieces.size(), false);
    int cur = first;
    while (true) {
        if (used[static_cast<std::size_t>(cur)]) return std::nullopt;  // a loop that misses the start
        used[static_cast<std::size_t>(cur)] = true;
        const Run& r = g.pieces[static_cast<std::size_t>(cur)];
        walk.push_back(r);
        const Element& e = raw.elements[static_cast<std::size_t>(r.element)];
        const V2 tangent = e.Tangent(r.t1);
        cur = TurnRightmost(raw, g, g.leaving[static_cast<std::size_t>(r.n1)], {-tangent.x, -tangent.y});
        if (cur < 0) return std::nullopt;
        if (cur == first) break;
    }

    // Join the pieces of one element that the walk followed one after another.
    std::vector<Run> runs;
    for (const Run& r : walk) {
        if (!runs.empty() && runs.back().element == r.element && runs.back().seqEnd + 1 == r.seq) {
            runs.back().t1 = r.t1;
            runs.back().seqEnd = r.seq;
            runs.back().n1 = r.n1;
        } else {
            runs.push_back(r);
        }
    }
    if (runs.size() > 1 && runs.back().element == runs.front().element &&
        runs.back().seqEnd + 1 == runs.front().seq) {
        runs.front().t0 = runs.back().t0;
        runs.front().seq = runs.back().seq;
        runs.front().n0 = runs.back().n0;
        runs.front().start = runs.back().start;
        runs.pop_back();
    }
    if (runs.size() < 2) return std::nullopt;
    return runs;
}

// The raw line's elements whole, as a last resort when the walk does not close.
std::vector<Run> WholeElements(const RawLine& raw) {
    std::vector<Run> runs;
    for (int i : raw.loop) {
        const Element& e = raw.elements[static_cast<std::size_t>(i)];
        Run r;
        r.element = i;
        r.t1 = e.End();
        r.start = e.a;
        runs.push_back(r);
    }
    return runs;
}

// Polyline vertices of the runs: each run gives its start point and, for an arc, its bulge. The
// run of the lowest-ranked element (the first offset when anything of it is left, its last stretch)
// comes last, so that the closing segment runs along it as in the plain line.
std::vector<BoundaryVertex> VerticesOf(const RawLine& raw, const std::vector<Run>& runs) {
    std::size_t last = 0;
    for (std::size_t i = 1; i < runs.size(); ++i) {
        const int rank = raw.elements[static_cast<std::size_t>(runs[i].element)].rank;
        const int bestRank = raw.elements[static_cast<std::size_t>(runs[last].element)].rank;
        if (rank < bestRank || (rank == bestRank && runs[i].t1 > runs[last].t1)) last = i;
    }
    std::vector<BoundaryVertex> vertices;
    for (std::size_t k = 1; k <= runs.size(); ++k) {
        const Run& r = runs[(last + k) % runs.size()];
        const Element& e = raw.elements[static_cast<std::size_t>(r.element)];
        double bulge = 0;
        if (e.isArc)
            bulge = r.t0 == 0 && r.t1 == e.sweep ? e.bulge : static_cast<double>(std::tan((r.t1 - r.t0) / 4));
        vertices.push_back({PlanOf<double>(r.start), bulge});
    }
    return vertices;
}

}  // namespace

BoundaryOffset OffsetOutline(std::span<const TLineEnt> chain, double distanceMm) {
    const double d = distanceMm;
    BoundaryOffset out;
    out.distance = d;
    if (chain.size() < 3) return out;
    PlainLine plain = BuildPlainLine(chain, d);
    const RawLine raw = BuildRawLine(plain, chain);
    if (!raw.connectors && IsSimpleLoop(raw)) {
        out.vertices = std::move(plain.vertices);
        return out;
    }
    const auto runs = OuterBoundary(raw);
    out.vertices = VerticesOf(raw, runs ? *runs : WholeElements(raw));
    return out;
}

BoundaryBuild MakeKyoukaisen(std::vector<TLineEnt> siteSegs) {
    BoundaryBuild build;
    if (siteSegs.size() <= 2) return build;
    // Whatever the traced outline does not enclose belongs to further figures, which get no lines.
    SiteOutline site = TraceSiteOutline(std::move(siteSegs));
    if (!site.traced) return build;
    build.traced = true;
    build.outline = std::move(site.outline);
    build.otherFiguresIgnored = site.otherFiguresLeft;
    for (int i = 1; i <= 2; ++i) build.offsets.push_back(OffsetOutline(build.outline, i * kBoundaryStepMm));
    return build;
}

BoundaryResult ComputeBoundary(const BoundaryInput& input, RunControl& run) {
    BoundaryResult result;
    if (input.siteSegs.size() <= 2) return result;
    run.BeginPhase("site outline", 1);
    result.build = MakeKyoukaisen(input.siteSegs);
    run.Advance();
    if (!result.build.traced) result.Refuse(Refusal{kBoundaryFailedMessage});
    return result;
}

}  // namespace umbrant
