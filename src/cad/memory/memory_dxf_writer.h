// Writer of the built-in drawing as an ASCII DXF file that other CAD software opens.
#pragma once

#include <string>

namespace umbrant {

class MemoryDocument;

// True for the versions WriteDxf knows: "AC1015" (R2000) and "AC1018" (R2004) with strings in code
// page 932, and "AC1021", "AC1024", "AC1027", "AC1032" with UTF-8 strings.
bool IsDxfWriterVersion(const std::string& version);

// The whole DXF text of the drawing: HEADER, CLASSES, TABLES, BLOCKS, ENTITIES and OBJECTS.
// Raises CadError for a version it does not know.
std::string WriteDxf(MemoryDocument& document, const std::string& version);

}  // namespace umbrant
