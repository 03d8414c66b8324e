// Reader of ASCII and binary DXF files into plain records: layers, views, blocks with their contents, and
// entities.
//
// Results of ReadDxfFile / ReadDxfBuffer (status, ErrorText(), what the drawing holds):
//   read to the end           kComplete,  ""      everything read; layer "0" added when no layer was listed
//   value not a number        kBadValue, "12:10/13:abc"   (code line : code / value line : value; the value
//                                                   cut to 256 bytes, as valid UTF-8); the records completed
//                                                   before it stay, the record being read is dropped;
//                                                   report is "12 : 10 / 13 : abc" for the "DxfReport" box
//   file ends inside a section or a code without value
//                             kTruncated, "truncated"  completed records stay, the record being read is
//                             dropped
//   empty file (0 bytes)      kEmpty, "empty"     no records, only layer "0"
//   binary DXF whose first group is not 0 SECTION
//                             kBinary, "binary"   no records, only layer "0"
//   file does not exist       kMissing, "missing" drawing left empty (no layer either)
//   file cannot be opened     kBusy, "busy"       drawing left empty (window shows kDxfBusyMessage of
//   base/app_texts.h)
// In every case but kMissing and kBusy the drawing ends with at least one layer. Reading stops at the
// object "EOF"; anything after it is ignored.
//
// Strings: files of $ACADVER "AC1021" or later are UTF-8. Older files are read in the code page their
// $DWGCODEPAGE names (the single-byte pages of Windows, DOS, ISO 8859 and the Macintosh, and the
// double-byte 932, 936, 949 and 950). In a single-byte page a string that is valid UTF-8 is taken as
// UTF-8 (some programs write it whatever the header says); in a double-byte page a string that is not
// valid there is tried as UTF-8. Without a code page this program knows, strings are UTF-8, tried as
// code page 932 when they are not. Bytes valid in no encoding tried become U+FFFD. \U+XXXX escapes are
// decoded afterwards. Every string in the records is UTF-8.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_control.h"
#include "geometry/acad_point.h"

