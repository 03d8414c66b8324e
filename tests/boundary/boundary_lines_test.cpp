// Deemed boundary lines of sites whose offsets are worked out by hand.
#include "boundary/boundary_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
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

// The sides of a closed polygon, in the order of its corners.
Segs Sides(std::initializer_list<Pt> corners) {
    const std::vector<Pt> c(corners);
    Segs s;
    for (std::size_t i = 0; i < c.size(); ++i) {
        const Pt& a = c[i];
        const Pt& b = c[(i + 1) % c.size()];
        s.push_back(Seg(a.x, a.y, b.x, b.y));
    }
    return s;
}

struct Vx {
    double x, y, bulge;
};

// Bulge of a quarter circle: tan(90° / 4) = √2 − 1.
const double kQuarter = std::sqrt(2.0) - 1;

// Bulge of an arc of sweep s: tan(s / 4).
double BulgeOf(double sweep) {
    return std::tan(sweep / 4);
}

void ExpectLine(const BoundaryOffset& line, double distance, const std::vector<Vx>& expected) {
    EXPECT_EQ(line.distance, distance);
    ASSERT_EQ(line.vertices.size(), expected.size()) << "at " << distance;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(line.vertices[i].x, expected[i].x, 1e-6) << "vertex " << i << " at " << distance;
        EXPECT_NEAR(line.vertices[i].y, expected[i].y, 1e-6) << "vertex " << i << " at " << distance;
        EXPECT_NEAR(line.vertices[i].bulge, expected[i].bulge, 1e-12) << "vertex " << i << " at " << distance;
    }
}

// Area enclosed by a closed polyline with bulges: the polygon of its vertices plus, for every arc,
// the circular segment between the arc and its chord (r² (θ − sin θ) / 2 with θ = 4 atan(bulge)).
double EnclosedArea(const BoundaryOffset& line) {
    const auto& v = line.vertices;
    double area = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const BoundaryVertex& p = v[i];
        const BoundaryVertex& q = v[(i + 1) % v.size()];
        area += (p.x * q.y - q.x * p.y) / 2;
        if (p.bulge == 0) continue;
        const double theta = 4 * std::atan(p.bulge);
        const double chord = std::hypot(q.x - p.x, q.y - p.y);
        const double r = chord / (2 * std::sin(theta / 2));
        area += r * r * (theta - std::sin(theta)) / 2;
    }
    return area;
}

constexpr double kPi = 3.14159265358979323846;

TEST(BoundaryLines, RectangularSiteGetsTwoRoundedLines) {
    // A 20 m × 30 m site given as loose sides in any order and direction.
    const Segs site{Seg(20000, 30000, 20000, 0), Seg(0, 0, 0, 30000), Seg(20000, 0, 0, 0),
                    Seg(0, 30000, 20000, 30000)};
    const BoundaryBuild build = MakeKyoukaisen(site);
    ASSERT_TRUE(build.traced);
    EXPECT_FALSE(build.otherFiguresIgnored);
    ASSERT_EQ(build.outline.size(), 4u);
    EXPECT_EQ(build.outline[0].st.x, 0);
    EXPECT_EQ(build.outline[0].st.y, 0);
    EXPECT_EQ(build.outline[0].ed.x, 20000);

    ASSERT_EQ(build.offsets.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const double d = 5000.0 * (i + 1);
        // Each side moved d outward; a quarter circle of radius d round every corner. The first
        // vertex ends the bottom side's offset, the closing segment runs along it.
        ExpectLine(build.offsets[static_cast<std::size_t>(i)], d,
                   {{20000, -d, kQuarter},
                    {20000 + d, 0, 0},
                    {20000 + d, 30000, kQuarter},
                    {20000, 30000 + d, 0},
                    {0, 30000 + d, kQuarter},
                    {-d, 30000, 0},
                    {-d, 0, kQuarter},
                    {0, -d, 0}});
        // Area of a rectangle swept by a disc: A + perimeter × d + π d².
        EXPECT_NEAR(EnclosedArea(build.offsets[static_cast<std::size_t>(i)]),
                    20000.0 * 30000 + 100000 * d + kPi * d * d, 1e-3);
    }
}

