// DXF reader: tiny inline drawings for each rule, the failure results, and fixtures written by ezdxf.
#include "dxf/dxf_reader.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "dxf/text_encoding.h"

namespace umbrant {
namespace {

// DXF text from alternating group codes and values.
std::string Dxf(std::initializer_list<std::string_view> items, std::string_view eol = "\n") {
    std::string s;
    // The last item gets a line end too, so tests that need a file without one, or one that stops
    // in mid-pair, append the remaining text by hand.
    for (std::string_view item : items) {
        s += item;
        s += eol;
    }
    return s;
}

// The bytes are taken as int because a braced list of char would reject constants such as 0x8C as
// narrowing where char is signed.
std::string Cp932(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

const std::string kKenbutuCp932 = Cp932({0x8C, 0x9A, 0x95, 0xA8});  // "建物" in code page 932

// One reading: the drawing the reader fills through a reference, beside copies of what its result
// object reports. Take overwrites the four result fields and leaves d alone, so the same Read can
// serve several readings, with d showing what the reader itself did to it.
struct Read {
    DxfDrawing d;
    std::string version, error, report;
    bool ok = false;
    void Take(const DxfReadResult& read) {
        ok = read.Complete();
        version = read.version;
        error = read.ErrorText();
        report = read.Report();
    }
};

Read ReadText(std::string_view text) {
    Read r;
    // The argument is evaluated before Take runs, so r.d is already filled when the result is
    // copied. The null pointer stands where the progress test passes its run control.
    r.Take(ReadDxfBuffer(text, r.d, nullptr));
    return r;
}

// A header with version and code page, then a LAYER table with one layer.
std::string LayerFile(std::string_view version, std::string_view codePage, std::string_view layerName) {
    std::string s = Dxf({"0", "SECTION", "2", "HEADER", "9", "$ACADVER", "1"}) + std::string(version) + "\n";
    // An empty codePage leaves the $DWGCODEPAGE variable out altogether, which is a different case
    // from naming a page that is unknown.
    if (!codePage.empty()) s += Dxf({"9", "$DWGCODEPAGE", "3"}) + std::string(codePage) + "\n";
    s += Dxf({"0", "ENDSEC", "0", "SECTION", "2", "TABLES", "0", "TABLE", "2", "LAYER", "0", "LAYER", "2"});
    s += std::string(layerName) + "\n";
    // Group 62 gives the layer colour 3. Checking it after the name shows that an undecodable name
    // does not throw the reader off the groups that follow.
    s += Dxf({"62", "3", "0", "ENDTAB", "0", "ENDSEC", "0", "EOF"});
    return s;
}

TEST(DxfReader, LayerNamesAreDecodedByVersionAndCodePage) {
    struct Case {
        const char* what;
        std::string version, codePage, rawName;
        std::string expected;
    };
    // Together the cases fix the order of the decisions. From AC1021 on the bytes are UTF-8
    // whatever page is named. In older files, bytes that form valid UTF-8 are taken as such even
    // under ANSI_1252. Otherwise a known code page decides, and code page 932 is the guess when
    // the page is absent or unknown. The bytes 8C 9A 95 A8 cannot be UTF-8, since 8C cannot start
    // a character, so they give "建物" without a page but four 1252 characters under ANSI_1252. In
    // the last case each unreadable byte becomes its own U+FFFD.
    const Case cases[] = {
        {"code page 932 file", "AC1015", "ANSI_932", kKenbutuCp932, "建物"},
        {"code page name in any case", "AC1009", "dos932", kKenbutuCp932, "建物"},
        {"UTF-8 file (AC1021)", "AC1021", "ANSI_1252", "建物", "建物"},
        {"UTF-8 file (AC1032)", "AC1032", "", "建物", "建物"},
        {"old file without Japanese code page, UTF-8 bytes", "AC1015", "ANSI_1252", "建物", "建物"},
        {"old file, code page 932 bytes without a code page", "AC1015", "", kKenbutuCp932, "建物"},
        {"old file, code page 932 bytes with an unknown code page", "AC1015", "ANSI_1200", kKenbutuCp932,
         "建物"},
        // The code page the header names wins over the guess: these bytes are "Œš•¨" in 1252.
        {"code page 932 bytes in a 1252 file", "AC1015", "ANSI_1252", kKenbutuCp932, "Œš•¨"},
        {"1252 file", "AC1015", "ANSI_1252", "Geb\xE4ude", "Gebäude"},
        {"DOS850 file", "AC1009", "DOS850", "Geb\x84ude", "Gebäude"},
        {"UTF-8 file whatever its code page says", "AC1024", "ANSI_1251", "Здание", "Здание"},
        {"escapes in an old file", "AC1015", "ANSI_1252", "\\U+5EFA\\U+7269", "建物"},
        {"escapes in a code page 932 file", "AC1009", "ANSI_932", "A\\U+20AC", "A€"},
        {"bytes valid in no encoding", "AC1015", "", Cp932({'a', 0xFD, 0xFF, 0x85}), "a\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        const Read r = ReadText(LayerFile(c.version, c.codePage, c.rawName));
        ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
        EXPECT_EQ(r.version, c.version) << c.what;
        // ASSERT, not EXPECT: the lines below index element 0, which must exist.
        ASSERT_EQ(r.d.layers.size(), 1u) << c.what;
        EXPECT_EQ(r.d.layers[0].Name, c.expected) << c.what;
        EXPECT_EQ(r.d.layers[0].color, 3) << c.what;
    }
}

TEST(DxfReader, ByLayerColourComesFromTheLayerTable) {
    const std::string text = Dxf(
        {"0",  "SECTION", "2",  "TABLES",  "0",  "TABLE",  "2",  "LAYER",  "0",  "LAYER",   "2",  "WALL",
         "62", "3",       "6",  "hidden2", "0",  "ENDTAB", "0",  "ENDSEC", "0",  "SECTION", "2",  "ENTITIES",
         "0",  "LINE",    "8",  "WALL",    "10", "1",      "20", "2",      "30", "3",       "11", "4",
         "21", "5",       "31", "6",       "0",  "LINE",   "8",  "ROOF",   "0",  "LINE",    "8",  "WALL",
         "62", "0",       "0",  "ENDSEC",  "0",  "EOF"});
    // The three lines differ in where their colour comes from: the first is on WALL with no group
    // 62, the second on ROOF, which has no table entry, and the third is on WALL but carries its
    // own group 62 of 0.
    const Read r = ReadText(text);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.d.entities.lines.size(), 3u);
    EXPECT_EQ(r.d.entities.lines[0].color, 3);  // by layer: the table says 3
    EXPECT_EQ(r.d.entities.lines[1].color, 7);  // a layer the table does not list
    EXPECT_EQ(r.d.entities.lines[2].color, 0);  // by block stays
    const TAcadLineBlk& l = r.d.entities.lines[0];
    EXPECT_EQ(l.st.x, 1);
    EXPECT_EQ(l.st.y, 2);
    EXPECT_EQ(l.st.z, 3);
    EXPECT_EQ(l.ed.x, 4);
    EXPECT_EQ(l.ed.y, 5);
    EXPECT_EQ(l.ed.z, 6);
    // Colour is resolved through the layer while reading, but the linetype is not: without a group
    // 6 it stays the word BYLAYER even though WALL has a linetype of its own.
    EXPECT_EQ(l.ltype, "BYLAYER");
    // The table lists WALL alone. ROOF is appended because an entity names it, with colour 7,
    // CONTINUOUS and visible as its defaults.
    ASSERT_EQ(r.d.layers.size(), 2u);
    EXPECT_EQ(r.d.layers[0].ltype, "HIDDEN2");  // linetypes in upper case
    EXPECT_EQ(r.d.layers[1].Name, "ROOF");
    EXPECT_EQ(r.d.layers[1].color, 7);
    EXPECT_EQ(r.d.layers[1].ltype, "CONTINUOUS");
    EXPECT_TRUE(r.d.layers[1].visible);
}

TEST(LayerColor, FindsTheFirstOrAppends) {
    DxfDrawing d;
    // Two layers share the name "A" on purpose, so the result tells which of them the search stops
    // at.
    for (std::int16_t color : {5, 6}) {
        TLayer layer;
        layer.Name = "A";
        layer.color = color;
        d.layers.push_back(layer);
    }
    // The lookup may add to d.layers, so it is not a pure query: 5 comes from the first "A", with
    // the list still at two entries.
    EXPECT_EQ(LayerColor(d, "A"), 5);
    EXPECT_EQ(LayerColor(d, "a"), 7);  // exact comparison
    ASSERT_EQ(d.layers.size(), 3u);
    EXPECT_EQ(d.layers[2].Name, "a");
    // The second lookup of "a" finds the entry appended by the first, so the list must not grow
    // again.
    EXPECT_EQ(LayerColor(d, "a"), 7);
    EXPECT_EQ(d.layers.size(), 3u);
}

TEST(DxfReader, TextsKeepPartsInFileOrderAndEmptyTextsAreDropped) {
    const std::string text =
        Dxf({"0", "SECTION", "2",  "ENTITIES", "0",  "MTEXT",  "3",  "first ", "3",  "second ",
             "1", "last",    "10", "5",        "0",  "TEXT",   "8",  "T",      "10", "1",
             "0", "TEXT",    "1",  "plain",    "41", "0.8",    "73", "2",      "0",  "ATTRIB",
             "1", "tag",     "74", "3",        "0",  "ENDSEC", "0",  "EOF"});
    // Four text entities go in and three come out, because the TEXT on layer T has a position but
    // no string.
    const Read r = ReadText(text);
    ASSERT_TRUE(r.ok) << r.error;
    const auto& t = r.d.entities.texts;
    ASSERT_EQ(t.size(), 3u);
    // An MTEXT's string arrives in pieces, here two groups 3 and a closing group 1. They are
    // joined with nothing between them, so the blanks come from the pieces themselves.
    EXPECT_EQ(t[0].str, "first second last");
    EXPECT_TRUE(t[0].mtflag);
    EXPECT_EQ(t[0].pt10.x, 5);
    EXPECT_EQ(t[0].code41, 1.0);  // default
    EXPECT_EQ(t[1].str, "plain");
    EXPECT_FALSE(t[1].mtflag);
    EXPECT_EQ(t[1].code41, 0.8);
    // The same field is filled from different groups: 73 for a TEXT, 74 for the ATTRIB below.
    EXPECT_EQ(t[1].code73, 2);
    EXPECT_EQ(t[2].str, "tag");
    EXPECT_EQ(t[2].code73, 3);  // group 74 of an ATTRIB
}

TEST(DxfReader, BlockContentsCarryTheBlockNameAndInsertsOnlyComeFromEntities) {
    const std::string text = Dxf(
        {"0",  "SECTION", "2",  "BLOCKS",  "0",  "BLOCK",    "8",  "0",      "2",  "DOOR",   "10", "100",
         "20", "200",     "30", "0",       "6",  "dashed",   "0",  "LINE",   "10", "1",      "0",  "INSERT",
         "2",  "WIN",     "0",  "3DFACE",  "0",  "CIRCLE",   "40", "50",     "0",  "ENDBLK", "0",  "LINE",
         "0",  "ENDSEC",  "0",  "SECTION", "2",  "ENTITIES", "0",  "INSERT", "2",  "DOOR",   "10", "7",
         "41", "2",       "50", "90",      "66", "1",        "0",  "3DFACE", "10", "1",      "11", "2",
         "12", "3",       "0",  "3DFACE",  "13", "4",        "0",  "ENDSEC", "0",  "EOF"});
    // Block DOOR holds a LINE, an INSERT, a 3DFACE and a CIRCLE, and a loose LINE follows its
    // ENDBLK. The ENTITIES section then has one INSERT and two 3DFACEs, so any leak between the
    // two places changes a count below.
    const Read r = ReadText(text);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.d.blocks.size(), 1u);
    EXPECT_EQ(r.d.blocks[0].name, "DOOR");
    // Linetype names of blocks are raised to upper case, as those of layers are.
    EXPECT_EQ(r.d.blocks[0].ltype, "DASHED");
    EXPECT_EQ(r.d.blocks[0].base.x, 100);
    EXPECT_EQ(r.d.blocks[0].base.y, 200);
    // The LINE after ENDBLK belongs to no block and is not read.
    ASSERT_EQ(r.d.blockContents.lines.size(), 1u);
    EXPECT_EQ(r.d.blockContents.lines[0].bname, "DOOR");
    ASSERT_EQ(r.d.blockContents.circles.size(), 1u);
    EXPECT_EQ(r.d.blockContents.circles[0].hankei, 50);
    // Neither the block's LINE nor the loose one may turn up among the entities of model space.
    EXPECT_TRUE(r.d.entities.lines.empty());
    // The INSERT and 3DFACE inside the block are skipped.
    ASSERT_EQ(r.d.inserts.size(), 1u);
    EXPECT_EQ(r.d.inserts[0].name, "DOOR");
    EXPECT_EQ(r.d.inserts[0].base.x, 7);
    EXPECT_EQ(r.d.inserts[0].scale.x, 2);
    // The file gives only group 41, so y and z fall back to 1, not to the x scale or to 0.
    EXPECT_EQ(r.d.inserts[0].scale.y, 1);
    EXPECT_EQ(r.d.inserts[0].scale.z, 1);
    EXPECT_EQ(r.d.inserts[0].rotate, 90);
    EXPECT_EQ(r.d.inserts[0].code66, 1);
    ASSERT_EQ(r.d.faces.size(), 2u);
    // The count follows the highest corner given, not the number of corner groups. Groups 10, 11
    // and 12 give 3; the second face has nothing but group 13, the fourth corner, and so gives 4.
    EXPECT_EQ(r.d.faces[0].count, 3);
    EXPECT_EQ(r.d.faces[0].pt[2].x, 3);
    EXPECT_EQ(r.d.faces[1].count, 4);
}

// Entities of model space of kinds the program does not model are counted by layer and kind (no
// layer: "0"); those of blocks, a polyline's VERTEX and SEQEND, and the kinds read are not.
TEST(DxfReader, UnreadKindsOfModelSpaceAreCountedByLayer) {
    const std::string text =
        Dxf({"0",  "SECTION", "2",  "BLOCKS", "0",  "BLOCK",   "2", "B",        "0", "SPLINE", "8", "SITE",
             "0",  "ENDBLK",  "0",  "ENDSEC", "0",  "SECTION", "2", "ENTITIES", "0", "SPLINE", "8", "SITE",
             "70", "8",       "0",  "HATCH",  "8",  "site",    "0", "SPLINE",   "8", "SITE",   "0", "3DSOLID",
             "0",  "POINT",   "8",  "SITE",   "10", "1",       "0", "POLYLINE", "8", "SITE",   "0", "VERTEX",
             "8",  "SITE",    "10", "0",      "0",  "SEQEND",  "0", "LINE",     "8", "SITE",   "0", "ENDSEC",
             "0",  "EOF"});
    // The input repeats SPLINE on SITE once in a block and twice in model space, so a count of 3
    // would mean that block contents had been included.
    const Read r = ReadText(text);
    ASSERT_TRUE(r.ok) << r.error;
    // Comparing the whole map also fails on extra keys, which is how the uncounted kinds are
    // checked. Layer names are kept by exact case, so SITE and site are separate keys. POINT is
    // counted here although the reader also collects points in a list of their own.
    const std::map<std::pair<std::string, std::string>, long long> expected = {
        {{"SITE", "SPLINE"}, 2}, {{"site", "HATCH"}, 1}, {{"0", "3DSOLID"}, 1}, {{"SITE", "POINT"}, 1}};
    EXPECT_EQ(r.d.otherEntities, expected);
}

TEST(DxfReader, WithoutLayerTableTheOnlyLayerIsZero) {
    // The section is complete but empty, so this is a successful reading in which no layer is
    // named anywhere.
    const Read r = ReadText(Dxf({"0", "SECTION", "2", "ENTITIES", "0", "ENDSEC", "0", "EOF"}));
    ASSERT_TRUE(r.ok);
    // The layer made up here has the same colour and linetype as one that an entity names but the
    // table lacks.
    ASSERT_EQ(r.d.layers.size(), 1u);
    EXPECT_EQ(r.d.layers[0].Name, "0");
    EXPECT_EQ(r.d.layers[0].color, 7);
    EXPECT_EQ(r.d.layers[0].code70, 0);
    EXPECT_EQ(r.d.layers[0].ltype, "CONTINUOUS");
}

TEST(DxfReader, PointsStartOnlyAtGroupZero) {
    const std::string text = Dxf(
        {"0", "POINT",   "8",  "P",      "10", "1",       "20", "2",      "30", "3",       "0",  "SECTION",
         "2", "HEADER",  "9",  "$X",     "1",  "POINT",   "0",  "POINT",  "10", "4",       "0",  "ENDSEC",
         "0", "SECTION", "2",  "TABLES", "0",  "TABLE",   "2",  "POINT",  "0",  "POINT",   "10", "5",
         "0", "ENDTAB",  "0",  "ENDSEC", "0",  "SECTION", "2",  "BLOCKS", "0",  "BLOCK",   "2",  "B",
         "0", "POINT",   "10", "6",      "0",  "ENDBLK",  "0",  "ENDSEC", "0",  "SECTION", "2",  "ENTITIES",
         "0", "TEXT",    "1",  "POINT",  "0",  "POINT",   "10", "7",      "0",  "ENDSEC",  "0",  "EOF"});
    // The word POINT also appears three times as a plain value: a header variable, a table name
    // and a text string. None of these may start a point, because their group codes are 1 or 2.
    const Read r = ReadText(text);
    ASSERT_TRUE(r.ok) << r.error;
    // Points are collected wherever they stand: before the first section, and inside HEADER,
    // TABLES, BLOCKS and ENTITIES, one in each.
    ASSERT_EQ(r.d.points.size(), 5u);
    EXPECT_EQ(r.d.points[0].layer, "P");
    EXPECT_EQ(r.d.points[0].pt.z, 3);
    // The x values 4, 5, 6 and 7 were given in file order, so point i has x = i + 3, and the list
    // must keep that order.
    for (int i = 1; i < 5; ++i) EXPECT_EQ(r.d.points[i].pt.x, i + 3);
    EXPECT_EQ(r.d.entities.texts.size(), 1u);
}

TEST(DxfReader, PolylineVerticesPointAtTheirHeaders) {
    const std::string text =
        Dxf({"0",  "SECTION",  "2",  "BLOCKS",     "0",  "BLOCK",    "2",  "B",      "0",  "LWPOLYLINE",
             "10", "9",        "20", "9",          "0",  "ENDBLK",   "0",  "ENDSEC", "0",  "SECTION",
             "2",  "ENTITIES", "0",  "LWPOLYLINE", "70", "1",        "38", "2.5",    "39", "3000",
             "10", "0",        "20", "0",          "42", "1",        "10", "10",     "20", "0",
             "10", "10",       "20", "10",         "0",  "POLYLINE", "66", "1",      "10", "0",
             "20", "0",        "30", "7.5",        "70", "0",        "0",  "VERTEX", "10", "1",
             "20", "2",        "70", "32",         "0",  "VERTEX",   "10", "3",      "20", "4",
             "30", "5",        "42", "-0.5",       "0",  "SEQEND",   "0",  "VERTEX", "10", "99",
             "0",  "ENDSEC",   "0",  "EOF"});
    // The vertices of all polylines lie in one flat list, and ihand in each vertex says which
    // polyline it belongs to.
    const Read r = ReadText(text);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.d.blockContents.lwps.size(), 1u);
    ASSERT_EQ(r.d.blockContents.lwpEles.size(), 1u);
    // ihand counts within its own set of entities: the block's polyline is number 0, and so is the
    // first one of model space.
    EXPECT_EQ(r.d.blockContents.lwpEles[0].ihand, 0);

