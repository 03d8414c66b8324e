// The quadratic routines of the outline engine, kept as the reference of the fast ones.
#include "outline/support/reference_outline_engine.h"

#include <algorithm>
#include <cmath>

namespace umbrant::testing {

namespace {
// Two points closer than this in x and in y are the same vertex; also the zero-length limit.
constexpr long double kSame = 1e-5L;
// Step of the ray directions tried by the inside test: half a degree.
constexpr double kRayStep = 0.008726646259971648;
constexpr long double kTwoPiL = 2 * kPiL;

bool Same(const TAcadPoint& a, const TAcadPoint& b) {
    return SamePoint2D(a, b, kSame);
}

// Writes seg at index k of list, growing it when k is past the end.
void WriteAt(std::vector<TLineEnt>& list, std::size_t k, const TLineEnt& seg) {
    if (k < list.size())
        list[k] = seg;
    else
        list.push_back(seg);
}

TLineEnt Segment(const TAcadPoint& st, const TAcadPoint& ed) {
    TLineEnt s;
    s.st = st;
    s.ed = ed;
    return s;
}
}  // namespace

namespace {
// A quick test that spares the exact collinearity test (PointsOnLine, 0.01 from the line through
// b) most of the pairs that are nowhere near it: true only when p is so far from b's line that
// PointsOnLine must fail. PointsOnLine measures the distance through direction angles that snap
// to the axes below 1e-5 in x or y; the angle errors this brings, at most about 2e-5 / length for
// segments longer than 1, are covered by the margin, so the answer of the merge never changes.
bool ClearlyOffLine(const TLineEnt& b, long double len, const TAcadPoint& p) {
    if (len <= 1) return false;
    const long double dx = b.ed.x - b.st.x;
    const long double dy = b.ed.y - b.st.y;
    const long double cross = dx * (p.y - b.st.y) - dy * (p.x - b.st.x);
    const long double distance = std::fabs(cross) / len;
    const long double reach = Distance2D(b.st, p);
    return distance > 0.02L + reach * 4e-5L / len + 1e-3L;
}

// Whether p lies within the coincidence tolerance of the infinite line through b (exact distance).
// Merging moves the inner end points of the merged pair onto the merged segment; other segments
// that end there stay joined to it only if they move by no more than that tolerance, which is
// how far the cut at crossings reaches past a segment's end.
bool WithinPointToleranceOfLine(const TLineEnt& b, long double len, const TAcadPoint& p) {
    const long double dx = b.ed.x - b.st.x;
    const long double dy = b.ed.y - b.st.y;
    const long double cross = dx * (p.y - b.st.y) - dy * (p.x - b.st.x);
    return std::fabs(cross) / len <= kSame;
}
}  // namespace

void ReferenceOutlineEngine::MergeCollinearEdges() {
    const std::size_t n = WorkSegs.size();
    if (n == 0) return;
    std::vector<TLineEnt> kept;
    kept.reserve(n);
    for (std::size_t b = 0; b + 1 < n; ++b) {
        const TLineEnt& sb = WorkSegs[b];
        const long double len = Distance2D(sb.st, sb.ed);
        if (len <= kSame) continue;  // zero length: dropped
        bool merged = false;
        for (std::size_t j = b + 1; j < n; ++j) {
            TLineEnt& sj = WorkSegs[j];
            if (ClearlyOffLine(sb, len, sj.st) || ClearlyOffLine(sb, len, sj.ed)) continue;
            if (!PointsOnLine(sb.st, sb.ed, sj.st, sj.ed)) continue;
            if (!WithinPointToleranceOfLine(sb, len, sj.st) || !WithinPointToleranceOfLine(sb, len, sj.ed))
                continue;
            const bool stOn = std::fabs(Distance2D(sb.st, sj.st) + Distance2D(sb.ed, sj.st) - len) < kSame;
            const bool edOn =
                !stOn && std::fabs(Distance2D(sb.st, sj.ed) + Distance2D(sb.ed, sj.ed) - len) < kSame;
            if (!stOn && !edOn) continue;
            TAcadPoint a = sj.st;
            TAcadPoint e = sj.ed;
            FarthestPair(sb.st, sb.ed, sj.st, sj.ed, a, e);
            sj.st = a;
            sj.ed = e;
            merged = true;
            break;
        }
        if (!merged) kept.push_back(sb);
    }
    kept.push_back(WorkSegs[n - 1]);
    WorkSegs = std::move(kept);
}

void ReferenceOutlineEngine::MeasureSpan() {
    long double span = 0;
    const std::size_t n = WorkSegs.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            const TLineEnt& a = WorkSegs[i];
            const TLineEnt& b = WorkSegs[j];
            span = std::max({span, Distance2D(a.st, b.ed), Distance2D(a.st, b.st), Distance2D(a.ed, b.ed),
                             Distance2D(a.ed, b.st)});
        }
    }
    SpanLength = static_cast<double>(span);
}

