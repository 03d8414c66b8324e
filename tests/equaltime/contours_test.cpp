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
    EXPECT_DOUBLE_EQ(SignedArea(r.contours[0].points), 19.0 * 9.0);
    EXPECT_EQ(r.contours[0].points.size(), 2u * (19 + 9));
    // The region and the band around it are lowered below the level; the rest is untouched.
    for (int row = 0; row < kN; ++row)
        for (int c = 0; c < kN; ++c) ASSERT_LT(counts.At(row, c), 90) << c << "," << row;
    EXPECT_FALSE(r.edgeReached);
}

TEST_F(ContourTest, SeparateRegionsGiveOneLineEachAndAHoleALineOfItsOwn) {
    Fill(5, 5, 15, 15, 200);
    Fill(8, 8, 12, 12, 0);  // a hole of 5 x 5 cells
    Fill(30, 30, 40, 50, 200);
    Fill(30, 5, 35, 10, 50);  // below the level
    const LevelResult r = TraceLevel(counts, mask, Search(100));
    ASSERT_EQ(r.contours.size(), 3u);
    EXPECT_DOUBLE_EQ(SignedArea(r.contours[0].points), 10.0 * 10.0);
    EXPECT_FALSE(r.contours[0].hole);
    // Through the centres of the region's cells round the hole (rows and columns 7 to 13), cutting
    // the four corners: 6 x 6 less four half cells, clockwise.
    EXPECT_DOUBLE_EQ(SignedArea(r.contours[1].points), -(6.0 * 6.0 - 2.0));
    EXPECT_TRUE(r.contours[1].hole);
    EXPECT_DOUBLE_EQ(SignedArea(r.contours[2].points), 20.0 * 10.0);
    EXPECT_FALSE(r.contours[2].hole);
    // Lower levels still see the lowered cells: neighbouring levels differ by far more than one.
    const LevelResult lower = TraceLevel(counts, mask, Search(40));
    ASSERT_EQ(lower.contours.size(), 4u);
    EXPECT_TRUE(lower.contours[1].hole);
}

// A region's holes, each given with the signed areas of the lines the level should give in order
// (outer lines counter-clockwise, positive; hole lines clockwise, negative), worked out by hand: a
// block of cells traced through its boundary cells' centres encloses (rows - 1) x (columns - 1); a
// hole of r x c cells is traced through the region's cells round it with the corners cut, enclosing
// (r + 1) x (c + 1) - 2 (four corner triangles of half a cell).
TEST_F(ContourTest, HolesAreTracedAsLinesOfTheirOwnAndIslandsInThemStay) {
    struct Block {
        int row0, col0, row1, col1;
        std::uint16_t v;
    };
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        std::vector<double> areas;
    };
    const Case cases[] = {
        // Ground within one row or column gets no line, as a region of a cell or a row of cells
        // encloses nothing; the smallest hole drawn is three cells in an L (not shown here) or 2 x 2.
        {"a hole of one cell and a hole one cell wide",
         {{10, 10, 19, 19, 200}, {12, 14, 12, 14, 0}, {16, 12, 16, 17, 0}},
         {81}},
        // The hole meets the ground outside corner to corner only: the region's cells between them
        // touch at a corner and close it, as the outer line (which cuts the notch by half a cell)
        // takes them. The two lines share that diagonal step.
        {"a hole meeting the outside at a corner",
         {{10, 10, 19, 19, 200}, {10, 10, 10, 10, 0}, {11, 11, 12, 12, 0}},
         {80.5, -7}},
        // The island is found after the region, as a region of its own, with its own hole.
        {"an island with a hole in a hole",
         {{10, 10, 29, 29, 200}, {14, 14, 25, 25, 0}, {17, 17, 22, 22, 150}, {19, 19, 20, 20, 0}},
         {361, -167, 25, -7}},
        // The spur's first cell bumps into the second hole by one triangle (1 cell); its end goes.
        {"two holes, a spur of the region in one",
         {{10, 10, 29, 29, 200}, {13, 13, 16, 26, 0}, {20, 13, 26, 26, 0}, {20, 19, 21, 19, 200}},
         {361, -73, -117}},
    };
    for (const Case& c : cases) {
        counts.Clear();
        for (const Block& b : c.blocks) Fill(b.row0, b.col0, b.row1, b.col1, b.v);
        const LevelResult r = TraceLevel(counts, mask, Search(100));
        ASSERT_EQ(r.contours.size(), c.areas.size()) << c.name;
        for (std::size_t i = 0; i < c.areas.size(); ++i) {
            EXPECT_DOUBLE_EQ(SignedArea(r.contours[i].points), c.areas[i]) << c.name << ", line " << i;
            EXPECT_EQ(r.contours[i].hole, c.areas[i] < 0) << c.name << ", line " << i;
        }
        for (int row = 0; row < kN; ++row)
            for (int col = 0; col < kN; ++col) ASSERT_LT(counts.At(row, col), 100) << c.name;
    }
}

