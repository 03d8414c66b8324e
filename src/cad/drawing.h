// Helpers for adding results to the drawing: layers, the dashed linetype, numbered temporary
// blocks, and the interactive insertion that places a block where the user wants it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cad/cad_host.h"
#include "cad/shell.h"

namespace umbrant {

// Prefixes of the temporary blocks.
inline constexpr const char* kUmbrantBlockPrefix = "UMBRANT_";
inline constexpr const char* kTenkuBlockPrefix = "TENKU_";
// The dashed linetype of the half-hour lines and the file it comes from.
inline constexpr const char* kDashedLinetype = "HIDDEN2";
inline constexpr const char* kDashedLinetypeFile = "iso.lin";

// A new block definition at (0,0,0) named prefix + (n + 1), n the largest number after the prefix
// among the existing block names (letter case ignored; a name that is not a number counts 0).
std::shared_ptr<CadBlock> AddNumberedBlock(CadDocument& doc, const std::string& prefix);
// True when the linetype is present (any letter case), loading it from the file when missing.
bool EnsureLinetype(CadDocument& doc, const std::string& name, const std::string& file);
// Makes sure the layer exists; an existing layer stays unchanged.
bool EnsureLayer(CadDocument& doc, const std::string& name);
// Deletes the first block definition of that name (letter case ignored); errors are ignored.
void DeleteBlockDefinition(CadDocument& doc, const std::string& name);
// The selection set of that name, cleared if it exists, otherwise added.
std::shared_ptr<CadSelectionSet> GetNamedSelectionSet(CadDocument& doc, const std::string& name);
// The selection set "ssTemp", cleared if it exists, otherwise added.
std::shared_ptr<CadSelectionSet> GetEmptySelectionSet(CadDocument& doc);
// Object id of the last entity of the drawing, 0 when there is none.
std::int64_t LastEntityId(CadDocument& doc);
// When the last entity is a reference of that block: gives its insertion point, explodes it and
// deletes the reference. Any error gives none.
std::optional<CadPoint> ExplodeLastInsert(CadDocument& doc, const std::string& blockName);

// The typed insertion command: "-INSERT", name, scale 1, the rotation as typed (degrees); the CAD
// system then asks the user for the insertion point.
std::string InsertCommandText(const std::string& blockName, const std::string& rotationText = "0.0");

struct InsertResult {
    std::string blockName;
    bool placed = false;      // the user placed the block (it was exploded)
    CadPoint insertionPoint;  // where, when placed
};

// The typed insertion of an existing block, placed by the user (the main window minimised
// meanwhile); with explode, the placed reference is exploded and the definition deleted. The
// rotation is typed as given (degrees).
void PlaceBlockInteractively(CadApplication& app, CadDocument& doc, Shell& shell,
                             const std::string& blockName, bool explode, InsertResult& result,
                             const std::string& rotationText = "0.0");

// The insertion sequence of every command that draws into a block: undo group, numbered block
// filled by `fill`, typed insertion placed by the user, explode, delete the definition.
// A cancelled placement leaves the unreferenced definition in the drawing.
InsertResult InsertBlockInteractively(CadApplication& app, CadDocument& doc, Shell& shell,
                                      const std::string& prefix, const std::function<void(CadBlock&)>& fill);

}  // namespace umbrant
