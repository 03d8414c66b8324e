// The sky map as drawn into the drawing: the map block (circle, compass, scale, projected edges),
// its insertion, the outline and the annotation around it (hatch, corner marks, triangles, texts
// and the tables).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/refusal.h"
#include "cad/cad_host.h"
#include "cad/drawing.h"
#include "cad/shell.h"
#include "geometry/building.h"
#include "sky/sky_factor.h"
#include "sky/sky_map.h"
#include "sky/sky_recompute.h"
#include "sky/sky_settings.h"

namespace umbrant {

// What one map run keeps between its steps: the measurement point, the centre of the placed map,
// the map's computation (its parts' projected edges and outlines: one part unless the building is
// seen over more than half a circle), and the building position records the tables list.
struct SkyMapState {
    TAcadPoint IDPOINT1;  // the measurement point
    TAcadPoint IDPOINT2;  // where the map's centre was placed in the drawing
    std::vector<TTateiti> TateitiList;
    SkyMapResult map;
};

// What a drawn map gave, for the caller's report.
struct SkyMapOutcome {
    std::string blockName;
    bool placed = false;             // the map was placed and exploded
    bool traceFailed = false;        // the outline did not close
    std::optional<Refusal> refusal;  // the point lies inside the building or on a wall: no map
    std::optional<double> factor;    // the sky factor of the method, as the texts show it
    std::optional<double> areaMm2;   // the AREA method's raw measure
    std::optional<SkySector> sector;
    SkyTriangleAreas areas;
    std::vector<TSansya> rows;        // the triangle table's rows
    std::vector<TTateiti> positions;  // the numbered corners (no >= 1)
    InsertResult triangleTable;
    InsertResult positionTable;
};

// MakeTenkuzu: computes the map of the measurement point state.IDPOINT1 on the settings' plane
// (ComputeSkyMap) and builds its block ("TENKU_"
// and the next number; north up). A point inside the building or on a wall gets no map: the message is shown.
// With insertFlag the user places it turned to true north (when the settings rotate maps), it is exploded,
// and TenkuRinkaku annotates it. Returns the block's name, empty when none was built (no CAD system, no
// building edge).
std::string MakeTenkuzu(const SkySettings& settings, SkyMapType type, bool insertFlag, CadConnection& cad,
                        Shell& shell, const BuildingModel& model, SkyMapState& state, SkyMapOutcome& outcome);

// TenkuRinkaku: annotates the map placed at state.IDPOINT2 along the outlines its computation traced
// at the larger map's size; a failed trace is reported in a message box.
void TenkuRinkaku(const SkySettings& settings, SkyMapType type, bool insertFlag, CadConnection& cad,
                  Shell& shell, SkyMapState& state, SkyMapOutcome& outcome);

// InsertLineEnt: hatch, corner marks, triangles, the texts under the map and the tables, from
// ComputeSkyTables. Returns the AREA method's raw area (drawing units squared) when that method is
// chosen, else 0.
double InsertLineEnt(const SkySettings& settings, SkyMapType type, bool insertFlag, CadConnection& cad,
                     Shell& shell, SkyMapState& state, SkyMapOutcome& outcome);

// DrawTenkuText: the texts under the map for the AREA method, from its raw area.
void DrawTenkuText(const SkySettings& settings, SkyMapType type, double menseki, CadConnection& cad,
                   SkyMapState& state);

// The AREA method's measure: the CAD system's area of a polyline laid through the start points of
// the outline's chain, moved by `shift`, on the layer; the polyline is deleted again.
double MeasureOutlineArea(CadBlock& ms, const std::string& layer, std::span<const TLineEnt> outline,
                          const TAcadPoint& shift);

// The label of the area method above the map: "求積:AREA", "求積:計画" or "求積:適合".
std::string SkyMethodLabel(SkyMethod method);

// The rotation of an inserted map as typed into the insert command ("%.12f" degrees).
std::string SkyRotationText(const SkySettings& settings);

}  // namespace umbrant
