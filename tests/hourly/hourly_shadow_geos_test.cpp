// The hourly outlines of the sample drawing's building against the union of its shadow
// quadrilaterals computed by GEOS.
#include <geos_c.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "cad/acquisition.h"
#include "cad/memory/memory_host.h"
#include "hourly/hourly_shadow.h"

#include "support/geos_context.h"

namespace umbrant {
namespace {

double ChainArea(const std::vector<TLineEnt>& chain) {
    long double a = 0;
    for (const TLineEnt& s : chain) a += s.st.x * s.ed.y - s.ed.x * s.st.y;
    return static_cast<double>(a / 2);
}

// The areas of an instant's outlines, largest first.
std::vector<double> TracedAreas(const HourlyStep& step) {
    std::vector<double> areas;
    for (const auto& o : step.outlines) areas.push_back(ChainArea(o.chain));
    std::sort(areas.rbegin(), areas.rend());
    return areas;
}

// Areas of the exterior rings of everything the shadow figure encloses, largest first: every
// edge's plan and its shadow quadrilateral's sides are noded and polygonized by GEOS, and the faces
// united. (The quadrilaterals alone would leave out the building's own plan, which the plan edges
// enclose.)
std::vector<double> EnclosedRingAreas(GEOSContextHandle_t g, const std::vector<TLineEnt>& figure) {
    std::vector<GEOSGeometry*> lines;
    for (const TLineEnt& s : figure) {
        if (SamePoint2D(s.st, s.ed, 1e-9L)) continue;
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(g, 2, 2);
        GEOSCoordSeq_setX_r(g, seq, 0, static_cast<double>(s.st.x));
        GEOSCoordSeq_setY_r(g, seq, 0, static_cast<double>(s.st.y));
        GEOSCoordSeq_setX_r(g, seq, 1, static_cast<double>(s.ed.x));
        GEOSCoordSeq_setY_r(g, seq, 1, static_cast<double>(s.ed.y));
        lines.push_back(GEOSGeom_createLineString_r(g, seq));
    }
    GEOSGeometry* all = GEOSGeom_createCollection_r(g, GEOS_MULTILINESTRING, lines.data(),
                                                    static_cast<unsigned>(lines.size()));
    GEOSGeometry* noded = GEOSUnaryUnion_r(g, all);
    const GEOSGeometry* nodedPtr = noded;
    GEOSGeometry* faces = GEOSPolygonize_r(g, &nodedPtr, 1);
    GEOSGeometry* u = GEOSUnaryUnion_r(g, faces);
    std::vector<double> areas;
    for (int i = 0; i < GEOSGetNumGeometries_r(g, u); ++i) {
        const GEOSGeometry* p = GEOSGetGeometryN_r(g, u, i);
        GEOSGeometry* shell =
            GEOSGeom_createPolygon_r(g, GEOSGeom_clone_r(g, GEOSGetExteriorRing_r(g, p)), nullptr, 0);
        double a = 0;
        GEOSArea_r(g, shell, &a);
        areas.push_back(a);
        GEOSGeom_destroy_r(g, shell);
    }
    for (GEOSGeometry* x : {u, faces, noded, all}) GEOSGeom_destroy_r(g, x);
    std::sort(areas.rbegin(), areas.rend());
    return areas;
}

TEST(HourlyShadowGeos, SampleBuildingAtEveryHalfHour) {
    MemoryConnection cad;
    cad.Document().LoadDxf(std::string(UMBRANT_TEST_DATA) + "/../../examples/sample_site.dxf");
    cad.Document().PushInput(ScriptedInput::SelectLayer("BUILDING"));
    RecordingShell shell;
    BuildingModel model;
    ASSERT_TRUE(AcquireBuilding(cad, shell, model).selected);
    ASSERT_GT(model.size(), 100u);

    const testing::GeosContext geos;
    GEOSContextHandle_t g = geos.Handle();
    for (int season = 0; season < 3; ++season) {
        const SolarContext ctx(*SeasonOfIndex(season), {36, 0, 0}, 90);
        for (double t : HourlyTimes(8, 16, 0.5)) {
            const OutlineOptions outline;
            const HourlyStep step = ComputeHourlyStep(outline, model, ctx, t, 4000, 90);
            ASSERT_FALSE(step.failed) << t;
            const std::vector<double> traced = TracedAreas(step);
            const std::vector<double> expected =
                EnclosedRingAreas(g, ShadowFigure(model, 4000, step.R, ctx.ShadowDirection(step.A)));
            ASSERT_EQ(traced.size(), expected.size()) << "season " << season << " t " << t;
            for (std::size_t i = 0; i < traced.size(); ++i)
                EXPECT_NEAR(traced[i], expected[i], 1e-6 * expected[i]) << "season " << season << " t " << t;
        }
    }
}

// A box of edges: bottom at z = 0, top at z = heightMm, and the four verticals.
void AddBox(BuildingModel& m, double x0, double y0, double x1, double y1, double heightMm) {
    const double xs[] = {x0, x1, x1, x0};
    const double ys[] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        for (double z : {0.0, heightMm}) {
            TLineEnt e;
            e.st = MakeAcadPoint(xs[i], ys[i], z);
            e.ed = MakeAcadPoint(xs[j], ys[j], z);
            m.push_back(e);
        }
        TLineEnt v;
        v.st = MakeAcadPoint(xs[i], ys[i], 0);
        v.ed = MakeAcadPoint(xs[i], ys[i], heightMm);
        m.push_back(v);
    }
}

// A plain line of the drawing (no thickness) at height z.
void AddLine(BuildingModel& m, double x0, double y0, double x1, double y1, double z = 0) {
    TLineEnt e;
    e.st = MakeAcadPoint(x0, y0, z);
    e.ed = MakeAcadPoint(x1, y1, z);
    m.push_back(e);
}

// Loose pieces beside a building, at or below the plane, cast no shadow and enclose nothing: they
// must neither stop a trace nor take the building's outline with them, nor close sunlit regions
// with its shadow, wherever they lie.
TEST(HourlyShadowGeos, LoosePiecesBesideABuilding) {
    struct Scene {
        const char* name;
        BuildingModel model;
    };
    std::vector<Scene> scenes;
    auto block = [] {
        BuildingModel m;
        AddBox(m, 0, 0, 10000, 8000, 20000);
        return m;
    };
    for (auto [name, x, y] : {std::tuple{"line close west", -2000.0, 3000.0},
                              {"line 30 m west", -30000.0, 4000.0},
                              {"line 30 m north-west", -30000.0, 30000.0},
                              {"line 30 m south-west", -30000.0, -30000.0},
                              {"line 30 m east", 40000.0, 4000.0}}) {
        BuildingModel m = block();
        AddLine(m, x, y, x + 1000, y);
        scenes.push_back({name, m});
    }
    {
        BuildingModel m = block();
        AddLine(m, -5000, 0, -4000, 2000);
        AddLine(m, -4000, 2000, -3000, 0);
        scenes.push_back({"open polyline west", m});
    }
    {
        // A fence 1.5 m high, lower than the 4 m plane: its shadow is its own plan.
        BuildingModel m = block();
        AddBox(m, -6000, -2000, -6000, 9000, 1500);
        scenes.push_back({"low fence west", m});
    }
    {
        // Two blocks joined by a fence drawn as two plain lines: the walk around the shadows
        // crosses the fence and comes back; each block's shadow is an outline of its own.
        BuildingModel m = block();
        AddBox(m, 0, 40000, 10000, 48000, 20000);
        AddLine(m, 10000, 8000, 25000, 25000);
        AddLine(m, 25000, 25000, 10000, 40000);
        scenes.push_back({"two blocks and a fence between them", m});
    }
    {
        // Two plain lines crossing north-west of the block, each crossing its morning shadow: the
        // triangle they close with the shadow's edge is sunlit plane, no shadow.
        BuildingModel m = block();
        AddLine(m, -30000, 25000, 15000, 15000);
        AddLine(m, -30000, 8000, 15000, 22000);
        scenes.push_back({"two plain lines crossing the shadow", m});
    }
    {
        // A zigzag of three plain lines from the block's corner.
        BuildingModel m = block();
        AddLine(m, 10000, 0, 14000, -4000);
        AddLine(m, 14000, -4000, 16000, -1000);
        AddLine(m, 16000, -1000, 19000, -5000);
        scenes.push_back({"zigzag from a corner", m});
    }
    {
        // A site in plane-rectangular coordinates and something kept at the drawing's origin.
        BuildingModel m;
        AddBox(m, 1.0e7, -3.0e6, 1.0e7 + 12000, -3.0e6 + 8000, 15000);
        AddBox(m, 1.0e7 + 20000, -3.0e6 - 5000, 1.0e7 + 26000, -3.0e6 + 3000, 9000);
        AddLine(m, 0, 0, 1000, 0);
        scenes.push_back({"far site and a line at the origin", m});
    }

    const testing::GeosContext geos;
    const SolarContext ctx(Season::Winter, {36, 0, 0}, 90);
    for (const Scene& scene : scenes) {
        for (double t : HourlyTimes(8, 16, 1)) {
            const OutlineOptions outline;
            const HourlyStep step = ComputeHourlyStep(outline, scene.model, ctx, t, 4000, 90);
            EXPECT_FALSE(step.failed) << scene.name << " t " << t;
            const std::vector<double> traced = TracedAreas(step);
            // What stands no higher than the plane casts no shadow and encloses nothing: the figure
            // of the rest.
            BuildingModel standing;
            for (const TLineEnt& e : scene.model)
                if (e.st.z > 4000 || e.ed.z > 4000) standing.push_back(e);
            const std::vector<double> expected = EnclosedRingAreas(
                geos.Handle(), ShadowFigure(standing, 4000, step.R, ctx.ShadowDirection(step.A)));
            EXPECT_EQ(traced.size(), expected.size()) << scene.name << " t " << t;
            if (traced.size() != expected.size()) continue;
            for (std::size_t i = 0; i < traced.size(); ++i)
                EXPECT_NEAR(traced[i], expected[i], 1e-9 * expected[i]) << scene.name << " t " << t;
        }
    }
}

// A prism over a closed plan ring (counter-clockwise or not), from z = 0 to heightMm.
void AddPrism(BuildingModel& m, const std::vector<std::pair<double, double>>& ring, double heightMm) {
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const auto [x0, y0] = ring[i];
        const auto [x1, y1] = ring[(i + 1) % ring.size()];
        for (double z : {0.0, heightMm}) AddLine(m, x0, y0, x1, y1, z);
        TLineEnt v;
        v.st = MakeAcadPoint(x0, y0, 0);
        v.ed = MakeAcadPoint(x0, y0, heightMm);
        m.push_back(v);
    }
}