    const auto& e = r.d.entities;
    ASSERT_EQ(e.lwps.size(), 2u);
    EXPECT_EQ(e.lwps[0].ihand, 0);
    EXPECT_EQ(e.lwps[0].code70, 1);
    // An LWPOLYLINE has its elevation in group 38 and its thickness in group 39. The elevation
    // stays with the header and is not copied to the z of its vertices, which the table below
    // expects to be 0.
    EXPECT_EQ(e.lwps[0].Koudo, 2.5);
    EXPECT_EQ(e.lwps[0].atsumi, 3000);
    EXPECT_EQ(e.lwps[1].ihand, 1);
    EXPECT_EQ(e.lwps[1].Koudo, 7.5);  // a POLYLINE's elevation is the z of its group 10 point
    EXPECT_EQ(e.lwps[1].code70, 0);   // a vertex's flags do not reach its header
    // Three vertices come from the LWPOLYLINE and two from the VERTEX records of the POLYLINE.
    ASSERT_EQ(e.lwpEles.size(), 5u);  // the VERTEX after SEQEND is not read
    const double expected[5][5] = {   // ihand, x, y, z, bulge
                                   {0, 0, 0, 0, 1},
                                   {0, 10, 0, 0, 0},
                                   {0, 10, 10, 0, 0},
                                   {1, 1, 2, 0, 0},
                                   {1, 3, 4, 5, -0.5}};
    // A group 42 belongs to the vertex given just before it, so the bulge of 1 sits on the first
    // vertex alone. The first VERTEX has no group 30 and gets z 0, not the 7.5 of its header.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(e.lwpEles[i].ihand, expected[i][0]) << i;
        EXPECT_EQ(e.lwpEles[i].code10.x, expected[i][1]) << i;
        EXPECT_EQ(e.lwpEles[i].code10.y, expected[i][2]) << i;
        EXPECT_EQ(e.lwpEles[i].code10.z, expected[i][3]) << i;
        EXPECT_EQ(e.lwpEles[i].code42, expected[i][4]) << i;
    }
}

