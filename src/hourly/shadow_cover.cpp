// The ground each edge's shadow covers, filed in a grid of cells for the test of figure segments.
#include "hourly/shadow_cover.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/checked_int.h"
#include "base/parallel.h"

namespace umbrant {

namespace {
// Corners nearer than this are one corner, mm (far below the margin: the polygon without the
// nearer corner leaves the true one by less than this).
constexpr double kSameCorner = 1e-3;
// A cell is this part of the middling quadrilateral's length along the shadows and of its width
// across them, unless the cells filed would then pass kFiledPerQuad a quadrilateral on average.
constexpr double kCellsAlong = 6;
constexpr double kCellsAcross = 3;
constexpr double kFiledPerQuad = 24;
// At most this many cells, whatever the spread of the drawing (16 MB of cell starts).
constexpr double kMostCells = 4.0 * 1024 * 1024;
// Quadrilaterals of a cell tried for a segment before it is kept as it is.
constexpr std::size_t kMostTries = 16;
// Work is shared among the cores from this many edges or segments a thread.
constexpr std::size_t kLeastPerThread = 4096;

// Whether two corners this far apart are one.
bool Near(double dx, double dy) {
    return dx * dx + dy * dy <= kSameCorner * kSameCorner;
}
}  // namespace

ShadowCover::ShadowCover(std::span<const TLineEnt> model, double planeHeightMm, double R, double thetaRad,
                         double marginMm)
    : margin_(marginMm), cos_(std::cos(thetaRad)), sin_(std::sin(thetaRad)) {
    const PlaneShadow cast(planeHeightMm, R, thetaRad);
    const unsigned parts = PartsFor(model.size(), kLeastPerThread, 0);
    std::vector<std::vector<Quad>> made(parts);
    RunOverRuns(model.size(), parts, [&](unsigned part, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const TLineEnt& e = model[i];
            const TAcadPoint s0 = cast(e.st), s1 = cast(e.ed);
            double px[4], py[4];
            ToFrame(e.st, px[0], py[0]);
            ToFrame(e.ed, px[1], py[1]);
            ToFrame(s1, px[2], py[2]);
            ToFrame(s0, px[3], py[3]);
            // The distinct corners in order.
            double cx[4], cy[4];
            int n = 0;
            for (int k = 0; k < 4; ++k) {
                if (n > 0 && Near(px[k] - cx[n - 1], py[k] - cy[n - 1])) continue;
                cx[n] = px[k];
                cy[n] = py[k];
                ++n;
            }
            while (n > 1 && Near(cx[n - 1] - cx[0], cy[n - 1] - cy[0])) --n;
            if (n < 3) continue;
            double twice = 0;
            for (int k = 0; k < n; ++k) {
                const int j = (k + 1) % n;
                twice += (cx[k] - cx[0]) * (cy[j] - cy[0]) - (cx[j] - cx[0]) * (cy[k] - cy[0]);
            }
            if (!(std::fabs(twice) > 0)) continue;  // flat: nothing lies inside
            if (twice < 0) {
                std::reverse(cx, cx + n);
                std::reverse(cy, cy + n);
            }
            Quad q;
            bool convex = true;
            for (int k = 0; k < n && convex; ++k) {
                const int j = (k + 1) % n, l = (k + 2) % n;
                const double dx = cx[j] - cx[k], dy = cy[j] - cy[k];
                // A corner turning the other way (a rounding of a straight one): the half-planes
                // would no longer bound the polygon.
                if (dx * (cy[l] - cy[j]) - dy * (cx[l] - cx[j]) < 0) convex = false;
                const double len = std::sqrt(dx * dx + dy * dy);
                q.vx[k] = cx[k];
                q.vy[k] = cy[k];
                q.nx[k] = -dy / len;
                q.ny[k] = dx / len;
            }
            if (!convex) continue;
            if (n == 3) {
                q.vx[3] = q.vx[2];
                q.vy[3] = q.vy[2];
                q.nx[3] = q.nx[2];
                q.ny[3] = q.ny[2];
            }
            made[part].push_back(q);
        }
    });
    std::size_t total = 0;
    for (const std::vector<Quad>& m : made) total += m.size();
    quads_.reserve(total);
    for (std::vector<Quad>& m : made) quads_.insert(quads_.end(), m.begin(), m.end());
    if (quads_.empty() || quads_.size() >= std::numeric_limits<std::uint32_t>::max()) {
        quads_.clear();
        return;
    }
    // The cells are long along the shadows and narrow across them, as the quadrilaterals are: a
    // quadrilateral of the middling length and width holds a few cells whole.
    double xMin = std::numeric_limits<double>::infinity(), yMin = xMin, xMax = -xMin, yMax = -xMin;
    std::vector<double> lengths, widths;
    lengths.reserve(quads_.size());
    widths.reserve(quads_.size());
    for (const Quad& q : quads_) {
        const auto [x0, x1] = std::minmax({q.vx[0], q.vx[1], q.vx[2], q.vx[3]});
        const auto [y0, y1] = std::minmax({q.vy[0], q.vy[1], q.vy[2], q.vy[3]});
        xMin = std::min(xMin, x0);
        xMax = std::max(xMax, x1);
        yMin = std::min(yMin, y0);
        yMax = std::max(yMax, y1);
        lengths.push_back(x1 - x0);
        widths.push_back(y1 - y0);
    }
    auto middle = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    cellX_ = std::max(4 * margin_, middle(lengths) / kCellsAlong);
    cellY_ = std::max(4 * margin_, middle(widths) / kCellsAcross);
    // Within the bounds of the cells filed and of the grid, whatever the spread of the drawing.
    const double mostFiled = std::max(kFiledPerQuad * static_cast<double>(quads_.size()), kMostCells);
    for (;;) {
        double filed = 0;
        for (std::size_t i = 0; i < quads_.size(); ++i)
            filed += (lengths[i] / cellX_ + 1) * (widths[i] / cellY_ + 1);
        const double cells =
            (std::floor((xMax - xMin) / cellX_) + 1) * (std::floor((yMax - yMin) / cellY_) + 1);
        if (filed <= mostFiled && cells <= kMostCells) break;
        cellX_ *= 1.5;
        cellY_ *= 1.5;
    }
    x0_ = xMin;
    y0_ = yMin;
    columns_ = static_cast<std::size_t>(CheckedFloor((xMax - xMin) / cellX_) + 1);
    rows_ = static_cast<std::size_t>(CheckedFloor((yMax - yMin) / cellY_) + 1);
    FileQuads();
}

