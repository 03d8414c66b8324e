// The hourly shadow diagram drawn into the built-in host, against outlines worked out by hand.
#include "hourly/hourly_command.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cad/memory/memory_host.h"
#include "dxf/text_encoding.h"
#include "hourly/hourly_shadow.h"
#include "outline/outline.h"
#include "solar/solar_context.h"
#include "support/scenes.h"

namespace umbrant {
namespace {

using testing::Box;
using testing::Edge;

struct Drawn {
    std::vector<std::shared_ptr<CadLwPolyline>> polylines;
    std::vector<std::shared_ptr<CadText>> texts;
};

Drawn Collect(MemoryDocument& doc) {
    Drawn d;
    auto ms = doc.GetModelSpace();
    for (int i = 0; i < ms->Count(); ++i) {
        if (auto p = CadAs<CadLwPolyline>(ms->Item(i))) d.polylines.push_back(p);
        if (auto t = CadAs<CadText>(ms->Item(i))) d.texts.push_back(t);
    }
    return d;
}

class HourlyTest : public ::testing::Test {
  protected:
    MemoryConnection cad;
    RecordingShell shell;
    HourlySettings settings;
    MemoryDocument& doc() { return cad.Document(); }
};

TEST_F(HourlyTest, DefaultSettingsGiveNineSolidOutlines) {
    const std::optional<HourlyResult> r =
        DrawShadowLine(settings, cad, shell, Box(0, 0, 10000, 10000, 10000), false);
    ASSERT_TRUE(r && !r->Refused());
    ASSERT_EQ(r->steps.size(), 9u);
    const Drawn d = Collect(doc());
    ASSERT_EQ(d.polylines.size(), 9u);
    ASSERT_EQ(d.texts.size(), 9u);
    const char* labels[] = {"08:00", "09:00", "10:00", "11:00", "12:00", "13:00", "14:00", "15:00", "16:00"};
    for (int i = 0; i < 9; ++i) {
        EXPECT_TRUE(d.polylines[i]->GetClosed());
        EXPECT_EQ(d.polylines[i]->GetLayer(), "UMBRANT_JIKOKU");
        EXPECT_EQ(UpperAscii(d.polylines[i]->GetLinetype()), "BYLAYER");
        EXPECT_EQ(d.texts[i]->GetTextString(), labels[i]);
        EXPECT_DOUBLE_EQ(d.texts[i]->GetHeight(), 300);
        EXPECT_DOUBLE_EQ(d.texts[i]->GetScaleFactor(), 0.8);
        EXPECT_DOUBLE_EQ(d.texts[i]->GetInsertionPoint().z, 4000);  // on the measurement plane
    }
    // At noon the shadow of the top (6 m above the plane) runs 6000 * R due north:
    // the outline is the box plus that strip, with its northernmost corners at y = 10000 + 6000 R.
    double A = 0, R = 0;
    const SolarContext ctx(Season::Winter, {36, 0, 0}, 90);
    ctx.SunPosition(12.0, A, R);
    const auto xy = d.polylines[4]->GetCoordinates();
    // The outline keeps the in-between vertices on its sides where the shadows of the vertical
    // edges at the south corners end (y = 6000 R) and where the plan corners stand (y = 10000).
    const double s = 6000 * R;
    const double expected[] = {0,     0,         10000, 0,         10000, 10000, 10000, s,
                               10000, 10000 + s, 0,     10000 + s, 0,     s,     0,     10000};
    ASSERT_EQ(xy.size(), 16u);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(xy[i], expected[i], 1e-6) << i;
    // The label stands at the northernmost vertex.
    EXPECT_NEAR(d.texts[4]->GetInsertionPoint().y, 10000 + 6000 * R, 1e-6);
}

TEST_F(HourlyTest, HalfHoursAreDashed) {
    settings.intervalHours = 0.5;
    DrawShadowLine(settings, cad, shell, Box(0, 0, 10000, 10000, 10000), false);
    const Drawn d = Collect(doc());
    ASSERT_EQ(d.polylines.size(), 17u);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(UpperAscii(d.polylines[i]->GetLinetype()), i % 2 ? "HIDDEN2" : "BYLAYER") << i;
    EXPECT_EQ(d.texts[1]->GetTextString(), "08:30");
}

TEST_F(HourlyTest, TwoBuildingsFarApart) {
    BuildingModel m = Box(0, 0, 5000, 5000, 8000);
    const BuildingModel far = Box(500000, 0, 505000, 5000, 8000);
    m.insert(m.end(), far.begin(), far.end());
    settings.startHours = settings.endHours = 12.0;
    const std::optional<HourlyResult> r = DrawShadowLine(settings, cad, shell, m, false);
    ASSERT_EQ(r->steps.size(), 1u);
    EXPECT_EQ(r->steps[0].outlines.size(), 2u);
    const Drawn d = Collect(doc());
    EXPECT_EQ(d.polylines.size(), 2u);
    EXPECT_EQ(d.texts.size(), 2u);
    EXPECT_LT(d.polylines[0]->GetCoordinates()[0], d.polylines[1]->GetCoordinates()[0]);  // leftmost first
}

// A building that stands nowhere above the plane casts no shadow on it: the run is refused with
// the plane and the highest point named, and nothing is drawn (a plan without heights, or a plane
// typed in millimetres, would otherwise give empty or footprint-only figures).
TEST_F(HourlyTest, BuildingBelowThePlaneIsRefused) {
    settings.startHours = settings.endHours = 9.0;
    const std::optional<HourlyResult> r =
        DrawShadowLine(settings, cad, shell, Box(0, 0, 3000, 2000, 3000), false);  // 3 m
    EXPECT_TRUE(r && r->Refused());
    ASSERT_TRUE(r->refusal);
    EXPECT_NE(r->refusal->message.find("4.000 m"), std::string::npos) << r->refusal->message;
    EXPECT_NE(r->refusal->message.find("3.000 m"), std::string::npos) << r->refusal->message;
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].text, r->refusal->message);
    EXPECT_TRUE(Collect(doc()).polylines.empty());
}

