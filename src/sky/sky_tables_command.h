// The two tables a drawn sky map can be followed by: the triangle area table (三斜求積表) and the
// building position table (建物位置確認表), each built as a numbered block that the user places.
#pragma once

#include <span>
#include <vector>

#include "cad/cad_host.h"
#include "cad/drawing.h"
#include "cad/shell.h"
#include "sky/sky_factor.h"
#include "sky/sky_settings.h"

namespace umbrant {

// The azimuth the position table lists for a record's azimuth (degrees counter-clockwise from +X):
// counter-clockwise from true east, in (-90, 270].
double ListedAzimuthDeg(double houidoDeg, double northDeg);

// DrawTateiti: the position table of the records numbered on the map (no >= 1), listed by number,
// as a numbered "TENKU_" block placed by the user with the typed insertion (rotation "0") and
// exploded. Empties `records` when there is something to list; without numbered records only the
// empty block is made and `records` stays as it is. Sets no undo mark: the calling command holds
// one. Nothing happens when no CAD system runs.
InsertResult DrawTateiti(const SkySettings& settings, SkyMapType type, CadConnection& cad, Shell& shell,
                         std::vector<TTateiti>& records);

// DrawSansyaTable: the triangle area table of the triangles' rows with the sector and the areas
// they give (rows' `menseki` as SkyFactorOfTriangles set them), as a numbered "TENKU_" block placed
// by the user (rotation "0") and exploded. A cancelled placement leaves the block definition. Sets
// no undo mark. Nothing happens when no CAD system runs.
InsertResult DrawSansyaTable(const SkySettings& settings, SkyMapType type, CadConnection& cad, Shell& shell,
                             std::span<const SkyTriangle> triangles, const SkySector& sector,
                             const SkyTriangleAreas& areas);

}  // namespace umbrant