TEST(DxfReader, LineEndsSpacesAndNumberForms) {
    // CR LF line ends, group codes with leading blanks, numbers in the forms DXF writers use.
    const std::string text =
        Dxf({"  0", "SECTION", "  2", "ENTITIES", "  0",  "ARC", " 10",  "  1.5",  " 20", "-2.25E+01", " 30",
             "+3",  " 40",     ".5",  " 50",      "180.", " 51", "1e-3", "210",    "0",   "220",       "0",
             "230", "-1.0",    " 39", "0",        " 67",  "1",   "  0",  "ENDSEC", "  0", "EOF"},
            "\r\n");
    // The input mixes a signed exponent, a leading plus, a number without its integer digit and
    // one that ends in its decimal point; the values must come out equal, not merely close.
    const Read r = ReadText(text);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.d.entities.arcs.size(), 1u);
    const TArcBlk& a = r.d.entities.arcs[0];
    EXPECT_EQ(a.center.x, 1.5);
    // -2.25E+01 is -2.25 times 10, that is -22.5.
    EXPECT_EQ(a.center.y, -22.5);
    EXPECT_EQ(a.center.z, 3);
    EXPECT_EQ(a.hankei, 0.5);
    EXPECT_EQ(a.st, 180);
    EXPECT_EQ(a.ed, 0.001);
    EXPECT_EQ(a.code210.z, -1);
    // In DXF a group 67 of 1 marks an entity of paper space; the arc is still read and keeps the
    // flag.
    EXPECT_EQ(a.code67, 1);
    // The ARC has no group 8, and an entity without one is put on layer "0".
    EXPECT_EQ(a.layer, "0");
}

