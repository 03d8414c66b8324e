// Group code / value pairs of ASCII DXF output.
#include "dxf/dxf_out.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "dxf/text_encoding.h"

namespace umbrant {

// Builds DXF text in memory, one group at a time. Str converts a string to the file's encoding,
// and Int and Num turn numbers into text; all three pass the result to Raw, which drops the groups
// the target version lacks and appends the rest to text_. Code that calls AppendDxfGroup directly
// bypasses that filter.
std::string DxfHandleText(std::uint64_t value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(value));
    return buffer;
}

void AppendDxfGroup(std::string& out, int code, std::string_view value) {
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, code).ptr;
    const auto digits = static_cast<std::size_t>(end - buffer);
    // Short codes are padded to three columns, so 8 becomes "  8", while 1004 is written at its
    // full length.
    if (digits < 3) out.append(3 - digits, ' ');
    out.append(buffer, digits);
    out += '\n';
    out += value;
    out += '\n';
}

void DxfOut::Raw(int code, std::string_view value) {
    // Handles (5) are the one group here that depends on a second switch: an R12 file keeps them
    // when handles_ is set.
    if (r12_ && (code == 100 || code == 330 || code == 370 || code == 74 || (code == 5 && !handles_))) return;
    if (!lineweights_ && code == 370) return;
    AppendDxfGroup(text_, code, value);
}

void DxfOut::Str(int code, const std::string& value) {
    switch (textMode_) {
        case Text::kUtf8:
            Raw(code, value);
            return;
        case Text::kCp932:
            Raw(code, Utf8ToCp932(value));
            return;
        case Text::kEscapes:
            Raw(code, Utf8ToAsciiEscapes(value));
            return;
    }
}

void DxfOut::Int(int code, long long value) {
    Raw(code, std::to_string(value));
}

void DxfOut::Num(int code, double value) {
    // A value that is not a finite number makes a file no reader takes back: the save fails
    // before anything is written.
    if (!std::isfinite(value))
        throw std::range_error("a value that is not a finite number (group " + std::to_string(code) +
                               ") cannot be written to a drawing");
    if (value == 0) value = 0;  // no "-0.0"
    char buffer[40];
    // The two bytes held back from to_chars leave room for the ".0" added below, which turns 5
    // into 5.0. Forms such as 0.5 or 1e+20 already read as real numbers and stay as they are.
    char* end = std::to_chars(buffer, buffer + sizeof buffer - 2, value).ptr;
    if (std::string_view(buffer, static_cast<std::size_t>(end - buffer)).find_first_of(".eEn") ==
        std::string_view::npos) {
        *end++ = '.';
        *end++ = '0';
    }
    Raw(code, std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

}  // namespace umbrant
