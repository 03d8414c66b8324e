// The sky settings' frames and checks.
#include "sky/sky_settings.h"

#include <cmath>

#include "base/text_utils.h"

namespace umbrant {

// Turns the window's paper sizes and degrees into the drawing units and radians a map is computed
// in. Frame tests nothing itself, so CheckSkySettings has to pass for the same type first.
SkyMapFrame SkySettings::Frame(SkyMapType type, const TAcadPoint& point) const {
    SkyMapFrame f;
    f.point = point;
    f.planeHeightMm = planeHeightMm;
    f.drawingScale = drawingScale;
    f.radiusMm = RadiusMm(type);
    f.northRad = northDeg * kDegToRad;
    return f;
}

std::optional<Refusal> CheckSkySettings(const SkySettings& settings, SkyMapType type) {
    const SkyTypeSettings& t = settings.Type(type);
    auto positive = [](double v) { return std::isfinite(v) && v > 0; };
    // The product is tested too: two finite positive factors can still overflow to infinity.
    if (!positive(settings.drawingScale) || !positive(t.radiusPaperMm) || !positive(settings.RadiusMm(type)))
        return Refusal{kSkySizeMessage};
    double step = 0;
    if (!ReadNumber(t.scaleStepText, step) || !std::isfinite(t.hatchStepDeg)) return Refusal{kSkyStepMessage};
    return std::nullopt;
}

SkyMapType RecomputeMapType(const SkySettings& settings) {
    // Both types share one drawing scale, so comparing paper radii is enough.
    return settings.typeA.radiusPaperMm > settings.typeB.radiusPaperMm ? SkyMapType::kA : SkyMapType::kB;
}

}  // namespace umbrant
