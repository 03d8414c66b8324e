// The sun model against the published worked values and the label formats.
#include "solar/solar_context.h"

#include <gtest/gtest.h>

#include <cmath>

namespace umbrant {
namespace {

constexpr double kPi = 3.141592653589793;

SolarContext Context(int season, double deg, double min = 0, double sec = 0) {
    return SolarContext(*SeasonOfIndex(season), {deg, min, sec}, 90.0);
}

struct SunCase {
    int season;
    double latitude;
    double t;
    double azimuthDeg;
    double ratio;
};

TEST(SunPosition, WorkedValues) {
    const SunCase cases[] = {
        {1, 36.0, 12.0, 0.0, std::tan(36.0 * kPi / 180)},  // equinox noon: R = tan(latitude)
        {0, 36.0, 12.0, 0.0, 1.6943},
        {0, 36.0, 9.0, -42.690, 3.2889},
        {0, 36.0, 15.0, 42.690, 3.2889},
        {0, 36.0, 8.0, -53.329, 7.2202},
        // Summer morning sun north of east; the published -101.008 is rounded up from -101.00747.
        {2, 26.2, 8.0, -101.0075, 1.3782},
    };
    for (const auto& c : cases) {
        SolarContext ctx = Context(c.season, c.latitude);
        double A = 9, R = 9;
        ASSERT_TRUE(ctx.SunPosition(c.t, A, R)) << c.t;
        EXPECT_NEAR(A * kRadToDeg, c.azimuthDeg, 0.0005) << "season " << c.season << " t " << c.t;
        EXPECT_NEAR(R, c.ratio, 0.00005) << "season " << c.season << " t " << c.t;
    }
}

TEST(SunPosition, IndependentFormula) {
    // Altitude from the textbook relation sin h = sin(phi) sin(d) + cos(phi) cos(d) cos(H).
    SolarContext ctx = Context(0, 35, 40);
    const double phi = (35 + 40.0 / 60) * kPi / 180;
    const double d = -0.4092797095926703;
    for (double t = 8; t <= 16; t += 0.25) {
        double A = 0, R = 0;
        ASSERT_TRUE(ctx.SunPosition(t, A, R));
        const double H = (t - 12) * kPi / 12;
        const double sinh = std::sin(phi) * std::sin(d) + std::cos(phi) * std::cos(d) * std::cos(H);
        EXPECT_NEAR(R, std::sqrt(1 - sinh * sinh) / sinh, 1e-12);
        // Azimuth from south: tan A = sin H / (sin phi cos H - cos phi tan d).
        const double expectA =
            std::atan2(std::sin(H), std::sin(phi) * std::cos(H) - std::cos(phi) * std::tan(d));
        EXPECT_NEAR(A, expectA, 1e-12) << t;
    }
}

TEST(SunPosition, OutsideTheDayIsRefused) {
    SolarContext ctx = Context(0, 36);
    for (double t : {7.99, 16.01, 0.0, 24.0}) {
        double A = 5, R = 5;
        EXPECT_FALSE(ctx.SunPosition(t, A, R)) << t;
        EXPECT_EQ(A, 0);
        EXPECT_EQ(R, 1);
    }
    double A = 0, R = 0;
    EXPECT_TRUE(ctx.SunPosition(8.0, A, R));
    EXPECT_TRUE(ctx.SunPosition(16.0, A, R));
}

TEST(SolarContext, SeasonChoice) {
    EXPECT_EQ(Context(2, 36).Sekii, 0.4092797095926703);
    EXPECT_EQ(Context(1, 36).Sekii, 0.0);
    EXPECT_EQ(Context(0, 36).Sekii, -0.4092797095926703);
    EXPECT_FALSE(SeasonOfIndex(7).has_value());  // an unknown index chooses no season
}

TEST(SolarContext, LatitudeFromDegreesMinutesSeconds) {
    const SolarContext ctx = Context(0, 35, 40, 12);
    EXPECT_DOUBLE_EQ(ctx.LatitudeDeg, 35 + 40.0 / 60 + 12.0 / 3600);
    EXPECT_DOUBLE_EQ(LatitudeDegrees({35, 40, 12}), 35 + 40.0 / 60 + 12.0 / 3600);
    EXPECT_NEAR(ctx.SinIdo, std::sin((35 + 40.0 / 60 + 12.0 / 3600) * kPi / 180), 1e-15);
    EXPECT_NEAR(ctx.CosSekii, std::cos(-0.4092797095926703), 1e-16);
}

// The declination's sine and cosine follow the season whatever the order the window's fields were
// filled in: a context is made whole, never changed afterwards.
TEST(SolarContext, SeasonAndLatitudeTogether) {
    const SolarContext summer(Season::Summer, {36, 0, 0}, 90.0);
    EXPECT_NEAR(summer.SinSekii, std::sin(0.4092797095926703), 1e-16);
    double A = 0, R = 0;
    ASSERT_TRUE(summer.SunPosition(12.0, A, R));
    // Noon in summer at 36 degrees: altitude 90 - 36 + 23.45 = 77.45 degrees.
    EXPECT_NEAR(R, 1 / std::tan(77.45 * kPi / 180), 1e-12);
}

TEST(SolarContext, NorthAndShadowDirection) {
    const SolarContext up(Season::Winter, {36, 0, 0}, 90.0);
    EXPECT_NEAR(up.KitaRot, 0, 1e-14);
    // A sun due south throws shadows toward +Y (north up), an afternoon sun toward +X.
    EXPECT_NEAR(std::cos(up.ShadowDirection(0)), 0, 1e-14);
    EXPECT_NEAR(std::sin(up.ShadowDirection(0)), 1, 1e-14);
    EXPECT_NEAR(std::cos(up.ShadowDirection(kPi / 2)), 1, 1e-14);
    const SolarContext right(Season::Winter, {36, 0, 0}, 0.0);
    EXPECT_NEAR(right.KitaRot, kPi / 2, 1e-14);
    EXPECT_NEAR(std::cos(right.ShadowDirection(0)), 1, 1e-14);  // toward +X
    // Below the offset: reduced by whole turns into [0, 2pi).
    EXPECT_GE(NorthRotation(-30.0), 0);
    EXPECT_LT(NorthRotation(-30.0), 2 * kPi);
}

TEST(ShadowOfPoint, AboveAndBelowThePlane) {
    const double theta = kPi / 2;  // toward +Y
    const TAcadPoint high = ShadowOfPoint(MakeAcadPoint(100, 200, 10000), 4000, 1.5, theta);
    EXPECT_NEAR(static_cast<double>(high.x), 100, 1e-9);
    EXPECT_NEAR(static_cast<double>(high.y), 200 + 6000 * 1.5, 1e-9);
    EXPECT_EQ(high.z, 0);
    const TAcadPoint low = ShadowOfPoint(MakeAcadPoint(100, 200, 4000), 4000, 1.5, theta);
    EXPECT_EQ(low.x, 100);
    EXPECT_EQ(low.y, 200);
    EXPECT_EQ(low.z, 0);
}

TEST(FormatTime, Labels) {
    const std::pair<double, const char*> hm[] = {
        {8.5, "08:30"}, {16.0, "16:00"}, {9.0 + 14.0 / 60 - 1e-9, "09:13"}, {12.25, "12:15"}};
    for (const auto& [t, text] : hm) EXPECT_EQ(FormatTimeHM(t), text) << t;
    const std::pair<double, const char*> hms[] = {
        {9.99999, "10:00'00\""},
        {8 + 1.0 / 60 + 2.5 / 3600, "08:01'05\""},
        {10.5, "10:30'00\""},
        {8 + 59.0 / 60 + 57.0 / 3600, "09:00'00\""},
    };
    for (const auto& [t, text] : hms) EXPECT_EQ(FormatTimeHMS(t), text) << t;
}

TEST(RoundHalfAway, Halves) {
    const std::pair<double, long long> cases[] = {{2.5, 3},   {-2.5, -3}, {2.49, 2},
                                                  {-0.5, -1}, {0.0, 0},   {7.0, 7}};
    for (const auto& [x, r] : cases) EXPECT_EQ(RoundHalfAway(x), r) << x;
}

}  // namespace
}  // namespace umbrant