TEST(DxfReader, EllipseViewAndHeaderVersion) {
    const std::string text = Dxf({"0",  "SECTION",  "2",  "HEADER",
                                  "9",  "$ACADVER", "1",  "AC1032",
                                  "0",  "ENDSEC",   "0",  "SECTION",
                                  "2",  "TABLES",   "0",  "TABLE",
                                  "2",  "VIEW",     "0",  "VIEW",
                                  "2",  "V1",       "10", "5",
                                  "20", "6",        "40", "7",
                                  "41", "8",        "70", "1",
                                  "0",  "ENDTAB",   "0",  "ENDSEC",
                                  "0",  "SECTION",  "2",  "ENTITIES",
                                  "0",  "ELLIPSE",  "10", "1",
                                  "11", "20",       "40", "0.5",
                                  "41", "0",        "42", "6.283185307179586",
                                  "0",  "ENDSEC",   "0",  "EOF"});
    // A view sits in a table and not among the entities, so this drawing passes through the
    // HEADER, TABLES and ENTITIES sections in one reading.
    const Read r = ReadText(text);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.version, "AC1032");
    ASSERT_EQ(r.d.views.size(), 1u);
    EXPECT_EQ(r.d.views[0].name, "V1");
    EXPECT_EQ(r.d.views[0].center.y, 6);
    // For a VIEW, group 40 is the height and group 41 the width, so the 7 must not end up here.
    EXPECT_EQ(r.d.views[0].width, 8);
    ASSERT_EQ(r.d.entities.ellipses.size(), 1u);
    EXPECT_EQ(r.d.entities.ellipses[0].endpoint.x, 20);
    // The same two codes mean something else for an ELLIPSE: 40 is the ratio of the axes and 41
    // the start parameter.
    EXPECT_EQ(r.d.entities.ellipses[0].henpei, 0.5);
    // A full turn, 2 pi. The exact comparison requires the decimal text to be read as the same
    // double that this literal gives.
    EXPECT_EQ(r.d.entities.ellipses[0].owari, 6.283185307179586);
}

// The failure results, with their exact error texts.
TEST(DxfReader, FailuresGiveTheirErrorTexts) {
    const std::string head = Dxf({"0", "SECTION", "2", "ENTITIES", "0", "LINE", "10", "1", "0", "LINE"});
    struct Case {
        const char* what;
        std::string text;
        std::string error;
        std::size_t lines;  // complete records kept
    };
    // A bad pair is reported as code line, code, value line and value, with both texts as the file
    // has them. The value is checked against the type of its group: 1.5 is no integer, and 40000
    // exceeds 32767, the largest 16-bit value. The binary start is built with an explicit length
    // of 22 because its last byte is a NUL, which would otherwise end the string.
    const Case cases[] = {
        {"number", head + Dxf({"10", "abc", "0", "ENDSEC"}), "11:10/12:abc", 1},
        {"integer", head + Dxf({"62", "1.5"}), "11:62/12:1.5", 1},
        {"small integer out of range", head + Dxf({"62", "40000"}), "11:62/12:40000", 1},
        {"infinite number", head + Dxf({"10", "inf"}), "11:10/12:inf", 1},
        {"code", head + Dxf({"x1", "5"}), "11:x1/12:5", 1},
        {"blank code line", head + Dxf({"", "5"}), "11:/12:5", 1},
        {"ends inside a section", head + Dxf({"10", "2"}), "truncated", 1},
        {"code without value", head + "10\n", "truncated", 1},
        {"empty", "", "empty", 0},
        {"binary", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + "\x01\x02", "binary", 0},
        {"garbage",
         "\x7f"
         "ELF\x01\x02\n\x03",
         "1:\x7f"
         "ELF\x01\x02/2:\x03",
         0},
    };
    for (const auto& c : cases) {
        const Read r = ReadText(c.text);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.error, c.error) << c.what;
        // What was complete before the failure is kept, while the LINE under construction is
        // dropped: one record, not two.
        EXPECT_EQ(r.d.entities.lines.size(), c.lines) << c.what;
        // Even a failed reading of a buffer leaves a layer "0", so a caller that shows the partial
        // drawing finds a layer list that is not empty.
        ASSERT_EQ(r.d.layers.size(), 1u) << c.what;
        EXPECT_EQ(r.d.layers[0].Name, "0") << c.what;
    }
}

TEST(DxfReader, ParseErrorReportText) {
    const std::string text = Dxf({"0", "SECTION", "2", "ENTITIES", "0", "CIRCLE", "40", "1,5"});
    const Read r = ReadText(text);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "7:40/8:1,5");  // a comma is no decimal separator
    // Report holds the same four parts as the error text, with spaces around the separators.
    EXPECT_EQ(r.report, "7 : 40 / 8 : 1,5");
}

