// What the sky-factor tabs of the window hold: the drawing scale, the plane height, the area
// method, the two sets of sky map settings ("type A" and "type B"), the map rotation and layers.
#pragma once

#include <optional>
#include <string>

#include "base/refusal.h"
#include "sky/sky_factor.h"

namespace umbrant {

// Refused before anything is computed or drawn: a map radius or a drawing scale that is not a
// positive number.
inline constexpr const char* kSkySizeMessage = "天空図の半径と図面の尺度には正の数値を入力してください．";
// Refused before anything is computed or drawn: a scale step or a hatch step that is not a number.
inline constexpr const char* kSkyStepMessage = "目盛とﾊｯﾁの間隔には数値を入力してください．";

// The settings of one map type, as the window's boxes hold them (paper millimetres and degrees).
struct SkyTypeSettings {
    double radiusPaperMm = 25;         // "半径"
    double textPaperMm = 1.5;          // "文字"
    std::string scaleStepText = "30";  // "目盛", degrees, also printed as typed
    double hatchStepDeg = 20;          // "ﾊｯﾁ"
    double pitchPaperMm = 50;          // "一括作図のXピッチ"
    bool triangleTable = false;        // "求積表"
    bool positionTable = false;        // "位置表"
    std::string pointName = "1";       // the measurement point's name under the map
    int pointNumber = 1;  // the counter that numbers picked points ("測定点No." steps on by one)
};

inline SkyTypeSettings DefaultSkyTypeA() {
    return SkyTypeSettings{};
}
inline SkyTypeSettings DefaultSkyTypeB() {
    return SkyTypeSettings{250, 15, "30", 20, 500, true, true, "1", 1};
}

struct SkySettings {
    double drawingScale = 100;  // "図面の尺度"
    double planeHeightMm = 0;   // MENTAKA, the measurement plane
    SkyMethod method = SkyMethod::kPlanned;
    SkyTypeSettings typeA = DefaultSkyTypeA();
    SkyTypeSettings typeB = DefaultSkyTypeB();
    double northDeg = 90.0;  // true north, counter-clockwise from +X
    bool rotateMap = true;   // "天空図回転": insert the maps turned to true north
    // The latitude as typed (degrees, minutes, seconds), printed under the map.
    std::string latitudeDegText = "36";
    std::string latitudeMinText = "0";
    std::string latitudeSecText = "0";
    std::string skyLayer = "UMBRANT_TENKU";
    std::string scaleLayer = "UMBRANT_TMEMORI";
    std::string hatchLayer = "UMBRANT_THATCH";
    std::string triangleLayer = "UMBRANT_TSANSYA";
    std::string positionLayer = "UMBRANT_TTATEITI";

    const SkyTypeSettings& Type(SkyMapType type) const { return type == SkyMapType::kA ? typeA : typeB; }
    SkyTypeSettings& Type(SkyMapType type) { return type == SkyMapType::kA ? typeA : typeB; }
    // R and T of a type in drawing units.
    double RadiusMm(SkyMapType type) const { return Type(type).radiusPaperMm * drawingScale; }
    double TextMm(SkyMapType type) const { return Type(type).textPaperMm * drawingScale; }
    // The turn of an inserted map, degrees counter-clockwise: north - 90 when rotating, else 0.
    double MapRotationDeg() const { return rotateMap ? northDeg - 90.0 : 0.0; }
    // The frame of a map of this type at a measurement point.
    SkyMapFrame Frame(SkyMapType type, const TAcadPoint& point) const;
};

// Why the settings cannot make a map of this type; none when they can.
std::optional<Refusal> CheckSkySettings(const SkySettings& settings, SkyMapType type);

// The map type the recompute measures on: the one with the larger radius, type B when they are equal.
SkyMapType RecomputeMapType(const SkySettings& settings);

// What a first start without a settings file shows: scale 200, the AREA method, type A 25 mm with
// 3.0 mm texts, no scale lines and no hatch, 75 mm apart; type B 100 mm with 10.0 mm texts, scale
// lines every 10 and hatch lines every 2 degrees, 300 mm apart; both with their tables.
inline SkySettings FirstStartSkySettings() {
    SkySettings s;
    s.drawingScale = 200;
    s.method = SkyMethod::kArea;
    s.typeA = SkyTypeSettings{25, 3.0, "0", 0, 75, true, true, "1", 1};
    s.typeB = SkyTypeSettings{100, 10.0, "10", 2, 300, true, true, "1", 1};
    return s;
}

}  // namespace umbrant
