// Parsing of command-line echoes, list entries and typed coordinates.
#include "base/text_utils.h"

#include <charconv>

namespace umbrant {

// Cuts marked pieces out of text and turns fields into numbers. The two extractors pass what they
// find through TrimText; ParseCoordinates splits at commas and gives each field to ReadNumber,
// which trims it before converting. Text that does not fit yields an empty string or false.
std::string TrimText(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

std::string TextBetween(std::string_view after, std::string_view before, std::string_view source) {
    const auto at = source.rfind(after);
    // An empty marker would be found at the very end of source, so it is tested separately.
    if (after.empty() || at == std::string_view::npos) return {};
    const std::string_view rest = source.substr(at + after.size());
    const auto end = rest.find(before);
    if (end == std::string_view::npos) return {};
    return TrimText(rest.substr(0, end));
}

std::string TextAfterLast(std::string_view marker, std::string_view source) {
    const auto at = source.rfind(marker);
    if (marker.empty() || at == std::string_view::npos) return {};
    return TrimText(source.substr(at + marker.size()));
}

bool ReadNumber(std::string_view field, double& v) {
    const std::string t = TrimText(field);
    if (t.empty()) return false;
    const char* first = t.data();
    // from_chars takes a minus sign but no plus, so a leading plus is skipped.
    if (*first == '+') ++first;
    const auto res = std::from_chars(first, t.data() + t.size(), v);
    // The number must fill the field: "12.5m" stops at the m and gives false.
    return res.ec == std::errc() && res.ptr == t.data() + t.size();
}

bool ParseCoordinates(std::string_view text, double& x, double& y, double& z) {
    x = y = z = 0;
    if (!text.empty() && text.front() == '"') text = text.size() >= 2 ? text.substr(1, text.size() - 2) : "";
    const auto c1 = text.find(',');
    const std::string_view xs = text.substr(0, c1);
    if (xs.empty() || c1 == std::string_view::npos) return false;
    const std::string_view rest = text.substr(c1 + 1);
    const auto c2 = rest.find(',');
    // Parsed into locals, so that a failure in a later field leaves x, y and z at 0.
    double vx = 0, vy = 0, vz = 0;
    if (!ReadNumber(xs, vx)) return false;
    if (c2 == std::string_view::npos) {
        if (!ReadNumber(rest, vy)) return false;
    } else {
        // A fourth field is refused here: "1,2,3,4" leaves "3,4" for z, which is no whole number
        // field.
        if (!ReadNumber(rest.substr(0, c2), vy) || !ReadNumber(rest.substr(c2 + 1), vz)) return false;
    }
    x = vx;
    y = vy;
    z = vz;
    return true;
}

}  // namespace umbrant
