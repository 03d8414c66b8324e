// The point commands on the built-in host: continuous picking with label search, the batch pick
// of marks, the checks of the table commands, and the table written into the drawing.
#include "points/points_command.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "cad/memory/memory_host.h"
#include "model/shadow_times_table.h"
#include "support/scenes.h"

namespace umbrant {
namespace {

using testing::Edge;

// A 30 m tall block; the ground just north of it lies in its shadow all winter's day.
BuildingModel Block() {
    // Corner i is joined to corner j, and (i + 1) % 4 takes the last corner back to the first,
    // closing the roof outline. Each corner also gets an upright from the ground to the roof, so
    // the model holds eight edges and no ground outline.
    const double xs[] = {0, 10000, 10000, 0}, ys[] = {0, 0, 10000, 10000};
    BuildingModel m;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        m.push_back(Edge(xs[i], ys[i], 30000, xs[j], ys[j], 30000));
        m.push_back(Edge(xs[i], ys[i], 0, xs[i], ys[i], 30000));
    }
    return m;
}

// GoogleTest builds this fixture anew for each test, so queued input, drawing, messages and table
// never carry over. A test scripts the user's answers with PushInput before it calls a command,
// then reads the effects from the document, the shell and the table.
class PointsCommandTest : public ::testing::Test {
  protected:
    MemoryConnection cad;
    RecordingShell shell;
    ShadowTimesSettings settings;
    // Row 0 is no point: a table without points counts one row, and point rows start at 1. Columns
    // 1 and 2 hold x and y, 3 the name, 4 the total, and 5 to 10 up to three pairs of shadow start
    // and end.
    PointTable table = MakeTokuteiTable();
    MemoryDocument& doc() { return cad.Document(); }
    std::shared_ptr<CadBlock> ms() { return doc().GetModelSpace(); }
    bool HasSelectionSet(const std::string& name) {
        auto& sets = doc().SelectionSets();
        return std::any_of(sets.begin(), sets.end(), [&](const auto& s) { return s->GetName() == name; });
    }
    std::vector<std::string> Log() { return doc().CommandLog(); }
    // With 60 s steps the day from 8:00 to 16:00 has 480 instants, so a point shaded throughout
    // totals 480 minutes, shown as 08:00'00".
    void SetUp() override { settings.evalSeconds = 60; }