TEST(BoundaryLines, LooseLineLeftOfTheSiteIsPassedOver) {
    // A stray line left of the site (a dimension, a leader) encloses nothing: the site is still
    // traced from its own lower-left corner and nothing else counts as a further figure.
    Segs site{Seg(20000, 30000, 20000, 0), Seg(0, 0, 0, 30000), Seg(20000, 0, 0, 0),
              Seg(0, 30000, 20000, 30000)};
    site.push_back(Seg(-8000, 12000, -3000, 14000));
    const BoundaryBuild build = MakeKyoukaisen(site);
    ASSERT_TRUE(build.traced);
    EXPECT_FALSE(build.otherFiguresIgnored);
    ASSERT_EQ(build.outline.size(), 4u);
    EXPECT_EQ(build.outline[0].st.x, 0);
    EXPECT_EQ(build.outline[0].st.y, 0);
    ASSERT_EQ(build.offsets.size(), 2u);
    EXPECT_NEAR(EnclosedArea(build.offsets[0]), 20000.0 * 30000 + 100000 * 5000.0 + kPi * 5000.0 * 5000.0,
                1e-3);
}

TEST(BoundaryLines, LShapedSiteIsCutAtItsInnerCorner) {
    const Segs site = Sides({{0, 0}, {30000, 0}, {30000, 10000}, {10000, 10000}, {10000, 30000}, {0, 30000}});
    const BoundaryBuild build = MakeKyoukaisen(site);
    ASSERT_TRUE(build.traced);
    ASSERT_EQ(build.offsets.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const double d = 5000.0 * (i + 1);
        const BoundaryOffset& line = build.offsets[static_cast<std::size_t>(i)];
        // Five quarter circles; the offsets of the inner corner's sides meet at (10000 + d, 10000 + d).
        ExpectLine(line, d,
                   {{30000, -d, kQuarter},
                    {30000 + d, 0, 0},
                    {30000 + d, 10000, kQuarter},
                    {30000, 10000 + d, 0},
                    {10000 + d, 10000 + d, 0},
                    {10000 + d, 30000, kQuarter},
                    {10000, 30000 + d, 0},
                    {0, 30000 + d, kQuarter},
                    {-d, 30000, 0},
                    {-d, 0, kQuarter},
                    {0, -d, 0}});
        // Swept area: A + perimeter × d + a quarter-circle sector per convex corner, less the
        // square d × d in which the two strips at the inner corner overlap.
        EXPECT_NEAR(EnclosedArea(line), 5e8 + 120000 * d + (5 * kPi / 4 - 1) * d * d, 1e-3);
    }
}

TEST(BoundaryLines, OnlyTheLeftmostOfTwoSitesGetsLines) {
    // The right-hand site comes first in the selection.
    Segs site = Sides({{40000, 0}, {50000, 0}, {50000, 10000}, {40000, 10000}});
    const Segs left = Sides({{0, 0}, {20000, 0}, {20000, 30000}, {0, 30000}});
    site.insert(site.end(), left.begin(), left.end());
    const BoundaryBuild build = MakeKyoukaisen(site);
    ASSERT_TRUE(build.traced);
    EXPECT_TRUE(build.otherFiguresIgnored);
    ASSERT_EQ(build.outline.size(), 4u);
    for (const TLineEnt& s : build.outline) EXPECT_LE(s.st.x, 20000);
    ASSERT_EQ(build.offsets.size(), 2u);
    ASSERT_EQ(build.offsets[0].vertices.size(), 8u);
    EXPECT_EQ(build.offsets[0].vertices[0].x, 20000);
    EXPECT_NEAR(build.offsets[0].vertices[0].y, -5000, 1e-9);
}

TEST(BoundaryLines, NothingWithoutAClosedOutline) {
    const std::vector<Segs> cases{
        {},
        {Seg(0, 0, 10000, 0)},
        {Seg(0, 0, 10000, 0), Seg(10000, 0, 10000, 10000)},
        // Three segments that do not close.
        {Seg(0, 0, 10000, 0), Seg(10000, 0, 10000, 10000), Seg(10000, 10000, 0, 12000)},
    };
    for (const Segs& c : cases) {
        const BoundaryBuild build = MakeKyoukaisen(c);
        EXPECT_FALSE(build.traced) << c.size() << " segments";
        EXPECT_FALSE(build.otherFiguresIgnored);
        EXPECT_TRUE(build.outline.empty());
        EXPECT_TRUE(build.offsets.empty());
    }
}