// A box turned by angleDeg about (cx, cy).
void AddTurnedBox(BuildingModel& m, double x0, double y0, double x1, double y1, double heightMm,
                  double angleDeg, double cx, double cy) {
    const double a = angleDeg * 3.14159265358979323846 / 180;
    std::vector<std::pair<double, double>> ring;
    for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})
        ring.emplace_back(cx + (x - cx) * std::cos(a) - (y - cy) * std::sin(a),
                          cy + (x - cx) * std::sin(a) + (y - cy) * std::cos(a));
    AddPrism(m, ring, heightMm);
}

// Area of the union of the traced outlines: equal to the sum of their areas unless two overlap.
double UnionArea(GEOSContextHandle_t g, const std::vector<HourlyOutline>& outlines) {
    std::vector<GEOSGeometry*> parts;
    for (const HourlyOutline& o : outlines) {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(g, static_cast<unsigned>(o.chain.size() + 1), 2);
        for (std::size_t i = 0; i <= o.chain.size(); ++i) {
            const TLineEnt& s = o.chain[i % o.chain.size()];
            GEOSCoordSeq_setXY_r(g, seq, static_cast<unsigned>(i), static_cast<double>(s.st.x),
                                 static_cast<double>(s.st.y));
        }
        GEOSGeometry* polygon = GEOSGeom_createPolygon_r(g, GEOSGeom_createLinearRing_r(g, seq), nullptr, 0);
        parts.push_back(GEOSMakeValid_r(g, polygon));
        GEOSGeom_destroy_r(g, polygon);
    }
    GEOSGeometry* all = GEOSGeom_createCollection_r(g, GEOS_GEOMETRYCOLLECTION, parts.data(),
                                                    static_cast<unsigned>(parts.size()));
    GEOSGeometry* u = GEOSUnaryUnion_r(g, all);
    double area = 0;
    GEOSArea_r(g, u, &area);
    GEOSGeom_destroy_r(g, u);
    GEOSGeom_destroy_r(g, all);
    return area;
}

