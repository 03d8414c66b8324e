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

// The boundary walk of the outer and the hole lines (eight-neighbour boundary following). Standing
// on a cell of the region, with `back` the direction of the cell the walk came from (a cell outside
// the region), the neighbours are examined turning counter-clockwise from there and the walk moves
// to the first one in the region: it keeps the region on its left. A dead end (only the cell it came
// from qualifies) is the end of a one-cell-wide spur: dropSpur takes it out of the region and the walk
// turns back without it (the cell returned to is written again on arrival). Closed when the walk is
// back at its start; leftArea is asked after every move and ends the walk as EdgeReached.
template <class Qualifies, class DropSpur, class LeftArea>
TraceEnd WalkBoundary(GridCell start, int back, long long maxSteps, std::vector<GridCell>& cells,
                      Qualifies qualifies, DropSpur dropSpur, LeftArea leftArea, RunControl* run) {
    GridCell cur = start;
    for (long long step = 0; step < maxSteps; ++step) {
        if (run && !run->KeepGoing()) return TraceEnd::Stopped;
        cells.push_back(cur);
        int dir = -1;
        for (int k = 1; k <= 8; ++k) {
            const int d = (back + k) & 7;
            if (qualifies(cur.row + kRowStep[d], cur.column + kColumnStep[d])) {
                dir = d;
                break;
            }
        }
        if (dir < 0) {
            cells.clear();
            return TraceEnd::Isolated;
        }
        if (dir == back && cells.size() > 1) {
            dropSpur(cur);
            cells.pop_back();
            cells.pop_back();
        }
        cur = {cur.column + kColumnStep[dir], cur.row + kRowStep[dir]};
        back = (dir + 4) & 7;
        if (leftArea(cur)) {
            cells.clear();
            return TraceEnd::EdgeReached;
        }
        if (cur == start) return TraceEnd::Closed;
    }
    cells.clear();
    return TraceEnd::Runaway;
}

}  // namespace

TraceEnd TraceContour(ShadeCounts& counts, int n, long long threshold, GridCell start,
                      std::vector<GridCell>& cells, RunControl* run) {
    cells.clear();
    if (AtEdge(n, start)) return TraceEnd::EdgeReached;
    // A boundary walk visits each cell a few times at most; far more steps mean it is lost.
    const long long maxSteps = 8LL * n * n + 64;
    return WalkBoundary(
        start, 0, maxSteps, cells,
        [&](int row, int column) { return Reaches(counts, n, threshold, row, column); },
        [&](const GridCell& c) {
            std::uint16_t& v = counts.At(c.row, c.column);
            if (v >= threshold) v = Lowered(threshold);
        },
        [&](const GridCell& c) { return AtEdge(n, c); }, run);
}

namespace {

// The polygon through the centres of a closed line's cells, filled row by row: each side crosses the
// centre line of the rows from its lower end up to (not including) its upper, and the crossings of
// a row, in order, pair into runs. run(row, first, last) is called for each run, clamped to the mesh.
template <class Run>
void FillRuns(const std::vector<GridCell>& cells, int n, Run run) {
    int r0 = n, r1 = -1;
    for (const GridCell& c : cells) {
        r0 = std::min(r0, c.row);
        r1 = std::max(r1, c.row);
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
        run(r, first, last);
    }
}

// The direction of the cell south of the current one.
constexpr int kSouth = 2;

// The area a closed line encloses, counter-clockwise positive (about its first point, so that the
// products stay small far from the origin).
long double EnclosedArea(const std::vector<TAcadPoint>& p) {
    if (p.size() < 3) return 0;
    long double twice = 0;
    for (std::size_t i = 1; i + 1 < p.size(); ++i)
        twice += (p[i].x - p[0].x) * (p[i + 1].y - p[0].y) - (p[i + 1].x - p[0].x) * (p[i].y - p[0].y);
    return twice / 2;
}

// The drawing area of one cell under the mapping of cells to drawing points.
long double CellArea(const std::function<TAcadPoint(const GridCell&)>& toPoint) {
    const TAcadPoint o = toPoint({0, 0}), right = toPoint({1, 0}), down = toPoint({0, 1});
    return std::fabs((right.x - o.x) * (down.y - o.y) - (down.x - o.x) * (right.y - o.y));
}

}  // namespace

