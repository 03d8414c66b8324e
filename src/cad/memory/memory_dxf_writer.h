// Writer of the built-in drawing as an ASCII DXF file that other CAD software opens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dxf/dxf_reader.h"

namespace umbrant {

class MemoryDocument;

// The file a drawing was loaded from, kept so that saving can write it back as it was with only the
// additions spliced in.
struct DxfSource {
    std::vector<DxfGroup> groups;   // every group of the file, 0 EOF included
    std::int64_t lastLoadedId = 0;  // entities of higher ids were added after loading
    std::size_t loadedLayers = 0;   // the document's layers right after loading
    std::size_t loadedBlocks = 0;   // and its blocks (model and paper space included)
    std::size_t fingerprint = 0;    // DxfSourceFingerprint right after loading
};

// The first handle above the source file's $HANDSEED and every handle it holds: the document gives
// the entities added after loading handles from there on, which the file written keeps.
std::uint64_t DxfSourceFirstFreeHandle(const DxfSource& source);

// A hash of the loaded blocks, entities (ids up to source.lastLoadedId) and layers as they stand: a
// change to any of them, or its deletion, changes it; additions do not.
std::size_t DxfSourceFingerprint(MemoryDocument& document, const DxfSource& source);

// The source file's groups unchanged (header, tables, blocks, entities, objects, version, code page
// and unit) with the layers, linetypes, block definitions and model- and paper-space entities added
// since loading spliced into their tables and sections: entities under their own handles (above the
// file's, see DxfSourceFirstFreeHandle), the records around them under fresh ones; $HANDSEED raised
// past them all. Strings added are in the file's encoding (UTF-8 from AC1021,
// code page 932 for files of that code page or of none, else ASCII with \U+XXXX escapes).
// nullopt when the drawing cannot be written so: a file before R2000 (AC1015), a file lacking
// the tables or sections the additions go into, or loaded content changed or deleted since loading.
std::optional<std::string> WriteDxfOverSource(MemoryDocument& document, const DxfSource& source);

// True for the versions WriteDxf knows: "AC1015" (R2000) and "AC1018" (R2004) with strings in code
// page 932, and "AC1021", "AC1024", "AC1027", "AC1032" with UTF-8 strings.
bool IsDxfWriterVersion(const std::string& version);

// The whole DXF text of the drawing: HEADER, CLASSES, TABLES, BLOCKS, ENTITIES and OBJECTS.
// Raises CadError for a version it does not know.
std::string WriteDxf(MemoryDocument& document, const std::string& version);

}  // namespace umbrant
