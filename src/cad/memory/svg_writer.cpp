// SVG export of the built-in drawing: entities flattened through block references into plan paths
// and texts, colours from the AutoCAD Color Index darkened where they would not show on white,
// linetypes as dash arrays, texts at their drawing height, an optional window, and a panel with the
// title block, the legend, a north arrow and a scale bar.
#include "cad/memory/svg_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <numbers>
#include <optional>
#include <vector>

#include "cad/memory/memory_document.h"
#include "cad/memory/memory_entities.h"
#include "cad/memory/memory_geometry.h"
#include "cad/memory/memory_tables.h"
#include "dxf/text_encoding.h"
#include "geometry/vector.h"

namespace umbrant {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * kPi;
constexpr double kDegreesPerRadian = 180 / kPi;

// Picture constants, relative to the extent (the longer side of the drawing's plan box).
constexpr double kMarginPerExtent = 0.05;              // white border on every side
constexpr double kStrokePerExtent = 0.001;             // line width
constexpr double kLinetypeScalePerExtent = 1.0 / 400;  // factor on the linetype's dash lengths
// Page: the longer side of the view is this many px (the SVG's width or height).
constexpr double kPageLongSidePixels = 1600;
// Block references nested deeper than this are not drawn (nor a reference to a block being drawn).
constexpr int kMaxBlockDepth = 16;

// Text metrics. A text's font size (the em) is its height in the drawing.
// Descenders reach this fraction of the text height below the baseline (bottom alignment, text box).
constexpr double kDescentPerHeight = 0.3;
// Estimated advance per character in text heights, before the width factor: no font is measured.
constexpr double kNarrowAdvance = 0.6;
constexpr double kWideAdvance = 1.0;
// Relative size below which the shear of a text frame or the difference of an arc's conjugate radii
// counts as none: it is left over from rounding of rotations.
constexpr double kRoundingTolerance = 1e-9;

// Japanese fonts first, in the names Linux, macOS and Windows give them, so that any installed one
// draws the Japanese texts; then the generic family.
const char* const kFontFamily =
    "'Noto Sans CJK JP', 'Noto Sans JP', 'Source Han Sans JP', 'IPAGothic', 'IPAexGothic', "
    "'TakaoGothic', 'VL Gothic', 'Hiragino Sans', 'Hiragino Kaku Gothic ProN', 'Yu Gothic', "
    "'Meiryo', 'MS Gothic', sans-serif";

// Colours on the white background: no colour is lighter than this relative luminance, a contrast of
// (1 + 0.05) / (0.3 + 0.05) = 3:1 to white.
constexpr double kMaxLuminance = 0.3;

// Title block, in px on the page.
constexpr double kTitleFontPixels = 20;
constexpr double kTitleLineFontPixels = 14;
constexpr double kTitleLinePitchPerFont = 1.5;  // baseline to baseline of the lines, in font sizes
constexpr double kTitlePaddingPixels = 10;      // frame to glyphs, glyphs to rule, rule to glyphs
constexpr double kTitleColumnGapPixels = 24;    // between the longest label and the values
constexpr double kTitleRulePixels = 1;          // frame and rule width
// Glyph box of Noto Sans CJK above and below the baseline, in font sizes.
constexpr double kTitleAscentPerFont = 0.88;
constexpr double kTitleDescentPerFont = 0.12;
// Estimated advance of a character, in font sizes: generous for the narrow ones, so that the frame
// holds its texts; no font is measured.
constexpr double kTitleNarrowAdvance = 0.6;
constexpr double kTitleWideAdvance = 1.0;
const char* const kTitleLabelColor = "#555555";
// The panel's other columns, in px.
constexpr double kColumnGapPixels = 32;  // between the panel's columns
constexpr double kSwatchPixels = 28;     // the legend's sample of a colour: a line this long
constexpr double kSwatchStrokePixels = 3;
constexpr double kSwatchGapPixels = 8;  // from the sample to its label
constexpr double kNorthBoxPixels = 84;  // the north arrow's square
constexpr double kNorthRadiusPixels = 24;
constexpr double kScaleBarHeightPixels = 6;
constexpr int kScaleBarParts = 4;  // black and white parts of the bar
// The scale bar is the longest of 1, 2 or 5 times a power of ten that is at most this part of the
// view's longer side.
constexpr double kScaleBarPerExtent = 0.2;
// MTEXT lines are 5/3 of the text height apart at line spacing factor 1.
constexpr double kMtextLinePitch = 5.0 / 3.0;

// ---- plan geometry ----

bool Finite(PlanVec p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// 2-D affine map x' = a x + c y + e, y' = b x + d y + f (the order of SVG's matrix()).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    PlanVec Apply(PlanVec p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    PlanVec Linear(PlanVec v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    // The map p -> this(inner(p)).
    Affine After(const Affine& in) const {
        return {a * in.a + c * in.b, b * in.a + d * in.b,     a * in.c + c * in.d,
                b * in.c + d * in.d, a * in.e + c * in.f + e, b * in.e + d * in.f + f};
    }
};

// Drawing coordinates to SVG user units: y down.
constexpr Affine kFlip{1, 0, 0, -1, 0, 0};

// One piece of a plan path: straight to `end`, or along the elliptic arc center + u cos t + v sin t
// from parameter t0 to t1 (either direction), ending at `end`.
struct Segment {
    bool arc = false;
    PlanVec end;
    PlanVec center, u, v;
    double t0 = 0, t1 = 0;
};

PlanVec ArcPoint(PlanVec center, PlanVec u, PlanVec v, double t) {
    return center + u * std::cos(t) + v * std::sin(t);
}

struct Path {
    PlanVec start;
    std::vector<Segment> segments;
    bool closed = false;

