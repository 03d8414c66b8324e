// The sky factor: projection onto the sky map, outline, corners, triangles and areas.
#include "sky/sky_factor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>

#include "base/text_utils.h"
#include "geometry/coordinate_range.h"
#include "geometry/footprint.h"

namespace umbrant {

namespace {

// Heights, lengths and plan coordinates below this count as zero; also the tolerance of repeated
// edges and of a corner found again by its azimuth.
constexpr long double kSkySame = 1e-5L;
// The subdivision step of projected edges (mm) and of the horizon arc (0.25 degrees in radians).
constexpr long double kSubdivisionMm = 250;
constexpr long double kArcStepRad = 0.004363323129985824L;
// A vertex bending by more than 1.8 degrees is a corner (its folded angle is below 0.99 pi).
constexpr long double kCornerLimitRad = 3.1101767270538954L;
// The largest angle between two polygon points of the triangle division (10 degrees).
constexpr long double kDivisionRad = 0.17453292519943295L;
// A triangle this low (mm) or lower gets no row; compared as the table stores the height.
constexpr double kMinTriangleHeightMm = 0.1;
// Position records alike to this in every value are the same building point.
constexpr double kSameRecord = 0.001;
constexpr long double kTwoPi = 2 * kPiL;
// Directions closer than this (radians) are the same.
constexpr long double kSameDirectionRad = 1e-9L;
// A vertex this far (mm) off the chord of its neighbours bends.
constexpr long double kChordSideMm = 1e-6L;
// How far out (in radii) a circumscribed triangle's outer vertex may lie.
constexpr long double kCircumscribedReach = 2;

// An edge longer than this many subdivision steps (500 m) is sampled by angle instead.
constexpr long long kLongEdgeSteps = 2000;

// The parameters (0 to 1 along st -> ed) of the samples of a long edge, seen from the measurement
// point o at the plane: consecutive samples are at most a quarter degree apart as seen from o. Only
// roof edges, which stand wholly above the plane, are long (the feet lie on the horizon and the
// verticals are divided in thirds). A straight edge spans less than half a circle, so an edge of
// any length gets at most about 720 samples; the length steps would give one every 250 mm.
//
// With a and b the ends' vectors from o, the point at an angle phi from a is at
// t = |a| sin phi / (|a| sin phi + |b| sin(alpha - phi)) of the way: the triangles o-a-x and o-x-b
// share their height from o.
std::vector<long double> LongEdgeSamples(const TAcadPoint& st, const TAcadPoint& ed, const TAcadPoint& o) {
    std::vector<long double> ts{0};
    const TAcadPoint a{st.x - o.x, st.y - o.y, st.z - o.z}, b{ed.x - o.x, ed.y - o.y, ed.z - o.z};
    const long double la = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    const long double lb = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
    if (la > kSkySame && lb > kSkySame) {
        const long double c = std::clamp((a.x * b.x + a.y * b.y + a.z * b.z) / (la * lb), -1.0L, 1.0L);
        const long double alpha = std::acos(c);
        const long long k = static_cast<long long>(std::ceil(alpha / kArcStepRad - 1e-9L));
        for (long long i = 1; i < k; ++i) {
            const long double phi = alpha * i / k;
            const long double u = la * std::sin(phi), v = lb * std::sin(alpha - phi);
            ts.push_back(u / (u + v));
        }
    }
    ts.push_back(1);
    return ts;
}

// The angle a folded to [0, pi]: a itself up to pi, the way round otherwise.
long double Folded(long double a) {
    return a <= kPiL ? a : kTwoPi - a;
}

// TurnAngle(p, O, q) from the two directions seen from the centre, in the same arithmetic.
long double TurnFromAngles(long double fromAngle, long double toAngle) {
    long double e = toAngle - fromAngle;
    while (e < 0) e += kTwoPi;
    while (e >= kTwoPi) e -= kTwoPi;
    return e;
}

const TAcadPoint kCentre{};

// The pair of points, by their directions from the centre, with the widest folded angle: i over
// the whole list outside, j inside, a pair replacing the best only when strictly wider. Then a and
// b are put so that b lies at most 180 degrees counter-clockwise from a. False when no pair opens
// an angle.
bool WidestPair(std::span<const TAcadPoint> points, TAcadPoint& a, TAcadPoint& b) {
    std::vector<long double> angles(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) angles[i] = LineAngle(kCentre, points[i]);
    long double best = 0;
    std::size_t bi = 0, bj = 0;
    bool found = false;
    for (std::size_t i = 0; i < points.size(); ++i) {
        for (std::size_t j = 0; j < points.size(); ++j) {
            if (i == j) continue;
            const long double f = Folded(TurnFromAngles(angles[i], angles[j]));
            if (f > best) {
                best = f;
                bi = i;
                bj = j;
                found = true;
            }
        }
    }
    if (!found) return false;
    a = points[bi];
    b = points[bj];
    if (umbrant::TurnAngle(b, kCentre, a) < umbrant::TurnAngle(a, kCentre, b)) std::swap(a, b);
    return true;
}

// The two points bounding the directions of all points, when they lie within half a circle as seen
// from the centre: the ends of the widest gap between neighbouring directions. Otherwise, as
// WidestPair, the pair of points furthest apart in direction.
bool OutermostPair(std::span<const TAcadPoint> points, TAcadPoint& a, TAcadPoint& b) {
    std::vector<std::pair<long double, std::size_t>> byAngle(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) byAngle[i] = {LineAngle(kCentre, points[i]), i};
    std::sort(byAngle.begin(), byAngle.end());
    const std::size_t n = byAngle.size();
    long double widest = -1;
    std::size_t after = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const long double next = i + 1 < n ? byAngle[i + 1].first : byAngle[0].first + kTwoPi;
        if (next - byAngle[i].first > widest) {
            widest = next - byAngle[i].first;
            after = i;
        }
    }
    if (widest < kPiL) return WidestPair(points, a, b);
    // Counter-clockwise from the point after the gap round to the point before it.
    a = points[byAngle[(after + 1) % n].second];
    b = points[byAngle[after].second];
    return true;
}

// True when the outline at v bends toward the centre: v lies on the centre's side of the chord from
// its neighbours p to n by more than kChordSideMm. Between two corners the outline must bulge away
// from the centre, as the image of a straight edge does, for the triangles to bracket it; a vertex
// where two edges' images meet pointing at the centre is therefore a corner however slight the bend.
bool BendsTowardCentre(const TAcadPoint& p, const TAcadPoint& v, const TAcadPoint& n) {
    const long double cx = n.x - p.x, cy = n.y - p.y;
    const long double length = std::sqrt(cx * cx + cy * cy);
    if (!(length > 0)) return false;
    const long double sideV = (cx * (v.y - p.y) - cy * (v.x - p.x)) / length;
    const long double sideO = (cx * (kCentre.y - p.y) - cy * (kCentre.x - p.x)) / length;
    return std::fabs(sideV) > kChordSideMm && (sideV > 0) == (sideO > 0);
}

// Index of the first outline segment, in chain order, that the segment from the centre to `end`
// crosses, or -1. A ray through a vertex of the outline can miss both segments meeting there by
// rounding (a crossing at a segment's very start does not count); it then meets the first segment
// ending at a vertex on the ray, at that vertex.
long long FirstCrossingIndex(std::span<const TLineEnt> outline, const TAcadPoint& end, TAcadPoint& at) {
    for (std::size_t k = 0; k < outline.size(); ++k) {
        if (SegmentIntersection(kCentre, end, outline[k].st, outline[k].ed, true, at))
            return static_cast<long long>(k);
    }
    for (std::size_t k = 0; k < outline.size(); ++k) {
        if (PointOnSegment(outline[k].ed, kCentre, end)) {
            at = outline[k].ed;
            return static_cast<long long>(k);
        }
    }
    return -1;
}

// A point turned north-up about the centre: true north along +y.
TAcadPoint NorthUp(const TAcadPoint& p, double northRad) {
    return PolarPoint(kCentre, static_cast<double>(Distance2D(kCentre, p)),
                      static_cast<double>(LineAngle(kCentre, p) + kPiL / 2 - northRad));
}

// The segments between consecutive points.
void AppendChain(const std::vector<TAcadPoint>& chain, std::vector<TLineEnt>& segs) {
    for (std::size_t k = 0; k + 1 < chain.size(); ++k) {
        TLineEnt s;
        s.st = chain[k];
        s.ed = chain[k + 1];
        segs.push_back(s);
    }
}

long double SnapZero(long double v) {
    return std::fabs(v) < kSkySame ? 0.0L : v;
}

}  // namespace

