// The point table: rows from picks (duplicates, order), reversal, clipboard text, renaming, the
// points the rows hand a computation and the plane-height key filter.
#include "model/point_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace umbrant {
namespace {

// Coordinates and z are in millimetres. The name is taken by value and moved into the point, and
// leaving it out gives the unnamed pick that the row number stands in for.
TTempPoint Pick(double x, double y, std::string name = {}, double z = 0) {
    return TTempPoint{0, MakeAcadPoint(x, y, z), std::move(name)};
}

// Starts at row 1 because RowCount() includes the header; a table with no data rows gives an empty
// list.
std::vector<std::string> Column(const PointTable& t, int c) {
    std::vector<std::string> out;
    for (int r = 1; r < t.RowCount(); ++r) out.push_back(t.Cell(r, c));
    return out;
}

TEST(PointTable, HeaderRowOfTheShadowTimesTable) {
    const PointTable t = MakeTokuteiTable();
    ASSERT_EQ(t.ColumnCount(), 11);
    EXPECT_EQ(t.RowCount(), 1);
    EXPECT_EQ(t.Cell(0, 0), "番号");
    EXPECT_EQ(t.Cell(0, 4), " 日影時間");
    EXPECT_EQ(t.Cell(0, 10), " 出時刻 3");
}

TEST(PointTable, PicksBecomeRowsWithNumbersCoordinatesNamesAndHeight) {
    PointTable t = MakeTokuteiTable();
    std::vector<TTempPoint> picks = {Pick(1234.5, -20, "A", 4500), Pick(5000, 0)};
    TempPointsToSG(picks, t);
    // The call empties the vector it is given, so picks must be filled again before another call.
    EXPECT_TRUE(picks.empty());
    ASSERT_EQ(t.RowCount(), 3);
    // X and Y stay in millimetres while the height is shown in metres, 4500 becoming 4.5. The six
    // cells after it start empty.
    EXPECT_EQ(t.Row(1), (std::vector<std::string>{"1", "1234.5", "-20", "A", "4.5", "", "", "", "", "", ""}));
    // An empty name reads as the row number.
    EXPECT_EQ(t.Row(2), (std::vector<std::string>{"2", "5000", "0", "2", "0", "", "", "", "", "", ""}));
}

// Two picks merge only when place, name and height all agree. The place is compared with a
// tolerance: 100.000001 and 100 count as one. Rows left at the same x keep the order in which they
// were picked, which is why "first" precedes "second" although "other" came between them.
TEST(PointTable, PicksRepeatedAtOnePlaceUnderOneNameAndPlaneGiveOneRow) {
    struct Case {
        const char* what;
        std::vector<TTempPoint> picks;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"the same pick twice: the later stays",
         {Pick(100, 100, "p", 1500), Pick(3000, 100, "other"), Pick(100.000001, 100, "p", 1500)},
         {"p", "other"}},
        {"two names at one place: both measured",
         {Pick(100, 100, "first"), Pick(3000, 100, "other"), Pick(100, 100, "second")},
         {"first", "second", "other"}},
        {"two planes at one place: both measured",
         {Pick(100, 100, "p", 1500), Pick(3000, 100, "other"), Pick(100, 100, "p", 4000)},
         {"p", "p", "other"}},
    };
    // Copied rather than bound by reference: the cases are const, and TempPointsToSG empties the
    // vector it reads.
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        PointTable t = MakeTokuteiTable();
        TempPointsToSG(c.picks, t);
        EXPECT_EQ(Column(t, 3), c.names);
        // Numbers are given after duplicates are dropped, so they run from 1 without gaps.
        std::vector<std::string> numbers;
        for (std::size_t k = 1; k <= c.names.size(); ++k) numbers.push_back(std::to_string(k));
        EXPECT_EQ(Column(t, 0), numbers);
    }
}

