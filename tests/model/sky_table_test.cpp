// The sky factor's grid: the points its rows hand the computations, the figures written back, and
// the edits of a row's plane.
#include "model/sky_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace umbrant {
namespace {

PointTable Grid(const std::vector<std::vector<std::string>>& rows) {
    PointTable t = MakeSokuteiTable();
    t.SetRowCount(static_cast<int>(rows.size()) + 1);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            t.SetCell(static_cast<int>(r) + 1, static_cast<int>(c), rows[r][c]);
    return t;
}

// Rows in order, renamed rows by their new names; an empty plane keeps the plane of the row before
// (the first the tab's), a time left in the plane column counts 0, and a row without a point ends
// the list with the refusal the window shows.
TEST(SkyTable, PointsOfTheRowsInOrderWithTheirPlanes) {
    const PointTable t = Grid({{"1", "100", "-20", "東", ""},
                               {"2", "0", "5000", "西", "4.5"},
                               {"3", "10", "10", "3", ""},
                               {"4", "20", "20", "4", "12:30"},
                               {"5", "", "", "", ""},
                               {"6", "30", "30", "6", "1"}});
    const SkyTablePoints p = SkyPointsOfTable(t, 1500);
    ASSERT_EQ(p.points.size(), 4u);
    EXPECT_EQ(p.rows, (std::vector<int>{1, 2, 3, 4}));
    const double planes[] = {1500, 4500, 4500, 0};
    const char* names[] = {"東", "西", "3", "4"};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(p.points[k].name, names[k]);
        EXPECT_DOUBLE_EQ(p.points[k].planeHeightMm, planes[k]) << k;
    }
    EXPECT_DOUBLE_EQ(p.points[0].x, 100);
    EXPECT_DOUBLE_EQ(p.points[0].y, -20);
    ASSERT_TRUE(p.gap);
    EXPECT_EQ(p.gap->message, "測定点データがありません．");
    // One row on its own takes the tab's plane when its cell is empty.
    EXPECT_DOUBLE_EQ(SkyPointOfRow(t, 3, 1500)->planeHeightMm, 1500);
    EXPECT_FALSE(SkyPointOfRow(t, 5, 1500));
}

TEST(SkyTable, FiguresAreWrittenIntoTheirRows) {
    PointTable t = Grid({{"1", "0", "0", "a", "12:30"}, {"2", "10", "0", "b", "0"}});
    SkyFactorsResult r;
    r.points.resize(2);
    r.points[0].factors.planned = 41.23449;
    r.points[0].factors.conforming = 42.5;
    r.points[0].factors.area = 42;
    r.points[0].factors.ok = true;
    r.points[1].factors.planned = 50;  // one method only: no figures shown
    WriteSkyFactors(t, {1, 2}, r);
    EXPECT_EQ(t.Row(0)[5], " 計画");
    EXPECT_EQ(t.Row(0)[7], " AREA");
    EXPECT_EQ(t.Row(1), (std::vector<std::string>{"1", "0", "0", "a", "0", "41.234", "42.500", "42.000"}));
    EXPECT_EQ(t.Cell(2, kSkyColPlanned), "");
    // A refused recompute leaves the grid as it was.
    PointTable before = t;
    SkyFactorsResult refused;
    refused.Refuse(Refusal{"建物データがありません．"});
    WriteSkyFactors(t, {1, 2}, refused);
    EXPECT_EQ(t.ClipboardText(), before.ClipboardText());
}

TEST(SkyTable, GridEdits) {
    PointTable table = Grid({{"1", "0", "0", "1", "0"}, {"2", "1000", "0", "2", "0"}});
    EXPECT_EQ(SkyRowForEdit(table, 2)->name, "2");
    EXPECT_TRUE(SetRowPlaneHeight(table, 1, "4.5"));
    EXPECT_EQ(table.Cell(1, kSkyColPlane), "4.5");
    EXPECT_EQ(EnterRowPlaneHeight(table, 2, "6"), 1);  // from the last row back to the first
    EXPECT_EQ(table.Cell(2, kSkyColPlane), "6");
    EXPECT_EQ(EnterRowPlaneHeight(table, 1, "  "), 2);
    EXPECT_EQ(table.Cell(1, kSkyColPlane), "4.5");
    EXPECT_FALSE(SetRowPlaneHeight(table, 5, "1"));
    for (char32_t k : {U'7', U'.', U'-', char32_t{13}, char32_t{8}}) EXPECT_TRUE(SkyHeightKeyAccepted(k));
    for (char32_t k : {U'a', U':', U' '}) EXPECT_FALSE(SkyHeightKeyAccepted(k));
}

}  // namespace
}  // namespace umbrant
