// The outline engine on small figures whose outlines are known by hand.
#include "outline/detail/outline_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "support/plan_segments.h"

namespace umbrant {
namespace {

using testing::Join;
using testing::Rect;
using testing::Seg;
using testing::Segs;

struct Pt {
    double x, y;
};

void ExpectChain(const Segs& chain, const std::vector<Pt>& expected) {
    ASSERT_EQ(chain.size(), expected.size());
    for (std::size_t i = 0; i < chain.size(); ++i) {
        EXPECT_NEAR(static_cast<double>(chain[i].st.x), expected[i].x, 1e-9) << "vertex " << i;
        EXPECT_NEAR(static_cast<double>(chain[i].st.y), expected[i].y, 1e-9) << "vertex " << i;
        // A chain: every segment starts where the previous one ended.
        const auto& next = chain[(i + 1) % chain.size()];
        EXPECT_TRUE(SamePoint2D(chain[i].ed, next.st, 1e-9)) << "segment " << i;
    }
}

TEST(OutlineEngine, SquareInAnyOrderAndDirection) {
    const std::vector<Pt> ccwFromLowerLeft = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Segs inputs[] = {
        Rect(0, 0, 10, 10),
        {Seg(10, 10, 0, 10), Seg(0, 0, 10, 0), Seg(0, 10, 0, 0), Seg(10, 0, 10, 10)},  // shuffled
        {Seg(0, 10, 10, 10), Seg(10, 0, 0, 0), Seg(0, 0, 0, 10), Seg(10, 10, 10, 0)},  // reversed
    };
    for (const auto& input : inputs) {
        OutlineEngine e;
        OutlineEngine::BuildResult r;
        const auto outlines = e.TraceAllOutlines(input, &r);
        ASSERT_EQ(outlines.size(), 1u);
        ExpectChain(outlines[0], ccwFromLowerLeft);
        EXPECT_FALSE(r.traceFailed);
        EXPECT_LT(e.OutlineSegs.size(), 3u);  // nothing left over
    }
}

TEST(OutlineEngine, OverlappingSquaresGiveTheirUnion) {
    OutlineEngine e;
    const auto outlines = e.TraceAllOutlines(Join({Rect(0, 0, 10, 10), Rect(5, 5, 15, 15)}));
    ASSERT_EQ(outlines.size(), 1u);
    ExpectChain(outlines[0], {{0, 0}, {10, 0}, {10, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 10}, {0, 10}});
}

TEST(OutlineEngine, SeparateSquaresLeftmostFirst) {
    OutlineEngine e;
    // The right square is given first; the left one must come out first.
    const auto outlines = e.TraceAllOutlines(Join({Rect(100, 0, 110, 10), Rect(0, 50, 20, 60)}));
    ASSERT_EQ(outlines.size(), 2u);
    ExpectChain(outlines[0], {{0, 50}, {20, 50}, {20, 60}, {0, 60}});
    ExpectChain(outlines[1], {{100, 0}, {110, 0}, {110, 10}, {100, 10}});
}

TEST(OutlineEngine, RingGivesOnlyTheOuterSquare) {
    OutlineEngine e;
    const auto outlines = e.TraceAllOutlines(Join({Rect(0, 0, 30, 30), Rect(10, 10, 20, 20)}));
    ASSERT_EQ(outlines.size(), 1u);
    ExpectChain(outlines[0], {{0, 0}, {30, 0}, {30, 30}, {0, 30}});
}

TEST(OutlineEngine, SpurIsNotPartOfTheOutline) {
    OutlineEngine e;
    Segs figure = Rect(0, 0, 10, 10);
    figure.push_back(Seg(10, 10, 15, 18));  // sticks out of the upper right corner
    OutlineEngine::BuildResult r;
    const auto outlines = e.TraceAllOutlines(figure, &r);
    ASSERT_EQ(outlines.size(), 1u);
    ExpectChain(outlines[0], {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    EXPECT_TRUE(e.OutlineSegs.empty());  // the spur was removed afterwards
}

TEST(OutlineEngine, MergeCollinearEdges) {
    OutlineEngine e;
    e.WorkSegs = {Seg(0, 0, 10, 0), Seg(5, 0, 15, 0), Seg(3, 3, 3, 3), Seg(20, 20, 20, 20)};
    e.MergeCollinearEdges();
    // 0..10 merges into 5..15, which becomes 0..15; the zero-length segment goes, except the last one.
    ASSERT_EQ(e.WorkSegs.size(), 2u);
    const long double lo = std::min(e.WorkSegs[0].st.x, e.WorkSegs[0].ed.x);
    const long double hi = std::max(e.WorkSegs[0].st.x, e.WorkSegs[0].ed.x);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 15);
    EXPECT_EQ(e.WorkSegs[1].st.x, 20);

    // 0..10 merges into 10..20 (the first later segment with an end on it), which becomes 0..20
    // and so reaches -5..3 with its new part only: it merges into -5..3 in its turn, -5..20.
    e.WorkSegs = {Seg(0, 0, 10, 0), Seg(10, 0, 20, 0), Seg(-5, 0, 3, 0)};
    e.MergeCollinearEdges();
    ASSERT_EQ(e.WorkSegs.size(), 1u);
    EXPECT_EQ(std::min(e.WorkSegs[0].st.x, e.WorkSegs[0].ed.x), -5);
    EXPECT_EQ(std::max(e.WorkSegs[0].st.x, e.WorkSegs[0].ed.x), 20);
}

TEST(OutlineEngine, RepeatedEdgesOccurOnce) {
    OutlineEngine e;
    e.OutlineSegs = {Seg(0, 0, 10, 0), Seg(10, 0, 0, 0), Seg(0, 0, 10, 0), Seg(0, 0, 0, 10)};
    e.RemoveDuplicateEdges();
    ASSERT_EQ(e.OutlineSegs.size(), 2u);
    EXPECT_EQ(e.OutlineSegs[0].st.x, 0);  // the last of the repeats survives
    EXPECT_EQ(e.OutlineSegs[0].ed.x, 10);
    EXPECT_TRUE(e.WorkSegs.empty());
}

TEST(OutlineEngine, SplitAtCrossingsAndEndPoints) {
    OutlineEngine e;
    // A plus sign and a T: the horizontal is cut at x = 5 (crossing) and x = 8 (end of the T's stem).
    e.WorkSegs = {Seg(0, 0, 10, 0), Seg(5, -5, 5, 5), Seg(8, 0, 8, 4)};
    e.SplitEdgesAtCrossings();
    ASSERT_EQ(e.OutlineSegs.size(), 6u);
    const double xs[][2] = {{0, 5}, {5, 8}, {8, 10}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(static_cast<double>(e.OutlineSegs[i].st.x), xs[i][0], 1e-9);
        EXPECT_NEAR(static_cast<double>(e.OutlineSegs[i].ed.x), xs[i][1], 1e-9);
    }
}

TEST(PointInOutline, VertexEdgeInsideOutside) {
    const Segs square = Rect(0, 0, 10, 10);
    struct Case {
        double x, y;
        bool inside;
    };
    const Case cases[] = {
        {10, 10, true},                   // a vertex
        {5, 0, true},                     // middle of an edge
        {3, 7, true},                     // interior
        {15, 5, false},                   // exterior
        {-1e-3, 5, false}, {5, 5, true},  // a ray through a vertex would be avoided
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutlineEngine::PointInOutline(MakeAcadPoint(c.x, c.y, 0), square, 3, 1000), c.inside)
            << c.x << "," << c.y;
}

TEST(PointInOutline, ConcaveOutline) {
    // An L: the notch is outside.
    const Segs l = {Seg(0, 0, 20, 0),    Seg(20, 0, 20, 10), Seg(20, 10, 10, 10),
                    Seg(10, 10, 10, 20), Seg(10, 20, 0, 20), Seg(0, 20, 0, 0)};
    EXPECT_TRUE(OutlineEngine::PointInOutline(MakeAcadPoint(5, 15, 0), l, 5, 1000));
    EXPECT_FALSE(OutlineEngine::PointInOutline(MakeAcadPoint(15, 15, 0), l, 5, 1000));
    // Only segs[0..last] count: without the edge x = 10, the ray from (5, 15) crosses nothing.
    EXPECT_FALSE(OutlineEngine::PointInOutline(MakeAcadPoint(5, 15, 0), l, 2, 1000));
}

TEST(OutlineEngine, NorthmostVertexFollowsNorth) {
    OutlineEngine e;
    e.WorkSegs = {Seg(0, 0, 10, 0), Seg(10, 0, 12, 6), Seg(12, 6, 3, 9), Seg(3, 9, 0, 0)};
    TAcadPoint p;
    e.NorthmostVertex(90.0 * 0.017453292519943295, p);  // north is +Y
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 9);
    e.NorthmostVertex(0.0, p);  // north is +X
    EXPECT_EQ(p.x, 12);
    EXPECT_EQ(p.y, 6);
}

TEST(OutlineEngine, TurnAngle) {
    const TAcadPoint cur = MakeAcadPoint(0, 0, 0);
    const TAcadPoint west = MakeAcadPoint(-1, 0, 0);
    const TAcadPoint north = MakeAcadPoint(0, 1, 0);
    const double pi = 3.14159265358979323846;
    // Arriving from the west, turning to the north is three quarters counter-clockwise from the way back.
    EXPECT_NEAR(static_cast<double>(OutlineEngine::TurnAngle(west, cur, north, false)), 1.5 * pi, 1e-15);
    EXPECT_NEAR(static_cast<double>(OutlineEngine::TurnAngle(west, cur, north, true)), 0.5 * pi, 1e-15);
    // A prev equal to cur reads as arriving from straight below.
    EXPECT_NEAR(static_cast<double>(OutlineEngine::TurnAngle(cur, cur, MakeAcadPoint(1, 0, 0), false)),
                0.5 * pi, 1e-15);
}

TEST(OutlineEngine, RemoveOppositePairsAndJoinRuns) {
    OutlineEngine e;
    e.WorkSegs = {Seg(0, 0, 5, 0), Seg(5, 0, 10, 0), Seg(10, 0, 5, 0), Seg(5, 0, 5, 5)};
    e.RemoveOppositePairs();
    ASSERT_EQ(e.WorkSegs.size(), 2u);
    EXPECT_EQ(e.WorkSegs[1].ed.y, 5);

    e.WorkSegs = {Seg(0, 0, 5, 0), Seg(5, 0, 10, 0), Seg(10, 0, 10, 5), Seg(10, 5, 0, 5), Seg(0, 5, 0, 0)};
    e.JoinCollinearRuns();
    ASSERT_EQ(e.WorkSegs.size(), 4u);
    EXPECT_EQ(e.WorkSegs[0].ed.x, 10);
}

TEST(OutlineEngine, EmptyInputGivesNothing) {
    OutlineEngine e;
    OutlineEngine::BuildResult r;
    EXPECT_TRUE(e.TraceAllOutlines(Segs{}, &r).empty());
    EXPECT_FALSE(r.traceFailed);
    EXPECT_FALSE(e.TraceOutline(false));
}

// Counts what the long routines tell a run control: the changes of progress its observer hears of,
// and the times its events are let through.
struct CountingProgress {
    int events = 0;
    int changes = 0;
    RunControl run{[this] { ++events; }};
    CountingProgress() {
        run.SetObserver([this](const RunControl::Progress&) { ++changes; });
    }
};

TEST(OutlineEngine, ProgressOnlyWhenAsked) {
    CountingProgress progress;
    OutlineEngine quiet(OutlineOptions{}, &progress.run);
    quiet.TraceAllOutlines(Rect(0, 0, 10, 10));
    EXPECT_EQ(progress.changes, 0);     // showProgress is off
    const int asked = progress.events;  // only at the safe point before the trace
    OutlineOptions shown;
    shown.showProgress = true;
    OutlineEngine e(shown, &progress.run);
    e.TraceAllOutlines(Rect(0, 0, 10, 10));
    EXPECT_GT(progress.changes, 0);
    EXPECT_GT(progress.events, 2 * asked);           // the steps let the events through too
    EXPECT_EQ(progress.run.Snapshot().position, 0);  // reset at the end
}

}  // namespace
}  // namespace umbrant

