// Sun position and time formatting, kept to the published constants and order of operations.
#include "solar/solar_context.h"

#include <cmath>
#include <cstdio>

#include "base/checked_int.h"

namespace umbrant {

// Turns a season, a latitude and a north angle into the constants of a run, and a time of day into
// the sun's azimuth and shadow ratio. SolarContext works out its sines and cosines once,
// SunPosition combines them with the hour angle, and the azimuth then goes through ShadowDirection
// to PlaneShadow, which shifts raised points in plan. The time formatters and RoundHalfAway hold
// no state and stand apart from that path.
std::optional<Season> SeasonOfIndex(int index) {
    switch (index) {
        case 0:
            return Season::Winter;
        case 1:
            return Season::Equinox;
        case 2:
            return Season::Summer;
        default:
            return std::nullopt;
    }
}

double SeasonDeclination(Season season) {
    switch (season) {
        case Season::Equinox:
            return 0;
        case Season::Summer:
            return kSolsticeDeclination;
        case Season::Winter:
        default:
            return -kSolsticeDeclination;
    }
}

double LatitudeDegrees(const LatitudeDms& latitude) {
    return static_cast<double>(static_cast<long double>(latitude.degrees) +
                               static_cast<long double>(latitude.minutes) / 60 +
                               static_cast<long double>(latitude.seconds) / 3600);
}

double NorthRotation(double northDeg) {
    constexpr double kTwoPi = 2 * 3.141592653589793;
    // The start is 4.5 pi, so whole turns are taken off until the result drops below one: north at
    // 180 degrees gives 3.5 pi, then 1.5 pi.
    double rot = kShadowAngleOffset - northDeg * kDegToRad;
    while (rot >= kTwoPi) rot -= kTwoPi;
    return rot;
}

namespace {
// The latitude in radians, pi * phi / 180 in extended precision.
long double LatitudeRad(double latitudeDeg) {
    return kPiL * latitudeDeg / 180;
}
}  // namespace

// Members are initialised in the order the class declares them, so Sekii and LatitudeDeg must stay
// declared ahead of the sines and cosines computed from them.
SolarContext::SolarContext(Season season, const LatitudeDms& latitude, double northDeg)
    : Sekii(SeasonDeclination(season)),
      LatitudeDeg(LatitudeDegrees(latitude)),
      SinIdo(static_cast<double>(std::sin(LatitudeRad(LatitudeDeg)))),
      CosIdo(static_cast<double>(std::cos(LatitudeRad(LatitudeDeg)))),
      SinSekii(std::sin(Sekii)),
      CosSekii(std::cos(Sekii)),
      KitaRot(NorthRotation(northDeg)) {}

bool SolarContext::SunPosition(double hours, double& A, double& R) const {
    const double t = hours;
    // Set ahead of the early returns because callers such as ComputeWallTime use A and R without
    // testing the result.
    A = 0;
    R = 1;
    if (t < 8 || t > 16) return false;
    const double H = (t - 12) * 0.26179938779914946;  // hour angle, 15 degrees per hour
    const double sinh = SinIdo * SinSekii + CosIdo * CosSekii * std::cos(H);
    const double cosh = std::pow(1 - sinh * sinh, 0.5);
    const double sA = std::sin(H) * CosSekii / cosh;
    const double cA = (sinh * SinIdo - SinSekii) / (cosh * CosIdo);
    if (sA == 0 && cA == 0) return false;
    const double a = std::fabs(cA);
    const double b = std::fabs(sA);
    // Dividing the smaller by the larger keeps the quotient within 0..1 and the divisor nonzero;
    // az is then in the first quadrant, and the two signs below move it to its own.
    double az = b <= a ? std::atan(b / a) : 3.141592653589793 / 2 - std::atan(a / b);
    if (cA < 0) az = 3.141592653589793 - az;
    if (sA < 0) az = -az;
    A = az;
    // The cotangent of the sun's altitude: at the equinox, latitude 36 and noon, 0.588 / 0.809 =
    // 0.73. A sun on or below the horizon gives an infinite or negative R, which SunCasts rejects.
    R = 1 / (sinh / cosh);
    return true;
}

TAcadPoint ShadowOfPoint(const TAcadPoint& p, double planeHeightMm, double R, double thetaRad) {
    if (p.z > planeHeightMm) return PlaneShadow(planeHeightMm, R, thetaRad)(p);
    TAcadPoint r = p;  // no trigonometry for a point that stands for itself
    r.z = 0;
    return r;
}

PlaneShadow::PlaneShadow(double planeHeightMm, double R, double thetaRad)
    : plane_(planeHeightMm),
      R_(R),
      alongX_(thetaRad == 0.0),
      c_(std::cos(static_cast<long double>(thetaRad))),
      s_(std::sin(static_cast<long double>(thetaRad))) {}

TAcadPoint PlaneShadow::operator()(const TAcadPoint& p) const {
    // A raised point moves by PolarPoint's arithmetic, with the direction's cosine and sine.
    TAcadPoint r = p;
    if (p.z > plane_) {
        const double d = static_cast<double>((p.z - plane_) * R_);
        if (alongX_) {
            r.x = p.x + d;
        } else {
            r.x = p.x + static_cast<long double>(d) * c_;
            r.y = p.y + static_cast<long double>(d) * s_;
        }
    }
    r.z = 0;
    return r;
}

std::string FormatTimeHM(double hours) {
    const double t = hours;
    const long long h = static_cast<long long>(std::trunc(t));
    const long long m = static_cast<long long>(std::trunc((t - std::trunc(t)) * 60));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%2.2lld:%2.2lld", h, m);
    return buf;
}

// For 9.999 hours, h = 9, m = 59 and s = 56; s goes up to 60, which carries to m = 60 and then to
// h = 10, giving 10:00'00". Seconds must be carried before minutes.
std::string FormatTimeHMS(double hours) {
    const double t = hours;
    long long h = static_cast<long long>(std::trunc(t));
    long long m = static_cast<long long>(std::trunc((t - h) * 60));
    long long s = static_cast<long long>(std::trunc(((t - h) - m / 60.0) * 60 * 60));
    if (s % 5 > 0) s = (s / 5 + 1) * 5;
    if (s == 60) {
        ++m;
        s = 0;
    }
    if (m == 60) {
        ++h;
        m = 0;
    }
    char buf[80];
    std::snprintf(buf, sizeof buf, "%.2lld:%.2lld'%.2lld\"", h, m, s);
    return buf;
}

long long RoundHalfAway(double x) {
    return x >= 0 ? CheckedTrunc(x + 0.5) : CheckedTrunc(x - 0.5);
}

}  // namespace umbrant