void ShadowCover::ToFrame(const TAcadPoint& p, double& x, double& y) const {
    const double px = static_cast<double>(p.x), py = static_cast<double>(p.y);
    x = px * cos_ + py * sin_;
    y = py * cos_ - px * sin_;
}

bool ShadowCover::Holds(const Quad& q, double x, double y) const {
    for (int k = 0; k < 4; ++k)
        if (!((x - q.vx[k]) * q.nx[k] + (y - q.vy[k]) * q.ny[k] >= margin_)) return false;
    return true;
}

void ShadowCover::FileQuads() {
    // Calls file(cell) for each cell the quadrilateral holds whole: on each row, the cells between
    // the ends of what lies the margin inside on both of the row's edges.
    auto eachCell = [&](const Quad& q, auto&& file) {
        double yLow = q.vy[0], yHigh = q.vy[0];
        for (int k = 1; k < 4; ++k) {
            yLow = std::min(yLow, q.vy[k]);
            yHigh = std::max(yHigh, q.vy[k]);
        }
        const auto rowFrom = static_cast<std::size_t>(std::max(0.0, std::floor((yLow - y0_) / cellY_)));
        const auto rowTo =
            std::min(rows_ - 1, static_cast<std::size_t>(std::max(0.0, std::floor((yHigh - y0_) / cellY_))));
        for (std::size_t row = rowFrom; row <= rowTo; ++row) {
            double low = -std::numeric_limits<double>::infinity(), high = -low;
            for (const double y :
                 {y0_ + static_cast<double>(row) * cellY_, y0_ + static_cast<double>(row + 1) * cellY_})
                for (int k = 0; k < 4; ++k) {
                    // (x - vx) nx + (y - vy) ny >= margin, for x.
                    const double rest = margin_ - (y - q.vy[k]) * q.ny[k];
                    if (q.nx[k] > 1e-12)
                        low = std::max(low, q.vx[k] + rest / q.nx[k]);
                    else if (q.nx[k] < -1e-12)
                        high = std::min(high, q.vx[k] + rest / q.nx[k]);
                    else if (rest > 0)
                        high = low - 1;  // the line lies outside this side
                }
            if (!(high > low)) continue;
            const double first = std::ceil((low - x0_) / cellX_);
            const double last = std::floor((high - x0_) / cellX_) - 1;
            if (!(last >= first) || last < 0) continue;
            const auto from = static_cast<std::size_t>(std::max(0.0, first));
            const auto to = std::min(columns_ - 1, static_cast<std::size_t>(last));
            for (std::size_t column = from; column <= to; ++column) file(row * columns_ + column);
        }
    };
    const std::size_t cells = columns_ * rows_;
    std::vector<std::size_t> count(cells + 1, 0);
    for (const Quad& q : quads_) eachCell(q, [&](std::size_t cell) { ++count[cell + 1]; });
    for (std::size_t c = 0; c < cells; ++c) count[c + 1] += count[c];
    if (count[cells] == 0 || count[cells] >= std::numeric_limits<std::uint32_t>::max()) {
        // No cell held (or beyond what the grid can index): nothing is left out.
        quads_.clear();
        return;
    }
    cellStart_.assign(count.begin(), count.end());
    filed_.resize(count[cells]);
    for (std::size_t i = 0; i < quads_.size(); ++i)
        eachCell(quads_[i], [&](std::size_t cell) { filed_[count[cell]++] = static_cast<std::uint32_t>(i); });
}