std::string FormatFixed(const char* format, double x) {
    char text[128];
    std::snprintf(text, sizeof text, format, x);
    return text;
}

double Round5(double x) {
    return std::strtod(FormatFixed("%.5f", x).c_str(), nullptr);
}
double Round3(double x) {
    return std::strtod(FormatFixed("%.3f", x).c_str(), nullptr);
}

double PlaneHeightMmOfText(std::string_view metresText) {
    double m = 0;
    if (!ReadNumber(metresText, m)) m = 0;
    return m * 1000;
}

std::vector<TLineEnt> SkyEdgeSet(const BuildingModel& model, double planeHeightMm) {
    const long double h = planeHeightMm;
    std::vector<TLineEnt> qualifying;
    for (const TLineEnt& e : model) {
        if (e.st.z > h && e.ed.z > h && e.st.z > kSkySame && e.ed.z > kSkySame) qualifying.push_back(e);
    }
    std::vector<TLineEnt> edges;
    edges.reserve(qualifying.size() * 4);
    for (TLineEnt e : qualifying) {
        e.id = 0;
        edges.push_back(e);
    }
    for (TLineEnt e : qualifying) {
        e.id = 1;
        e.st.z = h;
        e.ed.z = h;
        edges.push_back(e);
    }
    for (const TLineEnt& e : qualifying) {
        for (const TAcadPoint* top : {&e.st, &e.ed}) {
            TLineEnt v = e;
            v.id = 2;
            v.st = *top;
            v.ed = *top;
            v.ed.z = h;
            edges.push_back(v);
        }
    }
    // An edge repeated later in the list (either direction) is dropped; the later copy stays.
    // Repeats have midpoints within the tolerance, so only neighbours in midpoint x are compared.
    const std::size_t n = edges.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    auto midX = [&](std::size_t i) { return (edges[i].st.x + edges[i].ed.x) / 2; };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return midX(a) < midX(b); });
    std::vector<char> dropped(n, 0);
    for (std::size_t u = 0; u < n; ++u) {
        const std::size_t i = order[u];
        const TLineEnt& a = edges[i];
        auto repeats = [&](std::size_t j) {
            const TLineEnt& b = edges[j];
            return (SamePoint3D(a.st, b.st, kSkySame) && SamePoint3D(a.ed, b.ed, kSkySame)) ||
                   (SamePoint3D(a.st, b.ed, kSkySame) && SamePoint3D(a.ed, b.st, kSkySame));
        };
        for (std::size_t v = u + 1; v < n && midX(order[v]) - midX(i) < kSkySame; ++v) {
            if (order[v] > i && repeats(order[v])) dropped[i] = 1;
        }
        for (std::size_t v = u; v-- > 0 && midX(i) - midX(order[v]) < kSkySame;) {
            if (order[v] > i && repeats(order[v])) dropped[i] = 1;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (dropped[i]) edges[i].id = -1;
    }
    return edges;
}

