// The overlap check of traced outlines, through a plan grid of each outline's edges.
#include "outline/outline_overlap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "outline/plan_grid.h"

namespace umbrant {

namespace {
struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

Box BoxOf(std::span<const TLineEnt> chain) {
    Box b;
    if (chain.empty()) return b;
    b.x0 = b.x1 = static_cast<double>(chain[0].st.x);
    b.y0 = b.y1 = static_cast<double>(chain[0].st.y);
    for (const TLineEnt& s : chain)
        for (const TAcadPoint* p : {&s.st, &s.ed}) {
            b.x0 = std::min(b.x0, static_cast<double>(p->x));
            b.x1 = std::max(b.x1, static_cast<double>(p->x));
            b.y0 = std::min(b.y0, static_cast<double>(p->y));
            b.y1 = std::max(b.y1, static_cast<double>(p->y));
        }
    return b;
}

// The inner parts of two boxes meet (more than tol deep).
bool BoxesMeet(const Box& a, const Box& b, double tol) {
    return a.x0 < b.x1 - tol && b.x0 < a.x1 - tol && a.y0 < b.y1 - tol && b.y0 < a.y1 - tol;
}

double DistanceToSegment(double px, double py, const TLineEnt& s) {
    const double ax = static_cast<double>(s.st.x), ay = static_cast<double>(s.st.y);
    const double dx = static_cast<double>(s.ed.x) - ax, dy = static_cast<double>(s.ed.y) - ay;
    const double len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Signed distance of p from the line through a and b (positive to the left); 0 when a and b meet.
double SideOf(double ax, double ay, double bx, double by, double px, double py) {
    const double len = std::hypot(bx - ax, by - ay);
    return len > 0 ? ((bx - ax) * (py - ay) - (by - ay) * (px - ax)) / len : 0.0;
}

// One outline's edges in a grid, for the questions asked of it.
class FiledOutline {
  public:
    FiledOutline(std::span<const TLineEnt> chain, double tol)
        : chain_(chain),
          tol_(tol),
          grid_(PlanGrid::CellFor(chain, 1), chain, 2 * tol),
          seen_(chain.size(), 0) {
        for (std::size_t i = 0; i < chain.size(); ++i)
            grid_.AddSegment(static_cast<std::uint32_t>(i), chain[i].st, chain[i].ed, tol);
    }

    // p lies inside, farther than the tolerance from every edge.
    bool StrictlyInside(const TAcadPoint& p) {
        long long ix = 0, iy = 0;
        if (!grid_.CellOf(p, ix, iy)) return false;
        const double px = static_cast<double>(p.x), py = static_cast<double>(p.y);
        for (std::uint32_t i : grid_.ItemsAt(ix, iy))
            if (DistanceToSegment(px, py, chain_[i]) <= tol_) return false;
        // Crossings of the ray to the right, each edge counted once (half open in y, so that a
        // vertex on the ray counts once).
        NextMark();
        bool inside = false;
        for (long long c = ix; c < grid_.Columns(); ++c)
            for (std::uint32_t i : grid_.ItemsAt(c, iy)) {
                if (seen_[i] == mark_) continue;
                seen_[i] = mark_;
                const TLineEnt& s = chain_[i];
                const double ax = static_cast<double>(s.st.x), ay = static_cast<double>(s.st.y);
                const double bx = static_cast<double>(s.ed.x), by = static_cast<double>(s.ed.y);
                if ((ay > py) == (by > py)) continue;
                if (ax + (py - ay) * (bx - ax) / (by - ay) > px) inside = !inside;
            }
        return inside;
    }

    // The segment crosses an edge with both crossing ends farther than the tolerance from the
    // other segment's line.
    bool CrossedBy(const TLineEnt& seg) {
        const double px = static_cast<double>(seg.st.x), py = static_cast<double>(seg.st.y);
        const double qx = static_cast<double>(seg.ed.x), qy = static_cast<double>(seg.ed.y);
        for (std::uint32_t i : grid_.NearSegment(seg.st, seg.ed, tol_, false)) {
            const TLineEnt& s = chain_[i];
            const double ax = static_cast<double>(s.st.x), ay = static_cast<double>(s.st.y);
            const double bx = static_cast<double>(s.ed.x), by = static_cast<double>(s.ed.y);
            const double d1 = SideOf(px, py, qx, qy, ax, ay), d2 = SideOf(px, py, qx, qy, bx, by);
            const double d3 = SideOf(ax, ay, bx, by, px, py), d4 = SideOf(ax, ay, bx, by, qx, qy);
            if (((d1 > tol_ && d2 < -tol_) || (d1 < -tol_ && d2 > tol_)) &&
                ((d3 > tol_ && d4 < -tol_) || (d3 < -tol_ && d4 > tol_)))
                return true;
        }
        return false;
    }

  private:
    void NextMark() {
        if (++mark_ == 0) {
            std::fill(seen_.begin(), seen_.end(), 0);
            mark_ = 1;
        }
    }

    std::span<const TLineEnt> chain_;
    double tol_;
    PlanGrid grid_;
    std::vector<std::uint32_t> seen_;
    std::uint32_t mark_ = 0;
};

// A vertex or an edge's midpoint of one outline lies inside the other (the midpoints find the
// overlaps whose edges run along each other's edges, with no vertex inside and no crossing).
bool PointInside(std::span<const TLineEnt> of, FiledOutline& in, const Box& box) {
    auto test = [&](const TAcadPoint& p) {
        const double x = static_cast<double>(p.x), y = static_cast<double>(p.y);
        return x >= box.x0 && x <= box.x1 && y >= box.y0 && y <= box.y1 && in.StrictlyInside(p);
    };
    for (const TLineEnt& s : of)
        if (test(s.st) || test(MakeAcadPoint((s.st.x + s.ed.x) / 2, (s.st.y + s.ed.y) / 2, 0))) return true;
    return false;
}

bool Overlap(std::span<const TLineEnt> a, const Box& boxA, std::span<const TLineEnt> b, const Box& boxB,
             double tol) {
    if (a.size() < 3 || b.size() < 3 || !BoxesMeet(boxA, boxB, tol)) return false;
    FiledOutline filedB(b, tol);
    for (const TLineEnt& s : a)
        if (filedB.CrossedBy(s)) return true;
    if (PointInside(a, filedB, boxB)) return true;
    FiledOutline filedA(a, tol);
    return PointInside(b, filedA, boxA);
}
}  // namespace

bool OutlinesOverlap(std::span<const TLineEnt> a, std::span<const TLineEnt> b, double toleranceMm) {
    return Overlap(a, BoxOf(a), b, BoxOf(b), toleranceMm);
}

bool AnyOutlinesOverlap(const std::vector<std::span<const TLineEnt>>& outlines, double toleranceMm) {
    std::vector<Box> boxes;
    boxes.reserve(outlines.size());
    for (const auto& o : outlines) boxes.push_back(BoxOf(o));
    // Sweep in x: only outlines whose x ranges meet are compared.
    std::vector<std::size_t> order(outlines.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(),
              [&](std::size_t i, std::size_t j) { return boxes[i].x0 < boxes[j].x0; });
    for (std::size_t k = 0; k < order.size(); ++k)
        for (std::size_t l = k + 1; l < order.size(); ++l) {
            const std::size_t i = order[k], j = order[l];
            if (boxes[j].x0 >= boxes[i].x1 - toleranceMm) break;
            if (Overlap(outlines[i], boxes[i], outlines[j], boxes[j], toleranceMm)) return true;
        }
    return false;
}

}  // namespace umbrant