TEST(DxfReader, CleanEndsAndEverythingAfterEof) {
    struct Case {
        const char* what;
        std::string text;
    };
    // Two of these texts have no EOF record: a reading is complete once no section is open.
    // Nothing after EOF is looked at, and a UTF-8 byte order mark is not taken as part of the
    // first group code.
    const Case cases[] = {
        {"blank lines after the last section",
         Dxf({"0", "SECTION", "2", "ENTITIES", "0", "LINE", "0", "ENDSEC"}) + "\n\n  \n"},
        {"no final newline", Dxf({"0", "SECTION", "2", "ENTITIES", "0", "LINE", "0", "ENDSEC", "0"}) + "EOF"},
        {"garbage after EOF",
         Dxf({"0", "SECTION", "2", "ENTITIES", "0", "LINE", "0", "ENDSEC", "0", "EOF"}) + "\x1a\x1a junk"},
        {"byte order mark",
         "\xEF\xBB\xBF" + Dxf({"0", "SECTION", "2", "ENTITIES", "0", "LINE", "0", "ENDSEC"})},
    };
    for (const auto& c : cases) {
        const Read r = ReadText(c.text);
        EXPECT_TRUE(r.ok) << c.what << ": " << r.error;
        EXPECT_EQ(r.error, "") << c.what;
        // A status of success is not enough; the one LINE must have survived as well.
        EXPECT_EQ(r.d.entities.lines.size(), 1u) << c.what;
    }
}

TEST(DxfReader, MissingAndUnreadableFiles) {
    // One Read is used for three readings in a row, so the drawing checked after a failure is the
    // one given to that call.
    Read r;
    const auto dir = std::filesystem::temp_directory_path() / "umbrant_dxf_reader_test";
    std::filesystem::create_directories(dir);
    // Unlike a damaged buffer, a file that cannot be opened leaves the drawing untouched, without
    // even the made-up layer "0".
    r.Take(ReadDxfFile((dir / "no such file.dxf").string(), r.d, nullptr));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "missing");
    EXPECT_TRUE(r.d.layers.empty());

    r.Take(ReadDxfFile(dir.string(), r.d, nullptr));  // a directory cannot be read
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "busy");
    EXPECT_TRUE(r.d.layers.empty());

    const auto file = dir / "one line.dxf";
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before it is read below. Binary mode keeps the line ends as written.
    std::ofstream(file, std::ios::binary)
        << Dxf({"0", "SECTION", "2", "ENTITIES", "0", "LINE", "0", "ENDSEC"});
    r.Take(ReadDxfFile(file.string(), r.d, nullptr));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.d.entities.lines.size(), 1u);
    // The checks above are EXPECTs, which do not leave the test on failure, so the directory is
    // removed after a failed check too.
    std::filesystem::remove_all(dir);
}

// The progress a run control is told of, from its phase's start on.
struct RecordingProgress {
    // The observer captures this, so the object has to stay where it was built: a copy or a move
    // would leave the callback writing to the old one.
    RecordingProgress() {
        run.SetObserver([this](const RunControl::Progress& p) {
            // A run control can report other phases; only the positions of the reading phase are
            // recorded. The maximum starts at -1 to tell "never reported" from a real 0.
            if (p.phase != "reading") return;
            max = p.maximum;
            positions.push_back(p.position);
        });
    }
    RunControl run;
    std::int64_t max = -1;
    std::vector<std::int64_t> positions;
};

TEST(DxfReader, ProgressStepsOverFiftyAndReturnsToZero) {
    // Two pairs open the section, two more go in for each of the 2000 points, and ENDSEC closes
    // it: 2 + 4000 + 1 = 4003.
    std::string text = Dxf({"0", "SECTION", "2", "ENTITIES"});
    for (int i = 0; i < 2000; ++i) text += Dxf({"0", "POINT", "10", "1"});
    text += Dxf({"0", "ENDSEC", "0", "EOF"});
    RecordingProgress progress;
    DxfDrawing d;
    ASSERT_TRUE(ReadDxfBuffer(text, d, &progress.run).Complete());
    EXPECT_EQ(d.points.size(), 2000u);
    EXPECT_EQ(progress.max, 50);
    // 4003 pairs are counted before EOF; one step every size * 65 / 1024 / 50 + 1 of them.
    const long long every = static_cast<long long>(text.size()) * 65 / 1024 / 50 + 1;
    // The text is 21 + 2000 * 13 + 15 = 26036 bytes, so every = 26036 * 65 / 1024 / 50 + 1 = 34 in
    // integer steps. 4003 / 34 is 117, which the cap turns into 50, so this input also shows that
    // the position never passes the maximum.
    const long long steps = std::min<long long>(4003 / every, 50);
    // The two extra entries are the 0 at the start and the 0 at the end, so with 50 steps there
    // are 52.
    ASSERT_EQ(progress.positions.size(), static_cast<std::size_t>(steps + 2));
    EXPECT_EQ(progress.positions[0], 0);  // the phase begins
    EXPECT_EQ(progress.positions[1], 1);
    EXPECT_EQ(progress.positions[steps], steps);
    EXPECT_EQ(progress.positions.back(), 0);
}

// The expectations that ezdxf wrote beside each fixture.
using Json = nlohmann::json;

// Returns the bytes unchanged. A file that cannot be opened gives an empty string, which
// Json::parse then refuses with an exception.
std::string FileText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void ExpectPoint(const TAcadPoint& p, const Json& j, const std::string& where) {
    // An ASSERT in a helper returns from the helper alone, not from the test. That is enough here,
    // since it keeps the lines below from indexing a list of another length.
    ASSERT_EQ(j.size(), 3u) << where;
    // The cast hands EXPECT_DOUBLE_EQ a plain double; the macro accepts a difference of up to 4
    // units in the last place.
    EXPECT_DOUBLE_EQ(static_cast<double>(p.x), j[0].get<double>()) << where;
    EXPECT_DOUBLE_EQ(static_cast<double>(p.y), j[1].get<double>()) << where;
    EXPECT_DOUBLE_EQ(static_cast<double>(p.z), j[2].get<double>()) << where;
}

// Works for any record with layer and color, which is why the point records, checked by layer and
// location alone, do not pass through it.
template <typename Record>
void ExpectCommon(const Record& r, const Json& j, const std::string& where) {
    EXPECT_EQ(r.layer, j.at("layer").get<std::string>()) << where;
    EXPECT_EQ(r.color, j.at("color").get<double>()) << where;
}

// One kind of entity: the same count, then each record against its expectation.
template <typename Record, typename Check>
void ExpectAll(const std::vector<Record>& records, const Json& list, const std::string& where, Check check) {
    // Returning on unequal counts keeps the loop from reading past the end of the JSON list.
    ASSERT_EQ(records.size(), list.size()) << where;
    for (std::size_t i = 0; i < records.size(); ++i)
        check(records[i], list[i], where + "[" + std::to_string(i) + "]");
}