SkyProjection ProjectSky(const BuildingModel& model, const SkyMapFrame& frame, bool drawing, RunControl* run,
                         RunControl* stop) {
    SkyProjection out;
    const std::vector<TLineEnt> edges = SkyEdgeSet(model, frame.planeHeightMm);
    const long double h = frame.planeHeightMm;
    const double r = frame.radiusMm;
    const TAcadPoint p{frame.point.x, frame.point.y, 0};
    std::vector<TAcadPoint> horizon;
    int projectedEdges = 0;
    std::size_t pieces = 0;
    for (const TLineEnt& e : edges) {
        const long double dz = e.st.z - e.ed.z;
        const long double steps =
            std::sqrt(Distance2D(e.st, e.ed) * Distance2D(e.st, e.ed) + dz * dz) / kSubdivisionMm;
        pieces += (steps > kLongEdgeSteps ? 730 : static_cast<std::size_t>(steps)) + 2;
    }
    out.segs.reserve(pieces + 1440 + 2);  // the edges' pieces and at most half a circle of arc
    {
        if (run) run->BeginPhase("sky map projection", static_cast<std::int64_t>(edges.size()));
        for (const TLineEnt& e : edges) {
            if (run) run->Advance();
            if (stop && stop->StopRequested()) break;
            if (e.id < 0) continue;
            const TAcadPoint& st = e.st;
            const TAcadPoint& ed = e.ed;
            const long double d = Distance2D(st, ed);
            const long double az = LineAngle(st, ed);
            const long double dz = st.z - ed.z;
            const long double len = std::sqrt(d * d + dz * dz);
            if (len <= kSkySame) continue;
            long double phi;
            if (d > kSkySame)
                phi = std::atan(dz / d);
            else
                phi = st.z <= ed.z ? kPiL / 2 : 3 * kPiL / 2;
            // The feet on the plane are not projected: the directions of their ends close the
            // figure along the horizon.
            if (st.z - h <= 0 && ed.z - h <= 0) {
                horizon.push_back(PolarPoint(kCentre, r, static_cast<double>(LineAngle(p, st))));
                horizon.push_back(PolarPoint(kCentre, r, static_cast<double>(LineAngle(p, ed))));
                continue;
            }
            long double g = d < kSkySame ? len / 3 : kSubdivisionMm;
            // A long edge is sampled by angle (the same curve, with memory bounded whatever its
            // length); the others every 250 mm along.
            std::vector<long double> longSamples;
            if (len / g > kLongEdgeSteps) longSamples = LongEdgeSamples(st, ed, TAcadPoint{p.x, p.y, h});
            long long n = longSamples.empty() ? static_cast<long long>(std::trunc(len / g)) : 0;
            long long w = longSamples.empty() ? n + 1 : static_cast<long long>(longSamples.size()) - 1;
            if (longSamples.empty() && n == 0) {
                w = 2;
                g = len / 3;
            }
            ++projectedEdges;
            std::vector<TAcadPoint> chain;
            chain.reserve(static_cast<std::size_t>(w + 1));
            // The slope's and the direction's sine and cosine, once per edge: PolarPoint's arithmetic
            // with them, point by point.
            const long double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
            const double azRad = static_cast<double>(az);
            const long double cosAz = std::cos(static_cast<long double>(azRad));
            const long double sinAz = std::sin(static_cast<long double>(azRad));
            for (long long f = 0; f <= w; ++f) {
                TAcadPoint q;
                if (!longSamples.empty() && f < w) {
                    const long double t = longSamples[static_cast<std::size_t>(f)];
                    q = TAcadPoint{st.x + (ed.x - st.x) * t, st.y + (ed.y - st.y) * t,
                                   st.z + (ed.z - st.z) * t};
                } else if (f < w) {
                    const long double run = f * g;
                    const double along = static_cast<double>(run * cosPhi);
                    q = st;
                    if (azRad == 0.0) {
                        q.x = st.x + along;
                    } else {
                        q.x = st.x + static_cast<long double>(along) * cosAz;
                        q.y = st.y + static_cast<long double>(along) * sinAz;
                    }
                    q.z = dz >= 0 ? st.z - std::fabs(sinPhi * run) : st.z + std::fabs(sinPhi * run);
                } else {
                    q = ed;
                }
                // Values this close to zero are zero; negative coordinates keep their sign.
                q.x = SnapZero(q.x);
                q.y = SnapZero(q.y);
                if (q.z < kSkySame) q.z = 0;
                long double zAbove;
                if (h >= 0 || q.z > 0)
                    zAbove = std::max(q.z - h, 0.0L);
                else
                    zAbove = q.z;
                const long double hd = Distance2D(q, p);
                const long double a = LineAngle(p, q);
                // A point straight above the measurement point is seen at the zenith: it lands on
                // the centre.
                const long double elev = std::atan2(zAbove, hd);
                const TAcadPoint m = zAbove > 0 ? PolarPoint(p, static_cast<double>(r * std::cos(elev)),
                                                             static_cast<double>(a))
                                                : PolarPoint(p, r, static_cast<double>(a));
                chain.push_back(TAcadPoint{m.x - p.x, m.y - p.y, 0});
                if (drawing && (f == 0 || f == w) && zAbove > 0) {
                    TTateiti rec;
                    rec.no = projectedEdges;
                    rec.kyori = static_cast<double>(hd);
                    rec.takasa = static_cast<double>(zAbove);
                    rec.houido = static_cast<double>(a * kRadToDeg);
                    rec.miagedo = static_cast<double>(elev * kRadToDeg);
                    rec.rcosh = static_cast<double>(r * std::cos(elev));
                    out.records.push_back(rec);
                }
            }
            // North up, each point once.
            for (TAcadPoint& q : chain) q = NorthUp(q, frame.northRad);
            AppendChain(chain, out.segs);
            if (drawing) out.edgeChains.push_back(std::move(chain));
        }
    }
    // The horizon arc between the two outermost directions of the feet, in 0.25 degree steps.
    TAcadPoint a, b;
    if (horizon.size() > 1 && WidestPair(horizon, a, b)) {
        const long double k = Folded(umbrant::TurnAngle(a, kCentre, b));
        const long long m = static_cast<long long>(std::trunc(k / kArcStepRad));
        std::vector<TAcadPoint> arc{a};
        const long double start = LineAngle(kCentre, a);
        for (long long i = 1; i <= m; ++i)
            arc.push_back(PolarPoint(kCentre, r, static_cast<double>(start + i * kArcStepRad)));
        arc.push_back(b);
        for (TAcadPoint& q : arc) q = NorthUp(q, frame.northRad);
        AppendChain(arc, out.segs);
        if (drawing) out.horizonArc = std::move(arc);
    }
    return out;
}

