// Text encodings met in DXF files: UTF-8, Shift-JIS (code page 932), the other code pages a DXF header
// may name, and \U+XXXX escapes.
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

// The code page a $DWGCODEPAGE value names, as its Windows number: "ANSI_1252" 1252, "DOS850" 850,
// "ANSI_932" and "DOS932" 932, "ISO8859-2" 28592, "BIG5" 950, "GB2312" 936, "KSC5601" 949,
// "MACINTOSH" 10000 (any case); 0 for a name this program has no table for.
int DxfCodePage(std::string_view name);

// Bytes of a code page known to DxfCodePage to UTF-8. Single-byte pages always decode (a byte the page
// leaves undefined becomes U+FFFD); double-byte pages give nullopt when the bytes are not valid there.
// nullopt as well for an unknown page.
std::optional<std::string> CodePageToUtf8(std::string_view bytes, int codePage);

// True for the code pages of one or two bytes per character (932, 936, 949, 950).
bool IsDoubleByteCodePage(int codePage);

// A string of a DXF file as UTF-8: from UTF-8 in files of AutoCAD 2007 on (utf8File), else in the code
// page of the header (codePage of DxfCodePage, 0 when none or unknown), with the fallbacks described
// in dxf_reader.h; \U+XXXX escapes decoded.
std::string DecodeDxfString(std::string_view raw, bool utf8File, int codePage);

// UTF-8 with every character above U+007F as a \U+XXXX escape (a UTF-16 pair of escapes beyond the
// basic plane): a text that every code page carries.
std::string Utf8ToAsciiEscapes(std::string_view utf8);

// UTF-8 to code page 932. Characters CP932 cannot hold are written as \U+XXXX escapes
// (as CAD systems do); *escaped is set when that happened.
std::string Utf8ToCp932(std::string_view utf8, bool* escaped = nullptr);

// The bytes with every byte that is not part of a well-formed UTF-8 sequence replaced by U+FFFD.
std::string ToValidUtf8(std::string_view bytes);

// Replaces every \U+XXXX escape (four hex digits) of a UTF-8 text by its character.
std::string DecodeUnicodeEscapes(std::string_view utf8);

}  // namespace umbrant
