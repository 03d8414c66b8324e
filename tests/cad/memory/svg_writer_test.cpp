// SVG export of the built-in drawing: paths, arcs and their directions, colours on white, linetypes,
// texts at their drawing height and MTEXT paragraphs, block references, escaping, the window, the
// panel (title block, legend, north arrow, scale bar), and a check that the output parses as XML.
#include "cad/memory/svg_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cad/memory/memory_entities.h"
#include "cad/memory/memory_host.h"

namespace umbrant {
namespace {

constexpr double kPi = std::numbers::pi;
const char* const kPython = "/usr/bin/python3";

std::shared_ptr<MemoryDocument> NewDoc() {
    return MemoryDocument::Create();
}

std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(SvgWriterTest, LineOnRedLayerIsRedWithYFlipped) {
    auto doc = NewDoc();
    doc->GetLayers()->AddLayer("WALLS")->SetColor(1);
    auto line = doc->GetModelSpace()->AddLine({0, 0, 0}, {100, 200, 0});
    line->SetLayer("WALLS");
    std::string svg = SvgText(*doc);
    EXPECT_NE(svg.find("<path d=\"M 0 0 L 100 -200\" stroke=\"#ff0000\"/>"), std::string::npos) << svg;
    // Extent 200 (the taller side), margin 5 % = 10 on every side; SVG y = -drawing y.
    EXPECT_NE(svg.find("viewBox=\"-10 -210 120 220\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("stroke-width=\"0.2\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("<rect x=\"-10\" y=\"-210\" width=\"120\" height=\"220\" fill=\"#ffffff\"/>"),
              std::string::npos);
    EXPECT_EQ(svg.find("stroke-dasharray"), std::string::npos);
}

TEST(SvgWriterTest, EightDigitMillimetreCoordinatesKeepTheirDecimals) {
    auto doc = NewDoc();
    doc->GetModelSpace()->AddLine({12345678.123, 87654321.456, 0}, {12345778.125, 87654421.5, 0});
    std::string svg = SvgText(*doc);
    EXPECT_NE(svg.find("d=\"M 12345678.123 -87654321.456 L 12345778.125 -87654421.5\""), std::string::npos)
        << svg;
}

// Colour numbers: 1..9 named, 10..249 hue (index / 10 - 1) * 15 degrees with values 255, 165, 127,
// 76, 38 at full (even) or half (odd) saturation, channels truncated; 250..255 greys from 20 %.
//
// On white, a colour of relative luminance L = 0.2126 R + 0.7152 G + 0.0722 B (linear sRGB) above
// 0.3 has its linear channels multiplied by 0.3 / L, then encoded again (c <= 0.0031308: 12.92 c,
// else 1.055 c^(1/2.4) - 0.055) and truncated to 0..255. Worked out by hand:
//   yellow (255, 255, 0): L = 0.9278, channel 0.3 / 0.9278 = 0.32335 -> 154.04 -> 154 = 0x9a;
//   green (0, 255, 0): L = 0.7152, 0.41946 -> 173.29 -> 0xad;
//   cyan (0, 255, 255): L = 0.7874, 0.38100 -> 165.94 -> 0xa5;
//   greys lighter than 0.3: every channel 0.3 -> 148.88 -> 0x94;
//   (255, 127, 127): 127 is linear 0.21223, L = 0.2126 + 0.21223 * 0.7874 = 0.37971, factor 0.79007:
//     red 0.79007 -> 229.84 -> 0xe5, the others 0.16768 -> 113.81 -> 0x71;
//   (255, 127, 0): L = 0.2126 + 0.7152 * 0.21223 = 0.36439, factor 0.82330: red -> 234.06 -> 0xea,
//     green 0.17473 -> 116.03 -> 0x74;
//   (0, 191, 255): 191 is linear 0.52100, L = 0.7152 * 0.52100 + 0.0722 = 0.44482, factor 0.67444:
//     green 0.35138 -> 159.97 -> 0x9f, blue 0.67444 -> 214.28 -> 0xd6;
//   (255, 255, 127): L = 0.9278 + 0.0722 * 0.21223 = 0.94312, factor 0.31809: red and green
//     -> 152.90 -> 0x98, blue 0.06751 -> 73.48 -> 0x49.
// Magenta (L = 0.2848), red, blue and mid grey 128 (0.2159) stay as they are.
TEST(SvgWriterTest, ColourNumbersFollowTheColorIndex) {
    const std::pair<int, const char*> cases[] = {
        {1, "#ff0000"},   {2, "#9a9a00"},                  // yellow, darkened
        {3, "#00ad00"},                                    // green, darkened
        {4, "#00a5a5"},                                    // cyan, darkened
        {5, "#0000ff"},   {6, "#ff00ff"}, {7, "#000000"},  // black on the white background
        {8, "#808080"},   {9, "#949494"},                  // light grey 192, darkened
        {11, "#e57171"},   // hue 0, value 255, half saturation: 127.5 truncated; darkened
        {12, "#a50000"},   // value 165
        {19, "#261313"},   // value 38, half saturation: 19
        {30, "#ea7400"},   // hue 30: green 255 * 0.5 = 127.5; darkened
        {50, "#9a9a00"},   // hue 60, value 255, full saturation: yellow
        {51, "#989849"},   // half saturation (255, 255, 127): see above
        {140, "#009fd6"},  // hue 195: green 255 * (1 - 0.25) = 191.25; darkened
        {250, "#333333"},  // 20 % grey: 51
        {254, "#949494"},  // 51 + 4 * 40.8 = 214.2; darkened
        {255, "#949494"},  // white, darkened
    };
    for (auto [aci, hex] : cases) {
        auto doc = NewDoc();
        doc->GetModelSpace()->AddLine({0, 0, 0}, {10, 0, 0})->SetColor(aci);
        EXPECT_NE(SvgText(*doc).find(std::string("stroke=\"") + hex + "\""), std::string::npos)
            << "ACI " << aci;
    }
}

// ACI 7 is black on the white background wherever the colour comes from; light colours reach
// texts and block contents darkened as well.
TEST(SvgWriterTest, ColourSevenIsBlackAndLightColoursDarkenWhereverTheyComeFrom) {
    struct Case {
        const char* name;
        std::function<void(MemoryDocument&)> build;
        const char* part;
    };
    const Case cases[] = {
        {"line of colour 7",
         [](MemoryDocument& doc) {
             doc.GetModelSpace()->AddLine({0, 0, 0}, {10, 0, 0})->SetColor(7);
         },
         "stroke=\"#000000\""},
        {"line by layer 0 (colour 7)",
         [](MemoryDocument& doc) {
             doc.GetModelSpace()->AddLine({0, 0, 0}, {10, 0, 0});
         },
         "stroke=\"#000000\""},
        {"line by block in a reference of colour 7",
         [](MemoryDocument& doc) {
             doc.GetBlocks()
                 ->AddBlock({0, 0, 0}, "B")
                 ->AddLine({0, 0, 0}, {10, 0, 0})
                 ->SetColor(kCadColorByBlock);
             doc.GetModelSpace()->InsertBlock({0, 0, 0}, "B", 1, 1, 1, 0)->SetColor(7);
         },
         "stroke=\"#000000\""},
        {"text of colour 7",
         [](MemoryDocument& doc) {
             doc.GetModelSpace()->AddText("A", {0, 0, 0}, 5)->SetColor(7);
         },
         "fill=\"#000000\""},
        {"text on a yellow layer",
         [](MemoryDocument& doc) {
             doc.GetLayers()->AddLayer("Y")->SetColor(2);
             doc.GetModelSpace()->AddText("A", {0, 0, 0}, 5)->SetLayer("Y");
         },
         "fill=\"#9a9a00\""},
        {"block's layer 0 on the reference's cyan layer",
         [](MemoryDocument& doc) {
             doc.GetLayers()->AddLayer("C")->SetColor(4);
             doc.GetBlocks()->AddBlock({0, 0, 0}, "B")->AddLine({0, 0, 0}, {10, 0, 0});
             doc.GetModelSpace()->InsertBlock({0, 0, 0}, "B", 1, 1, 1, 0)->SetLayer("C");
         },
         "stroke=\"#00a5a5\""},
    };
    for (const Case& c : cases) {
        auto doc = NewDoc();
        c.build(*doc);
        std::string svg = SvgText(*doc);
        EXPECT_NE(svg.find(c.part), std::string::npos) << c.name << "\n" << svg;
    }
}

// Texts are drawn at their height in the drawing: the font size is the height in drawing units, the
// baseline lies where the drawing puts it, nothing is enlarged however small it is on the page.
//
// Every case draws the diagonal (0, 0)-(10000, 10000) and one text of height 300 at (1000, 2000).
// Local y points down from the anchor: top alignment puts the baseline one height (300) below the
// alignment point, middle half of it (150), bottom lifts the baseline by the descent (0.3 * 300 = 90)
// above it.
TEST(SvgWriterTest, TextsAreDrawnAtTheirDrawingHeight) {
    struct Case {
        const char* name;
        std::function<void(MemoryDocument&, CadText&)> set;
        std::vector<std::string> parts;
    };
    auto align = [](CadText& t, int h, int v) {
        t.SetHorizontalAlignment(h);
        t.SetVerticalAlignment(v);
        t.SetTextAlignmentPoint({1000, 2000, 0});
    };
    const Case cases[] = {
        {"left baseline",
         [](MemoryDocument&, CadText&) {},
         {"<text transform=\"translate(1000 -2000)\" font-size=\"300\" fill=\"#000000\" "
          "xml:space=\"preserve\">"}},
        {"top right",
         [&](MemoryDocument&, CadText& t) { align(t, kAlignRight, kAlignTop); },
         {"font-size=\"300\"", "text-anchor=\"end\" y=\"300\""}},
        {"middle",
         [&](MemoryDocument&, CadText& t) { align(t, kAlignMiddle, kAlignBaseline); },
         {"font-size=\"300\"", "text-anchor=\"middle\" y=\"150\""}},
        {"centre, vertical middle",
         [&](MemoryDocument&, CadText& t) { align(t, kAlignCenter, kAlignVMiddle); },
         {"text-anchor=\"middle\" y=\"150\""}},
        {"left bottom",
         [&](MemoryDocument&, CadText& t) { align(t, kAlignLeft, kAlignBottom); },
         {"transform=\"translate(1000 -2000)\" font-size=\"300\" fill=\"#000000\" y=\"-90\""}},
        {"turned and narrow",
         [](MemoryDocument&, CadText& t) {
             t.SetRotation(kPi / 2);
             t.SetScaleFactor(0.8);
         },
         {"transform=\"translate(1000 -2000) rotate(-90) scale(0.8 1)\" font-size=\"300\""}},
        // Fitted from (1000, 2000) to (3000, 2000): it fills those 2000 units.
        {"fitted",
         [](MemoryDocument&, CadText& t) {
             t.SetHorizontalAlignment(kAlignFit);
             t.SetTextAlignmentPoint({3000, 2000, 0});
         },
         {"font-size=\"300\"", "textLength=\"2000\""}},
    };
    for (const Case& c : cases) {
        auto doc = NewDoc();
        doc->GetModelSpace()->AddLine({0, 0, 0}, {10000, 10000, 0});
        auto text = doc->GetModelSpace()->AddText("AB", {1000, 2000, 0}, 300);
        c.set(*doc, *text);
        std::string svg = SvgText(*doc);
        // The view is the diagonal's box with its border: no text reaches beyond it.
        EXPECT_NE(svg.find("width=\"1600\" height=\"1600\" viewBox=\"-500 -10500 11000 11000\""),
                  std::string::npos)
            << c.name << "\n"
            << svg;
        for (const std::string& part : c.parts)
            EXPECT_NE(svg.find(part), std::string::npos) << c.name << ": " << part << "\n" << svg;
    }

    // In a block reference scaled by 0.1 the text keeps its own size 300 and is scaled with the
    // block: 30 units high in the drawing. A text 1 unit high in a drawing 100000 across is 1 unit
    // high in the picture, too small to read on the page: it is not enlarged.
    auto doc = NewDoc();
    doc->GetModelSpace()->AddLine({0, 0, 0}, {100000, 100000, 0});
    doc->GetBlocks()->AddBlock({0, 0, 0}, "B")->AddText("A", {0, 0, 0}, 300);
    doc->GetModelSpace()->InsertBlock({50000, 50000, 0}, "B", 0.1, 0.1, 0.1, 0);
    doc->GetModelSpace()->AddText("tiny", {20000, 20000, 0}, 1);
    std::string svg = SvgText(*doc);
    EXPECT_NE(svg.find("transform=\"translate(50000 -50000) scale(0.1 0.1)\" font-size=\"300\""),
              std::string::npos)
        << svg;
    EXPECT_NE(svg.find("transform=\"translate(20000 -20000)\" font-size=\"1\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("viewBox=\"-5000 -105000 110000 110000\""), std::string::npos) << svg;
}

// A drawing with one MTEXT read from a DXF file. Height 300: lines 5/3 * 300 = 500 apart. Two
// paragraphs make a block from the first line's capitals to the last baseline 300 + 500 = 800
// high. Top: baselines at 300 and 800 below the insertion point; middle: -100 and 400; bottom:
// -500 and 0. Groups 72 and 73 of an MTEXT (writing direction, spacing style) are no alignment,
// and 41 (the box's width) is no width factor.
TEST(SvgWriterTest, MtextParagraphsHangOnTheirAttachmentPoint) {
    struct Case {
        int attachment;
        const char* direction;  // groups 11 and 21
        std::vector<std::string> parts;
    };
    const std::string first = "<text transform=\"translate(1000 -2000)\" font-size=\"300\" fill=\"#000000\"";
    const Case cases[] = {
        {1,
         "1\n21\n0",
         {first + " y=\"300\" xml:space=\"preserve\">First &amp; one</text>",
          first + " y=\"800\" xml:space=\"preserve\">Second line big a/b\xC2\xB0 {x}</text>"}},
        {5,
         "1\n21\n0",
         {first + " text-anchor=\"middle\" y=\"-100\"", first + " text-anchor=\"middle\" y=\"400\""}},
        {9,
         "1\n21\n0",
         {first + " text-anchor=\"end\" y=\"-500\"", first + " text-anchor=\"end\" xml:space"}},
        // Lines running along +Y: turned a quarter counter-clockwise.
        {1, "0\n21\n1", {"transform=\"translate(1000 -2000) rotate(-90)\" font-size=\"300\""}},
    };
    for (const Case& c : cases) {
        const auto path = std::filesystem::temp_directory_path() /
                          ("umbrant_mtext_" + std::to_string(c.attachment) + c.direction[0] + ".dxf");
        std::ofstream(path) << "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n10000\n21\n10000\n"
                            << "0\nMTEXT\n8\n0\n10\n1000\n20\n2000\n40\n300\n41\n5000\n71\n"
                            << c.attachment << "\n72\n1\n73\n1\n11\n"
                            << c.direction << "\n"
                            << "1\n{\\fArial|b1;First} & one\\PSecond\\~line \\H2x;big \\Sa^b;%%d "
                               "\\{x\\}\\L\\l\n0\nENDSEC\n0\nEOF\n";
        auto doc = NewDoc();
        doc->LoadDxf(path.string());
        std::filesystem::remove(path);
        std::string svg = SvgText(*doc);
        for (const std::string& part : c.parts)
            EXPECT_NE(svg.find(part), std::string::npos) << c.attachment << ": " << part << "\n" << svg;
        EXPECT_EQ(svg.find("\\P"), std::string::npos) << svg;
        EXPECT_EQ(svg.find("scale("), std::string::npos) << svg;
        EXPECT_EQ(CountOf(svg, "<text "), 2u) << svg;
    }
}

// A window pictures that part of the drawing only: it is the viewBox, what lies outside is cut off
// by a clip path, and the line width follows its size (a thousandth of its longer side).
TEST(SvgWriterTest, WindowIsTheView) {
    auto doc = NewDoc();
    doc->GetModelSpace()->AddLine({0, 0, 0}, {10000, 10000, 0});
    SvgPicture picture;
    picture.window = SvgWindow{2000, 3000, 6000, 5000};
    std::string svg = SvgText(*doc, picture);
    const char* const parts[] = {
        "width=\"1600\" height=\"800\" viewBox=\"2000 -5000 4000 2000\"",
        "<clipPath id=\"window\"><rect x=\"2000\" y=\"-5000\" width=\"4000\" height=\"2000\"/></clipPath>",
        "<g clip-path=\"url(#window)\" fill=\"none\" stroke-width=\"4\"",
    };
    for (const char* part : parts) EXPECT_NE(svg.find(part), std::string::npos) << part << "\n" << svg;
    // Without a window there is nothing to cut off.
    EXPECT_EQ(SvgText(*doc).find("clip"), std::string::npos);
}

// The line (0, 0)-(1000, 0): view -50 -50 1100 100, a px is 1100 / 1600 = 0.6875 units, the border
// 50 units. The panel's frame starts at (0, 50); alone in it, the north arrow's square starts 10 px
// in and its centre lies at (52, 52) px, user units (35.75, 85.75). The arrow's tip is 24 px from
// the centre towards north: up the page for 90 degrees, right for 0, left for 180; for 45 degrees
// at (52 + 16.97056, 52 - 16.97056) px, (47.41726, 74.08274) in user units.
TEST(SvgWriterTest, NorthArrowPointsToTheDrawingsNorth) {
    const std::pair<double, const char*> cases[] = {
        {90, "M 35.75 69.25 L"},
        {0, "M 52.25 85.75 L"},
        {180, "M 19.25 85.75 L"},
        {45, "M 47.417 74.083 L"},
    };
    for (auto [north, tip] : cases) {
        auto doc = NewDoc();
        doc->GetModelSpace()->AddLine({0, 0, 0}, {1000, 0, 0});
        SvgPicture picture;
        picture.northDeg = north;
        std::string svg = SvgText(*doc, picture);
        EXPECT_NE(svg.find("<circle cx=\"35.75\" cy=\"85.75\" r=\"16.5\""), std::string::npos) << svg;
        EXPECT_NE(svg.find(std::string("<path d=\"") + tip), std::string::npos) << north << "\n" << svg;
        EXPECT_NE(svg.find(">N</text>"), std::string::npos);
    }
}

// The scale bar is the longest 1, 2 or 5 times a power of ten within a fifth of the view's longer
// side, drawn in four parts at the picture's scale and named in metres from 1 m, else millimetres.
TEST(SvgWriterTest, ScaleBarIsARoundLength) {
    struct Case {
        double size;  // the drawing's diagonal runs to (size, size)
        std::optional<SvgWindow> window;
        const char* label;
        const char* part;  // the width of a part, in user units
    };
    const Case cases[] = {
        // View 110000: a fifth is 22000, the bar 20000 in parts of 5000.
        {100000, std::nullopt, ">20 m</text>", "width=\"5000\""},
        // View 1100: a fifth is 220, the bar 200 mm in parts of 50.
        {1000, std::nullopt, ">200 mm</text>", "width=\"50\""},
        // View 55000 of the window: a fifth is 11000, the bar 10000 in parts of 2500.
        {100000, SvgWindow{0, 0, 55000, 30000}, ">10 m</text>", "width=\"2500\""},
    };
    for (const Case& c : cases) {
        auto doc = NewDoc();
        doc->GetModelSpace()->AddLine({0, 0, 0}, {c.size, c.size, 0});
        SvgPicture picture;
        picture.scaleBar = true;
        picture.window = c.window;
        std::string svg = SvgText(*doc, picture);
        EXPECT_NE(svg.find(c.label), std::string::npos) << c.label << "\n" << svg;
        EXPECT_EQ(CountOf(svg, std::string(c.part) + " height="), 4u) << c.label << "\n" << svg;
        EXPECT_NE(svg.find(">0</text>"), std::string::npos);
    }
}

// The legend names each colour the chosen entities show once, in drawing order after the colours
// labelled on their own: by the label given for the colour, else by the label given for its layer,
// else by the layer's name. Texts and
// entities not chosen are left out; block contents count for their reference.
TEST(SvgWriterTest, LegendNamesTheColoursOfTheChosenEntities) {
    auto doc = NewDoc();
    doc->GetLayers()->AddLayer("RED")->SetColor(1);
    doc->GetLayers()->AddLayer("BLUE")->SetColor(5);
    auto ms = doc->GetModelSpace();
    auto red = ms->AddLine({0, 0, 0}, {10, 0, 0});
    red->SetLayer("RED");
    auto green = ms->AddLine({0, 0, 0}, {0, 10, 0});
    green->SetColor(3);
    auto alsoRed = ms->AddCircle({0, 0, 0}, 5);
    alsoRed->SetColor(1);
    auto notChosen = ms->AddLine({0, 0, 0}, {5, 5, 0});
    notChosen->SetColor(6);
    auto text = ms->AddText("T", {0, 0, 0}, 1);
    text->SetColor(4);
    doc->GetBlocks()->AddBlock({0, 0, 0}, "B")->AddLine({0, 0, 0}, {1, 1, 0});
    auto reference = ms->InsertBlock({0, 0, 0}, "B", 1, 1, 1, 0);
    reference->SetLayer("BLUE");
    const std::set<std::int64_t> ids = {red->GetObjectId(), green->GetObjectId(), alsoRed->GetObjectId(),
                                        text->GetObjectId(), reference->GetObjectId()};

    auto texts = [](const std::vector<SvgLegendItem>& legend) {
        std::vector<std::pair<int, std::string>> out;
        for (const SvgLegendItem& item : legend) out.emplace_back(item.color, item.label);
        return out;
    };
    using Expected = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(texts(SvgLegendOf(*doc, ids)), (Expected{{1, "RED, 0"}, {3, "0"}, {5, "BLUE"}}));
    // A colour's own label puts it first.
    EXPECT_EQ(texts(SvgLegendOf(*doc, ids, {{3, "2.0 h", ""}, {0, "red things", "RED"}})),
              (Expected{{3, "2.0 h"}, {1, "red things, 0"}, {5, "BLUE"}}));

    // Drawn in the panel: a sample line of the colour beside its label.
    SvgPicture picture;
    picture.legend = {{3, "≥ 2.0Hr", ""}};
    std::string svg = SvgText(*doc, picture);
    EXPECT_NE(svg.find("fill=\"none\" stroke=\"#00ad00\" stroke-width="), std::string::npos) << svg;
    EXPECT_NE(svg.find(">≥ 2.0Hr</text>"), std::string::npos) << svg;
}

// The SVG's title is the name given for the picture, else the document's.
TEST(SvgWriterTest, TitleIsThePicturesName) {
    auto doc = NewDoc();
    doc->GetModelSpace()->AddLine({0, 0, 0}, {1, 1, 0});
    SvgPicture picture;
    picture.name = "sample_site.dxf";
    EXPECT_NE(SvgText(*doc, picture).find("<title>sample_site.dxf</title>"), std::string::npos);
    EXPECT_NE(SvgText(*doc).find("<title>Drawing1.dwg</title>"), std::string::npos);
}

// One entity per case and the path its plan gives, worked out by hand (SVG y = -drawing y).
TEST(SvgWriterTest, CurvesBecomeArcsWithTheirDirection) {
    struct Case {
        const char* name;
        std::function<void(CadBlock&)> build;
        const char* d;
    };
    const Case cases[] = {
        {"circle",
         [](CadBlock& ms) {
             ms.AddCircle({0, 0, 0}, 10);
         },
         "M 10 0 A 10 10 0 0 0 -10 0 A 10 10 0 0 0 10 0 Z"},
        // Counter-clockwise from (10, 0) to (0, 10): SVG sweep flag 0.
        {"arc",
         [](CadBlock& ms) {
             ms.AddArc({0, 0, 0}, 10, 0, kPi / 2);
         },
         "M 10 0 A 10 10 0 0 0 0 -10"},
        // Normal -Z: object x axis is world -X, so angle 0 lies at (-10, 0) and 90 degrees at (0, 10);
        // counter-clockwise about -Z is clockwise in plan: sweep flag 1.
        {"arc normal -Z",
         [](CadBlock& ms) {
             ms.AddArc({0, 0, 0}, 10, 0, kPi / 2)->SetNormal({0, 0, -1});
         },
         "M -10 0 A 10 10 0 0 1 0 -10"},
        // Three quarters, counter-clockwise from (0, 10) through (-10, 0) and (0, -10) to (10, 0).
        {"large arc",
         [](CadBlock& ms) {
             ms.AddArc({0, 0, 0}, 10, kPi / 2, 0);
         },
         "M 0 -10 A 10 10 0 1 0 10 0"},
        {"ellipse",
         [](CadBlock& ms) {
             ms.AddEllipse({0, 0, 0}, {20, 0, 0}, 0.5);
         },
         "M 20 0 A 20 10 0 0 0 -20 0 A 20 10 0 0 0 20 0 Z"},
        // Major axis along +Y: minor = Z x major * 0.5 = (-10, 0); the axis turns -90 degrees in
        // SVG, written as 90.
        {"ellipse along Y",
         [](CadBlock& ms) {
             ms.AddEllipse({0, 0, 0}, {0, 20, 0}, 0.5);
         },
         "M 0 -20 A 20 10 90 0 0 0 20 A 20 10 90 0 0 0 -20 Z"},
        {"quarter ellipse",
         [](CadBlock& ms) {
             auto e = ms.AddEllipse({0, 0, 0}, {20, 0, 0}, 0.5);
             e->SetStartAngle(0);
             e->SetEndAngle(kPi / 2);
         },
         "M 20 0 A 20 10 0 0 0 0 -10"},
        {"3-D polyline in plan",
         [](CadBlock& ms) {
             ms.Add3DPoly({0, 0, 5, 10, 0, 7, 10, 10, 9})->SetClosed(true);
         },
         "M 0 0 L 10 0 L 10 -10 Z"},
        // Object x axis of normal -Z is world -X: (10, 0) lies at (-10, 0); the bulge-1 half circle
        // passes object (5, -5), world (-5, -5): clockwise in plan.
        {"2-D polyline normal -Z",
         [](CadBlock& ms) {
             auto p = ms.AddPolyline({0, 0, 0, 10, 0, 0});
             p->SetNormal({0, 0, -1});
             p->SetBulge(0, 1);
         },
         "M 0 0 A 5 5 0 0 1 -10 0"},
    };
    for (const Case& c : cases) {
        auto doc = NewDoc();
        c.build(*doc->GetModelSpace());
        std::string svg = SvgText(*doc);
        EXPECT_NE(svg.find(std::string("d=\"") + c.d + "\""), std::string::npos) << c.name << "\n" << svg;
    }
}

// Square (0,0) (10,0) (10,10) (0,10), closed, one segment bulged. Bulge 1 is a half circle of radius
// chord / 2 = 5; positive turns counter-clockwise (SVG sweep flag 0). Bulge tan(67.5 deg) is a
// 270-degree arc of radius 10 / (2 sin 135 deg) = 5 sqrt 2 = 7.0710678.
TEST(SvgWriterTest, ClosedPolylineBulgesBecomeArcs) {
    struct Case {
        int segment;
        double bulge;
        const char* d;
    };
    const Case cases[] = {
        {1, 1.0, "M 0 0 L 10 0 A 5 5 0 0 0 10 -10 L 0 -10 Z"},
        {1, -1.0, "M 0 0 L 10 0 A 5 5 0 0 1 10 -10 L 0 -10 Z"},
        {3, 1.0, "M 0 0 L 10 0 L 10 -10 L 0 -10 A 5 5 0 0 0 0 0 Z"},  // the closing segment
        {1, std::tan(3 * kPi / 8), "M 0 0 L 10 0 A 7.07107 7.07107 0 1 0 10 -10 L 0 -10 Z"},
    };
    for (const Case& c : cases) {
        auto doc = NewDoc();
        auto poly = doc->GetModelSpace()->AddLightWeightPolyline({0, 0, 10, 0, 10, 10, 0, 10});
        poly->SetClosed(true);
        poly->SetBulge(c.segment, c.bulge);
        std::string svg = SvgText(*doc);
        EXPECT_NE(svg.find(std::string("d=\"") + c.d + "\""), std::string::npos) << c.bulge << "\n" << svg;
    }
}

// The viewBox covers the arc's outermost points, not only its ends: extent + 5 % on every side.
TEST(SvgWriterTest, ExtentsFollowArcsAndBulges) {
    auto half = NewDoc();
    half->GetModelSpace()->AddArc({0, 0, 0}, 10, 0, kPi);  // x -10..10, y 0..10
    EXPECT_NE(SvgText(*half).find("viewBox=\"-11 -11 22 12\""), std::string::npos);

    auto bulged = NewDoc();
    // Bulge 1 from (0, 0) to (20, 0) turns counter-clockwise through (10, -10).
    bulged->GetModelSpace()->AddLightWeightPolyline({0, 0, 20, 0})->SetBulge(0, 1);
    EXPECT_NE(SvgText(*bulged).find("viewBox=\"-1 -1 22 12\""), std::string::npos);
}

TEST(SvgWriterTest, DashedLinetypesScaleWithTheDrawing) {
    // HIDDEN2 is 3.175 dash, 1.5875 gap; a 3200-long drawing scales patterns by 3200 / 400 = 8.
    const char* const kDashes = "stroke-dasharray=\"25.4 12.7\"";
    enum class Where { kEntity, kLayer, kBlock, kNone };
    for (Where where : {Where::kEntity, Where::kLayer, Where::kBlock, Where::kNone}) {
        auto doc = NewDoc();
        doc->GetLinetypes()->LoadLinetype("HIDDEN2", "acadiso.lin");
        auto layer = doc->GetLayers()->AddLayer("HIDDEN");
        std::shared_ptr<CadEntity> line;
        if (where == Where::kBlock) {
            auto block = doc->GetBlocks()->AddBlock({0, 0, 0}, "B");
            block->AddLine({0, 0, 0}, {3200, 0, 0})->SetLinetype("ByBlock");
            doc->GetModelSpace()->InsertBlock({0, 0, 0}, "B", 1, 1, 1, 0)->SetLinetype("HIDDEN2");
        } else {
            line = doc->GetModelSpace()->AddLine({0, 0, 0}, {3200, 0, 0});
        }
        if (where == Where::kEntity) line->SetLinetype("HIDDEN2");
        if (where == Where::kLayer) {
            layer->SetLinetype("HIDDEN2");
            line->SetLayer("HIDDEN");
        }
        std::string svg = SvgText(*doc);
        EXPECT_EQ(svg.find(kDashes) != std::string::npos, where != Where::kNone)
            << static_cast<int>(where) << "\n"
            << svg;
    }
}

TEST(SvgWriterTest, BlockReferencesArePlacedAndPassOnTheirProperties) {
    auto doc = NewDoc();
    doc->GetLayers()->AddLayer("BLUE")->SetColor(5);
    auto block = doc->GetBlocks()->AddBlock({10, 0, 0}, "B");
    block->AddLine({10, 0, 0}, {20, 0, 0})->SetColor(kCadColorByBlock);  // layer 0, colour BYBLOCK
    block->AddLine({10, 0, 0}, {10, 10, 0});                             // layer 0, BYLAYER
    auto ms = doc->GetModelSpace();
    auto reference = ms->InsertBlock({100, 100, 0}, "B", 2, 2, 2, kPi / 2);
    reference->SetColor(3);
    reference->SetLayer("BLUE");
    ms->AddLine({0, 0, 0}, {1, 0, 0})->SetColor(kCadColorByBlock);
    std::string svg = SvgText(*doc);
    // (p - base) scaled by 2 and turned 90 degrees, then moved to (100, 100): (10, 0) -> (100, 120),
    // (0, 10) -> (80, 100). BYBLOCK takes the reference's green (darkened on white, see above);
    // layer 0 takes its layer's blue.
    EXPECT_NE(svg.find("d=\"M 100 -100 L 100 -120\" stroke=\"#00ad00\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("d=\"M 100 -100 L 80 -100\" stroke=\"#0000ff\""), std::string::npos) << svg;
    // BYBLOCK outside any block is drawn as colour 7.
    EXPECT_NE(svg.find("d=\"M 0 0 L 1 0\" stroke=\"#000000\""), std::string::npos) << svg;
}

TEST(SvgWriterTest, NestedAndMirroredReferences) {
    auto doc = NewDoc();
    auto inner = doc->GetBlocks()->AddBlock({0, 0, 0}, "INNER");
    inner->AddArc({0, 0, 0}, 1, 0, kPi / 2);
    auto outer = doc->GetBlocks()->AddBlock({0, 0, 0}, "OUTER");
    outer->InsertBlock({10, 0, 0}, "INNER", 1, 1, 1, 0);
    // Mirrored in x and doubled: the inner arc (11,0)..(10,1) becomes (-22,0)..(-20,2), clockwise.
    doc->GetModelSpace()->InsertBlock({0, 0, 0}, "OUTER", -2, 2, 1, 0);
    std::string svg = SvgText(*doc);
    EXPECT_NE(svg.find("d=\"M -22 0 A 2 2 0 0 1 -20 -2\""), std::string::npos) << svg;
}

TEST(SvgWriterTest, BlockThatReferencesItselfIsDrawnOnce) {
    auto doc = NewDoc();
    auto block = doc->GetBlocks()->AddBlock({0, 0, 0}, "LOOP");
    block->AddLine({0, 0, 0}, {10, 0, 0});
    // The interface refuses such a reference; a block filled directly can still hold one.
    auto loop = std::make_shared<MemBlockReference>();
    loop->name = "LOOP";
    loop->insertion = {0, 5, 0};
    doc->FindBlock("LOOP")->Append(loop, true);
    doc->GetModelSpace()->InsertBlock({0, 0, 0}, "LOOP", 1, 1, 1, 0);
    EXPECT_EQ(CountOf(SvgText(*doc), "<path "), 1u);
}

// Texts: SVG text runs along local x with y down; the transform maps it onto the drawing. The
// rotation turns sign with the flipped y axis; the width factor scales local x.
TEST(SvgWriterTest, TextAlignmentRotationAndWidth) {
    struct Case {
        const char* name;
        std::function<void(CadText&)> set;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"left baseline", [](CadText&) {}, {"transform=\"translate(100 -50)\""}},
        {"centre, rotated 90 degrees",
         [](CadText& t) {
             t.SetHorizontalAlignment(kAlignCenter);
             t.SetTextAlignmentPoint({30, 40, 0});
             t.SetRotation(kPi / 2);
         },
         {"transform=\"translate(30 -40) rotate(-90)\"", "text-anchor=\"middle\""}},
        // Top: the baseline lies one text height (5) below the alignment point.
        {"right top",
         [](CadText& t) {
             t.SetHorizontalAlignment(kAlignRight);
             t.SetVerticalAlignment(kAlignTop);
             t.SetTextAlignmentPoint({20, 30, 0});
         },
         {"transform=\"translate(20 -30)\"", "text-anchor=\"end\"", "y=\"5\""}},
        {"width factor",
         [](CadText& t) {
             t.SetScaleFactor(0.5);
             t.SetRotation(kPi);
         },
         {"transform=\"translate(100 -50) rotate(180) scale(0.5 1)\""}},
    };
    for (const Case& c : cases) {
        auto doc = NewDoc();
        auto text = doc->GetModelSpace()->AddText("ABC", {100, 50, 0}, 5);
        c.set(*text);
        std::string svg = SvgText(*doc);
        for (const std::string& part : c.parts) {
            EXPECT_NE(svg.find(part), std::string::npos) << c.name << ": " << part << "\n" << svg;
        }
        if (c.parts.size() == 1) {
            EXPECT_EQ(svg.find("text-anchor"), std::string::npos) << c.name;
        }
    }
}

TEST(SvgWriterTest, JapaneseTextAndControlCodes) {
    auto doc = NewDoc();
    doc->GetModelSpace()->AddText("日影 45%%d %%c300 %%P5 100%%% %%uA%%u", {0, 0, 0}, 5);
    std::string svg = SvgText(*doc);
    EXPECT_NE(svg.find("encoding=\"UTF-8\""), std::string::npos);
    // Japanese fonts of every system first, so that any one installed draws the texts.
    const std::size_t family = svg.find("font-family=\"'Noto Sans CJK JP', ");
    ASSERT_NE(family, std::string::npos) << svg;
    const std::string list = svg.substr(family, svg.find('"', family + 13) - family);
    for (const char* font : {"'IPAGothic'", "'MS Gothic'", "'Hiragino Sans'", ", sans-serif"})
        EXPECT_NE(list.find(font), std::string::npos) << font << " in " << list;
    // U+00B0 degree, U+2300 diameter, U+00B1 plus-minus, as UTF-8 bytes.
    EXPECT_NE(svg.find(">\xE6\x97\xA5\xE5\xBD\xB1 45\xC2\xB0 \xE2\x8C\x80"
                       "300 \xC2\xB1"
                       "5 100% A</text>"),
              std::string::npos)
        << svg;
}

TEST(SvgWriterTest, XmlSpecialCharactersAreEscaped) {
    auto doc = MemoryDocument::Create("R&D <plan>.dwg");
    // A stray byte and a control character cannot stand in XML: U+FFFD and nothing.
    doc->GetModelSpace()->AddText("<A & B> \"q\" 'x' \xFF\x01.", {0, 0, 0}, 5);
    std::string svg = SvgText(*doc);
    EXPECT_NE(svg.find(">&lt;A &amp; B&gt; &quot;q&quot; &apos;x&apos; \xEF\xBF\xBD.</text>"),
              std::string::npos)
        << svg;
    EXPECT_NE(svg.find("<title>R&amp;D &lt;plan&gt;.dwg</title>"), std::string::npos) << svg;
}

TEST(SvgWriterTest, TitleBlockShowsItsTextsEscaped) {
    auto doc = NewDoc();
    doc->GetModelSpace()->AddLine({0, 0, 0}, {100, 200, 0});
    SvgTitleBlock title{"日影図 <時刻別> & more",
                        {{"latitude", "36°00′00″"}, {"R&D", "\"x\" < 'y'"}, {"bad \x01 byte \xFF", "ok"}}};
    std::string svg = SvgText(*doc, &title);
    // In this order: the title, then each label followed by its value.
    const char* const parts[] = {
        ">\xE6\x97\xA5\xE5\xBD\xB1\xE5\x9B\xB3 &lt;\xE6\x99\x82\xE5\x88\xBB\xE5\x88\xA5&gt; &amp; "
        "more</text>",
        ">latitude</text>",
        ">36\xC2\xB0"
        "00\xE2\x80\xB2"
        "00\xE2\x80\xB3</text>",
        ">R&amp;D</text>",
        ">&quot;x&quot; &lt; &apos;y&apos;</text>",
        // A control character is dropped, a stray byte becomes U+FFFD.
        ">bad  byte \xEF\xBF\xBD</text>",
        ">ok</text>",
    };
    std::size_t at = 0;
    for (const char* part : parts) {
        std::size_t found = svg.find(part, at);
        EXPECT_NE(found, std::string::npos) << part << "\n" << svg;
        if (found != std::string::npos) at = found;
    }
    EXPECT_NE(svg.find("font-weight=\"bold\""), std::string::npos) << svg;
}

// The line (0, 0)-(100, 200): viewBox -10 -210 120 220, 220 units on 1600 px, a px is 0.1375 units
// and the border 10 units = 72.727 px. The frame starts at the drawing's bottom edge (y = 10) in line
// with its border (x = 0), 120 - 2 * 10 = 100 wide. Inside, in px from the frame's corner: padding
// 10; title baseline 10 + 0.88 * 20 = 27.6; rule below its descent, 27.6 + 0.12 * 20 + 10 = 40;
// first line baseline 40 + 10 + 0.88 * 14 = 62.32; bottom 62.32 + 0.12 * 14 + 10 = 74 px, 10.175
// units. The labels take 8 * 0.6 em of 14 px ("latitude", the longest), the values start 24 px
// further: 10 + 67.2 + 24 = 101.2 px, 13.915 units. The page grows by the block and a border below
// it: 220 + 10.175 + 10 = 240.175 units, 1746.7 px.
TEST(SvgWriterTest, TitleBlockLiesBelowTheDrawingInLineWithItsBorder) {
    auto doc = NewDoc();
    doc->GetModelSpace()->AddLine({0, 0, 0}, {100, 200, 0});
    SvgTitleBlock title{"Hourly", {{"latitude", "36"}}};
    std::string svg = SvgText(*doc, &title);
    const char* const parts[] = {
        "width=\"872.7\" height=\"1746.7\" viewBox=\"-10 -210 120 240.175\"",
        "<rect x=\"-10\" y=\"-210\" width=\"120\" height=\"240.175\" fill=\"#ffffff\"/>",
        "<rect x=\"0\" y=\"10\" width=\"100\" height=\"10.175\" fill=\"none\" stroke=\"#000000\"/>",
        "<text x=\"1.375\" y=\"13.795\" font-size=\"2.75\" fill=\"#000000\" font-weight=\"bold\"",
        "<path d=\"M 0 15.5 L 100 15.5\"",
        "<text x=\"1.375\" y=\"18.569\" font-size=\"1.925\" fill=\"#555555\"",
        "<text x=\"13.915\" y=\"18.569\" font-size=\"1.925\" fill=\"#000000\"",
    };
    for (const char* part : parts) EXPECT_NE(svg.find(part), std::string::npos) << part << "\n" << svg;
    // The drawing itself is unchanged.
    EXPECT_NE(svg.find("<path d=\"M 0 0 L 100 -200\" stroke=\"#000000\"/>"), std::string::npos) << svg;
}

// The line (0, 0)-(0, 1000): viewBox -50 -1050 100 1100, a px is 1100 / 1600 = 0.6875 units, the
// border 72.727 px. The title "ABCDEFGHIJ" needs 10 * 0.6 * 20 + 2 * 10 = 140 px, more than the
// drawing's 0 between its borders: the page widens to 140 px + two borders, 96.25 + 100 = 196.25
// units (285.5 px). The block is 10 + 20 + 10 = 40 px high: 1100 + 27.5 + 50 = 1177.5 units.
TEST(SvgWriterTest, TitleBlockWiderThanTheDrawingWidensThePage) {
    auto doc = NewDoc();
    doc->GetModelSpace()->AddLine({0, 0, 0}, {0, 1000, 0});
    SvgTitleBlock title{"ABCDEFGHIJ", {}};
    std::string svg = SvgText(*doc, &title);
    EXPECT_NE(svg.find("width=\"285.5\" height=\"1712.7\" viewBox=\"-50 -1050 196.25 1177.5\""),
              std::string::npos)
        << svg;
    EXPECT_NE(svg.find("<rect x=\"0\" y=\"50\" width=\"96.25\" height=\"27.5\" fill=\"none\""),
              std::string::npos)
        << svg;
    // A title alone has no rule under it.
    EXPECT_EQ(CountOf(svg, "<path "), 1u) << svg;
}

TEST(SvgWriterTest, WithoutTitleBlockThePictureIsTheDrawingAlone) {
    auto doc = NewDoc();
    doc->GetModelSpace()->AddLine({0, 0, 0}, {100, 200, 0});
    std::string plain = SvgText(*doc);
    SvgTitleBlock empty;
    EXPECT_EQ(SvgText(*doc, nullptr), plain);
    EXPECT_EQ(SvgText(*doc, &empty), plain);
    EXPECT_EQ(CountOf(plain, "<rect "), 1u) << plain;
    EXPECT_EQ(CountOf(plain, "<text "), 0u) << plain;
    // 220 units high on 1600 px: 120 wide is 872.7 px.
    EXPECT_NE(plain.find("width=\"872.7\" height=\"1600\" viewBox=\"-10 -210 120 220\""), std::string::npos)
        << plain;
}

// A drawing with every entity kind, colours, a dashed linetype, a nested block and tricky texts.
void BuildSample(MemoryDocument& doc) {
    doc.GetLinetypes()->LoadLinetype("HIDDEN2", "acadiso.lin");
    auto layers = doc.GetLayers();
    layers->AddLayer("外壁")->SetColor(1);
    auto hidden = layers->AddLayer("HIDDEN");
    hidden->SetColor(5);
    hidden->SetLinetype("HIDDEN2");
    auto ms = doc.GetModelSpace();
    auto outline = ms->AddLightWeightPolyline({0, 0, 30000, 0, 30000, 20000, 0, 20000});
    outline->SetClosed(true);
    outline->SetBulge(1, 0.4);
    outline->SetLayer("外壁");
    auto dashed = ms->AddLine({-5000, -3000, 0}, {36000, 24000, 0});
    dashed->SetLayer("HIDDEN");
    ms->AddCircle({15000, 10000, 0}, 4000)->SetColor(3);
    auto mirrored = ms->AddArc({15000, 10000, 0}, 6000, 0, kPi / 2);
    mirrored->SetNormal({0, 0, -1});
    mirrored->SetColor(6);
    auto ellipse = ms->AddEllipse({8000, 15000, 0}, {4000, 2000, 0}, 0.4);
    ellipse->SetColor(30);
    ms->Add3DPoly({2000, 2000, 0, 6000, 2000, 3000, 6000, 6000, 6000})->SetColor(140);
    auto arrow = doc.GetBlocks()->AddBlock({0, 0, 0}, "ARROW");
    arrow->AddLine({0, 0, 0}, {2000, 0, 0})->SetColor(kCadColorByBlock);
    arrow->AddLightWeightPolyline({2000, 300, 2600, 0, 2000, -300})->SetColor(kCadColorByBlock);
    auto pair = doc.GetBlocks()->AddBlock({0, 0, 0}, "PAIR");
    pair->InsertBlock({0, 0, 0}, "ARROW", 1, 1, 1, 0)->SetColor(kCadColorByBlock);
    pair->InsertBlock({0, 1000, 0}, "ARROW", -1, 1, 1, 0)->SetColor(kCadColorByBlock);
    ms->InsertBlock({22000, 4000, 0}, "PAIR", 1.5, 1.5, 1.5, kPi / 6)->SetColor(1);
    auto title = ms->AddText("日影図 冬至 8:00〜16:00 <A&B>", {15000, 21500, 0}, 1200);
    title->SetHorizontalAlignment(kAlignCenter);
    title->SetTextAlignmentPoint({15000, 21500, 0});
    auto angle = ms->AddText("北 30%%d ±%%p %%c500", {31000, 2000, 0}, 800);
    angle->SetRotation(kPi / 2);
    angle->SetScaleFactor(0.8);
    auto top = ms->AddText("右上 top-right", {29500, 19500, 0}, 600);
    top->SetHorizontalAlignment(kAlignRight);
    top->SetVerticalAlignment(kAlignTop);
    top->SetTextAlignmentPoint({29500, 19500, 0});
    top->SetColor(8);
}

// A title block with what a study shows, special characters included.
const SvgTitleBlock kSampleTitle{"日影図 (時刻別)  Hourly shadow diagram <A&B>",
                                 {{"latitude", "36°00′00″"},
                                  {"date", "冬至 winter solstice"},
                                  {"hours", "08:00–16:00 \"true\" solar time"},
                                  {"R&D", "'x' < y"}}};

TEST(SvgWriterTest, WholeDrawingParsesAsXmlAndIsDeterministic) {
    auto first = NewDoc();
    auto second = NewDoc();
    BuildSample(*first);
    BuildSample(*second);
    EXPECT_EQ(SvgText(*first), SvgText(*second));
    EXPECT_EQ(SvgText(*first, &kSampleTitle), SvgText(*second, &kSampleTitle));

    if (!std::filesystem::exists(kPython)) GTEST_SKIP() << "no python3 to parse the SVG";
    for (const SvgTitleBlock* title : {static_cast<const SvgTitleBlock*>(nullptr), &kSampleTitle}) {
        auto path = std::filesystem::temp_directory_path() /
                    ("umbrant_svg_writer_test_" +
                     std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".svg");
        WriteSvg(*first, path.string(), title);
        std::ifstream in(path, std::ios::binary);
        std::stringstream written;
        written << in.rdbuf();
        EXPECT_EQ(written.str(), SvgText(*first, title));
        std::string command = std::string(kPython) +
                              " -c \"import sys, xml.dom.minidom; d = xml.dom.minidom.parse(sys.argv[1]); "
                              "sys.exit(0 if d.documentElement.tagName == 'svg' else 1)\" '" +
                              path.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << (title ? "with" : "without") << " title block";
        std::filesystem::remove(path);
    }
}

TEST(SvgWriterTest, UnwritableFileRaisesCadError) {
    auto doc = NewDoc();
    doc->GetModelSpace()->AddLine({0, 0, 0}, {1, 1, 0});
    auto path = std::filesystem::temp_directory_path() / "umbrant_no_such_folder" / "x" / "out.svg";
    EXPECT_THROW(WriteSvg(*doc, path.string()), CadError);
}

}  // namespace
}  // namespace umbrant