    void LineTo(PlanVec end) { segments.push_back({false, end, {}, {}, {}, 0, 0}); }
    void ArcTo(PlanVec center, PlanVec u, PlanVec v, double t0, double t1, PlanVec end) {
        segments.push_back({true, end, center, u, v, t0, t1});
    }
    void Transform(const Affine& m) {
        start = m.Apply(start);
        for (Segment& s : segments) {
            s.end = m.Apply(s.end);
            s.center = m.Apply(s.center);
            s.u = m.Linear(s.u);
            s.v = m.Linear(s.v);
        }
    }
    bool IsFinite() const {
        if (!Finite(start)) return false;
        return std::all_of(segments.begin(), segments.end(), [](const Segment& s) {
            return Finite(s.end) && Finite(s.center) && Finite(s.u) && Finite(s.v);
        });
    }
};

// A whole ellipse as two half arcs.
Path FullEllipse(PlanVec center, PlanVec u, PlanVec v) {
    Path path;
    path.start = ArcPoint(center, u, v, 0);
    path.ArcTo(center, u, v, 0, kPi, ArcPoint(center, u, v, kPi));
    path.ArcTo(center, u, v, kPi, kTwoPi, path.start);
    path.closed = true;
    return path;
}

Path PartialEllipse(PlanVec center, PlanVec u, PlanVec v, double t0, double t1) {
    Path path;
    path.start = ArcPoint(center, u, v, t0);
    path.ArcTo(center, u, v, t0, t1, ArcPoint(center, u, v, t1));
    return path;
}

// Plan vectors of the x and y axes of the plane of a normal (the arbitrary-axis algorithm).
void PlaneAxes(const CadPoint& normal, PlanVec& ax, PlanVec& ay) {
    CadPoint x, y, z;
    OcsAxes(normal, x, y, z);
    ax = PlanOf<double>(x);
    ay = PlanOf<double>(y);
}

// Counter-clockwise sweep from start to end, in (0, 2*pi]: equal angles make a full turn.
double CcwSweep(double start, double end) {
    double s = end - start;
    while (s <= 0) s += kTwoPi;
    return s;
}

// Plan box of the picture.
struct Box {
    bool empty = true;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    void Add(PlanVec p) {
        if (!Finite(p)) return;
        if (empty) {
            x0 = x1 = p.x;
            y0 = y1 = p.y;
            empty = false;
            return;
        }
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    // The path's vertices and the points where its arcs turn in x or y.
    void Add(const Path& path) {
        Add(path.start);
        for (const Segment& s : path.segments) {
            Add(s.end);
            if (!s.arc) continue;
            double lo = std::min(s.t0, s.t1), hi = std::max(s.t0, s.t1);
            // x(t) = cx + u.x cos t + v.x sin t is extreme where tan t = v.x / u.x, every half turn.
            for (double base : {std::atan2(s.v.x, s.u.x), std::atan2(s.v.y, s.u.y)}) {
                for (double n = std::ceil((lo - base) / kPi); base + n * kPi <= hi; n += 1) {
                    Add(ArcPoint(s.center, s.u, s.v, base + n * kPi));
                }
            }
        }
    }
};

// ---- AutoCAD Color Index ----

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// Colours 10..249: 24 hues 15 degrees apart (index / 10 - 1), each in five values (255, 165, 127, 76,
// 38) at full saturation (even last digit) and at half saturation (odd); channels truncated.
// 250..255: greys from 20 % to 100 %. ACI 7 is drawn black on the white background.
Rgb AciColor(int index) {
    static const Rgb kBasic[10] = {{0, 0, 0},       {255, 0, 0},    {255, 255, 0}, {0, 255, 0},
                                   {0, 255, 255},   {0, 0, 255},    {255, 0, 255}, {0, 0, 0},
                                   {128, 128, 128}, {192, 192, 192}};
    if (index < 1 || index > 255) return {0, 0, 0};
    if (index < 10) return kBasic[index];
    if (index >= 250) {
        int grey = static_cast<int>(51 + 40.8 * (index - 250));
        return {grey, grey, grey};
    }
    static const double kValues[5] = {255, 165, 127, 76, 38};
    int digit = index % 10;
    double high = kValues[digit / 2];
    double low = digit % 2 == 0 ? 0 : high / 2;
    double hue = (index / 10 - 1) * 15.0;
    int sector = static_cast<int>(hue / 60);
    double fraction = (hue - sector * 60) / 60;
    double rise = low + (high - low) * fraction;
    double fall = high - (high - low) * fraction;
    double c[3];
    switch (sector) {
        case 0:
            c[0] = high, c[1] = rise, c[2] = low;
            break;
        case 1:
            c[0] = fall, c[1] = high, c[2] = low;
            break;
        case 2:
            c[0] = low, c[1] = high, c[2] = rise;
            break;
        case 3:
            c[0] = low, c[1] = fall, c[2] = high;
            break;
        case 4:
            c[0] = rise, c[1] = low, c[2] = high;
            break;
        default:
            c[0] = high, c[1] = low, c[2] = fall;
            break;
    }
    return {static_cast<int>(c[0]), static_cast<int>(c[1]), static_cast<int>(c[2])};
}

// sRGB channel value 0..255 to linear light 0..1, and back (truncated).
double LinearLight(int channel) {
    double v = channel / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
int SrgbChannel(double linear) {
    double v = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return std::clamp(static_cast<int>(v * 255), 0, 255);
}

// A colour that shows on white: one lighter than kMaxLuminance is scaled down in linear light to
// that luminance, which keeps its hue. Truncating the channels keeps it at or below the limit.
Rgb OnWhite(Rgb rgb) {
    double r = LinearLight(rgb.r), g = LinearLight(rgb.g), b = LinearLight(rgb.b);
    double luminance = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    if (luminance <= kMaxLuminance) return rgb;
    double k = kMaxLuminance / luminance;
    return {SrgbChannel(r * k), SrgbChannel(g * k), SrgbChannel(b * k)};
}

std::string HexColor(int index) {
    Rgb rgb = OnWhite(AciColor(index));
    char buffer[8];
    const char* digits = "0123456789abcdef";
    buffer[0] = '#';
    int channels[3] = {rgb.r, rgb.g, rgb.b};
    for (int i = 0; i < 3; ++i) {
        buffer[1 + 2 * i] = digits[(channels[i] >> 4) & 15];
        buffer[2 + 2 * i] = digits[channels[i] & 15];
    }
    return std::string(buffer, 7);
}

// ---- texts ----

// Characters that XML 1.0 allows in text: no control characters but tab, line feed and carriage
// return, no U+FFFE or U+FFFF.
bool XmlChar(char32_t cp) {
    if (cp < 0x20) return cp == 0x09 || cp == 0x0A || cp == 0x0D;
    return cp != 0xFFFE && cp != 0xFFFF;
}

// The characters a TEXT entity shows. Control codes: %%d degree sign, %%c diameter sign, %%p
// plus-minus sign, %%% a percent sign, %%nnn the character of that decimal code; %%u and %%o switch
// underline and overline and are not drawn. Characters XML cannot hold are dropped.
std::vector<char32_t> ShownText(const std::string& raw) {
    std::vector<char32_t> in = DecodeUtf8(raw);
    std::vector<char32_t> out;
    auto isDigit = [](char32_t c) { return c >= U'0' && c <= U'9'; };
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == U'%' && i + 2 < in.size() && in[i + 1] == U'%') {
            char32_t code = in[i + 2];
            char32_t lower = code >= U'A' && code <= U'Z' ? code - U'A' + U'a' : code;
            if (lower == U'd' || lower == U'c' || lower == U'p' || code == U'%') {
                out.push_back(lower == U'd'   ? U'\u00B0'
                              : lower == U'c' ? U'\u2300'
                              : lower == U'p' ? U'\u00B1'
                                              : U'%');
                i += 2;
                continue;
            }
            if (lower == U'u' || lower == U'o') {
                i += 2;
                continue;
            }
            if (i + 4 < in.size() && isDigit(in[i + 2]) && isDigit(in[i + 3]) && isDigit(in[i + 4])) {
                out.push_back((in[i + 2] - U'0') * 100 + (in[i + 3] - U'0') * 10 + (in[i + 4] - U'0'));
                i += 4;
                continue;
            }
        }
        out.push_back(in[i]);
    }
    out.erase(std::remove_if(out.begin(), out.end(), [](char32_t c) { return !XmlChar(c); }), out.end());
    return out;
}

// The paragraphs an MTEXT shows, UTF-8, with its formatting codes left out: \P (and a line feed)
// ends a paragraph, \~ is a space, \\ \{ \} stand for their character, braces group and are
// dropped, \S stacks "a^b;" or "a/b;" and shows "a/b", codes with a value up to ";" (\f \F \H \C
// \c \T \Q \W \A \p) and the switches \L \l \O \o \K \k are dropped.
std::vector<std::string> MtextParagraphs(const std::string& raw) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '{' || c == '}') continue;
        if (c == '\n') {
            lines.emplace_back();
            continue;
        }
        if (c != '\\' || i + 1 == raw.size()) {
            lines.back() += c;
            continue;
        }
        char code = raw[++i];
        switch (code) {
            case 'P':
            case 'X':
                lines.emplace_back();
                break;
            case '~':
                lines.back() += ' ';
                break;
            case '\\':
            case '{':
            case '}':
                lines.back() += code;
                break;
            case 'L':
            case 'l':
            case 'O':
            case 'o':
            case 'K':
            case 'k':
                break;
            case 'S': {
                std::size_t end = raw.find(';', i + 1);
                if (end == std::string::npos) end = raw.size();
                std::string stack = raw.substr(i + 1, end - i - 1);
                for (char& s : stack)
                    if (s == '^' || s == '#') s = '/';
                lines.back() += stack;
                i = end;
                break;
            }
            case 'f':
            case 'F':
            case 'H':
            case 'C':
            case 'c':
            case 'T':
            case 'Q':
            case 'W':
            case 'A':
            case 'p': {
                std::size_t end = raw.find(';', i + 1);
                i = end == std::string::npos ? raw.size() : end;
                break;
            }
            default:
                lines.back() += '\\';
                lines.back() += code;
                break;
        }
    }
    return lines;
}

