// The footprint of a building above a plane: the plan region its level top edges enclose, each
// height counted on its own. A ring of one height encloses its court; a taller wing on a lower
// block is a footprint of its own within the block's.
#pragma once

#include <span>
#include <utility>
#include <vector>

#include "geometry/line_ent.h"

namespace umbrant {

class Footprint {
  public:
    // The level edges (both ends at one height, to 1e-5 mm) standing above the plane, grouped by
    // their height rounded to the millimetre, that lie on closed loops (edges meeting end to end in
    // plan). Sloping edges and open chains (a free-standing wall, a stray line) enclose nothing.
    Footprint(std::span<const TLineEnt> model, double planeHeightMm);
    bool Empty() const { return levels_.empty(); }
    // Whether the plan point lies inside the footprint of some height: an odd number of that
    // height's edges cross the ray from it toward +x (half-open in y, so a vertex counts once).
    bool Contains(double x, double y) const;
    // The x spans of the line at y that lie inside the footprint of some height, sorted and
    // possibly overlapping.
    std::vector<std::pair<double, double>> SpansAt(double y) const;

  private:
    struct Edge {
        double x0, y0, x1, y1;
    };
    std::vector<std::vector<Edge>> levels_;
};

}  // namespace umbrant