TEST_F(ContourTest, LinesThatEncloseNothingAreLeftOut) {
    Fill(10, 10, 19, 19, 100);
    // Rows of three and four cells: their walks go out along the row and back, and give a line of
    // two points and one of four on a straight line.
    Fill(30, 10, 30, 12, 100);
    Fill(35, 10, 35, 13, 100);
    const LevelResult r = TraceLevel(counts, mask, Search(100));
    ASSERT_EQ(r.contours.size(), 1u);
    EXPECT_DOUBLE_EQ(SignedArea(r.contours[0].points), 81.0);
    // They are removed all the same.
    for (int c = 10; c <= 13; ++c) {
        EXPECT_LT(counts.At(30, c), 100);
        EXPECT_LT(counts.At(35, c), 100);
    }
}

TEST_F(ContourTest, AnIsolatedCellIsDroppedWhileTheLevelGoesOn) {
    counts.At(3, 20) = 100;     // stands apart, first in row order
    Fill(10, 10, 14, 14, 100);  // 25 cells
    LevelResult r = TraceLevel(counts, mask, Search(100));
    ASSERT_EQ(r.contours.size(), 1u);
    EXPECT_DOUBLE_EQ(SignedArea(r.contours[0].points), 16.0);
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
    EXPECT_DOUBLE_EQ(SignedArea(r.contours[0].points), 82.0);
    for (const TAcadPoint& p : r.contours[0].points) EXPECT_GE(static_cast<double>(p.y), kN - 30.0);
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
            std::size_t regions = 0;
            for (const auto& contour : r.contours) {
                regions += contour.hole ? 0 : 1;
                // Every line encloses ground: at least half a cell, as a triangle of three centres.
                EXPECT_GE(std::fabs(SignedArea(contour.points)), 0.5);
                for (const TAcadPoint& p : contour.points) {
                    EXPECT_GE(static_cast<double>(p.x), 0);
                    EXPECT_LT(static_cast<double>(p.x), kN);
                }
            }
            EXPECT_LE(regions, 50u);
        }
    }
}

TEST_F(ContourTest, StoppingEndsTheLevel) {
    Fill(10, 10, 30, 30, 100);
    LevelSearch s = Search(100);
    // The stop button is pressed at the twentieth look.
    int asked = 0;
    RunControl* self = nullptr;
    RunControl run([&] {
        if (++asked == 20) self->RequestStop();
    });
    self = &run;
    s.run = &run;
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
    EXPECT_LT(smooth.contours[0].points.size(),
              plain.contours[0].points.size() / 4);  // the steps are bridged
    EXPECT_GE(SignedArea(smooth.contours[0].points), SignedArea(plain.contours[0].points));
    for (const TAcadPoint& p : plain.contours[0].points)
        EXPECT_TRUE(InsideOrOn(p, smooth.contours[0].points));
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
