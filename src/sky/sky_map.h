// The sky map of one measurement point without a drawing: the projected edges and horizon arcs the
// map block is drawn from, the traced outlines, and what the tables list (the sector, the triangles
// and their areas, the numbered building corners).
#pragma once

#include <optional>
#include <vector>

#include "base/run_control.h"
#include "base/study_status.h"
#include "geometry/building.h"
#include "sky/sky_factor.h"
#include "sky/sky_recompute.h"
#include "sky/sky_settings.h"

namespace umbrant {

struct SkyMapInput {
    BuildingModel building;
    SkySettings settings;  // its plane is the map's
    SkyMapType type = SkyMapType::kB;
    TAcadPoint point;  // the measurement point; its z is not used
};

// One part of the building as the map measures it (see SkySectorParts): its projected edges as
// drawn, its traced outline, the closed walk the corner search follows (see SkyOutlineEngine::Walk),
// and the range of its position records in the map's records.
struct SkyMapPartGeometry {
    std::vector<std::vector<TAcadPoint>> edgeChains;  // north up
    std::vector<TAcadPoint> horizonArc;
    std::size_t projectedSegs = 0;
    std::vector<TLineEnt> outline;
    std::vector<TLineEnt> walk;
    std::size_t firstRecord = 0;
    std::size_t endRecord = 0;
};

// Refused: the point lies beyond the served coordinates, inside the building or on a wall (no
// map). trace kNone: some part projects fewer than three edges (the bare map); kFailed: a part's
// outline did not close (noted; the parts before it keep their outlines).
struct SkyMapResult : StudyOutcome {
    SkyMapFrame frame;
    std::vector<SkyMapPartGeometry> parts;
    std::vector<TTateiti> records;  // the building position records of every part, in part order
    SkyTrace trace = SkyTrace::kNone;
};

// MakeTenkuzu's and TenkuRinkaku's computation: projects every part of the building onto the map
// (the run control steps over the working edges) and traces the outlines at the size of the larger
// map, with the pairs running both ways removed.
SkyMapResult ComputeSkyMap(const SkyMapInput& input, RunControl& run);

// What the annotation of a traced map shows, by the triangle method chosen.
struct SkyTables {
    // The sector of the parts together; none when a part opens none (and always for the AREA
    // method, which finds no corners).
    std::optional<SkySector> sector;
    std::vector<TTempPoint> corners;     // every part's ordered corners, one after the other
    std::vector<TTateiti> records;       // the map's records numbered by those corners (0: not listed)
    std::vector<TTateiti> positions;     // the numbered records, by number: the position table
    std::vector<SkyTriangle> triangles;  // every part's triangles, numbered on over the parts
    // The areas of the triangle table: none when a part gave no triangle.
    std::optional<SkyTriangleAreas> areas;
};
// The corners, sector, numbered positions and triangles of a traced map, part by part; each part's
// areas from its own sector, added up.
SkyTables ComputeSkyTables(const SkyMapResult& map, SkyMethod method);

}  // namespace umbrant