TEST_F(HourlyTest, AzimuthInTheLabel) {
    settings.startHours = settings.endHours = 9.0;
    settings.timeOnly = false;
    DrawShadowLine(settings, cad, shell, Box(0, 0, 10000, 10000, 10000), false);
    const Drawn d = Collect(doc());
    ASSERT_EQ(d.texts.size(), 1u);
    EXPECT_EQ(d.texts[0]->GetTextString(), "09:00 -42.69%%d");
}

TEST_F(HourlyTest, OneUndoRemovesTheRun) {
    doc().GetModelSpace()->AddLine({0, 0, 0}, {1, 1, 0});  // drawn before: stays
    DrawShadowLine(settings, cad, shell, Box(0, 0, 10000, 10000, 10000), false);
    EXPECT_EQ(doc().GetModelSpace()->Count(), 1 + 18);
    EXPECT_TRUE(doc().Undo());
    EXPECT_EQ(doc().GetModelSpace()->Count(), 1);
}

TEST_F(HourlyTest, AnimationLeavesNothing) {
    const std::optional<HourlyResult> r =
        DrawShadowLine(settings, cad, shell, Box(0, 0, 10000, 10000, 10000), true);
    EXPECT_EQ(r->steps.size(), 9u);
    EXPECT_EQ(doc().GetModelSpace()->Count(), 0);
    EXPECT_EQ(std::count(shell.events.begin(), shell.events.end(), "sleep 500"), 9);
}

TEST_F(HourlyTest, StopEndsTheRunAndClosesTheUndoGroup) {
    // Events are processed once per time step, once per building edge and once before each trace:
    // the stop button is pressed at the start of the third time step.
    const BuildingModel box = Box(0, 0, 10000, 10000, 10000);
    shell.stopAtEventCall = 2 * (2 + static_cast<int>(box.size()));
    const std::optional<HourlyResult> r = DrawShadowLine(settings, cad, shell, box, false);
    EXPECT_TRUE(r->Stopped());
    EXPECT_EQ(Collect(doc()).polylines.size(), 2u);
    EXPECT_EQ(shell.progressPosition, 0);
    EXPECT_TRUE(doc().Undo());  // the group was closed: one undo takes the two outlines
    EXPECT_EQ(doc().GetModelSpace()->Count(), 0);
}