struct Scene {
    std::string name;
    BuildingModel model;
    Season season = Season::Winter;
    LatitudeDms latitude{36, 0, 0};
    double northDeg = 90;
    double hours = 12;
    double planeMm = 4000;
};

// The step must not fail, and its outlines must be those of the enclosed shadow: as many, with
// areas within 1e-6 relative, and no two of them overlapping.
void ExpectLikeGeos(const std::vector<Scene>& scenes) {
    const testing::GeosContext geos;
    for (const Scene& scene : scenes) {
        const SolarContext ctx(scene.season, scene.latitude, scene.northDeg);
        const OutlineOptions outline;
        const HourlyStep step =
            ComputeHourlyStep(outline, scene.model, ctx, scene.hours, scene.planeMm, scene.northDeg);
        EXPECT_FALSE(step.failed) << scene.name;
        EXPECT_FALSE(step.overlap) << scene.name;
        const std::vector<double> traced = TracedAreas(step);
        const std::vector<double> expected = EnclosedRingAreas(
            geos.Handle(), ShadowFigure(scene.model, scene.planeMm, step.R, ctx.ShadowDirection(step.A)));
        EXPECT_EQ(traced.size(), expected.size()) << scene.name;
        if (traced.size() != expected.size()) continue;
        for (std::size_t i = 0; i < traced.size(); ++i)
            EXPECT_NEAR(traced[i], expected[i], 1e-6 * expected[i]) << scene.name;
        if (step.outlines.size() > 1) {
            const double sum = std::accumulate(traced.begin(), traced.end(), 0.0);
            EXPECT_NEAR(UnionArea(geos.Handle(), step.outlines), sum, 1e-9 * sum)
                << scene.name << ": outlines overlap";
        }
    }
}