void ExpectEntities(const DxfEntities& e, const Json& j, bool inBlock, const std::string& where) {
    // Records of model space must have an empty block name. The "block" key is looked up only when
    // inBlock is set, so expectations outside blocks need not have it.
    auto block = [&](const auto& r, const Json& x, const std::string& w) {
        EXPECT_EQ(r.bname, inBlock ? x.at("block").get<std::string>() : std::string()) << w;
    };
    ExpectAll(e.lines, j.at("lines"), where + ".lines",
              [&](const TAcadLineBlk& r, const Json& x, const std::string& w) {
                  block(r, x, w);
                  ExpectCommon(r, x, w);
                  EXPECT_EQ(r.ltype, x.at("linetype").get<std::string>()) << w;
                  ExpectPoint(r.st, x.at("start"), w);
                  ExpectPoint(r.ed, x.at("end"), w);
                  EXPECT_DOUBLE_EQ(r.atsumi, x.at("thickness").get<double>()) << w;
                  ExpectPoint(r.code210, x.at("extrusion"), w);
              });
    // Kept as a named lambda because the arc check below runs it too.
    auto circle = [&](const TCircleBlk& r, const Json& x, const std::string& w) {
        block(r, x, w);
        ExpectCommon(r, x, w);
        ExpectPoint(r.center, x.at("center"), w);
        EXPECT_DOUBLE_EQ(r.hankei, x.at("radius").get<double>()) << w;
        EXPECT_DOUBLE_EQ(r.atsumi, x.at("thickness").get<double>()) << w;
        ExpectPoint(r.code210, x.at("extrusion"), w);
    };
    ExpectAll(e.circles, j.at("circles"), where + ".circles", circle);
    ExpectAll(e.arcs, j.at("arcs"), where + ".arcs",
              [&](const TArcBlk& r, const Json& x, const std::string& w) {
                  // An arc record can be passed as a circle, so its centre, radius, thickness and
                  // extrusion are checked there and only the two angles remain.
                  circle(r, x, w);
                  EXPECT_DOUBLE_EQ(r.st, x.at("start_angle").get<double>()) << w;
                  EXPECT_DOUBLE_EQ(r.ed, x.at("end_angle").get<double>()) << w;
              });
    ExpectAll(
        e.lwps, j.at("polylines"), where + ".polylines",
        [&](const TLwpBlk& r, const Json& x, const std::string& w) {
            block(r, x, w);
            ExpectCommon(r, x, w);
            EXPECT_EQ(r.code70, x.at("flags").get<double>()) << w;
            EXPECT_DOUBLE_EQ(r.Koudo, x.at("elevation").get<double>()) << w;
            EXPECT_DOUBLE_EQ(r.atsumi, x.at("thickness").get<double>()) << w;
            ExpectPoint(r.code210, x.at("extrusion"), w);
            // The vertices are picked out of the flat list by their polyline's number, which keeps
            // them in file order, so vertex k can be compared with expectation k.
            std::vector<TLwpEle> vertices;
            for (const TLwpEle& v : e.lwpEles)
                if (v.ihand == r.ihand) vertices.push_back(v);
            const Json& xv = x.at("vertices");
            // The JSON list is indexed with k below, so this stops the check of this one polyline
            // when the lengths differ; the other polylines are still checked.
            ASSERT_EQ(vertices.size(), xv.size()) << w;
            for (std::size_t k = 0; k < vertices.size(); ++k) {
                const std::string wk = w + ".vertex" + std::to_string(k);
                EXPECT_DOUBLE_EQ(static_cast<double>(vertices[k].code10.x), xv[k][0].get<double>()) << wk;
                EXPECT_DOUBLE_EQ(static_cast<double>(vertices[k].code10.y), xv[k][1].get<double>()) << wk;
                EXPECT_DOUBLE_EQ(static_cast<double>(vertices[k].code10.z), xv[k][2].get<double>()) << wk;
                EXPECT_DOUBLE_EQ(vertices[k].code42, xv[k][3].get<double>()) << wk;
            }
        });
    ExpectAll(e.texts, j.at("texts"), where + ".texts",
              [&](const TTextBlk& r, const Json& x, const std::string& w) {
                  block(r, x, w);
                  ExpectCommon(r, x, w);
                  EXPECT_EQ(r.str, x.at("text").get<std::string>()) << w;
                  EXPECT_EQ(r.mtflag, x.at("mtext").get<bool>()) << w;
                  ExpectPoint(r.pt10, x.at("insert"), w);
                  EXPECT_DOUBLE_EQ(r.code40, x.at("height").get<double>()) << w;
                  EXPECT_DOUBLE_EQ(r.code50, x.at("rotation").get<double>()) << w;
              });
    ExpectAll(e.ellipses, j.at("ellipses"), where + ".ellipses",
              [&](const TEllipseBlk& r, const Json& x, const std::string& w) {
                  block(r, x, w);
                  ExpectCommon(r, x, w);
                  ExpectPoint(r.center, x.at("center"), w);
                  // The record's endpoint is compared with the major axis vector, so it is
                  // relative to the centre and not a position in the drawing.
                  ExpectPoint(r.endpoint, x.at("major_axis"), w);
                  EXPECT_DOUBLE_EQ(r.henpei, x.at("ratio").get<double>()) << w;
                  EXPECT_DOUBLE_EQ(r.kaisi, x.at("start_param").get<double>()) << w;
                  EXPECT_DOUBLE_EQ(r.owari, x.at("end_param").get<double>()) << w;
                  ExpectPoint(r.code210, x.at("extrusion"), w);
              });
}

// Fixtures written by ezdxf (tests/data/make_dxf_fixtures.py) against what ezdxf reads from them; the
// binary DXF files hold the same drawings and must read the same.
TEST(DxfReader, AgreesWithEzdxfOnItsFixtures) {
    const std::filesystem::path data(UMBRANT_TEST_DATA);
    int fixtures = 0;
    // The outer loop picks the ASCII or the binary folder, the inner one the drawing.
    for (const char* format : {"dxf", "dxf_binary"})
        for (const char* name : {"building_r12", "building_r2000", "building_r2018"}) {
            SCOPED_TRACE(std::string(format) + "/" + name);
            ++fixtures;
            // The expectations are always taken from the "dxf" folder: one JSON file serves both
            // forms of the drawing, which is what holds them to the same result.
            const Json j = Json::parse(FileText(data / "dxf" / (std::string(name) + ".json")));
            Read r;
            r.Take(ReadDxfFile((data / format / (std::string(name) + ".dxf")).string(), r.d, nullptr));
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(r.version, j.at("version").get<std::string>());

            const Json& layers = j.at("layers");
            // At least as many, not exactly as many: the reader appends layers that entities name
            // but the table lacks. The listed ones come first and in order, so they can be
            // compared by index.
            ASSERT_GE(r.d.layers.size(), layers.size());
            for (std::size_t i = 0; i < layers.size(); ++i) {
                EXPECT_EQ(r.d.layers[i].Name, layers[i].at("name").get<std::string>());
                EXPECT_EQ(r.d.layers[i].color, layers[i].at("color").get<double>());
                EXPECT_EQ(r.d.layers[i].ltype, layers[i].at("linetype").get<std::string>());
            }
            const Json& blocks = j.at("blocks");
            ASSERT_EQ(r.d.blocks.size(), blocks.size());
            for (std::size_t i = 0; i < blocks.size(); ++i) {
                // Layout blocks count towards the total above, but their base points are not
                // compared.
                if (blocks[i].at("layout").get<bool>()) continue;
                // Blocks are matched by name, so their order in the file may differ from that in
                // the JSON.
                const auto it = std::find_if(r.d.blocks.begin(), r.d.blocks.end(), [&](const TBlockBlk& b) {
                    return b.name == blocks[i].at("name").get<std::string>();
                });
                ASSERT_NE(it, r.d.blocks.end()) << blocks[i].at("name").get<std::string>();
                ExpectPoint(it->base, blocks[i].at("base"), it->name);
            }
            ExpectEntities(r.d.entities, j.at("entities"), false, "entities");
            ExpectEntities(r.d.blockContents, j["blockContents"], true, "blockContents");
            ExpectAll(r.d.inserts, j.at("inserts"), "inserts",
                      [](const TInsertBlk& x, const Json& e, const std::string& w) {
                          ExpectCommon(x, e, w);
                          EXPECT_EQ(x.name, e.at("name").get<std::string>()) << w;
                          ExpectPoint(x.base, e.at("insert"), w);
                          ExpectPoint(x.scale, e.at("scale"), w);
                          EXPECT_DOUBLE_EQ(x.rotate, e.at("rotation").get<double>()) << w;
                      });
            ExpectAll(r.d.faces, j.at("faces"), "faces",
                      [](const TFaceBlk& x, const Json& e, const std::string& w) {
                          ExpectCommon(x, e, w);
                          // All four corners are compared, so the expectations need four points
                          // for a triangular face as well.
                          for (std::size_t k = 0; k < 4; ++k) ExpectPoint(x.pt[k], e.at("points")[k], w);
                      });
            ExpectAll(r.d.points, j.at("points"), "points",
                      [](const TPointEnt& x, const Json& e, const std::string& w) {
                          EXPECT_EQ(x.layer, e.at("layer").get<std::string>()) << w;
                          ExpectPoint(x.pt, e.at("location"), w);
                      });
        }
    // Two formats times three drawings. The count fails if someone shortens a list above without
    // noticing that fixtures are no longer read.
    EXPECT_EQ(fixtures, 6);
}

