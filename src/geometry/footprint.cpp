// The footprint of a building above a plane.
#include "geometry/footprint.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "base/checked_int.h"

namespace umbrant {

namespace {
// The ends of a level edge differ in height by no more than this (mm).
constexpr long double kLevelMm = 1e-5L;
}  // namespace

Footprint::Footprint(std::span<const TLineEnt> model, double planeHeightMm) {
    std::map<long long, std::vector<Edge>> byHeight;
    for (const TLineEnt& e : model) {
        if (!(e.st.z > planeHeightMm) || std::fabs(e.st.z - e.ed.z) > kLevelMm) continue;
        if (e.st.y == e.ed.y) continue;  // crosses no line of constant y
        byHeight[CheckedRound(static_cast<double>(e.st.z))].push_back(
            Edge{static_cast<double>(e.st.x), static_cast<double>(e.st.y), static_cast<double>(e.ed.x),
                 static_cast<double>(e.ed.y)});
    }
    for (auto& [height, edges] : byHeight) levels_.push_back(std::move(edges));
}

bool Footprint::Contains(double x, double y) const {
    for (const std::vector<Edge>& edges : levels_) {
        bool in = false;
        for (const Edge& e : edges) {
            if ((e.y0 > y) == (e.y1 > y)) continue;
            if (e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0) > x) in = !in;
        }
        if (in) return true;
    }
    return false;
}

std::vector<std::pair<double, double>> Footprint::SpansAt(double y) const {
    std::vector<std::pair<double, double>> spans;
    std::vector<double> xs;
    for (const std::vector<Edge>& edges : levels_) {
        xs.clear();
        for (const Edge& e : edges)
            if ((e.y0 > y) != (e.y1 > y)) xs.push_back(e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0));
        std::sort(xs.begin(), xs.end());
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2) spans.emplace_back(xs[i], xs[i + 1]);
    }
    std::sort(spans.begin(), spans.end());
    return spans;
}

}  // namespace umbrant