// Slivers thinner than the tolerances: the sun at the zenith (shadow ratio 1.5e-8) and a building
// a hair above the plane, alone and beside a tall block.
TEST(HourlyShadowGeos, SliversAtTheZenithAndJustAboveThePlane) {
    std::vector<Scene> scenes;
    {
        BuildingModel m;
        AddBox(m, 0, 0, 10000, 8000, 20000);
        scenes.push_back({"sun at the zenith", m, Season::Summer, {23.45, 0, 0}, 90, 12});
    }
    for (double above : {0.00001, 0.0001, 0.001, 0.002}) {
        BuildingModel m;
        AddBox(m, 0, 0, 10000, 8000, 4000 + above);
        scenes.push_back(
            {"block " + std::to_string(above) + " mm above the plane", m, Season::Winter, {36, 0, 0}, 90, 8});
        AddBox(m, 15000, 0, 25000, 8000, 20000);
        scenes.push_back({"the same beside a tall block", m, Season::Winter, {36, 0, 0}, 90, 8});
    }
    ExpectLikeGeos(scenes);
}

// Sub-millimetre features of sloppy drawings: a jog whose short side runs nearly along the shadows
// (its sweep is thinner than the collinearity tolerance, and the part behind it stays whole), a
// notch (without a crack), a thin column (with the sweeps of its sides), and random
// jogs of 0.1 to 1 mm in a turned block with loose lines and open polylines around it, at every
// hour.
TEST(HourlyShadowGeos, SubMillimetreFeatures) {
    std::vector<Scene> scenes;
    {
        BuildingModel m;
        AddPrism(m, {{0, 0}, {6000, 0}, {6000, 0.5}, {12000, 0.5}, {12000, 8000}, {0, 8000}}, 15000);
        scenes.push_back({"0.5 mm jog", m, Season::Winter, {36, 0, 0}, 90.1, 12});
    }
    {
        BuildingModel m;
        AddPrism(m,
                 {{0, 0},
                  {6000, 0},
                  {6000, 0.5},
                  {6000.5, 0.5},
                  {6000.5, 0},
                  {12000, 0},
                  {12000, 8000},
                  {0, 8000}},
                 15000);
        scenes.push_back({"0.5 mm notch", m, Season::Winter, {36, 0, 0}, 37.3, 8});
    }
    {
        BuildingModel m;
        AddBox(m, 0, 0, 0.5, 0.5, 20000);
        scenes.push_back({"0.5 mm column", m, Season::Winter, {36, 0, 0}, 37.3, 8});
    }
    std::mt19937_64 rng(20261215);
    std::uniform_real_distribution<double> jogMm(0.1, 1), turnDeg(0, 360), northDeg(0, 360),
        around(-60000, 60000);
    for (int i = 0; i < 40; ++i) {
        const double j = jogMm(rng);
        const double a = turnDeg(rng) * 3.14159265358979323846 / 180;
        const double n = northDeg(rng);
        std::vector<std::pair<double, double>> ring;
        for (auto [x, y] : std::vector<std::pair<double, double>>{
                 {0, 0}, {6000, 0}, {6000, j}, {12000, j}, {12000, 8000}, {0, 8000}})
            ring.emplace_back(x * std::cos(a) - y * std::sin(a), x * std::sin(a) + y * std::cos(a));
        BuildingModel m;
        AddPrism(m, ring, 15000);
        for (int k = 0; k < 2; ++k) {
            const double x = around(rng), y = around(rng);
            AddLine(m, x, y, x + 1500, y + 700);
        }
        const double x = around(rng), y = around(rng);
        AddLine(m, x, y, x + 1000, y + 2000);
        AddLine(m, x + 1000, y + 2000, x + 2000, y);
        for (double t : HourlyTimes(8, 16, 1))
            scenes.push_back({"jog " + std::to_string(j) + " mm, turned " + std::to_string(a) +
                                  " rad, north " + std::to_string(n) + ", " + std::to_string(t) + " h",
                              m,
                              Season::Winter,
                              {36, 0, 0},
                              n,
                              t});
    }
    ExpectLikeGeos(scenes);
}