void ReferenceOutlineEngine::SplitEdgesAtCrossings() {
    // Copies lengthened by the coincidence tolerance at both ends, so that crossings exactly at
    // end points are found by the crossing test (which excludes a segment's first end).
    std::vector<TLineEnt> extended(WorkSegs.size());
    for (std::size_t i = 0; i < WorkSegs.size(); ++i) {
        const TLineEnt& s = WorkSegs[i];
        const double dir = static_cast<double>(LineAngle(s.st, s.ed));
        extended[i].st = PolarPoint(s.st, -1e-5, dir);
        extended[i].ed = PolarPoint(s.ed, 1e-5, dir);
    }
    OutlineSegs.clear();
    for (std::size_t i = 0; i < WorkSegs.size(); ++i) {
        const TLineEnt& si = WorkSegs[i];
        TempPoints.clear();
        TempPoints.push_back(TTempPoint{0, si.st, {}});
        for (std::size_t j = 0; j < WorkSegs.size(); ++j) {
            if (j == i) continue;
            TAcadPoint x;
            if (SegmentIntersection(extended[i].st, extended[i].ed, extended[j].st, extended[j].ed, true, x))
                TempPoints.push_back(TTempPoint{0, x, {}});
        }
        TempPoints.push_back(TTempPoint{0, si.ed, {}});
        SortPointsByDistance(si.st);
        for (std::size_t k = 0; k + 1 < TempPoints.size(); ++k) {
            if (Same(TempPoints[k].pt, TempPoints[k + 1].pt)) continue;
            TLineEnt piece = si;
            piece.st = TempPoints[k].pt;
            piece.ed = TempPoints[k + 1].pt;
            OutlineSegs.push_back(piece);
        }
    }
}

void ReferenceOutlineEngine::SortPointsByDistance(const TAcadPoint& p) {
    const std::size_t n = TempPoints.size();
    if (n < 2) return;
    for (std::size_t b = 0; b + 1 < n; ++b) {
        long double d = Distance2D(p, TempPoints[b].pt);
        for (std::size_t g = b + 1; g < n; ++g) {
            const long double dg = Distance2D(p, TempPoints[g].pt);
            if (dg < d) {
                std::swap(TempPoints[b], TempPoints[g]);
                d = dg;
            }
        }
    }
}

void ReferenceOutlineEngine::RemoveDuplicateEdges() {
    if (OutlineSegs.empty()) return;
    const std::size_t n = OutlineSegs.size();
    // A repeat of segment i has an end within the tolerance of st_i, so only segments with an end
    // whose x lies near st_i.x are candidates; the ends are sorted by x to find them. The window is
    // wider than the tolerance, and every candidate gets the full test.
    std::vector<std::pair<long double, std::size_t>> ends;
    ends.reserve(2 * n);
    for (std::size_t j = 0; j < n; ++j) {
        ends.emplace_back(OutlineSegs[j].st.x, j);
        ends.emplace_back(OutlineSegs[j].ed.x, j);
    }
    std::sort(ends.begin(), ends.end());
    constexpr long double kWindow = 2 * kSame;
    WorkSegs.clear();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const TLineEnt& si = OutlineSegs[i];
        bool repeated = false;
        auto it =
            std::lower_bound(ends.begin(), ends.end(), std::make_pair(si.st.x - kWindow, std::size_t{0}));
        for (; it != ends.end() && it->first <= si.st.x + kWindow && !repeated; ++it) {
            if (it->second <= i) continue;
            const TLineEnt& sj = OutlineSegs[it->second];
            repeated =
                (Same(si.st, sj.st) && Same(si.ed, sj.ed)) || (Same(si.st, sj.ed) && Same(si.ed, sj.st));
        }
        if (!repeated) WorkSegs.push_back(si);
    }
    WorkSegs.push_back(OutlineSegs[n - 1]);
    OutlineSegs = std::move(WorkSegs);
    WorkSegs.clear();
}