double SkyTraceMagnification(SkyMapType type, double radiusAPaperMm, double radiusBPaperMm) {
    if (type == SkyMapType::kA && radiusAPaperMm < radiusBPaperMm) return radiusBPaperMm / radiusAPaperMm;
    if (type == SkyMapType::kB && radiusAPaperMm > radiusBPaperMm) return radiusAPaperMm / radiusBPaperMm;
    return 1;
}

bool SkyOutlineEngine::TraceSky(std::vector<TLineEnt> segs, double magnification, bool removeOppositePairs,
                                RunControl* stop) {
    WalkOptions walk;
    // The trace arrives at the lowest left vertex from straight below it.
    walk.arriveFromBelowMm = 1000;
    if (magnification > 1) walk.scale = magnification;
    // Pairs running both ways are the horizon between parts of the building, walked out and
    // back: removing them breaks the walk there, so the walk is kept for the corner search.
    walk.removeOppositePairs = removeOppositePairs;
    walked_ = stop ? WalkLeftmostOutline(std::move(segs), walk, {}, *stop)
                   : WalkLeftmostOutline(std::move(segs), walk);
    return walked_.closed;
}

std::vector<TTempPoint> FindSkyCorners(std::span<const TLineEnt> outline, const SkyMapFrame& frame,
                                       bool drawingRun) {
    std::vector<TTempPoint> corners;
    const std::size_t n = outline.size();
    if (n < 3) return corners;
    const long double r = frame.radiusMm;
    const long double tol = frame.Tol();
    auto inside = [&](const TAcadPoint& p) { return Distance2D(kCentre, p) + tol < r; };
    // Where sky reaches the horizon between two parts of the building, the outline runs down the
    // one's vertical to the circle, along it and up the other's: the vertices where it meets the
    // circle are corners too, so that the division follows the sky down to the circle instead of
    // bridging the gap with a chord from roof to roof.
    auto onCircle = [&](const TAcadPoint& p) { return !inside(p) && Distance2D(kCentre, p) - tol <= r; };
    // The vertices inside the circle that lie in the two outermost directions bound the sector of
    // the building. They count as corners even where the outline bends by less than the corner
    // angle there (a roof edge running almost along the ray of its end's vertical): without them
    // the sector would stop short and leave part of the building uncounted.
    std::vector<TAcadPoint> inner;
    for (const TLineEnt& e : outline)
        if (inside(e.ed)) inner.push_back(e.ed);
    TAcadPoint first, last;
    const bool bounded = inner.size() > 1 && OutermostPair(inner, first, last);
    // Only where the horizon shows between parts of the building: strictly between the outermost
    // directions (at those the vertical above already bounds the sector).
    auto Between = [&](const TAcadPoint& from, const TAcadPoint& to, const TAcadPoint& p) {
        if (!bounded) return false;
        const long double start = LineAngle(kCentre, from);
        const long double at = TurnFromAngles(start, LineAngle(kCentre, p));
        return at > kSameDirectionRad &&
               at < TurnFromAngles(start, LineAngle(kCentre, to)) - kSameDirectionRad;
    };
    auto outermost = [&](const TAcadPoint& p) {
        return bounded && (SamePoint2D(p, first, kSkySame) || SamePoint2D(p, last, kSkySame));
    };
    for (std::size_t k = 0; k < n; ++k) {
        const TLineEnt& e = outline[k];
        const TLineEnt& next = outline[(k + 1) % n];
        const long double a = Folded(umbrant::TurnAngle(e.st, e.ed, next.ed));
        if (onCircle(e.ed)) {
            if (!(a < kCornerLimitRad) || (drawingRun && !(a > 0)) || !Between(first, last, e.ed)) continue;
            corners.push_back(TTempPoint{0, e.ed, {}});
            continue;
        }
        if (!inside(e.ed)) continue;
        if (!(a < kCornerLimitRad) && !outermost(e.ed) && !BendsTowardCentre(e.st, e.ed, next.ed)) continue;
        if (drawingRun && !(a > 0)) continue;
        corners.push_back(TTempPoint{0, e.ed, {}});
    }
    return corners;
}

