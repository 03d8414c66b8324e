// The outline engine: loose, overlapping plan segments in, closed outer outlines out.
//
// A figure is given as segments that may overlap, cross and repeat. The engine cleans them,
// cuts them at every crossing into a planar graph (OutlineSegs) and then traces the outer
// boundary: starting from the lowest vertex on the figure's left edge, it always takes the
// smallest counter-clockwise turn from the way it came, so the walk keeps to the outside.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "base/progress.h"
#include "geometry/line_ent.h"

namespace umbrant {

class OutlineEngine {
  public:
    // When set (and a sink is given) the long routines drive the progress bar and process events.
    bool ShowProgress = false;
    ProgressSink* Progress = nullptr;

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
    using OutlineHandler = std::function<bool(const OutlineEngine&)>;
    // Asked before each trace; returning false ends the build.
    using KeepGoing = std::function<bool()>;

    // The standard build: flatten the figure to the plan, clean it, cut it into the graph, then
    // trace the outer outline, remove what it encloses and the spurs left behind, and trace again
    // until fewer than 3 graph segments remain or a trace fails.
    //
    // A large figure of many separate pieces (segments joined by shared ends, such as the shadows
    // of the buildings of a district) is first built a group of neighbouring pieces at a time:
    // what a group's outlines enclose lies inside the figure's outlines too, so only those outlines
    // and the group's loose pieces go on to the build of the groups together, and the crossings
    // deep inside the shadow never enter one graph.
    BuildResult StandardBuild(std::span<const TLineEnt> figure, const OutlineHandler& onOutline,
                              const KeepGoing& keepGoing = {});
    // Figures of at least this many segments are built without their exact repeats, and in groups
    // of at least GroupSegments segments when they fall into several such groups.
    std::size_t GroupedBuildFrom = 4096;
    std::size_t GroupSegments = 1024;
    // Threads the cutting of a large graph is shared among: 0 for one per core (at most four), 1
    // where the caller already keeps the cores busy. The outlines are the same whatever the number.
    unsigned Threads = 0;
    // The standard build, returning each outline as its chain of segments.
    std::vector<std::vector<TLineEnt>> TraceAllOutlines(std::span<const TLineEnt> figure,
                                                        BuildResult* result = nullptr);

    struct SiteBuild {
        bool traced = false;            // a closed outline of at least 3 segments was traced
        std::vector<TLineEnt> outline;  // that outline as a counter-clockwise chain
        bool otherFiguresLeft = false;  // after removing it, 3 or more graph segments were left
    };
    // The build of a site outline: the segments keep their heights and only the outline with the
    // leftmost vertex is traced. The working lists are left empty.
    SiteBuild TraceSiteOutline(std::vector<TLineEnt> segments);

    // The outline of the last trace, in walking order (valid inside an OutlineHandler).
    std::span<const TLineEnt> TracedChain() const { return WorkSegs; }
    // The vertex of the traced chain farthest toward north (radians, the drawing angle of north).
    void NorthmostVertex(double northRad, TAcadPoint& p) const;

  protected:
    // The steps of the builds and their working lists; tests reach them through
    // solar/outline_engine_internal.h.

    // Input of a build; after a successful trace, the traced outline as a chain in walking order.
    std::vector<TLineEnt> WorkSegs;
    // The graph the tracer walks: the input cut at all crossings, without repeats.
    std::vector<TLineEnt> OutlineSegs;
    // Scratch points (only pt is used).
    std::vector<TTempPoint> TempPoints;
    TAcadPoint MinCorner;
    TAcadPoint TraceFrom;
    TAcadPoint StartVertex;

    void MergeCollinearEdges();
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
    // Removes the graph segments on or inside the traced outline. Segments the walk took both ways
    // (spurs of more than one segment, bridges between loops) enclose nothing and are left out of
    // the inside test, where two crossings at one point would count once.
    void RemoveEnclosedEdges();
    // Returns true when something was removed.
    bool RemoveDanglingEdges();
    // Removes dangling edges until none is left: every piece of the graph that encloses nothing
    // (a tree of segments) goes. True when something was removed.
    bool RemoveOpenPieces();
    void RemoveOppositePairs();

    // Steps 1 to 3 of the standard build: fill WorkSegs with the figure in the plan, then
    // CutIntoGraph.
    void PrepareGraph(std::span<const TLineEnt> figure);
    // Cleans WorkSegs and cuts it into OutlineSegs: merge, cut at crossings, remove repeats.
    void CutIntoGraph();
    // Traces the outline whose lowest left vertex is the graph's, arriving from MinCorner.
    bool TraceFromLowerLeft();
    // Removes what the outline just traced encloses, then the spurs this leaves behind.
    void RemoveTracedOutline();

  private:
    // The standard build of the figure as it is, in one graph.
    BuildResult BuildInOneGraph(std::span<const TLineEnt> figure, const OutlineHandler& onOutline,
                                const KeepGoing& keepGoing);
    // Builds the figure a group of neighbouring pieces at a time and then the groups together,
    // until what is left is to be built in one graph: that goes to reduced (with too few groups to
    // gain anything, the figure without its exact repeats). False when keepGoing stopped the work.
    bool ReduceInGroups(std::span<const TLineEnt> figure, const KeepGoing& keepGoing,
                        std::vector<TLineEnt>& reduced) const;
    // When set, the graph segments the build removes as loose (dangling, or left over when the
    // build ends) are added to it: they enclose nothing alone but may with another group.
    std::vector<TLineEnt>* loosePieces_ = nullptr;
    // The graph segment behind each segment of the traced chain (empty after a simplified trace).
    std::vector<std::uint32_t> walked_;
    // Per segment of the traced chain, whether the walk took its graph segment only once (spurs
    // and bridges between loops it takes both ways); empty when it took every one once, or when
    // the chain is no longer the walk (runs joined).
    std::vector<char> TakenOnce() const;
    // The loops of the traced chain, without what it walks both ways (once: TakenOnce, not empty),
    // in walking order; those of fewer than 3 segments left out.
    std::vector<std::vector<TLineEnt>> LoopsOfChain(const std::vector<char>& once) const;
    // The traced chain without the segments it walks both ways: its loops (in scratch when any go).
    std::span<const TLineEnt> EnclosingLoops(std::vector<TLineEnt>& scratch) const;

    // The graph's end points, filed once per standard build so that the traces and removals that
    // follow need not file them again (outline_engine.cpp); unset when a step runs on its own.
    struct GraphEnds;
    std::shared_ptr<GraphEnds> graphEnds_;
    // The ends filed by the removal of repeats when it found none: the graph's own.
    std::shared_ptr<GraphEnds> preparedEnds_;
    // Takes the graph segments at the given places (ascending, each once) out of the graph; the
    // others keep their order.
    void RemoveGraphSegments(const std::vector<std::uint32_t>& gone);

    ProgressSink* Sink() const { return ShowProgress ? Progress : nullptr; }
};

}  // namespace umbrant
