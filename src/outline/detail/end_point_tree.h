// End points in a k-d tree, for the merge's search of the segments near a segment.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "base/parallel.h"
#include "geometry/line_ent.h"

namespace umbrant::outline_detail {

// End points in a k-d tree: the points near a segment are found by descending only into the boxes
// the widened segment meets, however unevenly the points lie (the ends of a building's figure
// crowd along its rings, where a uniform grid's cells would hold hundreds).
class EndPointTree {
  public:
    void Add(std::uint32_t item, const TAcadPoint& p) {
        points_.push_back({static_cast<double>(p.x), static_cast<double>(p.y), item});
    }
    // Builds the tree, the two halves below the root on two threads when parts > 1.
    void Build(unsigned parts = 1) {
        nodes_.clear();
        if (points_.empty()) return;
        // Every node's place follows from the sizes alone: a node's two children lie side by side,
        // followed by the left child's descendants and then the right child's.
        const std::size_t n = points_.size();
        nodes_.resize(CountNodes(n));
        if (parts < 2 || n <= kLeaf) {
            BuildNode(0, 0, n, 1);
            return;
        }
        const std::size_t mid = Split(0, n, nodes_[0]);
        RunInParts(2, [&](unsigned part) {
            if (part == 0)
                BuildNode(1, 0, mid, 3);
            else
                BuildNode(2, mid, n, 3 + NodesFor(mid) - 1);
        });
    }
    // Calls visit(item) for every point within reach of the segment a-b (and some others a little
    // farther, never fewer).
    template <class Visit>
    void NearSegment(const TAcadPoint& a, const TAcadPoint& b, double reach, Visit visit) const {
        if (nodes_.empty()) return;
        const double ax = static_cast<double>(a.x), ay = static_cast<double>(a.y);
        const double bx = static_cast<double>(b.x), by = static_cast<double>(b.y);
        const double x0 = std::min(ax, bx) - reach, x1 = std::max(ax, bx) + reach;
        const double y0 = std::min(ay, by) - reach, y1 = std::max(ay, by) + reach;
        // The unit normal of the segment: a box lies clear of the widened segment when all its
        // corners lie farther than reach on one side of the segment's line.
        double nx = ay - by, ny = bx - ax;
        const double len = std::sqrt(nx * nx + ny * ny);
        const bool line = len > 0;
        if (line) {
            nx /= len;
            ny /= len;
        }
        const double c = nx * ax + ny * ay;
        std::uint32_t stack[128];
        int top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const Node& node = nodes_[stack[--top]];
            if (node.x0 > x1 || node.x1 < x0 || node.y0 > y1 || node.y1 < y0) continue;
            if (line) {
                const double d00 = nx * node.x0 + ny * node.y0 - c, d10 = nx * node.x1 + ny * node.y0 - c;
                const double d01 = nx * node.x0 + ny * node.y1 - c, d11 = nx * node.x1 + ny * node.y1 - c;
                if (std::min({d00, d10, d01, d11}) > reach || std::max({d00, d10, d01, d11}) < -reach)
                    continue;
            }
            if (node.left == 0) {
                for (std::uint32_t k = node.begin; k < node.end; ++k) {
                    const Point& p = points_[k];
                    if (p.x < x0 || p.x > x1 || p.y < y0 || p.y > y1) continue;
                    if (line && std::fabs(nx * p.x + ny * p.y - c) > reach) continue;
                    visit(p.item);
                }
                continue;
            }
            stack[top++] = node.left;
            stack[top++] = node.left + 1;
        }
    }

  private:
    static constexpr std::size_t kLeaf = 8;
    struct Point {
        double x, y;
        std::uint32_t item;
    };
    struct Node {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        std::uint32_t begin = 0, end = 0;
        std::uint32_t left = 0;  // the first of two children stored side by side; 0 for a leaf
    };
    // The nodes of a tree of n points. The halvings of one size give at most two sizes a level:
    // each is counted once, before the threads start, and only read after.
    std::size_t NodesFor(std::size_t n) const { return nodesFor_.at(n); }
    std::size_t CountNodes(std::size_t n) {
        if (const auto it = nodesFor_.find(n); it != nodesFor_.end()) return it->second;
        const std::size_t count = n <= kLeaf ? 1 : 1 + CountNodes(n / 2) + CountNodes(n - n / 2);
        nodesFor_.emplace(n, count);
        return count;
    }
    // Fills node with the box of points [b, e); when they are more than a leaf holds, splits them
    // at the middle along the box's longer side and returns where (else e).
    std::size_t Split(std::size_t b, std::size_t e, Node& node) {
        node = {points_[b].x,
                points_[b].y,
                points_[b].x,
                points_[b].y,
                static_cast<std::uint32_t>(b),
                static_cast<std::uint32_t>(e),
                0};
        for (std::size_t k = b; k < e; ++k) {
            node.x0 = std::min(node.x0, points_[k].x);
            node.x1 = std::max(node.x1, points_[k].x);
            node.y0 = std::min(node.y0, points_[k].y);
            node.y1 = std::max(node.y1, points_[k].y);
        }
        if (e - b <= kLeaf) return e;
        const std::size_t mid = b + (e - b) / 2;
        const bool byX = node.x1 - node.x0 >= node.y1 - node.y0;
        std::nth_element(points_.begin() + static_cast<std::ptrdiff_t>(b),
                         points_.begin() + static_cast<std::ptrdiff_t>(mid),
                         points_.begin() + static_cast<std::ptrdiff_t>(e),
                         [byX](const Point& p, const Point& q) { return byX ? p.x < q.x : p.y < q.y; });
        node.left = 1;  // set by the caller
        return mid;
    }
    // Fills nodes_[slot] with the node of points [b, e) and its descendants from nodes_[free] on.
    void BuildNode(std::size_t slot, std::size_t b, std::size_t e, std::size_t free) {
        Node& node = nodes_[slot];
        const std::size_t mid = Split(b, e, node);
        if (mid == e) return;
        node.left = static_cast<std::uint32_t>(free);
        BuildNode(free, b, mid, free + 2);
        BuildNode(free + 1, mid, e, free + 2 + NodesFor(mid - b) - 1);
    }

    std::vector<Point> points_;
    std::vector<Node> nodes_;
    std::map<std::size_t, std::size_t> nodesFor_;
};

}  // namespace umbrant::outline_detail
