// SVG picture of the built-in drawing's model space, for looking at a result instead of reading it.
#pragma once

#include <string>

namespace umbrant {

class MemoryDocument;

// The SVG text of the drawing's model space: every entity in plan, drawing +Y up, on a white
// background, with colours and linetypes resolved through layers and block references. The same
// drawing always gives the same bytes.
std::string SvgText(MemoryDocument& doc);

// Writes it to a file; raises CadError when the file cannot be written.
void WriteSvg(MemoryDocument& doc, const std::string& path);

}  // namespace umbrant
