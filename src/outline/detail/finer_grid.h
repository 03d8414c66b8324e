// The finer grid of a crowded cell of the inside test's outline grid.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "outline/detail/tolerances.h"
#include "outline/plan_grid.h"

namespace umbrant::outline_detail {

// An outline segment in double precision, for the searches through the cells (the full test keeps
// the outline's own coordinates).
struct FlatSegment {
    double ax, ay, bx, by;
};

inline double SquaredDistanceToSegment(double px, double py, const FlatSegment& s) {
    const double dx = s.bx - s.ax, dy = s.by - s.ay;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - s.ax) * dx + (py - s.ay) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = px - (s.ax + t * dx), ey = py - (s.ay + t * dy);
    return ex * ex + ey * ey;
}

// A cell that holds more outline segments than this (a staircase of steps far finer than the
// cells, whose number grows with the square root of the steps') files them again in a finer grid
// of its own, of at most kMostFiner cells a side and none smaller than kLeastFiner.
constexpr std::size_t kCrowded = 8;
constexpr int kMostFiner = 32;
constexpr double kLeastFiner = 8 * static_cast<double>(kGridMargin);

// The outline segments of a crowded cell, filed again by the cells of a k by k grid over it (a
// segment under every finer cell that it touches widened by the grid margin). Places just outside
// the cell, where rounding puts them, count as its border cells.
struct FinerGrid {
    double x0 = 0, y0 = 0, size = 0;
    int k = 0;
    std::size_t firstState = 0;        // where its cells' states begin among a copy's notes
    std::vector<std::uint32_t> start;  // per cell, row after row: its first item; one more at the end
    std::vector<std::uint32_t> items;  // ascending within a cell

    int Column(double x) const { return Index((x - x0) / size); }
    int Row(double y) const { return Index((y - y0) / size); }
    double ColumnX(int c) const { return x0 + c * size; }
    std::span<const std::uint32_t> At(int c, int r) const {
        const std::size_t cell = static_cast<std::size_t>(r) * static_cast<std::size_t>(k) + c;
        return {items.data() + start[cell], items.data() + start[cell + 1]};
    }
    // Calls visit(cell) for every cell the segment touches when widened by margin.
    template <class Visit>
    void ForCells(const FlatSegment& s, double margin, Visit visit) const {
        for (int r = Row(std::min(s.ay, s.by) - margin), r1 = Row(std::max(s.ay, s.by) + margin); r <= r1;
             ++r) {
            const auto [xlo, xhi] =
                RowSpanOfSegment(s.ax, s.ay, s.bx, s.by, margin, y0 + r * size, y0 + (r + 1) * size);
            for (int c = Column(xlo - margin), c1 = Column(xhi + margin); c <= c1; ++c)
                visit(static_cast<std::size_t>(r) * static_cast<std::size_t>(k) + c);
        }
    }

  private:
    int Index(double v) const {
        if (!(v > 0)) return 0;
        return v >= k ? k - 1 : static_cast<int>(v);
    }
};

}  // namespace umbrant::outline_detail
