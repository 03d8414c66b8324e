// The deemed boundary line as first written, comparing every pair of its elements: the reference
// that the tests hold the indexed line to and the benchmark times it beside.
#pragma once

#include <span>

#include "boundary/boundary_lines.h"
#include "geometry/line_ent.h"

namespace umbrant::testing {

// OffsetOutline with the searches of crossings and meetings done pair by pair.
BoundaryOffset ReferenceOffsetOutline(std::span<const TLineEnt> chain, double distanceMm);

}  // namespace umbrant::testing
