// Text encodings met in DXF files: UTF-8, Shift-JIS (code page 932) and \U+XXXX escapes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace umbrant {

bool IsValidUtf8(std::string_view bytes);

// Code page 932 bytes to UTF-8; nullopt when the bytes are not valid CP932.
std::optional<std::string> Cp932ToUtf8(std::string_view bytes);

// UTF-8 to code page 932. Characters CP932 cannot hold are written as \U+XXXX escapes
// (as CAD systems do); *escaped is set when that happened.
std::string Utf8ToCp932(std::string_view utf8, bool* escaped = nullptr);

// The bytes with every byte that is not part of a well-formed UTF-8 sequence replaced by U+FFFD.
std::string ToValidUtf8(std::string_view bytes);

// Replaces every \U+XXXX escape (four hex digits) of a UTF-8 text by its character.
std::string DecodeUnicodeEscapes(std::string_view utf8);

}  // namespace umbrant
