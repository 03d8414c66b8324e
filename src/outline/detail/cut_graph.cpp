// The outline engine's cut of a figure into its graph: collinear pieces merged, every segment cut at
// its crossings, repeats removed.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "base/parallel.h"
#include "outline/detail/end_index.h"
#include "outline/detail/end_point_band.h"
#include "outline/detail/end_point_tree.h"
#include "outline/detail/graph_ends.h"
#include "outline/detail/lengthener.h"
#include "outline/detail/outline_engine.h"
#include "outline/detail/parallel_family.h"
#include "outline/detail/progress.h"
#include "outline/detail/tolerances.h"
#include "outline/plan_grid.h"

namespace umbrant {

using outline_detail::EndIndex;
using outline_detail::EndPointBand;
using outline_detail::EndPointTree;
using outline_detail::FamilyDirection;
using outline_detail::FindParallelFamily;
using outline_detail::GraphEnds;
using outline_detail::kGridMargin;
using outline_detail::kLeastPerThread;
using outline_detail::kLineTolerance;
using outline_detail::kMergeReach;
using outline_detail::kSame;
using outline_detail::Lengthener;
using outline_detail::ParallelFamily;
using outline_detail::Same;
using outline_detail::StepProgress;

namespace {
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

namespace {
// The crossing test of SegmentIntersection (segments only) on a and b, giving the crossing as it
// is found from each side. Swapping the pair negates the denominator and both numerators exactly
// and swaps the two parameters, so one test of a pair answers both: onA is what
// SegmentIntersection(a, b) writes, onB what SegmentIntersection(b, a) writes.
bool CrossingOfPair(const TLineEnt& a, const TLineEnt& b, TAcadPoint& onA, TAcadPoint& onB) {
    constexpr long double kCrossingLimit = 1e-12L;  // as in SegmentIntersection
    const TAcadPoint &p1 = a.st, &p2 = a.ed, &p3 = b.st, &p4 = b.ed;
    const long double den = (p4.x - p3.x) * (p2.y - p1.y) - (p2.x - p1.x) * (p4.y - p3.y);
    if (std::fabs(den) <= kCrossingLimit) return false;
    const long double u = ((p3.y - p1.y) * (p4.x - p3.x) - (p3.x - p1.x) * (p4.y - p3.y)) / den;
    const long double v = ((p3.y - p1.y) * (p2.x - p1.x) - (p3.x - p1.x) * (p2.y - p1.y)) / den;
    if (!(kCrossingLimit <= v && v <= 1 && kCrossingLimit <= u && u <= 1)) return false;
    onA.x = p1.x + u * (p2.x - p1.x);
    onA.y = p1.y + u * (p2.y - p1.y);
    onA.z = p1.z;
    onB.x = p3.x + v * (p4.x - p3.x);
    onB.y = p3.y + v * (p4.y - p3.y);
    onB.z = p3.z;
    return true;
}
}  // namespace

namespace {
// Orders key (a distance from a point and the place of the point at that distance) by distance.
// Short lists are sorted by the rule's own exchanges; long ones (a segment crossed many times) by
// a stable sort, which differs from the exchanges only in the order of points at exactly the same
// distance, i.e. of the same point on the segment, which the cut then takes as one.
//
// Where no two distances are equal every sort gives the one order, and where the only equal
// distances are those of the very same point (given the points), any order of those gives the same
// pieces: a list of more than a few is sorted fast into scratch, and the exchanges are left for
// lists where the order of equally distant points could show.
void SortByDistance(std::vector<std::pair<long double, std::uint32_t>>& key,
                    std::vector<std::pair<long double, std::uint32_t>>& scratch,
                    const std::vector<TAcadPoint>* points = nullptr) {
    const std::size_t n = key.size();
    auto nearer = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (n > 64) {
        std::stable_sort(key.begin(), key.end(), nearer);
        return;
    }
    if (n > 4) {
        scratch.assign(key.begin(), key.end());
        std::sort(scratch.begin(), scratch.end(), nearer);
        auto unlikeAtSameDistance = [&](const auto& a, const auto& b) {
            if (a.first != b.first) return false;
            if (!points) return true;
            const TAcadPoint &p = (*points)[a.second], &q = (*points)[b.second];
            return !(p.x == q.x && p.y == q.y && p.z == q.z);
        };
        if (std::adjacent_find(scratch.begin(), scratch.end(), unlikeAtSameDistance) == scratch.end()) {
            key.swap(scratch);
            return;
        }
    }
    for (std::size_t b = 0; b + 1 < n; ++b)
        for (std::size_t g = b + 1; g < n; ++g)
            if (key[g].first < key[b].first) std::swap(key[b], key[g]);
}
}  // namespace

void OutlineEngine::MergeCollinearEdges() {
    const std::size_t n = WorkSegs.size();
    if (n == 0) return;
    StepProgress progress(Progress(), "merging collinear segments", static_cast<long long>(n));
    // A segment that merges into b has an end on b, within the point tolerance of b's line: the
    // ends are filed in a tree and only those near b are looked at, in list order as the rule
    // asks. When b merges into j, b's entries stand for j from then on (the ends of the merged j are
    // among the four ends of b and j), so the candidates found are always the present segments.
    EndPointTree ends;
    for (std::size_t j = 0; j < n; ++j) {
        ends.Add(static_cast<std::uint32_t>(j), WorkSegs[j].st);
        ends.Add(static_cast<std::uint32_t>(j), WorkSegs[j].ed);
    }
    ends.Build(PartsFor(2 * n, kLeastPerThread, options_.threads));
    // The long sides of a shadow figure share one direction: their ends are also filed across it.
    std::optional<EndPointBand> band;
    {
        std::vector<double> angle;
        if (const std::optional<long double> direction = FamilyDirection(WorkSegs, angle))
            band.emplace(WorkSegs, *direction);
    }
    // The searches of the segments as they are before any merge go first, on several threads:
    // they only read the filed ends. A segment that grows by a merge before its turn is searched
    // again then.
    auto search = [&](const TLineEnt& sb, auto&& visit) {
        if (!band || !band->NearSegment(sb.st, sb.ed, static_cast<double>(kMergeReach), visit))
            ends.NearSegment(sb.st, sb.ed, static_cast<double>(kMergeReach), visit);
    };
    std::vector<std::uint32_t> foundFrom(n + 1, 0);  // per segment: where its candidates begin
    std::vector<std::uint32_t> found;
    {
        const unsigned parts = PartsFor(n, kLeastPerThread, options_.threads);
        std::vector<std::vector<std::uint32_t>> foundIn(parts);
        RunOverRuns(n - 1, parts, [&](unsigned part, std::size_t begin, std::size_t end) {
            std::vector<std::uint32_t>& mine = foundIn[part];
            for (std::size_t b = begin; b < end; ++b) {
                const std::size_t before = mine.size();
                search(WorkSegs[b], [&](std::uint32_t item) {
                    if (item != b) mine.push_back(item);
                });
                foundFrom[b + 1] = static_cast<std::uint32_t>(mine.size() - before);
            }
        });
        // The parts' runs follow each other in the list's order: the counts add up to the places.
        for (std::size_t b = 0; b < n; ++b) foundFrom[b + 1] += foundFrom[b];
        found.reserve(foundFrom[n]);
        for (auto& mine : foundIn) {
            found.insert(found.end(), mine.begin(), mine.end());
            std::vector<std::uint32_t>().swap(mine);
        }
    }
    std::vector<char> grown(n, 0);
    std::vector<std::uint32_t> holder(n);
    for (std::size_t j = 0; j < n; ++j) holder[j] = static_cast<std::uint32_t>(j);
    auto current = [&](std::uint32_t item) {
        std::uint32_t r = item;
        while (holder[r] != r) r = holder[r];
        while (holder[item] != r) item = std::exchange(holder[item], r);
        return r;
    };
    std::vector<std::uint32_t> tested(n, 0);
    std::vector<TLineEnt> kept;
    kept.reserve(n);
    for (std::size_t b = 0; b + 1 < n; ++b) {
        progress.Item();
        const TLineEnt& sb = WorkSegs[b];
        const long double len = Distance2D(sb.st, sb.ed);
        if (len <= kSame) continue;  // zero length: dropped
        // The rule takes the first later segment that qualifies: every candidate is tested and the
        // one earliest in the list wins.
        std::size_t first = n;
        const std::uint32_t mark = static_cast<std::uint32_t>(b + 1);
        // PointsOnLine(sb.st, sb.ed, p, q) is onLineOfB(p) && onLineOfB(q), with sb's direction
        // worked out once. Its offset of p is the distance from sb.st times the sine of the angle
        // between the directions: zero without the sine at sb.st itself, and at sb.ed, whose
        // direction is sb's to the last bit.
        long double direction = -1;
        auto onLineOfB = [&](const TAcadPoint& p) {
            const long double d = Distance2D(sb.st, p);
            if (d == 0) return true;
            if (direction < 0) direction = LineAngle(sb.st, sb.ed);
            if (p.x == sb.ed.x && p.y == sb.ed.y) return true;
            return std::fabs(d * std::sin(direction - LineAngle(sb.st, p))) < kLineTolerance;
        };
        auto candidate = [&](std::uint32_t item) {
            const std::size_t j = current(item);
            if (j <= b || j >= first || tested[j] == mark) return;
            tested[j] = mark;
            const TLineEnt& sj = WorkSegs[j];
            // The exact distance test first: it is cheap and rejects almost every candidate.
            if (!WithinPointToleranceOfLine(sb, len, sj.st) || !WithinPointToleranceOfLine(sb, len, sj.ed))
                return;
            if (!onLineOfB(sj.st) || !onLineOfB(sj.ed)) return;
            const bool stOn = std::fabs(Distance2D(sb.st, sj.st) + Distance2D(sb.ed, sj.st) - len) < kSame;
            const bool edOn =
                !stOn && std::fabs(Distance2D(sb.st, sj.ed) + Distance2D(sb.ed, sj.ed) - len) < kSame;
            if (stOn || edOn) first = j;
        };
        // The earliest qualifying segment is kept whatever the order of the candidates.
        if (grown[b]) {
            search(sb, candidate);
        } else {
            for (std::uint32_t k = foundFrom[b]; k < foundFrom[b + 1]; ++k) candidate(found[k]);
        }
        const bool merged = first < n;
        if (merged) {
            grown[first] = 1;
            TLineEnt& sj = WorkSegs[first];
            TAcadPoint a = sj.st;
            TAcadPoint e = sj.ed;
            FarthestPair(sb.st, sb.ed, sj.st, sj.ed, a, e);
            sj.st = a;
            sj.ed = e;
            holder[b] = static_cast<std::uint32_t>(first);
        }
        if (!merged) kept.push_back(sb);
    }
    kept.push_back(WorkSegs[n - 1]);
    WorkSegs = std::move(kept);
}

void OutlineEngine::SplitEdgesAtCrossings() {
    const std::size_t n = WorkSegs.size();
    // Each loop below is shared among the threads in parts; every part writes only its own
    // entries, and what the parts find is put together in the order of the list, so the graph is
    // the one a single thread cuts.
    const unsigned parts = PartsFor(n, kLeastPerThread, options_.threads);
    // Copies lengthened by the coincidence tolerance at both ends, so that crossings exactly at
    // end points are found by the crossing test (which excludes a segment's first end), and their
    // boxes, a little widened (a crossing lies on both copies).
    std::vector<TLineEnt> extended(n);
    struct Box {
        double x0, y0, x1, y1;
    };
    std::vector<Box> box(n);
    RunOverRuns(n, parts, [&](unsigned, std::size_t begin, std::size_t end) {
        Lengthener lengthener;
        for (std::size_t i = begin; i < end; ++i) {
            const TLineEnt& e = extended[i] = lengthener.Copy(WorkSegs[i]);
            const double slack =
                1e-6 + 1e-12 * static_cast<double>(std::max({std::fabs(e.st.x), std::fabs(e.st.y),
                                                             std::fabs(e.ed.x), std::fabs(e.ed.y)}));
            box[i] = {static_cast<double>(std::min(e.st.x, e.ed.x)) - slack,
                      static_cast<double>(std::min(e.st.y, e.ed.y)) - slack,
                      static_cast<double>(std::max(e.st.x, e.ed.x)) + slack,
                      static_cast<double>(std::max(e.st.y, e.ed.y)) + slack};
        }
    });
    OutlineSegs.clear();
    // Every pair that may cross is tested once and gives each of its two segments the crossing as
    // seen from that segment; the crossings of a segment are then taken in the order of the other
    // segments in the list, as a search of every pair would find them.
    struct Crossing {
        std::uint32_t owner, other;
        TAcadPoint x;
    };
    // The sides of a shadow figure that run along the shadows are many, long and parallel, so a
    // search along one of them meets all its neighbours. Segments of that one direction are kept
    // apart: among themselves only those on nearly the same line can cross, and those are found by
    // their offset across the direction; a segment of another direction meets only the members
    // whose offsets lie within its own span across the direction. The others are filed in a grid:
    // two segments can only cross where their lengthened copies share a cell.
    const ParallelFamily family = FindParallelFamily(extended);
    const long double cell = PlanGrid::CellFor(WorkSegs, 1);
    PlanGrid grid(cell, WorkSegs, 2 * kGridMargin);
    for (std::size_t j = 0; j < n; ++j)
        if (!family.used || !family.member[j])
            grid.AddSegment(static_cast<std::uint32_t>(j), extended[j].st, extended[j].ed, kGridMargin);
    StepProgress progress(Progress(), "cutting the segments at their crossings",
                          static_cast<long long>(2 * n));
    // The segments are handed out in blocks: the work of one differs widely from another's.
    constexpr std::size_t kBlock = 256;
    std::atomic<std::size_t> nextBlock{0};
    std::vector<std::vector<Crossing>> foundIn(parts);
    RunInParts(parts, [&](unsigned part) {
        std::vector<Crossing>& found = foundIn[part];
        PlanGrid::Search search;
        auto test = [&](std::size_t i, std::size_t j) {
            // Segments whose boxes lie apart cannot cross.
            if (box[j].x0 > box[i].x1 || box[i].x0 > box[j].x1 || box[j].y0 > box[i].y1 ||
                box[i].y0 > box[j].y1)
                return;
            TAcadPoint onI, onJ;
            if (!CrossingOfPair(extended[i], extended[j], onI, onJ)) return;
            found.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j), onI});
            found.push_back({static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(i), onJ});
        };
        for (std::size_t from; (from = nextBlock.fetch_add(kBlock)) < n;) {
            for (std::size_t i = from; i < std::min(n, from + kBlock); ++i) {
                progress.ItemOfPart(part, parts);
                if (family.used && family.member[i]) {
                    family.ForNearlySameLine(i, [&](std::size_t j) {
                        if (j > i) test(i, j);
                    });
                    continue;
                }
                for (std::uint32_t j :
                     grid.NearSegment(search, extended[i].st, extended[i].ed, kGridMargin, false))
                    if (j > i) test(i, j);
                if (family.used) family.ForCrossingSpan(extended[i], [&](std::size_t j) { test(i, j); });
            }
        }
    });
    std::vector<Crossing> found = std::move(foundIn[0]);
    for (unsigned part = 1; part < parts; ++part) {
        found.insert(found.end(), foundIn[part].begin(), foundIn[part].end());
        std::vector<Crossing>().swap(foundIn[part]);
    }
    // The crossings grouped by segment (a stable counting sort), each group by the other segment
    // (a pair is tested once, so no segment meets the same other segment twice).
    std::vector<std::uint32_t> start(n + 1, 0);
    for (const Crossing& c : found) ++start[c.owner + 1];
    for (std::size_t i = 0; i < n; ++i) start[i + 1] += start[i];
    std::vector<std::uint32_t> order(found.size());
    {
        std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
        for (std::size_t k = 0; k < found.size(); ++k)
            order[fill[found[k].owner]++] = static_cast<std::uint32_t>(k);
    }
    // Each part cuts a run of the list whose segments and crossings are about a part's share.
    std::vector<std::size_t> runStart(parts + 1, n);
    runStart[0] = 0;
    {
        const std::size_t total = n + found.size();
        unsigned part = 1;
        for (std::size_t i = 0; i < n && part < parts; ++i)
            if (i + start[i] >= total * part / parts) runStart[part++] = i;
    }
    OutlineSegs.reserve(n + found.size() / 2);
    std::vector<std::vector<TLineEnt>> piecesIn(parts);
    RunInParts(parts, [&](unsigned part) {
        std::vector<TLineEnt>& pieces = part == 0 ? OutlineSegs : piecesIn[part];
        std::vector<TAcadPoint> points;
        std::vector<std::pair<long double, std::uint32_t>> key, scratch;
        for (std::size_t i = runStart[part]; i < runStart[part + 1]; ++i) {
            progress.ItemOfPart(part, parts);
            const TLineEnt& si = WorkSegs[i];
            const auto first = order.begin() + start[i], last = order.begin() + start[i + 1];
            if (first == last) {
                // Not crossed: the segment itself, unless it is as short as a point.
                if (!Same(si.st, si.ed)) pieces.push_back(si);
                continue;
            }
            std::sort(first, last,
                      [&](std::uint32_t a, std::uint32_t b) { return found[a].other < found[b].other; });
            // Its end points and crossings ordered by their distance from its start.
            points.clear();
            points.push_back(si.st);
            for (auto it = first; it != last; ++it) points.push_back(found[*it].x);
            points.push_back(si.ed);
            key.resize(points.size());
            for (std::size_t k = 0; k < points.size(); ++k)
                key[k] = {Distance2D(si.st, points[k]), static_cast<std::uint32_t>(k)};
            SortByDistance(key, scratch, &points);
            for (std::size_t k = 0; k + 1 < key.size(); ++k) {
                const TAcadPoint& a = points[key[k].second];
                const TAcadPoint& b = points[key[k + 1].second];
                if (Same(a, b)) continue;
                TLineEnt piece = si;
                piece.st = a;
                piece.ed = b;
                pieces.push_back(piece);
            }
        }
    });
    for (unsigned part = 1; part < parts; ++part) {
        OutlineSegs.insert(OutlineSegs.end(), piecesIn[part].begin(), piecesIn[part].end());
        std::vector<TLineEnt>().swap(piecesIn[part]);
    }
}

