// The sun model: solar context, sun position, shadow direction and the time formats of the labels.
#pragma once

#include <string>

#include "geometry/acad_point.h"

namespace umbrant {

// 4.5*pi: the offset that turns an azimuth (from south, west positive) and the true-north rotation
// into a counter-clockwise drawing angle.
inline constexpr double kShadowAngleOffset = 14.137166941154069;
// Solar declination at the solstices (23.45 degrees).
inline constexpr double kSolsticeDeclination = 0.4092797095926703;

enum class Season { Winter = 0, Equinox = 1, Summer = 2 };

struct SunPos {
    double A = 0;  // azimuth from south, west positive, radians
    double R = 1;  // shadow length per unit of height
};

// The solar context every analysis sets up before asking for sun positions.
struct SolarContext {
    double Sekii = -kSolsticeDeclination;  // declination, radians
    double SinIdo = 0;
    double CosIdo = 0;
    double SinSekii = 0;
    double CosSekii = 0;
    double KitaRot = 0;  // true-north rotation, radians

    // The season choice: 0 winter, 1 equinox, 2 summer; any other index leaves Sekii unchanged.
    void RadioGroup1Click(int seasonIndex);
    // Latitude from degrees, minutes and seconds; also refreshes SinSekii and CosSekii.
    // Returns the latitude in degrees as it was stored.
    double SetLatitude(double degrees, double minutes, double seconds);
    // True north: drawing angle of north in degrees, counter-clockwise from +X.
    void SetNorth(double northDegrees);

    // Azimuth and shadow ratio at true solar time t (hours). False outside 8..16, with A = 0, R = 1.
    bool SunPosition(double t, double& A, double& R) const;
    // Plan direction of shadows for azimuth A; not reduced to one turn.
    double ShadowDirection(double A) const { return kShadowAngleOffset - (A + KitaRot); }
};

// Shadow of a point at height p.z on the plane at height planeHeight (mm): points at or below the
// plane stand for themselves. The result lies in the plane z = 0 of the plan.
TAcadPoint ShadowOfPoint(const TAcadPoint& p, double planeHeight, double R, double theta);

// "hh:mm" with minutes truncated.
std::string FormatTimeHM(double t);
// "hh:mm'ss\"" with seconds rounded up to the next multiple of 5 and carried.
std::string FormatTimeHMS(double t);
// Nearest integer, halves away from zero.
long long RoundHalfAway(double x);

}  // namespace umbrant