// A step of 1 m at an inner corner, shorter than the offset: the step's own offset and the inner
// corner's joint lie closer than d to the site. The upper side's offset runs on until it meets the
// arc round the step's outer corner (20000, 21000), and the arc goes on from there.
TEST(BoundaryLines, ShortStepAtAnInnerCornerKeepsTheDistance) {
    const Segs site = Sides({{0, 0}, {30000, 0}, {30000, 20000}, {20000, 20000}, {20000, 21000}, {0, 21000}});
    const BoundaryBuild build = MakeKyoukaisen(site);
    ASSERT_TRUE(build.traced);
    ASSERT_EQ(build.offsets.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const double d = 5000.0 * (i + 1);
        // The offset y = 20000 + d meets the circle of radius d round (20000, 21000) at
        // x = 20000 + √(d² − (d − 1000)²); the arc from there to straight above the corner sweeps
        // the angle s with sin s = √(d² − (d − 1000)²) / d, cos s = (d − 1000) / d.
        const double h = std::sqrt(d * d - (d - 1000) * (d - 1000));
        const double sweep = std::atan2(h, d - 1000);
        ExpectLine(build.offsets[static_cast<std::size_t>(i)], d,
                   {{30000, -d, kQuarter},
                    {30000 + d, 0, 0},
                    {30000 + d, 20000, kQuarter},
                    {30000, 20000 + d, 0},
                    {20000 + h, 20000 + d, BulgeOf(sweep)},
                    {20000, 21000 + d, 0},
                    {0, 21000 + d, kQuarter},
                    {-d, 21000, 0},
                    {-d, 0, kQuarter},
                    {0, -d, 0}});
    }
    // At 5 m: h = 3000 and the sweep's bulge is tan(atan(3/4) / 4) = √10 − 3.
    EXPECT_NEAR(build.offsets[0].vertices[4].x, 23000, 1e-6);
    EXPECT_NEAR(build.offsets[0].vertices[4].bulge, std::sqrt(10.0) - 3, 1e-12);
}

// A slot 4 m wide and 15 m deep, narrower than twice either offset: the line passes under it, the
// arcs round the slot's two mouth corners meeting halfway at (20000, −√(d² − 2000²)).
TEST(BoundaryLines, NarrowSlotIsBridged) {
    const Segs site = Sides({{0, 0},
                             {18000, 0},
                             {18000, 15000},
                             {22000, 15000},
                             {22000, 0},
                             {40000, 0},
                             {40000, 30000},
                             {0, 30000}});
    const BoundaryBuild build = MakeKyoukaisen(site);
    ASSERT_TRUE(build.traced);
    ASSERT_EQ(build.offsets.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const double d = 5000.0 * (i + 1);
        // Each arc sweeps from straight below its corner to the meeting point: sin s = 2000 / d.
        const double b = BulgeOf(std::asin(2000 / d));
        ExpectLine(build.offsets[static_cast<std::size_t>(i)], d,
                   {{18000, -d, b},
                    {20000, -std::sqrt(d * d - 2000 * 2000), b},
                    {22000, -d, 0},
                    {40000, -d, kQuarter},
                    {40000 + d, 0, 0},
                    {40000 + d, 30000, kQuarter},
                    {40000, 30000 + d, 0},
                    {0, 30000 + d, kQuarter},
                    {-d, 30000, 0},
                    {-d, 0, kQuarter},
                    {0, -d, 0}});
    }
}

TEST(BoundaryLines, OffsetOfTooShortAChainIsEmpty) {
    const Segs chain{Seg(0, 0, 10000, 0), Seg(10000, 0, 0, 0)};
    const BoundaryOffset line = OffsetOutline(chain, 5000);
    EXPECT_EQ(line.distance, 5000);
    EXPECT_TRUE(line.vertices.empty());
}

// The boundary study as a value: a 20 x 30 m site gives its 5 m and 10 m lines; an open chain is
// refused with the failure text; two segments hold no site and give nothing.
TEST(ComputeBoundary, LinesOrRefusalAsValues) {
    RunControl run;
    const BoundaryResult site = ComputeBoundary({{Seg(0, 0, 20000, 0), Seg(20000, 0, 20000, 30000),
                                                  Seg(20000, 30000, 0, 30000), Seg(0, 30000, 0, 0)}},
                                                run);
    EXPECT_EQ(site.status, StudyStatus::Done);
    ASSERT_EQ(site.build.offsets.size(), 2u);
    EXPECT_DOUBLE_EQ(site.build.offsets[0].distance, 5000);
    EXPECT_DOUBLE_EQ(site.build.offsets[1].distance, 10000);

    const BoundaryResult open = ComputeBoundary(
        {{Seg(0, 0, 10000, 0), Seg(10000, 0, 10000, 10000), Seg(10000, 10000, 0, 20000)}}, run);
    EXPECT_EQ(open.status, StudyStatus::Refused);
    ASSERT_TRUE(open.refusal);
    EXPECT_EQ(open.refusal->message, "みなし境界線の作成に失敗しました.");

    const BoundaryResult two = ComputeBoundary({{Seg(0, 0, 10000, 0), Seg(10000, 0, 10000, 10000)}}, run);
    EXPECT_EQ(two.status, StudyStatus::Done);
    EXPECT_FALSE(two.build.traced);
}

}  // namespace
}  // namespace umbrant