double SkyCircleArea(const SkyMapFrame& frame) {
    const double rp = frame.radiusMm / frame.drawingScale;
    return rp * rp * 3.141592653589793;
}

std::optional<SkySector> OrderSkyCorners(std::vector<TTempPoint>& corners, const SkyMapFrame& frame) {
    if (corners.size() < 2) return std::nullopt;
    std::vector<TAcadPoint> points;
    points.reserve(corners.size());
    for (const TTempPoint& c : corners) points.push_back(c.pt);
    SkySector sector;
    if (!WidestPair(points, sector.a, sector.b)) return std::nullopt;
    std::size_t b = 0;
    while (b < corners.size() && !SamePoint2D(sector.b, corners[b].pt, kSkySame)) ++b;
    // Ranks from b on, around the list; the list then runs by descending rank and ends with b.
    const std::size_t n = corners.size();
    for (std::size_t k = 0; k < n; ++k) corners[(b + k) % n].id = static_cast<int>(k);
    std::vector<TTempPoint> ordered(n);
    for (const TTempPoint& c : corners) ordered[n - 1 - static_cast<std::size_t>(c.id)] = c;
    corners = std::move(ordered);

    const long double theta = Folded(umbrant::TurnAngle(sector.a, kCentre, sector.b));
    sector.thetaDeg = Round3(static_cast<double>(theta * kRadToDeg));
    sector.circle0 = SkyCircleArea(frame);
    sector.sectorArea = sector.circle0 * sector.thetaDeg / 360;
    sector.circle = Round3(sector.circle0);
    return sector;
}

std::vector<TAcadPoint> SkyPolygonPoints(std::span<const TTempPoint> corners,
                                         std::span<const TLineEnt> outline, const SkyMapFrame& frame) {
    std::vector<TAcadPoint> polygon;
    if (corners.empty()) return polygon;
    const double reach = frame.radiusMm - frame.Tol();
    for (std::size_t k = 0; k + 1 < corners.size(); ++k) {
        const TAcadPoint& c = corners[k].pt;
        const long double u = Folded(umbrant::TurnAngle(c, kCentre, corners[k + 1].pt));
        const long long m = static_cast<long long>(std::trunc(u / kDivisionRad + 1));
        const long double beta = LineAngle(kCentre, c);
        polygon.push_back(c);
        for (long long i = 1; i < m; ++i) {
            TAcadPoint at;
            const double angle = static_cast<double>(beta + u * i / m);
            const TAcadPoint end = PolarPoint(kCentre, reach, angle);
            if (FirstCrossingIndex(outline, end, at) >= 0) {
                at.z = 0;
                polygon.push_back(at);
            } else {
                // Nothing stands in this direction: the sky reaches the horizon.
                polygon.push_back(PolarPoint(kCentre, frame.radiusMm, angle));
            }
        }
    }
    polygon.push_back(corners.back().pt);
    return polygon;
}

