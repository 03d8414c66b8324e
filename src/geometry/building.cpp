// Conversions from raw CAD entities to the edges of the building model.
#include "geometry/building.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <unordered_map>

namespace umbrant {

namespace {
// Two chord points closer than this in x, y and z are the same point.
constexpr long double kSamePoint = 1e-5L;

TLineEnt Edge(const TAcadPoint& st, const TAcadPoint& ed, const TAcadPoint& normal) {
    TLineEnt e;
    e.st = st;
    e.ed = ed;
    e.code210 = normal;
    return e;
}

TAcadPoint Up(const TAcadPoint& p, long double dz) {
    return MakeAcadPoint(p.x, p.y, p.z + dz);
}

// The point at angle a (radians) on an arc or circle: entity arcs and circles in the plane of
// their normal around a world centre, polyline arcs in the plane of their centre.
TAcadPoint ArcPoint(const TAcadPoint& centre, double radius, long double a, const TAcadPoint& normal,
                    bool planePlacement) {
    // These points stay in the polyline's own coordinates until PlaceInWorld turns them together
    // with their sides.
    if (planePlacement) return PolarPoint(centre, radius, static_cast<double>(a));
    return AddPoints(centre, OcsToWcs(MakeAcadPoint(radius * std::cos(a), radius * std::sin(a), 0), normal));
}
// Polylines keep their vertices (and their bulge arcs) in their own coordinate system; the edges
// made from them are worked out there and then placed in the world by the polyline's normal. A
// polyline whose normal points up needs no placing.
bool NeedsPlacing(const TAcadPoint& normal) {
    // An exact comparison: a normal even slightly off vertical, or not of unit length, goes
    // through OcsToWcs.
    return !(normal.x == 0 && normal.y == 0 && normal.z == 1);
}

// Turns the edges from index `from` to the end. Each group must pass through here once, after its
// sides are built, because a second pass would turn the points again.
void PlaceInWorld(std::vector<TLineEnt>& segs, std::size_t from, const TAcadPoint& normal) {
    if (!NeedsPlacing(normal)) return;
    for (std::size_t k = from; k < segs.size(); ++k) {
        segs[k].st = OcsToWcs(segs[k].st, normal);
        segs[k].ed = OcsToWcs(segs[k].ed, normal);
    }
}
}  // namespace

void ExtrudeLines(std::vector<TLineEnt>& workSegs) {
    const TAcadPoint up{0, 0, 1};
    // The count is fixed before edges are appended, so the loop does not visit its own output.
    const std::size_t n = workSegs.size();
    const auto thick =
        std::count_if(workSegs.begin(), workSegs.end(), [](const TLineEnt& s) { return s.atumi != 0; });
    workSegs.reserve(n + 3 * static_cast<std::size_t>(thick));
    for (std::size_t i = 0; i < n; ++i) {
        const double t = workSegs[i].atumi;
        if (t == 0) continue;
        // The lift follows the line's normal, so a tilted line gives leaning sides and a negative
        // thickness goes the other way. A thick line ends up as four edges: itself, its top and
        // two uprights.
        const TAcadPoint lift = ScalePoint(workSegs[i].code210, t);
        const TAcadPoint st = workSegs[i].st;
        const TAcadPoint ed = workSegs[i].ed;
        const TAcadPoint topSt = AddPoints(st, lift);
        const TAcadPoint topEd = AddPoints(ed, lift);
        workSegs.push_back(Edge(topSt, topEd, up));
        workSegs.push_back(Edge(st, topSt, up));
        workSegs.push_back(Edge(ed, topEd, up));
        // With the thickness taken out, another pass over the same list does not extrude this line
        // again.
        workSegs[i].atumi = 0;
        workSegs[i].code210 = up;
    }
}

void PolylinesToLines(acq::RawEntities& raw, std::vector<TLineEnt>& workSegs) {
    // The vertices of each handle in their order, found once for all headers.
    std::unordered_map<std::string, std::vector<std::size_t>> byHandle;
    // Indices are appended in reading order, which keeps the vertices of each handle in sequence.
    for (std::size_t i = 0; i < raw.vertices.size(); ++i) byHandle[raw.vertices[i].hand].push_back(i);
    for (const acq::TLwpEnt& header : raw.polylines) {
        std::vector<acq::TLwpEle> verts;
        if (const auto found = byHandle.find(header.hand); found != byHandle.end()) {
            verts.reserve(found->second.size() + 1);
            for (std::size_t i : found->second) verts.push_back(raw.vertices[i]);
        }
        if (verts.empty()) continue;
        // Bit 1 of code 70 marks a closed polyline. Repeating the first vertex lets the loop below
        // form the closing segment with the last vertex's bulge: four vertices become five entries
        // and four segments.
        if (header.code70 & 1) verts.push_back(verts.front());

        std::vector<TLineEnt> straight;
        for (std::size_t k = 0; k + 1 < verts.size(); ++k) {
            const TAcadPoint& p1 = verts[k].code10;
            const TAcadPoint& p2 = verts[k + 1].code10;
            // The bulge belongs to the vertex where the segment starts. Taking exact zeros as
            // straight also keeps them away from the division in BulgeArc.
            if (verts[k].code42 == 0) {
                straight.push_back(Edge(p1, p2, header.code210));
                continue;
            }
            acq::TArcEnt arc;
            long double radius = 0, start = 0, end = 0;
            BulgeArc(p1, p2, verts[k].code42, arc.center, radius, start, end);
            arc.hankei = static_cast<double>(radius);
            // Converted to degrees because ArcsToLines reads the angles of all arcs in degrees.
            arc.stdeg = static_cast<double>(start * kRadToDeg);
            arc.eddeg = static_cast<double>(end * kRadToDeg);
            arc.atumi = header.atumi;
            arc.code210 = header.code210;
            // Tells ArcsToLines that the centre is in the polyline's coordinates, so the chords
            // still need placing.
            arc.fromPolyline = true;
            raw.arcs.push_back(arc);
        }
        // Marks where this polyline's edges begin, so that PlaceInWorld leaves the earlier ones
        // alone.
        const std::size_t first = workSegs.size();
        workSegs.insert(workSegs.end(), straight.begin(), straight.end());
        if (header.atumi != 0) {
            // Each segment brings its own two uprights, so neighbouring segments repeat the one
            // they share: two straight segments give two base edges, two top edges and four
            // uprights.
            for (const TLineEnt& e : straight) {
                const TAcadPoint topSt = Up(e.st, header.atumi);
                const TAcadPoint topEd = Up(e.ed, header.atumi);
                workSegs.push_back(Edge(topSt, topEd, header.code210));
                workSegs.push_back(Edge(e.st, topSt, header.code210));
                workSegs.push_back(Edge(e.ed, topEd, header.code210));
            }
        }
        // Placed after the sides are built, so a thickness added along the local z ends up along
        // the polyline's normal.
        PlaceInWorld(workSegs, first, header.code210);
    }
}

void ArcsToLines(const acq::RawEntities& raw, std::vector<TLineEnt>& workSegs, double stepDeg) {
    const long double step = stepDeg * kDegToRadL;
    for (const acq::TArcEnt& arc : raw.arcs) {
        const long double a0 = arc.stdeg * kDegToRadL;
        long double a1 = arc.eddeg * kDegToRadL;
        // An arc across angle 0 has its end below its start. From 350 to 25 degrees the end
        // becomes 385, the span 35 and n 3, giving points at 350, 360, 370 and 380 and a last
        // chord of 5 degrees.
        if (a1 < a0) a1 += 2 * kPiL;
        const long long n = static_cast<long long>(std::trunc((a1 - a0) / step));
        const bool plane = arc.fromPolyline;
        std::vector<TAcadPoint> pts;
        pts.push_back(ArcPoint(arc.center, arc.hankei, a0, arc.code210, plane));
        for (long long k = 1; k <= n; ++k)
            pts.push_back(
                ArcPoint(arc.center, arc.hankei, (arc.stdeg + k * stepDeg) * kDegToRadL, arc.code210, plane));
        // The end point is added on its own, so the chords reach the end of the arc even when the
        // span is no multiple of the step.
        pts.push_back(ArcPoint(arc.center, arc.hankei, arc.eddeg * kDegToRadL, arc.code210, plane));

        const std::size_t first = workSegs.size();
        for (std::size_t k = 0; k + 1 < pts.size(); ++k)
            workSegs.push_back(Edge(pts[k], pts[k + 1], arc.code210));
        if (arc.atumi == 0) {
            if (plane) PlaceInWorld(workSegs, first, arc.code210);
            continue;
        }
        // Polyline arcs rise in z like their straight edges; entity arcs along their normal.
        const TAcadPoint lift = plane ? MakeAcadPoint(0, 0, arc.atumi) : ScalePoint(arc.code210, arc.atumi);
        // Fixes the range of base chords, since the top edges and uprights go into the same
        // vector.
        const std::size_t last = workSegs.size();
        for (std::size_t k = first; k < last; ++k) {
            // A copy, because push_back may reallocate the vector and leave a reference into it
            // dangling.
            const TLineEnt c = workSegs[k];
            workSegs.push_back(Edge(AddPoints(c.st, lift), AddPoints(c.ed, lift), arc.code210));
        }
        // One upright at the start of each chord, and one more below for the end of the last, so
        // the uprights inside the arc are not doubled.
        for (std::size_t k = first; k < last; ++k) {
            const TAcadPoint st = workSegs[k].st;
            workSegs.push_back(Edge(st, AddPoints(st, lift), arc.code210));
        }
        const TAcadPoint end = workSegs[last - 1].ed;
        workSegs.push_back(Edge(end, AddPoints(end, lift), arc.code210));
        if (plane) PlaceInWorld(workSegs, first, arc.code210);
    }
}

void CirclesToLines(const acq::RawEntities& raw, std::vector<TLineEnt>& workSegs, bool sides,
                    double stepDeg) {
    const long double step = stepDeg * kDegToRadL;
    for (const acq::TCircleEnt& c : raw.circles) {
        // A full ring from 0 degrees: 36 vertices for 10-degree steps. (Leaving out the vertex at 0
        // degrees, as the ring once did, makes a thick circle's shadow up to 0.7 % too small.)
        const long long n = static_cast<long long>(std::trunc(2 * kPiL / step - 0.5L));
        // n is the index of the last vertex, so this demands at least three. For 10-degree steps
        // 36 - 0.5 is cut to 35; the half step keeps rounding from adding a vertex at 360 degrees
        // on top of the one at 0.
        if (n < 2) continue;
        // z is a height in the circle's own coordinates, so OcsToWcs carries the top ring along
        // the normal.
        auto ring = [&](long double z) {
            std::vector<TAcadPoint> v;
            for (long long k = 0; k <= n; ++k) {
                const long double a = k * step;
                v.push_back(AddPoints(
                    c.center,
                    OcsToWcs(MakeAcadPoint(c.hankei * std::cos(a), c.hankei * std::sin(a), z), c.code210)));
            }
            return v;
        };
        auto chords = [&](const std::vector<TAcadPoint>& v) {
            // The modulo joins the last vertex to the first.
            for (std::size_t k = 0; k < v.size(); ++k)
                workSegs.push_back(Edge(v[k], v[(k + 1) % v.size()], c.code210));
        };
        const std::vector<TAcadPoint> base = ring(0);
        chords(base);
        if (!sides || c.atumi == 0) continue;
        const std::vector<TAcadPoint> top = ring(c.atumi);
        chords(top);
        // Both rings start at the same angle and use the same step, so equal indices lie above
        // each other. With 36 vertices a thick circle gives 108 edges.
        for (std::size_t k = 0; k < base.size(); ++k) workSegs.push_back(Edge(base[k], top[k], c.code210));
    }
}

void EllipsesToLines(const acq::RawEntities& raw, std::vector<TLineEnt>& workSegs, double stepDeg) {
    const TAcadPoint up{0, 0, 1};
    const long double step = stepDeg * kDegToRadL;
    for (const acq::TEllipseEnt& el : raw.ellipses) {
        const TAcadPoint& m = el.endpoint;
        const long double a = std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z);
        // Without a major axis there is no direction to scale, and with a step not above 0 the
        // loop below would never reach the end angle.
        if (a == 0 || step <= 0) continue;
        const TAcadPoint u = ScalePoint(m, 1 / a);
        // This product points against the minor axis, which is why the sine term is subtracted:
        // for u = (1,0,0) and normal (0,0,1) it is (0,-1,0), and the curve runs counter-clockwise
        // seen from the tip of the normal.
        const TAcadPoint v = CrossProduct(u, el.code210);
        auto at = [&](long double p) {
            return SubtractPoints(AddPoints(el.center, ScalePoint(u, a * std::cos(p))),
                                  ScalePoint(v, a * el.henpei * std::sin(p)));
        };
        const long double p0 = el.kaisi * kDegToRadL;
        long double p1 = el.owari * kDegToRadL;
        // An arc across angle 0 ends after a full turn, as arcs do.
        if (p1 < p0) p1 += 2 * kPiL;
        TAcadPoint prev = at(p0);
        for (long long k = 1;; ++k) {
            // Worked out from the start each time, so rounding does not build up over the steps.
            long double p = p0 + k * step;
            const bool last = p >= p1;
            // Clamped so that the last chord ends at the end angle.
            if (last) p = p1;
            const TAcadPoint cur = at(p);
            // Drops chords of almost no length, such as when rounding leaves a step just short of
            // p1. prev stays at the last point kept, so the chain has no gap.
            if (!SamePoint3D(prev, cur, kSamePoint)) {
                workSegs.push_back(Edge(prev, cur, up));
                prev = cur;
            }
            if (last) break;
        }
    }
}

