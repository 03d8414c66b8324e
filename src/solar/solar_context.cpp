// Sun position and time formatting, kept to the published constants and order of operations.
#include "solar/solar_context.h"

#include <cmath>
#include <cstdio>

namespace umbrant {

void SolarContext::RadioGroup1Click(int seasonIndex) {
    switch (seasonIndex) {
        case 0:
            Sekii = -kSolsticeDeclination;
            break;
        case 1:
            Sekii = 0;
            break;
        case 2:
            Sekii = kSolsticeDeclination;
            break;
        default:
            break;
    }
}

double SolarContext::SetLatitude(double degrees, double minutes, double seconds) {
    const double phi =
        static_cast<double>(static_cast<long double>(degrees) + static_cast<long double>(minutes) / 60 +
                            static_cast<long double>(seconds) / 3600);
    const long double rad = kPiL * phi / 180;
    CosIdo = static_cast<double>(std::cos(rad));
    SinIdo = static_cast<double>(std::sin(rad));
    CosSekii = std::cos(Sekii);
    SinSekii = std::sin(Sekii);
    return phi;
}

void SolarContext::SetNorth(double northDegrees) {
    constexpr double kTwoPi = 2 * 3.141592653589793;
    KitaRot = kShadowAngleOffset - northDegrees * kDegToRad;
    while (KitaRot >= kTwoPi) KitaRot -= kTwoPi;
}

bool SolarContext::SunPosition(double t, double& A, double& R) const {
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
    double az = b <= a ? std::atan(b / a) : 3.141592653589793 / 2 - std::atan(a / b);
    if (cA < 0) az = 3.141592653589793 - az;
    if (sA < 0) az = -az;
    A = az;
    R = 1 / (sinh / cosh);
    return true;
}

TAcadPoint ShadowOfPoint(const TAcadPoint& p, double planeHeight, double R, double theta) {
    TAcadPoint r = p;
    if (p.z > planeHeight) r = PolarPoint(p, static_cast<double>((p.z - planeHeight) * R), theta);
    r.z = 0;
    return r;
}

std::string FormatTimeHM(double t) {
    const long long h = static_cast<long long>(std::trunc(t));
    const long long m = static_cast<long long>(std::trunc((t - std::trunc(t)) * 60));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%2.2lld:%2.2lld", h, m);
    return buf;
}

std::string FormatTimeHMS(double t) {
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
    return x >= 0 ? static_cast<long long>(std::trunc(x + 0.5)) : static_cast<long long>(std::trunc(x - 0.5));
}

}  // namespace umbrant