// UTF-8 with XML's five special characters escaped.
std::string XmlEscape(const std::vector<char32_t>& text) {
    std::string out;
    for (char32_t cp : text) {
        switch (cp) {
            case U'&':
                out += "&amp;";
                break;
            case U'<':
                out += "&lt;";
                break;
            case U'>':
                out += "&gt;";
                break;
            case U'"':
                out += "&quot;";
                break;
            case U'\'':
                out += "&apos;";
                break;
            default:
                AppendUtf8(out, cp);
                break;
        }
    }
    return out;
}

std::string XmlEscape(const std::string& utf8) {
    std::vector<char32_t> text = DecodeUtf8(utf8);
    text.erase(std::remove_if(text.begin(), text.end(), [](char32_t c) { return !XmlChar(c); }), text.end());
    return XmlEscape(text);
}

// A text placed by a frame: local x runs along the baseline in units of the drawing (before the
// width factor), local y points down from the baseline, as SVG text expects.
struct TextItem {
    std::vector<char32_t> text;
    Affine frame;  // local text coordinates to drawing coordinates
    double fontSize = 0;
    double baselineY = 0;  // local y of the baseline: shifts for bottom, middle and top alignment
    const char* anchor = "start";
    std::optional<double> length;    // aligned and fitted texts: the local width they fill
    std::array<PlanVec, 4> corners;  // the estimated text box, local
};

// ---- entities ----

// Resolved drawing properties of an entity.
struct Resolved {
    int color = 7;
    std::string linetype = "Continuous";
    std::string layer = "0";
};

// What the entities of a block take from the reference that draws them: BYBLOCK colour and
// linetype, and the layer that replaces layer "0". Model space is drawn with colour 7, CONTINUOUS.
struct Inherited {
    Resolved properties;
    bool inBlock = false;
};

struct Item {
    int color = 7;
    std::string layer;            // resolved
    std::int64_t top = 0;         // id of the model space entity that draws it
    std::vector<double> pattern;  // DXF dash lengths of the linetype; empty: solid
    bool isText = false;
    Path path;
    TextItem text;
};

class Collector {
  public:
    explicit Collector(MemoryDocument& doc) : doc_(doc) {}

    void DrawBlock(const CadBlock& block, const Affine& placement, const Inherited& inherited, int depth) {
        for (int i = 0; i < block.Count(); ++i) {
            if (depth == 0) top_ = block.Item(i)->GetObjectId();
            DrawEntity(block.Item(i), placement, inherited, depth);
        }
    }

    std::vector<Item> items;
    Box box;

  private:
    Resolved Resolve(const CadEntity& entity, const Inherited& inherited) const {
        Resolved out;
        out.layer = entity.GetLayer();
        // Entities on layer 0 of a block live on the layer of the reference.
        if (inherited.inBlock && out.layer == "0") out.layer = inherited.properties.layer;
        auto layer = doc_.FindLayer(out.layer);
        int color = entity.GetColor();
        if (color == kCadColorByLayer) {
            color = layer ? layer->color : 7;
        } else if (color == kCadColorByBlock) {
            color = inherited.properties.color;
        }
        out.color = color;
        std::string linetype = entity.GetLinetype();
        if (SameName(linetype, "ByLayer")) {
            linetype = layer ? layer->linetype : "Continuous";
        } else if (SameName(linetype, "ByBlock")) {
            linetype = inherited.properties.linetype;
        }
        out.linetype = linetype;
        return out;
    }

    void AddPath(Path path, const Affine& placement, const Resolved& properties) {
        path.Transform(placement);
        if (!path.IsFinite()) return;
        Item item;
        item.color = properties.color;
        item.layer = properties.layer;
        item.top = top_;
        if (auto linetype = doc_.FindLinetype(properties.linetype)) item.pattern = linetype->pattern;
        box.Add(path);
        item.path = std::move(path);
        items.push_back(std::move(item));
    }

