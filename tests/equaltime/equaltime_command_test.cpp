// The equal-time diagram drawn into the built-in host.
#include "equaltime/equaltime_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "cad/memory/memory_host.h"
#include "support/scenes.h"

namespace umbrant {
namespace {

using testing::Box;

struct Drawn {
    std::vector<std::shared_ptr<CadLwPolyline>> lines;
    std::vector<std::shared_ptr<CadText>> texts;
};

Drawn Collect(MemoryDocument& doc) {
    Drawn d;
    auto ms = doc.GetModelSpace();
    for (int i = 0; i < ms->Count(); ++i) {
        if (auto p = CadAs<CadLwPolyline>(ms->Item(i))) d.lines.push_back(p);
        if (auto t = CadAs<CadText>(ms->Item(i))) d.texts.push_back(t);
    }
    return d;
}

class EqualTimeTest : public ::testing::Test {
  protected:
    MemoryConnection cad;
    RecordingShell shell;
    EqualTimeSettings settings;
    ShadeCounts counts;
    MemoryDocument& doc() { return cad.Document(); }
    void SetUp() override { settings.evalSeconds = 60; }  // 60 s: the quickest
    void OnlyLevels(std::initializer_list<int> items) {
        settings.levels.fill(false);
        for (int i : items) settings.levels[static_cast<std::size_t>(i)] = true;
    }
};

TEST_F(EqualTimeTest, RefusesWithoutABuildingOrACadSystem) {
    std::optional<EqualTimeResult> r = DrawToujikan5A(settings, cad, shell, {}, counts);
    EXPECT_FALSE(r);
    cad.SetRunning(false);
    r = DrawToujikan5A(settings, cad, shell, Box(0, 0, 10000, 10000, 10000), counts);
    EXPECT_FALSE(r);
    ASSERT_EQ(shell.messages.size(), 2u);
    EXPECT_EQ(shell.messages[0].text, "基準データが作成されていません．");
    EXPECT_EQ(shell.messages[1].text, "有効な BricsCAD が見つかりません．");
    for (const auto& m : shell.messages) EXPECT_EQ(m.caption, "Umbrant");
    EXPECT_EQ(doc().GetModelSpace()->Count(), 0);
}

// A plan drawn without heights, or a building lower than the plane, casts no shadow on the plane:
// refused, naming the plane and the highest point, instead of an empty diagram.
TEST_F(EqualTimeTest, RefusesABuildingThatStandsNowhereAboveThePlane) {
    settings.planeHeightM = 4.0;
    const std::optional<EqualTimeResult> r =
        DrawToujikan5A(settings, cad, shell, Box(0, 0, 10000, 10000, 0), counts);
    ASSERT_TRUE(r && r->Refused());
    ASSERT_TRUE(r->refusal);
    EXPECT_NE(r->refusal->message.find("4.000 m"), std::string::npos);
    EXPECT_NE(r->refusal->message.find("0.000 m"), std::string::npos);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(doc().GetModelSpace()->Count(), 0);
}

TEST_F(EqualTimeTest, EveryCheckedLevelGetsAClosedColouredLineWithItsLabel) {
    const std::optional<EqualTimeResult> r =
        DrawToujikan5A(settings, cad, shell, Box(0, 0, 20000, 10000, 20000), counts);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->Stopped());
    // The footprint is shaded all day, so every level holds one region around it.
    ASSERT_EQ(r->contours, 14);
    const Drawn d = Collect(doc());
    ASSERT_EQ(d.lines.size(), 14u);
    ASSERT_EQ(d.texts.size(), 15u);  // 14 labels and the mesh size
    // Each level is told apart by a colour of its own: an AutoCAD colour index, never 7 (white on a
    // dark background, black on a light one), 0 (by block) or 256 (by layer).
    std::set<int> colours;
    for (int k = 0; k < 14; ++k) {
        const int item = 13 - k;  // from "8.0Hr" down
        const auto& line = d.lines[static_cast<std::size_t>(k)];
        const auto& label = d.texts[static_cast<std::size_t>(k)];
        EXPECT_TRUE(line->GetClosed());
        EXPECT_EQ(line->GetLayer(), "UMBRANT_TOUJI");
        colours.insert(line->GetColor());
        EXPECT_GE(line->GetColor(), 1);
        EXPECT_LE(line->GetColor(), 255);
        EXPECT_NE(line->GetColor(), 7);
        EXPECT_EQ(label->GetTextString(), LevelText(item));
        EXPECT_EQ(label->GetColor(), line->GetColor());
        EXPECT_DOUBLE_EQ(label->GetScaleFactor(), 0.8);
        EXPECT_DOUBLE_EQ(label->GetHeight(), 300.0);
        // At the line's northernmost vertex, on the measurement plane.
        const std::vector<double> xy = line->GetCoordinates();
        double ymax = -HUGE_VAL;
        for (std::size_t i = 1; i < xy.size(); i += 2) ymax = std::max(ymax, xy[i]);
        EXPECT_DOUBLE_EQ(label->GetInsertionPoint().y, ymax);
        EXPECT_DOUBLE_EQ(label->GetInsertionPoint().z, 4000.0);
        // Every line goes round the footprint.
        double xmin = HUGE_VAL, xmax = -HUGE_VAL;
        for (std::size_t i = 0; i < xy.size(); i += 2) {
            xmin = std::min(xmin, xy[i]);
            xmax = std::max(xmax, xy[i]);
        }
        EXPECT_LE(xmin, 0 + r->count.frame.m);
        EXPECT_GE(xmax, 20000 - r->count.frame.m);
    }
    EXPECT_EQ(colours.size(), 14u);

