// SVG picture of the built-in drawing's model space, for looking at a result instead of reading it.
//
// The picture is faithful to the drawing: every entity in plan, drawing +Y up, with colours (AutoCAD
// Color Index) and linetypes resolved through layers and block references, and texts at their
// insertion or alignment points. The viewBox is in drawing units. On top of that it is made for a
// person to read:
//
// - Page size. The drawing's plan box plus a white border of 5 % of its longer side on every side
//   is 1600 px on its longer side (the width and height attributes, in px).
// - Readable texts. A text whose capitals would be smaller on that page than those of a 12 px font
//   (8.6 px) is drawn at 12 px, enlarged about the point the drawing places it at: its alignment,
//   the width factor and a fitted length keep their proportions. Enlarged texts may reach beyond
//   the drawing's own box; the page grows to hold them, at the same scale.
// - Colours on white. ACI 7 (white on a dark screen) is black. A colour lighter than a relative
//   luminance of 0.3 (sRGB, as in WCAG), that is with less than 3:1 contrast to the white
//   background, keeps its hue and is darkened in linear light to luminance 0.3, channels truncated:
//   yellow (2) becomes #9a9a00, green (3) #00ad00, cyan (4) #00a5a5, light grey (9) #949494.
// - Title block. Given one, a frame below the drawing's bottom border, in line with the drawing's
//   left and right ends (the page widens when the texts need more room), shows the title in bold 20 px
//   above a rule across the frame, then one line per label and value in 14 px, 21 px apart: the
//   label in grey, the value in black in a column after the longest label. 10 px separate frame,
//   texts and rule. Below the frame the page has the drawing's border again. Text widths are
//   estimated (0.6 em a character, 1 em a wide one), not measured.
//
// The same drawing and title block always give the same bytes.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace umbrant {

class MemoryDocument;

// What the picture is of: shown in a title block below the drawing.
struct SvgTitleBlock {
    std::string title;  // e.g. "日影図 (時刻別)  Hourly shadow diagram"
    std::vector<std::pair<std::string, std::string>> lines;  // label, value: e.g. {"latitude", "36°00′00″"}
};

// The SVG text of the drawing's model space on a white background; with a title block below it
// when one is given (an empty one, without title and lines, is not drawn).
std::string SvgText(MemoryDocument& doc, const SvgTitleBlock* title = nullptr);

// Writes it to a file; raises CadError when the file cannot be written.
void WriteSvg(MemoryDocument& doc, const std::string& path, const SvgTitleBlock* title = nullptr);

}  // namespace umbrant
