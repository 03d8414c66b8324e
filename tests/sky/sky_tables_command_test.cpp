// The triangle area table and the building position table on the built-in host: the tables as
// placed by the user, the records they list, and what a cancelled placement or nothing to list
// leaves in the drawing.
#include "sky/sky_tables_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "cad/memory/memory_host.h"

namespace umbrant {
namespace {

struct Line {
    CadPoint start, end;
    std::string layer;
};

class SkyTablesTest : public ::testing::Test {
  protected:
    MemoryConnection cad;
    RecordingShell shell;
    SkySettings settings;  // type A: radius 25 and text 1.5 paper mm at scale 100
    MemoryDocument& doc() { return cad.Document(); }
    std::shared_ptr<CadBlock> ms() { return doc().GetModelSpace(); }

    std::vector<std::shared_ptr<CadText>> Texts(CadBlock& block) {
        std::vector<std::shared_ptr<CadText>> texts;
        for (int i = 0; i < block.Count(); ++i)
            if (auto t = CadAs<CadText>(block.Item(i))) texts.push_back(t);
        return texts;
    }
    std::vector<Line> Lines(CadBlock& block) {
        std::vector<Line> lines;
        for (int i = 0; i < block.Count(); ++i)
            if (auto l = CadAs<CadLine>(block.Item(i)))
                lines.push_back({l->GetStartPoint(), l->GetEndPoint(), l->GetLayer()});
        return lines;
    }
    // The model-space text at that alignment point.
    std::shared_ptr<CadText> TextAt(double x, double y) {
        for (auto& t : Texts(*ms())) {
            const CadPoint p = t->GetTextAlignmentPoint();
            if (std::abs(p.x - x) < 1e-6 && std::abs(p.y - y) < 1e-6) return t;
        }
        ADD_FAILURE() << "no text at " << x << ", " << y;
        return nullptr;
    }
    std::string TextStringAt(double x, double y) {
        auto t = TextAt(x, y);
        return t ? t->GetTextString() : "";
    }
    bool HasBlock(const std::string& name) { return doc().FindBlock(name) != nullptr; }
    bool Sent(const std::string& command) {
        const auto& log = doc().CommandLog();
        return std::find(log.begin(), log.end(), command) != log.end();
    }
};

TTateiti Record(int no, double kyori, double takasa, double houido, double miagedo, double rcosh) {
    return TTateiti{no, kyori, takasa, houido, miagedo, rcosh};
}

TEST_F(SkyTablesTest, ThePositionTableListsTheNumberedCornersByNumber) {
    settings.planeHeightMm = 1500;
    std::vector<TTateiti> records = {
        Record(3, 12345, 9000, 90, 36.087, 2019.3),  // due north with north along +Y
        Record(0, 777, 888, 10, 20, 2000),           // not numbered on the map
        Record(1, 5000, 3000, 315, 30.964, 2143.7),  // south-east
        Record(4, 8000, 2000, 180, 14.036, 2425.4),  // due west
        Record(2, 6000, 4000, 0, 33.690, 2080.1),    // due east
    };
    const CadPoint at{100000, 50000, 0};
    doc().PushInput(ScriptedInput::Point(at));
    const InsertResult r = DrawTateiti(settings, SkyMapType::kA, cad, shell, records);

    EXPECT_TRUE(r.placed);
    EXPECT_EQ(r.blockName, "TENKU_1");
    EXPECT_EQ(r.insertionPoint, at);
    EXPECT_TRUE(records.empty());
    EXPECT_FALSE(HasBlock("TENKU_1"));
    EXPECT_TRUE(Sent("-INSERT\rTENKU_1\rS\r1.0\rR\r0\r"));
    EXPECT_EQ(shell.events.front(), "front");
    EXPECT_EQ(doc().OpenUndoGroups(), 0);

    // Row height D = 2 * 1.5 * 100 = 300; 4 rows under the 3 heading rows.
    const double D = 300;
    // 7 row lines (none between the two rows of the column heads), the one under the group heads
    // sparing the "No." cell; 7 column lines, those inside a group starting under its head. The
    // table is 18 D = 5400 wide and its lowest row line lies at -7 D = -2100.
    std::vector<std::vector<double>> rowLines, columnLines;  // in D: y, from x, to x / x, from y, to y
    for (const Line& l : Lines(*ms())) {
        EXPECT_EQ(l.layer, "UMBRANT_TTATEITI");
        const std::vector<double> v = {(l.start.x - at.x) / D, (l.start.y - at.y) / D, (l.end.x - at.x) / D,
                                       (l.end.y - at.y) / D};
        if (v[1] == v[3])
            rowLines.push_back({v[1], v[0], v[2]});
        else
            columnLines.push_back({v[0], v[1], v[3]});
    }
    EXPECT_EQ(rowLines,
              (std::vector<std::vector<double>>{
                  {0, 0, 18}, {-1, 3, 18}, {-3, 0, 18}, {-4, 0, 18}, {-5, 0, 18}, {-6, 0, 18}, {-7, 0, 18}}));
    EXPECT_EQ(columnLines,
              (std::vector<std::vector<double>>{
                  {0, 0, -7}, {3, 0, -7}, {6, -1, -7}, {9, 0, -7}, {12, -1, -7}, {15, -1, -7}, {18, 0, -7}}));

    const auto texts = Texts(*ms());
    EXPECT_EQ(texts.size(), 18u + 4 * 6);
    for (const auto& t : texts) {
        EXPECT_DOUBLE_EQ(t->GetHeight(), 150);
        EXPECT_EQ(t->GetLayer(), "UMBRANT_TTATEITI");
        EXPECT_EQ(t->GetVerticalAlignment(), kAlignVMiddle);
    }
    EXPECT_EQ(TextStringAt(at.x + 4 * D, at.y + 3.5 * D), "目盛間隔 30%%d");
    EXPECT_EQ(TextStringAt(at.x + 4 * D, at.y + 2.5 * D), "正射影　測定面高さ = 1.500 m");
    EXPECT_EQ(TextStringAt(at.x + 4 * D, at.y + 1.5 * D), "天空図半径(R) = 25.000 (図寸mm)");

    // Each row: number, distance and height in metres, azimuth from true east, elevation, R cos h
    // in paper mm; listed in the order of the numbers.
    const std::vector<std::vector<std::string>> rows = {
        {"[1]", "5.000", "3.000", "-45.000", "30.964", "21.437"},
        {"[2]", "6.000", "4.000", "0.000", "33.690", "20.801"},
        {"[3]", "12.345", "9.000", "90.000", "36.087", "20.193"},
        {"[4]", "8.000", "2.000", "180.000", "14.036", "24.254"},
    };
    const double columns[] = {1.5, 5.75, 8.75, 11.75, 14.75, 17.75};
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const double y = at.y - (static_cast<double>(k) + 3.5) * D;
        for (std::size_t c = 0; c < 6; ++c) {
            auto t = TextAt(at.x + columns[c] * D, y);
            ASSERT_TRUE(t);
            EXPECT_EQ(t->GetTextString(), rows[k][c]) << "row " << k << " column " << c;
            EXPECT_EQ(t->GetHorizontalAlignment(), c == 0 ? kAlignCenter : kAlignRight);
            EXPECT_DOUBLE_EQ(t->GetScaleFactor(), c == 3 ? 0.75 : 0.8);
        }
    }
}

TEST_F(SkyTablesTest, TheListedAzimuthRunsFromTrueEastWithinMinus90To270) {
    struct Case {
        double northDeg, houidoDeg;
        const char* listed;
    };
    const Case cases[] = {
        {90, 90, "90.000"},      // north along +Y: due north
        {90, 315, "-45.000"},    // south-east
        {90, 270, "270.000"},    // due south stays at the top of the range
        {90, 270.5, "-89.500"},  // just east of due south
        {0, 0, "90.000"},        // north along +X
        {-100, 350, "180.000"},  // 540 brought down by a full turn
        {400, 10, "60.000"},     // -300 brought up by a full turn
    };
    for (const Case& c : cases) {
        MemoryConnection connection;
        settings.northDeg = c.northDeg;
        std::vector<TTateiti> records = {Record(1, 1000, 1000, c.houidoDeg, 45, 1767.8)};
        connection.Document().PushInput(ScriptedInput::Point({0, 0, 0}));
        ASSERT_TRUE(DrawTateiti(settings, SkyMapType::kA, connection, shell, records).placed);
        bool found = false;
        auto model = connection.Document().GetModelSpace();
        for (auto& t : Texts(*model))
            if (t->GetTextAlignmentPoint() == CadPoint{11.75 * 300, -3.5 * 300, 0}) {
                EXPECT_EQ(t->GetTextString(), std::string(c.listed)) << c.northDeg << " " << c.houidoDeg;
                found = true;
            }
        EXPECT_TRUE(found);
    }
}

TEST_F(SkyTablesTest, ThePlaneHeightHeadingShowsATextThatIsNoNumberAsZero) {
    struct Case {
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {{"4", "4.000 m"}, {" -2.25 ", "-2.250 m"}, {"abc", "0.000 m"}, {"", "0.000 m"}};
    for (const Case& c : cases) {
        MemoryConnection connection;
        settings.planeHeightMm = PlaneHeightMmOfText(c.typed);  // read where the text comes in
        std::vector<TTateiti> records = {Record(1, 1000, 1000, 0, 45, 1767.8)};
        connection.Document().PushInput(ScriptedInput::Point({0, 0, 0}));
        DrawTateiti(settings, SkyMapType::kA, connection, shell, records);
        bool found = false;
        for (auto& t : Texts(*connection.Document().GetModelSpace()))
            if (t->GetTextString() == std::string("正射影　測定面高さ = ") + c.shown) found = true;
        EXPECT_TRUE(found) << "typed '" << c.typed << "'";
    }
}

TEST_F(SkyTablesTest, WithoutNumberedRecordsOnlyAnEmptyBlockIsMade) {
    const std::vector<std::vector<TTateiti>> lists = {{}, {Record(0, 1000, 1000, 0, 45, 1767.8)}};
    for (const auto& list : lists) {
        MemoryConnection connection;
        std::vector<TTateiti> records = list;
        const InsertResult r = DrawTateiti(settings, SkyMapType::kA, connection, shell, records);
        EXPECT_FALSE(r.placed);
        EXPECT_EQ(r.blockName, "TENKU_1");
        auto block = connection.Document().FindBlock("TENKU_1");
        ASSERT_TRUE(block);
        EXPECT_EQ(block->Count(), 0);
        EXPECT_EQ(connection.Document().GetModelSpace()->Count(), 0);
        EXPECT_TRUE(connection.Document().CommandLog().empty());  // no insertion asked for
        EXPECT_EQ(records.size(), list.size());
    }

    MemoryConnection notRunning;
    notRunning.SetRunning(false);
    std::vector<TTateiti> records = {Record(1, 1000, 1000, 0, 45, 1767.8)};
    EXPECT_TRUE(DrawTateiti(settings, SkyMapType::kA, notRunning, shell, records).blockName.empty());
    EXPECT_EQ(records.size(), 1u);
    EXPECT_FALSE(notRunning.Document().FindBlock("TENKU_1"));
}

// Three triangles of a type A map (R = 25 paper mm) whose sector is 60 degrees wide; their areas
// add up to 100 paper square mm.
struct TriangleCase {
    std::vector<SkyTriangle> triangles;
    SkySector sector;
    SkyTriangleAreas areas;
};
TriangleCase ThreeTriangles() {
    TriangleCase c;
    const double rows[3][3] = {{2000, 400, 40.0}, {1500, 473.3333, 35.5}, {1225, 400, 24.5}};
    for (int g = 0; g < 3; ++g) {
        SkyTriangle t;
        t.row = TSansya{g + 1, rows[g][0], rows[g][1], rows[g][2]};
        c.triangles.push_back(t);
    }
    const double circle0 = 25.0 * 25.0 * 3.14159265358979323846;  // 1963.4954...
    c.sector.thetaDeg = 60;
    c.sector.circle0 = circle0;
    c.sector.sectorArea = circle0 * 60 / 360;  // 327.2492...
    c.sector.circle = 1963.495;
    c.areas.sum = 100;
    c.areas.projected = 227.249;
    c.areas.factor = (1963.495 - 227.249) / 1963.495 * 100;  // 88.4263...
    return c;
}

TEST_F(SkyTablesTest, TheTriangleTableIsPlacedWithItsRowsTotalAndSkyFactor) {
    const TriangleCase c = ThreeTriangles();
    const CadPoint at{10000, -20000, 0};
    doc().PushInput(ScriptedInput::Point(at));
    const InsertResult r =
        DrawSansyaTable(settings, SkyMapType::kA, cad, shell, c.triangles, c.sector, c.areas);
    ASSERT_TRUE(r.placed);
    EXPECT_EQ(r.blockName, "TENKU_1");
    EXPECT_FALSE(HasBlock("TENKU_1"));
    EXPECT_TRUE(Sent("-INSERT\rTENKU_1\rS\r1.0\rR\r0\r"));
    EXPECT_EQ(doc().OpenUndoGroups(), 0);

    // Row height U = 2 * 150 = 300: six rules from 0 down to -5U across 16U; the column lines
    // between the first three columns stop above the total row.
    const double U = 300;
    std::vector<double> rules, columns, columnBottoms;
    for (const Line& l : Lines(*ms())) {
        EXPECT_EQ(l.layer, "UMBRANT_TSANSYA");
        if (l.start.y == l.end.y) {
            EXPECT_DOUBLE_EQ(std::abs(l.end.x - l.start.x), 16 * U);
            rules.push_back((l.start.y - at.y) / U);
        } else {
            EXPECT_DOUBLE_EQ(std::max(l.start.y, l.end.y), at.y);
            columns.push_back((l.start.x - at.x) / U);
            columnBottoms.push_back((std::min(l.start.y, l.end.y) - at.y) / U);
        }
    }
    std::sort(rules.begin(), rules.end());
    EXPECT_EQ(rules, (std::vector<double>{-5, -4, -3, -2, -1, 0}));
    EXPECT_EQ(columns, (std::vector<double>{0, 4, 8, 12, 16}));
    EXPECT_EQ(columnBottoms, (std::vector<double>{-5, -4, -4, -5, -5}));

    const auto texts = Texts(*ms());
    for (const auto& t : texts) {
        EXPECT_DOUBLE_EQ(t->GetHeight(), 150);
        EXPECT_EQ(t->GetLayer(), "UMBRANT_TSANSYA");
        EXPECT_DOUBLE_EQ(t->GetScaleFactor(), 0.8);
        EXPECT_EQ(t->GetVerticalAlignment(), kAlignVMiddle);
    }

    struct Expected {
        double xU, yU;
        const char* text;
        int horizontal;
    };
    const Expected expected[] = {
        {1, 3.5, "目盛間隔 30%%d", kAlignLeft},
        {1, 2.5, "正射影　測定面高さ = 0.000 m", kAlignLeft},
        {1, 1.5, "天空図半径(R) = 25.000(図寸mm)", kAlignLeft},
        // Rows: base and height on paper, the area as the rows carry it.
        {2, -1.5, "1", kAlignCenter},
        {7.5, -1.5, "20.00000", kAlignRight},
        {11.5, -1.5, "4.00000", kAlignRight},
        {15.5, -1.5, "40.000", kAlignRight},
        {7.5, -2.5, "15.00000", kAlignRight},
        {11.5, -2.5, "4.73333", kAlignRight},
        {15.5, -2.5, "35.500", kAlignRight},
        {2, -3.5, "3", kAlignCenter},
        {15.5, -3.5, "24.500", kAlignRight},
        {1, -4.5, "三斜面積合計", kAlignLeft},
        {15.5, -4.5, "100.000", kAlignRight},
        // Below the table.
        {0.5, -5.5, "扇形面積 (扇形中心角 = 60.000%%d)", kAlignLeft},
        {15.5, -5.5, "327.249", kAlignRight},
        {0.5, -6.5, "扇形面積 - 三斜面積合計 = 水平円射影面積", kAlignLeft},
        {15.5, -6.5, "227.249", kAlignRight},
        {0.5, -7.5, "天空図円面積", kAlignLeft},
        {15.5, -7.5, "1963.495", kAlignRight},
        {0.5, -8.5, "三斜計算　　天空率", kAlignLeft},
        {0.5, -9.5, "(1963.495 - 227.249 ) / 1963.495 * 100 = 88.426%", kAlignLeft},
    };
    for (const Expected& e : expected) {
        auto t = TextAt(at.x + e.xU * U, at.y + e.yU * U);
        ASSERT_TRUE(t) << e.text;
        EXPECT_EQ(t->GetTextString(), e.text);
        EXPECT_EQ(t->GetHorizontalAlignment(), e.horizontal) << e.text;
    }
    // Headings 4, column heads 4, rows 3 x 4, total 2, below the table 8.
    EXPECT_EQ(texts.size(), 30u);
}

TEST_F(SkyTablesTest, ACancelledPlacementLeavesTheFilledDefinition) {
    const TriangleCase c = ThreeTriangles();
    using Draw = std::function<InsertResult(MemoryConnection&)>;
    const Draw draws[] = {
        [&](MemoryConnection& connection) {
            return DrawSansyaTable(settings, SkyMapType::kA, connection, shell, c.triangles, c.sector,
                                   c.areas);
        },
        [&](MemoryConnection& connection) {
            std::vector<TTateiti> records = {Record(1, 1000, 1000, 0, 45, 1767.8)};
            const InsertResult r = DrawTateiti(settings, SkyMapType::kA, connection, shell, records);
            EXPECT_TRUE(records.empty());
            return r;
        },
    };
    for (const Draw& draw : draws) {
        MemoryConnection connection;
        connection.Document().GetModelSpace()->AddLine({0, 0, 0}, {1, 0, 0});
        const InsertResult r = draw(connection);  // nothing queued: the placement is cancelled
        EXPECT_FALSE(r.placed);
        auto block = connection.Document().FindBlock(r.blockName);
        ASSERT_TRUE(block);
        EXPECT_GT(block->Count(), 0);
        EXPECT_EQ(connection.Document().GetModelSpace()->Count(), 1);
        EXPECT_EQ(connection.Document().OpenUndoGroups(), 0);
    }
    EXPECT_EQ(std::count(shell.events.begin(), shell.events.end(), "minimize"), 2);
    EXPECT_EQ(std::count(shell.events.begin(), shell.events.end(), "restore"), 2);
}

}  // namespace
}  // namespace umbrant
