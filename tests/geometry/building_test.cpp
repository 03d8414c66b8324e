// Conversion of acquired entities into building edges, on shapes worked out by hand.
#include "geometry/building.h"

#include <gtest/gtest.h>

#include <cmath>

namespace umbrant {
namespace {

constexpr double kPi = 3.14159265358979323846;

TLineEnt Line(TAcadPoint st, TAcadPoint ed, double thickness, TAcadPoint normal = {0, 0, 1}) {
    TLineEnt e;
    e.st = st;
    e.ed = ed;
    e.atumi = thickness;
    e.code210 = normal;
    return e;
}

double Len3(const TLineEnt& e) {
    const long double dx = e.ed.x - e.st.x, dy = e.ed.y - e.st.y, dz = e.ed.z - e.st.z;
    return static_cast<double>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

void ExpectPoint(const TAcadPoint& p, double x, double y, double z, double tol = 1e-9) {
    EXPECT_NEAR(static_cast<double>(p.x), x, tol);
    EXPECT_NEAR(static_cast<double>(p.y), y, tol);
    EXPECT_NEAR(static_cast<double>(p.z), z, tol);
}

TEST(ExtrudeLines, ThickLineGivesFourEdges) {
    std::vector<TLineEnt> segs = {Line({0, 0, 0}, {10000, 0, 0}, 3000)};
    ExtrudeLines(segs);
    ASSERT_EQ(segs.size(), 4u);
    ExpectPoint(segs[1].st, 0, 0, 3000);  // top
    ExpectPoint(segs[1].ed, 10000, 0, 3000);
    EXPECT_DOUBLE_EQ(Len3(segs[2]), 3000);  // vertical at the start
    ExpectPoint(segs[2].st, 0, 0, 0);
    EXPECT_DOUBLE_EQ(Len3(segs[3]), 3000);  // vertical at the end
    ExpectPoint(segs[3].st, 10000, 0, 0);
    for (const auto& e : segs) EXPECT_EQ(e.atumi, 0);
}

TEST(PolylinesToLines, ThickClosedSquare) {
    acq::RawEntities raw;
    acq::TLwpEnt h;
    h.hand = "2A";
    h.code70 = 1;
    h.atumi = h.code39 = 3000;
    raw.polylines.push_back(h);
    for (auto [x, y] : {std::pair{0, 0}, {10000, 0}, {10000, 10000}, {0, 10000}})
        raw.vertices.push_back({"2A", MakeAcadPoint(x, y, 0), 0});
    raw.vertices.push_back({"OTHER", MakeAcadPoint(5, 5, 0), 0});  // another polyline's vertex
    std::vector<TLineEnt> segs;
    PolylinesToLines(raw, segs);
    ASSERT_EQ(segs.size(), 16u);  // 4 bottom, then per edge: top and two verticals
    int bottom = 0, top = 0, vertical = 0;
    for (const auto& e : segs) {
        if (e.st.z == 0 && e.ed.z == 0)
            ++bottom;
        else if (e.st.z == 3000 && e.ed.z == 3000)
            ++top;
        else if (e.st.x == e.ed.x && e.st.y == e.ed.y)
            ++vertical;
    }
    EXPECT_EQ(bottom, 4);
    EXPECT_EQ(top, 4);
    EXPECT_EQ(vertical, 8);
    ExpectPoint(segs[3].ed, 0, 0, 0);  // the closing edge returns to the first vertex
}

TEST(PolylinesToLines, BulgeBecomesHalfCircleOfChords) {
    acq::RawEntities raw;
    raw.polylines.push_back({"1", 0, 0, 0, 0, {0, 0, 1}});
    raw.vertices.push_back({"1", MakeAcadPoint(0, 0, 0), 1.0});
    raw.vertices.push_back({"1", MakeAcadPoint(10000, 0, 0), 0});
    std::vector<TLineEnt> segs;
    PolylinesToLines(raw, segs);
    EXPECT_TRUE(segs.empty());
    ASSERT_EQ(raw.arcs.size(), 1u);
    EXPECT_NEAR(raw.arcs[0].stdeg, 180, 1e-9);
    EXPECT_NEAR(raw.arcs[0].eddeg, 0, 1e-9);
    ArcsToLines(raw, segs, 10);
    // 18 chords of 10 degrees and one of zero length at the end.
    ASSERT_EQ(segs.size(), 19u);
    for (int k = 0; k < 18; ++k) EXPECT_NEAR(Len3(segs[k]), 2 * 5000 * std::sin(kPi / 36), 1e-6) << k;
    EXPECT_NEAR(Len3(segs[18]), 0, 1e-6);
    ExpectPoint(segs[0].st, 0, 0, 0, 1e-6);
    ExpectPoint(segs[8].ed, 5000, -5000, 0, 1e-6);  // the half circle below the chord
}

TEST(ArcsToLines, DownwardNormalIsNotMirrored) {
    // Seen from below (normal -Z) the arc from 0 to 90 degrees runs from world (-10,0) to (0,10).
    acq::RawEntities raw;
    acq::TArcEnt arc;
    arc.center = MakeAcadPoint(100, 200, 0);
    arc.hankei = 10;
    arc.stdeg = 0;
    arc.eddeg = 90;
    arc.code210 = MakeAcadPoint(0, 0, -1);
    raw.arcs.push_back(arc);
    std::vector<TLineEnt> segs;
    ArcsToLines(raw, segs, 10);
    ASSERT_EQ(segs.size(), 10u);  // 9 chords and the zero-length closing one
    ExpectPoint(segs.front().st, 90, 200, 0);
    ExpectPoint(segs[8].ed, 100, 210, 0);
    for (const auto& e : segs) EXPECT_LE(static_cast<double>(e.st.x), 100 + 1e-9);
}

TEST(ArcsToLines, ThickArcAcrossZero) {
    acq::RawEntities raw;
    acq::TArcEnt arc;
    arc.hankei = 1000;
    arc.stdeg = 350;
    arc.eddeg = 15;  // across 0: a 25-degree sweep
    arc.atumi = 500;
    raw.arcs.push_back(arc);
    std::vector<TLineEnt> segs;
    ArcsToLines(raw, segs, 10);
    // Points at 350, 360, 370, then 15: three chords; three top copies; four verticals.
    ASSERT_EQ(segs.size(), 10u);
    ExpectPoint(segs[2].ed, 1000 * std::cos(15 * kPi / 180), 1000 * std::sin(15 * kPi / 180), 0, 1e-6);
    ExpectPoint(segs[3].st, 1000 * std::cos(-10 * kPi / 180), 1000 * std::sin(-10 * kPi / 180), 500, 1e-6);
    EXPECT_NEAR(Len3(segs[9]), 500, 1e-9);
}

TEST(CirclesToLines, ThirtySixChordsFromZeroDegrees) {
    acq::RawEntities raw;
    raw.circles.push_back({MakeAcadPoint(0, 0, 0), 5000, 0, {0, 0, 1}});
    std::vector<TLineEnt> segs;
    CirclesToLines(raw, segs, false, 10);
    ASSERT_EQ(segs.size(), 36u);
    ExpectPoint(segs.front().st, 5000, 0, 0, 1e-9);  // the vertex at 0 degrees is there
    // Every chord spans 10 degrees; the closing one runs from 350 back to 0.
    for (const TLineEnt& chord : segs) EXPECT_NEAR(Len3(chord), 2 * 5000 * std::sin(5 * kPi / 180), 1e-6);
    const TLineEnt& closing = segs.back();
    ExpectPoint(closing.st, 5000 * std::cos(350 * kPi / 180), 5000 * std::sin(350 * kPi / 180), 0, 1e-6);
    ExpectPoint(closing.ed, 5000, 0, 0, 1e-9);
    // The ring's area is that of the regular 36-gon: 36/2 r^2 sin 10 degrees.
    long double area = 0;
    for (const TLineEnt& chord : segs) area += chord.st.x * chord.ed.y - chord.ed.x * chord.st.y;
    EXPECT_NEAR(static_cast<double>(area / 2), 18 * 5000.0 * 5000 * std::sin(10 * kPi / 180), 1e-3);
}

TEST(CirclesToLines, ThickCircleIsATower) {
    acq::RawEntities raw;
    raw.circles.push_back({MakeAcadPoint(1000, 2000, 0), 3000, 12000, {0, 0, 1}});
    std::vector<TLineEnt> segs;
    CirclesToLines(raw, segs, false, 10);
    EXPECT_EQ(segs.size(), 36u);  // without sides: the base ring only
    segs.clear();
    CirclesToLines(raw, segs, true, 10);
    ASSERT_EQ(segs.size(), 108u);  // base ring, top ring, verticals
    for (int k = 36; k < 72; ++k) EXPECT_NEAR(static_cast<double>(segs[k].st.z), 12000, 1e-9);
    for (int k = 72; k < 108; ++k) EXPECT_NEAR(Len3(segs[k]), 12000, 1e-9);
}

TEST(EllipsesToLines, QuarterAndAcrossZero) {
    struct Case {
        double from, to;
        std::size_t chords;
    };
    const Case cases[] = {{0, 90, 9}, {0, 360, 36}, {300, 60, 12}, {45, 50, 1}};
    for (const auto& c : cases) {
        acq::RawEntities raw;
        acq::TEllipseEnt el;
        el.center = MakeAcadPoint(0, 0, 0);
        el.endpoint = MakeAcadPoint(4000, 0, 0);
        el.henpei = 0.5;
        el.kaisi = c.from;
        el.owari = c.to;
        raw.ellipses.push_back(el);
        std::vector<TLineEnt> segs;
        EllipsesToLines(raw, segs, 10);
        EXPECT_EQ(segs.size(), c.chords) << c.from << ".." << c.to;
    }
    // The quarter from the major axis end to the minor axis end (on the side N x U = +Y).
    acq::RawEntities raw;
    raw.ellipses.push_back({MakeAcadPoint(0, 0, 0), MakeAcadPoint(4000, 0, 0), 0.5, 0, 90, {0, 0, 1}});
    std::vector<TLineEnt> segs;
    EllipsesToLines(raw, segs, 10);
    ExpectPoint(segs.front().st, 4000, 0, 0, 1e-6);
    ExpectPoint(segs.back().ed, 0, 2000, 0, 1e-6);
}

TEST(ConvertAcquiredEntities, OrderOfTheModel) {
    acq::RawEntities raw;
    std::vector<TLineEnt> segs = {Line({0, 0, 0}, {10, 0, 0}, 5)};
    raw.circles.push_back({MakeAcadPoint(0, 0, 0), 100, 0, {0, 0, 1}});
    raw.polylines.push_back({"P", 0, 0, 0, 0, {0, 0, 1}});
    raw.vertices.push_back({"P", MakeAcadPoint(0, 0, 0), 0});
    raw.vertices.push_back({"P", MakeAcadPoint(0, 50, 0), 0});
    ConvertAcquiredEntities(raw, segs);
    // line, its three extrusion edges, the polyline edge, then 36 circle chords.
    ASSERT_EQ(segs.size(), 4u + 1u + 36u);
    ExpectPoint(segs[4].ed, 0, 50, 0);
    EXPECT_TRUE(raw.circles.empty());
    EXPECT_FALSE(raw.vertices.empty());  // vertices stay until the next reading
}

}  // namespace
}  // namespace umbrant

namespace umbrant {
namespace {

// A polyline seen from below (normal -Z): its own x axis is the world's -X, and its thickness
// extrudes downward. Worked by the arbitrary-axis rule: (x, y, z) -> (-x, y, -z).
TEST(PolylinesToLines, DownwardNormalIsPlacedInTheWorld) {
    acq::RawEntities raw;
    acq::TLwpEnt h;
    h.hand = "7";
    h.atumi = h.code39 = 3000;
    h.code210 = MakeAcadPoint(0, 0, -1);
    raw.polylines.push_back(h);
    raw.vertices.push_back({"7", MakeAcadPoint(0, 0, 0), 0});
    raw.vertices.push_back({"7", MakeAcadPoint(10000, 0, 0), 1.0});  // then a half circle
    raw.vertices.push_back({"7", MakeAcadPoint(10000, 10000, 0), 0});
    std::vector<TLineEnt> segs;
    PolylinesToLines(raw, segs);
    ASSERT_EQ(segs.size(), 4u);  // the straight edge, its top and two verticals
    ExpectPoint(segs[0].st, 0, 0, 0);
    ExpectPoint(segs[0].ed, -10000, 0, 0);
    ExpectPoint(segs[1].st, 0, 0, -3000);
    ArcsToLines(raw, segs, 10);
    // The half circle from (10000, 0) to (10000, 10000) bulges to x = 15000 in the polyline's
    // own coordinates, to x = -15000 in the world.
    ExpectPoint(segs[4].st, -10000, 0, 0, 1e-6);
    ExpectPoint(segs[4 + 8].ed, -15000, 5000, 0, 1e-6);
    double lowest = 0;
    for (const auto& e : segs) lowest = std::min(lowest, static_cast<double>(std::min(e.st.z, e.ed.z)));
    EXPECT_NEAR(lowest, -3000, 1e-9);
}

}  // namespace
}  // namespace umbrant