TEST_F(HourlyTest, BadTimesAreRefusedBeforeDrawing) {
    struct Case {
        double start, end, interval;
    };
    const Case cases[] = {{7.5, 16, 1}, {8, 16.5, 1}, {8, 16, 0}, {8, 16, -1}, {12, 10, 1}};
    for (const auto& c : cases) {
        settings.startHours = c.start;
        settings.endHours = c.end;
        settings.intervalHours = c.interval;
        shell.messages.clear();
        const std::optional<HourlyResult> r =
            DrawShadowLine(settings, cad, shell, Box(0, 0, 10000, 10000, 10000), false);
        EXPECT_TRUE(r && r->Refused());
        ASSERT_EQ(shell.messages.size(), 1u);
        EXPECT_EQ(shell.messages[0].caption, "Umbrant");
        EXPECT_EQ(doc().GetModelSpace()->Count(), 0);
    }
}

// At 60 degrees north in winter the sun rises after 9:00 and sets before 15:00 (sin of the altitude
// at 9:00: sin 60 sin(-23.45) + cos 60 cos 23.45 cos 45 = -0.021; at 10:00: +0.052): those hours
// cast no shadow and are named; beyond the polar circle no hour has the sun up and the run is
// refused before anything is drawn.
TEST_F(HourlyTest, HoursWithoutSunAreSkippedAndAllDarkIsRefused) {
    settings.latitude = {60, 0, 0};
    const std::optional<HourlyResult> r =
        DrawShadowLine(settings, cad, shell, Box(0, 0, 10000, 10000, 10000), false);
    ASSERT_TRUE(r && !r->Refused());
    std::vector<double> dark;
    for (const HourlyStep& step : r->steps) {
        if (step.sunDown) dark.push_back(step.t);
        EXPECT_EQ(step.outlines.empty(), step.sunDown) << step.t;
    }
    EXPECT_EQ(dark, (std::vector<double>{8, 9, 15, 16}));
    ASSERT_EQ(shell.messages.size(), 4u);
    EXPECT_EQ(shell.messages[0].text.rfind("08:00'00\"", 0), 0u);
    EXPECT_EQ(Collect(doc()).polylines.size(), 5u);

    shell.messages.clear();
    settings.latitude = {70, 0, 0};  // noon altitude 90 - 70 - 23.45 < 0
    const int before = doc().GetModelSpace()->Count();
    const std::optional<HourlyResult> none =
        DrawShadowLine(settings, cad, shell, Box(0, 0, 10000, 10000, 10000), false);
    EXPECT_TRUE(none && none->Refused());
    ASSERT_TRUE(none->refusal.has_value());
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(doc().GetModelSpace()->Count(), before);
}

TEST_F(HourlyTest, NothingWithoutBuildingOrCad) {
    EXPECT_FALSE(DrawShadowLine(settings, cad, shell, {}, false).has_value());
    cad.SetRunning(false);
    EXPECT_FALSE(DrawShadowLine(settings, cad, shell, Box(0, 0, 1, 1, 1), false).has_value());
    EXPECT_TRUE(shell.messages.empty());
}

TEST_F(HourlyTest, CourtyardGivesOnlyTheOuterOutline) {
    // Four wings 5 m high around a 10 m yard, the plane at 4 m: one outline around the wings and
    // their shadows, the yard inside it.
    BuildingModel m = Box(0, 0, 30000, 10000, 5000);
    for (const BuildingModel& wing : {Box(0, 20000, 30000, 30000, 5000), Box(0, 10000, 10000, 20000, 5000),
                                      Box(20000, 10000, 30000, 20000, 5000)})
        m.insert(m.end(), wing.begin(), wing.end());
    settings.startHours = settings.endHours = 10.0;
    DrawShadowLine(settings, cad, shell, m, false);
    const Drawn d = Collect(doc());
    ASSERT_EQ(d.polylines.size(), 1u);
    EXPECT_GT(d.polylines[0]->GetArea(), 30000.0 * 30000);
}

TEST(HourlyTimes, RepeatedAddition) {
    // A step too small to move 8.0 on ends the list instead of filling memory.
    EXPECT_EQ(HourlyTimes(8, 16, 1e-17), std::vector<double>{8.0});
    EXPECT_EQ(HourlyTimes(8, 16, 1).size(), 9u);
    EXPECT_EQ(HourlyTimes(8, 16, 0.5).size(), 17u);
    // 0.3 does not divide the range: the last time reached by addition stays below 16.
    const auto t = HourlyTimes(8, 16, 0.3);
    EXPECT_EQ(t.size(), 27u);
    EXPECT_NEAR(t.back(), 15.8, 1e-9);
}

