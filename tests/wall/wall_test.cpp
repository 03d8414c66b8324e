// The wall command on the built-in host, and the wall set-up and projection against figures worked
// out by hand.
#include "wall/wall_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "cad/memory/memory_host.h"
#include "support/scenes.h"

namespace umbrant {
namespace {

using testing::Box;

TLineEnt Line(double x1, double y1, double z1, double x2, double y2, double z2, double thickness = 0) {
    TLineEnt w;
    w.st = MakeAcadPoint(x1, y1, z1);
    w.ed = MakeAcadPoint(x2, y2, z2);
    w.atumi = thickness;
    return w;
}

TEST(WallSetUp, HeightsOfTheWall) {
    struct Case {
        double z, thickness, height;
    };
    const Case cases[] = {
        {0, 0, 20000},      // a line on the ground: 20 m
        {0, 9000, 20000},   // raised to 20 m first; the thinner thickness does not lower it
        {0, 26000, 26000},  // a thicker line stands taller
        {30000, 0, 30000},  // a line at 30 m
    };
    for (const Case& c : cases) {
        TLineEnt w = Line(0, 0, c.z, 10000, 0, c.z, c.thickness);
        SetWallHeights(w);
        EXPECT_DOUBLE_EQ(WallHeight(w), c.height) << c.z << " " << c.thickness;
    }
}

TEST(WallSetUp, SeenFromTheBuildingTheWallRunsLeftToRight) {
    const BuildingModel south = Box(0, 0, 10000, 10000, 10000);  // south of the line y = 20 m
    for (bool reversed : {false, true}) {
        TLineEnt w =
            reversed ? Line(30000, 20000, 0, -10000, 20000, 0) : Line(-10000, 20000, 0, 30000, 20000, 0);
        ASSERT_TRUE(OrientWall(w, south));
        // Looking north from the building, west is on the left.
        EXPECT_DOUBLE_EQ(static_cast<double>(w.st.x), -10000);
        EXPECT_DOUBLE_EQ(static_cast<double>(w.ed.x), 30000);
    }
    // A building on both sides: the side holding most of it counts.
    BuildingModel both = Box(0, 0, 10000, 10000, 10000);
    const BuildingModel small = Box(0, 25000, 2000, 27000, 10000);
    both.insert(both.begin(), small.begin(), small.end());  // the small one comes first
    TLineEnt w = Line(30000, 20000, 0, -10000, 20000, 0);
    ASSERT_TRUE(OrientWall(w, both));
    EXPECT_DOUBLE_EQ(static_cast<double>(w.st.x), -10000);
    // Nothing off the line: no side.
    TLineEnt on = Line(0, 0, 0, 10000, 0, 0);
    const BuildingModel alongTheLine = {Line(1000, 0, 0, 2000, 0, 5000)};
    EXPECT_FALSE(OrientWall(on, alongTheLine));
}

// A 10 m high edge 10 m in front of the wall (y = 20 m), the sun due south at 45 degrees (shadow
// ratio 1, shadows toward +Y): the edge throws its shadow at y = 10 - 10 = 0 on the wall.
TEST(WallProjection, AnEdgeInFrontThrowsItsFaceOntoTheWall) {
    TLineEnt wall = Line(-10000, 20000, 0, 30000, 20000, 0);
    const BuildingModel model = {Line(0, 10000, 15000, 10000, 10000, 15000)};
    const double north = kPiL / 2;
    const std::vector<WallQuad> quads = WallShadowQuads(model, wall, 1.0, static_cast<double>(north));
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_NEAR(quads[0].x[0], 10000, 1e-9);  // 10 m along the wall from its start
    EXPECT_NEAR(quads[0].x[1], 20000, 1e-9);
    EXPECT_NEAR(quads[0].y[0], 5000, 1e-9);  // 15 m high, 10 m away: 5 m up the wall
    EXPECT_NEAR(quads[0].y[3], -10000, 1e-9);
    EXPECT_TRUE(ShadowReachesWall(quads, 40000));

    // Behind the wall (north of it) the same edge casts nothing on it: the shadow runs away.
    const BuildingModel behind = {Line(0, 30000, 15000, 10000, 30000, 15000)};
    EXPECT_TRUE(WallShadowQuads(behind, wall, 1.0, static_cast<double>(north)).empty());
    // Straddling the wall line, only the part on the sun's side counts: the edge is cut at the line.
    const BuildingModel across = {Line(5000, 10000, 15000, 5000, 30000, 15000)};
    const std::vector<WallQuad> cut = WallShadowQuads(across, wall, 1.0, static_cast<double>(north));
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_NEAR(cut[0].y[0], 5000, 1e-9);
    EXPECT_NEAR(cut[0].y[1], 15000, 1e-9);  // the point on the line shades the wall at its own height
    for (double y : cut[0].y) EXPECT_LE(y, 15000 + 1e-9);
}

// Whether a point of the wall plane is in the box's shade, by a ray toward the sun: inside the box,
// or the ray from it meets the box. The sun stands opposite the shadow direction theta, rising 1 / R
// per unit of plan distance.
bool ShadedByBox(double px, double py, double y, double x0, double y0, double x1, double y1, double h,
                 double R, double theta) {
    const double dx = -std::cos(theta), dy = -std::sin(theta);
    double enter = 0, leave = 1e300;
    for (const auto& [p, d, lo, hi] :
         {std::array<double, 4>{px, dx, x0, x1}, std::array<double, 4>{py, dy, y0, y1}}) {
        if (std::fabs(d) < 1e-15) {
            if (p < lo || p > hi) return false;
            continue;
        }
        const double a = (lo - p) / d, b = (hi - p) / d;
        enter = std::max(enter, std::min(a, b));
        leave = std::min(leave, std::max(a, b));
    }
    return enter <= leave && y + enter / R <= h;
}

bool InsideChain(const std::vector<TLineEnt>& chain, double x, double y) {
    bool in = false;
    for (const TLineEnt& s : chain) {
        const double ax = static_cast<double>(s.st.x), ay = static_cast<double>(s.st.y);
        const double bx = static_cast<double>(s.ed.x), by = static_cast<double>(s.ed.y);
        if ((ay > y) != (by > y) && ax + (y - ay) * (bx - ax) / (by - ay) > x) in = !in;
    }
    return in;
}

double DistanceToChain(const std::vector<TLineEnt>& chain, double x, double y) {
    double best = 1e300;
    for (const TLineEnt& s : chain) {
        const double ax = static_cast<double>(s.st.x), ay = static_cast<double>(s.st.y);
        const double ex = static_cast<double>(s.ed.x) - ax, ey = static_cast<double>(s.ed.y) - ay;
        const double len2 = ex * ex + ey * ey;
        const double t = len2 > 0 ? std::clamp(((x - ax) * ex + (y - ay) * ey) / len2, 0.0, 1.0) : 0;
        best = std::min(best, std::hypot(ax + t * ex - x, ay + t * ey - y));
    }
    return best;
}

// A wall line running diagonally through a 15 m block (through its corner at the origin and out of
// its east face): the part of the wall inside the block is shaded, and so is what the block hides
// from the sun; every point of the wall, away from the outlines, is in them exactly when a ray
// toward the sun says it is shaded.
TEST(WallProjection, AWallThroughTheBuildingIsShadedInsideIt) {
    const double x0 = 0, y0 = 0, x1 = 20000, y1 = 10000, h = 15000;
    const BuildingModel model = Box(x0, y0, x1, y1, h);
    TLineEnt wall = Line(-5000, -1250, 0, 35000, 8750, 0);
    ASSERT_TRUE(OrientWall(wall, model));
    SetWallHeights(wall);
    const double length = WallLength(wall), height = WallHeight(wall);
    const double wx = static_cast<double>(wall.st.x), wy = static_cast<double>(wall.st.y);
    const double ax = static_cast<double>(wall.ed.x - wall.st.x) / length;
    const double ay = static_cast<double>(wall.ed.y - wall.st.y) / length;
    for (Season season : {Season::Winter, Season::Equinox, Season::Summer}) {
        const SolarContext ctx(season, {36, 0, 0}, 90);
        const OutlineOptions outline;
        for (double t : {8.0, 10.0, 12.0, 14.0, 16.0}) {
            SCOPED_TRACE(::testing::Message() << "season " << static_cast<int>(season) << ", " << t << " h");
            const WallTime time = ComputeWallTime(outline, model, wall, ctx, t);
            double A = 0, R = 1;
            ctx.SunPosition(t, A, R);
            const double theta = ctx.ShadowDirection(A);
            int wrong = 0, checked = 0;
            // Cell centres of an 80 x 40 grid over the wall, clear of its edges.
            for (int i = 0; i < 80; ++i)
                for (int j = 0; j < 40; ++j) {
                    const double x = length * (i + 0.5) / 80, y = height * (j + 0.5) / 40;
                    bool inOutline = false, nearOutline = false;
                    for (const auto& chain : time.outlines) {
                        inOutline = inOutline || InsideChain(chain, x, y);
                        nearOutline = nearOutline || DistanceToChain(chain, x, y) < 50;
                    }
                    if (nearOutline) continue;
                    ++checked;
                    if (inOutline != ShadedByBox(wx + x * ax, wy + x * ay, y, x0, y0, x1, y1, h, R, theta))
                        ++wrong;
                }
            EXPECT_GT(checked, 2000);
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(WallProjection, ClippingToTheWallAndRuns) {
    // A closed square crossing the ground and the right end of a 10 m x 20 m wall.
    std::vector<TLineEnt> chain = {Line(5000, -5000, 0, 15000, -5000, 0),
                                   Line(15000, -5000, 0, 15000, 5000, 0), Line(15000, 5000, 0, 5000, 5000, 0),
                                   Line(5000, 5000, 0, 5000, -5000, 0)};
    const std::vector<WallRun> runs = ClipToWall(chain, 10000, 20000);
    // The bottom and the right side go, the top is cut at x = 10 m and the left side at the ground:
    // one run, since the left side starts where the top ends.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Points(), (std::vector<PlanVec>{{10000, 5000}, {5000, 5000}, {5000, 0}}));
    // Starting the chain elsewhere splits it where a piece does not start at the last one's end.
    std::rotate(chain.begin(), chain.begin() + 3, chain.end());
    EXPECT_EQ(ClipToWall(chain, 10000, 20000).size(), 2u);
}

struct Entities {
    std::vector<std::shared_ptr<CadLine>> lines;
    std::vector<std::shared_ptr<CadLwPolyline>> polylines;
    std::vector<std::shared_ptr<CadText>> texts;
    std::vector<std::shared_ptr<CadBlockReference>> references;
};

Entities Collect(const std::shared_ptr<CadBlock>& b) {
    Entities e;
    for (int i = 0; i < b->Count(); ++i) {
        if (auto l = CadAs<CadLine>(b->Item(i))) e.lines.push_back(l);
        if (auto p = CadAs<CadLwPolyline>(b->Item(i))) e.polylines.push_back(p);
        if (auto t = CadAs<CadText>(b->Item(i))) e.texts.push_back(t);
        if (auto r = CadAs<CadBlockReference>(b->Item(i))) e.references.push_back(r);
    }
    return e;
}

// The wall study as a value: a 20 m block 5 m south of a 12 m wall line at z = 0 (so a 20 m wall).
// At noon the sun stands due south: the block's north face throws its shadow straight onto the
// wall, from x = 1000 to 11000 along it (the wall starts 1 m west of the block), up to the height
// where the ray over the top edge meets the wall, 20000 - 5000 / R.
TEST(ComputeWall, TheNoonShadowOfABlockSouthOfTheWall) {
    const BuildingModel model = Box(0, 0, 10000, 10000, 20000);
    TLineEnt wall;
    wall.st = MakeAcadPoint(-1000, 15000, 0);
    wall.ed = MakeAcadPoint(11000, 15000, 0);
    ASSERT_TRUE(OrientWall(wall, model));
    SetWallHeights(wall);
    WallInput input{model, wall, {}};
    input.settings.evalSeconds = 60;
    ShadeCounts counts;
    RunControl run;
    const WallResult r = ComputeWall(input, counts, run);
    EXPECT_EQ(r.status, StudyStatus::Done);
    EXPECT_DOUBLE_EQ(r.length, 12000);
    EXPECT_DOUBLE_EQ(r.height, 20000);
    ASSERT_EQ(r.times.size(), 9u);
    const WallTime& noon = r.times[4];
    ASSERT_TRUE(noon.reaches);
    double xmin = 1e300, xmax = -1e300, ymax = -1e300;
    for (const auto& runs : noon.runs)
        for (const WallRun& run : runs)
            for (const auto& [x, y] : run.Points()) {
                xmin = std::min(xmin, x);
                xmax = std::max(xmax, x);
                ymax = std::max(ymax, y);
            }
    const SolarContext ctx(Season::Winter, {36, 0, 0}, 90);
    double A = 0, R = 0;
    ctx.SunPosition(12.0, A, R);
    EXPECT_NEAR(xmin, 1000, 1e-6);
    EXPECT_NEAR(xmax, 11000, 1e-6);
    EXPECT_NEAR(ymax, 20000 - 5000 / R, 1e-6);
    // The wall under the block's noon shadow is shaded for hours: the levels hold lines.
    EXPECT_GT(r.equalTimeLines, 0);
    EXPECT_EQ(r.levels.size(), static_cast<std::size_t>(kWallLevelCount));
}

class WallCommandTest : public ::testing::Test {
  protected:
    MemoryConnection cad;
    RecordingShell shell;
    WallSettings settings;
    ShadeCounts counts;
    MemoryDocument& doc() { return cad.Document(); }
    void SetUp() override { settings.evalSeconds = 60; }  // 60 s
    WallRunResult Run(const BuildingModel& model, CadPoint a, CadPoint b,
                      std::optional<CadPoint> placeAt = {}) {
        auto line = doc().GetModelSpace()->AddLine(a, b);
        doc().PushInput(ScriptedInput::Entity(line->GetHandle(), a));
        if (placeAt) doc().PushInput(ScriptedInput::Point(*placeAt));
        return DrawWallShadows(settings, cad, shell, model, counts);
    }
};

TEST_F(WallCommandTest, TheGridOfATwelveMetreWall) {
    settings.keepBlock = true;
    settings.onWall = false;
    const WallRunResult r =
        Run(Box(0, 0, 10000, 10000, 20000), {-1000, 15000, 0}, {11000, 15000, 0}, CadPoint{100000, 0, 0});
    ASSERT_TRUE(r.drawn);
    EXPECT_DOUBLE_EQ(r.length, 12000);
    EXPECT_DOUBLE_EQ(r.height, 20000);
    const Entities e = Collect(doc().FindBlock(r.blockName));
    int horizontal = 0, dashed = 0;
    std::vector<double> verticals;
    for (const auto& l : e.lines) {
        EXPECT_EQ(l->GetColor(), 251);
        EXPECT_EQ(l->GetLayer(), "UMBRANT_HWAKU");
        if (l->GetStartPoint().y == l->GetEndPoint().y) {
            ++horizontal;
            const int metre = static_cast<int>(l->GetStartPoint().y / 1000);
            if (l->GetLinetype() == "HIDDEN2") {
                ++dashed;
                EXPECT_EQ(metre % 2, 1);
            }
        } else {
            verticals.push_back(l->GetStartPoint().x);
        }
    }
    EXPECT_EQ(horizontal, 21);  // 0 to 20 m: the ground line too, as the block stands apart
    EXPECT_EQ(dashed, 10);
    EXPECT_EQ(verticals, (std::vector<double>{0, 5000, 10000, 12000}));
    ASSERT_TRUE(r.placed);
    EXPECT_EQ(Collect(doc().GetModelSpace()).references.size(), 1u);
}

TEST_F(WallCommandTest, TheSameDrawingWhicheverWayTheLineWasDrawn) {
    const BuildingModel model = Box(0, 0, 20000, 10000, 25000);
    const WallRunResult a = Run(model, {-10000, 25000, 0}, {30000, 25000, 0});
    MemoryConnection cad2;
    RecordingShell shell2;
    auto line = cad2.Document().GetModelSpace()->AddLine({30000, 25000, 0}, {-10000, 25000, 0});
    cad2.Document().PushInput(ScriptedInput::Entity(line->GetHandle(), {0, 25000, 0}));
    const WallRunResult b = DrawWallShadows(settings, cad2, shell2, model, counts);
    ASSERT_EQ(a.times.size(), b.times.size());
    for (std::size_t i = 0; i < a.times.size(); ++i) {
        ASSERT_EQ(a.times[i].runs.size(), b.times[i].runs.size());
        for (std::size_t k = 0; k < a.times[i].runs.size(); ++k)
            for (std::size_t j = 0; j < a.times[i].runs[k].size(); ++j)
                EXPECT_EQ(a.times[i].runs[k][j].Points(), b.times[i].runs[k][j].Points());
    }
    ASSERT_EQ(a.levels.size(), b.levels.size());
    for (std::size_t i = 0; i < a.levels.size(); ++i)
        EXPECT_EQ(a.levels[i].contours.size(), b.levels[i].contours.size());
    EXPECT_TRUE(a.placed && b.placed);
}

TEST_F(WallCommandTest, ShadowsAreCutAtTheWallsEdgesAndTheGround) {
    // A tall building close to a short wall: its shadow runs over the top and past the wall's ends.
    const WallRunResult r = Run(Box(-5000, 0, 8000, 10000, 22000), {0, 15000, 0}, {20000, 15000, 0});
    ASSERT_TRUE(r.drawn);
    bool top = false, ends = false;
    int runs = 0;
    for (const WallTime& t : r.times)
        for (const auto& outline : t.runs)
            for (const WallRun& run : outline) {
                ++runs;
                for (const auto& [x, y] : run.Points()) {
                    EXPECT_GE(x, -1e-6);
                    EXPECT_LE(x, r.length + 1e-6);
                    EXPECT_GE(y, -1e-6);
                    EXPECT_LE(y, r.height + 1e-6);
                    top = top || std::fabs(y - r.height) < 1e-6;
                    ends = ends || std::fabs(x) < 1e-6 || std::fabs(x - r.length) < 1e-6;
                }
            }
    EXPECT_GT(runs, 0);
    EXPECT_TRUE(top);
    EXPECT_TRUE(ends);
    // "8.0Hr" needs 480 counts at 60 s, which 479 instants cannot give, whatever the shade.
    ASSERT_EQ(r.levels.size(), 8u);
    EXPECT_TRUE(r.levels[0].contours.empty());
    EXPECT_EQ(r.levels[0].hours, 8.0);
    for (const auto& t : Collect(doc().GetModelSpace()).texts) EXPECT_NE(t->GetTextString(), "8.0Hr");
}

// The level labels turn along their lines but always read from the left: a label whose line runs
// leftwards or down is turned a half turn and hangs from its top right corner. The wide building
// gives level lines that bend back over the wall, so some labels are turned.
TEST_F(WallCommandTest, LevelLabelsReadFromTheLeft) {
    settings.keepBlock = true;
    settings.onWall = false;
    const WallRunResult r =
        Run(Box(0, 0, 20000, 10000, 25000), {30000, 25000, 0}, {-10000, 25000, 0}, CadPoint{100000, 0, 0});
    ASSERT_TRUE(r.drawn);
    int labels = 0, turned = 0;
    for (const auto& t : Collect(doc().FindBlock(r.blockName)).texts) {
        if (t->GetTextString().find("Hr") == std::string::npos) continue;
        ++labels;
        const double c = std::cos(t->GetRotation()), s = std::sin(t->GetRotation());
        EXPECT_TRUE(c > 1e-9 || (std::fabs(c) <= 1e-9 && s > 0))
            << t->GetTextString() << " " << t->GetRotation();
        if (t->GetHorizontalAlignment() == kAlignRight) {
            ++turned;
            EXPECT_EQ(t->GetVerticalAlignment(), kAlignTop);
        }
    }
    EXPECT_GT(labels, 0);
    EXPECT_GT(turned, 0);
}

TEST_F(WallCommandTest, AShadowThatNeverReachesTheWallLeavesOnlyTheGridAndNothingPlaced) {
    // A low box far south of the wall.
    const WallRunResult r = Run(Box(0, -200000, 10000, -190000, 5000), {-10000, 25000, 0}, {30000, 25000, 0});
    ASSERT_TRUE(r.drawn);
    EXPECT_FALSE(r.placed);
    const Entities inBlock = Collect(doc().FindBlock(r.blockName));
    EXPECT_TRUE(inBlock.polylines.empty());
    EXPECT_TRUE(inBlock.texts.empty());
    EXPECT_FALSE(inBlock.lines.empty());
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].text, "壁面等時間は作成できません．");
    EXPECT_EQ(shell.messages[0].caption, "Umbrant.exe");
}

TEST_F(WallCommandTest, OnTheWallLineTheElevationLiesFlatPointingAwayFromTheBuilding) {
    doc().SetSystemVariable("SNAPMODE", CadValue(1));
    const WallRunResult r = Run(Box(0, 0, 20000, 10000, 25000), {30000, 25000, 0}, {-10000, 25000, 0});
    ASSERT_TRUE(r.placed);
    EXPECT_EQ(doc().FindBlock(r.blockName), nullptr);  // exploded and purged
    const Entities e = Collect(doc().GetModelSpace());
    EXPECT_TRUE(e.references.empty());
    // The vertical grid lines stand on the wall line and rise northward, away from the building.
    int onWall = 0;
    for (const auto& l : e.lines) {
        if (l->GetLayer() != "UMBRANT_HWAKU") continue;
        const CadPoint a = l->GetStartPoint(), b = l->GetEndPoint();
        if (std::fabs(a.x - b.x) < 1e-6) {
            EXPECT_NEAR(a.y, 25000, 1e-6);
            EXPECT_NEAR(b.y, 45000, 1e-6);
            ++onWall;
        }
    }
    EXPECT_EQ(onWall, 10);                                        // every 5 m over 40 m, and the end
    EXPECT_EQ(doc().GetSystemVariable("SNAPMODE"), CadValue(1));  // 0 only while the wall was picked
    // Undo takes the whole command back.
    EXPECT_TRUE(doc().Undo());
    EXPECT_EQ(doc().GetModelSpace()->Count(), 1);  // the wall line
    // The window was restored.
    EXPECT_EQ(shell.events.back(), "restore");
}

TEST_F(WallCommandTest, ANonLineOrNoPickDrawsNothing) {
    auto circle = doc().GetModelSpace()->AddCircle({0, 0, 0}, 1000);
    doc().PushInput(ScriptedInput::Entity(circle->GetHandle(), {1000, 0, 0}));
    WallRunResult r = DrawWallShadows(settings, cad, shell, Box(0, 0, 1, 1, 1), counts);
    EXPECT_TRUE(r.picked);
    EXPECT_FALSE(r.isLine);
    ASSERT_NE(doc().FindBlock(r.blockName), nullptr);  // the empty block stays
    EXPECT_EQ(doc().FindBlock(r.blockName)->Count(), 0);
    doc().PushInput(ScriptedInput::Cancel());
    r = DrawWallShadows(settings, cad, shell, Box(0, 0, 1, 1, 1), counts);
    EXPECT_FALSE(r.picked);
}

}  // namespace
}  // namespace umbrant
