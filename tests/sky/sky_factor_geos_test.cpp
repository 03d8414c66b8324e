// The sky factor against exact values worked out apart from the program: the closed form of a long
// wall, and the area of the union of projected faces computed by GEOS for walls and boxes.
#include <geos_c.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sky/sky_factor.h"

#include "support/geos_context.h"
#include "support/scenes.h"
#include "support/sky_reference.h"

namespace umbrant {
namespace {

using testing::Face3;
using testing::SkyMapGeometry;
using Ring = std::vector<std::pair<double, double>>;

constexpr double kRadiusMm = 25000;  // type B: 250 paper mm at scale 100
constexpr double kPi = std::numbers::pi;

// The AREA method measures a polygon through the outline's points, which lie on the exact curves
// every 250 mm and every 0.25 degrees of the horizon: it must agree with the exact value closely.
constexpr double kAreaToleranceP = 0.05;
// The triangle methods cut the sector into triangles at most 10 degrees wide, whose outer sides are
// chords of the outline or lines touching it: a small one-sided error.
constexpr double kTriangleToleranceP = 0.1;
// The slack of the one-sided comparisons: the sector angle enters the computation rounded to
// 0.001 degree, which moves the sector's area by up to 0.0005 / 360 of the circle (1.4e-4 points),
// and the reference is off by about 1e-5 points (its polygons are inscribed in the exact curves,
// with samples at most 12.5 mm apart on the map).
constexpr double kOneSidedSlackP = 2e-4;

SkyMapFrame FrameAt(double x, double y) {
    SkyMapFrame frame;
    frame.point = MakeAcadPoint(x, y, 0);
    frame.planeHeightMm = 0;
    frame.drawingScale = 100;
    frame.radiusMm = kRadiusMm;
    frame.northRad = kPi / 2;
    return frame;
}

SkyMapGeometry GeometryOf(const SkyMapFrame& frame) {
    return {static_cast<double>(frame.point.x), static_cast<double>(frame.point.y), frame.planeHeightMm,
            frame.radiusMm};
}

// What the program makes of a building at a frame: the outline, its raw area for the AREA method,
// and the three sky factors.
struct Measured {
    bool traced = false;
    double outlineAreaMm2 = 0;
    SkyFactors factors;
};

Measured Measure(const BuildingModel& model, const SkyMapFrame& frame) {
    Measured m;
    SkyOutlineEngine engine;
    m.traced = GetTenkuLine(model, frame, engine);
    if (!m.traced) return m;
    m.outlineAreaMm2 = OutlineArea(engine.Outline());
    m.factors = GetTenkuRitu(engine, frame, m.outlineAreaMm2);
    return m;
}

// A wall standing on the ground as a line with a thickness becomes: its foot, its top and the two
// ends' verticals.
BuildingModel Wall(double x0, double y0, double x1, double y1, double heightMm) {
    using testing::Edge;
    return {Edge(x0, y0, 0, x1, y1, 0), Edge(x0, y0, heightMm, x1, y1, heightMm),
            Edge(x0, y0, 0, x0, y0, heightMm), Edge(x1, y1, 0, x1, y1, heightMm)};
}

// The exact sky factor in front of an endless wall of height H at distance D, tan(beta) = H / D.
//
// Put the point at the origin and the wall in the plane y = D, 0 <= z <= H. A direction, the unit
// vector u with u_z >= 0, meets the wall when u_y > 0 and the ray reaches y = D at a height
// D u_z / u_y <= H, that is u_z <= u_y tan(beta). Orthographically the direction lands on the map
// at R (u_x, u_y) (R cos h along the azimuth), and u_z^2 = 1 - u_x^2 - u_y^2, so for a map point
// (x, y) = R (u_x, u_y) with y > 0 the condition reads
//     x^2 + y^2 (1 + tan^2 beta) >= R^2,   i.e.   x^2 / R^2 + y^2 / (R cos beta)^2 >= 1.
// The wall fills the front half of the disc outside the ellipse of semi-axes R (along the wall) and
// R cos(beta) (towards it); the top line projects onto that half-ellipse. (It is not a circular
// segment: a great circle seen from above is an ellipse about the centre.) The projected area is
// the half disc less the half ellipse, pi R^2 (1 - cos beta) / 2, and the sky factor
//     (pi R^2 - pi R^2 (1 - cos beta) / 2) / (pi R^2) = (1 + cos beta) / 2.
// Checks: beta -> 0 leaves 100 %, a wall rising to the zenith leaves 50 %.
//
// A wall running a length L to each side misses the two horn tips of this lune beyond the azimuth
// phi0 = D / L from its line; near the horizon the lune is (1 - r^2) / 2 ~ phi^2 tan^2(beta) / 2 wide
// (r the ellipse's radius at angle phi, R = 1), so the tips hold tan^2(beta) phi0^3 / 3 of R^2, which
// is below 1e-4 percentage points for every wall below.
double EndlessWallSkyFactor(double heightMm, double distanceMm) {
    return (1 + std::cos(std::atan2(heightMm, distanceMm))) / 2 * 100;
}

class SkyFactorGeos : public ::testing::Test, protected testing::GeosContext {
  protected:
    void LongWallCases(double halfLengthMm, bool withReference);
};

TEST_F(SkyFactorGeos, LongWallAgainstTheClosedForm) {
    // 2.5 km to each side, checked against the reference too; then 100 km and 10 000 km, whose
    // edges are sampled by angle with the memory of a short one.
    for (const double kHalfLengthMm : {2.5e6, 5e7, 5e9}) {
        SCOPED_TRACE(::testing::Message() << "half length " << kHalfLengthMm);
        LongWallCases(kHalfLengthMm, kHalfLengthMm < 1e7);
    }
}

void SkyFactorGeos::LongWallCases(double kHalfLengthMm, bool withReference) {
    struct Case {
        double heightMm, distanceMm;
        double towardsDeg;  // direction from the point to the wall, counter-clockwise from +x
    };
    const Case cases[] = {
        {3000, 10000, 90},  {10000, 10000, 90}, {30000, 10000, 0},  {20000, 5000, 210},
        {5000, 20000, 300}, {60000, 8000, 45},  {1500, 30000, 135}, {45000, 3000, 270},
    };
    const double px = 3000, py = -2000;  // off the origin, the wall reaching negative coordinates
    for (const Case& c : cases) {
        const double a = c.towardsDeg * kPi / 180;
        const double fx = px + c.distanceMm * std::cos(a), fy = py + c.distanceMm * std::sin(a);
        const double tx = -std::sin(a) * kHalfLengthMm, ty = std::cos(a) * kHalfLengthMm;
        const SkyMapFrame frame = FrameAt(px, py);
        const double expected = EndlessWallSkyFactor(c.heightMm, c.distanceMm);
        SCOPED_TRACE(::testing::Message() << "H " << c.heightMm << " D " << c.distanceMm << " towards "
                                          << c.towardsDeg << " exact " << expected);

        // The reference itself, on the same wall of finite length.
        if (withReference) {
            const std::vector<Face3> face = {{{fx - tx, fy - ty, 0},
                                              {fx + tx, fy + ty, 0},
                                              {fx + tx, fy + ty, c.heightMm},
                                              {fx - tx, fy - ty, c.heightMm}}};
            EXPECT_NEAR(testing::SkyFactorOfProjectedArea(
                            testing::ProjectedAreaMm2(h_, face, GeometryOf(frame)), GeometryOf(frame)),
                        expected, 2e-4);  // its own error and the missing tips
        }

        const Measured m = Measure(Wall(fx - tx, fy - ty, fx + tx, fy + ty, c.heightMm), frame);
        ASSERT_TRUE(m.traced);
        ASSERT_TRUE(m.factors.area.has_value());
        EXPECT_NEAR(*m.factors.area, expected, kAreaToleranceP);
        EXPECT_NEAR(AreaSkyFactor(m.outlineAreaMm2, frame), expected, kAreaToleranceP);
    }
}

// A box seen from one side: the plan ring, its height and the measurement point.
struct BoxCase {
    Ring ring;
    double heightMm = 0;
    double px = 0, py = 0;
};

std::string Describe(const BoxCase& b) {
    std::ostringstream s;
    s.precision(10);
    s << "point (" << b.px << ", " << b.py << "), height " << b.heightMm << ", ring";
    for (const auto& [x, y] : b.ring) s << " (" << x << ", " << y << ")";
    return s.str();
}

// Random boxes round random points: 1 to 40 m wide and deep, 2 to 80 m high, turned any way, their
// centres 4 to 80 m away in any direction. A box must keep 1 m off the point and span less than 170
// degrees as seen from it, so that its projection lies clearly on one side of the map.
std::vector<BoxCase> RandomBoxes(int count) {
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> place(-20000, 20000), size(1000, 40000), height(2000, 80000),
        distance(4000, 80000), turn(0, 2 * kPi);
    std::vector<BoxCase> boxes;
    while (static_cast<int>(boxes.size()) < count) {
        BoxCase b;
        b.px = place(rng), b.py = place(rng);
        const double w = size(rng), d = size(rng), dist = distance(rng), towards = turn(rng), rot = turn(rng);
        b.heightMm = height(rng);
        const double cx = b.px + dist * std::cos(towards), cy = b.py + dist * std::sin(towards);
        for (auto [u, v] : std::vector<std::pair<double, double>>{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
            const double x = u * w / 2, y = v * d / 2;
            b.ring.emplace_back(cx + x * std::cos(rot) - y * std::sin(rot),
                                cy + x * std::sin(rot) + y * std::cos(rot));
        }
        // Azimuths of the corners about the direction of the centre, and the plan distance from the
        // point to each side.
        double lo = 0, hi = 0, nearest = 1e300;
        for (std::size_t i = 0; i < 4; ++i) {
            const auto [x, y] = b.ring[i];
            const auto [x2, y2] = b.ring[(i + 1) % 4];
            const double rel = std::remainder(std::atan2(y - b.py, x - b.px) - towards, 2 * kPi);
            lo = std::min(lo, rel), hi = std::max(hi, rel);
            const double ex = x2 - x, ey = y2 - y;
            const double t = std::clamp(((b.px - x) * ex + (b.py - y) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
            nearest = std::min(nearest, std::hypot(x + t * ex - b.px, y + t * ey - b.py));
        }
        // A point inside the box would see the corners all round, more than 170 degrees.
        if (nearest < 1000 || hi - lo > 170 * kPi / 180) continue;
        boxes.push_back(b);
    }
    return boxes;
}

// One box measured by the program and by the reference.
struct BoxResult {
    BoxCase box;
    Measured measured;
    double exact = 0;
};

BoxResult MeasureBox(GEOSContextHandle_t g, const BoxCase& b) {
    BoxResult r{b, {}, 0};
    const SkyMapFrame frame = FrameAt(b.px, b.py);
    BuildingModel model;
    testing::AddPrism(model, b.ring, b.heightMm);
    r.measured = Measure(model, frame);
    const SkyMapGeometry map = GeometryOf(frame);
    r.exact = testing::SkyFactorOfProjectedArea(
        testing::ProjectedAreaMm2(g, testing::PrismFaces(b.ring, b.heightMm), map), map);
    return r;
}

// The inscribed triangles (planned building) leave at most the exact sky, the circumscribed ones
// (conforming building) at least, each within a tenth of a point; so the planned figure is never
// above the conforming one. Returns the deviations from the exact value.
std::pair<double, double> ExpectBracket(const BoxResult& r) {
    const double planned = *r.measured.factors.planned, conforming = *r.measured.factors.conforming;
    SCOPED_TRACE(::testing::Message() << Describe(r.box) << ": exact " << r.exact << ", planned " << planned
                                      << ", conforming " << conforming);
    EXPECT_LE(planned, r.exact + kOneSidedSlackP);
    EXPECT_GE(conforming, r.exact - kOneSidedSlackP);
    EXPECT_NEAR(planned, r.exact, kTriangleToleranceP);
    EXPECT_NEAR(conforming, r.exact, kTriangleToleranceP);
    EXPECT_LE(planned, conforming);
    return {planned - r.exact, conforming - r.exact};
}

// Boxes chosen to show the shapes of projection that the triangles must follow, all seen from the
// origin.
TEST_F(SkyFactorGeos, TriangleMethodsBracketTheExactValueOnChosenBoxes) {
    struct Case {
        const char* name;
        BoxCase box;
    };
    const Case cases[] = {
        {"tall and near, seen square-on",
         {{{-5000, -15000}, {5000, -15000}, {5000, -3000}, {-5000, -3000}}, 60000}},
        {"seen corner-on", {{{9000, -1000}, {16000, -7000}, {22000, 0}, {15000, 6000}}, 40000}},
        {"turned 30 degrees",
         {{{10553.848, -1397.114}, {20946.152, 4602.886}, {16446.152, 12397.114}, {6053.848, 6397.114}},
          25000}},
        // Low and far: the outline runs within 56 mm of the circle, closer than the sagitta of the
        // triangles' outer sides (about 80 mm), so a side moved out would carry its ends beyond the
        // circle.
        {"low and far", {{{30000, -9000}, {32000, -9000}, {32000, 11000}, {30000, 11000}}, 2000}},
        // Square-on with the point on the box's axis: the ray of the division at 0 degrees meets the
        // outline exactly at one of its vertices.
        {"square-on, the point on its axis",
         {{{10000, -8000}, {25000, -8000}, {25000, 8000}, {10000, 8000}}, 30000}},
        // The outermost vertical stands at -2.15 degrees; the top edge's image reaches it nearly
        // along the radius (it bends there by 0.83 degrees).
        {"tall and near, the outermost corner hardly bending",
         {{{2000, 0}, {8000, -300}, {8000, 20000}, {2000, 20000}}, 20000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BoxResult r = MeasureBox(h_, c.box);
        ASSERT_TRUE(r.measured.traced);
        ASSERT_TRUE(r.measured.factors.ok);
        ExpectBracket(r);
    }
}

// Several buildings seen from one point: the sky between them reaches the horizon, and the
// triangles must follow it down to the circle. Each scene: prisms and the point.
TEST_F(SkyFactorGeos, TriangleMethodsBracketTheExactValueOfSeveralBuildings) {
    auto polygon = [](double cx, double cy, double r, int n) {
        Ring ring;
        for (int i = 0; i < n; ++i)
            ring.emplace_back(cx + r * std::cos(2 * kPi * i / n), cy + r * std::sin(2 * kPi * i / n));
        return ring;
    };
    struct Scene {
        const char* name;
        std::vector<testing::Prism> prisms;
        double px, py;
    };
    const Scene scenes[] = {
        {"two boxes with sky between them",
         {{{{-20000, 10000}, {-6000, 10000}, {-6000, 16000}, {-20000, 16000}}, 18000},
          {{{6000, 12000}, {20000, 12000}, {20000, 18000}, {6000, 18000}}, 24000}},
         0,
         0},
        // A low wing, a taller wing and a round tower of 36 sides, seen from the north-west.
        {"two wings and a tower",
         {{{{5000, 5000}, {30000, 5000}, {30000, 13000}, {5000, 13000}}, 12000},
          {{{5000, 13000}, {13000, 13000}, {13000, 28000}, {5000, 28000}}, 21000},
          {polygon(33000, 24000, 2500, 36), 15000}},
         10000,
         42000},
        // The tower alone: the images of its roof edges meet at vertices that point at the centre
        // with bends of less than 1.8 degrees.
        {"a round tower", {{polygon(33000, 24000, 2500, 36), 15000}}, 10000, 42000},
    };
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        const SkyMapFrame frame = FrameAt(scene.px, scene.py);
        BuildingModel model;
        std::vector<testing::Face3> faces;
        for (const testing::Prism& p : scene.prisms) {
            testing::AddPrism(model, p.ring, p.heightMm);
            const auto f = testing::PrismFaces(p.ring, p.heightMm);
            faces.insert(faces.end(), f.begin(), f.end());
        }
        const Measured m = Measure(model, frame);
        ASSERT_TRUE(m.traced && m.factors.ok);
        const SkyMapGeometry map = GeometryOf(frame);
        const double exact =
            testing::SkyFactorOfProjectedArea(testing::ProjectedAreaMm2(h_, faces, map), map);
        const double planned = *m.factors.planned, conforming = *m.factors.conforming;
        SCOPED_TRACE(::testing::Message()
                     << "exact " << exact << ", planned " << planned << ", conforming " << conforming);
        EXPECT_LE(planned, exact + kOneSidedSlackP);
        EXPECT_GE(conforming, exact - kOneSidedSlackP);
        EXPECT_NEAR(planned, exact, kTriangleToleranceP);
        EXPECT_NEAR(conforming, exact, kTriangleToleranceP);
        EXPECT_NEAR(*m.factors.area, exact, kAreaToleranceP);
    }
}

// Buildings seen all round or over more than half a circle: the figures of the parts add up to the
// exact one. Each scene lists the prisms; `walls` are plain walls (a ring's court side) whose faces
// the reference takes without a roof.
TEST_F(SkyFactorGeos, PointsSeeingBuildingsOverMoreThanHalfACircle) {
    struct Scene {
        const char* name;
        std::vector<testing::Prism> prisms;
        double px, py;
        std::vector<testing::Prism> courts;  // rings whose walls face a court: walls only
    };
    auto box = [](double x0, double y0, double x1, double y1) {
        return Ring{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    };
    auto tower = [&](double distanceMm, double deg) {
        const double cx = distanceMm * std::cos(deg * kPi / 180), cy = distanceMm * std::sin(deg * kPi / 180);
        return box(cx - 2000, cy - 2000, cx + 2000, cy + 2000);
    };
    const Scene scenes[] = {
        {"a street between two 20 m blocks",
         {{box(-12000, -5000, -2000, 5000), 20000}, {box(2000, -5000, 12000, 5000), 20000}},
         0,
         0,
         {}},
        {"a street between an 18 m and a 24 m block",
         {{box(-30000, -20000, -4000, 20000), 18000}, {box(5000, -15000, 25000, 25000), 24000}},
         0,
         3000,
         {}},
        {"the inner corner of an L",
         {{{{0, 0}, {30000, 0}, {30000, 10000}, {10000, 10000}, {10000, 30000}, {0, 30000}}, 20000}},
         14000,
         13000,
         {}},
        {"two towers 178 degrees apart", {{tower(20000, 10), 30000}, {tower(20000, 188), 30000}}, 0, 0, {}},
        {"two towers 170 degrees apart", {{tower(20000, 10), 30000}, {tower(20000, 180), 30000}}, 0, 0, {}},
        {"four blocks round a crossing",
         {{box(4000, 4000, 20000, 20000), 15000},
          {box(-20000, 4000, -4000, 20000), 25000},
          {box(-20000, -20000, -4000, -4000), 10000},
          {box(4000, -20000, 20000, -4000), 30000}},
         500,
         -700,
         {}},
        {"2 mm in front of a block's face", {{box(-10000, 0, 10000, 10000), 20000}}, 300, -2, {}},
        {"2 mm off a block's corner", {{box(0, 0, 10000, 10000), 20000}}, -1.5, -1.5, {}},
        {"a courtyard",
         {{box(-15000, -13000, 15000, 13000), 12000}},
         2000,
         -1000,
         {{box(-7000, -5000, 7000, 5000), 12000}}},
    };
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        const SkyMapFrame frame = FrameAt(scene.px, scene.py);
        BuildingModel model;
        std::vector<testing::Face3> faces;
        for (const testing::Prism& p : scene.prisms) {
            testing::AddPrism(model, p.ring, p.heightMm);
            auto f = testing::PrismFaces(p.ring, p.heightMm);
            // A ring with a court: the court's walls hide everything beyond them, so the outer
            // walls and the roof are left to them.
            if (!scene.courts.empty()) f.clear();
            faces.insert(faces.end(), f.begin(), f.end());
        }
        for (const testing::Prism& c : scene.courts) {
            testing::AddPrism(model, c.ring, c.heightMm);
            auto f = testing::PrismFaces(c.ring, c.heightMm);
            f.pop_back();  // no roof over the court
            faces.insert(faces.end(), f.begin(), f.end());
        }
        const SkyPointFigures m = MeasureSkyPoint(model, frame);
        ASSERT_EQ(m.place, SkyPointPlace::kOutside);
        ASSERT_TRUE(m.traced && m.factors.ok);
        double areaMm2 = 0;
        for (const auto& outline : m.outlines) areaMm2 += OutlineArea(outline);
        const double area = AreaSkyFactor(areaMm2, frame);
        const SkyMapGeometry map = GeometryOf(frame);
        const double exact =
            testing::SkyFactorOfProjectedArea(testing::ProjectedAreaMm2(h_, faces, map), map);
        const double planned = *m.factors.planned, conforming = *m.factors.conforming;
        SCOPED_TRACE(::testing::Message()
                     << "exact " << exact << ", planned " << planned << ", conforming " << conforming
                     << ", area " << area << ", parts " << m.outlines.size());
        // Each part is measured as a building seen on one side: it rounds its sector angle, and its
        // triangles keep within their tolerance of its exact share (four near blocks round a
        // crossing are each 0.04 to 0.09 points below theirs).
        const double parts = static_cast<double>(m.outlines.size());
        EXPECT_LE(planned, exact + parts * kOneSidedSlackP);
        EXPECT_GE(conforming, exact - parts * kOneSidedSlackP);
        EXPECT_NEAR(planned, exact, parts * kTriangleToleranceP);
        EXPECT_NEAR(conforming, exact, parts * kTriangleToleranceP);
        EXPECT_NEAR(area, exact, kAreaToleranceP);
    }
}

// The street of two 20 m blocks, worked out by hand: seen from the middle of the street each block
// fills, beyond the directions of its near face, the sky down from the face's top. With the faces
// 2 m away and 10 m long the exact figure is 25.768 % (the GEOS reference above gives the same);
// the three figures must not stray from it by more than their tolerances.
TEST_F(SkyFactorGeos, StreetBetweenTwoBlocksKeepsItsFigure) {
    BuildingModel model = testing::Box(-12000, -5000, -2000, 5000, 20000);
    const BuildingModel other = testing::Box(2000, -5000, 12000, 5000, 20000);
    model.insert(model.end(), other.begin(), other.end());
    const SkyMapFrame frame = FrameAt(0, 0);
    const SkyPointFigures m = MeasureSkyPoint(model, frame);
    ASSERT_TRUE(m.factors.ok);
    EXPECT_NEAR(*m.factors.planned, 25.768, kTriangleToleranceP);
    EXPECT_NEAR(*m.factors.conforming, 25.768, kTriangleToleranceP);
    double areaMm2 = 0;
    for (const auto& outline : m.outlines) areaMm2 += OutlineArea(outline);
    EXPECT_NEAR(AreaSkyFactor(areaMm2, frame), 25.768, kAreaToleranceP);
}

// The random boxes measured once for the tests below.
const std::vector<BoxResult>& RandomBoxResults(GEOSContextHandle_t g) {
    static const std::vector<BoxResult> results = [g] {
        std::vector<BoxResult> out;
        for (const BoxCase& b : RandomBoxes(100)) out.push_back(MeasureBox(g, b));
        return out;
    }();
    return results;
}

TEST_F(SkyFactorGeos, TriangleMethodsBracketTheExactValueOnRandomBoxes) {
    int ran = 0;
    double worstPlanned = 0, worstConforming = 0;
    const auto& results = RandomBoxResults(h_);
    for (const BoxResult& r : results) {
        if (!r.measured.traced || !r.measured.factors.ok) continue;
        ++ran;
        const auto [planned, conforming] = ExpectBracket(r);
        worstPlanned = std::max(worstPlanned, std::abs(planned));
        worstConforming = std::max(worstConforming, std::abs(conforming));
    }
    EXPECT_GE(ran, static_cast<int>(results.size()) * 9 / 10);
    std::printf(
        "triangle methods on %d of %zu boxes: worst |planned - exact| %.4f, |conforming - exact| %.4f\n", ran,
        results.size(), worstPlanned, worstConforming);
}

TEST_F(SkyFactorGeos, AreaMethodMatchesTheExactValueOnRandomBoxes) {
    int ran = 0;
    double worst = 0;
    const auto& results = RandomBoxResults(h_);
    for (const BoxResult& r : results) {
        if (!r.measured.traced || !r.measured.factors.area) continue;
        ++ran;
        SCOPED_TRACE(::testing::Message() << Describe(r.box) << ": exact " << r.exact);
        EXPECT_NEAR(*r.measured.factors.area, r.exact, kAreaToleranceP);
        const double unrounded = AreaSkyFactor(r.measured.outlineAreaMm2, FrameAt(r.box.px, r.box.py));
        EXPECT_NEAR(unrounded, r.exact, kAreaToleranceP);
        worst = std::max(worst, std::abs(unrounded - r.exact));
    }
    EXPECT_GE(ran, static_cast<int>(results.size()) * 9 / 10);
    std::printf("AREA method on %d of %zu boxes: worst |area - exact| %.4f\n", ran, results.size(), worst);
}

}  // namespace
}  // namespace umbrant
