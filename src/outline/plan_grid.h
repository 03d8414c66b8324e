// A uniform grid over the plan that files items (the segments of a list, or their end points) by
// the cells they touch, so that what lies near a place is found without looking at everything.
// Answers are candidates: every item near the place is among them, each once (in ascending order
// when asked for); the caller applies its exact test to each.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "geometry/line_ent.h"

namespace umbrant {

// The x range of the part of the segment a-b, widened by margin in y, that lies within the row of
// the plan from rowY0 to rowY1 (before it is widened in x): the cells of that row it touches are
// those the range widened by margin meets. The grids file and look up segments by it.
inline std::pair<double, double> RowSpanOfSegment(double ax, double ay, double bx, double by, double margin,
                                                  double rowY0, double rowY1) {
    const double rowLo = std::max(std::min(ay, by) - margin, rowY0) - margin;
    const double rowHi = std::min(std::max(ay, by) + margin, rowY1) + margin;
    double xlo = std::min(ax, bx), xhi = std::max(ax, bx);
    const double dy = by - ay;
    if (dy != 0) {
        double t0 = (rowLo - ay) / dy, t1 = (rowHi - ay) / dy;
        if (t0 > t1) std::swap(t0, t1);
        t0 = std::clamp(t0, 0.0, 1.0);
        t1 = std::clamp(t1, 0.0, 1.0);
        const double xa = ax + t0 * (bx - ax), xb = ax + t1 * (bx - ax);
        xlo = std::min(xa, xb);
        xhi = std::max(xa, xb);
    }
    return {xlo, xhi};
}

class PlanGrid {
  public:
    // cellMm: the edge of a square cell, above 0. The cells are kept in a hash map: any place of
    // the plan may be filed.
    explicit PlanGrid(long double cellMm);
    // A grid over the box of the segments widened by marginMm, its cells kept in an array (faster).
    // Items must lie in that box; the parts of a query outside it find nothing.
    PlanGrid(long double cellMm, std::span<const TLineEnt> segs, long double marginMm);

    // A cell size for the segments of a figure: about one segment per cell, at least minMm.
    static long double CellFor(std::span<const TLineEnt> segs, long double minMm);

    // Files item under the cell of p.
    void AddPoint(std::uint32_t item, const TAcadPoint& p);
    // Files item under every cell that the segment a-b, widened by marginMm, touches.
    void AddSegment(std::uint32_t item, const TAcadPoint& a, const TAcadPoint& b, long double marginMm);

    // The items filed in the cells that the box touches, in ascending order.
    const std::vector<std::uint32_t>& NearBox(long double x0, long double y0, long double x1, long double y1);
    // The items filed in the cells that the segment a-b, widened by marginMm, touches; in ascending
    // order when sorted is set.
    const std::vector<std::uint32_t>& NearSegment(const TAcadPoint& a, const TAcadPoint& b,
                                                  long double marginMm, bool sorted = true);

    // What a search collects, kept apart from the grid: threads that each have their own search
    // may look through the same grid at once, once nothing more is filed.
    struct Search {
        std::vector<std::uint32_t> found;
        std::vector<std::uint32_t> seen;  // per item: the query that last found it
        std::uint32_t query = 0;
    };
    const std::vector<std::uint32_t>& NearSegment(Search& search, const TAcadPoint& a, const TAcadPoint& b,
                                                  long double marginMm, bool sorted) const;

    // Cells of an array grid, by column and row: the cell of a point (false outside the grid), the
    // items of a cell, the grid's size and where a column's cells begin in x.
    bool CellOf(const TAcadPoint& p, long long& ix, long long& iy) const;
    const std::vector<std::uint32_t>& ItemsAt(long long ix, long long iy) const {
        return array_cells_[static_cast<std::size_t>(iy * columns_ + ix)];
    }
    long long Columns() const { return columns_; }
    long long Rows() const { return rows_; }
    double ColumnX(long long ix) const {
        return static_cast<double>(originX_) + static_cast<double>(ix) * static_cast<double>(cell_);
    }
    double RowY(long long iy) const {
        return static_cast<double>(originY_) + static_cast<double>(iy) * static_cast<double>(cell_);
    }
    double CellSize() const { return static_cast<double>(cell_); }

  private:
    struct KeyHash {
        std::size_t operator()(const std::pair<long long, long long>& k) const {
            return std::hash<long long>()(k.first * 0x9E3779B97F4A7C15LL ^ k.second);
        }
    };
    long long CellX(long double x) const;
    long long CellY(long double y) const;
    // The items of a cell, made when missing; an array grid's border cell for a place outside it.
    std::vector<std::uint32_t>* Cell(long long ix, long long iy);
    // The items of a cell; null when it holds none (or lies outside an array grid).
    const std::vector<std::uint32_t>* FindCell(long long ix, long long iy) const;
    // Calls visit(ix, iy) for every cell the widened segment touches.
    template <class Visit>
    void ForCells(const TAcadPoint& a, const TAcadPoint& b, long double marginMm, Visit visit) const;
    void Collect(Search& search, long long ix, long long iy) const;
    // Starts a query of the search (its marks made as long as the items filed).
    void Begin(Search& search) const;

    long double cell_;
    bool array_ = false;
    long double originX_ = 0, originY_ = 0;
    long long columns_ = 0, rows_ = 0;
    std::vector<std::vector<std::uint32_t>> array_cells_;
    std::unordered_map<std::pair<long long, long long>, std::vector<std::uint32_t>, KeyHash> cells_;
    std::size_t items_ = 0;  // one more than the greatest item filed
    Search search_;          // the search of the grid's own queries
};

}  // namespace umbrant