void ReferenceOutlineEngine::FindMinCorner() {
    if (OutlineSegs.empty()) return;
    MinCorner = OutlineSegs[0].st;
    for (const TLineEnt& s : OutlineSegs) {
        MinCorner.x = std::min({MinCorner.x, s.st.x, s.ed.x});
        MinCorner.y = std::min({MinCorner.y, s.st.y, s.ed.y});
    }
}

void ReferenceOutlineEngine::FindStartVertex(TAcadPoint& p) const {
    long double best = -100;  // negative: nothing found yet
    for (const TLineEnt& s : OutlineSegs) {
        for (const TAcadPoint* q : {&s.st, &s.ed}) {
            if (!(std::fabs(q->x - MinCorner.x) < kSame)) continue;
            const long double d = Distance2D(MinCorner, *q);
            if (best < 0 || d < best) {
                p = *q;
                best = d;
            }
        }
    }
}

long double ReferenceOutlineEngine::TurnAngle(const TAcadPoint& prev, const TAcadPoint& cur,
                                              const TAcadPoint& cand, bool reverse) {
    long double e =
        reverse ? LineAngle(cur, prev) - LineAngle(cur, cand) : LineAngle(cur, cand) - LineAngle(cur, prev);
    while (e < 0) e += kTwoPiL;
    while (e >= kTwoPiL) e -= kTwoPiL;
    return e;
}

// The trace: from StartVertex, arriving from TraceFrom, take at every vertex the segment with the
// smallest counter-clockwise turn from the way back. A dead end (only the way back) makes the walk
// turn round and unwrites the last segment, so spurs leave no trace in the chain.
bool ReferenceOutlineEngine::TraceOutline(bool simplify) {
    WorkSegs.clear();
    std::size_t k = 0;
    TAcadPoint cur = StartVertex;
    TAcadPoint prev = TraceFrom;
    const std::size_t n = OutlineSegs.size();
    if (n == 0) return false;

    bool closed = false;
    for (std::size_t step = 0; step < n + 1; ++step) {
        long double best = kTwoPiL;
        TAcadPoint next = prev;
        TAcadPoint back = cur;
        for (const TLineEnt& s : OutlineSegs) {
            const TAcadPoint* cand = nullptr;
            const TAcadPoint* at = nullptr;
            if (Same(s.st, cur) && !Same(s.ed, prev)) {
                cand = &s.ed;
                at = &s.st;
            } else if (Same(s.ed, cur) && !Same(s.st, prev)) {
                cand = &s.st;
                at = &s.ed;
            } else {
                continue;
            }
            const long double a = TurnAngle(prev, cur, *cand, false);
            if (a < best) {
                best = a;
                next = *cand;
                back = *at;
            }
        }
        if (Same(next, cur)) break;
        if (Same(back, cur) && Same(next, prev)) {
            if (k > 0) --k;  // dead end: take back the segment that led here
        } else {
            WriteAt(WorkSegs, k, Segment(cur, next));
            ++k;
        }
        prev = back;
        cur = next;
        if (Same(cur, StartVertex)) {
            closed = true;
            break;
        }
    }

    WorkSegs.resize(k);
    if (!closed) return false;
    if (k >= 2) {
        const TLineEnt& first = WorkSegs.front();
        const TLineEnt& last = WorkSegs.back();
        if (Same(first.st, last.ed) && Same(first.ed, last.st)) {
            WorkSegs.pop_back();
            WorkSegs.erase(WorkSegs.begin());
        }
    }
    if (simplify) JoinCollinearRuns();
    return WorkSegs.size() >= 3;
}

void ReferenceOutlineEngine::JoinCollinearRuns() {
    if (WorkSegs.size() < 2) return;
    for (std::size_t k = WorkSegs.size() - 1; k-- > 0;) {
        if (PointsOnLine(WorkSegs[k].st, WorkSegs[k].ed, WorkSegs[k + 1].st, WorkSegs[k + 1].ed)) {
            WorkSegs[k].ed = WorkSegs[k + 1].ed;
            WorkSegs.erase(WorkSegs.begin() + static_cast<std::ptrdiff_t>(k + 1));
        }
    }
}

