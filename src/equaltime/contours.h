// Equal-time contours on the counter grid: the regions whose counters reach a level are found one
// after the other from the northern edge, their outer boundary and the boundary of each of their
// holes are traced cell by cell, the region (widened by one cell) is lowered below the level so that
// the next search finds the next one, and the traced lines are smoothed. The ground and the wall
// studies share these steps; only the mapping from cells to drawing points differs.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/run_control.h"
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
    Stopped,      // the run was asked to stop
    Runaway,      // the walk did not return to its start (a guard; it should not happen)
};

// Eight-neighbour boundary following from the start cell (the first cell at the level in row
// order), counter-clockwise with the region on the left. A one-cell-wide spur is pruned as the
// walk meets its end: the end cell's counter is lowered and the walk turns back without it.
// Cells outside the mesh never qualify. The run is asked whether to go on once per step.
TraceEnd TraceContour(ShadeCounts& counts, int n, long long threshold, GridCell start,
                      std::vector<GridCell>& cells, RunControl* run = nullptr);

// What a closed traced line encloses, on a grid over the line's box: the region (the line's own cells
// and every cell at the level eight-connected to them inside) and its holes (the four-connected
// pieces of the rest: ground below the level, with any island at the level standing in it). The
// region is eight-connected and the ground four-connected, as the walk takes them, so ground that
// meets the outside only corner to corner is a hole.
class RegionCover {
  public:
    RegionCover(const ShadeCounts& counts, int n, long long threshold, const std::vector<GridCell>& cells);
    bool InHole(int row, int column) const;
    // The holes that get a line: those spanning more than one row and more than one column.
    std::size_t HoleCount() const { return holeStarts_.size(); }
    // The line of hole i (in row order of the holes' first cells): the region's cells along it, walked
    // with the region on the left, so clockwise, from the cell north of the hole's first cell. A
    // one-cell-wide spur of the region into the hole is left out of the line, as on the outer line.
    TraceEnd TraceHole(std::size_t i, std::vector<GridCell>& cells, RunControl* run = nullptr);

  private:
    enum class Mark : std::uint8_t { Outside, Inside, Region, Hole, Spur };
    bool InBox(int row, int column) const;
    Mark& At(int row, int column);
    Mark Get(int row, int column) const;  // Outside beyond the box
    int row0_ = 0, column0_ = 0, rows_ = 0, columns_ = 0;
    std::vector<Mark> marks_;
    std::vector<GridCell> holeStarts_;
};

// Lowers the traced region and a one-cell band around its boundary below the threshold: the
// boundary, then the filled polygon of the cells, but not the holes (an island at the level in a
// hole stays for the search to find as a region of its own).
void RemoveRegion(ShadeCounts& counts, ShadowMask& mask, int n, long long threshold,
                  const std::vector<GridCell>& cells, const RegionCover& cover);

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
    // Asked whether to go on once per row of the start search and once per step of a trace.
    RunControl* run = nullptr;
};

// One closed line of a level, in drawing points.
struct LevelContour {
    std::vector<TAcadPoint> points;
    // The line goes round a hole of the region whose outer line came before it: ground enclosed by
    // the region that does not reach the level. Like the outer line it keeps the region on its left,
    // so it runs clockwise.
    bool hole = false;
};

struct LevelResult {
    std::vector<LevelContour> contours;  // each region's outer line, then the lines of its holes
    bool edgeReached = false;            // a region reached the mesh's edge: the level was given up there
    bool stopped = false;
    bool runaway = false;
};

// Finds, traces, removes and smooths every region of the level, in row order of their first cell.
// onContour, when given, is called with each finished contour as it is found.
LevelResult TraceLevel(ShadeCounts& counts, ShadowMask& mask, const LevelSearch& search,
                       const std::function<void(const LevelContour&)>& onContour = {});

}  // namespace umbrant