// Walls turned a hair off an axis, a far-away stray line beside a thin column, and a fan of very
// short chords: no extra outline inside the main one. (The inside test once cast its ray as far as
// the whole drawing reached, and lost the crossings near the tested point.)
TEST(HourlyShadowGeos, NoExtraOutlinesInsideTheMainOne) {
    std::vector<Scene> scenes;
    {
        BuildingModel m;
        AddTurnedBox(m, 57000, 61000, 66000, 75000, 6000, 89.999, 30000, 30000);
        AddTurnedBox(m, 68000, 61000, 78000, 73000, 9000, 89.999, 30000, 30000);
        AddTurnedBox(m, 28000, 45000, 43000, 57000, 6000, 89.999, 30000, 30000);
        scenes.push_back({"boxes turned 89.999 degrees", m});
    }
    {
        BuildingModel m;
        AddBox(m, 0, 0, 5, 5, 20000);
        AddLine(m, 1.0e7, 0, 1.0e7 + 1000, 0);
        scenes.push_back({"5 mm column and a line 10 km off", m, Season::Winter, {36, 0, 0}, 37, 8});
    }
    {
        BuildingModel m;
        std::vector<std::pair<double, double>> ring{{0, 0}};
        for (int i = 0; i <= 178; ++i) {
            const double a = (35 + i * 0.05625) * 3.14159265358979323846 / 180;
            ring.emplace_back(20000 * std::cos(a), 20000 * std::sin(a));
        }
        AddPrism(m, ring, 20000);
        scenes.push_back({"sector of 178 chords", m, Season::Winter, {36, 0, 0}, 90, 9});
    }
    ExpectLikeGeos(scenes);
}