    void DrawEntity(const std::shared_ptr<CadEntity>& entity, const Affine& placement,
                    const Inherited& inherited, int depth) {
        Resolved properties = Resolve(*entity, inherited);
        if (auto line = CadAs<CadLine>(entity)) {
            Path path;
            path.start = PlanOf<double>(line->GetStartPoint());
            path.LineTo(PlanOf<double>(line->GetEndPoint()));
            AddPath(path, placement, properties);
        } else if (auto arc = CadAs<CadArc>(entity)) {
            PlanVec ax, ay;
            PlaneAxes(arc->GetNormal(), ax, ay);
            double r = arc->GetRadius();
            double t0 = arc->GetStartAngle();
            // Counter-clockwise about the normal: with normal -Z the plan picture is mirrored.
            AddPath(PartialEllipse(PlanOf<double>(arc->GetCenter()), ax * r, ay * r, t0,
                                   t0 + CcwSweep(t0, arc->GetEndAngle())),
                    placement, properties);
        } else if (auto circle = CadAs<CadCircle>(entity)) {
            PlanVec ax, ay;
            PlaneAxes(circle->GetNormal(), ax, ay);
            double r = circle->GetRadius();
            AddPath(FullEllipse(PlanOf<double>(circle->GetCenter()), ax * r, ay * r), placement, properties);
        } else if (auto ellipse = CadAs<CadEllipse>(entity)) {
            DrawEllipse(*ellipse, placement, properties);
        } else if (auto planar = CadAs<CadPlanarPolyline>(entity)) {
            DrawPlanarPolyline(*planar, placement, properties);
        } else if (auto poly3d = CadAs<CadPolyline3d>(entity)) {
            std::vector<double> xyz = poly3d->GetCoordinates();
            if (xyz.size() < 6) return;
            Path path;
            path.start = {xyz[0], xyz[1]};
            for (std::size_t i = 3; i + 2 < xyz.size(); i += 3) path.LineTo({xyz[i], xyz[i + 1]});
            path.closed = poly3d->GetClosed();
            AddPath(path, placement, properties);
        } else if (auto text = CadAs<CadText>(entity)) {
            DrawText(*text, placement, properties);
        } else if (auto reference = CadAs<CadBlockReference>(entity)) {
            DrawReference(*reference, placement, properties, depth);
        }
    }

    void DrawEllipse(const CadEllipse& ellipse, const Affine& placement, const Resolved& properties) {
        CadPoint n = ellipse.GetNormal();
        CadPoint major = ellipse.GetMajorAxis();
        double nl = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (!(nl > 0)) return;
        double ratio = ellipse.GetRadiusRatio() / nl;
        // Minor axis: normal x major, scaled by the ratio (the host's parameter convention).
        PlanVec minor{(n.y * major.z - n.z * major.y) * ratio, (n.z * major.x - n.x * major.z) * ratio};
        PlanVec center = PlanOf<double>(ellipse.GetCenter());
        double t0 = ellipse.GetStartParameter(), t1 = ellipse.GetEndParameter();
        double sweep = t1 - t0;
        while (sweep <= 0) sweep += kTwoPi;
        // Ends that meet within rounding make a full ellipse.
        if (sweep >= kTwoPi * (1 - kRoundingTolerance)) {
            AddPath(FullEllipse(center, PlanOf<double>(major), minor), placement, properties);
        } else {
            AddPath(PartialEllipse(center, PlanOf<double>(major), minor, t0, t0 + sweep), placement,
                    properties);
        }
    }

    void DrawPlanarPolyline(const CadPlanarPolyline& poly, const Affine& placement,
                            const Resolved& properties) {
        std::size_t stride = poly.Kind() == CadEntityKind::kLwPolyline ? 2 : 3;
        std::size_t n = poly.GetCoordinates().size() / stride;
        if (n < 2) return;
        CadPoint normal = poly.GetNormal();
        double elevation = poly.GetElevation();
        PlanVec ax, ay;
        PlaneAxes(normal, ax, ay);
        std::vector<CadPoint> ocs;
        for (std::size_t i = 0; i < n; ++i) ocs.push_back(poly.GetCoordinate(static_cast<int>(i)));
        auto world = [&](double x, double y) {
            return PlanOf<double>(OcsToWorld({x, y, elevation}, normal));
        };
        Path path;
        path.start = world(ocs[0].x, ocs[0].y);
        bool closed = poly.GetClosed();
        std::size_t segments = closed ? n : n - 1;
        for (std::size_t i = 0; i < segments; ++i) {
            const CadPoint& a = ocs[i];
            const CadPoint& b = ocs[(i + 1) % n];
            PlanVec end = world(b.x, b.y);
            double bulge = poly.GetBulge(static_cast<int>(i));
            double chord = std::hypot(b.x - a.x, b.y - a.y);
            bool closing = closed && i + 1 == n;
            if (bulge == 0 || chord == 0) {
                if (!closing) path.LineTo(end);  // the closing straight segment is the Z of the path
                continue;
            }
            // Bulge = tan(included angle / 4), positive counter-clockwise; the centre lies on the
            // chord's perpendicular bisector at r cos(angle / 2) from the chord, left of it for a
            // positive bulge.
            double theta = 4 * std::atan(bulge);
            double r = chord / (2 * std::sin(std::fabs(theta) / 2));
            double h = r * std::cos(theta / 2);
            double side = theta > 0 ? 1 : -1;
            double cx = (a.x + b.x) / 2 - side * h * (b.y - a.y) / chord;
            double cy = (a.y + b.y) / 2 + side * h * (b.x - a.x) / chord;
            double a0 = std::atan2(a.y - cy, a.x - cx);
            path.ArcTo(world(cx, cy), ax * r, ay * r, a0, a0 + theta, end);
        }
        path.closed = closed;
        AddPath(path, placement, properties);
    }

    void DrawText(const CadText& text, const Affine& placement, const Resolved& properties) {
        double h = text.GetHeight();
        if (!(h > 0)) return;
        if (auto mtext = dynamic_cast<const MemText*>(&text); mtext && mtext->multiline) {
            DrawMtext(*mtext, placement, properties);
            return;
        }
        TextItem item;
        item.text = ShownText(text.GetTextString());
        if (item.text.empty()) return;
        double wf = text.GetScaleFactor();
        if (!(wf > 0)) wf = 1;
        int ha = text.GetHorizontalAlignment(), va = text.GetVerticalAlignment();
        // Left/baseline, aligned and fitted texts hang on the insertion point; the others on the
        // alignment point.
        bool fromInsertion =
            (ha == kAlignLeft && va == kAlignBaseline) || ha == kAlignAligned || ha == kAlignFit;
        PlanVec anchor =
            PlanOf<double>(fromInsertion ? text.GetInsertionPoint() : text.GetTextAlignmentPoint());
        double rotation = text.GetRotation();
        if (ha == kAlignAligned || ha == kAlignFit) {
            // The baseline runs from the insertion to the alignment point and the text fills it.
            PlanVec along = PlanOf<double>(text.GetTextAlignmentPoint()) - anchor;
            double distance = Length(along);
            if (distance > 0) {
                rotation = std::atan2(along.y, along.x);
                item.length = distance / wf;
            }
        }
        if (ha == kAlignCenter || ha == kAlignMiddle) item.anchor = "middle";
        if (ha == kAlignRight) item.anchor = "end";
        if (ha == kAlignMiddle) {
            item.baselineY = h / 2;
        } else if (!fromInsertion) {
            if (va == kAlignBottom) item.baselineY = -kDescentPerHeight * h;
            if (va == kAlignVMiddle) item.baselineY = h / 2;
            if (va == kAlignTop) item.baselineY = h;
        }
        AddTextItem(std::move(item), anchor, rotation, wf, h, placement, properties);
    }

