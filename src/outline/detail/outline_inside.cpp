// The inside test of many points against one outline.
#include "outline/detail/outline_inside.h"

#include <algorithm>
#include <limits>

namespace umbrant::outline_detail {

bool OutlineInside::operator()(const TAcadPoint& p) {
    if (outline_.empty()) return false;
    if (p.x < box_.xmin - kOutsideBox || p.x > box_.xmax + kOutsideBox || p.y < box_.ymin - kOutsideBox ||
        p.y > box_.ymax + kOutsideBox)
        return false;
    long long ix = 0, iy = 0;
    if (!grid_.CellOf(p, ix, iy)) return FullTest(p);
    const double px = static_cast<double>(p.x), py = static_cast<double>(p.y);
    const FinerGrid* finer = FinerAt(ix, iy);
    int fx = 0;
    std::span<const std::uint32_t> here;
    if (finer) {
        fx = finer->Column(px);
        const int fy = finer->Row(py);
        here = finer->At(fx, fy);
        if (here.empty()) {
            const signed char known = finerState_[FinerSlot(*finer, fx, fy)];
            if (known != kUnknown) return known == 1;
        }
    } else {
        here = grid_.ItemsAt(ix, iy);
        if (here.empty()) return CellState(ix, iy);
    }
    // On the outline (the full test's own conditions, which do not depend on the ray), or
    // near it.
    bool near = false;
    for (std::uint32_t i : here) {
        if (SquaredDistanceToSegment(px, py, flat_[i]) > kClear * kClear) continue;
        near = true;
        const TLineEnt& s = outline_[i];
        if (Same(p, s.st) || Same(p, s.ed)) return true;
        const TAcadPoint q = MakeAcadPoint(p.x + steps_[i].dx, p.y + steps_[i].dy, p.z);
        TAcadPoint x;
        if (SegmentIntersection(p, q, s.st, s.ed, false, x) && Same(x, p) && PointOnSegment(p, s.st, s.ed))
            return true;
    }
    if (near) return FullTest(p);
    if (++mark_ == 0) {
        std::fill(seen_.begin(), seen_.end(), 0);
        mark_ = 1;
    }
    // The ray to the right, cell by cell (the finer cells of a crowded one), up to the first
    // cell that no outline segment touches and whose state is known: an empty cell of the grid
    // (found by the full test when not yet known) or an empty finer cell already passed by an
    // earlier ray. The crossings of the segments in the cells passed are gathered.
    crossings_.clear();
    passed_.clear();
    auto gather = [&](std::span<const std::uint32_t> items) {
        for (std::uint32_t i : items) {
            if (seen_[i] == mark_) continue;
            seen_[i] = mark_;
            const FlatSegment& s = flat_[i];
            if ((s.ay > py) == (s.by > py)) continue;
            const double x = s.ax + (py - s.ay) * (s.bx - s.ax) / (s.by - s.ay);
            if (x > px) crossings_.push_back(x);
        }
    };
    double stopX = std::numeric_limits<double>::infinity();  // beyond the grid lies outside
    bool stopInside = false;
    for (long long c = ix; c < grid_.Columns(); ++c) {
        const FinerGrid* f = FinerAt(c, iy);
        if (!f) {
            const std::vector<std::uint32_t>& items = grid_.ItemsAt(c, iy);
            if (c > ix && items.empty()) {
                stopX = grid_.ColumnX(c);
                stopInside = CellState(c, iy);
                break;
            }
            gather(items);
            continue;
        }
        const int row = f->Row(py);
        int col = c == ix ? fx : 0;
        for (; col < f->k; ++col) {
            const std::span<const std::uint32_t> items = f->At(col, row);
            if (!items.empty()) {
                gather(items);
                continue;
            }
            const std::size_t slot = FinerSlot(*f, col, row);
            if (finerState_[slot] != kUnknown) break;
            // A cell no segment touches is wholly inside or outside: its state follows from
            // the crossings between it and where the ray stops.
            passed_.push_back({slot, f->ColumnX(col)});
        }
        if (col < f->k) {
            stopX = f->ColumnX(col);
            stopInside = finerState_[FinerSlot(*f, col, row)] == 1;
            break;
        }
    }
    auto insideFrom = [&](double x) {
        const auto beyond =
            std::count_if(crossings_.begin(), crossings_.end(), [&](double c) { return c > x && c < stopX; });
        return (beyond % 2 == 1) != stopInside;
    };
    for (const auto& [slot, x] : passed_) finerState_[slot] = insideFrom(x) ? 1 : 0;
    return insideFrom(px);
}

void OutlineInside::Filed::FileCrowdedCells() {
    finerOf.assign(static_cast<std::size_t>(grid.Columns() * grid.Rows()), -1);
    const double margin = static_cast<double>(kGridMargin);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> filing;  // finer cell, item
    for (long long iy = 0; iy < grid.Rows(); ++iy)
        for (long long ix = 0; ix < grid.Columns(); ++ix) {
            const std::vector<std::uint32_t>& items = grid.ItemsAt(ix, iy);
            if (items.size() <= kCrowded) continue;
            FinerGrid f;
            const double most = std::min<double>(kMostFiner, grid.CellSize() / kLeastFiner);
            f.k = static_cast<int>(std::min<double>(static_cast<double>((items.size() + 1) / 2), most));
            if (f.k < 2) continue;
            f.x0 = grid.ColumnX(ix);
            f.y0 = grid.RowY(iy);
            f.size = grid.CellSize() / f.k;
            f.firstState = finerCells;
            const std::size_t cells = static_cast<std::size_t>(f.k) * static_cast<std::size_t>(f.k);
            finerCells += cells;
            filing.clear();
            for (std::uint32_t i : items)
                f.ForCells(flat[i], margin, [&](std::size_t cell) {
                    filing.emplace_back(static_cast<std::uint32_t>(cell), i);
                });
            // By cell, each cell's items in the order filed (ascending).
            f.start.assign(cells + 1, 0);
            for (const auto& [cell, i] : filing) ++f.start[cell + 1];
            for (std::size_t c = 0; c < cells; ++c) f.start[c + 1] += f.start[c];
            f.items.resize(filing.size());
            std::vector<std::uint32_t> fill(f.start.begin(), f.start.end() - 1);
            for (const auto& [cell, i] : filing) f.items[fill[cell]++] = i;
            finerOf[static_cast<std::size_t>(iy * grid.Columns() + ix)] =
                static_cast<std::int32_t>(finer.size());
            finer.push_back(std::move(f));
        }
}

}  // namespace umbrant::outline_detail
