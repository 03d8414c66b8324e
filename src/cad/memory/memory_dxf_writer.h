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
// past them all (added at the end of the header when the file has none). Strings added are in the
// file's encoding (UTF-8 from AC1021, code page 932 for files of that code page or of none, else
// ASCII with \U+XXXX escapes). A binary file is written as ASCII DXF of its version. Entities are
// written in the syntax of the file's version: R12 syntax for R10 and R12 files (AC1006, AC1009) and
// files without a version, which get the LAYER or LTYPE table or the TABLES or BLOCKS section the
// additions need when they lack it; polylines as POLYLINE in R13 files (AC1012); no lineweights
// before R2000. A section that lacks its ENDSEC takes its additions where it ends.
// nullopt, with the reason in whyNot (words that complete "the drawing's file cannot be written
// back: ..."), when that cannot be done: see DxfSourceRefusal, and loaded content changed or deleted
// since loading, entities added to a block the file defines, an ELLIPSE for an R12 file.
std::optional<std::string> WriteDxfOverSource(MemoryDocument& document, const DxfSource& source,
                                              std::string* whyNot = nullptr);

// Why no additions at all can be written into the source file, "" when they can: a version before
// R10 or one this program does not know, no ENTITIES section, or (from R13 on) no LAYER or
// BLOCK_RECORD table with its handle, no *Model_Space block record.
std::string DxfSourceRefusal(const DxfSource& source);

// True for the versions WriteDxf knows: "AC1015" (R2000) and "AC1018" (R2004) with strings in code
// page 932, and "AC1021", "AC1024", "AC1027", "AC1032" with UTF-8 strings.
bool IsDxfWriterVersion(const std::string& version);

// The whole DXF text of the drawing: HEADER, CLASSES, TABLES, BLOCKS, ENTITIES and OBJECTS.
// Raises CadError for a version it does not know.
std::string WriteDxf(MemoryDocument& document, const std::string& version);

}  // namespace umbrant