// What went wrong, in words a user can act on, never with the control characters of the file.
TEST(DxfReader, PlainWordsForEveryFailure) {
    struct Case {
        const char* name;
        std::string text;
        std::string plain;
    };
    // Both parts carry explicit lengths, because the second begins with NUL bytes and would be
    // empty if built from the literal alone.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\rIHDR", 8) + "\n";
    const Case cases[] = {
        {"value", "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nabc\n0\nENDSEC\n0\nEOF\n",
         "line 8: group code 10 does not take the value 'abc'"},
        // The first line is 0x89 "PNG" before its CR LF: the byte that is no UTF-8 shows as U+FFFD.
        {"picture renamed", png,
         "line 1: '\xEF\xBF\xBDPNG' is not a group code (this is not an ASCII DXF file, or it is damaged)"},
        // A control character in a value is shown as '?'.
        {"control character",
         "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\na\x07"
         "b\n0\nENDSEC\n0\nEOF\n",
         "line 8: group code 10 does not take the value 'a?b'"},
        {"cut short", "0\nSECTION\n2\nENTITIES\n0\nLINE\n",
         "the file ends in the middle of a section (it is cut short)"},
        {"empty", "", "the file is empty"},
        {"binary without a section", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22),
         "the binary DXF file does not begin with a section (it is damaged)"},
    };
    for (const Case& c : cases) {
        DxfDrawing d;
        // The string goes in with its length, so the NUL bytes of the picture and of the binary
        // signature reach the reader.
        const DxfReadResult r = ReadDxfBuffer(c.text, d, nullptr);
        EXPECT_FALSE(r.Complete()) << c.name;
        EXPECT_EQ(r.PlainText(), c.plain) << c.name;
    }
}

// Drawings written by ezdxf in the code page each header names (tests/data/make_code_page_fixtures.py):
// the layer and the text on it carry the name in its own script.
TEST(DxfReader, ReadsEachCodePageFixtureByItsRealName) {
    const std::filesystem::path dir = std::filesystem::path(UMBRANT_TEST_DATA) / "dxf_codepages";
    // The expected names are UTF-8, the form the reader hands out whatever the encoding of the
    // file.
    const std::pair<const char*, const char*> cases[] = {
        {"ansi_1252.dxf", "Gebäude"}, {"ansi_1250.dxf", "Budynek łódź"}, {"ansi_1251_r12.dxf", "Здание"},
        {"ansi_1253.dxf", "Κτίριο"},  {"dos850.dxf", "Gebäude Süd"},     {"dos866.dxf", "Здание"},
        {"ansi_932.dxf", "建物"},     {"ansi_936.dxf", "建筑"},          {"ansi_949.dxf", "건물"},
        {"ansi_950.dxf", "建築物"},   {"utf8_r2018.dxf", "Gebäude"},
    };
    for (const auto& c : cases) {
        const char* file = c.first;
        const std::string name = c.second;
        Read r;
        r.Take(ReadDxfFile((dir / file).string(), r.d, nullptr));
        ASSERT_TRUE(r.ok) << file << ": " << r.error;
        // The name is searched for and not expected at a fixed index, because the table may list
        // other layers too.
        EXPECT_TRUE(std::any_of(r.d.layers.begin(), r.d.layers.end(), [&](const TLayer& l) {
            return l.Name == name;
        })) << file;
        ASSERT_EQ(r.d.entities.texts.size(), 1u) << file;
        // The name has to come out the same from three places: the layer table, the text's own
        // string and the layer group of the entities. If one were decoded differently, entities
        // would no longer match their layer.
        EXPECT_EQ(r.d.entities.texts[0].str, name) << file;
        EXPECT_EQ(r.d.entities.texts[0].layer, name) << file;
        ASSERT_EQ(r.d.entities.lwps.size(), 1u) << file;
        EXPECT_EQ(r.d.entities.lwps[0].layer, name) << file;
    }
}

// Binary DXF built group by group: codes of two bytes (R13 on) or of one byte (R12, where 255 escapes
// to a 16-bit code), values little-endian in the type of their code.
class BinaryDxf {
  public:
    // The width is fixed for the whole file, as the format does not mix the two; the tests pair
    // one-byte codes with AC1009 and two-byte codes with AC1015.
    explicit BinaryDxf(bool wideCodes) : wide_(wideCodes) {}
    // A string value ends with a NUL and has no length in front. Like the other adders, this
    // returns the object itself so that groups can be chained in file order.
    BinaryDxf& Str(int code, std::string_view v) {
        Code(code);
        s_ += v;
        s_ += '\0';
        return *this;
    }
    BinaryDxf& Dbl(int code, double v) {
        Code(code);
        return Bytes(&v, 8);
    }
    BinaryDxf& I16(int code, std::int16_t v) {
        Code(code);
        return Bytes(&v, 2);
    }
    BinaryDxf& I32(int code, std::int32_t v) {
        Code(code);
        return Bytes(&v, 4);
    }
    BinaryDxf& I64(int code, std::int64_t v) {
        Code(code);
        return Bytes(&v, 8);
    }
    BinaryDxf& Byte(int code, unsigned char v) {
        Code(code);
        s_ += static_cast<char>(v);
        return *this;
    }
    BinaryDxf& Chunk(int code, std::string_view bytes) {
        // The order is code, one length byte, then the data, so a chunk can hold at most 255
        // bytes. Unlike a string it may contain NULs, since its length is explicit.
        Code(code);
        s_ += static_cast<char>(bytes.size());
        s_ += bytes;
        return *this;
    }
    const std::string& Text() const { return s_; }

