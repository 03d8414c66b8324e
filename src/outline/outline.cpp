// The builds of the outline library, each run by an outline engine of its own.
#include "outline/outline.h"

#include <utility>

#include "outline/detail/outline_engine.h"

namespace umbrant {

TracedOutlines TraceOutlines(std::span<const TLineEnt> segments, const OutlineOptions& options,
                             RunControl& run) {
    TracedOutlines traced;
    OutlineEngine engine(options, &run);
    // The callback runs during the build, once for each outline handed over, and its return value
    // tells the engine whether to go on to the next.
    const OutlineEngine::BuildResult built = engine.StandardBuild(segments, [&](const OutlineEngine& e) {
        // The chain is copied into the result before onOutline is asked, so an outline whose
        // callback returns false is still among those returned.
        traced.outlines.emplace_back(e.TracedChain().begin(), e.TracedChain().end());
        // With no onOutline set the left side is true and the empty function is not called.
        return !options.onOutline || options.onOutline(traced.outlines.back());
    });
    traced.traceFailed = built.traceFailed;
    traced.segmentsLeft = built.segmentsLeft;
    traced.stopped = built.stopped;
    return traced;
}

TracedOutlines TraceOutlines(std::span<const TLineEnt> segments, const OutlineOptions& options) {
    // This run control is local, so no caller can ask it to stop; onOutline can still end the
    // build.
    RunControl run;
    return TraceOutlines(segments, options, run);
}

SiteOutline TraceSiteOutline(std::vector<TLineEnt> segments, const OutlineOptions& options, RunControl& run) {
    OutlineEngine engine(options, &run);
    return engine.TraceSiteOutline(std::move(segments));
}

SiteOutline TraceSiteOutline(std::vector<TLineEnt> segments, const OutlineOptions& options) {
    RunControl run;
    return TraceSiteOutline(std::move(segments), options, run);
}

OutlineWalk WalkLeftmostOutline(std::vector<TLineEnt> segments, const WalkOptions& walk,
                                const OutlineOptions& options, RunControl& run) {
    OutlineEngine engine(options, &run);
    return engine.WalkLeftmost(std::move(segments), walk);
}

OutlineWalk WalkLeftmostOutline(std::vector<TLineEnt> segments, const WalkOptions& walk,
                                const OutlineOptions& options) {
    RunControl run;
    return WalkLeftmostOutline(std::move(segments), walk, options, run);
}

TAcadPoint NorthmostVertex(std::span<const TLineEnt> chain, double northRad) {
    TAcadPoint p;
    if (chain.empty()) return p;
    auto rotatedY = [&](const TAcadPoint& v) { return NorthwardY(v, northRad); };
    p = chain[0].st;
    long double best = rotatedY(p);
    // Northward values 0, 5, 5 around a closed triangle: the second vertex takes over at 5, then
    // the third, since >= lets an equal value replace it.
    for (const TLineEnt& s : chain) {
        const long double ys = rotatedY(s.st);
        if (ys >= best) {
            // The segment's end is skipped here; in a closed chain that vertex is also another
            // segment's start.
            p = s.st;
            best = ys;
            continue;
        }
        const long double ye = rotatedY(s.ed);
        if (ye >= best) {
            p = s.ed;
            best = ye;
        }
    }
    return p;
}

}  // namespace umbrant
