// The outline engine's builds: the standard build of every outline, the site outline and the walk
// around the leftmost outline.
#include "outline/detail/outline_engine.h"

#include <algorithm>
#include <utility>

#include "outline/detail/graph_ends.h"

namespace umbrant {

using outline_detail::GraphEnds;

void OutlineEngine::NorthmostVertex(double northRad, TAcadPoint& p) const {
    if (!WorkSegs.empty()) p = umbrant::NorthmostVertex(WorkSegs, northRad);
}

void OutlineEngine::PrepareGraph(std::span<const TLineEnt> figure) {
    WorkSegs.assign(figure.begin(), figure.end());
    for (TLineEnt& s : WorkSegs) {
        s.st.z = 0;
        s.ed.z = 0;
    }
    CutIntoGraph();
}

void OutlineEngine::CutIntoGraph() {
    preparedEnds_.reset();
    MergeCollinearEdges();
    OutlineSegs.clear();
    SplitEdgesAtCrossings();
    RemoveDuplicateEdges();
}

bool OutlineEngine::TraceFromLowerLeft() {
    FindMinCorner();
    TraceFrom = MinCorner;
    FindStartVertex(StartVertex);
    WorkSegs.clear();
    return TraceOutline(false);
}

void OutlineEngine::RemoveTracedOutline() {
    RemoveEnclosedEdges();
    bool removed = RemoveDanglingEdges();
    while (removed && OutlineSegs.size() > 3) removed = RemoveDanglingEdges();
}

OutlineEngine::BuildResult OutlineEngine::StandardBuild(std::span<const TLineEnt> figure,
                                                        const OutlineHandler& onOutline) {
    if (options_.ReducesInGroups(figure.size())) {
        std::vector<TLineEnt> reduced;
        if (ReduceInGroups(figure, reduced)) return BuildInOneGraph(reduced, onOutline);
        BuildResult result;
        result.stopped = true;
        return result;
    }
    return BuildInOneGraph(figure, onOutline);
}

OutlineEngine::BuildResult OutlineEngine::BuildInOneGraph(std::span<const TLineEnt> figure,
                                                          const OutlineHandler& onOutline) {
    BuildResult result;
    PrepareGraph(figure);
    if (preparedEnds_ && preparedEnds_->number.size() == OutlineSegs.size())
        graphEnds_ = std::move(preparedEnds_);
    else
        graphEnds_ = std::make_shared<GraphEnds>(OutlineSegs);
    preparedEnds_.reset();
    do {
        if (!KeepGoing()) {
            result.stopped = true;
            break;
        }
        // Each loop of the walk is an outline of its own; what the walk took both ways (a fence
        // between two shadows, a spur) is in none of them.
        bool traced = TraceFromLowerLeft();
        if (!traced && StopAsked()) {  // the walk was cut short
            result.stopped = true;
            break;
        }
        std::vector<std::vector<TLineEnt>> loops;  // set when the walk took something both ways
        if (traced) {
            if (const std::vector<char> once = TakenOnce(); !once.empty()) {
                loops = LoopsOfChain(once);
                traced = !loops.empty();  // none but slivers within the tolerances
            }
        }
        if (!traced) {
            // The start vertex may lie on a piece that encloses nothing (a loose line, an open
            // polyline, a wall below the plane): such pieces have no outline. Without them the
            // next trace starts on a closed figure; with none left the build is complete.
            if (RemoveOpenPieces()) continue;
            result.traceFailed = OutlineSegs.size() > 3;
            result.segmentsLeft = OutlineSegs.size();
            break;
        }
        std::vector<TLineEnt> chain;  // the whole walk, which the removal goes by
        if (!loops.empty()) chain = std::move(WorkSegs);
        bool stop = false;
        for (std::size_t k = 0; k < std::max<std::size_t>(loops.size(), 1) && !stop; ++k) {
            if (!loops.empty()) WorkSegs = std::move(loops[k]);
            ++result.outlines;
            stop = onOutline && !onOutline(*this);
        }
        if (stop) {
            result.stopped = true;
            break;
        }
        if (!loops.empty()) WorkSegs = std::move(chain);
        RemoveTracedOutline();
    } while (OutlineSegs.size() >= 3);
    if (loosePieces_ && !result.stopped)
        loosePieces_->insert(loosePieces_->end(), OutlineSegs.begin(), OutlineSegs.end());
    graphEnds_.reset();
    return result;
}

std::vector<std::vector<TLineEnt>> OutlineEngine::TraceAllOutlines(std::span<const TLineEnt> figure,
                                                                   BuildResult* result) {
    std::vector<std::vector<TLineEnt>> outlines;
    const BuildResult r = StandardBuild(figure, [&](const OutlineEngine& e) {
        outlines.push_back(e.WorkSegs);
        return true;
    });
    if (result) *result = r;
    return outlines;
}

SiteOutline OutlineEngine::TraceSiteOutline(std::vector<TLineEnt> segments) {
    SiteOutline build;
    WorkSegs = std::move(segments);
    CutIntoGraph();
    bool ok = TraceFromLowerLeft();
    // As in the standard build: a loose piece at the far left encloses nothing.
    if (!ok && !StopAsked() && RemoveOpenPieces() && OutlineSegs.size() >= 3) ok = TraceFromLowerLeft();
    if (ok && WorkSegs.size() >= 3) {
        build.traced = true;
        build.outline = WorkSegs;
        // Whether the selection held more figures: remove what this outline encloses and see
        // what is left.
        RemoveTracedOutline();
        build.otherFiguresLeft = OutlineSegs.size() >= 3;
    }
    WorkSegs.clear();
    OutlineSegs.clear();
    return build;
}

OutlineWalk OutlineEngine::WalkLeftmost(std::vector<TLineEnt> segments, const WalkOptions& options) {
    OutlineWalk walk;
    WorkSegs = std::move(segments);
    OutlineSegs.clear();
    if (WorkSegs.size() < 3 || !KeepGoing()) {
        WorkSegs.clear();
        return walk;
    }
    const bool scaled = options.scale != 1;
    const TAcadPoint up{options.scale, options.scale, 1};
    const TAcadPoint down{1 / static_cast<long double>(options.scale),
                          1 / static_cast<long double>(options.scale), 1};
    auto scale = [](std::vector<TLineEnt>& chain, const TAcadPoint& k) {
        for (TLineEnt& s : chain) {
            s.st = MultiplyPoints(s.st, k);
            s.ed = MultiplyPoints(s.ed, k);
        }
    };
    if (scaled) scale(WorkSegs, up);
    MergeCollinearEdges();
    SplitEdgesAtCrossings();
    RemoveDuplicateEdges();
    if (!KeepGoing()) {
        WorkSegs.clear();
        OutlineSegs.clear();
        return walk;
    }
    FindMinCorner();
    TraceFrom = MinCorner;
    TraceFrom.y -= options.arriveFromBelowMm;
    FindStartVertex(StartVertex);
    walk.closed = TraceOutline(false);
    if (options.removeOppositePairs) {
        // Removing the pairs breaks the walk where they were: the walk is kept as it went.
        walk.walk = WorkSegs;
        RemoveOppositePairs();
        if (walk.walk.size() == WorkSegs.size()) walk.walk.clear();
    }
    if (scaled) {
        scale(WorkSegs, down);
        scale(walk.walk, down);
    }
    walk.outline = WorkSegs;
    OutlineSegs.clear();
    return walk;
}

}  // namespace umbrant