    const auto& note = d.texts.back();
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.1f mm/mesh", r->count.frame.m);
    EXPECT_EQ(note->GetTextString(), expected);
    EXPECT_DOUBLE_EQ(note->GetInsertionPoint().x, r->count.extent.txmin);
    EXPECT_DOUBLE_EQ(note->GetInsertionPoint().y, r->count.extent.tymin);
    EXPECT_EQ(shell.progressStatus.rfind("所要時間 : ", 0), 0u);
    EXPECT_EQ(shell.meshSizeStatus.rfind("ﾒｯｼｭｻｲｽﾞ : ", 0), 0u);
    EXPECT_EQ(shell.progressMax, kLevelCount);  // the level pass's bar, after the counting pass's
    EXPECT_EQ(r->count.frame.N, 1200);
    EXPECT_EQ(r->count.instants.Count(), 479u);
    EXPECT_EQ(r->levels.front().threshold, 479);  // "8.0Hr" at 60 s
    EXPECT_TRUE(shell.messages.empty());
}

TEST_F(EqualTimeTest, NothingIsDrawnForNoLevelOrALevelAboveTheSpan) {
    OnlyLevels({});
    std::optional<EqualTimeResult> r =
        DrawToujikan5A(settings, cad, shell, Box(0, 0, 20000, 10000, 20000), counts);
    EXPECT_TRUE(r);
    EXPECT_EQ(doc().GetModelSpace()->Count(), 0);  // no " mm/mesh" text either
    EXPECT_EQ(shell.progressStatus.rfind("経過時間：", 0), 0u);

    OnlyLevels({13});  // "8.0Hr" on a day from 9 to 16
    settings.startHours = 9;
    r = DrawToujikan5A(settings, cad, shell, Box(0, 0, 20000, 10000, 20000), counts);
    EXPECT_EQ(r->contours, 0);
    EXPECT_FALSE(r->count.extent.found);
    EXPECT_EQ(doc().GetModelSpace()->Count(), 0);
    EXPECT_TRUE(shell.messages.empty());
}

TEST_F(EqualTimeTest, SeparateBuildingsGiveALineEachAndLabelsFollowNorth) {
    BuildingModel model = Box(0, 0, 10000, 10000, 20000);
    const BuildingModel other = Box(80000, 0, 90000, 10000, 20000);
    model.insert(model.end(), other.begin(), other.end());
    OnlyLevels({10});       // "6.5Hr"
    settings.northDeg = 0;  // north along +X
    const std::optional<EqualTimeResult> r = DrawToujikan5A(settings, cad, shell, model, counts);
    const Drawn d = Collect(doc());
    ASSERT_EQ(d.lines.size(), 2u);
    ASSERT_EQ(d.texts.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        const std::vector<double> xy = d.lines[static_cast<std::size_t>(i)]->GetCoordinates();
        double xmax = -HUGE_VAL;
        for (std::size_t k = 0; k < xy.size(); k += 2) xmax = std::max(xmax, xy[k]);
        EXPECT_DOUBLE_EQ(d.texts[static_cast<std::size_t>(i)]->GetInsertionPoint().x, xmax);
    }
    EXPECT_EQ(r->levels.size(), 1u);
}

TEST_F(EqualTimeTest, StoppingWhileCountingOrWhileTracingDrawsNothing) {
    const BuildingModel model = Box(0, 0, 20000, 10000, 20000);
    // How many times a whole run lets the window breathe: 238 in the pre-pass (2-minute steps),
    // 479 while counting, the rest in the level pass.
    RecordingShell whole;
    DrawToujikan5A(settings, cad, whole, model, counts);
    const int prePass = 238, counting = 479;
    ASSERT_GT(whole.pendingEventCalls, prePass + counting + 100);

    MemoryConnection cad2;
    shell.stopAtEventCall = prePass + 100;
    std::optional<EqualTimeResult> r = DrawToujikan5A(settings, cad2, shell, model, counts);
    EXPECT_TRUE(r->Stopped());
    EXPECT_EQ(shell.progressMax, 479);  // the counting pass's bar: the K - 1 instants of 60 s
    EXPECT_EQ(cad2.Document().GetModelSpace()->Count(), 0);

    MemoryConnection cad3;
    RecordingShell late;
    late.stopAtEventCall = prePass + counting + (whole.pendingEventCalls - prePass - counting) / 2;
    r = DrawToujikan5A(settings, cad3, late, model, counts);
    EXPECT_TRUE(r->Stopped());
    // The levels traced before the stop are in the result, but a stopped run draws nothing.
    EXPECT_GT(r->contours, 0);
    EXPECT_LT(r->contours, 14);
    EXPECT_EQ(cad3.Document().GetModelSpace()->Count(), 0);
}

TEST_F(EqualTimeTest, ThePrePassExtentHoldsEveryRegionOfTheLevelsItWasRunFor) {
    const BuildingModel model = testing::StudyScene();
    const SolarContext ctx(settings.season, settings.latitude, settings.northDeg);
    for (int first : {0, 5, 9}) {
        OnlyLevels({first});
        RunControl run;
        const std::optional<EqualTimeCount> counted = CountEqualTime(model, ctx, settings, counts, run);
        ASSERT_TRUE(counted);
        const EqualTimeCount& count = *counted;
        ASSERT_TRUE(count.extent.found);
        const int n = count.frame.N;
        const long long t = LevelThreshold(LevelHours(first), count.stepSeconds, 8, 16);
        EXPECT_FALSE(ReachesMeshEdge(counts, n, t)) << LevelText(first);
        EXPECT_EQ(count.widenings, 0);
        // Every level from the first checked one up is traced without reaching the edge.
        ShadowMask mask(n);
        for (int item = kLevelCount - 1; item >= first; --item) {
            LevelSearch search;
            search.n = n;
            search.threshold = LevelThreshold(LevelHours(item), count.stepSeconds, 8, 16);
            search.toPoint = [](const GridCell& c) { return MakeAcadPoint(c.column, c.row, 0); };
            const LevelResult found = TraceLevel(counts, mask, search);
            EXPECT_FALSE(found.edgeReached) << LevelText(item);
        }
        // A level below the one the extent was made for may reach the edge: it is refused there.
        if (first == 9) {
            LevelSearch search;
            search.n = n;
            search.threshold = LevelThreshold(LevelHours(0), count.stepSeconds, 8, 16);
            search.toPoint = [](const GridCell& c) { return MakeAcadPoint(c.column, c.row, 0); };
            EXPECT_TRUE(TraceLevel(counts, mask, search).edgeReached);
        }
    }
}

}  // namespace
}  // namespace umbrant
