// The outline library's functions: the same outlines as its engine, the hooks and stops of a build,
// the site outline and the walk around the leftmost outline.
#include "outline/outline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "outline/detail/outline_engine.h"

#include "support/plan_segments.h"

namespace umbrant {
namespace {

using testing::Join;
using testing::Rect;
using testing::Seg;
using testing::Segs;

// Three squares in a row, each its own outline.
Segs ThreeSquares() {
    return Join({Rect(40, 0, 50, 10), Rect(0, 0, 10, 10), Rect(20, 0, 30, 10)});
}

// The same chains, vertex by vertex (the merge of collinear sides leaves rounding far below 1e-9
// where a build merges more than once).
bool SameChains(const std::vector<Segs>& a, const std::vector<Segs>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k].size() != b[k].size()) return false;
        for (std::size_t i = 0; i < a[k].size(); ++i)
            if (!SamePoint2D(a[k][i].st, b[k][i].st, 1e-9) || !SamePoint2D(a[k][i].ed, b[k][i].ed, 1e-9))
                return false;
    }
    return true;
}

TEST(TraceOutlines, TheEngineOutlinesAndEachToldAsTraced) {
    const Segs figure = ThreeSquares();
    OutlineEngine engine;
    const std::vector<Segs> expected = engine.TraceAllOutlines(figure);
    ASSERT_EQ(expected.size(), 3u);

    std::vector<Segs> told;
    OutlineOptions options;
    options.onOutline = [&](std::span<const TLineEnt> outline) {
        told.emplace_back(outline.begin(), outline.end());
        return true;
    };
    const TracedOutlines traced = TraceOutlines(figure, options);
    EXPECT_FALSE(traced.stopped);
    EXPECT_FALSE(traced.traceFailed);
    EXPECT_TRUE(SameChains(traced.outlines, expected));
    EXPECT_TRUE(SameChains(told, expected));
    // In groups of one square each, the same.
    options.groupedBuildFrom = 0;
    options.groupSegments = 4;
    options.onOutline = {};
    EXPECT_TRUE(SameChains(TraceOutlines(Join({figure, Rect(60, 0, 70, 10)}), options).outlines,
                           TraceOutlines(Join({figure, Rect(60, 0, 70, 10)})).outlines));
}

TEST(TraceOutlines, OnOutlineEndsTheBuild) {
    OutlineOptions options;
    int told = 0;
    options.onOutline = [&](std::span<const TLineEnt>) { return ++told < 2; };
    const TracedOutlines traced = TraceOutlines(ThreeSquares(), options);
    EXPECT_TRUE(traced.stopped);
    EXPECT_EQ(told, 2);
    EXPECT_EQ(traced.outlines.size(), 2u);  // the one that ended the build is kept
}

TEST(TraceOutlines, AStopRequestedBeforeTheBuildTracesNothing) {
    for (bool grouped : {false, true}) {
        RunControl run;
        run.RequestStop();
        OutlineOptions options;
        if (grouped) {
            options.groupedBuildFrom = 0;
            options.groupSegments = 4;
        }
        const TracedOutlines traced =
            TraceOutlines(Join({ThreeSquares(), Rect(60, 0, 70, 10)}), options, run);
        EXPECT_TRUE(traced.stopped) << grouped;
        EXPECT_TRUE(traced.outlines.empty()) << grouped;
    }
}

TEST(TraceOutlines, TheRunIsAskedBeforeEachTrace) {
    // The pump asks for the stop once the first outline is traced: the build ends at its next
    // safe point, before the second trace.
    int asked = 0;
    std::size_t tracedSoFar = 0;
    RunControl* self = nullptr;
    RunControl run([&] {
        ++asked;
        if (tracedSoFar == 1) self->RequestStop();
    });
    self = &run;
    OutlineOptions options;
    options.onOutline = [&](std::span<const TLineEnt>) {
        ++tracedSoFar;
        return true;
    };
    const TracedOutlines traced = TraceOutlines(ThreeSquares(), options, run);
    EXPECT_TRUE(traced.stopped);
    EXPECT_EQ(traced.outlines.size(), 1u);
    EXPECT_EQ(asked, 2);
}

// Thousands of rectangles overlapping in clusters: a graph large enough to be cut, searched and
// cleared in parts on several threads, and a figure of many pieces to be reduced in groups on every
// core. The outlines are those of one thread, to the last bit; in groups the same within rounding.
TEST(TraceOutlines, OnSeveralThreadsAsOnOne) {
    Segs figure;
    std::uint32_t seed = 12345;
    auto next = [&](double range) {
        seed = seed * 1664525u + 1013904223u;
        return range * static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
    };
    for (int cluster = 0; cluster < 100; ++cluster) {
        const double cx = 100000 * (cluster % 10), cy = 100000 * (cluster / 10);
        for (int k = 0; k < 20; ++k) {
            const double x = cx + next(30000), y = cy + next(30000);
            const Segs r = Rect(x, y, x + 5000 + next(20000), y + 5000 + next(20000));
            figure.insert(figure.end(), r.begin(), r.end());
        }
    }
    OutlineOptions one;
    one.threads = 1;
    one.reduceInGroups = false;
    OutlineOptions three = one;
    three.threads = 3;
    const TracedOutlines want = TraceOutlines(figure, one);
    const TracedOutlines got = TraceOutlines(figure, three);
    ASSERT_GE(want.outlines.size(), 100u);
    EXPECT_FALSE(want.traceFailed);
    ASSERT_EQ(got.outlines.size(), want.outlines.size());
    for (std::size_t k = 0; k < got.outlines.size(); ++k) {
        ASSERT_EQ(got.outlines[k].size(), want.outlines[k].size()) << k;
        for (std::size_t i = 0; i < got.outlines[k].size(); ++i) {
            const TLineEnt &a = got.outlines[k][i], &b = want.outlines[k][i];
            ASSERT_TRUE(a.st.x == b.st.x && a.st.y == b.st.y && a.ed.x == b.ed.x && a.ed.y == b.ed.y)
                << "outline " << k << ", segment " << i;
        }
    }
    OutlineOptions grouped;
    grouped.groupSegments = 256;
    ASSERT_TRUE(grouped.ReducesInGroups(figure.size()));
    EXPECT_TRUE(SameChains(TraceOutlines(figure, grouped).outlines, want.outlines));
}

