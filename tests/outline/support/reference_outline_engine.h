// The outline engine as it was before its searches were indexed: every step compares every segment
// with every other. The tests hold the fast engine to its results.
//
// The outline engine: loose, overlapping plan segments in, closed outer outlines out.
//
// A figure is given as segments that may overlap, cross and repeat. The engine cleans them,
// cuts them at every crossing into a planar graph (OutlineSegs) and then traces the outer
// boundary: starting from the lowest vertex on the figure's left edge, it always takes the
// smallest counter-clockwise turn from the way it came, so the walk keeps to the outside.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "geometry/line_ent.h"

namespace umbrant::testing {

class ReferenceOutlineEngine {
  public:
    struct BuildResult {
        int outlines = 0;
        // A trace failed while more than 3 graph segments were left (the remaining pieces have no
        // outline; the caller decides whether that matters).
        bool traceFailed = false;
        // Graph segments left when the trace failed.
        std::size_t segmentsLeft = 0;
        // keepGoing or onOutline ended the build early.
        bool stopped = false;
    };
    // Called once per traced outline, leftmost outline first, with the engine holding the traced
    // chain (TracedChain); returning false ends the build.
    using OutlineHandler = std::function<bool(const ReferenceOutlineEngine&)>;
    // Asked before each trace; returning false ends the build.
    using KeepGoing = std::function<bool()>;

    // The standard build: flatten the figure to the plan, clean it, cut it into the graph, then
    // trace the outer outline, remove what it encloses and the spurs left behind, and trace again
    // until fewer than 3 graph segments remain or a trace fails.
    BuildResult StandardBuild(std::span<const TLineEnt> figure, const OutlineHandler& onOutline,
                              const KeepGoing& keepGoing = {});
    // The standard build, returning each outline as its chain of segments.
    std::vector<std::vector<TLineEnt>> TraceAllOutlines(std::span<const TLineEnt> figure,
                                                        BuildResult* result = nullptr);

    struct SiteBuild {
        bool traced = false;            // a closed outline of at least 3 segments was traced
        std::vector<TLineEnt> outline;  // that outline as a counter-clockwise chain
        bool otherFiguresLeft = false;  // after removing it, 3 or more graph segments were left
    };
    // The build of a site outline: the segments keep their heights, the crossing search uses the
    // span as measured (the enclosed-edge search after the trace uses it times 1000), and only the
    // outline with the leftmost vertex is traced. The working lists are left empty.
    SiteBuild TraceSiteOutline(std::vector<TLineEnt> segments);

    // The outline of the last trace, in walking order (valid inside an OutlineHandler).
    std::span<const TLineEnt> TracedChain() const { return WorkSegs; }
    // The vertex of the traced chain farthest toward north (radians, the drawing angle of north).
    void NorthmostVertex(double northRad, TAcadPoint& p) const;

  protected:
    // The steps of the builds and their working lists, as the engine had them.

    // Input of a build; after a successful trace, the traced outline as a chain in walking order.
    std::vector<TLineEnt> WorkSegs;
    // The graph the tracer walks: the input cut at all crossings, without repeats.
    std::vector<TLineEnt> OutlineSegs;
    // Scratch points (only pt is used).
    std::vector<TTempPoint> TempPoints;
    TAcadPoint MinCorner;
    TAcadPoint TraceFrom;
    TAcadPoint StartVertex;
    // Largest end-point distance between two different input segments, mm.
    double SpanLength = 0;

    void MergeCollinearEdges();
    void MeasureSpan();
    void SplitEdgesAtCrossings();
    void SortPointsByDistance(const TAcadPoint& p);
    void RemoveDuplicateEdges();
    void FindMinCorner();
    void FindStartVertex(TAcadPoint& p) const;
    bool TraceOutline(bool simplify);
    static long double TurnAngle(const TAcadPoint& prev, const TAcadPoint& cur, const TAcadPoint& cand,
                                 bool reverse);
    void JoinCollinearRuns();
    static bool PointInOutline(const TAcadPoint& p, std::span<const TLineEnt> segs, long long last,
                               double farMm);
    void RemoveEnclosedEdges();
    // Returns true when something was removed.
    bool RemoveDanglingEdges();
    // Removes dangling edges until none is left: every piece of the graph that encloses nothing
    // (a tree of segments) goes. True when something was removed.
    bool RemoveOpenPieces();
    void RemoveOppositePairs();

    // Steps 1 to 3 of the standard build: fill WorkSegs, clean, measure and cut into OutlineSegs.
    void PrepareGraph(std::span<const TLineEnt> figure);
    // Removes what the outline just traced encloses, then the spurs this leaves behind.
    void RemoveTracedOutline();
};

}  // namespace umbrant::testing