namespace umbrant {

// Colour numbers of DXF group 62.
inline constexpr std::int16_t kColorByLayer = 256;
inline constexpr std::int16_t kColorWhite = 7;

struct TLayer {
    std::string Name;
    std::int16_t color = kColorWhite;
    std::int16_t code70 = 0;
    std::string ltype = "CONTINUOUS";
    bool visible = true;
    std::string Comment;
};

struct TViewTbl {
    std::string name;
    TAcadPoint center;  // x and y used
    double height = 0;
    double width = 0;
    std::int16_t code70 = 0;
};

struct TBlockBlk {
    std::string name;
    std::string layer = "0";
    std::string ltype = "BYLAYER";
    TAcadPoint base;
    std::int16_t layindex = 0;
};

inline TAcadPoint DefaultNormal() {
    return TAcadPoint{0, 0, 1};
}

struct TAcadLineBlk {
    std::string bname;
    std::string layer = "0";
    std::string ltype = "BYLAYER";
    std::int16_t color = kColorByLayer;
    TAcadPoint st;
    TAcadPoint ed;
    int PenColor = 0;
    int PenStyle = 0;
    std::int16_t code67 = 0;
    TAcadPoint code210 = DefaultNormal();
    std::int16_t layindex = 0;
    double atsumi = 0;
    std::int16_t convtype = 0;
};

struct TCircleBlk {
    std::string bname;
    std::string layer = "0";
    std::string ltype = "BYLAYER";
    std::int16_t color = kColorByLayer;
    TAcadPoint center;
    double hankei = 0;
    int PenColor = 0;
    int PenStyle = 0;
    std::int16_t code67 = 0;
    TAcadPoint code210 = DefaultNormal();
    std::int16_t layindex = 0;
    double atsumi = 0;
};

// Start and end angles in degrees.
struct TArcBlk : TCircleBlk {
    double st = 0;
    double ed = 0;
};

struct TInsertBlk {
    std::string name;
    std::string layer = "0";
    std::string ltype = "BYLAYER";
    TAcadPoint base;
    TAcadPoint scale{1, 1, 1};
    std::int16_t color = kColorByLayer;
    double rotate = 0;
    std::int16_t code66 = 0;
    int PenColor = 0;
    int PenStyle = 0;
    std::int16_t code67 = 0;
    TAcadPoint code210 = DefaultNormal();
    std::int16_t layindex = 0;
};

// Polyline header (LWPOLYLINE or POLYLINE); ihand is its own index in its array.
struct TLwpBlk {
    std::string bname;
    std::string layer = "0";
    std::string ltype = "BYLAYER";
    int ihand = 0;
    std::int16_t color = kColorByLayer;
    std::int16_t code67 = 0;
    std::int16_t code70 = 0;
    std::int16_t code71 = 0;
    std::int16_t code72 = 0;
    std::int16_t code73 = 0;
    std::int16_t code74 = 0;
    TAcadPoint code210 = DefaultNormal();
    int PenColor = 0;
    int PenStyle = 0;
    std::int16_t layindex = 0;
    double atsumi = 0;
    double Koudo = 0;  // elevation
};

// Polyline vertex; ihand is the index of its header in the header array beside it.
struct TLwpEle {
    int ihand = 0;
    TAcadPoint code10;
    double code42 = 0;  // bulge
};

struct TTextBlk {
    std::string bname;
    std::string layer = "0";
    std::int16_t color = kColorByLayer;
    TAcadPoint pt10;
    TAcadPoint pt11;
    double code40 = 0;
    double code41 = 1.0;
    double code50 = 0;
    double code44 = 1.0;  // MTEXT line spacing factor
    std::int16_t code72 = 0;
    std::int16_t code73 = 0;
    std::int16_t code70 = 0;
    std::int16_t code71 = 0;
    std::string str;
    bool mtflag = false;
    int PenColor = 0;
    std::int16_t code67 = 0;
    TAcadPoint code210 = DefaultNormal();
    std::int16_t layindex = 0;
};

struct TFaceBlk {
    std::string bname;
    std::string layer = "0";
    std::string ltype = "BYLAYER";
    std::int16_t color = kColorByLayer;
    TAcadPoint pt[4];
    int PenColor = 0;
    int PenStyle = 0;
    std::int16_t code67 = 0;
    std::int16_t code70 = 0;
    std::int16_t count = 3;  // 4 once the fourth corner is given
    std::int16_t layindex = 0;
};

struct TEllipseBlk {
    std::string bname;
    std::string layer = "0";
    std::string ltype = "BYLAYER";
    std::int16_t color = kColorByLayer;
    TAcadPoint center;
    TAcadPoint endpoint;      // major-axis vector from the centre
    double henpei = 0;        // minor / major axis ratio
    double kaisi = 0;         // start parameter
    double owari = 0;         // end parameter
    std::int16_t code67 = 0;  // 1: in paper space
    TAcadPoint code210 = DefaultNormal();
    std::int16_t layindex = 0;
};

struct TPointEnt {
    std::string layer = "0";
    TAcadPoint pt;
};

// The entity kinds that occur both in block definitions and in the drawing.
struct DxfEntities {
    std::vector<TAcadLineBlk> lines;
    std::vector<TCircleBlk> circles;
    std::vector<TArcBlk> arcs;
    std::vector<TLwpBlk> lwps;     // polyline headers
    std::vector<TLwpEle> lwpEles;  // their vertices
    std::vector<TTextBlk> texts;
    std::vector<TEllipseBlk> ellipses;
};

// One group of the file as read: its code and its value's bytes (a binary file's numbers as the text
// an ASCII file would hold).
struct DxfGroup {
    int code = 0;
    std::string value;
};

// Everything one reading fills; each reading starts from an empty drawing.
struct DxfDrawing {
    std::vector<TLayer> layers;
    std::vector<TViewTbl> views;
    std::vector<TBlockBlk> blocks;
    DxfEntities blockContents;  // each record's bname is its block's name
    DxfEntities entities;       // the ENTITIES section (bname empty)
    std::vector<TInsertBlk> inserts;
    std::vector<TFaceBlk> faces;
    std::vector<TPointEnt> points;  // from any section
    // Entities of the ENTITIES section of kinds read no further (splines, hatches, solids, images,
    // dimensions, ...), counted by layer and kind: what a selection by layer holds besides.
    std::map<std::pair<std::string, std::string>, long long> otherEntities;
    std::int16_t insunits = -1;  // $INSUNITS of the header; -1 when the header does not give it
    // Every group of the file in order, up to and with 0 EOF; filled only when keepGroups is set.
    bool keepGroups = false;
    std::vector<DxfGroup> groups;
};

// How a read ended (see the table at the top).
// kNotDxf: the text read as groups (or ended after a line) but held no section at all.
enum class DxfReadStatus { kComplete, kBadValue, kTruncated, kEmpty, kBinary, kMissing, kBusy, kNotDxf };

struct DxfReadResult {
    DxfReadStatus status = DxfReadStatus::kComplete;
    std::string version;  // $ACADVER as read, "" when the header did not give it
    // kBadValue: where and what: the lines of the code and of the value, both as read (valid UTF-8,
    // cut to 256 bytes), and whether the code itself was not a number.
    long long badCodeLine = 0;
    long long badValueLine = 0;
    std::string badCode;
    std::string badText;
    bool codeUnreadable = false;
    // A binary file: the positions above are byte offsets instead of line numbers.
    bool binary = false;
    // kTruncated of a binary file: the offset of the group cut short, or of the end when the file
    // ends between groups inside a section.
    long long truncatedAt = -1;
    bool cutInGroup = false;
    bool Complete() const { return status == DxfReadStatus::kComplete; }
    // The short text of the status: "" when complete, "code line:code/value line:value" for a bad
    // value, or "truncated", "empty", ...
    std::string ErrorText() const;
    // kBadValue: the text of the "DxfReport" box, "code line : code / value line : value"; else "".
    std::string Report() const;
    // What went wrong in plain words, without control characters of the file: "line 13: group
    // code 10 does not take the value 'abc'", "the binary file is cut short: the group at byte 1234
    // is incomplete".
    std::string PlainText() const;
};

// Reads a DXF file into out (see the table at the top for results). progress may be null: its phase
// "reading" has 50 steps, one every (size * 65 / 1024 / 50 + 1) group pairs, back to 0 at the end.
// keepGroups: keep every group of the file in out.groups as well.
DxfReadResult ReadDxfFile(const std::string& fileName, DxfDrawing& out, RunControl* progress,
                          bool keepGroups = false);

// The same on DXF text already in memory.
DxfReadResult ReadDxfBuffer(std::string_view data, DxfDrawing& out, RunControl* progress,
                            bool keepGroups = false);

// The colour of the first layer named name (exact comparison). When there is none, a layer of that name
// (colour 7, code70 0, CONTINUOUS, visible) is appended and 7 returned.
std::int16_t LayerColor(DxfDrawing& drawing, const std::string& name);

}  // namespace umbrant
