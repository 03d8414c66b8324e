// The coordinates the program serves.
//
// Within 1e10 mm of the origin (10 000 km; the host's coordinates are millimetres): a site in
// plane-rectangular or UTM coordinates lies well inside. There a double still resolves 2e-6 mm, below
// the engine's tolerances, and every cell number and count derived from a coordinate fits its
// integer. Entities a study reads beyond it, or with a value that is not a number, are refused by
// name and position before anything is computed or written.
#pragma once

#include <optional>
#include <string>

#include "base/refusal.h"
#include "geometry/acad_point.h"

namespace umbrant {

inline constexpr double kServedCoordinate = 1e10;

// A coordinate, length or thickness within the served range (and a number).
bool IsServed(long double v);
bool IsServed(const TAcadPoint& p);

// The refusal of an entity (its kind, handle and layer as the host names them) at a position
// beyond the served range.
Refusal OutOfRangeRefusal(const std::string& entity, const TAcadPoint& at);

}  // namespace umbrant
