// The footprint of a building above a plane.
#include "geometry/footprint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "base/checked_int.h"

namespace umbrant {

namespace {
// The ends of a level edge differ in height by no more than this (mm).
constexpr long double kLevelMm = 1e-5L;
}  // namespace

namespace {

// The edges that lie on closed loops: edges with an end no other edge meets (the ends of an open
// polyline, a free-standing wall's top, a stray line) are taken away, again and again, until every
// end left is met by another edge. What is left encloses regions; an open chain encloses nothing.
std::vector<TLineEnt> ClosedLoops(std::vector<TLineEnt> edges) {
    // Each end by the point it lies on; an edge goes when one of its points is met once only, and
    // its going may leave the next edge of an open chain dangling in turn.
    using Key = std::pair<double, double>;
    std::map<Key, std::vector<std::size_t>> at;
    std::vector<std::array<Key, 2>> ends(edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i) {
        ends[i] = {Key{static_cast<double>(edges[i].st.x), static_cast<double>(edges[i].st.y)},
                   Key{static_cast<double>(edges[i].ed.x), static_cast<double>(edges[i].ed.y)}};
        for (const Key& k : ends[i]) at[k].push_back(i);
    }
    std::map<Key, int> degree;
    for (const auto& [k, list] : at) degree[k] = static_cast<int>(list.size());
    std::vector<char> gone(edges.size(), 0);
    std::vector<std::size_t> dangling;
    for (std::size_t i = 0; i < edges.size(); ++i)
        if (degree[ends[i][0]] < 2 || degree[ends[i][1]] < 2) dangling.push_back(i);
    while (!dangling.empty()) {
        const std::size_t i = dangling.back();
        dangling.pop_back();
        if (gone[i]) continue;
        gone[i] = 1;
        for (const Key& k : ends[i])
            if (--degree[k] == 1)
                for (std::size_t j : at[k])
                    if (!gone[j]) dangling.push_back(j);
    }
    std::vector<TLineEnt> kept;
    for (std::size_t i = 0; i < edges.size(); ++i)
        if (!gone[i]) kept.push_back(edges[i]);
    return kept;
}

}  // namespace

Footprint::Footprint(std::span<const TLineEnt> model, double planeHeightMm) {
    std::map<long long, std::vector<TLineEnt>> byHeight;
    for (const TLineEnt& e : model) {
        if (!(e.st.z > planeHeightMm) || std::fabs(e.st.z - e.ed.z) > kLevelMm) continue;
        if (e.st.x == e.ed.x && e.st.y == e.ed.y) continue;  // a point in plan
        byHeight[CheckedRound(static_cast<double>(e.st.z))].push_back(e);
    }
    for (auto& [height, level] : byHeight) {
        std::vector<Edge> edges;
        for (const TLineEnt& e : ClosedLoops(std::move(level)))
            if (e.st.y != e.ed.y)  // crosses no line of constant y
                edges.push_back(Edge{static_cast<double>(e.st.x), static_cast<double>(e.st.y),
                                     static_cast<double>(e.ed.x), static_cast<double>(e.ed.y)});
        if (!edges.empty()) levels_.push_back(std::move(edges));
    }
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