namespace {

// F the point farther from the centre, E the nearer; the second is F only when strictly farther.
void FarAndNear(const TAcadPoint& first, const TAcadPoint& second, TAcadPoint& far, TAcadPoint& near) {
    if (Distance2D(kCentre, second) > Distance2D(kCentre, first)) {
        far = second;
        near = first;
    } else {
        far = first;
        near = second;
    }
}

// Moves the chord F-E out parallel to itself until it touches the outline segment that the ray
// through its midpoint meets first.
void Circumscribe(std::span<const TLineEnt> outline, const SkyMapFrame& frame, TAcadPoint& far,
                  TAcadPoint& near) {
    const long double r = frame.radiusMm;
    const double reach = frame.radiusMm - frame.Tol();
    const TAcadPoint mid = ScalePoint(AddPoints(far, near), 0.5L);
    TAcadPoint crossing;
    const double midAngle = static_cast<double>(LineAngle(kCentre, mid));
    const long long k = FirstCrossingIndex(outline, PolarPoint(kCentre, reach, midAngle), crossing);
    const long double delta = LineAngle(far, near);
    TAcadPoint x;
    if (k >= 0) {
        const TLineEnt& e = outline[static_cast<std::size_t>(k)];
        const TAcadPoint perpendicular = PolarPoint(mid, 100, static_cast<double>(delta + kPiL / 2));
        if (!SegmentIntersection(e.st, e.ed, mid, perpendicular, false, x)) return;
    } else {
        // Sky up to the horizon: the side touches the circle.
        x = PolarPoint(kCentre, frame.radiusMm, midAngle);
    }
    const long double sigma = Distance2D(x, mid);
    if (!(kSkySame < sigma && sigma < reach)) return;
    const TAcadPoint along = PolarPoint(x, 100, static_cast<double>(delta));
    // Both ends move, also when the touching side crosses a ray just beyond the circle (near the
    // horizon the outline lies closer to the circle than the chord's bulge): an end left behind
    // would leave the side inside the outline and the figure below the exact one. Only a crossing
    // that runs off (a side nearly along a ray) is not taken.
    const long double limit = kCircumscribedReach * r;
    TAcadPoint movedFar, movedNear;
    if (!SegmentIntersection(x, along, kCentre, far, false, movedFar) ||
        !(Distance2D(kCentre, movedFar) < limit))
        return;
    if (!SegmentIntersection(x, along, kCentre, near, false, movedNear) ||
        !(Distance2D(kCentre, movedNear) < limit))
        return;
    far = movedFar;
    near = movedNear;
    const TAcadPoint f = far;
    FarAndNear(f, near, far, near);
}

}  // namespace

std::vector<SkyTriangle> SkyTriangles(std::span<const TAcadPoint> polygon, std::span<const TLineEnt> outline,
                                      const SkyMapFrame& frame, bool circumscribed) {
    std::vector<SkyTriangle> triangles;
    for (std::size_t i = 0; i + 1 < polygon.size(); ++i) {
        SkyTriangle t;
        FarAndNear(polygon[i], polygon[i + 1], t.far, t.near);
        if (circumscribed) Circumscribe(outline, frame, t.far, t.near);
        const long double base = Distance2D(kCentre, t.far);
        const TAcadPoint across =
            PolarPoint(t.near, 100, static_cast<double>(LineAngle(kCentre, t.far) + kPiL / 2));
        if (!SegmentIntersection(kCentre, t.far, t.near, across, false, t.foot)) continue;
        const long double height = Distance2D(t.near, t.foot);
        if (!(static_cast<double>(height) > kMinTriangleHeightMm)) continue;
        t.row.no = static_cast<int>(triangles.size()) + 1;
        t.row.teihen = static_cast<double>(base);
        t.row.takasa = static_cast<double>(height);
        triangles.push_back(t);
    }
    return triangles;
}

SkyTriangleAreas SkyFactorOfTriangles(std::vector<SkyTriangle>& triangles, const SkySector& sector,
                                      const SkyMapFrame& frame) {
    SkyTriangleAreas areas;
    const double s = frame.drawingScale;
    for (SkyTriangle& t : triangles) {
        const double base = Round5(t.row.teihen / s);
        const double height = Round5(t.row.takasa / s * 0.5);
        t.row.menseki = Round3(base * height);
        areas.sum += t.row.menseki;
    }
    areas.projected = Round3(sector.sectorArea - areas.sum);
    areas.factor = (sector.circle - areas.projected) / sector.circle * 100;
    return areas;
}

bool SamePositionRecord(const TTateiti& a, const TTateiti& b) {
    return std::fabs(a.kyori - b.kyori) < kSameRecord && std::fabs(a.takasa - b.takasa) < kSameRecord &&
           std::fabs(a.houido - b.houido) < kSameRecord && std::fabs(a.miagedo - b.miagedo) < kSameRecord;
}

void MatchSkyPositions(std::vector<TTateiti>& records, std::vector<TTempPoint>& corners,
                       const SkyMapFrame& frame) {
    for (TTateiti& r : records) r.no = 0;
    for (TTempPoint& c : corners) c.id = 0;
    const long double turn = frame.northRad - kPiL / 2;
    for (TTateiti& r : records) {
        long double best = frame.radiusMm;
        for (std::size_t l = 0; l < corners.size(); ++l) {
            TTempPoint& c = corners[l];
            if (c.id != 0) continue;
            long double alpha = LineAngle(kCentre, c.pt) + turn;
            while (alpha > kTwoPi) alpha -= kTwoPi;
            while (alpha < 0) alpha += kTwoPi;
            const long double d = Distance2D(kCentre, c.pt);
            if (std::fabs(r.houido - alpha * kRadToDeg) < kSkySame && d < best) {
                r.no = static_cast<int>(l) + 1;
                c.id = 1;
                best = d;
            }
        }
    }
    for (std::size_t g = 0; g < records.size(); ++g) {
        for (std::size_t i = g + 1; i < records.size(); ++i) {
            if (records[g].no >= 1 && records[i].no >= 1 && SamePositionRecord(records[g], records[i]))
                records[i].no = 0;
        }
    }
}

double AreaSkyFactorRounded(double areaMm2, const SkyMapFrame& frame) {
    const double s = frame.drawingScale;
    const double a = Round3(areaMm2 / s / s);
    const double c = Round3(SkyCircleArea(frame));
    return Round3((c - a) / c * 100);
}

double AreaSkyFactor(double areaMm2, const SkyMapFrame& frame) {
    const double s = frame.drawingScale;
    const double o = areaMm2 / (s * s);
    const double c0 = SkyCircleArea(frame);
    return (c0 - o) / c0 * 100;
}