  private:
    // The machine is little-endian, as the format is (checked below).
    BinaryDxf& Bytes(const void* p, std::size_t n) {
        s_.append(static_cast<const char*>(p), n);
        return *this;
    }
    void Code(int code) {
        // Narrowed to 16 bits first, so that Bytes copies exactly the two bytes of the code.
        const auto c = static_cast<std::int16_t>(code);
        if (wide_) {
            Bytes(&c, 2);
        } else if (code < 255) {
            s_ += static_cast<char>(code);
        } else {
            // 255 itself takes this path too, since as a single byte it would read as the escape.
            // Code 310 is 0x0136 and is written as FF 36 01.
            s_ += '\xFF';
            Bytes(&c, 2);
        }
    }
    bool wide_;
    // The length of 22 keeps the closing NUL, which is part of the signature. The first group
    // therefore starts at byte 22, the offset the damaged-file test counts from.
    std::string s_{"AutoCAD Binary DXF\r\n\x1a\0", 22};
};

TEST(DxfReader, BinaryGroupsOfEitherCodeWidthReadAsInAsciiFiles) {
    // Bytes copies values as they lie in memory, so on a machine of the other byte order this test
    // would build a wrong file; it refuses to compile there.
    static_assert(std::endian::native == std::endian::little);
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "two-byte codes" : "one-byte codes");
        BinaryDxf b(wide);
        b.Str(0, "SECTION").Str(2, "HEADER").Str(9, "$ACADVER").Str(1, wide ? "AC1015" : "AC1009");
        b.Str(9, "$DWGCODEPAGE").Str(3, "ANSI_1252").Str(9, "$INSUNITS").I16(70, 6).Str(0, "ENDSEC");
        b.Str(0, "SECTION").Str(2, "TABLES").Str(0, "TABLE").Str(2, "LAYER").Str(0, "LAYER");
        // The layer name is written as its 1252 bytes, so the checks below also show that the
        // header's code page applies to strings in binary files.
        b.Str(2, "Geb\xE4ude").I16(62, 3).I16(70, 0).Str(0, "ENDTAB").Str(0, "ENDSEC");
        b.Str(0, "SECTION").Str(2, "ENTITIES").Str(0, "LINE").Str(5, "1F").Str(8, "Geb\xE4ude");
        // Groups of every other type in between, which the reader must step over whole.
        b.I32(90, -7).I64(160, 1234567890123LL).Byte(290, 1).Chunk(310, std::string("\0\x01\xFF", 3));
        // The values are awkward in decimal: 0.1 and 1/3 have no finite binary form, and -1e-300
        // is tiny. Binary groups carry the double itself, so the checks below can ask for exact
        // equality.
        b.Dbl(10, 0.1).Dbl(20, -1e-300).Dbl(30, 1.0 / 3).Dbl(11, 12345.678).Dbl(21, -0.0).Dbl(31, 2.5);
        // The groups from 1000 up are extended data. They follow the thickness, and the reader has
        // to pass over them without disturbing the finished LINE.
        b.Dbl(39, 9000).Str(1001, "APP").Str(1000, "xdata").I32(1071, 70000).I16(1070, -2);
        b.Str(0, "ENDSEC").Str(0, "EOF");
        const Read r = ReadText(b.Text());
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.version, wide ? "AC1015" : "AC1009");
        EXPECT_EQ(r.d.insunits, 6);
        ASSERT_EQ(r.d.layers.size(), 1u);
        EXPECT_EQ(r.d.layers[0].Name, "Gebäude");
        ASSERT_EQ(r.d.entities.lines.size(), 1u);
        const TAcadLineBlk& line = r.d.entities.lines[0];
        EXPECT_EQ(line.layer, "Gebäude");
        // The LINE has no group 62, so the 3 comes from its layer, as in an ASCII file.
        EXPECT_EQ(line.color, 3);
        EXPECT_EQ(static_cast<double>(line.st.x), 0.1);
        EXPECT_EQ(static_cast<double>(line.st.y), -1e-300);
        EXPECT_EQ(static_cast<double>(line.st.z), 1.0 / 3);
        EXPECT_EQ(static_cast<double>(line.ed.x), 12345.678);
        // The file holds -0.0, which compares equal to 0.0; the sign of the zero is not checked.
        EXPECT_EQ(static_cast<double>(line.ed.y), 0.0);
        EXPECT_EQ(static_cast<double>(line.ed.z), 2.5);
        EXPECT_EQ(line.atsumi, 9000);
    }
}

// A binary file cut short, or with a value no reading can take, says where in plain words.
TEST(DxfReader, DamagedBinaryFilesNameTheByte) {
    // A fresh builder for each case, with the section opened. The signature takes bytes 0 to 21,
    // SECTION 2 + 8 bytes and ENTITIES 2 + 9, so the next group starts at byte 43.
    const auto start = [] {
        BinaryDxf b(true);
        b.Str(0, "SECTION").Str(2, "ENTITIES");  // bytes 22..42
        return b;
    };
    // The LINE at 43 takes 2 + 5 bytes, so its group 10 starts at byte 50 and its value at 52.
    std::string cutDouble = start().Str(0, "LINE").Dbl(10, 1.5).Text();
    // Half of the 8-byte value is cut off, so group 10 has its code but not its whole value. The
    // message names byte 50, where the group starts, not the place where the data ends.
    cutDouble.resize(cutDouble.size() - 4);
    // The two zero bytes are a complete group code 0; the string after them lacks its closing NUL.
    std::string cutString = start().Text() + std::string("\0\0LIN", 5);
    // A group that is cut short is named by the byte where it starts. A group that is whole but
    // holds an impossible value is named by the byte of the value: 52 for the NaN, two bytes after
    // its code at 50. A file that ends exactly between two groups has no incomplete group, so its
    // message speaks of the open section instead.
    const struct {
        const char* name;
        std::string data;
        std::string plain;
    } cases[] = {
        {"double cut short", cutDouble, "the binary file is cut short: the group at byte 50 is incomplete"},
        {"string without its end", cutString,
         "the binary file is cut short: the group at byte 43 is incomplete"},
        {"code cut short", start().Text() + std::string(1, '\0'),
         "the binary file is cut short: the group at byte 43 is incomplete"},
        {"ends inside a section", start().Text(),
         "the binary file ends at byte 43 in the middle of a section (it is cut short)"},
        {"not a number", start().Str(0, "LINE").Dbl(10, std::nan("")).Text(),
         "byte 52: group code 10 does not take the value 'nan'"},
    };
    for (const auto& c : cases) {
        DxfDrawing d;
        // The same entry point serves ASCII and binary data; the signature at the start of the
        // buffer tells them apart.
        const DxfReadResult r = ReadDxfBuffer(c.data, d, nullptr);
        EXPECT_FALSE(r.Complete()) << c.name;
        EXPECT_EQ(r.PlainText(), c.plain) << c.name;
    }
}

}  // namespace
}  // namespace umbrant
