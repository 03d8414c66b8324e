// The outline library: loose, overlapping plan segments in, closed outer outlines out.
//
// A figure is given as segments that may overlap, cross and repeat. The outline engine cleans them,
// cuts them at every crossing into a planar graph and then traces the outer boundary: starting from
// the lowest vertex on the figure's left edge, it always takes the smallest counter-clockwise turn
// from the way it came, so the walk keeps to the outside. What the traced outline encloses is taken
// out of the graph and the next outline is traced, until nothing closed is left.
//
// Three builds are offered, each a function of the segments and plain options:
//   TraceOutlines        every outline of a figure (the shadow of an instant, of a wall's faces);
//   TraceSiteOutline     the outline with the leftmost vertex, and whether more figures are left;
//   WalkLeftmostOutline  one walk around the leftmost outline, as walked (the sky map).
// A RunControl, where given, is asked at the builds' safe points whether to go on (before each trace,
// between the groups of a reduction, before and after the cut of a walk's graph), and a stop asked of
// it also ends a trace under way; it is told of the long steps' progress when the options ask for it.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "base/run_control.h"
#include "geometry/line_ent.h"

namespace umbrant {

struct OutlineOptions {
    // Threads the work of one build is shared among: 0 for one per core (at most four), 1 where the
    // caller already keeps the cores busy. The outlines are the same whatever the number.
    unsigned threads = 0;
    // A figure of at least groupedBuildFrom segments is first spared its exact repeats and, when it
    // falls into many pieces (segments joined by shared ends, such as the shadows of the buildings of
    // a district), reduced a group of at least groupSegments segments of neighbouring pieces at a
    // time: what a group's outlines enclose lies inside the figure's outlines too, so only those
    // outlines and the group's loose pieces go on to the build of the groups together. The outlines
    // are the same either way.
    bool reduceInGroups = true;
    std::size_t groupedBuildFrom = 4096;
    std::size_t groupSegments = 1024;
    // The long steps begin phases of the run control and advance them, and let its events through.
    bool showProgress = false;
    // Told of each outline as soon as it is traced (leftmost first, a closed chain in walking order);
    // returning false ends the build, which is then reported stopped.
    std::function<bool(std::span<const TLineEnt> outline)> onOutline;

    // Whether a figure of this many segments is reduced in groups before its build in one graph.
    bool ReducesInGroups(std::size_t segments) const {
        return reduceInGroups && segments >= groupedBuildFrom;
    }
};

struct TracedOutlines {
    // The outlines, leftmost first, each a closed counter-clockwise chain in walking order.
    std::vector<std::vector<TLineEnt>> outlines;
    // A trace failed while more than 3 graph segments were left (the remaining pieces have no
    // outline; the caller decides whether that matters), and how many were left.
    bool traceFailed = false;
    std::size_t segmentsLeft = 0;
    // The run control or onOutline ended the build early; the outlines traced before are kept.
    bool stopped = false;
};

// The standard build: the figure is flattened to the plan, cleaned and cut into the graph; then the
// outer outline is traced, what it encloses and the spurs left behind are removed, and the next is
// traced, until fewer than 3 graph segments remain or a trace fails. Before each trace (and between
// the groups of a reduction) the run is asked whether to go on.
TracedOutlines TraceOutlines(std::span<const TLineEnt> segments, const OutlineOptions& options,
                             RunControl& run);
// The same, run to its end.
TracedOutlines TraceOutlines(std::span<const TLineEnt> segments, const OutlineOptions& options = {});

struct SiteOutline {
    bool traced = false;            // a closed outline of at least 3 segments was traced
    std::vector<TLineEnt> outline;  // that outline as a counter-clockwise chain
    bool otherFiguresLeft = false;  // after removing what it encloses, 3 or more segments were left
};
// The build of a site outline: the segments keep their heights and only the outline with the
// leftmost vertex is traced (a loose piece at the far left encloses nothing and is passed over).
SiteOutline TraceSiteOutline(std::vector<TLineEnt> segments, const OutlineOptions& options, RunControl& run);
SiteOutline TraceSiteOutline(std::vector<TLineEnt> segments, const OutlineOptions& options = {});

struct WalkOptions {
    // The walk arrives at the graph's lowest left vertex from this far straight below its lowest
    // left corner, mm (0: from that corner itself, as the other builds do).
    double arriveFromBelowMm = 0;
    // The figure is walked at this multiple of its size (the engine's tolerances are absolute
    // lengths) and the chains are brought back to its own size.
    double scale = 1;
    // Pairs of segments the walk takes both ways (out and back along the same line) are taken out
    // of the outline; the walk keeps them.
    bool removeOppositePairs = false;
};

struct OutlineWalk {
    bool closed = false;  // the walk came back to where it started
    // The chain walked (as far as it went when it did not close), without the pairs that ran both
    // ways when they were to be removed.
    std::vector<TLineEnt> outline;
    // The chain as walked, before those pairs went: a closed walk whose order a search along the
    // outline may follow. Empty when nothing was removed (the walk is the outline).
    std::vector<TLineEnt> walk;
};
// One walk around the outline with the leftmost vertex, the segments keeping their heights: the
// figure is cleaned and cut into the graph, and the walk's chain is returned as it went, without
// removing anything from the graph or tracing further outlines. Fewer than 3 segments: no walk. A
// stop asked of the run leaves the walk unclosed (cut short, or not begun: no outline).
OutlineWalk WalkLeftmostOutline(std::vector<TLineEnt> segments, const WalkOptions& walk,
                                const OutlineOptions& options, RunControl& run);
OutlineWalk WalkLeftmostOutline(std::vector<TLineEnt> segments, const WalkOptions& walk = {},
                                const OutlineOptions& options = {});

// The vertex of a chain farthest toward north (radians, the drawing angle of north), the last met of
// equally far ones in walking order (a label's anchor); a default point for an empty chain.
TAcadPoint NorthmostVertex(std::span<const TLineEnt> chain, double northRad);

}  // namespace umbrant