void OutlineEngine::SortPointsByDistance(const TAcadPoint& p) {
    const std::size_t n = TempPoints.size();
    if (n < 2) return;
    // Each distance is worked out once.
    std::vector<std::pair<long double, std::uint32_t>> key(n);
    for (std::size_t k = 0; k < n; ++k)
        key[k] = {Distance2D(p, TempPoints[k].pt), static_cast<std::uint32_t>(k)};
    std::vector<std::pair<long double, std::uint32_t>> scratch;
    SortByDistance(key, scratch);
    std::vector<TTempPoint> sorted;
    sorted.reserve(n);
    for (const auto& [d, k] : key) sorted.push_back(std::move(TempPoints[k]));
    TempPoints = std::move(sorted);
}

void OutlineEngine::RemoveDuplicateEdges() {
    if (OutlineSegs.empty()) return;
    const std::size_t n = OutlineSegs.size();
    StepProgress progress(Progress(), "removing repeated segments", static_cast<long long>(n));
    // A repeat of segment i has an end the same as st_i: only the segments with an end in the grid
    // cells around st_i are candidates, and each gets the full test.
    auto filed = std::make_shared<GraphEnds>(OutlineSegs);
    const EndIndex& ends = filed->ends;
    // Each segment is tested on its own (a large graph in parts on several threads; the first part
    // reports progress for all), and the list is then taken in order.
    std::vector<char> repeated(n, 0);
    const unsigned parts = PartsFor(n, kLeastPerThread, options_.threads);
    RunOverRuns(n - 1, parts, [&](unsigned part, std::size_t begin, std::size_t end) {
        std::vector<std::uint32_t> found;
        for (std::size_t i = begin; i < end; ++i) {
            progress.ItemOfPart(part, parts);
            const TLineEnt& si = OutlineSegs[i];
            for (std::uint32_t candidate : ends.Near(si.st, found)) {
                if (candidate <= i) continue;
                const TLineEnt& sj = OutlineSegs[candidate];
                if ((Same(si.st, sj.st) && Same(si.ed, sj.ed)) ||
                    (Same(si.st, sj.ed) && Same(si.ed, sj.st))) {
                    repeated[i] = 1;
                    break;
                }
            }
        }
    });
    WorkSegs.clear();
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (!repeated[i]) WorkSegs.push_back(OutlineSegs[i]);
    WorkSegs.push_back(OutlineSegs[n - 1]);
    // Without repeats (as is usual once collinear segments are merged) the ends filed here are
    // those of the graph as it now stands, and the build takes them over.
    if (WorkSegs.size() == n) preparedEnds_ = std::move(filed);
    OutlineSegs = std::move(WorkSegs);
    WorkSegs.clear();
}

}  // namespace umbrant