// The exterior rings' areas of the hole-filled union of the model's shadow quadrilaterals (each
// edge's plan ends and shadow ends), largest first: far cheaper for GEOS than noding the whole
// figure, and the same region when the sweeps of the walls cover the plan, as for a tall building.
// A polygon of the union standing in another's hole is inside that one's outline, not an outline.
// Where the sweeps leave part of a plan uncovered (the middle of a round building at noon, when its
// shadow is shorter than it is wide), its footprints are given as well: the plan edges enclose them.
using PlanRing = std::vector<std::pair<double, double>>;

std::vector<double> QuadrilateralUnionRingAreas(GEOSContextHandle_t g, const BuildingModel& model,
                                                double planeMm, double R, double theta,
                                                const std::vector<PlanRing>& footprints = {}) {
    std::vector<GEOSGeometry*> quads;
    for (const PlanRing& r : footprints) {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(g, static_cast<unsigned>(r.size() + 1), 2);
        for (unsigned i = 0; i <= r.size(); ++i)
            GEOSCoordSeq_setXY_r(g, seq, i, r[i % r.size()].first, r[i % r.size()].second);
        quads.push_back(GEOSGeom_createPolygon_r(g, GEOSGeom_createLinearRing_r(g, seq), nullptr, 0));
    }
    for (const TLineEnt& e : model) {
        const TAcadPoint a = ShadowOfPoint(e.st, planeMm, R, theta),
                         b = ShadowOfPoint(e.ed, planeMm, R, theta);
        const TAcadPoint ring[5] = {MakeAcadPoint(e.st.x, e.st.y, 0), MakeAcadPoint(e.ed.x, e.ed.y, 0), b, a,
                                    MakeAcadPoint(e.st.x, e.st.y, 0)};
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(g, 5, 2);
        for (unsigned i = 0; i < 5; ++i)
            GEOSCoordSeq_setXY_r(g, seq, i, static_cast<double>(ring[i].x), static_cast<double>(ring[i].y));
        GEOSGeometry* quad = GEOSGeom_createPolygon_r(g, GEOSGeom_createLinearRing_r(g, seq), nullptr, 0);
        quads.push_back(GEOSBuffer_r(g, quad, 0, 8));  // edges seen end on give lines: made valid areas
        GEOSGeom_destroy_r(g, quad);
    }
    GEOSGeometry* all = GEOSGeom_createCollection_r(g, GEOS_GEOMETRYCOLLECTION, quads.data(),
                                                    static_cast<unsigned>(quads.size()));
    GEOSGeometry* u = GEOSUnaryUnion_r(g, all);
    std::vector<GEOSGeometry*> shells;
    for (int i = 0; i < GEOSGetNumGeometries_r(g, u); ++i) {
        const GEOSGeometry* p = GEOSGetGeometryN_r(g, u, i);
        if (GEOSGeomTypeId_r(g, p) != GEOS_POLYGON) continue;
        shells.push_back(
            GEOSGeom_createPolygon_r(g, GEOSGeom_clone_r(g, GEOSGetExteriorRing_r(g, p)), nullptr, 0));
    }
    GEOSGeometry* shellSet = GEOSGeom_createCollection_r(g, GEOS_GEOMETRYCOLLECTION, shells.data(),
                                                         static_cast<unsigned>(shells.size()));
    GEOSGeometry* filled = GEOSUnaryUnion_r(g, shellSet);
    std::vector<double> areas;
    for (int i = 0; i < GEOSGetNumGeometries_r(g, filled); ++i) {
        const GEOSGeometry* p = GEOSGetGeometryN_r(g, filled, i);
        if (GEOSGeomTypeId_r(g, p) != GEOS_POLYGON) continue;
        double area = 0;
        GEOSArea_r(g, p, &area);
        if (area > 0) areas.push_back(area);
    }
    for (GEOSGeometry* x : {filled, shellSet, u, all}) GEOSGeom_destroy_r(g, x);
    std::sort(areas.rbegin(), areas.rend());
    return areas;
}

