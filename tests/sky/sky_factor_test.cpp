// The sky factor computation: the projection, the horizon arc, corners, rays, triangles and areas.
#include "sky/sky_factor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/scenes.h"

namespace umbrant {
namespace {

using testing::Box;
using testing::Edge;

constexpr double kPi = 3.141592653589793;

SkyMapFrame TypeB() {
    SkyMapFrame f;
    f.radiusMm = 25000;
    f.drawingScale = 100;
    return f;
}

double AngleDeg(const TAcadPoint& p) {
    const double a = std::atan2(static_cast<double>(p.y), static_cast<double>(p.x)) * 180 / kPi;
    return a < 0 ? a + 360 : a;
}

double Radius(const TAcadPoint& p) {
    return std::hypot(static_cast<double>(p.x), static_cast<double>(p.y));
}

// Where a building point lands on the map of a measurement point at the origin, the plane at 0.
TAcadPoint Projected(double x, double y, double z, double r) {
    const double hd = std::hypot(x, y);
    const double rho = z > 0 ? r * std::cos(std::atan(z / hd)) : r;
    return MakeAcadPoint(rho * x / hd, rho * y / hd, 0);
}

void ExpectNear(const TAcadPoint& p, const TAcadPoint& q, double tol = 1e-6) {
    EXPECT_NEAR(static_cast<double>(p.x), static_cast<double>(q.x), tol);
    EXPECT_NEAR(static_cast<double>(p.y), static_cast<double>(q.y), tol);
}

TEST(SkyEdgeSetTest, RoofFeetAndVerticalsWithSharedVerticalsOnce) {
    // A box on the ground: its walls' own verticals and base touch the plane and are ignored; each
    // of the 4 roof edges gives itself, its foot and two verticals, of which each corner's pair
    // keeps only the later copy.
    const std::vector<TLineEnt> edges = SkyEdgeSet(Box(0, 10000, 8000, 14000, 9000), 0);
    ASSERT_EQ(edges.size(), 16u);
    int kinds[4] = {0, 0, 0, 0};
    for (const TLineEnt& e : edges) ++kinds[e.id + 1];
    EXPECT_EQ(kinds[0], 4);  // dropped
    EXPECT_EQ(kinds[1], 4);  // roof
    EXPECT_EQ(kinds[2], 4);  // feet on the plane
    EXPECT_EQ(kinds[3], 4);  // verticals
    for (std::size_t i = 0; i < edges.size(); ++i) {
        if (edges[i].id != -1) continue;
        const auto later =
            std::find_if(edges.begin() + static_cast<long>(i) + 1, edges.end(), [&](const TLineEnt& e) {
                return e.id == 2 && SamePoint3D(e.st, edges[i].st, 1e-9L) &&
                       SamePoint3D(e.ed, edges[i].ed, 1e-9L);
            });
        EXPECT_NE(later, edges.end()) << "a dropped vertical has a later copy";
    }
    // Nothing stands above a plane at the roof.
    EXPECT_TRUE(ProjectSky(
                    Box(0, 10000, 8000, 14000, 9000),
                    [] {
                        SkyMapFrame f = TypeB();
                        f.planeHeightMm = 9000;
                        return f;
                    }(),
                    false)
                    .segs.empty());
}

TEST(SkyProjectionTest, EdgesAreSubdividedEvery250MmAndVerticalsInThirds) {
    const double r = 25000, h = 6000, y = 8000;
    struct Case {
        double length;
        std::vector<double> runs;  // along the roof edge from its start
    } cases[] = {
        {100, {0, 100.0 / 3, 100}}, {600, {0, 250, 500, 600}}, {1000.5, {0, 250, 500, 750, 1000, 1000.5}}};
    for (const Case& c : cases) {
        BuildingModel m{Edge(1000, y, h, 1000 + c.length, y, h)};
        const SkyProjection p = ProjectSky(m, TypeB(), true);
        // The roof edge, then its two verticals (the foot is not projected).
        ASSERT_EQ(p.edgeChains.size(), 3u) << c.length;
        const auto& roof = p.edgeChains[0];
        ASSERT_EQ(roof.size(), c.runs.size()) << c.length;
        for (std::size_t k = 0; k < roof.size(); ++k)
            ExpectNear(roof[k], Projected(1000 + c.runs[k], y, h, r));
    }
    // The vertical at the start: 9 m high, seen through its thirds down to the foot on the circle.
    BuildingModel m{Edge(0, 12000, 9000, 3000, 12000, 9000)};
    const SkyProjection p = ProjectSky(m, TypeB(), true);
    const auto& vertical = p.edgeChains[1];
    ASSERT_GE(vertical.size(), 4u);
    const double heights[] = {9000, 6000, 3000, 0};
    for (int k = 0; k < 4; ++k)
        ExpectNear(vertical[static_cast<std::size_t>(k)], Projected(0, 12000, heights[k], r));
    for (const TAcadPoint& q : vertical) EXPECT_NEAR(AngleDeg(q), 90.0, 1e-9);  // radial
    EXPECT_NEAR(Radius(vertical.back()), r, 1e-6);
}

TEST(SkyProjectionTest, LongEdgesAreSampledByAngleOnTheSameCurve) {
    // Roof edges of 1 km to 20 000 km, 8 m in front of the point, level or sloping, some above a
    // plane at 2 m: every sample lies on the projected curve of the edge, consecutive samples are
    // at most a quarter degree apart on the sphere, and their number stays bounded.
    const double r = 25000, y = 8000;
    struct Case {
        double x0, x1, z0, z1, plane;
    } cases[] = {
        {-5e5, 5e5, 6000, 6000, 0},    {-5e9, 5e9, 6000, 6000, 0},      {2000, 2e8, 6000, 6000, 0},
        {-3e6, 4e6, 9000, 2500, 2000}, {-1e10, 1e10, 2001, 8000, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x0 << " .. " << c.x1);
        BuildingModel m{Edge(c.x0, y, c.z0, c.x1, y, c.z1)};
        SkyMapFrame frame = TypeB();
        frame.planeHeightMm = c.plane;
        const SkyProjection p = ProjectSky(m, frame, true);
        ASSERT_FALSE(p.edgeChains.empty());
        const auto& roof = p.edgeChains[0];
        EXPECT_LT(roof.size(), 1500u);
        EXPECT_GT(roof.size(), 100u);
        // The direction of each sample from the point: azimuth from the map, then the height the
        // edge has there (its plan line is y = 8 m, so the azimuth gives x).
        double lastX = 0, lastZ = 0;
        for (std::size_t k = 0; k < roof.size(); ++k) {
            // The map is north up with north along +y: the map point is the plan direction.
            const double az = std::atan2(static_cast<double>(roof[k].y), static_cast<double>(roof[k].x));
            ASSERT_GT(az, 0);
            const double x = y / std::tan(az);
            const double t = (x - c.x0) / (c.x1 - c.x0);
            const double z = c.z0 + (c.z1 - c.z0) * t;
            const double above = std::max(z - c.plane, 0.0);
            const double hd = std::hypot(x, y);
            EXPECT_NEAR(Radius(roof[k]), r * std::cos(std::atan2(above, hd)), 1e-3) << k;
            if (k > 0 && above > 1 && lastZ - c.plane > 1) {
                const double a[3] = {lastX, y, lastZ - c.plane}, b[3] = {x, y, z - c.plane};
                const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
                const double angle =
                    std::acos(std::min(1.0, dot / std::sqrt((a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) *
                                                            (b[0] * b[0] + b[1] * b[1] + b[2] * b[2]))));
                EXPECT_LE(angle, 0.25 * kPi / 180 + 1e-9) << k;
            }
            lastX = x, lastZ = z;
        }
    }
}

TEST(SkyProjectionTest, TheHorizonArcRunsInQuarterDegreesWithTheRemainderLast) {
    // One roof edge whose ends are seen 10.1 degrees apart: 40 steps of 0.25 degrees and 0.1 last.
    const double d = 20000, a1 = 30 * kPi / 180, a2 = 40.1 * kPi / 180;
    BuildingModel m{Edge(d * std::cos(a1), d * std::sin(a1), 5000, d * std::cos(a2), d * std::sin(a2), 5000)};
    const SkyProjection p = ProjectSky(m, TypeB(), true);
    ASSERT_EQ(p.horizonArc.size(), 42u);
    EXPECT_NEAR(AngleDeg(p.horizonArc.front()), 30.0, 1e-9);
    for (std::size_t k = 1; k + 1 < p.horizonArc.size(); ++k)
        EXPECT_NEAR(AngleDeg(p.horizonArc[k]) - AngleDeg(p.horizonArc[k - 1]), 0.25, 1e-9);
    EXPECT_NEAR(AngleDeg(p.horizonArc.back()) - AngleDeg(p.horizonArc[40]), 0.1, 1e-9);
    for (const TAcadPoint& q : p.horizonArc) EXPECT_NEAR(Radius(q), 25000, 1e-6);
}

TEST(SkyProjectionTest, TheHorizonArcNeverSpansMoreThanHalfTheCircle) {
    // Three walls around the point: their feet are seen over 270 degrees, but the widest pair of
    // directions is 180 degrees apart, and the arc closes the figure between them.
    BuildingModel m = Box(-10000, -10000, 10000, 10000, 3000);
    m.erase(
        std::remove_if(m.begin(), m.end(), [](const TLineEnt& e) { return e.st.x > 9000 && e.ed.x > 9000; }),
        m.end());
    const SkyProjection p = ProjectSky(m, TypeB(), true);
    ASSERT_FALSE(p.horizonArc.empty());
    const double from = AngleDeg(p.horizonArc.front()), to = AngleDeg(p.horizonArc.back());
    EXPECT_NEAR(std::fmod(to - from + 360, 360), 180.0, 1e-6);
    for (std::size_t k = 1; k < p.horizonArc.size(); ++k)
        EXPECT_LE(std::fmod(AngleDeg(p.horizonArc[k]) - from + 360, 360), 180.0 + 1e-9);
}

TEST(SkyProjectionTest, TheMapIsTurnedNorthUp) {
    // North along +X: a building to the +X side appears at the top of the map.
    SkyMapFrame f = TypeB();
    f.northRad = 0;
    const SkyProjection p = ProjectSky(Box(15000, -2000, 18000, 2000, 9000), f, true);
    for (const auto& chain : p.edgeChains)
        for (const TAcadPoint& q : chain) EXPECT_GT(q.y, 0) << q.x;
    // The position records keep the plan azimuth.
    ASSERT_FALSE(p.records.empty());
    for (const TTateiti& r : p.records) EXPECT_TRUE(r.houido < 10 || r.houido > 350) << r.houido;
}

TEST(SkyProjectionTest, BelowAPlaneUnderGroundPointsAtZeroLieOnThePlane) {
    SkyMapFrame f = TypeB();
    f.planeHeightMm = -1000;
    BuildingModel m{Edge(0, 10000, 3000, 4000, 10000, 3000)};
    const SkyProjection p = ProjectSky(m, f, true);
    // The vertical from 3000 down to the plane at -1000 in thirds: 3000, 1666.7, 333.3, -1000; the
    // last counts as lying on the plane and lands on the circle; the others stand z + 1000 above.
    const auto& vertical = p.edgeChains[1];
    ExpectNear(vertical[0], Projected(0, 10000, 4000, 25000));
    ExpectNear(vertical[2], Projected(0, 10000, 1000.0 / 3 + 1000, 25000), 1e-5);
    EXPECT_NEAR(Radius(vertical.back()), 25000, 1e-6);
}

TEST(SkyProjectionTest, APointStraightAboveTheMeasurementPointLandsOnTheCentre) {
    BuildingModel m{Edge(-5000, 0, 10000, 5000, 0, 10000)};
    const SkyProjection p = ProjectSky(m, TypeB(), true);
    const auto& roof = p.edgeChains[0];
    ASSERT_EQ(roof.size(), 42u);
    ExpectNear(roof[20], MakeAcadPoint(0, 0, 0), 1e-6);
    for (const TLineEnt& s : p.segs) {
        EXPECT_TRUE(std::isfinite(static_cast<double>(s.st.x)) && std::isfinite(static_cast<double>(s.st.y)));
    }
}

// An outline: a square of half side 20000 around the centre, counter-clockwise.
std::vector<TLineEnt> SquareOutline() {
    const double h = 20000;
    const double c[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    std::vector<TLineEnt> out;
    for (int k = 0; k < 4; ++k)
        out.push_back(Edge(c[k][0], c[k][1], 0, c[(k + 1) % 4][0], c[(k + 1) % 4][1], 0));
    return out;
}

TEST(SkyPolygonTest, RaysAreCastAtMostTenDegreesApart) {
    struct Case {
        double fromDeg, toDeg;
        std::vector<double> rayDeg;
    } cases[] = {{60, 85, {60 + 25.0 / 3, 60 + 50.0 / 3}},
                 {60, 75, {67.5}},
                 {60, 60, {}},
                 {100, 130, {107.5, 115, 122.5}}};
    for (const Case& c : cases) {
        auto corner = [](double deg) {
            return TTempPoint{
                0, MakeAcadPoint(5000 * std::cos(deg * kPi / 180), 5000 * std::sin(deg * kPi / 180), 0), {}};
        };
        const std::vector<TTempPoint> corners{corner(c.fromDeg), corner(c.toDeg)};
        const std::vector<TAcadPoint> poly = SkyPolygonPoints(corners, SquareOutline(), TypeB());
        ASSERT_EQ(poly.size(), c.rayDeg.size() + 2) << c.fromDeg << "-" << c.toDeg;
        for (std::size_t k = 0; k < c.rayDeg.size(); ++k)
            EXPECT_NEAR(AngleDeg(poly[k + 1]), c.rayDeg[k], 1e-9);
    }
}

TEST(SkyTriangleTest, ATriangleNoHigherThanATenthGetsNoRow) {
    struct Case {
        double nearY;
        bool row;
    } cases[] = {{0.05, false}, {0.1, false}, {0.2, true}, {-3000, true}};
    for (const Case& c : cases) {
        const std::vector<TAcadPoint> poly{MakeAcadPoint(10000, 0, 0), MakeAcadPoint(5000, c.nearY, 0)};
        const std::vector<SkyTriangle> t = SkyTriangles(poly, SquareOutline(), TypeB(), false);
        ASSERT_EQ(t.size(), c.row ? 1u : 0u) << c.nearY;
        if (!c.row) continue;
        EXPECT_EQ(t[0].row.no, 1);
        EXPECT_NEAR(t[0].row.teihen, 10000, 1e-9);
        EXPECT_NEAR(t[0].row.takasa, std::fabs(c.nearY), 1e-6);
        ExpectNear(t[0].foot, MakeAcadPoint(5000, 0, 0));
    }
}

TEST(SkyTriangleTest, TheCircumscribedSideTouchesTheOutline) {
    // A chord from 0 to 10 degrees at 10000 under a straight outline segment bulging outward at
    // 10400 along the bisector: the circumscribed side runs parallel to the chord through the
    // touching point, so both outer vertices move out by the same ratio.
    const double a = 10 * kPi / 180;
    const TAcadPoint p0 = MakeAcadPoint(10000, 0, 0),
                     p1 = MakeAcadPoint(10000 * std::cos(a), 10000 * std::sin(a), 0);
    const double mid = 10000 * std::cos(a / 2);  // the chord's distance from the centre
    const TAcadPoint touch = MakeAcadPoint(10400 * std::cos(a / 2), 10400 * std::sin(a / 2), 0);
    const TAcadPoint along = MakeAcadPoint(-std::sin(a / 2) * 4000, std::cos(a / 2) * 4000, 0);
    std::vector<TLineEnt> outline{
        Edge(static_cast<double>(touch.x - along.x), static_cast<double>(touch.y - along.y), 0,
             static_cast<double>(touch.x + along.x), static_cast<double>(touch.y + along.y), 0)};
    const std::vector<TAcadPoint> poly{p0, p1};
    const std::vector<SkyTriangle> in = SkyTriangles(poly, outline, TypeB(), false);
    const std::vector<SkyTriangle> out = SkyTriangles(poly, outline, TypeB(), true);
    ASSERT_EQ(in.size(), 1u);
    ASSERT_EQ(out.size(), 1u);
    const double k = 10400 / mid;
    EXPECT_NEAR(out[0].row.teihen, in[0].row.teihen * k, 1e-6);
    EXPECT_NEAR(out[0].row.takasa, in[0].row.takasa * k, 1e-6);
}

TEST(SkyAreaTest, CircleAreasAndTheWorkedSector) {
    SkyMapFrame a;
    a.radiusMm = 2500;  // type A: 25 paper mm at scale 100
    a.drawingScale = 100;
    EXPECT_DOUBLE_EQ(Round3(SkyCircleArea(a)), 1963.495);
    EXPECT_DOUBLE_EQ(Round3(SkyCircleArea(TypeB())), 196349.541);

    // theta 60.000, one triangle of 20 x 10 paper mm (area 100): S = 327.2492..., W = 227.249,
    // sky factor 88.426.
    SkySector sector;
    sector.thetaDeg = 60;
    sector.circle0 = SkyCircleArea(a);
    sector.sectorArea = sector.circle0 * 60 / 360;
    sector.circle = Round3(sector.circle0);
    EXPECT_NEAR(sector.sectorArea, 327.2492, 5e-5);
    std::vector<SkyTriangle> t(1);
    t[0].row.teihen = 2000;
    t[0].row.takasa = 1000;
    const SkyTriangleAreas areas = SkyFactorOfTriangles(t, sector, a);
    EXPECT_DOUBLE_EQ(t[0].row.menseki, 100.0);
    EXPECT_DOUBLE_EQ(areas.sum, 100.0);
    EXPECT_DOUBLE_EQ(areas.projected, 227.249);
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.3f", areas.factor);
    EXPECT_STREQ(shown, "88.426");
}

TEST(SkyAreaTest, RoundingsReadBackWhatIsPrinted) {
    EXPECT_DOUBLE_EQ(Round3(1.23449), 1.234);
    EXPECT_DOUBLE_EQ(Round3(-2.0005), -2.001);  // 2.0005 is stored a little above
    EXPECT_DOUBLE_EQ(Round5(0.123456), 0.12346);
    EXPECT_DOUBLE_EQ(PlaneHeightMmOfText("1.5"), 1500);
    EXPECT_DOUBLE_EQ(PlaneHeightMmOfText("12:30"), 0);
}

TEST(SkyCornerTest, AVertexDoublingBackIsACornerOnlyForTheRecompute) {
    const std::vector<TLineEnt> outline{
        Edge(1000, 1000, 0, 3000, 1000, 0), Edge(3000, 1000, 0, 1000, 1000, 0),
        Edge(1000, 1000, 0, 1000, 3000, 0), Edge(1000, 3000, 0, 1000, 1000, 0)};
    const auto recompute = FindSkyCorners(outline, TypeB(), false);
    const auto drawing = FindSkyCorners(outline, TypeB(), true);
    EXPECT_EQ(recompute.size(), drawing.size() + 2);
    auto has = [](const std::vector<TTempPoint>& c, double x, double y) {
        return std::any_of(c.begin(), c.end(), [&](const TTempPoint& p) {
            return SamePoint2D(p.pt, MakeAcadPoint(x, y, 0), 1e-9L);
        });
    };
    EXPECT_TRUE(has(recompute, 3000, 1000));
    EXPECT_FALSE(has(drawing, 3000, 1000));
    // A vertex on the circle is no corner.
    const double r = 25000;
    const std::vector<TLineEnt> onCircle{Edge(0, 0, 0, r, 0, 0), Edge(r, 0, 0, 0, r, 0),
                                         Edge(0, r, 0, 0, 0, 0)};
    const auto c = FindSkyCorners(onCircle, TypeB(), false);
    ASSERT_EQ(c.size(), 1u);
    ExpectNear(c[0].pt, MakeAcadPoint(0, 0, 0));
}

TEST(SkyCornerTest, CornersRunCounterClockwiseEndingWithTheSectorEnd) {
    auto at = [](double deg, double d) {
        return TTempPoint{
            0, MakeAcadPoint(d * std::cos(deg * kPi / 180), d * std::sin(deg * kPi / 180), 0), {}};
    };
    // Chain order (counter-clockwise outline): 100, 60, 80, 120 degrees.
    std::vector<TTempPoint> corners{at(100, 9000), at(60, 8000), at(80, 7000), at(120, 6000)};
    const std::optional<SkySector> s = OrderSkyCorners(corners, TypeB());
    ASSERT_TRUE(s);
    EXPECT_NEAR(AngleDeg(s->a), 60, 1e-9);
    EXPECT_NEAR(AngleDeg(s->b), 120, 1e-9);
    EXPECT_DOUBLE_EQ(s->thetaDeg, 60.0);
    // Ranks from b: 120 -> 0, then around the list 100 -> 1, 60 -> 2, 80 -> 3; by descending rank.
    const double expected[] = {80, 60, 100, 120};
    ASSERT_EQ(corners.size(), 4u);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(AngleDeg(corners[static_cast<std::size_t>(k)].pt), expected[k], 1e-9);
    // Corners all in one direction open no sector.
    std::vector<TTempPoint> inLine{at(90, 5000), at(90, 8000)};
    EXPECT_FALSE(OrderSkyCorners(inLine, TypeB()));
}

TEST(SkyPositionTest, RecordsTakeTheNumberOfTheNearestCornerInTheirAzimuth) {
    SkyMapFrame f = TypeB();
    f.northRad = 120 * kPi / 180;  // the map is turned by -30 degrees
    auto corner = [&](double planDeg, double d) {
        const double mapDeg = planDeg - 30;
        return TTempPoint{
            0, MakeAcadPoint(d * std::cos(mapDeg * kPi / 180), d * std::sin(mapDeg * kPi / 180), 0), {}};
    };
    std::vector<TTempPoint> corners{corner(70, 9000), corner(70, 6000), corner(100, 8000)};
    std::vector<TTateiti> records(4);
    records[0].houido = 70;   // both corners at 70: the nearer (second) wins
    records[1].houido = 100;  // the third
    records[2].houido = 45;   // no corner
    records[3] = records[1];  // the same building point again: not listed twice
    MatchSkyPositions(records, corners, f);
    EXPECT_EQ(records[0].no, 2);
    EXPECT_EQ(records[1].no, 3);
    EXPECT_EQ(records[2].no, 0);
    EXPECT_EQ(records[3].no, 0);
}

TEST(SkyFactorTest, AWallInFrontGivesBracketingTriangleFiguresAndNoAreaWithoutMeasurement) {
    SkyOutlineEngine engine;
    const SkyMapFrame frame = TypeB();
    ASSERT_TRUE(GetTenkuLine(Box(-20000, 10000, 20000, 15000, 10000), frame, engine));
    const double area = OutlineArea(engine.Outline());
    const SkyFactors f = GetTenkuRitu(engine, frame, area);
    ASSERT_TRUE(f.ok && f.area);
    EXPECT_LE(*f.planned, *f.area);
    EXPECT_GE(*f.conforming, *f.area);
    EXPECT_TRUE(engine.Outline().empty());
    // Without a measurement the AREA method has no result (it is not taken as a free sky).
    ASSERT_TRUE(GetTenkuLine(Box(-20000, 10000, 20000, 15000, 10000), frame, engine));
    EXPECT_FALSE(GetTenkuRitu(engine, frame, std::nullopt).area);
    // A building below the plane gives no outline.
    SkyMapFrame high = frame;
    high.planeHeightMm = 20000;
    EXPECT_FALSE(GetTenkuLine(Box(-20000, 10000, 20000, 15000, 10000), high, engine));
}

TEST(SkyPointPlaceTest, PointsOnAWallOrInsideAFootprintAreTold) {
    // A 20 x 10 m block 20 m high, a ring of 30 x 26 m round a 14 x 10 m court, and a 40 m square
    // block 10 m high carrying a 10 m square wing 20 m high.
    BuildingModel block = Box(0, 0, 20000, 10000, 20000);
    BuildingModel ring = Box(100000, 0, 130000, 26000, 12000);
    const BuildingModel court = Box(108000, 8000, 122000, 18000, 12000);
    ring.insert(ring.end(), court.begin(), court.end());
    BuildingModel stacked = Box(200000, 0, 240000, 40000, 10000);
    const BuildingModel wing = Box(215000, 15000, 225000, 25000, 20000);
    stacked.insert(stacked.end(), wing.begin(), wing.end());
    struct Case {
        const char* what;
        const BuildingModel* model;
        double x, y, planeMm;
        SkyPointPlace place;
    };
    const Case cases[] = {
        {"on a face", &block, 10000, 0, 0, SkyPointPlace::kOnFace},
        {"at a corner", &block, 20000, 10000, 0, SkyPointPlace::kOnFace},
        {"a micrometre in front of a face", &block, 10000, -0.001, 0, SkyPointPlace::kOnFace},
        {"2 mm in front of a face", &block, 10000, -2, 0, SkyPointPlace::kOutside},
        {"inside", &block, 5000, 5000, 0, SkyPointPlace::kInside},
        {"inside, on the plane 4 m up", &block, 5000, 5000, 4000, SkyPointPlace::kInside},
        {"inside a block whose top is below the plane", &block, 5000, 5000, 25000, SkyPointPlace::kOutside},
        {"in the court", &ring, 115000, 13000, 0, SkyPointPlace::kOutside},
        {"in the ring's body", &ring, 104000, 13000, 0, SkyPointPlace::kInside},
        {"inside the wing", &stacked, 220000, 20000, 0, SkyPointPlace::kInside},
        {"inside the block beside the wing", &stacked, 205000, 20000, 0, SkyPointPlace::kInside},
        {"beside the block", &stacked, 250000, 20000, 0, SkyPointPlace::kOutside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SkyMapFrame frame = TypeB();
        frame.point = MakeAcadPoint(c.x, c.y, 0);
        frame.planeHeightMm = c.planeMm;
        EXPECT_EQ(PlaceOfSkyPoint(*c.model, frame), c.place);
        const SkyPointFigures m = MeasureSkyPoint(*c.model, frame);
        EXPECT_EQ(m.place, c.place);
        // No figure is given for a point that is not outside.
        if (c.place != SkyPointPlace::kOutside) {
            EXPECT_FALSE(m.factors.planned || m.factors.conforming);
        }
    }
}

}  // namespace
}  // namespace umbrant