    // Each paragraph of an MTEXT as a line of its own. The attachment point's row puts the top of
    // the first line's capitals (top), the middle of the block (middle) or the last baseline
    // (bottom) at the insertion point; its column aligns every line's left end, middle or right end
    // there. Lines are not wrapped at the box's width.
    void DrawMtext(const MemText& text, const Affine& placement, const Resolved& properties) {
        double h = text.height;
        std::vector<std::string> paragraphs = MtextParagraphs(text.text);
        double pitch = kMtextLinePitch * text.lineSpacing * h;
        int row = (text.attachment - 1) / 3, column = (text.attachment - 1) % 3;
        double block =
            h + static_cast<double>(paragraphs.size() - 1) * pitch;  // top of capitals to last baseline
        double first = row == 0 ? h : row == 1 ? h - block / 2 : h - block;
        for (std::size_t i = 0; i < paragraphs.size(); ++i) {
            TextItem item;
            item.text = ShownText(paragraphs[i]);
            if (item.text.empty()) continue;
            item.anchor = column == 0 ? "start" : column == 1 ? "middle" : "end";
            item.baselineY = first + static_cast<double>(i) * pitch;
            AddTextItem(std::move(item), PlanOf<double>(text.insertion), text.rotation, 1, h, placement,
                        properties);
        }
    }

    // The text on its frame: local x along the baseline from the anchor, local y down, font size h.
    void AddTextItem(TextItem item, PlanVec anchor, double rotation, double wf, double h,
                     const Affine& placement, const Resolved& properties) {
        double c = std::cos(rotation), s = std::sin(rotation);
        Affine local{wf * c, wf * s, s, -c, anchor.x, anchor.y};
        item.frame = placement.After(local);
        item.fontSize = h;
        // Estimated text box for the extents.
        double width = 0;
        if (item.length) {
            width = *item.length;
        } else {
            for (char32_t cp : item.text) width += (cp >= 0x1100 ? kWideAdvance : kNarrowAdvance) * h;
        }
        double x0 = 0;  // the box's left end relative to the anchor
        if (std::string(item.anchor) == "middle") x0 = -width / 2;
        if (std::string(item.anchor) == "end") x0 = -width;
        double top = item.baselineY - h, bottom = item.baselineY + kDescentPerHeight * h;
        item.corners = {PlanVec{x0, top}, PlanVec{x0 + width, top}, PlanVec{x0, bottom},
                        PlanVec{x0 + width, bottom}};
        for (PlanVec corner : item.corners) {
            if (!Finite(item.frame.Apply(corner))) return;
        }
        for (PlanVec corner : item.corners) box.Add(item.frame.Apply(corner));
        Item out;
        out.color = properties.color;
        out.layer = properties.layer;
        out.top = top_;
        out.isText = true;
        out.text = std::move(item);
        items.push_back(std::move(out));
    }

    void DrawReference(const CadBlockReference& reference, const Affine& placement,
                       const Resolved& properties, int depth) {
        if (depth >= kMaxBlockDepth) return;
        std::string name = reference.GetName();
        auto definition = doc_.FindBlock(name);
        if (!definition) return;
        // A block that contains a reference to itself cannot be drawn; that reference is skipped.
        if (std::any_of(drawing_.begin(), drawing_.end(),
                        [&](const std::string& n) { return SameName(n, name); })) {
            return;
        }
        // p -> insertion + R(rotation) * S * (p - base).
        CadPoint base = definition->GetOrigin(), insertion = reference.GetInsertionPoint();
        CadPoint scales = reference.GetScaleFactors();
        double r = reference.GetRotation();
        double c = std::cos(r), s = std::sin(r);
        Affine local{c * scales.x, s * scales.x, -s * scales.y, c * scales.y, 0, 0};
        PlanVec moved = local.Linear(PlanOf<double>(base));
        local.e = insertion.x - moved.x;
        local.f = insertion.y - moved.y;
        drawing_.push_back(name);
        DrawBlock(*definition, placement.After(local), Inherited{properties, true}, depth + 1);
        drawing_.pop_back();
    }

    MemoryDocument& doc_;
    std::vector<std::string> drawing_;  // names of the blocks being drawn, outermost first
    std::int64_t top_ = 0;              // id of the model space entity being drawn
};

// ---- output ----

