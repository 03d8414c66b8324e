// Building acquisition: the user selects the building's outlines in the drawing and they become
// the building model.
#pragma once

#include "cad/cad_host.h"
#include "cad/drawing.h"
#include "cad/shell.h"
#include "geometry/building.h"

namespace umbrant {

// Name of the selection set of the acquisition (and of the batch pick of point marks).
inline constexpr const char* kUmbrantSelectionSet = "ssUmbrant";

TAcadPoint VariantToPoint(const CadPoint& p);

// Reads the lines of the set into workSegs and its curves and polylines into raw (both emptied
// first). Returns the number of line edges plus circles plus polyline headers read.
int ReadSelectionEntities(CadSelectionSet& set, acq::RawEntities& raw, std::vector<TLineEnt>& workSegs);

struct AcquireResult {
    bool ran = false;       // a CAD system was there
    bool selected = false;  // something was selected: the model was replaced
    int entitiesRead = 0;
    std::optional<Refusal> refusal;  // an entity beyond the served coordinates: the model is kept
};

// The "取得" command: asks for the building's entities, reads and converts them and replaces the
// model when something was selected. The window enables its analysis buttons when `selected`.
AcquireResult AcquireBuilding(CadConnection& cad, Shell& shell, BuildingModel& model);

}  // namespace umbrant