TEST(GetShadowHani, WholeHoursOnly) {
    const SolarContext ctx(Season::Winter, {36, 0, 0}, 90);
    const BuildingModel pole = {Edge(0, 0, 0, 0, 0, 5000)};
    const std::optional<PlanExtent> got = GetShadowHani(pole, ctx, 8.5, 16.0, 4000);
    ASSERT_TRUE(got);
    const PlanExtent& e = *got;
    // 8.5, 9.5, ..., 15.5: the longest shadows are those of 8:30 and 15:30, mirrored east and west.
    double A = 0, R = 0;
    ctx.SunPosition(8.5, A, R);
    const double theta = ctx.ShadowDirection(A);
    EXPECT_NEAR(e.xmin, 1000 * R * std::cos(theta), 1e-6);
    EXPECT_NEAR(e.xmax, -e.xmin, 1e-6);
    EXPECT_DOUBLE_EQ(e.ymin, 0);
    EXPECT_FALSE(GetShadowHani({}, ctx, 8, 16, 4000));
}

// A round building of 2 400 chords (7 200 edges) is worked out on several cores ahead of the
// drawing: the outlines drawn are those of each instant worked out on its own, in time order.
BuildingModel RoundTower() {
    return testing::EllipseTower(2400, 15000, 15000, 25000);
}

TEST_F(HourlyTest, LargeBuildingsDrawTheOutlinesOfEachInstantInTimeOrder) {
    const BuildingModel tower = RoundTower();
    const std::optional<HourlyResult> r = DrawShadowLine(settings, cad, shell, tower, false);
    ASSERT_TRUE(r && !r->Refused());
    EXPECT_FALSE(r->Stopped());
    ASSERT_EQ(r->steps.size(), 9u);
    const Drawn d = Collect(doc());
    ASSERT_EQ(d.polylines.size(), 9u);
    const SolarContext ctx(settings.season, settings.latitude, settings.northDeg);
    for (std::size_t i = 0; i < 9; ++i) {
        const OutlineOptions outline;
        const HourlyStep alone =
            ComputeHourlyStep(outline, tower, ctx, 8.0 + static_cast<double>(i), 4000, 90);
        ASSERT_EQ(alone.outlines.size(), 1u) << i;
        EXPECT_DOUBLE_EQ(r->steps[i].t, 8.0 + static_cast<double>(i));
        const std::vector<double> xy = d.polylines[i]->GetCoordinates();
        const std::vector<TLineEnt>& chain = alone.outlines[0].chain;
        ASSERT_EQ(xy.size(), 2 * chain.size()) << i;
        for (std::size_t k = 0; k < chain.size(); ++k) {
            EXPECT_EQ(xy[2 * k], static_cast<double>(chain[k].st.x)) << i << " vertex " << k;
            EXPECT_EQ(xy[2 * k + 1], static_cast<double>(chain[k].st.y)) << i << " vertex " << k;
        }
        EXPECT_EQ(d.texts[i]->GetTextString(), FormatTimeHM(8.0 + static_cast<double>(i)));
    }
}

TEST_F(HourlyTest, StopWhileInstantsAreWorkedOutAhead) {
    shell.stopAtEventCall = 0;  // the stop button is pressed at once
    const std::optional<HourlyResult> r = DrawShadowLine(settings, cad, shell, RoundTower(), false);
    EXPECT_TRUE(r->Stopped());
    EXPECT_LT(r->steps.size(), 9u);
    EXPECT_EQ(shell.progressPosition, 0);
    EXPECT_EQ(Collect(doc()).polylines.size(), r->steps.size());
}