// Fixed-point text of a number with trailing zeros dropped ("12345678.123", "90", never "-0"),
// independent of the locale.
std::string Fmt(double value, int decimals) {
    if (!std::isfinite(value)) value = 0;
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string s(buffer, result.ptr);
    if (s.find('.') != std::string::npos) {
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

class SvgOut {
  public:
    SvgOut(double extent, int decimals) : extent_(extent), decimals_(decimals) {}

    std::string N(double v) const { return Fmt(v, decimals_); }
    // Angles in degrees.
    static std::string A(double v) { return Fmt(v, 6); }
    std::string P(PlanVec p) const { return N(p.x) + " " + N(-p.y); }

    std::string PathData(const Path& path) const {
        std::string d = "M " + P(path.start);
        for (const Segment& s : path.segments) {
            if (!s.arc) {
                d += " L " + P(s.end);
                continue;
            }
            d += " A " + ArcParameters(s) + " " + P(s.end);
        }
        if (path.closed) d += " Z";
        return d;
    }

    // Radii, axis rotation and flags of SVG's elliptic arc for centre + u cos t + v sin t.
    std::string ArcParameters(const Segment& s) const {
        PlanVec u = s.u, v = s.v;
        double rx, ry, rotation = 0;
        double lu = Length(u), lv = Length(v);
        if (std::fabs(lu - lv) <= kRoundingTolerance * std::max(lu, lv) &&
            std::fabs(Dot(u, v)) <= kRoundingTolerance * lu * lv) {
            rx = ry = lu;  // a circle
        } else {
            // Principal axes: the parameter t where |u cos t + v sin t| is extreme,
            // tan 2t = 2 u.v / (|u|^2 - |v|^2).
            double t = 0.5 * std::atan2(2 * Dot(u, v), Dot(u, u) - Dot(v, v));
            PlanVec major = u * std::cos(t) + v * std::sin(t);
            PlanVec minor = v * std::cos(t) - u * std::sin(t);
            rx = Length(major);
            ry = Length(minor);
            // SVG's y points down: the axis angle changes sign.
            rotation = -std::atan2(major.y, major.x) * kDegreesPerRadian;
            if (rotation <= -90) rotation += 180;
            if (rotation > 90) rotation -= 180;
        }
        double sweep = s.t1 - s.t0;
        bool large = std::fabs(sweep) > kPi;
        // Counter-clockwise in the drawing (y up) is SVG's negative-angle direction, flag 0.
        bool counterClockwise = Cross(u, v) * sweep > 0;
        return N(rx) + " " + N(ry) + " " + A(rotation) + " " + (large ? "1" : "0") + " " +
               (counterClockwise ? "0" : "1");
    }

    // translate, rotate, scale and skewX of a text frame in SVG user units.
    std::string TextTransform(const Affine& frame) const {
        Affine m = kFlip.After(frame);
        PlanVec c1{m.a, m.b}, c2{m.c, m.d};
        double angle = std::atan2(c1.y, c1.x);
        double sx = Length(c1);
        double ca = std::cos(angle), sa = std::sin(angle);
        double shear = c2.x * ca + c2.y * sa;
        double sy = -c2.x * sa + c2.y * ca;
        std::string t = "translate(" + N(m.e) + " " + N(m.f) + ")";
        double turn = angle * kDegreesPerRadian;
        if (turn <= -180 + kRoundingTolerance) turn += 360;  // a half turn is written 180
        std::string degrees = A(turn);
        if (degrees != "0") t += " rotate(" + degrees + ")";
        std::string fx = A(sx), fy = A(sy);
        if (fx != "1" || fy != "1") t += " scale(" + fx + " " + fy + ")";
        if (std::fabs(shear) > kRoundingTolerance * sx)
            t += " skewX(" + A(std::atan2(shear, sx) * kDegreesPerRadian) + ")";
        return t;
    }

    std::string DashArray(const std::vector<double>& pattern) const {
        // DXF: positive dash, negative gap, 0 a dot. SVG alternates dash and gap from a dash; a
        // leading gap moves to the end, neighbours of one kind merge.
        double scale = extent_ * kLinetypeScalePerExtent;
        std::vector<double> dashes;
        double leadingGap = 0;
        for (double element : pattern) {
            bool gap = element < 0;
            double length = std::fabs(element) * scale;
            bool expectGap = dashes.size() % 2 == 1;
            if (gap == expectGap) {
                dashes.push_back(length);
            } else if (dashes.empty()) {
                leadingGap += length;
            } else {
                dashes.back() += length;
            }
        }
        if (dashes.size() % 2 == 1) {
            if (leadingGap > 0) {
                dashes.push_back(leadingGap);
            } else if (dashes.size() > 1) {
                dashes.front() += dashes.back();  // a pattern that ends with a dash runs into its first
                dashes.pop_back();
            }
        } else if (!dashes.empty()) {
            dashes.back() += leadingGap;
        }
        // No gaps: the line is solid.
        if (dashes.size() < 2) return "";
        std::string out;
        for (double d : dashes) out += (out.empty() ? "" : " ") + N(d);
        return out;
    }

  private:
    double extent_;
    int decimals_;
};

// Estimated width of a line of the panel, in font sizes.
double EstimatedEms(const std::string& utf8) {
    double width = 0;
    for (char32_t cp : DecodeUtf8(utf8)) width += cp >= 0x1100 ? kTitleWideAdvance : kTitleNarrowAdvance;
    return width;
}

// Height of a column of `rows` lines of 14 px, from the top of the first line's glyphs to the
// bottom of the last one's, px.
double RowsHeight(std::size_t rows) {
    if (rows == 0) return 0;
    return kTitleAscentPerFont * kTitleLineFontPixels +
           static_cast<double>(rows - 1) * kTitleLinePitchPerFont * kTitleLineFontPixels +
           kTitleDescentPerFont * kTitleLineFontPixels;
}

// Places px of the panel in user units: (0, 0) is the frame's top left corner.
struct PanelPen {
    const SvgOut& out;
    double x = 0, y = 0;  // user units of the frame's corner
    double unitsPerPixel = 1;

    std::string X(double px) const { return out.N(x + px * unitsPerPixel); }
    std::string Y(double px) const { return out.N(y + px * unitsPerPixel); }
    std::string U(double px) const { return out.N(px * unitsPerPixel); }
    // <text> at (px, py) of `font` px.
    std::string Text(double px, double py, double font, const char* color, const std::string& text,
                     const char* extra = "") const {
        return "<text x=\"" + X(px) + "\" y=\"" + Y(py) + "\" font-size=\"" + U(font) + "\" fill=\"" + color +
               "\"" + extra + " xml:space=\"preserve\">" + XmlEscape(text) + "</text>\n";
    }
    std::string Line(double x0, double y0, double x1, double y1, const std::string& color,
                     double widthPixels = kTitleRulePixels) const {
        std::string svg = "<path d=\"M " + X(x0) + " " + Y(y0) + " L " + X(x1) + " " + Y(y1) +
                          "\" fill=\"none\" stroke=\"" + color + "\"";
        if (widthPixels != kTitleRulePixels) svg += " stroke-width=\"" + U(widthPixels) + "\"";
        return svg + "/>\n";
    }
};

// The round length of the scale bar: the longest 1, 2 or 5 times a power of ten that is at most
// `most`.
double RoundLength(double most) {
    double power = std::pow(10.0, std::floor(std::log10(most)));
    for (double m : {5.0, 2.0, 1.0})
        if (m * power <= most) return m * power;
    return power;
}

// A length in millimetres as the scale bar names it: metres from 1 m up.
std::string LengthText(double mm) {
    return mm >= 1000 ? Fmt(mm / 1000, 3) + " m" : Fmt(mm, 6) + " mm";
}

// The panel below the view: the title across the frame above a rule; under it, side by side, the
// title block's lines, the legend, the north arrow and the scale bar. Laid out in px from the
// frame's top left corner.
class Panel {
  public:
    Panel(const SvgPicture& picture, double unitsPerPixel, double viewLongSide)
        : picture_(picture), unitsPerPixel_(unitsPerPixel) {
        const SvgTitleBlock& block = picture.title;
        double y = kTitlePaddingPixels, width = 0;
        if (!block.title.empty()) {
            width = EstimatedEms(block.title) * kTitleFontPixels;
            titleBaseline_ = y + kTitleAscentPerFont * kTitleFontPixels;
            y = *titleBaseline_ + kTitleDescentPerFont * kTitleFontPixels + kTitlePaddingPixels;
        }
        double x = kTitlePaddingPixels, height = 0;
        auto column = [&](double columnWidth, double columnHeight) {
            double at = x;
            x += columnWidth + kColumnGapPixels;
            height = std::max(height, columnHeight);
            return at;
        };
        if (!block.lines.empty()) {
            double labelEms = 0, valueEms = 0;
            for (const auto& [label, value] : block.lines) {
                labelEms = std::max(labelEms, EstimatedEms(label));
                valueEms = std::max(valueEms, EstimatedEms(value));
            }
            valueColumn_ = labelEms * kTitleLineFontPixels + kTitleColumnGapPixels;
            linesX_ = column(valueColumn_ + valueEms * kTitleLineFontPixels, RowsHeight(block.lines.size()));
        }
        if (!picture.legend.empty()) {
            double labelEms = 0;
            for (const SvgLegendItem& item : picture.legend)
                labelEms = std::max(labelEms, EstimatedEms(item.label));
            legendX_ = column(kSwatchPixels + kSwatchGapPixels + labelEms * kTitleLineFontPixels,
                              RowsHeight(picture.legend.size()));
        }
        if (picture.northDeg && std::isfinite(*picture.northDeg))
            northX_ = column(kNorthBoxPixels, kNorthBoxPixels);
        if (picture.scaleBar && viewLongSide > 0 && std::isfinite(viewLongSide)) {
            barLength_ = RoundLength(kScaleBarPerExtent * viewLongSide);
            barLabel_ = LengthText(barLength_);
            double halfZero = EstimatedEms("0") * kTitleLineFontPixels / 2;
            double halfLabel = EstimatedEms(barLabel_) * kTitleLineFontPixels / 2;
            barPixels_ = barLength_ / unitsPerPixel;
            barX_ = column(halfZero + barPixels_ + halfLabel,
                           kScaleBarHeightPixels + kTitlePaddingPixels / 2 + kTitleLineFontPixels);
            barX_ = *barX_ + halfZero;
        }
        if (x > kTitlePaddingPixels) {
            if (titleBaseline_) {
                rule_ = y;
                y += kTitlePaddingPixels;
            }
            columnsTop_ = y;
            width = std::max(width, x - kColumnGapPixels - kTitlePaddingPixels);
            y += height + kTitlePaddingPixels;
        }
        width_ = width + 2 * kTitlePaddingPixels;
        height_ = y;
        if (!titleBaseline_ && x == kTitlePaddingPixels) width_ = height_ = 0;
    }

    bool Empty() const { return height_ == 0; }
    // Least width and the height of the frame, px.
    double Width() const { return width_; }
    double Height() const { return height_; }

    // The SVG of the panel in a frame `frameWidth` px wide whose top left corner lies at (x, y) in
    // user units.
    std::string Svg(const SvgOut& out, double x, double y, double frameWidth) const {
        PanelPen pen{out, x, y, unitsPerPixel_};
        std::string svg = std::string("<g font-family=\"") + kFontFamily + "\" stroke-width=\"" +
                          pen.U(kTitleRulePixels) + "\">\n";
        svg += "<rect x=\"" + pen.X(0) + "\" y=\"" + pen.Y(0) + "\" width=\"" + pen.U(frameWidth) +
               "\" height=\"" + pen.U(height_) + "\" fill=\"none\" stroke=\"#000000\"/>\n";
        const SvgTitleBlock& block = picture_.title;
        if (titleBaseline_)
            svg += pen.Text(kTitlePaddingPixels, *titleBaseline_, kTitleFontPixels, "#000000", block.title,
                            " font-weight=\"bold\"");
        if (rule_) svg += pen.Line(0, *rule_, frameWidth, *rule_, "#000000");
        const double pitch = kTitleLinePitchPerFont * kTitleLineFontPixels;
        const double firstBaseline = columnsTop_ + kTitleAscentPerFont * kTitleLineFontPixels;
        if (linesX_) {
            double baseline = firstBaseline;
            for (const auto& [label, value] : block.lines) {
                svg += pen.Text(*linesX_, baseline, kTitleLineFontPixels, kTitleLabelColor, label);
                svg += pen.Text(*linesX_ + valueColumn_, baseline, kTitleLineFontPixels, "#000000", value);
                baseline += pitch;
            }
        }
        if (legendX_) {
            double baseline = firstBaseline;
            for (const SvgLegendItem& item : picture_.legend) {
                // The sample line at the height of the middle of lower-case letters.
                double middle = baseline - 0.3 * kTitleLineFontPixels;
                svg += pen.Line(*legendX_, middle, *legendX_ + kSwatchPixels, middle, HexColor(item.color),
                                kSwatchStrokePixels);
                svg += pen.Text(*legendX_ + kSwatchPixels + kSwatchGapPixels, baseline, kTitleLineFontPixels,
                                "#000000", item.label);
                baseline += pitch;
            }
        }
        if (northX_)
            svg += NorthArrow(pen, *northX_ + kNorthBoxPixels / 2, columnsTop_ + kNorthBoxPixels / 2);
        if (barX_) svg += ScaleBar(pen, *barX_, columnsTop_);
        svg += "</g>\n";
        return svg;
    }

  private:
    // A circle with an arrow from its centre to true north and "N" beyond the arrow's tip.
    std::string NorthArrow(const PanelPen& pen, double cx, double cy) const {
        double angle = *picture_.northDeg * kPi / 180;
        // The drawing's y is up, the page's down.
        double dx = std::cos(angle), dy = -std::sin(angle);
        double px = -dy, py = dx;
        auto at = [&](double along, double across) {
            return pen.X(cx + dx * along + px * across) + " " + pen.Y(cy + dy * along + py * across);
        };
        const double r = kNorthRadiusPixels;
        std::string svg = "<circle cx=\"" + pen.X(cx) + "\" cy=\"" + pen.Y(cy) + "\" r=\"" + pen.U(r) +
                          "\" fill=\"none\" stroke=\"#000000\"/>\n";
        svg += "<path d=\"M " + at(r, 0) + " L " + at(-0.7 * r, 0.35 * r) + " L " + at(-0.35 * r, 0) + " L " +
               at(-0.7 * r, -0.35 * r) + " Z\" fill=\"#000000\" stroke=\"none\"/>\n";
        // The middle of the capital N on the arrow's line, beyond the circle.
        double nx = cx + dx * (r + kTitlePaddingPixels), ny = cy + dy * (r + kTitlePaddingPixels);
        double capitalMiddle = 0.36 * kTitleLineFontPixels;
        svg +=
            pen.Text(nx, ny + capitalMiddle, kTitleLineFontPixels, "#000000", "N", " text-anchor=\"middle\"");
        return svg;
    }

    // A bar of kScaleBarParts black and white parts, "0" below its left end and its length below the
    // right end.
    std::string ScaleBar(const PanelPen& pen, double x, double y) const {
        std::string svg;
        double part = barPixels_ / kScaleBarParts;
        for (int i = 0; i < kScaleBarParts; ++i) {
            svg += "<rect x=\"" + pen.X(x + i * part) + "\" y=\"" + pen.Y(y) + "\" width=\"" + pen.U(part) +
                   "\" height=\"" + pen.U(kScaleBarHeightPixels) + "\" fill=\"" +
                   (i % 2 == 0 ? "#000000" : "#ffffff") + "\" stroke=\"#000000\"/>\n";
        }
        double baseline =
            y + kScaleBarHeightPixels + kTitlePaddingPixels / 2 + kTitleAscentPerFont * kTitleLineFontPixels;
        svg += pen.Text(x, baseline, kTitleLineFontPixels, "#000000", "0", " text-anchor=\"middle\"");
        svg += pen.Text(x + barPixels_, baseline, kTitleLineFontPixels, "#000000", barLabel_,
                        " text-anchor=\"middle\"");
        return svg;
    }

    const SvgPicture& picture_;
    double unitsPerPixel_;
    std::optional<double> titleBaseline_, rule_;
    std::optional<double> linesX_, legendX_, northX_, barX_;  // left ends of the columns, px
    double columnsTop_ = 0;
    double valueColumn_ = 0;  // from the labels' left end to the values', px
    double barLength_ = 0, barPixels_ = 0;
    std::string barLabel_;
    double width_ = 0, height_ = 0;
};

// The drawing's items in model space.
Collector Collect(MemoryDocument& doc) {
    Collector collector(doc);
    collector.DrawBlock(*doc.GetModelSpace(), Affine{}, Inherited{}, 0);
    return collector;
}

}  // namespace

std::vector<SvgLegendItem> SvgLegendOf(MemoryDocument& doc, const std::set<std::int64_t>& ids,
                                       const std::vector<SvgLegendItem>& labels) {
    Collector collector = Collect(doc);
    std::vector<int> colors;
    std::map<int, std::vector<std::string>> layers;
    for (const Item& item : collector.items) {
        if (item.isText || !ids.count(item.top)) continue;
        if (std::find(colors.begin(), colors.end(), item.color) == colors.end()) colors.push_back(item.color);
        auto& named = layers[item.color];
        if (std::find(named.begin(), named.end(), item.layer) == named.end()) named.push_back(item.layer);
    }
    // Colours named by a label of their own come first, in the order of the labels.
    auto rank = [&](int color) {
        for (std::size_t i = 0; i < labels.size(); ++i)
            if (labels[i].layer.empty() && labels[i].color == color) return i;
        return labels.size();
    };
    std::stable_sort(colors.begin(), colors.end(), [&](int a, int b) { return rank(a) < rank(b); });
    std::vector<SvgLegendItem> legend;
    for (int color : colors) {
        std::string label;
        auto add = [&](const std::string& part) {
            if (label.find(part) == std::string::npos) label += (label.empty() ? "" : ", ") + part;
        };
        for (const SvgLegendItem& given : labels)
            if (given.layer.empty() && given.color == color) add(given.label);
        if (label.empty()) {
            for (const std::string& layer : layers[color]) {
                auto named = std::find_if(labels.begin(), labels.end(),
                                          [&](const SvgLegendItem& g) { return SameName(g.layer, layer); });
                add(named != labels.end() ? named->label : layer);
            }
        }
        legend.push_back({color, label, ""});
    }
    return legend;
}

std::string SvgText(MemoryDocument& doc, const SvgPicture& picture) {
    Collector collector = Collect(doc);

    // The view: the window, or the drawing's box with a border.
    Box box = collector.box;
    if (picture.window)
        box = {false, picture.window->x0, picture.window->y0, picture.window->x1, picture.window->y1};
    if (box.empty) box = {false, 0, 0, 1, 1};
    double extent = std::max(box.x1 - box.x0, box.y1 - box.y0);
    if (!(extent > 0) || !std::isfinite(extent)) {
        extent = 1;
        box = {false, box.x0 - 0.5, box.y0 - 0.5, box.x0 + 0.5, box.y0 + 0.5};
    }
    // Enough decimals that one unit of the last place is at most a millionth of the extent, and
    // at least three (millimetre drawings keep micrometres).
    int decimals = std::clamp(6 - static_cast<int>(std::floor(std::log10(extent))), 3, 9);
    SvgOut out(extent, decimals);
    double margin = kMarginPerExtent * extent;
    double border = picture.window ? 0 : margin;  // a window is shown as it is
    double left = box.x0 - border, top = -(box.y1 + border);
    double width = box.x1 - box.x0 + 2 * border, height = box.y1 - box.y0 + 2 * border;
    double unitsPerPixel = std::max(width, height) / kPageLongSidePixels;

    // The panel below the view, its frame in line with the drawing's border, and a border below it.
    Panel panel(picture, unitsPerPixel, std::max(width, height));
    double viewHeight = height, frameWidth = 0;
    double marginPixels = margin / unitsPerPixel;
    if (!panel.Empty()) {
        frameWidth = std::max(width / unitsPerPixel - 2 * marginPixels, panel.Width());
        width = std::max(width, (frameWidth + 2 * marginPixels) * unitsPerPixel);
        height += (panel.Height() + marginPixels) * unitsPerPixel;
    }

    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
           Fmt(width / unitsPerPixel, 1) + "\" height=\"" + Fmt(height / unitsPerPixel, 1) + "\" viewBox=\"" +
           out.N(left) + " " + out.N(top) + " " + out.N(width) + " " + out.N(height) + "\">\n";
    svg += "<title>" + XmlEscape(picture.name.empty() ? doc.GetName() : picture.name) + "</title>\n";
    svg += "<rect x=\"" + out.N(left) + "\" y=\"" + out.N(top) + "\" width=\"" + out.N(width) +
           "\" height=\"" + out.N(height) + "\" fill=\"#ffffff\"/>\n";
    std::string clip;
    if (picture.window) {
        svg += "<clipPath id=\"window\"><rect x=\"" + out.N(box.x0) + "\" y=\"" + out.N(-box.y1) +
               "\" width=\"" + out.N(box.x1 - box.x0) + "\" height=\"" + out.N(box.y1 - box.y0) +
               "\"/></clipPath>\n";
        clip = " clip-path=\"url(#window)\"";
    }
    svg += "<g" + clip + " fill=\"none\" stroke-width=\"" + out.N(kStrokePerExtent * extent) +
           "\" stroke-linecap=\"round\" stroke-linejoin=\"round\" font-family=\"" + kFontFamily + "\">\n";
    for (const Item& item : collector.items) {
        std::string color = HexColor(item.color);
        if (item.isText) {
            const TextItem& t = item.text;
            svg += "<text transform=\"" + out.TextTransform(t.frame) + "\" font-size=\"" + out.N(t.fontSize) +
                   "\" fill=\"" + color + "\"";
            if (std::string(t.anchor) != "start") svg += std::string(" text-anchor=\"") + t.anchor + "\"";
            if (out.N(t.baselineY) != "0") svg += " y=\"" + out.N(t.baselineY) + "\"";
            if (t.length) {
                svg += " textLength=\"" + out.N(*t.length) + "\" lengthAdjust=\"spacingAndGlyphs\"";
            }
            svg += " xml:space=\"preserve\">" + XmlEscape(t.text) + "</text>\n";
            continue;
        }
        svg += "<path d=\"" + out.PathData(item.path) + "\" stroke=\"" + color + "\"";
        std::string dashes = out.DashArray(item.pattern);
        if (!dashes.empty()) svg += " stroke-dasharray=\"" + dashes + "\"";
        svg += "/>\n";
    }
    svg += "</g>\n";
    if (!panel.Empty()) svg += panel.Svg(out, left + margin, top + viewHeight, frameWidth);
    svg += "</svg>\n";
    return svg;
}

std::string SvgText(MemoryDocument& doc, const SvgTitleBlock* title) {
    SvgPicture picture;
    if (title) picture.title = *title;
    return SvgText(doc, picture);
}

void WriteSvg(MemoryDocument& doc, const std::string& path, const SvgPicture& picture) {
    std::string text = SvgText(doc, picture);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) throw CadError("cannot open " + path + " for writing");
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    if (!file) throw CadError("cannot write " + path);
}

void WriteSvg(MemoryDocument& doc, const std::string& path, const SvgTitleBlock* title) {
    SvgPicture picture;
    if (title) picture.title = *title;
    WriteSvg(doc, path, picture);
}

}  // namespace umbrant