bool GetTenkuLine(const BuildingModel& model, const SkyMapFrame& frame, SkyOutlineEngine& engine,
                  RunControl* run, bool* projected, RunControl* stop) {
    SkyProjection projection = ProjectSky(model, frame, false, run, stop);
    if (projected) *projected = projection.segs.size() > 2;
    if (projection.segs.size() <= 2) {
        engine.ClearOutline();
        return false;
    }
    return engine.TraceSky(std::move(projection.segs), 1, false, stop);
}

SkyFactors GetTenkuRitu(SkyOutlineEngine& engine, const SkyMapFrame& frame, std::optional<double> areaMm2) {
    SkyFactors result;
    const std::span<const TLineEnt> outline = engine.Outline();
    if (outline.size() > 2 && areaMm2) result.area = AreaSkyFactorRounded(*areaMm2, frame);
    std::vector<TTempPoint> corners = FindSkyCorners(outline, frame, false);
    std::optional<SkySector> sector = OrderSkyCorners(corners, frame);
    if (sector) {
        const std::vector<TAcadPoint> polygon = SkyPolygonPoints(corners, outline, frame);
        for (bool circumscribed : {false, true}) {
            std::vector<SkyTriangle> triangles = SkyTriangles(polygon, outline, frame, circumscribed);
            if (triangles.empty()) continue;
            const SkyTriangleAreas areas = SkyFactorOfTriangles(triangles, *sector, frame);
            (circumscribed ? result.conforming : result.planned) = areas.factor;
            (circumscribed ? result.conformingProjected : result.plannedProjected) = areas.projected;
        }
        result.circle = sector->circle;
    }
    result.ok = result.planned && result.conforming;
    engine.ClearOutline();
    return result;
}

namespace {

// An edge the projection takes: both ends above the plane (and above zero).
bool StandsAbovePlane(const TLineEnt& e, long double planeHeightMm) {
    return e.st.z > planeHeightMm && e.ed.z > planeHeightMm && e.st.z > kSkySame && e.ed.z > kSkySame;
}

// Directions within this of half a circle count as not fitting in it (10 degrees).
constexpr long double kHalfCircleMarginRad = 0.17453292519943295L;

// The plan distance from p to the segment a-b.
long double PlanDistanceToSegment(const TAcadPoint& p, const TAcadPoint& a, const TAcadPoint& b) {
    const long double ex = b.x - a.x, ey = b.y - a.y;
    const long double len2 = ex * ex + ey * ey;
    long double t = len2 > 0 ? ((p.x - a.x) * ex + (p.y - a.y) * ey) / len2 : 0;
    t = std::clamp(t, 0.0L, 1.0L);
    return std::hypot(a.x + t * ex - p.x, a.y + t * ey - p.y);
}

// The widest gap between the directions, seen from p, in which the edges stand: its width and the
// direction of its middle (radians). The width is 0 when the edges are seen all round.
std::pair<long double, long double> WidestGap(std::span<const TLineEnt> edges, const TAcadPoint& p) {
    // Each edge covers the arc from one end's direction to the other's, the short way round; the
    // arcs twice round the circle, so that a sweep from the second lap on sees every arc that
    // reaches back across the start.
    std::vector<std::pair<long double, long double>> arcs;
    arcs.reserve(edges.size() * 2);
    for (const TLineEnt& e : edges) {
        long double from = LineAngle(p, e.st);
        long double width = TurnFromAngles(from, LineAngle(p, e.ed));
        if (width > kPiL) {
            from = LineAngle(p, e.ed);
            width = kTwoPi - width;
        }
        arcs.emplace_back(from, from + width);
        arcs.emplace_back(from + kTwoPi, from + width + kTwoPi);
    }
    std::sort(arcs.begin(), arcs.end());
    long double widest = 0, middle = 0, reach = -1;
    for (std::size_t i = 0; i < arcs.size(); ++i) {
        if (reach >= 0 && arcs[i].first > reach && arcs[i].first >= kTwoPi &&
            arcs[i].first - reach > widest) {
            widest = arcs[i].first - reach;
            middle = (arcs[i].first + reach) / 2;
        }
        reach = std::max(reach, arcs[i].second);
    }
    return {widest, std::fmod(middle, kTwoPi)};
}

// The sector (0 to 3) of a direction: quarter circles counter-clockwise from `start`.
int QuarterOf(long double angle, long double start) {
    const long double turn = TurnFromAngles(start, angle);
    return std::min(3, static_cast<int>(turn / (kPiL / 2)));
}

}  // namespace

SkyPointPlace PlaceOfSkyPoint(const BuildingModel& model, const SkyMapFrame& frame) {
    const long double h = frame.planeHeightMm;
    const TAcadPoint& p = frame.point;
    for (const TLineEnt& e : model)
        if (StandsAbovePlane(e, h) && PlanDistanceToSegment(p, e.st, e.ed) < kSkyOnFaceMm)
            return SkyPointPlace::kOnFace;
    const Footprint footprint(model, frame.planeHeightMm);
    if (footprint.Contains(static_cast<double>(p.x), static_cast<double>(p.y))) return SkyPointPlace::kInside;
    return SkyPointPlace::kOutside;
}