RegionCover::RegionCover(const ShadeCounts& counts, int n, long long threshold,
                         const std::vector<GridCell>& cells) {
    if (cells.empty()) return;
    int r0 = n, r1 = -1, c0 = n, c1 = -1;
    for (const GridCell& c : cells) {
        r0 = std::min(r0, c.row);
        r1 = std::max(r1, c.row);
        c0 = std::min(c0, c.column);
        c1 = std::max(c1, c.column);
    }
    row0_ = std::max(r0, 0);
    column0_ = std::max(c0, 0);
    rows_ = std::min(r1, n - 1) - row0_ + 1;
    columns_ = std::min(c1, n - 1) - column0_ + 1;
    if (rows_ <= 0 || columns_ <= 0) {
        rows_ = columns_ = 0;
        return;
    }
    marks_.assign(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_), Mark::Outside);
    FillRuns(cells, n, [&](int r, int first, int last) {
        for (int c = std::max(first, column0_); c <= std::min(last, column0_ + columns_ - 1); ++c)
            At(r, c) = Mark::Inside;
    });
    // The region: the line's own cells and every cell at the level eight-connected to them inside.
    std::vector<GridCell> stack;
    for (const GridCell& c : cells) {
        if (!InBox(c.row, c.column) || At(c.row, c.column) == Mark::Region) continue;
        At(c.row, c.column) = Mark::Region;
        stack.push_back(c);
    }
    while (!stack.empty()) {
        const GridCell c = stack.back();
        stack.pop_back();
        for (int d = 0; d < 8; ++d) {
            const int r = c.row + kRowStep[d], col = c.column + kColumnStep[d];
            if (Get(r, col) != Mark::Inside || counts.At(r, col) < threshold) continue;
            At(r, col) = Mark::Region;
            stack.push_back({col, r});
        }
    }
    // The holes: the four-connected pieces of what is left inside, found in row order. A piece within
    // one row or one column (a single cell, a straight run) gets no line: traced through its own
    // cells' centres it would enclose nothing, as a region of so few cells encloses nothing.
    for (int r = row0_; r < row0_ + rows_; ++r)
        for (int c = column0_; c < column0_ + columns_; ++c) {
            if (At(r, c) != Mark::Inside) continue;
            int lastRow = r, minColumn = c, maxColumn = c;
            At(r, c) = Mark::Hole;
            stack.push_back({c, r});
            while (!stack.empty()) {
                const GridCell h = stack.back();
                stack.pop_back();
                lastRow = std::max(lastRow, h.row);
                minColumn = std::min(minColumn, h.column);
                maxColumn = std::max(maxColumn, h.column);
                for (int d = 0; d < 8; d += 2) {  // W, S, E, N
                    const int hr = h.row + kRowStep[d], hc = h.column + kColumnStep[d];
                    if (Get(hr, hc) != Mark::Inside) continue;
                    At(hr, hc) = Mark::Hole;
                    stack.push_back({hc, hr});
                }
            }
            if (lastRow > r && maxColumn > minColumn) holeStarts_.push_back({c, r});
        }
}

bool RegionCover::InBox(int row, int column) const {
    return row >= row0_ && row < row0_ + rows_ && column >= column0_ && column < column0_ + columns_;
}

RegionCover::Mark& RegionCover::At(int row, int column) {
    return marks_[static_cast<std::size_t>(row - row0_) * static_cast<std::size_t>(columns_) +
                  static_cast<std::size_t>(column - column0_)];
}

RegionCover::Mark RegionCover::Get(int row, int column) const {
    if (!InBox(row, column)) return Mark::Outside;
    return marks_[static_cast<std::size_t>(row - row0_) * static_cast<std::size_t>(columns_) +
                  static_cast<std::size_t>(column - column0_)];
}

bool RegionCover::InHole(int row, int column) const {
    return Get(row, column) == Mark::Hole;
}