void ClearAryEnt(acq::RawEntities& raw) {
    raw.arcs.clear();
    raw.circles.clear();
    raw.ellipses.clear();
    raw.polylines.clear();
}

void ConvertAcquiredEntities(acq::RawEntities& raw, std::vector<TLineEnt>& workSegs, bool circleSides) {
    constexpr double kChordStepDeg = 10;
    // First, while workSegs holds just what the caller passed in, as this step goes through the
    // whole list.
    ExtrudeLines(workSegs);
    // Must come before ArcsToLines, because the bulged segments are appended to raw.arcs here.
    PolylinesToLines(raw, workSegs);
    ArcsToLines(raw, workSegs, kChordStepDeg);
    CirclesToLines(raw, workSegs, circleSides, kChordStepDeg);
    EllipsesToLines(raw, workSegs, kChordStepDeg);
    // Emptied once converted, so that another call does not add the same edges again.
    ClearAryEnt(raw);
}

std::optional<Refusal> CheckStandsAbovePlane(const std::vector<TLineEnt>& model, double planeHeightMm) {
    double highestMm = -std::numeric_limits<double>::infinity();
    for (const TLineEnt& e : model)
        highestMm = std::max({highestMm, static_cast<double>(e.st.z), static_cast<double>(e.ed.z)});
    // An empty model is not refused here. The comparison is strict: with the plane at 4000 mm, a
    // model whose highest point is at 4000 mm is refused.
    if (model.empty() || highestMm > planeHeightMm) return std::nullopt;
    char text[512];
    // Heights are compared in millimetres and shown in metres, hence the division by 1000.
    std::snprintf(text, sizeof text,
                  "測定面（%.3f m）より高い建物がありません（最も高い点 %.3f m）．建物の高さは厚さ、3D線分、"
                  "高度から読み取ります．",
                  planeHeightMm / 1000, highestMm / 1000);
    return Refusal{text};
}

}  // namespace umbrant
