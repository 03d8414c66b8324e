// Tracing, removing and smoothing level regions on counter grids laid out by hand.
#include "equaltime/contours.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace umbrant {
namespace {

constexpr int kN = 60;

class ContourTest : public ::testing::Test {
  protected:
    ShadeCounts counts;
    ShadowMask mask{kN};

    void Fill(int row0, int col0, int row1, int col1, std::uint16_t v) {
        for (int r = row0; r <= row1; ++r)
            for (int c = col0; c <= col1; ++c) counts.At(r, c) = v;
    }
    LevelSearch Search(long long threshold, int smooth = 0) {
        LevelSearch s;
        s.n = kN;
        s.threshold = threshold;
        s.smoothWindow = smooth;
        // One drawing unit per cell, y up: the cell's column and N - row.
        s.toPoint = [](const GridCell& c) { return MakeAcadPoint(c.column, kN - c.row, 0); };
        return s;
    }
};

double SignedArea(const std::vector<TAcadPoint>& p) {
    double a = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const TAcadPoint& q = p[(i + 1) % p.size()];
        a += static_cast<double>(p[i].x * q.y - q.x * p[i].y);
    }
    return a / 2;
}

TEST_F(ContourTest, ABlockIsTracedCounterClockwiseThroughItsBoundaryCells) {
    Fill(10, 10, 19, 29, 100);  // 10 rows, 20 columns
    const LevelResult r = TraceLevel(counts, mask, Search(90));
    ASSERT_EQ(r.contours.size(), 1u);
    // Through the centres of the boundary cells: 19 x 9 cells of area, counter-clockwise.
    EXPECT_DOUBLE_EQ(SignedArea(r.contours[0]), 19.0 * 9.0);
    EXPECT_EQ(r.contours[0].size(), 2u * (19 + 9));
    // The region and the band around it are lowered below the level; the rest is untouched.
    for (int row = 0; row < kN; ++row)
        for (int c = 0; c < kN; ++c) ASSERT_LT(counts.At(row, c), 90) << c << "," << row;
    EXPECT_FALSE(r.edgeReached);
}

TEST_F(ContourTest, SeparateRegionsGiveOneLineEachAndAHoleIsNotTraced) {
    Fill(5, 5, 15, 15, 200);
    Fill(8, 8, 12, 12, 0);  // a hole
    Fill(30, 30, 40, 50, 200);
    Fill(30, 5, 35, 10, 50);  // below the level
    const LevelResult r = TraceLevel(counts, mask, Search(100));
    ASSERT_EQ(r.contours.size(), 2u);
    EXPECT_DOUBLE_EQ(SignedArea(r.contours[0]), 10.0 * 10.0);  // the outer line only
    EXPECT_DOUBLE_EQ(SignedArea(r.contours[1]), 20.0 * 10.0);
    // Lower levels still see the lowered cells: neighbouring levels differ by far more than one.
    const LevelResult lower = TraceLevel(counts, mask, Search(40));
    EXPECT_EQ(lower.contours.size(), 3u);
}

TEST_F(ContourTest, AnIsolatedCellIsDroppedWhileTheLevelGoesOn) {
    counts.At(3, 20) = 100;     // stands apart, first in row order
    Fill(10, 10, 14, 14, 100);  // 25 cells
    LevelResult r = TraceLevel(counts, mask, Search(100));
    ASSERT_EQ(r.contours.size(), 1u);
    EXPECT_DOUBLE_EQ(SignedArea(r.contours[0]), 16.0);
    EXPECT_LT(counts.At(3, 20), 100);

    // Fewer than ten cells left at the level after an isolated one: the level ends there.
    counts.Clear();
    counts.At(3, 20) = 100;
    Fill(10, 10, 11, 13, 100);  // 8 cells
    r = TraceLevel(counts, mask, Search(100));
    EXPECT_TRUE(r.contours.empty());
}

TEST_F(ContourTest, AOneCellSpurIsPrunedFromTheLine) {
    Fill(20, 20, 29, 29, 100);
    // A spur two cells long below the block. Its first cell touches the block's bottom row at three
    // cells, so the walk takes it as a bump of the boundary (one triangle of area 1); its end is a
    // dead end and goes.
    counts.At(30, 25) = 100;
    counts.At(31, 25) = 100;
    const LevelResult r = TraceLevel(counts, mask, Search(100));
    ASSERT_EQ(r.contours.size(), 1u);
    EXPECT_DOUBLE_EQ(SignedArea(r.contours[0]), 82.0);
    for (const TAcadPoint& p : r.contours[0]) EXPECT_GE(static_cast<double>(p.y), kN - 30.0);
}

TEST_F(ContourTest, ARegionAtTheMeshEdgeIsRefused) {
    const std::pair<int, int> corners[] = {{0, 20}, {20, 0}, {kN - 2, 20}, {20, kN - 2}, {kN - 1, 5}};
    for (const auto& [row, column] : corners) {
        counts.Clear();
        Fill(std::max(row - 3, 0), std::max(column - 3, 0), row, column, 100);
        const LevelResult r = TraceLevel(counts, mask, Search(100));
        EXPECT_TRUE(r.edgeReached) << row << "," << column;
        EXPECT_TRUE(r.contours.empty());
    }
    // Three cells from the edge is inside.
    counts.Clear();
    Fill(kN - 6, 20, kN - 3, 25, 100);
    EXPECT_EQ(TraceLevel(counts, mask, Search(100)).contours.size(), 1u);
}