TraceEnd RegionCover::TraceHole(std::size_t i, std::vector<GridCell>& cells, RunControl* run) {
    cells.clear();
    // The cell north of the hole's first cell belongs to the region: the hole's first cell has no
    // neighbour of the hole above it or to its left, and the line's cells close the box. The walk
    // starts there with the hole behind it, so the hole lies on its right.
    const GridCell first = holeStarts_.at(i);
    const GridCell start{first.column, first.row - 1};
    if (Get(start.row, start.column) != Mark::Region) return TraceEnd::Isolated;
    const long long maxSteps = 8LL * rows_ * columns_ + 64;
    return WalkBoundary(
        start, kSouth, maxSteps, cells, [&](int row, int column) { return Get(row, column) == Mark::Region; },
        [&](const GridCell& c) { At(c.row, c.column) = Mark::Spur; }, [](const GridCell&) { return false; },
        run);
}

void RemoveRegion(ShadeCounts& counts, ShadowMask& /*mask*/, int n, long long threshold,
                  const std::vector<GridCell>& cells, const RegionCover& cover) {
    // The cells the boundary's one-cell line and its filled polygon cover are worked out run by run,
    // so the work follows the region's size, not the mesh's.
    if (cells.empty()) return;
    const std::uint16_t lowered = Lowered(threshold);
    // The holes keep their counters: an island at the level standing in one is a region of its own.
    auto lower = [&](int r, int c) {
        std::uint16_t& v = counts.At(r, c);
        if (v >= threshold && !cover.InHole(r, c)) v = lowered;
    };
    // The band around the boundary: every neighbour of a boundary cell in rows 1 to n - 2.
    for (const GridCell& c : cells) {
        if (c.row < 1 || c.row > n - 2 || c.column < 0 || c.column >= n) continue;
        for (int d = 0; d < 8; ++d) {
            const int nc = c.column + kColumnStep[d];
            if (nc >= 0 && nc < n) lower(c.row + kRowStep[d], nc);
        }
    }
    // The boundary cells themselves, and the polygon through their centres.
    for (const GridCell& c : cells)
        if (c.row >= 0 && c.row < n && c.column >= 0 && c.column < n) lower(c.row, c.column);
    FillRuns(cells, n, [&](int r, int first, int last) {
        for (int c = first; c <= last; ++c) lower(r, c);
    });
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
                       const std::function<void(const LevelContour&)>& onContour) {
    LevelResult result;
    const int n = std::min({s.n, mask.Side(), kShadeGridSide});
    const long long t = s.threshold;
    if (n < 4 || t < 1) return result;
    // A line folded onto itself (out along a row of cells and back) encloses nothing and is left out.
    // The corners of a line, smoothed or not, are centres of cells, so the ground it encloses is a
    // whole number of half cells: a quarter of a cell tells the two apart whatever the rounding.
    const long double minArea = CellArea(s.toPoint) / 4;
    auto emit = [&](const std::vector<GridCell>& line, bool hole) {
        LevelContour contour;
        contour.hole = hole;
        contour.points.reserve(line.size());
        for (const GridCell& c : line) contour.points.push_back(s.toPoint(c));
        if (s.smoothWindow > 0) contour.points = SmoothContour(contour.points, s.smoothWindow);
        if (!(std::fabs(EnclosedArea(contour.points)) > minArea)) return;
        if (onContour) onContour(contour);
        result.contours.push_back(std::move(contour));
    };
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
            if (s.run && !s.run->KeepGoing()) {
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
        const TraceEnd end = TraceContour(counts, n, t, start, cells, s.run);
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
        RegionCover cover(counts, n, t, cells);
        RemoveRegion(counts, mask, n, t, cells, cover);
        ++attempt;
        emit(cells, false);
        for (std::size_t h = 0; h < cover.HoleCount(); ++h) {
            const TraceEnd holeEnd = cover.TraceHole(h, cells, s.run);
            if (holeEnd == TraceEnd::Stopped) {
                result.stopped = true;
                return result;
            }
            if (holeEnd == TraceEnd::Closed) emit(cells, true);
            result.runaway = result.runaway || holeEnd == TraceEnd::Runaway;
        }
    }
    return result;
}

}  // namespace umbrant