// The figure of a model large enough to be made on several threads: every edge's plan, then each
// edge's shadow and its two sides, the shadow ends those of ShadowOfPoint to the last bit; ends at
// or below the plane stand for themselves. Also with the sun along +X, and stopped on the way.
TEST(ShadowFigure, LargeModelAsPointByPoint) {
    std::vector<TLineEnt> model;
    for (int i = 0; i < 60000; ++i) {
        TLineEnt e;
        e.st = MakeAcadPoint(37.5 * (i % 1009), 11.25 * (i % 997), 1000.0 * (i % 7));
        e.ed = MakeAcadPoint(37.5 * (i % 1009) + 900, 11.25 * (i % 997) - 450, 1500.0 * (i % 5));
        model.push_back(e);
    }
    const std::size_t n = model.size();
    auto same = [](const TAcadPoint& a, const TAcadPoint& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    };
    for (double theta : {2.1, 0.0}) {
        const double plane = 4000, R = 1.7;
        const std::vector<TLineEnt> figure = ShadowFigure(model, plane, R, theta);
        ASSERT_EQ(figure.size(), 4 * n);
        for (std::size_t i = 0; i < n; ++i) {
            const TLineEnt& e = model[i];
            const TAcadPoint plan0 = MakeAcadPoint(e.st.x, e.st.y, 0),
                             plan1 = MakeAcadPoint(e.ed.x, e.ed.y, 0);
            const TAcadPoint s0 = ShadowOfPoint(e.st, plane, R, theta),
                             s1 = ShadowOfPoint(e.ed, plane, R, theta);
            ASSERT_TRUE(same(figure[i].st, plan0) && same(figure[i].ed, plan1)) << i;
            ASSERT_TRUE(same(figure[n + 3 * i].st, s0) && same(figure[n + 3 * i].ed, s1)) << i;
            ASSERT_TRUE(same(figure[n + 3 * i + 1].st, s0) && same(figure[n + 3 * i + 1].ed, plan0)) << i;
            ASSERT_TRUE(same(figure[n + 3 * i + 2].st, s1) && same(figure[n + 3 * i + 2].ed, plan1)) << i;
        }
        // A raised end moves by its height above the plane times R along the direction.
        EXPECT_NEAR(static_cast<double>(figure[n + 3 * 6].st.x), 37.5 * 6 + 2000 * R * std::cos(theta), 1e-9);
    }
    // The stop button is pressed at the hundredth look.
    int asked = 0;
    RunControl* self = nullptr;
    RunControl run([&] {
        if (++asked == 100) self->RequestStop();
    });
    self = &run;
    EXPECT_TRUE(ShadowFigure(model, 4000, 1.7, 2.1, &run).empty());
    EXPECT_GE(asked, 100);
}

// The lean figure of walls (each a foot, a top and two verticals; 16 segments in the full figure)
// keeps 9 a wall: the foot's plan, the top's plan, shadow and sides, each vertical's shadow and the
// side back to its foot. Built in groups, it gives the full figure's outlines to the last bit.
TEST(ShadowFigure, LeanFigureOfWallsGivesTheSameOutlines) {
    std::vector<TLineEnt> model;
    for (int i = 0; i < 2000; ++i) {
        const double x = 40000.0 * (i % 50) + 700.0 * (i % 7), y = 30000.0 * (i / 50) + 900.0 * (i % 3);
        const double x2 = x + 8000 + 100.0 * (i % 11), y2 = y + 3000, h = 6000 + 1000.0 * (i % 9);
        auto edge = [&](double ax, double ay, double az, double bx, double by, double bz) {
            TLineEnt e;
            e.st = MakeAcadPoint(ax, ay, az);
            e.ed = MakeAcadPoint(bx, by, bz);
            model.push_back(e);
        };
        edge(x, y, 0, x2, y2, 0);
        edge(x, y, h, x2, y2, h);
        edge(x, y, 0, x, y, h);
        edge(x2, y2, 0, x2, y2, h);
    }
    const SolarContext ctx(Season::Winter, {36, 0, 0}, 90);
    double A = 0, R = 1;
    ctx.SunPosition(10.0, A, R);
    const double theta = ctx.ShadowDirection(A);
    const std::vector<TLineEnt> full = ShadowFigure(model, 4000, R, theta);
    const std::vector<TLineEnt> lean = LeanShadowFigure(model, 4000, R, theta);
    EXPECT_EQ(full.size(), 16u * 2000);
    EXPECT_EQ(lean.size(), 9u * 2000);
    const auto want = TraceOutlines(full).outlines;
    const auto got = TraceOutlines(lean).outlines;
    ASSERT_GT(want.size(), 1u);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        ASSERT_EQ(got[k].size(), want[k].size()) << k;
        for (std::size_t i = 0; i < got[k].size(); ++i)
            ASSERT_TRUE(got[k][i].st.x == want[k][i].st.x && got[k][i].st.y == want[k][i].st.y &&
                        got[k][i].ed.x == want[k][i].ed.x && got[k][i].ed.y == want[k][i].ed.y)
                << k << ", " << i;
    }
}

}  // namespace
}  // namespace umbrant
