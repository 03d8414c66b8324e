// SVG picture of the built-in drawing's model space, for looking at a result instead of reading it.
//
// The picture is faithful to the drawing: every entity in plan, drawing +Y up, with colours (AutoCAD
// Color Index) and linetypes resolved through layers and block references, and texts where and as
// large as the drawing puts them. The viewBox is in drawing units. On top of that it is made for a
// person to read:
//
// - View and page. The view is the drawing's plan box plus a white border of 5 % of its longer side
//   on every side, or the window asked for (drawing units; what lies outside it is cut off). Its
//   longer side is 1600 px on the page (the width and height attributes, in px).
// - Texts. A TEXT's font size is its height in the drawing, its baseline where the drawing puts it
//   (alignment codes 72 and 73: left, centre, right, aligned, middle, fit; baseline, bottom, middle,
//   top), turned by its rotation and narrowed by its width factor. An MTEXT is drawn one line a
//   paragraph, placed by its attachment point, its formatting codes left out. Texts too small to
//   read at this size are read by picturing a smaller window, not by enlarging them.
// - Colours on white. ACI 7 (white on a dark screen) is black. A colour lighter than a relative
//   luminance of 0.3 (sRGB, as in WCAG), that is with less than 3:1 contrast to the white
//   background, keeps its hue and is darkened in linear light to luminance 0.3, channels truncated:
//   yellow (2) becomes #9a9a00, green (3) #00ad00, cyan (4) #00a5a5, light grey (9) #949494.
// - Panel. Below the view, in a frame in line with the view's left and right ends (the page widens
//   when the panel needs more room), side by side: the title in bold 20 px above a rule, then one
//   line per label and value in 14 px, 21 px apart (the label in grey, the value in black in a
//   column after the longest label); the legend, one line per colour the study drew; a north arrow
//   turned to the drawing's north; and a scale bar of a round length. 10 px separate frame, texts
//   and rule. Below the frame the page has the view's border again. Text widths in the panel are
//   estimated (0.6 em a character, 1 em a wide one), not measured.
//
// The same drawing and picture settings always give the same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace umbrant {

class MemoryDocument;

// What the picture is of: shown in the panel below the drawing.
struct SvgTitleBlock {
    std::string title;  // e.g. "日影図 (時刻別)  Hourly shadow diagram"
    std::vector<std::pair<std::string, std::string>> lines;  // label, value: e.g. {"latitude", "36°00′00″"}
};

// A part of the drawing, in drawing units: x0 < x1, y0 < y1.
struct SvgWindow {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// One line of the legend: a colour (AutoCAD Color Index, drawn as on the picture) and what it shows.
// Given to SvgLegendOf with a layer, the label names what is drawn on that layer instead.
struct SvgLegendItem {
    int color = 7;
    std::string label;
    std::string layer;
};

// Everything the picture shows besides the drawing.
struct SvgPicture {
    std::string name;  // the SVG's <title>; empty: the document's name
    SvgTitleBlock title;
    std::optional<SvgWindow> window;  // none: the whole drawing
    // The drawing angle of true north, degrees counter-clockwise from +X; none: no north arrow.
    std::optional<double> northDeg;
    std::vector<SvgLegendItem> legend;
    bool scaleBar = false;  // a bar of a round length in millimetres, labelled in mm or m
};

// The legend of what the entities with the given ids (in model space) draw: one item per colour
// they show in, after block references and layers are resolved; texts are left out (they show their
// colour themselves). A colour is labelled by the `labels` of that colour (without a layer), else by
// those of the layers drawn in it, else by the layers' names. Colours with labels of their own come
// first, in the order of those labels; the others follow in the order they are drawn.
std::vector<SvgLegendItem> SvgLegendOf(MemoryDocument& doc, const std::set<std::int64_t>& ids,
                                       const std::vector<SvgLegendItem>& labels = {});

// The SVG text of the drawing's model space on a white background; with a title block below it
// when one is given (an empty one, without title and lines, is not drawn).
std::string SvgText(MemoryDocument& doc, const SvgTitleBlock* title = nullptr);
std::string SvgText(MemoryDocument& doc, const SvgPicture& picture);

// Writes it to a file; raises CadError when the file cannot be written.
void WriteSvg(MemoryDocument& doc, const std::string& path, const SvgTitleBlock* title = nullptr);
void WriteSvg(MemoryDocument& doc, const std::string& path, const SvgPicture& picture);

}  // namespace umbrant
