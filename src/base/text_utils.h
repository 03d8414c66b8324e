// Small text utilities for what comes back from the CAD command line and from list entries.
#pragma once

#include <string>
#include <string_view>

namespace umbrant {

// Trims ASCII blanks and control characters at both ends.
std::string TrimText(std::string_view s);

// '' when `after` does not occur in source; otherwise the trimmed text behind its last
// occurrence, up to the first following occurrence of `before` ('' when `before` does not follow).
std::string TextBetween(std::string_view after, std::string_view before, std::string_view source);

// '' when the marker does not occur; otherwise the trimmed text behind its last occurrence.
std::string TextAfterLast(std::string_view marker, std::string_view source);

// A whole field as a number with '.' as decimal separator; blanks around it are allowed. v is
// left unchanged when the field is no number.
bool ReadNumber(std::string_view field, double& v);

// "x,y" or "x,y,z" (optionally enclosed in double quotes); z stays 0 when absent.
bool ParseCoordinates(std::string_view text, double& x, double& y, double& z);

}  // namespace umbrant
