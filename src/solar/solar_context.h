// The sun model: solar context, sun position, shadow direction and the time formats of the labels.
#pragma once

#include <optional>
#include <string>

#include "geometry/acad_point.h"

namespace umbrant {

// 4.5*pi: the offset that turns an azimuth (from south, west positive) and the true-north rotation
// into a counter-clockwise drawing angle.
inline constexpr double kShadowAngleOffset = 14.137166941154069;
// Solar declination at the solstices (23.45 degrees).
inline constexpr double kSolsticeDeclination = 0.4092797095926703;

enum class Season { Winter = 0, Equinox = 1, Summer = 2 };

// The season of an item of the window's season choice (0 winter, 1 equinox, 2 summer); none for
// any other index, which leaves the season as it was.
std::optional<Season> SeasonOfIndex(int index);
// Solar declination of a season, radians: -23.45, 0 and +23.45 degrees.
double SeasonDeclination(Season season);

// A latitude as the window takes it: degrees, minutes and seconds, north.
struct LatitudeDms {
    double degrees = 36;
    double minutes = 0;
    double seconds = 0;
};
// degrees + minutes / 60 + seconds / 3600, summed in extended precision and stored as a double.
double LatitudeDegrees(const LatitudeDms& latitude);

// The solar context every analysis sets up before asking for sun positions. It is made from the
// season, the latitude and true north in one step and does not change afterwards, so no sun
// position can come from a context that is set up only in part.
class SolarContext {
  public:
    SolarContext(Season season, const LatitudeDms& latitude, double northDeg);

    const double Sekii;        // declination, radians
    const double LatitudeDeg;  // the latitude as the run uses it, degrees
    const double SinIdo;       // sine and cosine of the latitude
    const double CosIdo;
    const double SinSekii;  // sine and cosine of the declination
    const double CosSekii;
    const double KitaRot;  // true-north rotation, radians

    // Azimuth A (radians from south, west positive) and shadow ratio R (shadow length per unit of
    // height) at true solar time hours. False outside 8..16, with A = 0, R = 1.
    bool SunPosition(double hours, double& A, double& R) const;
    // Plan direction of shadows for azimuth A (radians); not reduced to one turn.
    double ShadowDirection(double A) const { return kShadowAngleOffset - (A + KitaRot); }
};

// True-north rotation of a drawing angle of north (degrees, counter-clockwise from +X), radians in
// [0, 2*pi).
double NorthRotation(double northDeg);

// Shadow of a point at height p.z on the plane at height planeHeightMm: points at or below the
// plane stand for themselves. R is the shadow ratio, thetaRad the shadow direction. The result lies
// in the plane z = 0 of the plan.
TAcadPoint ShadowOfPoint(const TAcadPoint& p, double planeHeightMm, double R, double thetaRad);

// ShadowOfPoint for one plane and one sun, with the cosine and sine of the shadow direction worked
// out once for all points.
class PlaneShadow {
  public:
    PlaneShadow(double planeHeightMm, double R, double thetaRad);
    TAcadPoint operator()(const TAcadPoint& p) const;

  private:
    double plane_, R_;
    bool alongX_;        // the direction is 0: the shadow moves along +X
    long double c_, s_;  // the direction's cosine and sine
};

// "hh:mm" of a time in hours, with minutes truncated.
std::string FormatTimeHM(double hours);
// "hh:mm'ss\"" of a time in hours, with seconds rounded up to the next multiple of 5 and carried.
std::string FormatTimeHMS(double hours);
// Nearest integer, halves away from zero.
long long RoundHalfAway(double x);

}  // namespace umbrant