// The extent of all the picks chooses one sort key, ascending. The first case is 200 wide and 100
// high, so x decides; sorting by y would give b, c, a. In the last case both sides are 100, and
// sorting by x would give b, a instead.
TEST(PointTable, RowsFollowTheWiderSideOfThePoints) {
    struct Case {
        std::vector<TTempPoint> picks;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        // wider than high: by x
        {{Pick(300, 0, "c"), Pick(100, 50, "a"), Pick(200, -50, "b")}, {"a", "b", "c"}},
        // higher than wide: by y
        {{Pick(0, 300, "c"), Pick(50, 100, "a"), Pick(-50, 200, "b")}, {"a", "b", "c"}},
        // a square box counts as high: by y
        {{Pick(0, 100, "b"), Pick(100, 0, "a")}, {"a", "b"}},
    };
    for (Case c : cases) {
        PointTable t = MakeTokuteiTable();
        TempPointsToSG(c.picks, t);
        EXPECT_EQ(Column(t, 3), c.names);
    }
}

TEST(PointTable, ANewPickReplacesTheRows) {
    PointTable t = MakeTokuteiTable();
    std::vector<TTempPoint> picks = {Pick(0, 0), Pick(1, 0), Pick(2, 0)};
    TempPointsToSG(picks, t);
    // Fills a result cell so that the check below also shows that old results do not survive into
    // the new row 1.
    t.SetCell(1, 5, "08:00'00\"");
    picks = {Pick(7, 7, "x")};
    TempPointsToSG(picks, t);
    ASSERT_EQ(t.RowCount(), 2);
    EXPECT_EQ(t.Row(1), (std::vector<std::string>{"1", "7", "7", "x", "0", "", "", "", "", "", ""}));
}

TEST(PointTable, ReversalSwapsWholeDataRowsAndKeepsTheHeader) {
    PointTable t = MakeTokuteiTable();
    std::vector<TTempPoint> picks = {Pick(0, 0, "a"), Pick(10, 0, "b"), Pick(20, 0, "c")};
    TempPointsToSG(picks, t);
    t.ReverseRows();
    EXPECT_EQ(t.Cell(0, 0), "番号");
    EXPECT_EQ(Column(t, 3), (std::vector<std::string>{"c", "b", "a"}));
    // The number cell travels with its row; reversal does not renumber.
    EXPECT_EQ(Column(t, 0), (std::vector<std::string>{"3", "2", "1"}));

    PointTable one = MakeTokuteiTable();
    picks = {Pick(0, 0, "a")};
    TempPointsToSG(picks, one);
    one.ReverseRows();
    EXPECT_EQ(Column(one, 3), (std::vector<std::string>{"a"}));
}

TEST(PointTable, ClipboardTextOfTwoRowsIsThreeLinesOfElevenCells) {
    PointTable t = MakeTokuteiTable();
    std::vector<TTempPoint> picks = {Pick(0, 0, "a"), Pick(10, 0, "b")};
    TempPointsToSG(picks, t);
    const std::string text = t.ClipboardText();
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(text.substr(from, at - from));
    // After the loop, from stands just past the last CR LF, so equality with the size means no
    // text follows it.
    EXPECT_EQ(from, text.size()) << "every line, the last too, ends in CR LF";
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& line : lines) {
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 10);
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
    // Empty cells keep their tabs: five filled cells and six empty ones still make ten separators.
    EXPECT_EQ(lines[2], "2\t10\t0\tb\t0\t\t\t\t\t\t");
}

TEST(PointTable, TheSameTableServesEightColumns) {
    PointTable t({"番号", "X", "Y", "名前", "高さ", "a", "b", "c"});
    std::vector<TTempPoint> picks = {Pick(0, 0, "p", 1500)};
    TempPointsToSG(picks, t);
    // The first five columns are filled the same way whatever the width; the count of empty cells
    // follows from the headings, here 8 - 5 = 3.
    EXPECT_EQ(t.Row(1), (std::vector<std::string>{"1", "0", "0", "p", "1.5", "", "", ""}));
    EXPECT_EQ(t.ClipboardText(), "番号\tX\tY\t名前\t高さ\ta\tb\tc\r\n1\t0\t0\tp\t1.5\t\t\t\r\n");
}