namespace umbrant {
namespace {

// The merge rule written plainly, every pair through PointsOnLine: the engine's quick rejection of
// far pairs must never change what merges.
std::vector<TLineEnt> PlainMerge(std::vector<TLineEnt> segs) {
    if (segs.empty()) return segs;
    std::vector<TLineEnt> kept;
    for (std::size_t b = 0; b + 1 < segs.size(); ++b) {
        const long double len = Distance2D(segs[b].st, segs[b].ed);
        if (len <= 1e-5L) continue;
        bool merged = false;
        for (std::size_t j = b + 1; j < segs.size() && !merged; ++j) {
            TLineEnt& sj = segs[j];
            if (!PointsOnLine(segs[b].st, segs[b].ed, sj.st, sj.ed)) continue;
            // Both ends of j no farther from b's line than the point tolerance.
            auto offLine = [&](const TAcadPoint& p) {
                const long double ux = (segs[b].ed.x - segs[b].st.x) / len;
                const long double uy = (segs[b].ed.y - segs[b].st.y) / len;
                return std::fabs((p.x - segs[b].st.x) * uy - (p.y - segs[b].st.y) * ux);
            };
            if (offLine(sj.st) > 1e-5L || offLine(sj.ed) > 1e-5L) continue;
            const bool on =
                std::fabs(Distance2D(segs[b].st, sj.st) + Distance2D(segs[b].ed, sj.st) - len) < 1e-5L ||
                std::fabs(Distance2D(segs[b].st, sj.ed) + Distance2D(segs[b].ed, sj.ed) - len) < 1e-5L;
            if (!on) continue;
            TAcadPoint a = sj.st, e = sj.ed;
            FarthestPair(segs[b].st, segs[b].ed, sj.st, sj.ed, a, e);
            sj.st = a;
            sj.ed = e;
            merged = true;
        }
        if (!merged) kept.push_back(segs[b]);
    }
    kept.push_back(segs.back());
    return kept;
}

TEST(OutlineEngine, MergeMatchesThePlainRuleOnNearCollinearInput) {
    std::mt19937_64 rng(20261215);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int round = 0; round < 300; ++round) {
        // Pieces along a few base lines (some nearly axis-parallel, some short), nudged off them
        // by amounts around the 0.01 collinearity band.
        std::vector<TLineEnt> segs;
        for (int k = 0; k < 40; ++k) {
            const double angle = (round % 3 == 0) ? 1.5707963 + (unit(rng) - 0.5) * 1e-6 : unit(rng) * 6.283;
            const double base = (k % 4) * 500.0;
            const double t0 = unit(rng) * 20000, len = (k % 5 == 0) ? 0.5 + unit(rng) : unit(rng) * 8000;
            const double off = (unit(rng) - 0.5) * 0.05 + (k % 7 == 0 ? unit(rng) * 0.5 : 0);
            const double cx = std::cos(angle), cy = std::sin(angle);
            TLineEnt s;
            s.st = MakeAcadPoint(base - cy * off + cx * t0, cx * off + cy * t0, 0);
            s.ed = MakeAcadPoint(base - cy * off + cx * (t0 + len), cx * off + cy * (t0 + len), 0);
            segs.push_back(s);
        }
        OutlineEngine e;
        e.WorkSegs = segs;
        e.MergeCollinearEdges();
        const std::vector<TLineEnt> expected = PlainMerge(segs);
        ASSERT_EQ(e.WorkSegs.size(), expected.size()) << "round " << round;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(e.WorkSegs[i].st.x, expected[i].st.x) << "round " << round;
            EXPECT_EQ(e.WorkSegs[i].ed.y, expected[i].ed.y) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace umbrant

namespace umbrant {
namespace {

// The inside test written plainly: every half-degree direction checked against every end, the
// perpendicular through p built with PolarPoint for each segment. The engine's shortcuts (the
// first direction decided from the ends that could block it, the perpendicular steps computed
// once) must give the same answer everywhere, also right next to vertices and edges.
bool PlainPointInOutline(const TAcadPoint& p, const std::vector<TLineEnt>& segs, double rayLengthMm) {
    const long double pi = kPiL;
    // Farther than 1e-4 outside the box of the segments is outside (also where the segments
    // enclose nothing and a ray would count overlapping pieces once).
    if (segs.empty()) return false;
    long double x0 = segs[0].st.x, x1 = x0, y0 = segs[0].st.y, y1 = y0;
    for (const TLineEnt& o : segs) {
        x0 = std::min({x0, o.st.x, o.ed.x});
        x1 = std::max({x1, o.st.x, o.ed.x});
        y0 = std::min({y0, o.st.y, o.ed.y});
        y1 = std::max({y1, o.st.y, o.ed.y});
    }
    const bool nearBox = x0 - 1e-4L <= p.x && p.x <= x1 + 1e-4L && y0 - 1e-4L <= p.y && p.y <= y1 + 1e-4L;
    if (!nearBox) return false;
    double theta = 0;
    for (long long step = 0;; ++step) {
        theta = static_cast<double>(step) * 0.008726646259971648;
        if (!(theta < 2 * pi)) break;
        bool blocked = false;
        for (const TLineEnt& s : segs)
            blocked = blocked || std::fabs(LineAngle(p, s.st) - theta) < 1e-5L ||
                      std::fabs(LineAngle(p, s.ed) - theta) < 1e-5L;
        if (!blocked) break;
    }
    const TAcadPoint f = PolarPoint(p, rayLengthMm, theta);
    std::vector<TAcadPoint> crossings;
    for (const TLineEnt& s : segs) {
        if (SamePoint2D(p, s.st, 1e-5L) || SamePoint2D(p, s.ed, 1e-5L)) return true;
        const TAcadPoint q = PolarPoint(p, 100.0, static_cast<double>(LineAngle(s.st, s.ed) + pi / 2));
        TAcadPoint x;
        if (SegmentIntersection(p, q, s.st, s.ed, false, x) && SamePoint2D(x, p, 1e-5L) &&
            PointOnSegment(p, s.st, s.ed))
            return true;
        if (SegmentIntersection(p, f, s.st, s.ed, true, x)) {
            if (SamePoint2D(x, p, 1e-5L)) return true;
            bool known = false;
            for (const auto& c : crossings) known = known || SamePoint2D(c, x, 1e-5L);
            if (!known) crossings.push_back(x);
        }
    }
    return crossings.size() % 2 == 1;
}

TEST(PointInOutline, MatchesThePlainRuleNextToVerticesAndEdges) {
    std::mt19937_64 rng(1215);
    std::uniform_real_distribution<double> unit(0, 1);
    // Tiny offsets around the tolerances: the cases where the ray direction matters.
    const double nudges[] = {0, 0.5e-5, 0.99e-5, 1e-5, 1.01e-5, 2e-5, 1e-4, 1e-3, 0.5};
    std::size_t inside = 0, total = 0;
    for (int round = 0; round < 60; ++round) {
        // A random star-shaped polygon with some level and upright edges.
        std::vector<TLineEnt> ring;
        const int n = 5 + round % 9;
        std::vector<TAcadPoint> v;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * 3.14159265358979 * i / n;
            const double r = 1000 + 4000 * unit(rng);
            double x = std::round(r * std::cos(a)), y = std::round(r * std::sin(a));
            if (i > 0 && round % 3 == 0) y = static_cast<double>(v.back().y);  // level edges
            v.push_back(MakeAcadPoint(x, y, 0));
        }
        for (int i = 0; i < n; ++i) ring.push_back(Seg(v[i].x, v[i].y, v[(i + 1) % n].x, v[(i + 1) % n].y));
        // The ray has to leave the polygon's box: twice its diagonal.
        long double x0 = v[0].x, x1 = v[0].x, y0 = v[0].y, y1 = v[0].y;
        for (const TAcadPoint& q : v) {
            x0 = std::min(x0, q.x);
            x1 = std::max(x1, q.x);
            y0 = std::min(y0, q.y);
            y1 = std::max(y1, q.y);
        }
        const double ray = static_cast<double>(2 * std::hypot(x1 - x0, y1 - y0));
        for (const TAcadPoint& corner : v) {
            for (double dx : nudges) {
                for (double dy : nudges) {
                    for (int sign = 0; sign < 4; ++sign) {
                        const TAcadPoint p = MakeAcadPoint(corner.x + (sign & 1 ? -dx : dx),
                                                           corner.y + (sign & 2 ? -dy : dy), 0);
                        const bool expected = PlainPointInOutline(p, ring, ray);
                        ASSERT_EQ(OutlineEngine::PointInOutline(p, ring, n - 1, 1e7), expected)
                            << "round " << round << " p " << static_cast<double>(p.x) << ","
                            << static_cast<double>(p.y);
                        inside += expected;
                        ++total;
                    }
                }
            }
        }
    }
    // Both answers occur plenty.
    EXPECT_GT(inside, total / 10);
    EXPECT_LT(inside, total * 9 / 10);
}

}  // namespace
}  // namespace umbrant

namespace umbrant {
namespace {

TEST(OutlineEngine, DuplicateRemovalMatchesThePlainRule) {
    std::mt19937_64 rng(77);
    std::uniform_int_distribution<int> grid(0, 6);
    const double nudges[] = {0, 0.4e-5, 0.99e-5, 1e-5, 1.5e-5, 3e-5};
    for (int round = 0; round < 200; ++round) {
        // Segments between a few grid points, nudged by amounts around the tolerance, in both directions.
        std::vector<TLineEnt> segs;
        for (int k = 0; k < 60; ++k) {
            auto pt = [&] {
                return MakeAcadPoint(grid(rng) * 1000 + nudges[grid(rng) % 6],
                                     grid(rng) * 1000 - nudges[grid(rng) % 6], 0);
            };
            TLineEnt s;
            s.st = pt();
            s.ed = pt();
            segs.push_back(s);
        }
        std::vector<TLineEnt> expected;
        for (std::size_t i = 0; i + 1 < segs.size(); ++i) {
            bool repeated = false;
            for (std::size_t j = i + 1; j < segs.size(); ++j) {
                const TLineEnt &a = segs[i], &b = segs[j];
                repeated = repeated || (SamePoint2D(a.st, b.st, 1e-5L) && SamePoint2D(a.ed, b.ed, 1e-5L)) ||
                           (SamePoint2D(a.st, b.ed, 1e-5L) && SamePoint2D(a.ed, b.st, 1e-5L));
            }
            if (!repeated) expected.push_back(segs[i]);
        }
        expected.push_back(segs.back());
        OutlineEngine e;
        e.OutlineSegs = segs;
        e.RemoveDuplicateEdges();
        ASSERT_EQ(e.OutlineSegs.size(), expected.size()) << "round " << round;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(e.OutlineSegs[i].st.x, expected[i].st.x);
            EXPECT_EQ(e.OutlineSegs[i].ed.y, expected[i].ed.y);
        }
    }
}

double ChainArea(const Segs& chain) {
    long double a = 0;
    for (const TLineEnt& s : chain) a += s.st.x * s.ed.y - s.ed.x * s.st.y;
    return static_cast<double>(a / 2);
}

// A "V" and an upside-down "V" enclose nothing apart, but cross each other in (2.5, 5) and
// (7.5, 5) and together enclose the diamond (5, 0), (7.5, 5), (5, 10), (2.5, 5) of area 25. Built in
// groups of one piece each, the two lines are loose in their groups and must go on to the build of
// the groups together; two squares on the right make the figure fall into enough groups.
TEST(OutlineEngine, LoosePiecesOfDifferentGroupsStillEncloseTogether) {
    const Segs figure = Join({{Seg(0, 10, 5, 0), Seg(5, 0, 10, 10)},
                              {Seg(0, 0, 5, 10), Seg(5, 10, 10, 0)},
                              Rect(20, 0, 24, 4),
                              Rect(30, 0, 34, 4)});
    OutlineOptions wholeOptions;
    wholeOptions.groupedBuildFrom = figure.size() + 1;
    OutlineEngine whole(wholeOptions);
    const auto expected = whole.TraceAllOutlines(figure);
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_NEAR(ChainArea(expected[0]), 25, 1e-9);
    EXPECT_NEAR(ChainArea(expected[1]), 16, 1e-9);
    EXPECT_NEAR(ChainArea(expected[2]), 16, 1e-9);

    OutlineOptions groupedOptions;
    groupedOptions.groupedBuildFrom = 0;
    groupedOptions.groupSegments = 2;
    OutlineEngine grouped(groupedOptions);
    OutlineEngine::BuildResult r;
    const auto outlines = grouped.TraceAllOutlines(figure, &r);
    EXPECT_FALSE(r.traceFailed);
    ASSERT_EQ(outlines.size(), expected.size());
    for (std::size_t k = 0; k < outlines.size(); ++k) {
        std::vector<Pt> corners;
        for (const TLineEnt& s : expected[k])
            corners.push_back({static_cast<double>(s.st.x), static_cast<double>(s.st.y)});
        ExpectChain(outlines[k], corners);
    }
}

}  // namespace
}  // namespace umbrant

namespace umbrant {
namespace {

// Open pieces beside the loops of a figure (fences, loose lines): the walk around them takes some
// segments both ways. Each case's outlines are worked out by hand from the walking rule.
TEST(OutlineEngine, OpenPiecesBesideLoops) {
    struct Case {
        const char* what;
        Segs figure;
        std::vector<std::vector<Pt>> outlines;
    };
    const Case cases[] = {
        // Two squares joined by a bent bridge of two segments: the walk crosses the bridge, goes
        // round the right square and comes back, 12 steps for a graph of 10 segments. Each square
        // is an outline, the right one from where the walk entered it; the bridge is in neither.
        {"bridge between two loops",
         Join({Rect(0, 0, 10, 10), Rect(30, 0, 40, 10), {Seg(10, 10, 20, 15), Seg(20, 15, 30, 10)}}),
         {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{30, 10}, {30, 0}, {40, 0}, {40, 10}}}},
        // A loose zigzag of five segments left of a square: the walk starts on it and comes back
        // having enclosed nothing; it has no outline, and the square is the only one.
        {"loose zigzag first",
         Join({{Seg(-30, 0, -25, 5), Seg(-25, 5, -20, 0), Seg(-20, 0, -15, 5), Seg(-15, 5, -10, 0),
                Seg(-10, 0, -5, 5)},
               Rect(0, 0, 10, 10)}),
         {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}},
        // A spur of two segments on a square's corner: the walk takes its first segment both ways,
        // and the outline is the square. The small square beside the spur, level with that
        // segment, is not inside the outline.
        {"small square level with a spur",
         Join({Rect(0, 0, 10, 10), {Seg(10, 10, 10, 20), Seg(10, 20, 5, 30)}, Rect(1, 14, 3, 16)}),
         {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{1, 14}, {3, 14}, {3, 16}, {1, 16}}}},
    };
    auto check = [](const Case& c) {
        SCOPED_TRACE(c.what);
        OutlineEngine e;
        OutlineEngine::BuildResult r;
        const auto outlines = e.TraceAllOutlines(c.figure, &r);
        EXPECT_FALSE(r.traceFailed);
        ASSERT_EQ(outlines.size(), c.outlines.size());
        for (std::size_t k = 0; k < outlines.size(); ++k) ExpectChain(outlines[k], c.outlines[k]);
    };
    for (const Case& c : cases) check(c);
}

// The inside test files the outline in cells of a size for its box, and a staircase of fine steps
// then runs through cells holding dozens of its segments. Short segments beside the steps, on
// either side, go exactly when they lie inside: below the tread of their column. Every segment
// of the outline itself goes.
TEST(OutlineEngine, RemovalBesideAFineStaircase) {
    constexpr int kSteps = 3000;
    constexpr double kStep = 1.0;
    constexpr double kSide = kSteps * kStep;
    // (0,0) to (kSide,0), then up and left a step at a time to (0,kSide), and down to (0,0): the
    // column a steps from the left edge is inside up to a height of kSteps - a steps.
    Segs outline{Seg(0, 0, kSide, 0)};
    for (int i = 0; i < kSteps; ++i) {
        const double x = kSide - i * kStep, y = i * kStep;
        outline.push_back(Seg(x, y, x, y + kStep));
        outline.push_back(Seg(x, y + kStep, x - kStep, y + kStep));
    }
    outline.push_back(Seg(0, kSide, 0, 0));
    // Probes within the square of column a and row b, at least a tenth of a step from its sides
    // (on which every outline segment lies): three in four of them along the staircase.
    std::mt19937_64 rng(4242);
    std::uniform_real_distribution<double> within(0.1, 0.85);
    std::uniform_int_distribution<int> column(-300, kSteps + 300), offset(-25, 25);
    Segs probes, outside;
    for (int k = 0; k < 40000; ++k) {
        const int a = column(rng);
        const int b = k % 4 == 0 ? column(rng) : kSteps - a + offset(rng);
        const double x = (a + within(rng)) * kStep, y = (b + within(rng)) * kStep;
        probes.push_back(Seg(x, y, x + 0.05 * kStep, y));
        const bool inside = a >= 0 && a < kSteps && b >= 0 && b < kSteps - a;
        if (!inside) outside.push_back(probes.back());
    }
    OutlineEngine e;
    e.WorkSegs = outline;
    e.OutlineSegs = Join({outline, probes});
    e.RemoveEnclosedEdges();
    ASSERT_GT(outside.size(), probes.size() / 4);
    ASSERT_LT(outside.size(), probes.size() * 3 / 4);
    ASSERT_EQ(e.OutlineSegs.size(), outside.size());
    for (std::size_t i = 0; i < outside.size(); ++i) {
        ASSERT_EQ(e.OutlineSegs[i].st.x, outside[i].st.x) << i;
        ASSERT_EQ(e.OutlineSegs[i].st.y, outside[i].st.y) << i;
    }
}

}  // namespace
}  // namespace umbrant