namespace {
// The step of 100 units perpendicular to a segment that the inside test uses to find the foot of
// the perpendicular from the tested point: PolarPoint(p, 100, direction + pi/2) is p plus this
// step, computed once per segment instead of once per tested point.
struct PerpendicularStep {
    long double dx = 0;
    long double dy = 0;
};

PerpendicularStep PerpendicularStepOf(const TLineEnt& s) {
    const TAcadPoint moved =
        PolarPoint(TAcadPoint{}, 100.0, static_cast<double>(LineAngle(s.st, s.ed) + kPiL / 2));
    return {moved.x, moved.y};
}

std::vector<PerpendicularStep> PerpendicularSteps(std::span<const TLineEnt> segs) {
    std::vector<PerpendicularStep> steps;
    steps.reserve(segs.size());
    for (const TLineEnt& s : segs) steps.push_back(PerpendicularStepOf(s));
    return steps;
}

std::span<const TLineEnt> UsedSegments(std::span<const TLineEnt> segs, long long last) {
    const std::size_t count = last < 0 ? 0 : std::min(segs.size(), static_cast<std::size_t>(last) + 1);
    return segs.first(count);
}

// Inside test by ray casting. The ray direction avoids every segment end seen from p, so that a
// ray through a vertex cannot count two crossings; points on the outline count as inside.
// The plan box of the outline's segments.
struct OutlineBox {
    long double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    // How far a ray from inside the box must run to leave it: twice the diagonal, at least 1.
    long double rayLength = 1;
};

OutlineBox BoxOf(std::span<const TLineEnt> used) {
    OutlineBox b;
    if (used.empty()) return b;
    b.xmin = b.xmax = used[0].st.x;
    b.ymin = b.ymax = used[0].st.y;
    for (const TLineEnt& s : used) {
        for (const TAcadPoint* q : {&s.st, &s.ed}) {
            b.xmin = std::min(b.xmin, q->x);
            b.xmax = std::max(b.xmax, q->x);
            b.ymin = std::min(b.ymin, q->y);
            b.ymax = std::max(b.ymax, q->y);
        }
    }
    b.rayLength = std::max(1.0L, 2 * std::hypot(b.xmax - b.xmin, b.ymax - b.ymin));
    return b;
}

// Farther than this outside the outline's box a point is neither on the outline nor inside it.
constexpr long double kOutsideBox = 1e-4L;

bool PointInSegments(const TAcadPoint& p, std::span<const TLineEnt> used, const OutlineBox& box,
                     std::span<const PerpendicularStep> steps) {
    if (used.empty()) return false;
    if (p.x < box.xmin - kOutsideBox || p.x > box.xmax + kOutsideBox || p.y < box.ymin - kOutsideBox ||
        p.y > box.ymax + kOutsideBox)
        return false;
    // The ray takes the first half-degree direction that no segment end is seen in (within the
    // coincidence tolerance). Usually that is the first one, 0: only an end lying to the right of
    // p, level with it (closer than 1e-5 in y) or less than about 1e-5 radians above the
    // horizontal, can be seen within 1e-5 of it (the angles run from 0 to 2 pi without wrapping),
    // so only those ends need their exact angle.
    bool zeroBlocked = false;
    for (const TLineEnt& s : used) {
        for (const TAcadPoint* q : {&s.st, &s.ed}) {
            const long double dx = q->x - p.x;
            const long double dy = q->y - p.y;
            if (dx >= kSame && dy > -kSame && (dy < kSame || dy < 1.0001e-5L * dx) &&
                std::fabs(LineAngle(p, *q)) < kSame)
                zeroBlocked = true;
        }
    }
    double theta = 0;
    if (zeroBlocked) {
        // Only the directions next to an end's angle can be that close to it, so each end marks
        // those and the first unmarked direction is the ray's.
        std::vector<bool> blocked(static_cast<std::size_t>(kTwoPiL / kRayStep) + 2, false);
        auto mark = [&](long double a) {
            const long long k0 = static_cast<long long>(std::floor(a / kRayStep));
            for (long long k = k0 - 1; k <= k0 + 1; ++k) {
                if (k < 0 || k >= static_cast<long long>(blocked.size())) continue;
                if (std::fabs(a - static_cast<double>(k) * kRayStep) < kSame)
                    blocked[static_cast<std::size_t>(k)] = true;
            }
        };
        for (const TLineEnt& s : used) {
            mark(LineAngle(p, s.st));
            mark(LineAngle(p, s.ed));
        }
        for (std::size_t step = 0;; ++step) {
            theta = static_cast<double>(step) * kRayStep;
            if (!(theta < kTwoPiL)) break;
            if (step >= blocked.size() || !blocked[step]) break;
        }
    }
    // The ray only has to leave the outline's box. (A ray as long as the whole drawing's span, as
    // the inside test once cast, loses the crossings near p: the crossing test's lower parameter
    // limit of 1e-12 then stands for centimetres on a drawing that reaches kilometres away.)
    const TAcadPoint farPoint = PolarPoint(p, static_cast<double>(box.rayLength), theta);

    std::vector<TAcadPoint> crossings;
    for (std::size_t i = 0; i < used.size(); ++i) {
        const TLineEnt& s = used[i];
        if (Same(p, s.st) || Same(p, s.ed)) return true;
        // p lies on s when the perpendicular through p meets s's line at p itself.
        const TAcadPoint q = MakeAcadPoint(p.x + steps[i].dx, p.y + steps[i].dy, p.z);
        TAcadPoint x;
        if (SegmentIntersection(p, q, s.st, s.ed, false, x) && Same(x, p) && PointOnSegment(p, s.st, s.ed))
            return true;
        if (SegmentIntersection(p, farPoint, s.st, s.ed, true, x)) {
            if (Same(x, p)) return true;
            const bool known = std::any_of(crossings.begin(), crossings.end(),
                                           [&](const TAcadPoint& c) { return Same(c, x); });
            if (!known) crossings.push_back(x);
        }
    }
    return crossings.size() % 2 == 1;
}
}  // namespace

