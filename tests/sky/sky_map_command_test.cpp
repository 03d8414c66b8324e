// The sky map in the drawing: the map block, its typed insertion, the annotation around it, the
// texts under it, and the measurement-point commands on the built-in host.
#include "sky/sky_map_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "cad/memory/memory_host.h"
#include "model/sky_table.h"
#include "points/points_command.h"
#include "sky/sky_points_command.h"
#include "support/scenes.h"

namespace umbrant {
namespace {

using testing::Box;

constexpr double kPi = 3.141592653589793;

// Googletest builds a new fixture for each test, so the drawing, the shell log, the settings and
// the state start from their defaults every time. Within one test they persist: loops that draw
// several maps add to the same model space and the same shell records.
class SkyMapCommandTest : public ::testing::Test {
  protected:
    MemoryConnection cad;
    RecordingShell shell;
    SkySettings settings;
    SkyMapState state;
    MemoryDocument& doc() { return cad.Document(); }
    std::shared_ptr<CadBlock> ms() { return doc().GetModelSpace(); }

    // Collects the block's entities of type T in block order; an empty layer name takes them from
    // all layers. The tests index into the result (the first tick, the first scale circle, the
    // letters), so they check the drawing order as well as the count.
    template <class T>
    std::vector<std::shared_ptr<T>> All(const CadBlock& block, const std::string& layer = {}) {
        std::vector<std::shared_ptr<T>> out;
        for (int i = 0; i < block.Count(); ++i) {
            // Entities of another type come back as null from the cast, so the null test must stay
            // ahead of the layer test.
            auto e = CadAs<T>(block.Item(i));
            if (e && (layer.empty() || e->GetLayer() == layer)) out.push_back(e);
        }
        return out;
    }
    // Finds the first text in model space whose string matches exactly. A miss records a failure
    // without ending the test and returns null, so a caller that goes on to read the text has to
    // ASSERT the pointer first.
    std::shared_ptr<CadText> Text(const std::string& s) {
        for (auto& t : All<CadText>(*ms()))
            if (t->GetTextString() == s) return t;
        ADD_FAILURE() << "no text " << s;
        return nullptr;
    }
    // Looks for a whole log entry, not a part of one, so the caller has to give the complete
    // command string with its \r separators.
    bool Log(const std::string& s) {
        const auto& log = doc().CommandLog();
        return std::find(log.begin(), log.end(), s) != log.end();
    }
};

// A slab standing north of the measurement point at the origin.
BuildingModel Slab() {
    // The arguments are x and y of one corner, x and y of the opposite corner, and the height: 30
    // m wide, walls at y = 8000 and y = 12000, top at 12000. The tests that put a point inside, on
    // the wall or above the top depend on these figures.
    return Box(-15000, 8000, 15000, 12000, 12000);
}

TEST_F(SkyMapCommandTest, TheMapBlockHasCircleCompassAndScale) {
    settings.typeB.triangleTable = settings.typeB.positionTable = false;
    // A step of 30 degrees gives 360 / 30 = 12 radials and a step of 10 gives 36, a third of them
    // solid in both cases (4 and 12). A step of "0" is valid and leaves the scale out, while the
    // circle, compass and projection are still expected.
    struct Case {
        std::string step;
        std::size_t radials, solid, circles;
    } cases[] = {{"30", 12, 4, 1}, {"10", 36, 12, 7}, {"0", 0, 0, 0}};
    for (const Case& c : cases) {
        settings.typeB.scaleStepText = c.step;
        SkyMapOutcome outcome;
        // With the insert argument false the map is only defined as a block and its name returned,
        // so no scripted point is queued and the contents are read from the definition, centred on
        // its own origin.
        const std::string name =
            MakeTenkuzu(settings, SkyMapType::kB, false, cad, shell, Slab(), state, outcome);
        ASSERT_FALSE(name.empty());
        auto block = doc().FindBlock(name);
        ASSERT_TRUE(block);
        // Type B's radius of 250 mm on paper is 25000 in the drawing, a factor of 100. The text
        // size t is the unit for the tick length and the letter offset below.
        const double r = 25000, t = 1500;
        auto scaleLines = All<CadLine>(*block, "UMBRANT_TMEMORI");
        EXPECT_EQ(scaleLines.size(), c.radials) << c.step;
        // count_if returns a signed count, hence the cast of the expected size to a signed type.
        EXPECT_EQ(std::count_if(scaleLines.begin(), scaleLines.end(),
                                [](auto& l) { return l->GetLinetype() != "HIDDEN2"; }),
                  static_cast<long>(c.solid));
        auto scaleCircles = All<CadCircle>(*block, "UMBRANT_TMEMORI");
        // This has to be an ASSERT: the step "30" case reads element 0 next, which would be out of
        // range in an empty list.
        ASSERT_EQ(scaleCircles.size(), c.circles) << c.step;
        if (c.step == "30") {
            // In an orthographic projection an elevation of 60 degrees falls at R * cos 60 = R /
            // 2, here 12500.
            EXPECT_NEAR(scaleCircles[0]->GetRadius(), r / 2, 1e-9);
            EXPECT_EQ(scaleCircles[0]->GetLinetype(), "HIDDEN2");
        }
        auto circles = All<CadCircle>(*block, "UMBRANT_TENKU");
        ASSERT_EQ(circles.size(), 1u);
        EXPECT_DOUBLE_EQ(circles[0]->GetRadius(), r);
        // Ticks reach 0.8T beyond the circle; letters stand 1T outside, 0.8T high, tops outward.
        auto ticks = All<CadLine>(*block, "UMBRANT_TENKU");
        ASSERT_EQ(ticks.size(), 4u);
        // The first tick is the north one: 25000 + 0.8 * 1500 = 26200 up the Y axis.
        EXPECT_EQ(ticks[0]->GetEndPoint(), (CadPoint{0, r + 0.8 * t, 0}));
        auto letters = All<CadText>(*block, "UMBRANT_TENKU");
        ASSERT_EQ(letters.size(), 4u);
        // The letters are compared in the order they were added to the block, N, W, E, S, so
        // changing the drawing order fails here even if every letter stands in the right place.
        const std::pair<const char*, CadPoint> expected[] = {
            {"N", {0, r + t, 0}}, {"W", {-r - t, 0, 0}}, {"E", {r + t, 0, 0}}, {"S", {0, -r - t, 0}}};
        // A quarter turn anticlockwise points the top of a letter to the west, so W has 90
        // degrees, S 180 and E 270; N stays upright.
        const double rotations[] = {0, kPi / 2, 3 * kPi / 2, kPi};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(letters[static_cast<std::size_t>(k)]->GetTextString(), expected[k].first);
            EXPECT_EQ(letters[static_cast<std::size_t>(k)]->GetTextAlignmentPoint(), expected[k].second);
            EXPECT_DOUBLE_EQ(letters[static_cast<std::size_t>(k)]->GetHeight(), 0.8 * t);
            EXPECT_NEAR(letters[static_cast<std::size_t>(k)]->GetRotation(), rotations[k], 1e-12);
        }
        // The projection: one polyline per projected edge and one for the horizon arc, all inside
        // the circle.
        auto chains = All<CadLwPolyline>(*block, "UMBRANT_TENKU");
        EXPECT_FALSE(chains.empty());
        for (auto& p : chains) {
            // The coordinates are one flat list of x, y, x, y, so the loop steps by two and needs
            // i + 1 to be in range. The distance from the block origin is the distance from the
            // centre of the map.
            const auto xy = p->GetCoordinates();
            for (std::size_t i = 0; i + 1 < xy.size(); i += 2)
                EXPECT_LE(std::hypot(xy[i], xy[i + 1]), r + 1e-6);
        }
    }
}

TEST_F(SkyMapCommandTest, TheMapIsInsertedTurnedToNorthAndAnnotatedAroundItsCentre) {
    struct Case {
        double northDeg;
        bool rotate;
        std::string typed;
    } cases[] = {
        {90, true, "0.000000000000"}, {120, true, "30.000000000000"}, {120, false, "0.000000000000"}};
    // A north direction of 90 degrees points up the drawing and needs no turn, so the angle is
    // northDeg - 90: 120 gives 30. With rotateMap off it is zero whatever the north direction. The
    // twelve decimals matter because the text goes unchanged into the command string checked
    // below.
    for (const Case& c : cases) {
        settings.northDeg = c.northDeg;
        settings.rotateMap = c.rotate;
        EXPECT_EQ(SkyRotationText(settings), c.typed);
    }
    settings.northDeg = 120;
    settings.rotateMap = true;
    settings.typeB.triangleTable = settings.typeB.positionTable = false;
    // Scripted input is queued before the call, because the insertion asks for its point while
    // MakeTenkuzu is running.
    doc().PushInput(ScriptedInput::Point({100000, 50000, 0}));
    SkyMapOutcome outcome;
    const std::string name = MakeTenkuzu(settings, SkyMapType::kB, true, cad, shell, Slab(), state, outcome);
    // Scale and rotation are answered in the command string ahead of the insertion point, which
    // leaves the point as the one thing still to be given by the user.
    EXPECT_TRUE(Log("-INSERT\r" + name + "\rS\r1.0\rR\r30.000000000000\r"));
    ASSERT_TRUE(outcome.placed);
    EXPECT_FALSE(doc().FindBlock(name)) << "the definition goes once the map is exploded";
    // IDPOINT2 receives the point at which the map was placed; the texts and the hatch are laid
    // out from there.
    EXPECT_EQ(state.IDPOINT2.x, 100000);
    // Texts under the map (type B: R 25000, T 1500, U 3000).
    const double gx = 100000, gy = 50000;
    auto label = Text("求積:計画");
    ASSERT_TRUE(label);
    // The label stands at the left edge of the circle, 1.25 R = 31250 above the centre. The texts
    // keep these plain offsets from the insertion point although the map itself is turned by 30
    // degrees.
    EXPECT_EQ(label->GetTextAlignmentPoint(), (CadPoint{gx - 25000, gy + 31250, 0}));
    EXPECT_DOUBLE_EQ(label->GetHeight(), 1125);
    // %%d is the control code AutoCAD shows as a degree sign; the stored string keeps the code, so
    // the search must use it too.
    auto step = Text("目盛間隔 30%%d");
    ASSERT_TRUE(step);
    // 1.25 R + 0.5 U = 31250 + 1500 = 32750 below the centre. The point name further down stands
    // at 1.25 R + 4.25 U = 31250 + 12750 = 44000.
    EXPECT_EQ(step->GetTextAlignmentPoint(), (CadPoint{gx, gy - 32750, 0}));
    auto point = Text("測定点 1");
    ASSERT_TRUE(point);
    EXPECT_EQ(point->GetTextAlignmentPoint(), (CadPoint{gx, gy - 44000, 0}));
    EXPECT_TRUE(Text("緯度 = 36%%d0'0\""));
    EXPECT_TRUE(Text("正射影 測定面高さ = 0.000 m"));
    ASSERT_TRUE(outcome.factor && outcome.sector);
    char shown[64];
    // In the format string %% prints a single percent sign, so this text ends in one, unlike the
    // %%d texts, which are plain literals and keep both.
    std::snprintf(shown, sizeof shown, "天空率 = %.3f%%", *outcome.factor);
    EXPECT_TRUE(Text(shown));
    // The hatch runs radially from the outline to the circle, every 20 degrees of the map, turned
    // with it by 30 degrees.
    auto hatch = All<CadLine>(*ms(), "UMBRANT_THATCH");
    ASSERT_FALSE(hatch.empty());
    // A full turn holds 360 / 20 = 18 directions; those in which the building is not seen get no
    // line.
    EXPECT_LE(hatch.size(), 18u);
    for (auto& h : hatch) {
        const CadPoint e = h->GetEndPoint(), s = h->GetStartPoint();
        EXPECT_NEAR(std::hypot(e.x - gx, e.y - gy), 25000, 1e-6);
        const double deg = std::atan2(e.y - gy, e.x - gx) * 180 / kPi - 30;
        // remainder measures to the nearest multiple of 20, so 39.9999 and 40.0001 both come out
        // close to zero, and negative angles work as well. fmod would return almost 20 for the
        // first.
        EXPECT_NEAR(std::remainder(deg, 20.0), 0, 1e-9);
        // The two bearings can be subtracted directly because none of the directions 30 + 20k is
        // 180 degrees, where atan2 jumps from one sign to the other.
        EXPECT_NEAR(std::atan2(s.y - gy, s.x - gx), std::atan2(e.y - gy, e.x - gx), 1e-9);  // radial
    }
    // The traced parts held in the state are gone once the annotation has been drawn from them.
    EXPECT_TRUE(state.map.parts.empty());
}

TEST_F(SkyMapCommandTest, NoBuildingAboveThePlaneGivesTheBareMapAndNoAnnotation) {
    // The measuring plane at 20000 lies above the slab's top at 12000, so no part of the building
    // projects onto the map. That is a normal result: the map is still placed, and no message is
    // shown.
    settings.planeHeightMm = 20000;
    doc().PushInput(ScriptedInput::Point({0, -80000, 0}));
    SkyMapOutcome outcome;
    const std::string name = MakeTenkuzu(settings, SkyMapType::kB, true, cad, shell, Slab(), state, outcome);
    ASSERT_FALSE(name.empty());
    EXPECT_TRUE(outcome.placed);
    EXPECT_TRUE(All<CadLwPolyline>(*ms()).empty());
    EXPECT_TRUE(All<CadLine>(*ms(), "UMBRANT_THATCH").empty());
    // Finding the circle itself in model space shows that the bare map was exploded too; a block
    // reference would not be found as a circle.
    EXPECT_EQ(All<CadCircle>(*ms(), "UMBRANT_TENKU").size(), 1u);
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_EQ(shell.events.back(), "restore");
}

// No point is queued, so the insertion prompt ends without one. The run reports this through
// outcome.placed while still returning the block name, so callers cannot take a name as proof of a
// placed map.
TEST_F(SkyMapCommandTest, ACancelledInsertionLeavesTheUnreferencedDefinition) {
    SkyMapOutcome outcome;
    const std::string name = MakeTenkuzu(settings, SkyMapType::kB, true, cad, shell, Slab(), state, outcome);
    EXPECT_FALSE(outcome.placed);
    EXPECT_TRUE(doc().FindBlock(name));
    EXPECT_EQ(ms()->Count(), 0);
    EXPECT_EQ(shell.events.back(), "restore");
}

// A shell during whose wait the user draws a line instead of placing the map.
class LineDrawingShell : public RecordingShell {
  public:
    // Only a reference is kept, so the document must outlive the shell; in the test below the
    // fixture owns the document and the shell is a local.
    explicit LineDrawingShell(MemoryDocument& doc) : doc_(doc) {}
    // The base call keeps the recording intact. The flag limits the drawing to the first wait,
    // since the command may sleep several times and further lines would upset the entity count in
    // the test.
    void Sleep(int milliseconds) override {
        RecordingShell::Sleep(milliseconds);
        if (!drawn_) doc_.GetModelSpace()->AddLine({0, 0, 0}, {1000, 0, 0});
        drawn_ = true;
    }

