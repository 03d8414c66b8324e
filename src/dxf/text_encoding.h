// Text encodings met in DXF files: UTF-8, Shift-JIS (code page 932) and \U+XXXX escapes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace umbrant {

bool IsValidUtf8(std::string_view bytes);

// Appends the UTF-8 bytes of one code point.
void AppendUtf8(std::string& out, char32_t c);
// The code points of a UTF-8 text; every byte that does not start a well-formed sequence (stray
// bytes, overlong forms, surrogates, values above U+10FFFF) gives U+FFFD.
std::vector<char32_t> DecodeUtf8(std::string_view bytes);

// ASCII letters upper-cased, other bytes unchanged: names of layers, linetypes and blocks ignore
// the case of ASCII letters.
std::string UpperAscii(std::string_view text);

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