bool ReferenceOutlineEngine::PointInOutline(const TAcadPoint& p, std::span<const TLineEnt> segs,
                                            long long last, double farMm) {
    (void)farMm;  // the ray's length now follows from the outline itself
    const std::span<const TLineEnt> used = UsedSegments(segs, last);
    return PointInSegments(p, used, BoxOf(used), PerpendicularSteps(used));
}

// A graph segment goes when it lies on or inside the traced outline. The graph is cut at every
// crossing, so a segment with an end on or inside the outline is inside unless it only touches the
// outline at that end: its midpoint tells. Without that check a second figure that touches the
// outline only at the start vertex (where the walk never enters it) would be thrown away.
void ReferenceOutlineEngine::RemoveEnclosedEdges() {
    const std::span<const TLineEnt> outline = WorkSegs;
    const std::vector<PerpendicularStep> steps = PerpendicularSteps(outline);
    const OutlineBox box = BoxOf(outline);
    auto inside = [&](const TAcadPoint& p) { return PointInSegments(p, outline, box, steps); };
    std::vector<TLineEnt> kept;
    for (const TLineEnt& s : OutlineSegs) {
        bool enclosed = inside(s.st) || inside(s.ed);
        if (enclosed) enclosed = inside(MakeAcadPoint((s.st.x + s.ed.x) / 2, (s.st.y + s.ed.y) / 2, s.st.z));
        if (!enclosed) kept.push_back(s);
    }
    OutlineSegs = std::move(kept);
}

bool ReferenceOutlineEngine::RemoveDanglingEdges() {
    const std::size_t n = OutlineSegs.size();
    auto shared = [&](std::size_t self, const TAcadPoint& p) {
        for (std::size_t o = 0; o < n; ++o) {
            if (o == self) continue;
            if (Same(p, OutlineSegs[o].st) || Same(p, OutlineSegs[o].ed)) return true;
        }
        return false;
    };
    std::vector<TLineEnt> kept;
    for (std::size_t i = 0; i < n; ++i) {
        if (shared(i, OutlineSegs[i].st) && shared(i, OutlineSegs[i].ed)) kept.push_back(OutlineSegs[i]);
    }
    const bool removed = kept.size() != n;
    OutlineSegs = std::move(kept);
    return removed;
}

bool ReferenceOutlineEngine::RemoveOpenPieces() {
    bool removed = false;
    while (!OutlineSegs.empty() && RemoveDanglingEdges()) removed = true;
    return removed;
}

void ReferenceOutlineEngine::RemoveOppositePairs() {
    if (WorkSegs.size() < 2) return;
    for (TLineEnt& s : WorkSegs) s.id = 0;
    bool marked = false;
    for (std::size_t k = 0; k < WorkSegs.size(); ++k) {
        for (std::size_t l = k + 1; l < WorkSegs.size(); ++l) {
            if (Same(WorkSegs[k].st, WorkSegs[l].ed) && Same(WorkSegs[k].ed, WorkSegs[l].st)) {
                WorkSegs[k].id = 1;
                WorkSegs[l].id = 1;
                marked = true;
                break;
            }
        }
    }
    if (!marked) return;
    std::erase_if(WorkSegs, [](const TLineEnt& s) { return s.id != 0; });
}

