// The end points of the outline engine's graph, filed once per standard build for the traces and
// removals that follow: the segments near a point, and the lowest corner of what is left.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/key_sort.h"
#include "base/parallel.h"
#include "geometry/line_ent.h"
#include "outline/detail/end_index.h"

namespace umbrant::outline_detail {

// The graph's end points filed by the segments' numbers in the graph as cut. The removals only
// take segments out and keep the order of the rest, so the numbers of the segments left ascend
// with their places in the list.
struct GraphEnds {
    EndIndex ends;
    std::vector<std::uint32_t> number;  // per place in the list: the segment's number
    std::vector<std::int64_t> place;    // per number: its place in the list, -1 once taken out
    std::vector<std::uint32_t> found;
    // Every segment left that ends at a dangling segment's end lies at the end of a segment
    // taken out since the last removal of dangling edges: those ends.
    bool tracked = false;
    std::vector<TAcadPoint> takenOutEnds;

    // Every end's x and y, each list ascending and, among equal values, in the order of a walk
    // through the list (by number, the start before the end): the lowest end left is the first
    // one not taken out, which a pointer that only moves forward finds. They are sorted for the
    // second trace: a figure of one outline is walked through once.
    struct Coordinate {
        long double v;
        std::uint32_t number;
        std::uint32_t isEnd;  // 0: the segment's st, 1: its ed
    };
    std::vector<Coordinate> byX, byY;
    std::size_t lowestX = 0, lowestY = 0;
    bool sorted = false;
    int corners = 0;  // the lowest corners found so far

    explicit GraphEnds(std::span<const TLineEnt> segs) : ends(segs) {
        number.resize(segs.size());
        place.resize(segs.size());
        for (std::size_t i = 0; i < segs.size(); ++i) {
            number[i] = static_cast<std::uint32_t>(i);
            place[i] = static_cast<std::int64_t>(i);
        }
    }
    // Sorts the ends of the segments left (segs: the list as it is now); the two lists on two
    // threads when parts > 1.
    void SortEnds(std::span<const TLineEnt> segs, unsigned parts) {
        byX.reserve(2 * segs.size());
        byY.reserve(2 * segs.size());
        for (std::size_t i = 0; i < segs.size(); ++i)
            for (std::uint32_t e = 0; e < 2; ++e) {
                const TAcadPoint& q = e == 0 ? segs[i].st : segs[i].ed;
                byX.push_back({q.x, number[i], e});
                byY.push_back({q.y, number[i], e});
            }
        auto value = [](const Coordinate& c) { return c.v; };
        if (parts > 1) {
            RunInParts(2, [&](unsigned part) { StableSortByLongKey(part == 0 ? byX : byY, value); });
        } else {
            StableSortByLongKey(byX, value);
            StableSortByLongKey(byY, value);
        }
        sorted = true;
    }
    bool Left(const Coordinate& c) const { return place[c.number] >= 0; }
    // The lowest x (or y) of the ends left, the first in the walk among equal ones; the lists
    // must hold one left.
    long double LowestX() {
        while (!Left(byX[lowestX])) ++lowestX;
        return byX[lowestX].v;
    }
    long double LowestY() {
        while (!Left(byY[lowestY])) ++lowestY;
        return byY[lowestY].v;
    }
    // The places of the segments with an end that may be the same as p, ascending.
    const std::vector<std::uint32_t>& Near(const TAcadPoint& p) {
        found.clear();
        for (std::uint32_t k : ends.Near(p))
            if (place[k] >= 0) found.push_back(static_cast<std::uint32_t>(place[k]));
        return found;
    }
};

}  // namespace umbrant::outline_detail