// A rounded building as a detailed plan gives it once its circle is cut into chords: 6 400 chords
// of a circle of 20 m radius, 20 m tall (19 200 edges), at every hour (the quadratic build once
// returned two overlapping outlines at the first and the last).
TEST(HourlyShadowGeos, RoundBuildingOf6400Chords) {
    BuildingModel m;
    std::vector<std::pair<double, double>> ring;
    for (int i = 0; i < 6400; ++i) {
        const double a = 2 * 3.14159265358979323846 * i / 6400;
        ring.emplace_back(20000 * std::cos(a), 20000 * std::sin(a));
    }
    AddPrism(m, ring, 20000);
    const testing::GeosContext geos;
    const SolarContext ctx(Season::Winter, {36, 0, 0}, 90);
    for (double hours : HourlyTimes(8, 16, 1)) {
        const OutlineOptions outline;
        const HourlyStep step = ComputeHourlyStep(outline, m, ctx, hours, 4000, 90);
        EXPECT_FALSE(step.failed) << hours;
        EXPECT_FALSE(step.overlap) << hours;
        const std::vector<double> expected =
            QuadrilateralUnionRingAreas(geos.Handle(), m, 4000, step.R, ctx.ShadowDirection(step.A), {ring});
        ASSERT_EQ(expected.size(), 1u) << hours;
        ASSERT_EQ(step.outlines.size(), 1u) << hours;
        EXPECT_NEAR(ChainArea(step.outlines[0].chain), expected[0], 1e-9 * expected[0]) << hours;
    }
}

// A dense district as a site plan of thin walls gives it: 2 500 walls (thick lines, 10 000 edges, a
// figure of 40 000 segments) whose shadows cross each other tens of thousands of times. The engine
// builds such a figure in groups of neighbouring walls; the outlines must still be those of the
// union of all the shadow quadrilaterals, one per exterior ring.
TEST(HourlyShadowGeos, DenseDistrictOfThinWalls) {
    std::mt19937_64 rng(20261216);
    std::uniform_real_distribution<double> at(0, 250000), length(1000, 8000), turn(0, 6.283185307179586),
        height(6000, 30000);
    BuildingModel m;
    for (int i = 0; i < 2500; ++i) {
        const double x = at(rng), y = at(rng), len = length(rng), a = turn(rng), h = height(rng);
        const double x2 = x + len * std::cos(a), y2 = y + len * std::sin(a);
        AddLine(m, x, y, x2, y2, 0);
        AddLine(m, x, y, x2, y2, h);
        TLineEnt v;
        v.st = MakeAcadPoint(x, y, 0);
        v.ed = MakeAcadPoint(x, y, h);
        m.push_back(v);
        v.st = MakeAcadPoint(x2, y2, 0);
        v.ed = MakeAcadPoint(x2, y2, h);
        m.push_back(v);
    }
    const testing::GeosContext geos;
    const SolarContext ctx(Season::Winter, {36, 0, 0}, 90);
    for (double hours : {8.0, 12.0, 15.5}) {
        const OutlineOptions outline;
        ASSERT_TRUE(outline.ReducesInGroups(4 * m.size()));
        const HourlyStep step = ComputeHourlyStep(outline, m, ctx, hours, 4000, 90);
        EXPECT_FALSE(step.failed) << hours;
        EXPECT_FALSE(step.overlap) << hours;
        const std::vector<double> expected =
            QuadrilateralUnionRingAreas(geos.Handle(), m, 4000, step.R, ctx.ShadowDirection(step.A));
        const std::vector<double> traced = TracedAreas(step);
        ASSERT_EQ(traced.size(), expected.size()) << hours;
        for (std::size_t i = 0; i < traced.size(); ++i)
            EXPECT_NEAR(traced[i], expected[i], 1e-9 * expected[i]) << hours << " outline " << i;
    }
}

