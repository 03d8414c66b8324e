// JSON text for the command-line tool.
#include "cli/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace umbrant::cli {

std::string JsonNumber(double v) {
    // JSON has no notation for infinity or NaN.
    if (!std::isfinite(v)) return "null";
    // Negative zero compares equal to zero, so this assignment drops its sign.
    if (v == 0) v = 0;  // no "-0.0"
    char buf[400];
    // Plain decimals for the magnitudes of drawings; exponents only for the very small or large.
    const double mag = std::fabs(v);
    // 1234567.5 stays in plain decimals, while 1e17 is written as "1e+17".
    const bool plain = mag == 0 || (mag >= 1e-6 && mag < 1e17);
    auto res = plain ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed)
                     : std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, res.ptr);
    // "4" becomes "4.0"; text that already has a point or an exponent is left alone.
    if (s.find_first_of(".en") == std::string::npos) s += ".0";
    return s;
}

std::string JsonString(std::string_view s) {
    std::string out = "\"";
    // Read as unsigned, the bytes of UTF-8 text are 0x80 or more and pass through unchanged; as
    // signed values they would fall below 0x20 and be escaped.
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

// Runs before each key, value or opening bracket. A value right after its key takes no comma;
// otherwise a comma goes before everything but the first item of the container. In {"a":1,"b":2}
// only the key "b" gets one.
void JsonWriter::Separate() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) out_ += ',';
        first_.back() = false;
    }
}

JsonWriter& JsonWriter::BeginObject() {
    Separate();
    out_ += '{';
    // The new container starts empty; Separate has already marked the parent as having an item.
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::EndObject() {
    out_ += '}';
    first_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::BeginArray() {
    Separate();
    out_ += '[';
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::EndArray() {
    out_ += ']';
    first_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view k) {
    Separate();
    out_ += JsonString(k);
    out_ += ':';
    // Tells the next Separate call that the colon already stands before the value.
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::Value(double v) {
    Separate();
    out_ += JsonNumber(v);
    return *this;
}

JsonWriter& JsonWriter::Value(long long v) {
    Separate();
    out_ += std::to_string(v);
    return *this;
}

JsonWriter& JsonWriter::Value(std::string_view s) {
    Separate();
    out_ += JsonString(s);
    return *this;
}

JsonWriter& JsonWriter::Value(bool b) {
    Separate();
    out_ += b ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null() {
    Separate();
    out_ += "null";
    return *this;
}

}  // namespace umbrant::cli