  private:
    MemoryDocument& doc_;
    bool drawn_ = false;
};

// No point is scripted for the map, so the line drawn during the wait is the first new entity in
// model space. It must not be taken for the inserted map and annotated.
TEST_F(SkyMapCommandTest, AnotherEntityInsteadOfTheMapEndsTheRunWithoutAnnotation) {
    LineDrawingShell drawing(doc());
    SkyMapOutcome outcome;
    const std::string name =
        MakeTenkuzu(settings, SkyMapType::kB, true, cad, drawing, Slab(), state, outcome);
    EXPECT_FALSE(outcome.placed);
    EXPECT_TRUE(doc().FindBlock(name));
    EXPECT_EQ(ms()->Count(), 1);  // the user's line, nothing around it
    EXPECT_TRUE(drawing.messages.empty());
    EXPECT_EQ(drawing.events.back(), "restore");
}

TEST_F(SkyMapCommandTest, TheTriangleMethodsDrawNumberedTrianglesMarksAndBothTables) {
    for (SkyMethod method : {SkyMethod::kPlanned, SkyMethod::kConforming}) {
        // Each method gets its own state, so nothing traced or listed in the first run can reach
        // the second.
        SkyMapState st;
        settings.method = method;
        // The points are used in the order queued, one for each prompt, so these three lines must
        // follow the order in which the command places the map and its tables.
        doc().PushInput(ScriptedInput::Point({0, 200000, 0}));      // the map
        doc().PushInput(ScriptedInput::Point({60000, 200000, 0}));  // the triangle table
        doc().PushInput(ScriptedInput::Point({90000, 200000, 0}));  // the position table
        SkyMapOutcome outcome;
        MakeTenkuzu(settings, SkyMapType::kB, true, cad, shell, Slab(), st, outcome);
        ASSERT_TRUE(outcome.placed && outcome.sector && outcome.factor);
        ASSERT_FALSE(outcome.rows.empty());
        // Triangle numbers run from 1 without gaps, so row k carries number k + 1 and can be
        // matched to its numbered circle in the drawing.
        for (std::size_t k = 0; k < outcome.rows.size(); ++k)
            EXPECT_EQ(outcome.rows[k].no, static_cast<int>(k) + 1);
        EXPECT_TRUE(outcome.triangleTable.placed);
        EXPECT_FALSE(outcome.positions.empty());
        EXPECT_TRUE(outcome.positionTable.placed);
        // The corner list in the state is emptied by the end of the run; the listed corners are
        // handed back in outcome.positions.
        EXPECT_TRUE(st.TateitiList.empty());
        // Σ and W as the rows give them.
        double sum = 0;
        for (const TSansya& r : outcome.rows) sum += r.menseki;
        EXPECT_NEAR(outcome.areas.sum, sum, 1e-9);
        // The projected area is what remains of the sector after the triangles are taken away,
        // rounded to three decimals. The rounding is applied to the difference, not to the
        // separate terms.
        EXPECT_NEAR(outcome.areas.projected, Round3(outcome.sector->sectorArea - sum), 1e-9);
    }
    // Each triangle is drawn with its numbered circle and four lines.
    auto circles = All<CadCircle>(*ms(), "UMBRANT_TSANSYA");
    auto lines = All<CadLine>(*ms(), "UMBRANT_TSANSYA");
    EXPECT_FALSE(circles.empty());
    EXPECT_GE(lines.size(), 4 * circles.size());
    // The corner marks: a circle of 0.01 R and the number in brackets.
    auto marks = All<CadCircle>(*ms(), "UMBRANT_TTATEITI");
    ASSERT_FALSE(marks.empty());
    EXPECT_DOUBLE_EQ(marks[0]->GetRadius(), 250);
    EXPECT_TRUE(Text("[1]"));
}

TEST_F(SkyMapCommandTest, TheDrawnMapMeasuresBuildingsWithSkyBetweenThemAsTheRecomputeDoes) {
    // Two blocks with the horizon showing between them; the small type A map is traced at the
    // size of the type B map. The walk out along the horizon and back, which the drawing removes,
    // must not upset the order of the corners.
    BuildingModel model = Box(-20000, 10000, -6000, 16000, 18000);
    const BuildingModel second = Box(6000, 12000, 20000, 18000, 24000);
    model.insert(model.end(), second.begin(), second.end());
    // With both tables off for type A here, and for type B inside the loop, each run needs a
    // single scripted point.
    settings.typeA.triangleTable = settings.typeA.positionTable = false;
    for (SkyMethod method : {SkyMethod::kPlanned, SkyMethod::kConforming}) {
        settings.method = method;
        for (SkyMapType typ : {SkyMapType::kA, SkyMapType::kB}) {
            SkyMapState st;
            st.IDPOINT1 = MakeAcadPoint(0, 0, 0);
            settings.typeB.triangleTable = settings.typeB.positionTable = false;
            doc().PushInput(ScriptedInput::Point({0, -100000, 0}));
            SkyMapOutcome outcome;
            MakeTenkuzu(settings, typ, true, cad, shell, model, st, outcome);
            ASSERT_TRUE(outcome.factor) << static_cast<int>(typ);
            // A null connection still gives both triangle figures, whichever method the settings
            // name. One thread is enough for one point.
            const SkyFactorsResult r =
                RecomputeSkyFactors(settings, nullptr, shell, model, {MeasurementPoint{0, 0, "1", 0}}, 1);
            ASSERT_TRUE(r.points[0].factors.ok);
            const double recomputed = method == SkyMethod::kPlanned ? *r.points[0].factors.planned
                                                                    : *r.points[0].factors.conforming;
            // The recompute uses the type with the larger radius, here B, so the type B map is
            // compared like for like and held to 0.001. The type A map, a tenth of that radius, is
            // allowed 0.05.
            EXPECT_NEAR(*outcome.factor, recomputed, typ == SkyMapType::kA ? 0.05 : 1e-3)
                << static_cast<int>(typ);
        }
    }
    // The AREA method of the same map: its figure lies between the triangle methods' figures of
    // the recompute (the exact value lies between them), and is the recompute's own AREA figure,
    // measured on the outlines the recompute keeps.
    const SkyFactorsResult r =
        RecomputeSkyFactors(settings, nullptr, shell, model, {MeasurementPoint{0, 0, "1", 0}}, 1);
    ASSERT_TRUE(r.points[0].factors.ok);
    const double lower = *r.points[0].factors.planned, upper = *r.points[0].factors.conforming;
    const SkyMapFrame frameB = settings.Frame(SkyMapType::kB, MakeAcadPoint(0, 0, 0));
    // Without a connection the recompute returns no AREA figure, so it is built here: the outline
    // areas of all parts are summed in the type B frame and turned into a factor for that same
    // frame.
    double areaMm2 = 0;
    for (const auto& outline : MeasureSkyPoint(model, frameB).outlines) areaMm2 += OutlineArea(outline);
    const double recomputedArea = AreaSkyFactor(areaMm2, frameB);
    settings.method = SkyMethod::kArea;
    for (SkyMapType typ : {SkyMapType::kA, SkyMapType::kB}) {
        SkyMapState st;
        st.IDPOINT1 = MakeAcadPoint(0, 0, 0);
        doc().PushInput(ScriptedInput::Point({0, -200000, 0}));
        SkyMapOutcome outcome;
        MakeTenkuzu(settings, typ, true, cad, shell, model, st, outcome);
        ASSERT_TRUE(outcome.factor) << static_cast<int>(typ);
        EXPECT_GE(*outcome.factor, lower - 0.05) << static_cast<int>(typ);
        EXPECT_LE(*outcome.factor, upper + 0.05) << static_cast<int>(typ);
        EXPECT_NEAR(*outcome.factor, recomputedArea, typ == SkyMapType::kA ? 0.05 : 1e-3)
            << static_cast<int>(typ);
    }
}

// A street between two 20 m blocks, the point in its middle: the blocks are seen over more than
// half a circle, and the exact sky factor is 25.768 % (a ray-cast integration over the azimuth and
// the union of the projected faces agree). The drawn map measures the parts of the building the
// recompute measures: its figures, its table and its numbered corners cover all of them.
TEST_F(SkyMapCommandTest, AMapOfAPointBetweenBuildingsCountsBuildingsOnEverySide) {
    BuildingModel model = Box(-12000, -5000, -2000, 5000, 20000);
    const BuildingModel second = Box(2000, -5000, 12000, 5000, 20000);
    model.insert(model.end(), second.begin(), second.end());
    // The three methods must agree on one exact value; the triangle methods get twice the
    // tolerance because they approximate the curved outline from one side or the other.
    for (SkyMethod method : {SkyMethod::kArea, SkyMethod::kPlanned, SkyMethod::kConforming}) {
        SCOPED_TRACE(static_cast<int>(method));
        settings.method = method;
        SkyMapState st;
        st.IDPOINT1 = MakeAcadPoint(0, 0, 0);
        doc().PushInput(ScriptedInput::Point({0, -100000, 0}));      // the map
        doc().PushInput(ScriptedInput::Point({60000, -100000, 0}));  // the triangle table
        doc().PushInput(ScriptedInput::Point({90000, -100000, 0}));  // the position table
        SkyMapOutcome outcome;
        MakeTenkuzu(settings, SkyMapType::kB, true, cad, shell, model, st, outcome);
        ASSERT_TRUE(outcome.placed && outcome.factor);
        EXPECT_NEAR(*outcome.factor, 25.768, method == SkyMethod::kArea ? 0.05 : 0.1);
        // The AREA method has no sector, triangles or corners, so the remaining checks do not
        // apply to it.
        if (method == SkyMethod::kArea) continue;
        // The sectors of the parts add up to the directions the blocks are seen in: all but the
        // two gaps of the street, each 2 * atan(2 / 5) wide.
        ASSERT_TRUE(outcome.sector);
        // The corners at (2000, 5000) and its mirror images stand atan(2 / 5) = 21.801 degrees off
        // the street's axis. Each gap is therefore 43.603 degrees wide, and 360 - 87.206 = 272.794
        // degrees are left.
        EXPECT_NEAR(outcome.sector->thetaDeg, 360 - 4 * std::atan(2.0 / 5.0) * 180 / kPi, 0.01);
        for (std::size_t k = 0; k < outcome.rows.size(); ++k)
            EXPECT_EQ(outcome.rows[k].no, static_cast<int>(k) + 1);
        EXPECT_TRUE(outcome.triangleTable.placed);
        // The near corners of both blocks are numbered, each number once.
        std::vector<int> numbers;
        for (const TTateiti& p : outcome.positions) numbers.push_back(p.no);
        // Each block contributes at least its two near corners, at x = 2000 or -2000 and y = 5000
        // and -5000, which makes four.
        EXPECT_GE(numbers.size(), 4u);
        // adjacent_find compares neighbours only, so this check relies on the corners being listed
        // in the order of their numbers.
        EXPECT_TRUE(std::adjacent_find(numbers.begin(), numbers.end()) == numbers.end());
        // Where two parts meet, the building point is listed once.
        for (std::size_t a = 0; a < outcome.positions.size(); ++a)
            for (std::size_t b = a + 1; b < outcome.positions.size(); ++b)
                EXPECT_FALSE(std::fabs(outcome.positions[a].kyori - outcome.positions[b].kyori) < 0.001 &&
                             std::fabs(outcome.positions[a].houido - outcome.positions[b].houido) < 0.001)
                    << a << " " << b;
    }
}

TEST_F(SkyMapCommandTest, NoMapForAPointInsideTheBuildingOrOnItsWall) {
    // The slab covers y = 8000 to 12000, so y = 10000 is inside it and y = 8000 is exactly on its
    // near wall. The two cases have different messages.
    struct Case {
        double x, y;
        const char* message;
    } cases[] = {{0, 10000, kSkyPointInsideMessage}, {0, 8000, kSkyPointOnFaceMessage}};
    for (const Case& c : cases) {
        SkyMapState st;
        st.IDPOINT1 = MakeAcadPoint(c.x, c.y, 0);
        doc().PushInput(ScriptedInput::Point({0, -100000, 0}));
        SkyMapOutcome outcome;
        // A refusal returns an empty name, and the same message reaches both the outcome and the
        // user through the shell.
        EXPECT_TRUE(MakeTenkuzu(settings, SkyMapType::kB, true, cad, shell, Slab(), st, outcome).empty());
        ASSERT_TRUE(outcome.refusal);
        EXPECT_EQ(outcome.refusal->message, c.message);
        EXPECT_EQ(shell.messages.back().text, c.message);
        EXPECT_FALSE(outcome.factor);
        // Drops the point queued for a map that was refused, so that the next case starts with its
        // own.
        doc().ClearInput();
    }
    EXPECT_EQ(ms()->Count(), 0);
}

TEST_F(SkyMapCommandTest, TheAreaMethodWritesItsTextsFromTheMeasuredArea) {
    settings.method = SkyMethod::kArea;
    doc().PushInput(ScriptedInput::Point({0, 200000, 0}));
    SkyMapOutcome outcome;
    MakeTenkuzu(settings, SkyMapType::kB, true, cad, shell, Slab(), state, outcome);
    ASSERT_TRUE(outcome.areaMm2 && outcome.factor);
    EXPECT_TRUE(outcome.rows.empty());
    EXPECT_TRUE(All<CadCircle>(*ms(), "UMBRANT_TSANSYA").empty());
    // Areas are written in units of 100 mm by 100 mm: the radius 25000 becomes 250 and the circle
    // 250 * 250 * pi = 196349.541. The measured area is divided by 100 * 100 = 10000 to match; in
    // the sky factor the unit cancels out.
    const double c0 = 250.0 * 250.0 * kPi;
    const double o = *outcome.areaMm2 / 10000;
    char shown[96];
    std::snprintf(shown, sizeof shown, "水平円射影面積 %.3f , %.3f", c0, o);
    EXPECT_TRUE(Text(shown));
    std::snprintf(shown, sizeof shown, "天空率 = %.3f%%", (c0 - o) / c0 * 100);
    EXPECT_TRUE(Text(shown));
    EXPECT_TRUE(Text("求積:AREA"));
    EXPECT_TRUE(All<CadLwPolyline>(*ms()).size() > 0);  // the exploded map's edges; the measure is gone
}

// CheckSkySettings returns something truthy when it refuses, so EXPECT_TRUE means the settings
// were rejected. Each case starts again from the good settings, so one bad value is tested at a
// time.
TEST_F(SkyMapCommandTest, SettingsThatCannotMakeAMapAreRefused) {
    SkySettings bad = settings;
    bad.typeB.radiusPaperMm = 0;
    EXPECT_TRUE(CheckSkySettings(bad, SkyMapType::kB));
    // Only the type about to be drawn is checked: a zero radius in type B does not block a type A
    // map.
    EXPECT_FALSE(CheckSkySettings(bad, SkyMapType::kA));
    bad = settings;
    // NaN makes every ordered comparison false, so a plain test for "zero or less" would let it
    // through.
    bad.drawingScale = std::nan("");
    EXPECT_TRUE(CheckSkySettings(bad, SkyMapType::kA));
    bad = settings;
    bad.typeA.scaleStepText = "x";
    EXPECT_TRUE(CheckSkySettings(bad, SkyMapType::kA));
}

// The measurement-point commands.

class SkyPointsCommandTest : public SkyMapCommandTest {
  protected:
    PointTable table = MakeSokuteiTable();
    // Row 0 holds the headings, so the row count before the insertion is both the index of the new
    // row and its number, starting at 1. Heights are text in metres, whereas planeHeightMm in the
    // settings is in millimetres.
    void AddRow(double x, double y, const std::string& name, const std::string& height) {
        const int r = table.RowCount();
        table.SetRowCount(r + 1);
        table.SetCell(r, kSkyColNumber, std::to_string(r));
        table.SetCell(r, kSkyColX, std::to_string(x));
        table.SetCell(r, kSkyColY, std::to_string(y));
        table.SetCell(r, kSkyColName, name);
        table.SetCell(r, kSkyColPlane, height);
    }
    // "再計算" on the grid as the window runs it: the rows' points, the command, the figures written
    // back.
    SkyFactorsResult Recompute(CadConnection* connection, const BuildingModel& model, PointTable& grid,
                               unsigned threads) {
        const SkyTablePoints points = SkyPointsOfTable(grid, settings.planeHeightMm);
        SkyFactorsResult r = RecomputeSkyFactors(settings, connection, shell, model, points.points, threads);
        // points.rows carries the grid row of each computed point, so the figures go back to the
        // rows they came from.
        WriteSkyFactors(grid, points.rows, r);
        return r;
    }
};

TEST_F(SkyPointsCommandTest, ThePickedPointIsNamedByTheTextBesideIt) {
    // The label lies near the picked origin but not on it, so the name has to come from a search
    // around the point.
    ms()->AddText("P-3", {500, -800, 0}, 300);
    settings.typeB.triangleTable = settings.typeB.positionTable = false;
    doc().PushInput(ScriptedInput::Point({0, 0, 0}));       // the measurement point
    doc().PushInput(ScriptedInput::Point({0, -90000, 0}));  // the map
    const SkyCommandResult r = PickSkyPoint(settings, SkyMapType::kB, cad, shell, Slab(), state);
    ASSERT_TRUE(r.drawn);
    EXPECT_TRUE(Text("測定点 P-3"));
    // The running number moves on from 1 to 2 even though this point took its name from the
    // drawing, and the default name follows it.
    EXPECT_EQ(settings.typeB.pointNumber, 2);
    EXPECT_EQ(settings.typeB.pointName, "2");
    EXPECT_EQ(doc().OpenUndoGroups(), 0);
    EXPECT_EQ(std::get<int>(doc().GetSystemVariable("BLIPMODE")), 0);
    // One undo removes the map and its annotation, the label stays.
    EXPECT_TRUE(doc().Undo());
    EXPECT_EQ(ms()->Count(), 1);
}

// With no input queued the very first prompt is cancelled. The undo group must be closed and the
// window restored on this path as well.
TEST_F(SkyPointsCommandTest, ACancelledPickDrawsNoMap) {
    const SkyCommandResult r = PickSkyPoint(settings, SkyMapType::kB, cad, shell, Slab(), state);
    EXPECT_FALSE(r.drawn);
    EXPECT_EQ(ms()->Count(), 0);
    EXPECT_EQ(doc().OpenUndoGroups(), 0);
    EXPECT_EQ(shell.events.back(), "restore");
}

TEST_F(SkyPointsCommandTest, TheBatchDrawsTheMapsAPitchApartWithHatchAndTextsOnly) {
    AddRow(0, 0, "A", "0");
    AddRow(5000, 0, "B", "0");
    AddRow(-5000, 0, "C", "1.5");
    settings.typeA.triangleTable = settings.typeA.positionTable = true;  // not in a batch
    // One point places the first map; the others follow without asking.
    doc().PushInput(ScriptedInput::Point({0, -100000, 0}));
    const SkyCommandResult r = DrawSkyBatch(settings, SkyMapType::kA, cad, shell, Slab(),
                                            SkyPointsOfTable(table, settings.planeHeightMm).points, state);
    ASSERT_EQ(r.maps.size(), 3u);
    // The maps stand in table order, 5000 apart, which here is 2 R. The positions of the
    // measurement points play no part: row C lies at x = -5000 but its map is the third, at 10000.
    const double xs[] = {0, 5000, 10000};
    const char* names[] = {"測定点 A", "測定点 B", "測定点 C"};
    for (int k = 0; k < 3; ++k) {
        auto t = Text(names[k]);
        ASSERT_TRUE(t);
        // Type A: R 2500, T 150, U 300: the name line 1.25 R + 4.25 U below the centre.
        EXPECT_NEAR(t->GetTextAlignmentPoint().x, xs[k], 1e-9);
        EXPECT_NEAR(t->GetTextAlignmentPoint().y, -100000 - 3125 - 1275, 1e-9);
    }
    EXPECT_TRUE(Text("正射影 測定面高さ = 1.500 m"));
    EXPECT_TRUE(All<CadCircle>(*ms(), "UMBRANT_TSANSYA").empty());
    EXPECT_TRUE(All<CadCircle>(*ms(), "UMBRANT_TTATEITI").empty());
    EXPECT_FALSE(All<CadLine>(*ms(), "UMBRANT_THATCH").empty());
    EXPECT_EQ(doc().OpenUndoGroups(), 0);
    EXPECT_TRUE(Log("天空図作成 ... 終了しました．"));
    // Without rows there is nothing to draw.
    PointTable empty = MakeSokuteiTable();
    const SkyCommandResult none = DrawSkyBatch(settings, SkyMapType::kA, cad, shell, Slab(),
                                               SkyPointsOfTable(empty, settings.planeHeightMm).points, state);
    ASSERT_TRUE(none.refusal);
    EXPECT_EQ(none.refusal->message, "測定点データがありません．");
}

TEST_F(SkyPointsCommandTest, TheRecomputeFillsTheGridWithTheLargerMap) {
    AddRow(0, 0, "1", "0");
    // "12:30" is not a number. The recompute takes it as a height of zero and writes that back to
    // the cell, which is checked below, instead of refusing the row.
    AddRow(3000, -2000, "2", "12:30");
    AddRow(-4000, 1000, "3", "3");
    const SkyFactorsResult r = Recompute(&cad, Slab(), table, 2);
    ASSERT_FALSE(r.refusal);
    EXPECT_EQ(r.type, SkyMapType::kB);
    EXPECT_EQ(table.Cell(0, kSkyColPlanned), " 計画");
    EXPECT_EQ(table.Cell(0, kSkyColArea), " AREA");
    EXPECT_EQ(table.Cell(2, kSkyColPlane), "0");
    ASSERT_EQ(r.points.size(), 3u);
    for (std::size_t k = 0; k < r.points.size(); ++k) {
        const SkyPointResult& row = r.points[k];
        ASSERT_TRUE(row.factors.ok) << k;
        // The planned triangles give the lower figure and the conforming ones the upper, with the
        // measured area between them; 0.01 allows for the measuring tolerance.
        EXPECT_LE(*row.factors.planned, *row.factors.area + 0.01);
        EXPECT_GE(*row.factors.conforming, *row.factors.area - 0.01);
        char shown[32];
        std::snprintf(shown, sizeof shown, "%.3f", *row.factors.planned);
        EXPECT_EQ(table.Cell(static_cast<int>(k) + 1, kSkyColPlanned), shown);
    }
    EXPECT_DOUBLE_EQ(r.points[2].frame.planeHeightMm / 1000, 3);
    EXPECT_EQ(ms()->Count(), 0) << "the AREA measure leaves nothing behind";
    // One thread gives the same figures; without a CAD system there is no AREA figure.
    PointTable again = table;
    const SkyFactorsResult one = Recompute(nullptr, Slab(), again, 1);
    for (std::size_t k = 0; k < 3; ++k) {
        // The figures are compared for exact equality: the number of threads decides who computes
        // a point, not how.
        EXPECT_EQ(*one.points[k].factors.planned, *r.points[k].factors.planned);
        EXPECT_EQ(*one.points[k].factors.conforming, *r.points[k].factors.conforming);
        EXPECT_FALSE(one.points[k].factors.area);
    }
    // Equal radii use type B; a larger type A radius uses A.
    settings.typeA.radiusPaperMm = 250;
    EXPECT_EQ(Recompute(nullptr, Slab(), again, 1).type, SkyMapType::kB);
    settings.typeA.radiusPaperMm = 300;
    EXPECT_EQ(Recompute(nullptr, Slab(), again, 1).type, SkyMapType::kA);
    const SkyFactorsResult noBuilding = Recompute(nullptr, {}, again, 1);
    ASSERT_TRUE(noBuilding.refusal);
    EXPECT_EQ(noBuilding.refusal->message, "建物データがありません．");
}

TEST_F(SkyPointsCommandTest, PickedPointsFillTheGridAndAreComputed) {
    ms()->AddText("北-1", {300, 25300, 0}, 300);
    doc().PushInput(ScriptedInput::Point({0, -25000, 0}));
    doc().PushInput(ScriptedInput::Point({0, 25000, 0}));
    // Enter ends the picking loop; the two points before it are kept.
    doc().PushInput(ScriptedInput::Enter());
    std::vector<TTempPoint> picks = PickPointsInteractively(cad, shell, kSokuteiPointPrompt);
    ASSERT_FALSE(picks.empty());
    TempPointsToSG(picks, table);
    // A thread count of 0 is accepted, and both points are still computed.
    const SkyFactorsResult r = Recompute(&cad, Slab(), table, 0);
    // The heading row and the two picks. The second pick is row 2, named by the text 300 to the
    // right of it and 300 above.
    ASSERT_EQ(table.RowCount(), 3);
    EXPECT_EQ(table.Cell(2, kSkyColName), "北-1");
    ASSERT_EQ(r.points.size(), 2u);
    EXPECT_TRUE(r.points[0].factors.ok && r.points[1].factors.ok);
    EXPECT_FALSE(table.Cell(1, kSkyColPlanned).empty());
    EXPECT_NE(doc().CommandLogText().find("測定点を指示 <Enter=終了> : "), std::string::npos);
}

TEST_F(SkyPointsCommandTest, HatchEveryStepOrNone) {
    settings.typeB.triangleTable = settings.typeB.positionTable = false;
    // With the turn off and the map placed at the origin, the bearing of a hatch line's end is the
    // map direction itself, with no offset to subtract.
    settings.rotateMap = false;
    for (double step : {20.0, 0.0}) {
        settings.typeB.hatchStepDeg = step;
        doc().PushInput(ScriptedInput::Point({0, 0, 0}));
        SkyMapState st;
        SkyMapOutcome outcome;
        // Hatch lines from the earlier pass remain in model space, so each pass looks only at what
        // was added after this count. For a step of 0 the count must not change.
        const std::size_t before = All<CadLine>(*ms(), "UMBRANT_THATCH").size();
        MakeTenkuzu(settings, SkyMapType::kB, true, cad, shell, Box(-3000, 8000, 3000, 9000, 6000), st,
                    outcome);
        const auto hatch = All<CadLine>(*ms(), "UMBRANT_THATCH");
        if (step == 0) {
            EXPECT_EQ(hatch.size(), before);
            continue;
        }
        // The box north of the point is seen from 69.4 to 110.6 degrees: of the directions every 20
        // degrees, 80 and 100 meet it.
        std::vector<double> degrees;
        for (std::size_t k = before; k < hatch.size(); ++k) {
            const CadPoint e = hatch[k]->GetEndPoint();
            // Rounding to whole degrees removes the floating-point noise, so the list can be
            // compared exactly, including its rising order.
            degrees.push_back(std::round(std::atan2(e.y, e.x) * 180 / kPi));
        }
        EXPECT_EQ(degrees, (std::vector<double>{80, 100}));
    }
}

TEST_F(SkyPointsCommandTest, TheRecomputeShowsProgressAndCanBeStopped) {
    // The x values run from -50000 to 49000, one metre apart, all in front of the slab. A hundred
    // points leave plenty of work undone when the stop comes.
    for (int k = 0; k < 100; ++k) AddRow(-50000 + 1000.0 * k, -5000, std::to_string(k + 1), "0");
    shell.stopAtEventCall = 0;  // the stop button, pressed at once
    const SkyFactorsResult r = Recompute(nullptr, Slab(), table, 1);
    EXPECT_TRUE(r.Stopped());
    EXPECT_EQ(shell.progressMax, 100);
    // The progress bar is back at zero and the run is closed after a stop, so a later run can
    // start from a clean state.
    EXPECT_EQ(shell.progressPosition, 0);
    EXPECT_FALSE(shell.Run().Running());
    const auto computed = std::count_if(r.points.begin(), r.points.end(),
                                        [](const SkyPointResult& row) { return row.factors.ok; });
    // The stop, pressed at once, cuts the points under way short: they are left without figures.
    EXPECT_LT(computed, 100);
    // A row left out has empty cells.
    EXPECT_TRUE(table.Cell(100, kSkyColPlanned).empty());
}

TEST_F(SkyPointsCommandTest, TheDrawingScale) {
    // Dimension scales of 0 and 0.01 give no drawing scale at all; a usable one is shown with two
    // decimals.
    struct Case {
        double dimscale;
        std::optional<std::string> shown;
    } cases[] = {{0, std::nullopt}, {0.01, std::nullopt}, {50, "50.00"}};
    for (const Case& c : cases) {
        doc().SetSystemVariable("DIMSCALE", c.dimscale);
        EXPECT_EQ(DrawingScaleFromDimscale(cad), c.shown);
    }
}

TEST_F(SkyPointsCommandTest, DrawingARowWithoutASelectedRowIsRefused) {
    // Row 0 is the heading row, so a current row of 0 means that nothing is selected.
    int current = 0;
    const SkyCommandResult r = DrawSkyRow(settings, SkyMapType::kB, cad, shell, Slab(), current,
                                          SkyPointOfRow(table, current, settings.planeHeightMm), state);
    ASSERT_TRUE(r.refusal);
    EXPECT_EQ(r.refusal->message, "測定点データが選択されていません．");
    AddRow(0, 0, "1", "0");
    AddRow(3000, 0, "2", "0");
    current = 2;
    settings.typeB.triangleTable = settings.typeB.positionTable = false;
    doc().PushInput(ScriptedInput::Point({0, 100000, 0}));
    const SkyCommandResult drawn = DrawSkyRow(settings, SkyMapType::kB, cad, shell, Slab(), current,
                                              SkyPointOfRow(table, current, settings.planeHeightMm), state);
    // Row 2 is the last, so the next row wraps round to 1 and skips the headings. The map already
    // drawn still belongs to row 2, as the name text shows.
    current = NextSkyRow(table, current);  // "作図" moves the current row down
    EXPECT_TRUE(drawn.drawn);
    EXPECT_EQ(current, 1);
    EXPECT_TRUE(Text("測定点 2"));
}

}  // namespace
}  // namespace umbrant
