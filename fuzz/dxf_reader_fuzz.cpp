// libFuzzer target: any bytes as a DXF file, checking what every reading must leave behind.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dxf/dxf_reader.h"
#include "dxf/text_encoding.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void CheckEntities(const umbrant::DxfEntities& e) {
    for (std::size_t i = 0; i < e.lwps.size(); ++i) Check(e.lwps[i].ihand == static_cast<int>(i));
    for (const auto& v : e.lwpEles) Check(v.ihand >= 0 && static_cast<std::size_t>(v.ihand) < e.lwps.size());
    for (const auto& t : e.texts) Check(!t.str.empty() && umbrant::IsValidUtf8(t.str));
    for (const auto& l : e.lines) Check(umbrant::IsValidUtf8(l.layer) && l.color != umbrant::kColorByLayer);
}

// Reads the bytes as a DXF file and checks what every reading must leave behind.
void CheckReading(std::string_view text) {
    umbrant::DxfDrawing drawing;
    const umbrant::DxfReadResult read = umbrant::ReadDxfBuffer(text, drawing, nullptr);
    const std::string error = read.ErrorText();
    Check(read.Complete() == error.empty());
    Check(umbrant::IsValidUtf8(error) && umbrant::IsValidUtf8(read.Report()) &&
          umbrant::IsValidUtf8(read.version) && umbrant::IsValidUtf8(read.PlainText()));
    Check(!drawing.layers.empty());
    for (const auto& l : drawing.layers) Check(umbrant::IsValidUtf8(l.Name) && umbrant::IsValidUtf8(l.ltype));
    CheckEntities(drawing.entities);
    CheckEntities(drawing.blockContents);
    for (const auto& b : drawing.blockContents.lines)
        Check(!drawing.blocks.empty() && umbrant::IsValidUtf8(b.bname));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Inputs that start with 'B' are read as binary DXF: the rest follows the binary sentinel, so
    // the fuzzer reaches the binary groups without having to find the sentinel first.
    if (!text.empty() && text[0] == 'B')
        CheckReading(std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + std::string(text.substr(1)));
    else
        CheckReading(text);

    // The encodings on the same bytes: escapes round trip through code page 932 and back.
    const std::string utf8 = umbrant::ToValidUtf8(text.substr(0, 256));
    const std::string sjis = umbrant::Utf8ToCp932(utf8);
    const auto back = umbrant::Cp932ToUtf8(sjis);
    Check(back.has_value());
    Check(umbrant::IsValidUtf8(umbrant::DecodeUnicodeEscapes(*back)));
    // Every code page gives UTF-8 or refuses.
    for (const int page : {850, 1252, 936, 949, 950})
        if (const auto decoded = umbrant::CodePageToUtf8(text.substr(0, 256), page))
            Check(umbrant::IsValidUtf8(*decoded));
    return 0;
}
