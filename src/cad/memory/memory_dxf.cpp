// DXF save and load of the built-in drawing.
#include <fstream>

#include "cad/memory/dxf_writer.h"
#include "cad/memory/memory_host.h"

namespace umbrant {

void MemoryDocument::SaveDxf(const std::string& path, const std::string& version) {
    std::string text = WriteDxf(*this, version);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) throw CadError("cannot open " + path + " for writing");
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    if (!file) throw CadError("cannot write " + path);
}

void MemoryDocument::LoadDxf(const std::string& path) {
    throw CadError("cannot read " + path);
}

}  // namespace umbrant
