// Plan primitives: the documented special cases and worked examples.
#include "geometry/acad_point.h"

#include <gtest/gtest.h>

#include <cmath>

namespace umbrant {
namespace {

// Calls the plan geometry functions with small hand-worked inputs and pins their results,
// including the behaviour at tolerances, ties and degenerate shapes. Inputs are built in long
// double and compared exactly where no rounding is expected; elsewhere the result is cast to
// double, because EXPECT_NEAR compares doubles. Where a function may leave its output arguments
// alone, the test first fills them with values that no valid result could produce. The tests share
// only this constant and the point helper, so they can run in any order.
constexpr long double kPi = kPiL;

TAcadPoint P(long double x, long double y, long double z = 0) {
    return MakeAcadPoint(x, y, z);
}

struct AngleCase {
    TAcadPoint a, b;
    long double expected;
};

TEST(LineAngle, DocumentedCases) {
    const AngleCase cases[] = {
        {P(0, 0), P(0, 0), 3 * kPi / 2},   // coincident points read as "straight down"
        {P(0, 0), P(0.5e-5, 5), kPi / 2},  // dx below 1e-5 counts as vertical
        {P(0, 0), P(-1, -1), 5 * kPi / 4}, {P(0, 0), P(1, 1), kPi / 4},
        {P(0, 0), P(-1, 1), 3 * kPi / 4},  {P(0, 0), P(1, -1), 7 * kPi / 4},
        {P(0, 0), P(-3, 0), kPi},          {P(0, 0), P(3, 0.9e-5), 0},  // dy below 1e-5 counts as horizontal
        {P(2, 2), P(2, -5), 3 * kPi / 2},
    };
    // The bound is tight enough to prove the snapping: for (3, 0.9e-5) the unsnapped angle would
    // be about 3e-6, not 0.
    for (const auto& c : cases)
        EXPECT_NEAR(static_cast<double>(LineAngle(c.a, c.b)), static_cast<double>(c.expected), 1e-15);
}

TEST(PolarPoint, ZeroAngleIsExactOtherAnglesCarryRounding) {
    const TAcadPoint r = PolarPoint(P(1, 2, 3), 10, 0);
    EXPECT_EQ(r.x, 11);
    EXPECT_EQ(r.y, 2);
    EXPECT_EQ(r.z, 3);
    const TAcadPoint up = PolarPoint(P(1, 2, 3), 10, 1.5707963267948966);
    // Subtract in long double before casting. Near 1 doubles are about 2.2e-16 apart, so rounding
    // up.x first would give about 6.7e-16, outside the band checked below.
    const long double dx = up.x - 1;
    EXPECT_NE(dx, 0);
    EXPECT_NEAR(static_cast<double>(dx), 6.1e-16, 0.2e-16);  // 10 * cos(double(pi/2))
    EXPECT_NEAR(static_cast<double>(up.y), 12, 1e-15);
    const TAcadPoint back = PolarPoint(P(0, 0), -4, 1.5707963267948966);  // negative distance points back
    EXPECT_NEAR(static_cast<double>(back.y), -4, 1e-15);
}

TEST(SegmentIntersection, ParameterLimits) {
    TAcadPoint out = P(99, 99, 99);
    // The crossing lies at parameter 0 of the first segment: not on it.
    EXPECT_FALSE(SegmentIntersection(P(0, 0), P(10, 0), P(0, -5), P(0, 5), true, out));
    EXPECT_EQ(out.x, 99);  // untouched
    // Reversed first segment: the crossing is at its parameter 1.
    ASSERT_TRUE(SegmentIntersection(P(10, 0, 7), P(0, 0), P(0, -5), P(0, 5), true, out));
    // The first segment includes its end but not its start, so a crossing at a vertex shared by
    // two consecutive segments is reported for one of them only.
    EXPECT_NEAR(static_cast<double>(out.x), 0, 1e-18);
    EXPECT_NEAR(static_cast<double>(out.y), 0, 1e-18);
    // Interpolating z along the segment would give 0 here, since the crossing is at p2; 7 shows
    // that z is copied from p1.
    EXPECT_EQ(out.z, 7);  // z of p1
    // Without segmentsOnly the lines are intersected beyond the segments.
    ASSERT_TRUE(SegmentIntersection(P(0, 0), P(1, 1), P(10, 0), P(10, 1), false, out));
    // The lines y = x and x = 10 meet at (10, 10), which is parameter 10 on both inputs, far past
    // their ends.
    EXPECT_NEAR(static_cast<double>(out.y), 10, 1e-15);
    EXPECT_FALSE(SegmentIntersection(P(0, 0), P(1, 1), P(10, 0), P(10, 1), true, out));
}

TEST(SegmentIntersection, ParallelIsFalseEvenForLines) {
    TAcadPoint out;
    EXPECT_FALSE(SegmentIntersection(P(0, 0), P(10, 0), P(0, 1), P(10, 1), false, out));
    EXPECT_FALSE(SegmentIntersection(P(0, 0), P(10, 0), P(0, 1), P(10, 1), true, out));
    EXPECT_FALSE(SegmentIntersection(P(0, 0), P(10, 0), P(2, 0), P(5, 0), false, out));  // collinear
}

TEST(PointOnSegmentAndLine, Tolerances) {
    EXPECT_TRUE(PointOnSegment(P(5, 0), P(0, 0), P(10, 0)));
    EXPECT_TRUE(PointOnSegment(P(10, 0), P(0, 0), P(10, 0)));
    EXPECT_FALSE(PointOnSegment(P(11, 0), P(0, 0), P(10, 0)));
    EXPECT_FALSE(PointOnSegment(P(5, 0.1), P(0, 0), P(10, 0)));
    // The first two points define an unbounded line: x = 20 and x = -5 lie outside them and still
    // pass. Offsets of 0.009 are accepted and 0.011 is not.
    EXPECT_TRUE(PointsOnLine(P(0, 0), P(10, 0), P(20, 0.009), P(-5, -0.009)));
    EXPECT_FALSE(PointsOnLine(P(0, 0), P(10, 0), P(20, 0.011), P(-5, 0)));
    // The fourth point is tested as well as the third; either one being off the line is enough for
    // false.
    EXPECT_FALSE(PointsOnLine(P(0, 0), P(10, 0), P(20, 0), P(-5, 0.011)));
}

TEST(FarthestPair, TiesKeepEarlierPairAndCoincidentLeavesOutputs) {
    TAcadPoint a = P(-1, -1), b = P(-2, -2);
    FarthestPair(P(0, 0), P(1, 0), P(5, 0), P(2, 0), a, b);
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(b.x, 5);
    // Square: both diagonals are equally long; (1,3) comes before (2,4).
    FarthestPair(P(0, 0), P(1, 0), P(1, 1), P(0, 1), a, b);
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(b.x, 1);
    EXPECT_EQ(b.y, 1);
    // Refill both outputs, since the square left valid corners in them and an untouched result
    // could not be told apart.
    a = P(-1, -1);
    b = P(-2, -2);
    FarthestPair(P(3, 3), P(3, 3), P(3, 3), P(3, 3), a, b);
    EXPECT_EQ(a.x, -1);
    EXPECT_EQ(b.x, -2);
}

TEST(BulgeArc, HalfCircles) {
    struct Case {
        long double bulge, start, end;
    };
    // A bulge is the tangent of a quarter of the sweep, so 1 and -1 are half circles. Angles are
    // reported counter-clockwise: with -1 the arc runs clockwise from (0,0) to (10,0), so start
    // and end swap to 0 and pi.
    const Case cases[] = {{1, kPi, 0}, {-1, 0, kPi}};
    for (const auto& c : cases) {
        TAcadPoint centre;
        long double radius = 0, start = 0, end = 0;
        BulgeArc(P(0, 0), P(10, 0), c.bulge, centre, radius, start, end);
        EXPECT_NEAR(static_cast<double>(centre.x), 5, 1e-12);
        EXPECT_NEAR(static_cast<double>(centre.y), 0, 1e-12);
        EXPECT_NEAR(static_cast<double>(radius), 5, 1e-12);
        EXPECT_NEAR(static_cast<double>(start), static_cast<double>(c.start), 1e-12);
        EXPECT_NEAR(static_cast<double>(end), static_cast<double>(c.end), 1e-12);
    }
}

TEST(BulgeArc, QuarterCircle) {
    // Bulge tan(pi/8) from (10,0) to (0,10): centre at the origin, counter-clockwise 0 .. pi/2.
    TAcadPoint centre;
    long double radius = 0, start = 0, end = 0;
    BulgeArc(P(10, 0), P(0, 10), std::tan(kPi / 8), centre, radius, start, end);
    EXPECT_NEAR(static_cast<double>(centre.x), 0, 1e-12);
    EXPECT_NEAR(static_cast<double>(centre.y), 0, 1e-12);
    // The sweep is 4 * atan(bulge) = pi/2 and the chord is 10 * sqrt(2), so the radius is chord /
    // (2 * sin(pi/4)) = 10.
    EXPECT_NEAR(static_cast<double>(radius), 10, 1e-12);
    EXPECT_NEAR(static_cast<double>(start), 0, 1e-12);
    EXPECT_NEAR(static_cast<double>(end), static_cast<double>(kPi / 2), 1e-12);
}

TEST(OcsToWcs, ArbitraryAxis) {
    const TAcadPoint p = P(3, 4, 5);
    const TAcadPoint same = OcsToWcs(p, P(0, 0, 1));
    EXPECT_EQ(same.x, 3);
    EXPECT_EQ(same.y, 4);
    EXPECT_EQ(same.z, 5);
    const TAcadPoint mirrored = OcsToWcs(p, P(0, 0, -1));  // Ax = (-1,0,0), Ay = (0,1,0)
    EXPECT_EQ(mirrored.x, -3);
    EXPECT_EQ(mirrored.y, 4);
    EXPECT_EQ(mirrored.z, -5);
    // Normal along +X: Ax = Z x N = (0,1,0), Ay = N x Ax = (0,0,1).
    const TAcadPoint side = OcsToWcs(p, P(2, 0, 0));
    // The normal has length 2, yet z = 5 contributes 5 and not 10, so it is normalized before use.
    // The sum is 3 * (0,1,0) + 4 * (0,0,1) + 5 * (1,0,0) = (5, 3, 4).
    EXPECT_NEAR(static_cast<double>(side.x), 5, 1e-15);
    EXPECT_NEAR(static_cast<double>(side.y), 3, 1e-15);
    EXPECT_NEAR(static_cast<double>(side.z), 4, 1e-15);
}

TEST(VectorOps, Basics) {
    const TAcadPoint c = CrossProduct(P(1, 0, 0), P(0, 1, 0));
    EXPECT_EQ(c.z, 1);
    const TAcadPoint r = RotateXY(P(1, 0, 2), kPi / 2);  // clockwise quarter turn
    // This bound needs pi in long double; a double pi/2 alone would leave about 6e-17.
    EXPECT_NEAR(static_cast<double>(r.x), 0, 1e-18);
    EXPECT_NEAR(static_cast<double>(r.y), -1, 1e-18);
    EXPECT_EQ(r.z, 2);
    const TAcadPoint zero = NormalizeVector(P(0, 0, 0));
    // A zero vector comes back as zero; dividing by its length would give NaN, which fails this
    // comparison.
    EXPECT_EQ(zero.x, 0);
    const TAcadPoint t = TransformPoint(P(1, 2, 3), P(10, 20, 30), P(1, 0, 0), P(0, 1, 0), P(0, 0, 1));
    EXPECT_EQ(t.x, 11);
    EXPECT_EQ(t.y, 22);
    EXPECT_EQ(t.z, 33);
    EXPECT_EQ(MultiplyPoints(P(2, 3, 4), P(5, 6, 7)).z, 28);
    EXPECT_EQ(SubtractPoints(P(2, 3, 4), P(5, 6, 7)).x, -3);
    EXPECT_EQ(ScalePoint(P(2, 3, 4), 0.5).y, 1.5);
}

TEST(SamePoint, StrictTolerance) {
    // 0.5 and 0.25 are exact in binary, so the comparison at the limit is free of rounding.
    EXPECT_FALSE(SamePoint2D(P(0, 0), P(0.5, 0), 0.5));  // exactly the tolerance: different
    EXPECT_TRUE(SamePoint2D(P(0, 0), P(0.25, -0.25), 0.5));
    // The points differ in z alone, which the 2D variant would not be expected to notice.
    EXPECT_FALSE(SamePoint3D(P(0, 0, 0), P(0, 0, 0.5), 0.5));
    EXPECT_TRUE(SamePoint3D(P(0, 0, 0), P(0, 0, 0.25), 0.5));
}

}  // namespace
}  // namespace umbrant