void ReferenceOutlineEngine::NorthmostVertex(double northRad, TAcadPoint& p) const {
    if (WorkSegs.empty()) return;
    const long double c = northRad - kPiL / 2;
    const TAcadPoint origin{};
    auto rotatedY = [&](const TAcadPoint& v) {
        return PolarPoint(origin, static_cast<double>(Distance2D(origin, v)),
                          static_cast<double>(LineAngle(origin, v) - c))
            .y;
    };
    p = WorkSegs[0].st;
    long double best = rotatedY(p);
    for (const TLineEnt& s : WorkSegs) {
        const long double ys = rotatedY(s.st);
        if (ys >= best) {
            p = s.st;
            best = ys;
            continue;
        }
        const long double ye = rotatedY(s.ed);
        if (ye >= best) {
            p = s.ed;
            best = ye;
        }
    }
}

void ReferenceOutlineEngine::PrepareGraph(std::span<const TLineEnt> figure) {
    WorkSegs.assign(figure.begin(), figure.end());
    for (TLineEnt& s : WorkSegs) {
        s.st.z = 0;
        s.ed.z = 0;
    }
    MergeCollinearEdges();
    MeasureSpan();
    SpanLength = SpanLength * 1000;
    OutlineSegs.clear();
    SplitEdgesAtCrossings();
    RemoveDuplicateEdges();
}

void ReferenceOutlineEngine::RemoveTracedOutline() {
    RemoveEnclosedEdges();
    bool removed = RemoveDanglingEdges();
    while (removed && OutlineSegs.size() > 3) removed = RemoveDanglingEdges();
}

ReferenceOutlineEngine::BuildResult ReferenceOutlineEngine::StandardBuild(std::span<const TLineEnt> figure,
                                                                          const OutlineHandler& onOutline,
                                                                          const KeepGoing& keepGoing) {
    BuildResult result;
    PrepareGraph(figure);
    do {
        if (keepGoing && !keepGoing()) {
            result.stopped = true;
            break;
        }
        FindMinCorner();
        TraceFrom = MinCorner;
        FindStartVertex(StartVertex);
        WorkSegs.clear();
        if (!TraceOutline(false)) {
            // The start vertex may lie on a piece that encloses nothing (a loose line, an open
            // polyline, a wall below the plane): such pieces have no outline. Without them the
            // next trace starts on a closed figure; with none left the build is complete.
            if (RemoveOpenPieces()) continue;
            result.traceFailed = OutlineSegs.size() > 3;
            result.segmentsLeft = OutlineSegs.size();
            break;
        }
        ++result.outlines;
        if (onOutline && !onOutline(*this)) {
            result.stopped = true;
            break;
        }
        RemoveTracedOutline();
    } while (OutlineSegs.size() >= 3);
    return result;
}

std::vector<std::vector<TLineEnt>> ReferenceOutlineEngine::TraceAllOutlines(std::span<const TLineEnt> figure,
                                                                            BuildResult* result) {
    std::vector<std::vector<TLineEnt>> outlines;
    const BuildResult r = StandardBuild(figure, [&](const ReferenceOutlineEngine& e) {
        outlines.push_back(e.WorkSegs);
        return true;
    });
    if (result) *result = r;
    return outlines;
}

ReferenceOutlineEngine::SiteBuild ReferenceOutlineEngine::TraceSiteOutline(std::vector<TLineEnt> segments) {
    SiteBuild build;
    WorkSegs = std::move(segments);
    MergeCollinearEdges();
    MeasureSpan();
    OutlineSegs.clear();
    SplitEdgesAtCrossings();
    RemoveDuplicateEdges();
    FindMinCorner();
    TraceFrom = MinCorner;
    FindStartVertex(StartVertex);
    WorkSegs.clear();
    bool ok = TraceOutline(false);
    if (!ok && RemoveOpenPieces() && OutlineSegs.size() >= 3) {
        // As in the standard build: a loose piece at the far left encloses nothing.
        FindMinCorner();
        TraceFrom = MinCorner;
        FindStartVertex(StartVertex);
        WorkSegs.clear();
        ok = TraceOutline(false);
    }
    if (ok && WorkSegs.size() >= 3) {
        build.traced = true;
        build.outline = WorkSegs;
        // Whether the selection held more figures: remove what this outline encloses and see
        // what is left (with the span as the standard build uses it).
        SpanLength = SpanLength * 1000;
        RemoveTracedOutline();
        build.otherFiguresLeft = OutlineSegs.size() >= 3;
    }
    WorkSegs.clear();
    OutlineSegs.clear();
    return build;
}

}  // namespace umbrant::testing
