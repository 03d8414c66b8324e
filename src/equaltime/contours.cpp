// Tracing, removing and smoothing the regions of one equal-time level.
#include "equaltime/contours.h"

#include <algorithm>
#include <cmath>

namespace umbrant {

namespace {

// The eight directions as (row offset, column offset): W, SW, S, SE, E, NE, N, NW.
constexpr int kRowStep[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kColumnStep[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

bool Reaches(const ShadeCounts& counts, int n, long long threshold, int row, int column) {
    return row >= 0 && row < n && column >= 0 && column < n && counts.At(row, column) >= threshold;
}

// The trace must stay two cells away from the mesh's edge.
bool AtEdge(int n, const GridCell& c) {
    return c.row < 1 || c.row >= n - 2 || c.column < 1 || c.column >= n - 2;
}

std::uint16_t Lowered(long long threshold) {
    return static_cast<std::uint16_t>(std::max(threshold - 1, 0LL));
}

// Lowers every cell of the start cell's eight-connected region: the way out when a walk does not
// come back.
void LowerComponent(ShadeCounts& counts, int n, long long threshold, GridCell start) {
    std::vector<GridCell> stack{start};
    counts.At(start.row, start.column) = Lowered(threshold);
    while (!stack.empty()) {
        const GridCell c = stack.back();
        stack.pop_back();
        for (int d = 0; d < 8; ++d) {
            const int r = c.row + kRowStep[d], col = c.column + kColumnStep[d];
            if (!Reaches(counts, n, threshold, r, col)) continue;
            counts.At(r, col) = Lowered(threshold);
            stack.push_back({col, r});
        }
    }
}

}  // namespace

TraceEnd TraceContour(ShadeCounts& counts, int n, long long threshold, GridCell start,
                      std::vector<GridCell>& cells, const std::function<bool()>& keepGoing) {
    cells.clear();
    if (AtEdge(n, start)) return TraceEnd::EdgeReached;
    // A boundary walk visits each cell a few times at most; far more steps mean it is lost.
    const long long maxSteps = 8LL * n * n + 64;
    GridCell cur = start;
    int back = 0;
    for (long long step = 0; step < maxSteps; ++step) {
        if (keepGoing && !keepGoing()) return TraceEnd::Stopped;
        cells.push_back(cur);
        int dir = -1;
        for (int k = 1; k <= 8; ++k) {
            const int d = (back + k) & 7;
            if (Reaches(counts, n, threshold, cur.row + kRowStep[d], cur.column + kColumnStep[d])) {
                dir = d;
                break;
            }
        }
        if (dir < 0) {
            cells.clear();
            return TraceEnd::Isolated;
        }
        if (dir == back && cells.size() > 1) {
            // The end of a one-cell-wide spur: lower it and walk back without it (the cell returned
            // to is written again on arrival).
            std::uint16_t& v = counts.At(cur.row, cur.column);
            if (v >= threshold) v = Lowered(threshold);
            cells.pop_back();
            cells.pop_back();
        }
        cur = {cur.column + kColumnStep[dir], cur.row + kRowStep[dir]};
        back = (dir + 4) & 7;
        if (AtEdge(n, cur)) {
            cells.clear();
            return TraceEnd::EdgeReached;
        }
        if (cur == start) return TraceEnd::Closed;
    }
    cells.clear();
    return TraceEnd::Runaway;
}

void RemoveRegion(ShadeCounts& counts, ShadowMask& /*mask*/, int n, long long threshold,
                  const std::vector<GridCell>& cells) {
    // The cells the boundary's one-cell line and its filled polygon cover are worked out run by run,
    // so the work follows the region's size, not the mesh's.
    if (cells.empty()) return;
    const std::uint16_t lowered = Lowered(threshold);
    auto lower = [&](int r, int c) {
        std::uint16_t& v = counts.At(r, c);
        if (v >= threshold) v = lowered;
    };
    // The band around the boundary: every neighbour of a boundary cell in rows 1 to n - 2.
    for (const GridCell& c : cells) {
        if (c.row < 1 || c.row > n - 2 || c.column < 0 || c.column >= n) continue;
        for (int d = 0; d < 8; ++d) {
            const int nc = c.column + kColumnStep[d];
            if (nc >= 0 && nc < n) lower(c.row + kRowStep[d], nc);
        }
    }
    // The boundary cells themselves, and the polygon through their centres filled row by row: each
    // side crosses the centre line of the rows from its lower end up to (not including) its upper.
    int r0 = n, r1 = -1;
    for (const GridCell& c : cells) {
        r0 = std::min(r0, c.row);
        r1 = std::max(r1, c.row);
        if (c.row >= 0 && c.row < n && c.column >= 0 && c.column < n) lower(c.row, c.column);
    }
    r0 = std::max(r0, 0);
    r1 = std::min(r1, n - 1);
    if (r0 > r1) return;
    std::vector<std::pair<int, double>> crossings;
    const std::size_t k = cells.size();
    for (std::size_t i = 0; i < k; ++i) {
        const GridCell& a = cells[i];
        const GridCell& b = cells[(i + 1) % k];
        if (a.row == b.row) continue;
        const int lo = std::min(a.row, b.row), hi = std::max(a.row, b.row);
        for (int r = std::max(lo, r0); r < hi && r <= r1; ++r)
            crossings.emplace_back(
                r, a.column + static_cast<double>(r - a.row) * (b.column - a.column) / (b.row - a.row));
    }
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
        const int r = crossings[i].first;
        if (crossings[i + 1].first != r) {  // an odd count on a row cannot happen on a closed ring
            --i;
            continue;
        }
        const int first = std::max(static_cast<int>(std::ceil(crossings[i].second)), 0);
        const int last = std::min(static_cast<int>(std::floor(crossings[i + 1].second)), n - 1);
        std::uint16_t* row = counts.Row(r);
        for (int c = first; c <= last; ++c)
            if (row[c] >= threshold) row[c] = lowered;
    }
}

std::vector<TAcadPoint> SmoothContour(const std::vector<TAcadPoint>& points, int g) {
    const int n = static_cast<int>(points.size());
    if (g < 1 || !(g + 2 < n)) return points;
    std::vector<TAcadPoint> ext = points;
    ext.insert(ext.end(), points.begin(), points.begin() + g);
    std::vector<TAcadPoint> out;
    TAcadPoint prev = ext.back();
    int c = 0;
    for (;;) {
        out.push_back(ext[static_cast<std::size_t>(c)]);
        long double best = 0;
        int step = 1;
        bool found = false;
        for (int j = 1; j <= g; ++j) {
            const long double a =
                TurnAngle(prev, ext[static_cast<std::size_t>(c)], ext[static_cast<std::size_t>(c + j)]);
            if (a >= kPiL / 2 && (!found || a < best)) {
                best = a;
                step = j;
                found = true;
            }
        }
        prev = ext[static_cast<std::size_t>(c)];
        if (c + step >= n - 1) break;
        c += step;
    }
    // Points on the line through their neighbours go, judged on the list before any goes.
    std::vector<TAcadPoint> kept;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i == 0 || i + 1 == out.size() || !PointsOnLine(out[i - 1], out[i], out[i], out[i + 1]))
            kept.push_back(out[i]);
    }
    return kept;
}

