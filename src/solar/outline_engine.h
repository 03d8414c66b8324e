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

#include "base/progress.h"
#include "geometry/line_ent.h"

namespace umbrant {

class OutlineEngine {
  public:
    // Input of a build; after a successful trace, the traced outline as a chain in walking order.
    std::vector<TLineEnt> WorkSegs;
    // The graph the tracer walks: the input cut at all crossings, without repeats.
    std::vector<TLineEnt> OutlineSegs;
    // Scratch points (only pt is used).
    std::vector<TTempPoint> TempPoints;
    TAcadPoint MinCorner;
    TAcadPoint TraceFrom;
    TAcadPoint StartVertex;
    // Largest end-point distance between two different input segments.
    double SpanLength = 0;
    // When set (and a sink is given) the long routines drive the progress bar and process events.
    bool ShowProgress = false;
    ProgressSink* Progress = nullptr;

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
                               double far);
    void RemoveEnclosedEdges();
    // Returns true when something was removed.
    bool RemoveDanglingEdges();
    void RemoveOppositePairs();
    void NorthmostVertex(double north, TAcadPoint& p) const;

    // Steps 1 to 3 of the standard build: fill WorkSegs, clean, measure and cut into OutlineSegs.
    void PrepareGraph(std::span<const TLineEnt> figure);
    // Removes what the outline just traced encloses, then the spurs this leaves behind.
    void RemoveTracedOutline();

    struct BuildResult {
        int outlines = 0;
        // A trace failed while segments were left over (the caller decides whether that matters).
        bool traceFailed = false;
        // Graph segments left when the trace failed.
        std::size_t segmentsLeft = 0;
    };
    // The standard build. onOutline sees the engine with the traced chain in WorkSegs, once per
    // outline, leftmost outline first.
    BuildResult StandardBuild(std::span<const TLineEnt> figure,
                              const std::function<void(const OutlineEngine&)>& onOutline);
    // The standard build, returning each outline as its chain of segments.
    std::vector<std::vector<TLineEnt>> TraceAllOutlines(std::span<const TLineEnt> figure,
                                                        BuildResult* result = nullptr);

  private:
    ProgressSink* Sink() const { return ShowProgress ? Progress : nullptr; }
};

}  // namespace umbrant
