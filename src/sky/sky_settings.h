// What the sky-factor tabs of the window hold: the drawing scale, the plane height, the area
// method, the two sets of sky map settings ("type A" and "type B"), the map rotation and layers.
#pragma once

#include <string>

#include "sky/sky_factor.h"

namespace umbrant {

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
    double drawingScale = 100;          // "図面の尺度"
    std::string planeHeightText = "0";  // MENTAKA, metres as typed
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

    // typ 0 is type A, 1 type B.
    const SkyTypeSettings& Type(int typ) const { return typ == 0 ? typeA : typeB; }
    SkyTypeSettings& Type(int typ) { return typ == 0 ? typeA : typeB; }
    // R and T of a type in drawing units.
    double RadiusMm(int typ) const { return Type(typ).radiusPaperMm * drawingScale; }
    double TextMm(int typ) const { return Type(typ).textPaperMm * drawingScale; }
    // The turn of an inserted map, degrees counter-clockwise: north - 90 when rotating, else 0.
    double MapRotationDeg() const { return rotateMap ? northDeg - 90.0 : 0.0; }
    // The frame of a map of this type at a measurement point.
    SkyMapFrame Frame(int typ, const TAcadPoint& point) const;
};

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
