// The plan grid of the outline engine's searches.
#include "outline/plan_grid.h"

#include <algorithm>
#include <cmath>

#include "base/checked_int.h"

namespace umbrant {

namespace {
// The smallest cell: keeps the cell numbers of plane-rectangular coordinates within range.
constexpr long double kMinCell = 1e-6L;
}  // namespace

// This grid has no box: array_ stays false and the origin stays at 0, so cell numbers may be
// negative and a cell comes into being when something is first filed in it. The lower limit on the
// cell also keeps the later divisions by cell_ away from zero.
PlanGrid::PlanGrid(long double cellMm) : cell_(std::max(cellMm, kMinCell)) {}

// The box is widened by the margin and then by one more cell on each side, which leaves a border
// for rounding. With cell 10, margin 1 and x from 0 to 100 the origin is -11 and there are
// floor(122 / 10) + 1 = 13 columns; the widened box fills columns 1 to 11, and 0 and 12 are the
// border.
PlanGrid::PlanGrid(long double cellMm, std::span<const TLineEnt> segs, long double marginMm)
    : cell_(std::max(cellMm, kMinCell)), array_(true) {
    long double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Without segments the box shrinks to the point 0, 0, and a small grid around it is still
    // made.
    if (!segs.empty()) {
        x0 = x1 = segs[0].st.x;
        y0 = y1 = segs[0].st.y;
        for (const TLineEnt& s : segs) {
            x0 = std::min({x0, s.st.x, s.ed.x});
            x1 = std::max({x1, s.st.x, s.ed.x});
            y0 = std::min({y0, s.st.y, s.ed.y});
            y1 = std::max({y1, s.st.y, s.ed.y});
        }
    }
    originX_ = x0 - marginMm - cell_;
    originY_ = y0 - marginMm - cell_;
    columns_ = CheckedFloor(static_cast<double>((x1 + marginMm + cell_ - originX_) / cell_)) + 1;
    rows_ = CheckedFloor(static_cast<double>((y1 + marginMm + cell_ - originY_) / cell_)) + 1;
    // The product is taken in double, so that it cannot overflow before the limit is tested, and
    // the test comes before the array is allocated.
    if (static_cast<double>(columns_) * static_cast<double>(rows_) > 1e9)
        throw std::range_error("a plan grid of more cells than this program holds");
    array_cells_.resize(static_cast<std::size_t>(columns_ * rows_));
}

long double PlanGrid::CellFor(std::span<const TLineEnt> segs, long double minMm) {
    if (segs.empty()) return minMm;
    long double x0 = segs[0].st.x, x1 = x0, y0 = segs[0].st.y, y1 = y0;
    for (const TLineEnt& s : segs) {
        x0 = std::min({x0, s.st.x, s.ed.x});
        x1 = std::max({x1, s.st.x, s.ed.x});
        y0 = std::min({y0, s.st.y, s.ed.y});
        y1 = std::max({y1, s.st.y, s.ed.y});
    }
    // A side shorter than minMm counts as minMm, so that segments along one straight line still
    // get a sensible area: ten segments over 1000 mm with minMm 1 give sqrt(1000 * 1 / 10) = 10.
    const long double area = std::max(x1 - x0, minMm) * std::max(y1 - y0, minMm);
    return std::max(minMm, std::sqrt(area / static_cast<long double>(segs.size())));
}

namespace {
// floor of a double as a cell number, without the rounding-mode switches of the long double floor.
long long FloorToCell(double v) {
    // trunc rounds toward zero, so a negative value with a fraction needs one step down: 2.7 gives
    // 2, -0.3 gives 0 and then -1, while -2.0 stays at -2.
    const long long i = CheckedInteger(std::trunc(v));
    return v < static_cast<double>(i) ? i - 1 : i;
}
}  // namespace

// Cell numbers are worked out in double precision: the margins of the grids are far wider than
// its rounding, and filing and looking up use the same arithmetic.
long long PlanGrid::CellX(long double x) const {
    return FloorToCell((static_cast<double>(x) - static_cast<double>(originX_)) / static_cast<double>(cell_));
}

long long PlanGrid::CellY(long double y) const {
    return FloorToCell((static_cast<double>(y) - static_cast<double>(originY_)) / static_cast<double>(cell_));
}

// ix and iy are written even when the answer is false. ItemsAt does no range check, so its callers
// must have a true answer here first; a hash map grid answers false for every point.
bool PlanGrid::CellOf(const TAcadPoint& p, long long& ix, long long& iy) const {
    ix = CellX(p.x);
    iy = CellY(p.y);
    return array_ && ix >= 0 && iy >= 0 && ix < columns_ && iy < rows_;
}

// Used for filing. On a hash map grid the lookup itself inserts an empty cell, which is why
// queries go through FindCell instead.
std::vector<std::uint32_t>* PlanGrid::Cell(long long ix, long long iy) {
    if (array_) {  // items lie in the box; rounding at its edge stays in the border cells
        ix = std::clamp(ix, 0LL, columns_ - 1);
        iy = std::clamp(iy, 0LL, rows_ - 1);
        return &array_cells_[static_cast<std::size_t>(iy * columns_ + ix)];
    }
    return &cells_[{ix, iy}];
}

// A place outside the array gives null here, where Cell would clamp it to the border, so a query
// beyond the box does not pick up the border's items. The lookup changes nothing, which the const
// searches rely on.
const std::vector<std::uint32_t>* PlanGrid::FindCell(long long ix, long long iy) const {
    if (array_) {
        if (ix < 0 || iy < 0 || ix >= columns_ || iy >= rows_) return nullptr;
        return &array_cells_[static_cast<std::size_t>(iy * columns_ + ix)];
    }
    const auto it = cells_.find({ix, iy});
    return it == cells_.end() ? nullptr : &it->second;
}

void PlanGrid::AddPoint(std::uint32_t item, const TAcadPoint& p) {
    Cell(CellX(p.x), CellY(p.y))->push_back(item);
    // Begin sizes its marks by items_, so it must exceed every item number filed. Item numbers
    // should therefore be dense: one large number makes every search's marks that long.
    items_ = std::max<std::size_t>(items_, std::size_t{item} + 1);
}

// Filing and searching both walk the cells through here, row by row, so they agree on what a
// segment touches. With cell 10, origin 0, margin 1 and the segment (0, 0) to (40, 20), row 1 gets
// the x range 18 to 40, which widened is 17 to 41, so columns 1 to 4 are visited.
template <class Visit>
void PlanGrid::ForCells(const TAcadPoint& a, const TAcadPoint& b, long double marginMm, Visit visit) const {
    const double ax = static_cast<double>(a.x), ay = static_cast<double>(a.y);
    const double bx = static_cast<double>(b.x), by = static_cast<double>(b.y);
    const double margin = static_cast<double>(marginMm);
    const double cell = static_cast<double>(cell_), ox = static_cast<double>(originX_),
                 oy = static_cast<double>(originY_);
    const double ylo = std::min(ay, by) - margin;
    const double yhi = std::max(ay, by) + margin;
    long long iy0 = FloorToCell((ylo - oy) / cell), iy1 = FloorToCell((yhi - oy) / cell);
    // Clamping also bounds the walk for a long query. A segment wholly outside the box ends with
    // an empty range and is not filed at all, whereas AddPoint puts an outside point into a border
    // cell.
    if (array_) {  // rows outside the box hold nothing
        iy0 = std::max(iy0, 0LL);
        iy1 = std::min(iy1, rows_ - 1);
    }
    for (long long iy = iy0; iy <= iy1; ++iy) {
        const auto [xlo, xhi] = RowSpanOfSegment(ax, ay, bx, by, margin, oy + static_cast<double>(iy) * cell,
                                                 oy + static_cast<double>(iy + 1) * cell);
        // RowSpanOfSegment leaves its range unwidened in x, so the margin is added here.
        long long ix0 = FloorToCell((xlo - margin - ox) / cell),
                  ix1 = FloorToCell((xhi + margin - ox) / cell);
        if (array_) {
            ix0 = std::max(ix0, 0LL);
            ix1 = std::min(ix1, columns_ - 1);
        }
        for (long long ix = ix0; ix <= ix1; ++ix) visit(ix, iy);
    }
}

void PlanGrid::AddSegment(std::uint32_t item, const TAcadPoint& a, const TAcadPoint& b,
                          long double marginMm) {
    ForCells(a, b, marginMm, [&](long long ix, long long iy) { Cell(ix, iy)->push_back(item); });
    items_ = std::max<std::size_t>(items_, std::size_t{item} + 1);
}

// Stamping items with the query's number saves clearing the marks each time. New marks are 0 and a
// query's number is at least 1, so a fresh mark never looks found; when the counter wraps to 0,
// old stamps could match again and are wiped.
void PlanGrid::Begin(Search& search) const {
    search.found.clear();
    if (search.seen.size() < items_) search.seen.resize(items_, 0);
    if (++search.query == 0) {
        std::fill(search.seen.begin(), search.seen.end(), 0);
        search.query = 1;
    }
}

void PlanGrid::Collect(Search& search, long long ix, long long iy) const {
    const std::vector<std::uint32_t>* cell = FindCell(ix, iy);
    if (!cell) return;
    for (std::uint32_t item : *cell) {
        if (search.seen[item] == search.query) continue;
        search.seen[item] = search.query;
        search.found.push_back(item);
    }
}

// Expects x0 <= x1 and y0 <= y1; corners swapped across cells find nothing. The range is not
// clamped to an array grid, so a box far larger than the grid still steps through its empty cells.
const std::vector<std::uint32_t>& PlanGrid::NearBox(long double x0, long double y0, long double x1,
                                                    long double y1) {
    Begin(search_);
    for (long long iy = CellY(y0); iy <= CellY(y1); ++iy)
        for (long long ix = CellX(x0); ix <= CellX(x1); ++ix) Collect(search_, ix, iy);
    std::sort(search_.found.begin(), search_.found.end());
    return search_.found;
}

// The answer lives in the grid's own search_, so the next NearBox or NearSegment on it overwrites
// the list a caller still holds.
const std::vector<std::uint32_t>& PlanGrid::NearSegment(const TAcadPoint& a, const TAcadPoint& b,
                                                        long double marginMm, bool sorted) {
    return NearSegment(search_, a, b, marginMm, sorted);
}

const std::vector<std::uint32_t>& PlanGrid::NearSegment(Search& search, const TAcadPoint& a,
                                                        const TAcadPoint& b, long double marginMm,
                                                        bool sorted) const {
    Begin(search);
    ForCells(a, b, marginMm, [&](long long ix, long long iy) { Collect(search, ix, iy); });
    // Unsorted, the items come in the order the cells were walked, which is enough for a caller
    // that stops at the first hit.
    if (sorted) std::sort(search.found.begin(), search.found.end());
    return search.found;
}

}  // namespace umbrant