TEST_F(ContourTest, TracingEndsAndStaysInsideTheMeshWhateverTheCounts) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> v(0, 9);
    for (int round = 0; round < 30; ++round) {
        counts.Clear();
        for (int r = 0; r < kN; ++r)
            for (int c = 0; c < kN; ++c)
                counts.At(r, c) = static_cast<std::uint16_t>(v(rng) * (round % 3 + 1));
        for (long long level = 1; level <= 27; level += 2) {
            LevelSearch s = Search(level, round % 2 ? 4 : 0);
            s.maxRegions = 50;
            const LevelResult r = TraceLevel(counts, mask, s);
            EXPECT_LE(r.contours.size(), 50u);
            for (const auto& contour : r.contours)
                for (const TAcadPoint& p : contour) {
                    EXPECT_GE(static_cast<double>(p.x), 0);
                    EXPECT_LT(static_cast<double>(p.x), kN);
                }
        }
    }
}

TEST_F(ContourTest, StoppingEndsTheLevel) {
    Fill(10, 10, 30, 30, 100);
    LevelSearch s = Search(100);
    int asked = 0;
    s.keepGoing = [&] { return ++asked < 20; };
    const LevelResult r = TraceLevel(counts, mask, s);
    EXPECT_TRUE(r.stopped);
    EXPECT_TRUE(r.contours.empty());
}

// Whether p lies inside or on the polygon (winding, with a small tolerance on the boundary).
bool InsideOrOn(const TAcadPoint& p, const std::vector<TAcadPoint>& poly) {
    bool inside = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const double xi = static_cast<double>(poly[i].x), yi = static_cast<double>(poly[i].y);
        const double xj = static_cast<double>(poly[j].x), yj = static_cast<double>(poly[j].y);
        const double px = static_cast<double>(p.x), py = static_cast<double>(p.y);
        const double cross = (xj - xi) * (py - yi) - (yj - yi) * (px - xi);
        const double len = std::hypot(xj - xi, yj - yi);
        if (std::fabs(cross) <= 1e-9 * std::max(len, 1.0) && px >= std::min(xi, xj) - 1e-9 &&
            px <= std::max(xi, xj) + 1e-9 && py >= std::min(yi, yj) - 1e-9 && py <= std::max(yi, yj) + 1e-9)
            return true;
        if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

TEST_F(ContourTest, SmoothingBridgesTheNotchesWithoutCuttingIntoTheRegion) {
    // A staircase triangle: row r holds columns 10 .. 10 + (r - 10).
    for (int r = 10; r <= 40; ++r) Fill(r, 10, r, 10 + (r - 10), 100);
    ShadeCounts copy = counts;
    const LevelResult plain = TraceLevel(copy, mask, Search(100));
    const LevelResult smooth = TraceLevel(counts, mask, Search(100, 4));
    ASSERT_EQ(plain.contours.size(), 1u);
    ASSERT_EQ(smooth.contours.size(), 1u);
    EXPECT_LT(smooth.contours[0].size(), plain.contours[0].size() / 4);  // the steps are bridged
    EXPECT_GE(SignedArea(smooth.contours[0]), SignedArea(plain.contours[0]));
    for (const TAcadPoint& p : plain.contours[0]) EXPECT_TRUE(InsideOrOn(p, smooth.contours[0]));
}

TEST(Contours, SmoothingKeepsShortLinesAndDropsPointsOnStraightRuns) {
    const std::vector<TAcadPoint> square = {MakeAcadPoint(0, 0, 0), MakeAcadPoint(1, 0, 0),
                                            MakeAcadPoint(1, 1, 0), MakeAcadPoint(0, 1, 0)};
    EXPECT_EQ(SmoothContour(square, 4).size(), 4u);  // g + 2 points or fewer stay as they are
    std::vector<TAcadPoint> ring;
    for (int i = 0; i < 10; ++i) ring.push_back(MakeAcadPoint(i, 0, 0));
    for (int i = 0; i < 10; ++i) ring.push_back(MakeAcadPoint(10, i, 0));
    for (int i = 10; i > 0; --i) ring.push_back(MakeAcadPoint(i, 10, 0));
    for (int i = 10; i > 0; --i) ring.push_back(MakeAcadPoint(0, i, 0));
    const std::vector<TAcadPoint> s = SmoothContour(ring, 2);
    // The corners stay; the points between them on the sides go (the first and last are kept).
    EXPECT_LE(s.size(), 7u);
    EXPECT_DOUBLE_EQ(SignedArea(s), 100.0);
}

TEST(Contours, TheLabelGoesToTheVertexFarthestTowardNorth) {
    const std::vector<TAcadPoint> p = {MakeAcadPoint(0, 0, 0), MakeAcadPoint(10, 2, 0),
                                       MakeAcadPoint(4, 9, 0), MakeAcadPoint(-3, 9, 0)};
    const TAcadPoint up =
        NorthmostPoint(p, 3.14159265358979323846 / 2);  // north is +Y: the later of the two at y = 9
    EXPECT_DOUBLE_EQ(static_cast<double>(up.x), -3);
    const TAcadPoint east = NorthmostPoint(p, 0);  // north is +X
    EXPECT_DOUBLE_EQ(static_cast<double>(east.x), 10);
}

}  // namespace
}  // namespace umbrant
