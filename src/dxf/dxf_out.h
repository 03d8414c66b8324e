// The writing side of the DXF format: group code / value pairs as ASCII DXF text, numbers in their
// shortest exact form, strings in the file's encoding, and fresh entity handles.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "geometry/vector.h"

namespace umbrant {

// A handle as DXF writes it: upper-case hexadecimal without leading zeros.
std::string DxfHandleText(std::uint64_t value);

// Appends a group: the code right-aligned in three columns, then the value, each on its own line.
void AppendDxfGroup(std::string& out, int code, std::string_view value);

class DxfOut {
  public:
    // How strings of the drawing are written: as they are (UTF-8, AC1021 and later), in code page
    // 932, or as ASCII with \U+XXXX escapes for everything else (files of other code pages).
    enum class Text { kUtf8, kCp932, kEscapes };
    DxfOut(Text text, std::uint64_t firstHandle) : textMode_(text), next_(firstHandle) {}
    // utf8: strings are written as they are (AC1021 and later); otherwise in code page 932.
    DxfOut(bool utf8, std::uint64_t firstHandle) : DxfOut(utf8 ? Text::kUtf8 : Text::kCp932, firstHandle) {}

    // The code right-aligned in three columns, then the value, each on its own line.
    void Raw(int code, std::string_view value);
    // A text of the drawing (UTF-8 in memory).
    void Str(int code, const std::string& value);
    void Int(int code, long long value);
    // The shortest form that reads back to the same double, always with a decimal point or an
    // exponent; zero is never written as "-0.0".
    void Num(int code, double value);
    // A point's coordinates under code, code + 10 and code + 20.
    void Point(int code, const SpaceVec& p) { Point<SpaceVec>(code, p); }
    // The same for any point type with x, y and z.
    template <class P>
    void Point(int code, const P& p) {
        Num(code, static_cast<double>(p.x));
        Num(code + 10, static_cast<double>(p.y));
        Num(code + 20, static_cast<double>(p.z));
    }
    // From now on, groups that R12 files do not have are left out: subclass markers (100), owner
    // handles (330), lineweights (370) and linetype element flags (74), and handles (5) unless the
    // file keeps them ($HANDLING 1).
    void LeaveOutForR12(bool handles) {
        r12_ = true;
        handles_ = handles;
    }
    // From now on, lineweights (370) are left out: R13 and R14 files have none.
    void LeaveOutLineweights() { lineweights_ = false; }
    std::string NewHandle() { return DxfHandleText(next_++); }
    std::uint64_t NextHandle() const { return next_; }
    std::string Take() { return std::move(text_); }
    // The text written since the last Take or Clear; Clear keeps the room it took.
    std::string_view Written() const { return text_; }
    void Clear() { text_.clear(); }
    void Reserve(std::size_t bytes) { text_.reserve(text_.size() + bytes); }

  private:
    std::string text_;
    Text textMode_;
    std::uint64_t next_;
    bool r12_ = false;
    bool handles_ = true;
    bool lineweights_ = true;
};

}  // namespace umbrant
