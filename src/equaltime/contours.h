// Equal-time contours on the counter grid: the regions whose counters reach a level are found one
// after the other from the northern edge, their outer boundary is traced cell by cell, the region
// (widened by one cell) is lowered below the level so that the next search finds the next one,
// and the traced line is smoothed. The ground and the wall studies share these steps; only the
// mapping from cells to drawing points differs.
#pragma once

#include <functional>
#include <vector>

#include "equaltime/shade_raster.h"
#include "geometry/acad_point.h"

namespace umbrant {

struct GridCell {
    int column = 0;
    int row = 0;
    bool operator==(const GridCell&) const = default;
};

// How a trace ended.
enum class TraceEnd {
    Closed,       // back at the start cell: the cells hold the closed boundary
    Isolated,     // the start cell has no neighbour at the level
    EdgeReached,  // the region reaches the outer two rows or columns of the mesh
    Stopped,      // keepGoing answered false
    Runaway,      // the walk did not return to its start (a guard; it should not happen)
};

// Eight-neighbour boundary following from the start cell (the first cell at the level in row
// order), counter-clockwise with the region on the left. A one-cell-wide spur is pruned as the
// walk meets its end: the end cell's counter is lowered and the walk turns back without it.
// Cells outside the mesh never qualify. keepGoing is asked once per step.
TraceEnd TraceContour(ShadeCounts& counts, int n, long long threshold, GridCell start,
                      std::vector<GridCell>& cells, const std::function<bool()>& keepGoing = {});

// Lowers the traced region and a one-cell band around its boundary below the threshold, using the
// mask (cleared here) as the scratch raster: the boundary, then the filled polygon of the cells.
void RemoveRegion(ShadeCounts& counts, ShadowMask& mask, int n, long long threshold,
                  const std::vector<GridCell>& cells);

// Smooths a closed traced line with a window of g points: from each kept point the walk jumps to
// the point, among the next g, reached by the smallest turn of at least a right angle, bridging
// the notches of the cell boundary without cutting into the region; then points lying within 0.01
// of the line through their two neighbours are dropped. Lines of g + 2 points or fewer are kept.
std::vector<TAcadPoint> SmoothContour(const std::vector<TAcadPoint>& points, int g);

// The vertex farthest toward north (the drawing angle of north in radians); the later one of equals.
TAcadPoint NorthmostPoint(const std::vector<TAcadPoint>& points, double northRad);

// The regions of one level, found and traced one after the other.
struct LevelSearch {
    int n = 0;
    long long threshold = 0;
    int maxRegions = 50;
    // Drawing point of a cell.
    std::function<TAcadPoint(const GridCell&)> toPoint;
    // Smoothing window; 0 for none.
    int smoothWindow = 0;
    // Asked once per row of the start search and once per step of a trace.
    std::function<bool()> keepGoing;
};

struct LevelResult {
    std::vector<std::vector<TAcadPoint>> contours;
    bool edgeReached = false;  // a region reached the mesh's edge: the level was given up there
    bool stopped = false;
    bool runaway = false;
};

// Finds, traces, removes and smooths every region of the level, in row order of their first cell.
// onContour, when given, is called with each finished contour as it is found.
LevelResult TraceLevel(ShadeCounts& counts, ShadowMask& mask, const LevelSearch& search,
                       const std::function<void(const std::vector<TAcadPoint>&)>& onContour = {});

}  // namespace umbrant