TEST(PointTable, RenamingTouchesOnlyRowsThatHoldAPoint) {
    PointTable t = MakeTokuteiTable();
    std::vector<TTempPoint> picks = {Pick(0, 0, "a")};
    TempPointsToSG(picks, t);
    EXPECT_EQ(RowNameForEdit(t, 1), "a");
    EXPECT_TRUE(RenameRow(t, 1, "東側"));
    EXPECT_EQ(t.Cell(1, 3), "東側");
    // Row 0 is the header and row 5 lies past the end of a two-row table; both are refused without
    // changing a cell.
    EXPECT_FALSE(RowNameForEdit(t, 0));
    EXPECT_FALSE(RenameRow(t, 0, "x"));
    EXPECT_FALSE(RenameRow(t, 5, "x"));
    EXPECT_EQ(t.Cell(0, 3), " 測定点");
}

TEST(PointTable, PlaneHeightKeys) {
    // Code 8 is backspace, which must pass or typed digits could not be deleted. The last key
    // rejected below is a full-width digit one, so only ASCII digits count.
    for (char32_t k : {U'0', U'7', U'9', U'.', char32_t{8}}) EXPECT_TRUE(PlaneHeightKeyAccepted(k)) << int(k);
    for (char32_t k : {U'-', U'+', U'\r', U'e', U',', U' ', U'１'})
        EXPECT_FALSE(PlaneHeightKeyAccepted(k)) << int(k);
}

TEST(PointTable, NumbersReadAsTheTableWritesThem) {
    EXPECT_EQ(FloatText(1234.5L), "1234.5");
    EXPECT_EQ(FloatText(-0.25L), "-0.25");
    EXPECT_EQ(FloatText(0.1L), "0.1");
    // Very large and very small values switch to an exponent, written with a capital E and no plus
    // sign, while twelve integer digits still print in full.
    EXPECT_EQ(FloatText(1e20L), "1E20");
    EXPECT_EQ(FloatText(1.5e-5L), "1.5E-5");
    EXPECT_EQ(FloatText(123456789012.345L), "123456789012.345");
}

// The computations take the rows' points in row order: a reversed or renamed row is what counts; a
// row whose coordinates do not read as numbers holds no point.
TEST(PointTable, PointsOfTheRowsInRowOrder) {
    PointTable t = MakeTokuteiTable();
    std::vector<TTempPoint> picks = {Pick(0, 0, "a"), Pick(10, 0, "b"), Pick(20, 5, "c")};
    TempPointsToSG(picks, t);
    t.ReverseRows();
    ASSERT_TRUE(RenameRow(t, 1, "東"));
    t.SetCell(2, 1, "x");
    const TablePoints p = PointsOfTable(t, 4000);
    // The picks sort by x to a, b, c and reverse to c, b, a; the unreadable X then drops b in row
    // 2. The rows list holds table row numbers parallel to the points, so points[1] belongs to row
    // 3, not row 2.
    EXPECT_EQ(p.rows, (std::vector<int>{1, 3}));
    ASSERT_EQ(p.points.size(), 2u);
    EXPECT_EQ(p.points[0].name, "東");
    EXPECT_DOUBLE_EQ(p.points[0].x, 20);
    EXPECT_DOUBLE_EQ(p.points[0].y, 5);
    // The plane height comes from the argument, not from the row's own height cell, which reads 0
    // here.
    EXPECT_DOUBLE_EQ(p.points[0].planeHeightMm, 4000);
    EXPECT_EQ(p.points[1].name, "a");
}

}  // namespace
}  // namespace umbrant