    // What the window does after a pick: the picks become the table's rows, which are computed and
    // filled. False when nothing was picked.
    bool TableThenCompute(std::vector<TTempPoint> picks) {
        // Returning before TempPointsToSG keeps the rows already in the table when the user picks
        // nothing.
        if (picks.empty()) return false;
        TempPointsToSG(picks, table);
        Recompute();
        return true;
    }
    // "再計算" on the table's points, the figures written back.
    ShadowTimesResult Recompute() {
        const TablePoints points = PointsOfTable(table, 0);
        ShadowTimesResult r = RecomputeShadowTimes(settings, shell, Block(), points.points);
        // The write-back runs for every outcome, so a stopped run also reaches the table, with its
        // open interval but no total.
        WriteShadowTimes(table, points.rows, r);
        return r;
    }
};

TEST_F(PointsCommandTest, ContinuousPickingNamesPointsByNearbyTextsAndComputes) {
    ms()->AddText("A-1", {5500, 10800, 0}, 300);        // within 1000 of the first point
    ms()->AddText("far", {5000, 13000, 0}, 300);        // 2000 away from the first point
    ms()->AddLine({5000, 10500, 0}, {5000, 12000, 0});  // not a text
    // Both picks lie 1 mm north of the line of the block's north wall; the first is behind the
    // block, the second 10 m east of it.
    doc().PushInput(ScriptedInput::Point({5000, 10001, 0}));
    doc().PushInput(ScriptedInput::Point({20000, 10001, 0}));
    doc().PushInput(ScriptedInput::Enter());
    ASSERT_TRUE(TableThenCompute(PickPointsInteractively(cad, shell, kTokuteiPointPrompt)));
    ASSERT_EQ(table.RowCount(), 3);
    EXPECT_EQ(table.Cell(1, 3), "A-1");
    EXPECT_EQ(table.Cell(2, 3), "2");  // no text beside it: its ordinal
    EXPECT_EQ(table.Cell(1, 4), "08:00'00\"");
    EXPECT_EQ(table.Cell(1, 6), "16:00'00\"");
    const auto log = Log();
    // Three prompts for two points: the last is the one answered by Enter. Only the two real picks
    // are confirmed in the log.
    EXPECT_EQ(std::count(log.begin(), log.end(), "特定点を指示 <Enter=終了> : "), 3);
    EXPECT_EQ(std::count(log.begin(), log.end(), "座標が指示されました.\r\n"), 2);
    EXPECT_EQ(std::get<int>(doc().GetSystemVariable("BLIPMODE")), 0);
    EXPECT_FALSE(HasSelectionSet("ssTemp"));
    EXPECT_EQ(shell.events.front(), "front");
    EXPECT_NE(std::find(shell.events.begin(), shell.events.end(), "minimize"), shell.events.end());
    EXPECT_NE(std::find(shell.events.begin(), shell.events.end(), "restore"), shell.events.end());
    EXPECT_FALSE(shell.Run().Running());
}

TEST_F(PointsCommandTest, EndingAtOnceLeavesTheTable) {
    // A marker value in row 1 shows whether a cancelled pick touched the table.
    table.SetRowCount(2);
    table.SetCell(1, 1, "1");
    doc().PushInput(ScriptedInput::Cancel());
    EXPECT_FALSE(TableThenCompute(PickPointsInteractively(cad, shell, kTokuteiPointPrompt)));
    EXPECT_EQ(table.Cell(1, 1), "1");
    EXPECT_TRUE(shell.messages.empty());
}

TEST_F(PointsCommandTest, NoPickWhileAComputationRuns) {
    shell.Run().Begin();  // a run is going on
    doc().PushInput(ScriptedInput::Point({0, 0, 0}));
    EXPECT_TRUE(PickPointsInteractively(cad, shell, kTokuteiPointPrompt).empty());
    EXPECT_TRUE(PickPointMarks(cad, shell).empty());
    // The scripted point is still queued, so both commands gave up before asking the drawing for
    // input.
    EXPECT_EQ(doc().PendingInput(), 1u);
}

// Marks: circle 1 has two texts beside it and takes the one selected first; a text between
// circles 2 and 3 names both.
TEST_F(PointsCommandTest, BatchPickTakesTheFirstSelectedTextBesideEachCircle) {
    auto c1 = ms()->AddCircle({0, 20000, 0}, 300);
    auto c2 = ms()->AddCircle({10000, 20000, 0}, 300);
    auto c3 = ms()->AddCircle({11800, 20000, 0}, 300);
    // P1 is about 566 mm from the centre of circle 1 and Q1 about 1273 mm. Since Q1 precedes P1 in
    // the selection below, expecting Q1 proves that selection order counts, not distance.
    auto t1 = ms()->AddText("P1", {400, 20400, 0}, 300);
    auto t2 = ms()->AddText("Q1", {-900, 19100, 0}, 300);
    // M is 900 mm from the centres of both circle 2 and circle 3, and using it for one must not
    // take it from the other.
    auto t3 = ms()->AddText("M", {10900, 20000, 0}, 300);
    // The line is selected too, but must not become a point: the table ends with three point rows.
    auto line = ms()->AddLine({0, 0, 0}, {1, 1, 0});
    doc().PushInput(ScriptedInput::Select({c1->GetHandle(), t2->GetHandle(), t1->GetHandle(), c2->GetHandle(),
                                           c3->GetHandle(), t3->GetHandle(), line->GetHandle()}));
    ASSERT_TRUE(TableThenCompute(PickPointMarks(cad, shell)));
    ASSERT_EQ(table.RowCount(), 4);
    EXPECT_EQ(table.Cell(1, 3), "Q1");
    EXPECT_EQ(table.Cell(2, 3), "M");
    EXPECT_EQ(table.Cell(3, 3), "M");
    EXPECT_EQ(table.Cell(1, 1), "0");
    EXPECT_TRUE(HasSelectionSet("ssUmbrant"));
    const auto log = Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "測定点の円、文字を選択して下さい.\r\n"), log.end());
}

TEST_F(PointsCommandTest, BatchPickWithoutCirclesChangesNothing) {
    auto t = ms()->AddText("P1", {0, 0, 0}, 300);
    doc().PushInput(ScriptedInput::Select({t->GetHandle()}));
    EXPECT_FALSE(TableThenCompute(PickPointMarks(cad, shell)));
    EXPECT_EQ(table.RowCount(), 1);
}

TEST_F(PointsCommandTest, TheTableCommandsRefuseWithoutBuildingOrPoints) {
    // Building and points are both missing here, and the building message comes, so the building
    // is checked first.
    const ShadowTimesResult noBuilding = RecomputeShadowTimes(settings, shell, {}, {});
    ASSERT_TRUE(noBuilding.Refused());
    const ShadowTimesResult noPoints = Recompute();
    ASSERT_TRUE(noPoints.Refused());
    EXPECT_FALSE(DrawShadowTimesTable(NiniTextLines(table, "0.0", settings.evalSeconds),
                                      settings.textHeightMm, cad, shell, Block(),
                                      PointsOfTable(table, 0).points)
                     .ran);
    ASSERT_EQ(shell.messages.size(), 3u);
    EXPECT_EQ(shell.messages[0].text, "建物データがありません．");
    EXPECT_EQ(shell.messages[1].text, "測定点データがありません．");
    EXPECT_EQ(shell.messages[2].text, "測定点データがありません．");
    for (const auto& m : shell.messages) EXPECT_EQ(m.caption, "Umbrant");
}