TEST(TraceSiteOutline, TheLeftmostOutlineAndTheListsLeftEmpty) {
    Segs site = Rect(40000, 0, 50000, 10000);
    const Segs left = Rect(0, 0, 20000, 30000);
    site.insert(site.end(), left.begin(), left.end());
    const SiteOutline outline = TraceSiteOutline(site);
    ASSERT_TRUE(outline.traced);
    EXPECT_TRUE(outline.otherFiguresLeft);
    ASSERT_EQ(outline.outline.size(), 4u);
    for (const TLineEnt& s : outline.outline) EXPECT_LE(s.st.x, 20000);

    OutlineEngine engine;
    const SiteOutline same = engine.TraceSiteOutline(site);
    EXPECT_TRUE(SameChains({same.outline}, {outline.outline}));
    EXPECT_TRUE(engine.WorkSegs.empty());
    EXPECT_TRUE(engine.OutlineSegs.empty());
}

TEST(WalkLeftmostOutline, AWalkOutAndBackIsKeptBesideTheOutline) {
    // Two squares joined by a bridge the walk takes both ways: the outline without the bridge, the
    // walk with it.
    const Segs figure = Join({Rect(0, 0, 10, 10), Rect(20, 0, 30, 10), {Seg(10, 5, 20, 5)}});
    WalkOptions walk;
    walk.arriveFromBelowMm = 1000;
    const OutlineWalk plain = WalkLeftmostOutline(figure, walk);
    ASSERT_TRUE(plain.closed);
    EXPECT_TRUE(plain.walk.empty());
    walk.removeOppositePairs = true;
    const OutlineWalk removed = WalkLeftmostOutline(figure, walk);
    ASSERT_TRUE(removed.closed);
    EXPECT_TRUE(SameChains({removed.walk}, {plain.outline}));
    EXPECT_EQ(removed.outline.size() + 2, removed.walk.size());
    // Walked at four times the size (exact in binary), the same chains.
    walk.scale = 4;
    const OutlineWalk scaled = WalkLeftmostOutline(figure, walk);
    EXPECT_TRUE(SameChains({scaled.outline, scaled.walk}, {removed.outline, removed.walk}));
    // Too few segments for a walk.
    const OutlineWalk none = WalkLeftmostOutline({Seg(0, 0, 1, 0), Seg(1, 0, 1, 1)}, walk);
    EXPECT_FALSE(none.closed);
    EXPECT_TRUE(none.outline.empty());
}

TEST(WalkLeftmostOutline, AStopLeavesTheWalkUnclosed) {
    const Segs figure = Join({Rect(0, 0, 10, 10), Rect(20, 0, 30, 10), {Seg(10, 5, 20, 5)}});
    // Asked before the walk: no walk.
    RunControl before;
    before.RequestStop();
    const OutlineWalk none = WalkLeftmostOutline(figure, {}, {}, before);
    EXPECT_FALSE(none.closed);
    EXPECT_TRUE(none.outline.empty());
    // Asked while the walk goes (its progress lets the events through at every step): cut short.
    int steps = 0;
    RunControl* self = nullptr;
    RunControl during([&] {
        if (self->Snapshot().phase == "tracing an outline" && ++steps == 3) self->RequestStop();
    });
    self = &during;
    OutlineOptions shown;
    shown.showProgress = true;
    const OutlineWalk cut = WalkLeftmostOutline(figure, {}, shown, during);
    EXPECT_FALSE(cut.closed);
    EXPECT_EQ(cut.outline.size(), 2u);
    // And a build whose trace is cut short is stopped, not failed.
    steps = 0;
    during.Begin();
    const TracedOutlines traced = TraceOutlines(figure, shown, during);
    EXPECT_TRUE(traced.stopped);
    EXPECT_FALSE(traced.traceFailed);
    EXPECT_TRUE(traced.outlines.empty());
}

TEST(NorthmostVertex, AsTheEngineFindsIt) {
    OutlineEngine e;
    e.WorkSegs = {Seg(0, 0, 10, 0), Seg(10, 0, 12, 6), Seg(12, 6, 3, 9), Seg(3, 9, 0, 0)};
    for (double north : {0.0, 1.0, 1.5707963267948966, 3.0, 4.5}) {
        TAcadPoint p;
        e.NorthmostVertex(north, p);
        const TAcadPoint q = NorthmostVertex(e.WorkSegs, north);
        EXPECT_EQ(p.x, q.x) << north;
        EXPECT_EQ(p.y, q.y) << north;
    }
    const TAcadPoint none = NorthmostVertex({}, 0);
    EXPECT_EQ(none.x, 0);
}

}  // namespace
}  // namespace umbrant