// The benchmark's buildings at every size, from 99 to 25 599 edges: a stepped L-shaped plan, 40 m
// by 40 m and 20 m tall, whose inner side is a staircase; a rounded plan (an ellipse of 36 m by
// 22 m cut into chords), 30 m tall; and a district of 400 separate boxes. At 10:00 and 15:00 the
// outlines must be those of the hole-filled union of the shadow quadrilaterals.
TEST(HourlyShadowGeos, BenchmarkBuildingsAtEverySize) {
    struct Scene {
        std::string name;
        BuildingModel model;
        std::vector<PlanRing> footprints;
        std::size_t outlines;
    };
    std::vector<Scene> scenes;
    for (int steps : {15, 65, 265, 1065, 4265}) {
        std::vector<std::pair<double, double>> plan{{0, 0}, {40000, 0}};
        const double step = 30000.0 / steps;
        for (int i = 0; i < steps; ++i) {
            plan.emplace_back(40000 - i * step, 10000 + (i + 1) * step);
            plan.emplace_back(40000 - (i + 1) * step, 10000 + (i + 1) * step);
        }
        plan.emplace_back(0, 40000);
        BuildingModel m;
        AddPrism(m, plan, 20000);
        scenes.push_back({"stepped plan of " + std::to_string(m.size()) + " edges", m, {plan}, 1});
    }
    for (int corners : {33, 133, 533, 2133, 8533}) {
        std::vector<std::pair<double, double>> plan;
        for (int i = 0; i < corners; ++i) {
            const double a = 2 * 3.14159265358979323846 * i / corners;
            plan.emplace_back(20000 + 18000 * std::cos(a), 15000 + 11000 * std::sin(a));
        }
        BuildingModel m;
        AddPrism(m, plan, 30000);
        scenes.push_back({"rounded plan of " + std::to_string(m.size()) + " edges", m, {plan}, 1});
    }
    {
        BuildingModel m;
        std::vector<PlanRing> footprints;
        for (int i = 0; i < 400; ++i) {
            const double x = 40000.0 * (i % 20), y = 80000.0 * (i / 20);
            footprints.push_back({{x, y}, {x + 12000, y}, {x + 12000, y + 8000}, {x, y + 8000}});
            AddPrism(m, footprints.back(), 6000.0 + 1000.0 * (i % 19));
        }
        scenes.push_back({"district of 400 boxes", m, footprints, 400});
    }
    const testing::GeosContext geos;
    const SolarContext ctx(Season::Winter, {36, 0, 0}, 90);
    for (const Scene& scene : scenes) {
        for (double hours : {10.0, 15.0}) {
            const OutlineOptions outline;
            const HourlyStep step = ComputeHourlyStep(outline, scene.model, ctx, hours, 4000, 90);
            EXPECT_FALSE(step.failed) << scene.name << " at " << hours;
            EXPECT_FALSE(step.overlap) << scene.name << " at " << hours;
            const std::vector<double> expected = QuadrilateralUnionRingAreas(
                geos.Handle(), scene.model, 4000, step.R, ctx.ShadowDirection(step.A), scene.footprints);
            const std::vector<double> traced = TracedAreas(step);
            ASSERT_EQ(traced.size(), scene.outlines) << scene.name << " at " << hours;
            ASSERT_EQ(expected.size(), traced.size()) << scene.name << " at " << hours;
            for (std::size_t i = 0; i < traced.size(); ++i)
                EXPECT_NEAR(traced[i], expected[i], 1e-9 * expected[i]) << scene.name << " at " << hours;
        }
    }
}

}  // namespace
}  // namespace umbrant