TEST_F(PointsCommandTest, AStopDuringTheComputationLeavesNoTotals) {
    std::vector<TTempPoint> picks = {TTempPoint{0, MakeAcadPoint(5000, 10001, 0), "N"}};
    TempPointsToSG(picks, table);
    // Instants 0 to 9, that is 8:00 to 8:09, are sampled before the stop, which gives the 10
    // shaded instants expected below.
    shell.stopAtEventCall = 10;  // asked at the safe point before the eleventh instant
    const ShadowTimesResult r = Recompute();
    EXPECT_TRUE(r.Stopped());
    EXPECT_EQ(r.points.at(0).shadedInstants, 10);
    EXPECT_EQ(table.Cell(1, 4), "");
    EXPECT_EQ(table.Cell(1, 5), "08:00'00\"");
    EXPECT_FALSE(shell.Run().Running());
    EXPECT_EQ(shell.progressPosition, 0);
}

TEST_F(PointsCommandTest, TheTableIsWrittenAsAPlacedBlockOfLines) {
    // The northern point is given first, but with equal x the rows go by y, so the southern one
    // becomes row 1.
    std::vector<TTempPoint> picks = {TTempPoint{0, MakeAcadPoint(5000, 10001, 0), "北"},
                                     TTempPoint{0, MakeAcadPoint(5000, -1, 0), ""}};
    TempPointsToSG(picks, table);
    ASSERT_FALSE(Recompute().Refused());
    table.SetCell(1, 3, "");  // a row without a name gets its number
    settings.textHeightMm = 250;
    doc().PushInput(ScriptedInput::Point({100000, 5000, 0}));
    const std::vector<std::string> lines = NiniTextLines(table, "0.0", settings.evalSeconds);
    const ShadowTimesDrawResult r = DrawShadowTimesTable(lines, settings.textHeightMm, cad, shell, Block(),
                                                         PointsOfTable(table, 0).points);
    ASSERT_TRUE(r.ran);
    EXPECT_TRUE(r.insert.placed);
    EXPECT_EQ(r.insert.blockName, "UMBRANT_1");

    std::vector<std::shared_ptr<CadText>> texts;
    for (int i = 0; i < ms()->Count(); ++i)
        if (auto t = CadAs<CadText>(ms()->Item(i))) texts.push_back(t);
    ASSERT_EQ(texts.size(), 3u);
    // ASSERT macros cannot be used in a lambda that returns a value, so a missing text is recorded
    // with ADD_FAILURE and null comes back. The ASSERT_TRUE on all three pointers then ends the
    // test before any is dereferenced.
    auto find = [&](const std::string& s) -> std::shared_ptr<CadText> {
        for (auto& t : texts)
            if (t->GetTextString() == s) return t;
        ADD_FAILURE() << "no text " << s;
        return nullptr;
    };
    auto heading = find("測定面の高さ= 0.0 メートル /評価時間= 60 秒");
    // A row without intervals still gets one empty bracket pair.
    auto south = find("1 00:00'00\" [-] ");
    auto north = find("北 08:00'00\" [08:00'00\"-16:00'00\"] ");
    ASSERT_TRUE(heading && south && north);
    EXPECT_EQ(heading->GetInsertionPoint(), (CadPoint{100000, 5000, 0}));
    // Lines run downwards from the picked point, 500 mm apart, twice the text height of 250.
    EXPECT_EQ(south->GetInsertionPoint(), (CadPoint{100000, 5000 - 500, 0}));
    EXPECT_EQ(north->GetInsertionPoint(), (CadPoint{100000, 5000 - 1000, 0}));
    EXPECT_DOUBLE_EQ(north->GetHeight(), 250);
    EXPECT_DOUBLE_EQ(north->GetScaleFactor(), 0.8);
    // The substitute number must stand in the table as well, not just in the drawn text.
    EXPECT_EQ(table.Cell(1, 3), "1");
    EXPECT_EQ(doc().OpenUndoGroups(), 0);
}

TEST_F(PointsCommandTest, TheLinesListEveryIntervalTheRowHolds) {
    table.SetRowCount(2);
    // The total agrees with the three intervals, 30 + 20 + 20 minutes. No computation runs here;
    // the lines come from the cells alone.
    const std::vector<std::string> row = {"1",          "0",          "0",          "P",
                                          "01:10'00\"", "08:00'00\"", "08:30'00\"", "09:00'00\"",
                                          "09:20'00\"", "15:00'00\"", "15:20'00\""};
    for (int c = 0; c < 11; ++c) table.SetCell(1, c, row[static_cast<std::size_t>(c)]);
    settings.evalSeconds = 10;
    const auto lines = NiniTextLines(table, "4.5", settings.evalSeconds);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "測定面の高さ= 4.5 メートル /評価時間= 10 秒");
    // Each interval carries a space before and after its brackets, hence the double spaces between
    // them and the one at the end.
    EXPECT_EQ(lines[1],
              "P 01:10'00\" [08:00'00\"-08:30'00\"]  [09:00'00\"-09:20'00\"]  [15:00'00\"-15:20'00\"] ");
}

}  // namespace
}  // namespace umbrant