TAcadPoint NorthmostPoint(const std::vector<TAcadPoint>& points, double northRad) {
    TAcadPoint best{};
    long double bestY = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const long double y = NorthwardY(points[i], northRad);
        if (i == 0 || y >= bestY) {
            best = points[i];
            bestY = y;
        }
    }
    return best;
}

LevelResult TraceLevel(ShadeCounts& counts, ShadowMask& mask, const LevelSearch& s,
                       const std::function<void(const std::vector<TAcadPoint>&)>& onContour) {
    LevelResult result;
    const int n = std::min({s.n, mask.Side(), kShadeGridSide});
    const long long t = s.threshold;
    if (n < 4 || t < 1) return result;
    std::vector<GridCell> cells;
    // No previous start at first: a region whose first cell is the mesh's corner reaches the edge
    // like any other and is refused as such, not passed over in silence.
    GridCell previous{-1, -1};
    int searchRow = 0;
    for (int attempt = 0; attempt < s.maxRegions;) {
        // The first cell at the level in row order. Counters only ever go down, so the search
        // goes on from the row of the last start.
        bool found = false;
        GridCell start;
        for (int r = searchRow; r <= n - 2 && !found; ++r) {
            if (s.keepGoing && !s.keepGoing()) {
                result.stopped = true;
                return result;
            }
            const std::uint16_t* row = counts.Row(r);
            for (int c = 0; c <= n - 2; ++c) {
                if (row[c] >= t) {
                    start = {c, r};
                    found = true;
                    break;
                }
            }
        }
        if (!found || start == previous) break;
        previous = start;
        searchRow = start.row;
        const TraceEnd end = TraceContour(counts, n, t, start, cells, s.keepGoing);
        if (end == TraceEnd::Stopped) {
            result.stopped = true;
            return result;
        }
        if (end == TraceEnd::EdgeReached) {
            result.edgeReached = true;
            return result;
        }
        if (end == TraceEnd::Runaway) {
            result.runaway = true;
            LowerComponent(counts, n, t, start);
            ++attempt;
            continue;
        }
        if (end == TraceEnd::Isolated || cells.empty()) {
            // A cell standing apart (or a spur that folded back into its start) is dropped; the
            // level goes on while at least 10 cells reach it.
            counts.At(start.row, start.column) = Lowered(t);
            long long left = 0;
            for (int r = start.row; r < n; ++r) {
                const std::uint16_t* row = counts.Row(r);
                for (int c = 0; c < n; ++c) left += row[c] >= t ? 1 : 0;
            }
            if (left + 1 < 10) break;
            ++attempt;
            continue;
        }
        RemoveRegion(counts, mask, n, t, cells);
        ++attempt;
        std::vector<TAcadPoint> points;
        points.reserve(cells.size());
        for (const GridCell& c : cells) points.push_back(s.toPoint(c));
        if (s.smoothWindow > 0) points = SmoothContour(points, s.smoothWindow);
        if (points.size() < 2) continue;
        if (onContour) onContour(points);
        result.contours.push_back(std::move(points));
    }
    return result;
}

}  // namespace umbrant