std::vector<BuildingModel> SkySectorParts(const BuildingModel& model, const SkyMapFrame& frame) {
    const long double h = frame.planeHeightMm;
    const TAcadPoint p{frame.point.x, frame.point.y, 0};
    std::vector<TLineEnt> above;
    for (const TLineEnt& e : model)
        if (StandsAbovePlane(e, h)) above.push_back(e);
    if (above.empty()) return {model};
    const auto [gap, middle] = WidestGap(above, p);
    if (gap >= kPiL + kHalfCircleMarginRad) return {model};

    std::vector<BuildingModel> parts(4);
    for (const TLineEnt& e : above) {
        // Where the edge crosses the four rays, as fractions of its length.
        std::vector<long double> cuts{0, 1};
        const long double ex = e.ed.x - e.st.x, ey = e.ed.y - e.st.y;
        for (int k = 0; k < 4; ++k) {
            const long double ray = middle + k * kPiL / 2;
            const long double ux = std::cos(ray), uy = std::sin(ray);
            const long double across = ux * ey - uy * ex;
            if (across == 0) continue;
            const long double t = -(ux * (e.st.y - p.y) - uy * (e.st.x - p.x)) / across;
            // A crossing within a micrometre of an end is that end.
            if (!(t * std::hypot(ex, ey) > 1e-3L && (1 - t) * std::hypot(ex, ey) > 1e-3L)) continue;
            const long double ahead = ux * (e.st.x + t * ex - p.x) + uy * (e.st.y + t * ey - p.y);
            if (ahead > 0) cuts.push_back(t);
        }
        std::sort(cuts.begin(), cuts.end());
        auto at = [&](long double t) {
            TAcadPoint q = e.st;
            q.x = e.st.x + t * ex;
            q.y = e.st.y + t * ey;
            q.z = e.st.z + t * (e.ed.z - e.st.z);
            return q;
        };
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
            TLineEnt piece = e;
            if (cuts.size() > 2) {
                piece.st = i == 0 ? e.st : at(cuts[i]);
                piece.ed = i + 2 == cuts.size() ? e.ed : at(cuts[i + 1]);
            }
            const TAcadPoint mid = at((cuts[i] + cuts[i + 1]) / 2);
            parts[static_cast<std::size_t>(QuarterOf(LineAngle(p, mid), middle))].push_back(piece);
        }
    }
    std::erase_if(parts, [](const BuildingModel& m) { return m.empty(); });
    return parts;
}

SkyFactors CombineSkyParts(std::span<const SkyFactors> parts) {
    if (parts.size() == 1) return parts.front();
    SkyFactors all;
    double planned = 0, conforming = 0;
    bool hasPlanned = true, hasConforming = true;
    for (const SkyFactors& f : parts) {
        if (f.circle > 0) all.circle = f.circle;
        hasPlanned = hasPlanned && f.plannedProjected.has_value();
        hasConforming = hasConforming && f.conformingProjected.has_value();
        if (f.plannedProjected) planned += *f.plannedProjected;
        if (f.conformingProjected) conforming += *f.conformingProjected;
    }
    if (parts.empty() || !(all.circle > 0)) return all;
    if (hasPlanned) {
        all.plannedProjected = planned;
        all.planned = (all.circle - planned) / all.circle * 100;
    }
    if (hasConforming) {
        all.conformingProjected = conforming;
        all.conforming = (all.circle - conforming) / all.circle * 100;
    }
    all.ok = all.planned && all.conforming;
    return all;
}

SkyPointFigures MeasureSkyPoint(const BuildingModel& model, const SkyMapFrame& frame, RunControl* stop) {
    SkyPointFigures out;
    out.place = PlaceOfSkyPoint(model, frame);
    if (out.place != SkyPointPlace::kOutside) return out;
    std::vector<SkyFactors> parts;
    out.traced = true;
    for (const BuildingModel& part : SkySectorParts(model, frame)) {
        SkyOutlineEngine engine;
        bool projected = false;
        const bool traced = GetTenkuLine(part, frame, engine, nullptr, &projected, stop);
        out.projected = out.projected || projected;
        if (!projected) continue;
        if (!traced) {
            out.traced = false;
            out.outlines.clear();
            return out;
        }
        out.outlines.emplace_back(engine.Outline().begin(), engine.Outline().end());
        parts.push_back(GetTenkuRitu(engine, frame, std::nullopt));
    }
    out.traced = out.projected;
    if (out.traced) out.factors = CombineSkyParts(parts);
    return out;
}

std::optional<Refusal> CheckSkyPointServed(const SkyMapFrame& frame) {
    if (IsServed(frame.point) && IsServed(frame.planeHeightMm)) return std::nullopt;
    return OutOfRangeRefusal(
        "測定点", MakeAcadPoint(static_cast<double>(frame.point.x), static_cast<double>(frame.point.y),
                                frame.planeHeightMm));
}

double OutlineArea(std::span<const TLineEnt> outline) {
    long double twice = 0;
    const std::size_t n = outline.size();
    for (std::size_t k = 0; k < n; ++k) {
        const TAcadPoint& a = outline[k].st;
        const TAcadPoint& b = outline[(k + 1) % n].st;
        twice += a.x * b.y - b.x * a.y;
    }
    return static_cast<double>(std::fabs(twice) / 2);
}

}  // namespace umbrant
