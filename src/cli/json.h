// A small streaming JSON writer with shortest round-trip numbers, so output is exact and stable.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace umbrant::cli {

// Shortest decimal text that reads back as the same double; whole numbers keep a ".0".
std::string JsonNumber(double v);
std::string JsonString(std::string_view s);

class JsonWriter {
  public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    JsonWriter& Key(std::string_view k);
    JsonWriter& Value(double v);
    JsonWriter& Value(long long v);
    JsonWriter& Value(int v) { return Value(static_cast<long long>(v)); }
    JsonWriter& Value(std::string_view s);
    JsonWriter& Value(const char* s) { return Value(std::string_view(s)); }
    JsonWriter& Value(bool b);
    JsonWriter& Null();
    // A coordinate or length held in millimetres, written in the drawing's units.
    JsonWriter& Length(double mm) { return Value(mm / mmPerUnit_); }
    void SetMmPerUnit(double mmPerUnit) { mmPerUnit_ = mmPerUnit; }
    const std::string& Text() const { return out_; }

  private:
    void Separate();
    std::string out_;
    std::vector<bool> first_;  // per open container: nothing written yet
    bool afterKey_ = false;
    double mmPerUnit_ = 1;
};

}  // namespace umbrant::cli
