// The outline engine: the working lists and steps behind the builds of outline/outline.h.
//
// Inside the library only: the studies reach the builds through outline/outline.h. The library's
// tests check each step on its own here, which is why the lists and steps are open.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "base/run_control.h"
#include "geometry/line_ent.h"
#include "outline/outline.h"

namespace umbrant {

namespace outline_detail {
struct GraphEnds;
}

class OutlineEngine {
  public:
    OutlineEngine() = default;
    // run: asked at the builds' safe points and told of their progress (when the options show
    // progress); none for a build that runs to its end.
    explicit OutlineEngine(const OutlineOptions& options, RunControl* run = nullptr)
        : options_(options), run_(run) {}

    struct BuildResult {
        int outlines = 0;
        // A trace failed while more than 3 graph segments were left.
        bool traceFailed = false;
        // Graph segments left when the trace failed.
        std::size_t segmentsLeft = 0;
        // The run control or onOutline ended the build early.
        bool stopped = false;
    };
    // Called once per traced outline, leftmost outline first, with the engine holding the traced
    // chain (TracedChain); returning false ends the build.
    using OutlineHandler = std::function<bool(const OutlineEngine&)>;

    // The standard build of TraceOutlines (outline/outline.h); the run, when the engine has one, is
    // asked before each trace whether to go on.
    BuildResult StandardBuild(std::span<const TLineEnt> figure, const OutlineHandler& onOutline);
    // The standard build, returning each outline as its chain of segments.
    std::vector<std::vector<TLineEnt>> TraceAllOutlines(std::span<const TLineEnt> figure,
                                                        BuildResult* result = nullptr);
    // The build of TraceSiteOutline. The working lists are left empty.
    SiteOutline TraceSiteOutline(std::vector<TLineEnt> segments);
    // The walk of WalkLeftmostOutline. The graph is left empty, WorkSegs holding the outline.
    OutlineWalk WalkLeftmost(std::vector<TLineEnt> segments, const WalkOptions& walk);

    // The outline of the last trace, in walking order (valid inside an OutlineHandler).
    std::span<const TLineEnt> TracedChain() const { return WorkSegs; }
    // The vertex of the traced chain farthest toward north (radians, the drawing angle of north).
    void NorthmostVertex(double northRad, TAcadPoint& p) const;

    // --- The working lists ----------------------------------------------------------------------

    // Input of a build; after a successful trace, the traced outline as a chain in walking order.
    std::vector<TLineEnt> WorkSegs;
    // The graph the tracer walks: the input cut at all crossings, without repeats.
    std::vector<TLineEnt> OutlineSegs;
    // Scratch points (only pt is used).
    std::vector<TTempPoint> TempPoints;
    TAcadPoint MinCorner;
    TAcadPoint TraceFrom;
    TAcadPoint StartVertex;

    // --- The steps, in the order the builds take them ----------------------------------------------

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
    BuildResult BuildInOneGraph(std::span<const TLineEnt> figure, const OutlineHandler& onOutline);
    // Builds the figure a group of neighbouring pieces at a time and then the groups together,
    // until what is left is to be built in one graph: that goes to reduced (with too few groups to
    // gain anything, the figure without its exact repeats). False when the run stopped the work.
    bool ReduceInGroups(std::span<const TLineEnt> figure, std::vector<TLineEnt>& reduced) const;
    // Whether the build goes on: the run's answer at a safe point (always, without a run).
    bool KeepGoing() const { return !run_ || run_->KeepGoing(); }
    // Whether a stop was asked of the run, without letting its events through: the walk asks at
    // every step.
    bool StopAsked() const { return run_ && run_->StopRequested(); }
    // The run that the long steps report to: only when the options show progress.
    RunControl* Progress() const { return options_.showProgress ? run_ : nullptr; }

    OutlineOptions options_;
    RunControl* run_ = nullptr;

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
    // follow need not file them again (detail/graph_ends.h); unset when a step runs on its own.
    std::shared_ptr<outline_detail::GraphEnds> graphEnds_;
    // The ends filed by the removal of repeats when it found none: the graph's own.
    std::shared_ptr<outline_detail::GraphEnds> preparedEnds_;
    // Takes the graph segments at the given places (ascending, each once) out of the graph; the
    // others keep their order.
    void RemoveGraphSegments(const std::vector<std::uint32_t>& gone);
};

}  // namespace umbrant