std::span<const std::uint32_t> ShadowCover::CellAt(double x, double y) const {
    if (quads_.empty()) return {};
    const double column = std::floor((x - x0_) / cellX_), row = std::floor((y - y0_) / cellY_);
    if (!(column >= 0 && row >= 0 && column < static_cast<double>(columns_) &&
          row < static_cast<double>(rows_)))
        return {};
    const std::size_t cell = static_cast<std::size_t>(row) * columns_ + static_cast<std::size_t>(column);
    return std::span<const std::uint32_t>(filed_).subspan(cellStart_[cell],
                                                          cellStart_[cell + 1] - cellStart_[cell]);
}

bool ShadowCover::Covers(const TAcadPoint& a, const TAcadPoint& b) const {
    if (HoldsNothing()) return false;
    double ax = 0, ay = 0, bx = 0, by = 0;
    ToFrame(a, ax, ay);
    ToFrame(b, bx, by);
    if (CellsHeld(ax, ay, bx, by)) return true;
    // Or one quadrilateral holding both ends: one of those that hold an end's cell.
    for (const auto& [x, y] : {std::pair{ax, ay}, std::pair{bx, by}}) {
        const std::span<const std::uint32_t> cell = CellAt(x, y);
        const std::size_t tries = std::min(cell.size(), kMostTries);
        for (std::size_t i = 0; i < tries; ++i) {
            const Quad& q = quads_[cell[i]];
            if (Holds(q, ax, ay) && Holds(q, bx, by)) return true;
        }
    }
    return false;
}

bool ShadowCover::CellsHeld(double ax, double ay, double bx, double by) const {
    // The cells of each row are those between the segment's ends within the row, widened a little
    // for the rounding of the row's edges.
    const double u0 = (ax - x0_) / cellX_, v0 = (ay - y0_) / cellY_;
    const double u1 = (bx - x0_) / cellX_, v1 = (by - y0_) / cellY_;
    const double rowLow = std::floor(std::min(v0, v1)), rowHigh = std::floor(std::max(v0, v1));
    if (!(rowLow >= 0 && rowHigh < static_cast<double>(rows_))) return false;
    constexpr double kWiden = 1e-9;
    for (double row = rowLow; row <= rowHigh; ++row) {
        double uLow = std::min(u0, u1), uHigh = std::max(u0, u1);
        if (v0 != v1) {
            // The segment's u where it meets the row's lower and upper edges, within its ends.
            const double t0 = std::clamp((row - v0) / (v1 - v0), 0.0, 1.0);
            const double t1 = std::clamp((row + 1 - v0) / (v1 - v0), 0.0, 1.0);
            const double w0 = u0 + (u1 - u0) * t0, w1 = u0 + (u1 - u0) * t1;
            uLow = std::max(uLow, std::min(w0, w1) - kWiden);
            uHigh = std::min(uHigh, std::max(w0, w1) + kWiden);
        }
        const double columnLow = std::floor(uLow), columnHigh = std::floor(uHigh);
        if (!(columnLow >= 0 && columnHigh < static_cast<double>(columns_))) return false;
        const std::size_t base = static_cast<std::size_t>(row) * columns_;
        for (auto column = static_cast<std::size_t>(columnLow);
             column <= static_cast<std::size_t>(columnHigh); ++column)
            if (cellStart_[base + column] == cellStart_[base + column + 1]) return false;
    }
    return true;
}

}  // namespace umbrant
