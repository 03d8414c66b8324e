// Records shared by acquisition, the outline engine and the analyses.
#pragma once

#include <string>

#include "geometry/acad_point.h"

namespace umbrant {

// A straight 3-D building edge. The z of st and ed are the heights of its ends; atumi is the
// thickness it came from and code210 the extrusion direction. The outline engine uses id as a mark.
struct TLineEnt {
    int id = 0;
    TAcadPoint st;
    TAcadPoint ed;
    double atumi = 0;
    TAcadPoint code210{0, 0, 1};
};

// A picked point; the outline engine uses only pt.
struct TTempPoint {
    int id = 0;
    TAcadPoint pt;
    std::string Name;
};

// A measurement point of a study, as the tables hand it to a computation: where it stands in plan
// (drawing millimetres), its name, and the height of the plane it is measured on.
struct MeasurementPoint {
    double x = 0;
    double y = 0;
    std::string name;
    double planeHeightMm = 0;
};

}  // namespace umbrant
