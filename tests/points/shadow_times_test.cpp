// Shadow times at points: the day's sampling, the intervals and totals (as the table shows them), the
// exact shade test (points on the shadow's boundary, a second building, a sunlit courtyard), the fast
// walk against a straightforward one on random scenes, and the stop of a long run.
#include "points/shadow_times.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "model/shadow_times_table.h"
#include "points/shadow_quads.h"
#include "support/scenes.h"

namespace umbrant {
namespace {

using testing::AddPrism;
using testing::Box;
using testing::Edge;

PointTable TableOf(const std::vector<std::pair<double, double>>& points) {
    std::vector<TTempPoint> picks;
    for (const auto& [x, y] : points) picks.push_back(TTempPoint{0, MakeAcadPoint(x, y, 0), {}});
    PointTable t = MakeTokuteiTable();
    TempPointsToSG(picks, t);
    return t;
}

std::vector<MeasurementPoint> PointsAt(const std::vector<std::pair<double, double>>& points,
                                       double planeHeightMm = 0) {
    std::vector<MeasurementPoint> out;
    for (const auto& [x, y] : points) out.push_back({x, y, std::to_string(out.size() + 1), planeHeightMm});
    return out;
}

// The computation alone, without a table.
ShadowTimesResult Compute(const std::vector<TLineEnt>& model, const ShadowTimesSettings& s,
                          const std::vector<std::pair<double, double>>& points, double planeHeightMm = 0,
                          int threads = 0) {
    RunControl run;
    return ComputeShadowTimes(ShadowTimesInput{model, s, PointsAt(points, planeHeightMm), threads}, run);
}

// The table's computation.
ShadowTimesResult Tokutei(PointTable& table, const std::vector<TLineEnt>& model, const ShadowTimesSettings& s,
                          double planeHeightMm = 0) {
    RunControl run;
    return GetTokuteiJikan(table, model, s, planeHeightMm, run);
}

// The row of the point at (x, y).
const PointShadowTimes& RowAt(const ShadowTimesResult& run, double x, double y) {
    for (const PointShadowTimes& r : run.points)
        if (r.point.x == x && r.point.y == y) return r;
    throw std::runtime_error("no such row");
}

// One instant, 12:00 true solar time.
ShadowTimesSettings Noon() {
    ShadowTimesSettings s;
    s.startHours = 12;
    s.endHours = 12.02;
    s.evalSeconds = 60;
    return s;
}

TEST(ShadowTimes, EvaluationSteps) {
    EXPECT_EQ(InstantCount(8, 16, EvalStepMinutes(60, false)), 480);
    EXPECT_EQ(InstantCount(8, 16, EvalStepMinutes(30, false)), 960);
    EXPECT_EQ(InstantCount(8, 16, EvalStepMinutes(10, false)), 2880);
    EXPECT_EQ(InstantCount(8, 16, EvalStepMinutes(10, true)), 28800);
    // No evaluation time chosen: the coarse step of two minutes.
    EXPECT_EQ(InstantCount(8, 16, EvalStepMinutes(0, false)), 240);
    EXPECT_EQ(InstantCount(9, 8, EvalStepMinutes(60, false)), 0);
}

// North of a tall block the ground lies in its shadow all winter's day; south of it never.
TEST(ShadowTimes, APointShadedAllDayAt60Seconds) {
    const auto model = Box(0, 0, 10000, 10000, 30000);
    PointTable t = TableOf({{5000, 10001}, {5000, -1}});
    ShadowTimesSettings s;
    s.evalSeconds = 60;
    RunControl progress;
    const ShadowTimesResult run = GetTokuteiJikan(t, model, s, 0, progress);
    ASSERT_EQ(run.status, StudyStatus::Done);
    EXPECT_EQ(run.instants, 480);
    EXPECT_EQ(progress.Snapshot().maximum, 480);
    EXPECT_EQ(progress.Snapshot().position, 479);  // 8:00 .. 15:59
    // Rows by x? The points share x: by y, the southern first.
    EXPECT_EQ(t.Row(2), (std::vector<std::string>{"2", "5000", "10001", "2", "08:00'00\"", "08:00'00\"",
                                                  "16:00'00\"", "", "", "", ""}));
    EXPECT_EQ(t.Row(1),
              (std::vector<std::string>{"1", "5000", "-1", "1", "00:00'00\"", "", "", "", "", "", ""}));
    EXPECT_EQ(RowAt(run, 5000, 10001).shadedInstants, 480);
    EXPECT_EQ(RowAt(run, 5000, 10001).intervals.size(), 1u);
}

// At noon the shadow of a wall of height h points due north (north = +Y) and is h / tan(altitude)
// long, the altitude being 90 - 36 - 23.45 degrees at 36 degrees north in winter.
TEST(ShadowTimes, PointsOnTheShadowsBoundaryAreShaded) {
    const double h = 10000;
    const double L = h / std::tan((90 - 36 - 23.45) * std::numbers::pi / 180);
    const std::vector<TLineEnt> wall = {Edge(0, 0, h, 10000, 0, h)};
    struct Case {
        double x, y;
        bool shaded;
    };
    const std::vector<Case> cases = {
        {5000, L, true},      {10000, L, true},     {0, 0, true},
        {5000, L / 2, true},  {10000, L / 3, true}, {5000, L + 0.01, false},
        {10000.01, L, false}, {-0.01, 100, false},  {5000, -0.01, false},
    };
    for (const Case& c : cases) {
        const ShadowTimesResult run = Compute(wall, Noon(), {{c.x, c.y}});
        ASSERT_EQ(run.instants, 1);
        EXPECT_EQ(run.points.at(0).shadedInstants, c.shaded ? 1 : 0) << c.x << ", " << c.y;
    }
}

// The shade of a second, separate building counts as well as the first one's.
TEST(ShadowTimes, APointShadedOnlyByASecondBuilding) {
    auto model = Box(0, 0, 10000, 10000, 20000);
    const auto second = Box(60000, 0, 70000, 10000, 20000);
    model.insert(model.end(), second.begin(), second.end());
    const ShadowTimesResult run = Compute(model, Noon(), {{65000, 15000}, {5000, 15000}, {35000, 15000}});
    EXPECT_EQ(RowAt(run, 65000, 15000).shadedInstants, 1);
    EXPECT_EQ(RowAt(run, 5000, 15000).shadedInstants, 1);
    EXPECT_EQ(RowAt(run, 35000, 15000).shadedInstants, 0);
}

// A ring block 30 m square with a 10 m courtyard, 3 m high: at noon the south wing's shadow reaches
// 3 / tan(30.55 deg) = 5.08 m into the courtyard; beyond it the courtyard lies in the sun although
// the shadow surrounds it.
TEST(ShadowTimes, TheSunlitPartOfACourtyardIsSunlit) {
    std::vector<TLineEnt> ring;
    AddPrism(ring, {{0, 0}, {30000, 0}, {30000, 30000}, {0, 30000}}, 3000);
    AddPrism(ring, {{10000, 10000}, {20000, 10000}, {20000, 20000}, {10000, 20000}}, 3000);
    const ShadowTimesResult run =
        Compute(ring, Noon(), {{15000, 18000}, {15000, 14000}, {15000, 32000}, {15000, 36000}});
    EXPECT_EQ(RowAt(run, 15000, 18000).shadedInstants, 0);
    EXPECT_EQ(RowAt(run, 15000, 14000).shadedInstants, 1);
    EXPECT_EQ(RowAt(run, 15000, 32000).shadedInstants, 1);
    EXPECT_EQ(RowAt(run, 15000, 36000).shadedInstants, 0);
}

// A 60 m square block 6 m high in summer: its walls' shadows reach only a few metres into its plan
// (6 m x 0.3 to 2 at that season), but every point of its footprint lies in the building, shaded at
// each of the 480 instants, as the hourly outlines take the footprint in; the courtyard of a ring
// lies outside its footprint, and a point under a plane above the block is not in it.
TEST(ShadowTimes, PointsInsideTheFootprintAreShadedAllDay) {
    ShadowTimesSettings s;
    s.season = Season::Summer;
    s.evalSeconds = 60;
    const auto block = Box(0, 0, 60000, 60000, 6000);
    const ShadowTimesResult run =
        Compute(block, s, {{30000, 30000}, {100, 100}, {59900, 59900}, {30000, 59900}});
    ASSERT_EQ(run.instants, 480);
    for (const PointShadowTimes& r : run.points)
        EXPECT_EQ(r.shadedInstants, 480) << r.point.x << ", " << r.point.y;

    std::vector<TLineEnt> ring;
    AddPrism(ring, {{0, 0}, {30000, 0}, {30000, 30000}, {0, 30000}}, 3000);
    AddPrism(ring, {{10000, 10000}, {20000, 10000}, {20000, 20000}, {10000, 20000}}, 3000);
    ShadowTimesSettings noon = Noon();
    noon.season = Season::Summer;
    const ShadowTimesResult atNoon = Compute(ring, noon, {{15000, 18000}, {15000, 25000}});
    EXPECT_EQ(RowAt(atNoon, 15000, 18000).shadedInstants, 0);  // the court, beyond the south wing's shadow
    EXPECT_EQ(RowAt(atNoon, 15000, 25000).shadedInstants, 1);  // the north wing

    // A tower far off stands above that plane, so that the plane is not refused as above everything.
    auto withTower = block;
    const auto tower = Box(200000, 0, 201000, 1000, 20000);
    withTower.insert(withTower.end(), tower.begin(), tower.end());
    EXPECT_EQ(Compute(withTower, s, {{30000, 30000}}, 6500).points.at(0).shadedInstants, 0);
    EXPECT_TRUE(Compute(block, s, {{30000, 30000}}, 6500).Refused());
}

// 122 one-second instants in shadow are 2 min 2 s, read rounded up to 5 seconds.
TEST(ShadowTimes, OneSecondStepsRoundTheTotalUpToFiveSeconds) {
    const std::vector<TLineEnt> wall = {Edge(0, 0, 10000, 10000, 0, 10000)};
    PointTable t = TableOf({{5000, 1000}});
    ShadowTimesSettings s;
    s.startHours = 12;
    s.endHours = 12 + 122.5 / 3600;
    s.evalSeconds = 10;
    s.fine = true;
    const ShadowTimesResult run = Tokutei(t, wall, s);
    ASSERT_EQ(run.instants, 122);
    EXPECT_EQ(t.Cell(1, 4), "00:02'05\"");
    EXPECT_EQ(t.Cell(1, 5), "12:00'00\"");
    EXPECT_EQ(t.Cell(1, 6), "12:02'05\"");  // 12:02:02, one step after the last instant
}

// The straightforward shade test: every edge, every point, every instant.
struct ReferenceRow {
    long long shaded = 0;
    std::vector<std::pair<int, int>> runs;  // first shaded instant, first sunlit instant after (K: none)
};

// A box's plan and height, for the footprint rule of the reference.
struct BoxPlan {
    double x0, y0, x1, y1, heightMm;
};

std::vector<ReferenceRow> ReferenceShade(const std::vector<TLineEnt>& model, const ShadowTimesSettings& s,
                                         const std::vector<std::pair<double, double>>& points,
                                         const std::vector<BoxPlan>& boxes = {}, double planeHeightMm = 0) {
    const SolarContext ctx(s.season, s.latitude, s.northDeg);
    const double q = EvalStepMinutes(s.evalSeconds, s.fine);
    const int K = InstantCount(s.startHours, s.endHours, q);
    const double hp = planeHeightMm;
    std::vector<ReferenceRow> rows(points.size());
    std::vector<bool> was(points.size(), false);
    for (int k = 0; k < K; ++k) {
        double A = 0, R = 1;
        const bool placed = ctx.SunPosition(InstantHours(s.startHours, k, q), A, R);
        const bool sunUp = placed && R > 0 && std::isfinite(R);
        const double theta = ctx.ShadowDirection(A);
        for (std::size_t p = 0; p < points.size(); ++p) {
            // Inside a box that stands above the plane: in the building, shaded while the sun is up.
            bool shaded = false;
            for (const BoxPlan& b : boxes)
                shaded =
                    shaded || (sunUp && b.heightMm > hp && points[p].first > b.x0 && points[p].first < b.x1 &&
                               points[p].second > b.y0 && points[p].second < b.y1);
            for (const TLineEnt& e : model) {
                if (!sunUp || !(e.st.z > hp && e.ed.z > hp)) continue;
                const TAcadPoint st = ShadowOfPoint(e.st, hp, R, theta);
                const TAcadPoint ed = ShadowOfPoint(e.ed, hp, R, theta);
                const ShadowQuad quad = MakeShadowQuad(
                    static_cast<double>(e.st.x), static_cast<double>(e.st.y), static_cast<double>(e.ed.x),
                    static_cast<double>(e.ed.y), static_cast<double>(ed.x), static_cast<double>(ed.y),
                    static_cast<double>(st.x), static_cast<double>(st.y));
                shaded = QuadCovers(quad, points[p].first, points[p].second) || shaded;
            }
            if (shaded) ++rows[p].shaded;
            if (shaded && !was[p]) rows[p].runs.push_back({k, K});
            if (!shaded && was[p]) rows[p].runs.back().second = k;
            was[p] = shaded;
        }
    }
    return rows;
}

// Four poles south of a point throw their shadows across it one after the other.
TEST(ShadowTimes, AFourthIntervalIsNotListedButCounted) {
    std::vector<TLineEnt> poles;
    for (double x : {-11547.0, -3527.0, 3527.0, 11547.0}) {
        const auto pole = Box(x - 150, -20150, x + 150, -19850, 100000);
        poles.insert(poles.end(), pole.begin(), pole.end());
    }
    ShadowTimesSettings s;
    s.evalSeconds = 60;
    const std::vector<ReferenceRow> ref = ReferenceShade(poles, s, {{0, 0}});
    ASSERT_EQ(ref[0].runs.size(), 4u) << "the fixture throws four shadows across the point";
    long long fromRuns = 0;
    for (const auto& [in, out] : ref[0].runs) fromRuns += out - in;

    PointTable t = TableOf({{0, 0}});
    const ShadowTimesResult run = Tokutei(t, poles, s);
    const PointShadowTimes& row = run.points.at(0);
    EXPECT_EQ(row.shadedInstants, fromRuns);
    ASSERT_EQ(row.intervals.size(), 3u);
    for (int c = 5; c <= 10; ++c) EXPECT_FALSE(t.Cell(1, c).empty()) << c;
    EXPECT_EQ(t.Cell(1, 4), FormatTimeHMS(static_cast<double>(fromRuns) / 60));
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(t.Cell(1, 5 + 2 * static_cast<int>(i)), FormatTimeHMS(8 + ref[0].runs[i].first / 60.0));
}

// A stop leaves what was filled so far: an interval that is still open and no total.
TEST(ShadowTimes, AStopLeavesTheOpenIntervalAndNoTotal) {
    const auto model = Box(0, 0, 10000, 10000, 30000);
    PointTable t = TableOf({{5000, 10001}});
    ShadowTimesSettings s;
    s.evalSeconds = 60;
    int calls = 0;
    RunControl* self = nullptr;
    RunControl run101([&] {
        if (++calls > 100) self->RequestStop();
    });
    self = &run101;
    const ShadowTimesResult run = GetTokuteiJikan(t, model, s, 0, run101);
    EXPECT_TRUE(run.Stopped());
    EXPECT_EQ(run.points.at(0).shadedInstants, 100);
    EXPECT_EQ(t.Cell(1, 4), "");
    EXPECT_EQ(t.Cell(1, 5), "08:00'00\"");
    EXPECT_EQ(t.Cell(1, 6), "");
}

TEST(ShadowTimes, NoBuildingNoRun) {
    const ShadowTimesResult run = Compute({}, ShadowTimesSettings{}, {{0, 0}});
    EXPECT_TRUE(run.Refused());
    EXPECT_EQ(run.refusal->message, "建物データがありません．");
}

// Whatever the heights of its ends, an edge's shadow quadrilateral st0, ed0, ed', st' never
// crosses itself: its corners turn one way (or it is flat).
TEST(ShadowQuads, AreConvexForAnyEndHeights) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(-20000, 20000), height(1, 60000),
        angle(0, 2 * std::numbers::pi), ratio(0.1, 8);
    for (int i = 0; i < 2000; ++i) {
        const TLineEnt e = Edge(coord(rng), coord(rng), height(rng), coord(rng), coord(rng), height(rng));
        std::vector<ShadowQuad> quads;
        ShadowCaster(std::vector<TLineEnt>{e}, 0).Quads(ratio(rng), angle(rng), quads);
        ASSERT_EQ(quads.size(), 1u);
        const ShadowQuad& q = quads[0];
        int positive = 0, negative = 0;
        for (int c = 0; c < 4; ++c) {
            const int b = (c + 1) % 4, n = (c + 2) % 4;
            const double turn = (q.x[b] - q.x[c]) * (q.y[n] - q.y[b]) - (q.y[b] - q.y[c]) * (q.x[n] - q.x[b]);
            const double scale = 1e-9 * (std::abs(q.x[b] - q.x[c]) + std::abs(q.y[b] - q.y[c])) *
                                 (std::abs(q.x[n] - q.x[b]) + std::abs(q.y[n] - q.y[b]));
            positive += turn > scale;
            negative += turn < -scale;
        }
        EXPECT_TRUE(positive == 0 || negative == 0) << i;
    }
}

// A degenerate quadrilateral (the edge's plan along the sun) is the segment it covers.
TEST(ShadowQuads, AFlatQuadrilateralCoversItsSegmentOnly) {
    const ShadowQuad q = MakeShadowQuad(0, 0, 0, 100, 0, 300, 0, 250);
    EXPECT_EQ(q.orientation, 0);
    EXPECT_TRUE(QuadCovers(q, 0, 0));
    EXPECT_TRUE(QuadCovers(q, 0, 299.999));
    EXPECT_TRUE(QuadCovers(q, 0.000001, 150));
    EXPECT_FALSE(QuadCovers(q, 0, 300.001));
    EXPECT_FALSE(QuadCovers(q, 0.001, 150));
}

// Random scenes: boxes of 3 to 40 m, loose sloping edges, edges below the plane; points anywhere,
// some on building corners. The fast walk on one and on two threads equals the straightforward one
// instant for instant.
TEST(ShadowTimes, TheFastWalkEqualsTheStraightforwardOne) {
    std::mt19937 rng(20260101);
    std::uniform_real_distribution<double> coord(-30000, 30000), size(2000, 15000), height(3000, 40000),
        low(0, 3000);
    for (int scene = 0; scene < 6; ++scene) {
        std::vector<TLineEnt> model;
        std::vector<std::pair<double, double>> points;
        std::vector<BoxPlan> boxes;
        // Each draw in its own statement, so that every compiler makes the same scenes.
        auto draw = [&](std::uniform_real_distribution<double>& d) { return d(rng); };
        for (int b = 0; b < 3; ++b) {
            const double x = std::round(draw(coord)), y = std::round(draw(coord));
            const double w = std::round(draw(size)), d = std::round(draw(size));
            const double h = draw(height);
            const auto box = Box(x, y, x + w, y + d, h);
            model.insert(model.end(), box.begin(), box.end());
            boxes.push_back({x, y, x + w, y + d, h});
            points.push_back({x + w, y + d});  // a corner: on the boundary of its shadow
        }
        for (int e = 0; e < 5; ++e) {
            const double x0 = draw(coord), y0 = draw(coord), z0 = e < 4 ? draw(height) : draw(low);
            const double x1 = draw(coord), y1 = draw(coord), z1 = draw(height);
            model.push_back(Edge(x0, y0, z0, x1, y1, z1));
        }
        while (points.size() < 12) {
            const double x = draw(coord), y = draw(coord);
            points.push_back({x, y});
        }
        // The table holds 15 digits: points given to a micrometre read back as they were.
        for (auto& [x, y] : points) x = std::round(x * 1000) / 1000, y = std::round(y * 1000) / 1000;

        ShadowTimesSettings s;
        const double planeHeightMm = scene % 2 == 0 ? 0.0 : 4000.0;
        s.latitude.degrees = 30 + 3 * scene;
        s.northDeg = 60 + 20 * scene;
        s.evalSeconds = 60;
        if (scene >= 3) {  // one-second steps over a part of the day, in several blocks
            s.evalSeconds = 10;
            s.fine = true;
            s.startHours = 9 + scene;
            s.endHours = s.startHours + 0.34;  // 1224 instants: three blocks
        }
        const std::vector<ReferenceRow> ref = ReferenceShade(model, s, points, boxes, planeHeightMm);
        for (int threads : {1, 2}) {
            const ShadowTimesResult run = Compute(model, s, points, planeHeightMm, threads);
            const double q = run.stepMinutes;
            for (std::size_t p = 0; p < points.size(); ++p) {
                const PointShadowTimes& row = RowAt(run, points[p].first, points[p].second);
                SCOPED_TRACE(::testing::Message()
                             << "scene " << scene << " threads " << threads << " point " << p);
                EXPECT_EQ(row.shadedInstants, ref[p].shaded);
                ASSERT_EQ(row.intervals.size(), std::min<std::size_t>(3, ref[p].runs.size()));
                for (std::size_t i = 0; i < row.intervals.size(); ++i) {
                    const auto [in, out] = ref[p].runs[i];
                    EXPECT_EQ(row.intervals[i].inHours, InstantHours(s.startHours, in, q));
                    EXPECT_EQ(row.intervals[i].outHours, InstantHours(s.startHours, out, q));
                }
            }
        }
    }
}

// The computation on its own takes the points in the order given, each with its name and plane:
// north of the 30 m block the ground lies in its shadow at each of the day's 480 instants of 60 s,
// the interval running to one step after the last instant; south of it never.
TEST(ComputeShadowTimes, FiguresOfThePointsInTheirOrder) {
    ShadowTimesSettings s;
    s.evalSeconds = 60;
    RunControl run;
    const ShadowTimesResult r = ComputeShadowTimes(
        {Box(0, 0, 10000, 10000, 30000), s, {{5000, 10001, "北", 0}, {5000, -1, "南", 0}}, 0}, run);
    ASSERT_EQ(r.status, StudyStatus::Done);
    EXPECT_TRUE(r.notes.empty());
    EXPECT_EQ(r.instants, 480);
    ASSERT_EQ(r.points.size(), 2u);
    EXPECT_EQ(r.points[0].point.name, "北");
    EXPECT_EQ(r.points[0].shadedInstants, 480);
    ASSERT_EQ(r.points[0].intervals.size(), 1u);
    EXPECT_EQ(r.points[0].intervals[0].inHours, 8.0);
    EXPECT_EQ(r.points[0].intervals[0].outInstant, 480);
    EXPECT_EQ(r.points[0].intervals[0].outHours, 16.0);
    EXPECT_EQ(r.points[1].point.name, "南");
    EXPECT_EQ(r.points[1].shadedInstants, 0);
    EXPECT_TRUE(r.points[1].intervals.empty());
}

// Points on two planes are measured each on its own: 6.5 m up, above the 6 m block, a point
// within its plan is in the sun; on the ground it is in the building all day.
TEST(ComputeShadowTimes, EachPointOnItsOwnPlane) {
    ShadowTimesSettings s;
    s.season = Season::Summer;
    s.evalSeconds = 60;
    auto model = Box(0, 0, 60000, 60000, 6000);
    const auto tower = Box(200000, 0, 201000, 1000, 20000);
    model.insert(model.end(), tower.begin(), tower.end());
    RunControl run;
    const ShadowTimesResult r =
        ComputeShadowTimes({model, s, {{30000, 30000, "up", 6500}, {30000, 30000, "down", 0}}, 0}, run);
    ASSERT_EQ(r.status, StudyStatus::Done);
    EXPECT_EQ(r.points[0].shadedInstants, 0);
    EXPECT_EQ(r.points[1].shadedInstants, 480);
}

TEST(ComputeShadowTimes, RefusesWhatCannotBeComputed) {
    struct Case {
        const char* what;
        std::vector<TLineEnt> model;
        std::vector<MeasurementPoint> points;
        std::string message;
    };
    const auto block = Box(0, 0, 10000, 10000, 30000);
    const std::vector<Case> cases = {
        {"no building", {}, {{0, -1000, "1", 0}}, "建物データがありません．"},
        {"no point", block, {}, "測定点データがありません．"},
        {"a point beyond the served coordinates", block, {{2e10, 0, "遠", 0}}, "測定点 遠"},
        {"a plane above the whole building",
         block,
         {{0, -1000, "1", 31000}},
         "測定面（31.000 m）より高い建物がありません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunControl run;
        const ShadowTimesResult r = ComputeShadowTimes({c.model, ShadowTimesSettings{}, c.points, 0}, run);
        ASSERT_TRUE(r.Refused());
        EXPECT_NE(r.refusal->message.find(c.message), std::string::npos) << r.refusal->message;
        EXPECT_TRUE(r.points.empty());
    }
}

// A long run: 2000 points among 100 blocks at one-second steps, minutes of work. A stop asked for
// from another thread once the run is under way ends it, with what was sampled so far.
TEST(ComputeShadowTimes, AStopFromAnotherThreadEndsALongRun) {
    ShadowTimesInput input;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            const auto box = Box(20000.0 * i, 20000.0 * j, 20000.0 * i + 8000, 20000.0 * j + 8000, 30000);
            input.building.insert(input.building.end(), box.begin(), box.end());
        }
    for (int k = 0; k < 2000; ++k)
        input.points.push_back({-5000 + 105.0 * k, 190000 + 10.0 * (k % 7), std::to_string(k + 1), 0});
    input.settings.evalSeconds = 10;
    input.settings.fine = true;
    RunControl run;
    std::thread stopper([&] {
        while (run.Snapshot().phase.empty()) std::this_thread::yield();
        run.RequestStop();
    });
    const ShadowTimesResult r = ComputeShadowTimes(input, run);
    stopper.join();
    EXPECT_EQ(r.status, StudyStatus::Stopped);
    EXPECT_EQ(r.instants, 28800);
}

}  // namespace
}  // namespace umbrant
