// One-pass reader of ASCII DXF: group code / value pairs into the plain records of DxfDrawing.
#include "dxf/dxf_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <unordered_map>

#include "dxf/text_encoding.h"

namespace umbrant {

namespace {

// The longest value, in bytes, that an error text repeats.
constexpr std::size_t kErrorValueLimit = 256;

// The first 22 bytes of a binary DXF file.
constexpr std::string_view kBinarySentinel{"AutoCAD Binary DXF\r\n\x1a\0", 22};
// Run skips these three bytes at the start of the data; otherwise they would become part of the
// first group code and make it unreadable.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The first version whose strings are UTF-8 (AutoCAD 2007).
constexpr std::string_view kFirstUtf8Version = "AC1021";

// Compares with fixed ASCII characters, so the result does not depend on the locale, and bytes of
// multi-byte text are never taken for blanks.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// A leading '+' is accepted as other DXF readers do; std::from_chars does not take it.
std::string_view StripPlus(std::string_view s) {
    // The sign is dropped just when no second sign follows: "+5" becomes "5", but "+-5" keeps its
    // plus and is then refused by from_chars. A lone "+" is left alone and refused too.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
    return s;
}

// Decimal number with '.' as separator, whatever the locale; infinities and NaN are not numbers here.
bool ParseDouble(std::string_view text, double& out) {
    const std::string_view s = StripPlus(Trim(text));
    if (s.empty()) return false;
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // The number must use up the whole trimmed text, so "12abc" fails, as does a value too large
    // for a double. On failure out keeps its old value, which lets record fields hold on to their
    // defaults.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Takes whole numbers only: "3.5" fails because parsing stops at the point. As in ParseDouble, out
// is written on success alone.
bool ParseInt(std::string_view text, long& out) {
    const std::string_view s = StripPlus(Trim(text));
    if (s.empty()) return false;
    long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    out = v;
    return true;
}

// A 16-bit integer value (colours, flags); values outside its range are invalid.
bool ParseSmall(std::string_view text, std::int16_t& out) {
    // The value is read as a long first so that the range can be checked before narrowing: 32767
    // passes, while 32768 is refused instead of wrapping to a negative number.
    long v = 0;
    if (!ParseInt(text, v) || v < std::numeric_limits<std::int16_t>::min() ||
        v > std::numeric_limits<std::int16_t>::max())
        return false;
    out = static_cast<std::int16_t>(v);
    return true;
}

// The value to repeat in an error text: valid UTF-8, at most kErrorValueLimit bytes.
std::string ErrorValue(std::string_view raw) {
    // The first cut keeps a huge value from being converted as a whole. It may split a character,
    // and the conversion may lengthen the text, so the size is checked again afterwards.
    std::string s = ToValidUtf8(raw.substr(0, kErrorValueLimit));
    if (s.size() > kErrorValueLimit) {
        // Steps back from the limit while the byte there continues a character, so the text ends
        // between two characters and stays valid UTF-8.
        std::size_t cut = kErrorValueLimit;
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
        s.resize(cut);
    }
    return s;
}

// The objects the reader tells apart; everything else is Skip.
enum class Obj {
    // Groups of a skipped object are passed over without being checked, except in the HEADER
    // section, where they carry the variables.
    Skip,
    // A SECTION whose name, in group 2, has not been read yet.
    Section,
    Layer,
    View,
    Block,
    Line,
    Circle,
    Arc,
    LwPolyline,
    Polyline,
    Vertex,
    Text,
    Insert,
    Face,
    Ellipse,
    Point,
    Other  // an entity of model space of a kind read no further: only its layer is taken
};

// None means outside a section. Other covers sections that are not read as well as one whose name
// has not arrived yet.
enum class Section { None, Header, Tables, Blocks, Entities, Other };

// Reads the data once as a state machine. Run chooses RunAscii or RunBinary, and both cut the data
// into groups and hand them to Take. Group 0 closes the current object (FinishObject) and opens
// the next (StartObject); other groups go through Group to the handler for obj_, which fills the
// matching scratch record below. FinishObject then moves that record into out_, so a record is
// stored when the next object begins and not before.
class DxfParser {
  public:
    // The parser keeps a view of data and a reference to out, so both must outlive it. progress
    // may be null.
    DxfParser(std::string_view data, DxfDrawing& out, RunControl* progress)
        : data_(data), out_(out), progress_(progress) {}

    // Meant to be called once for each parser, since the position and the section state are not
    // reset.
    DxfReadResult Run();

  private:
    // The groups of an ASCII file, or of a binary one (from pos_ on, after the sentinel).
    void RunAscii(DxfReadResult& result);
    void RunBinary(DxfReadResult& result);
    // Hands one group to the records; false when the reading ends (EOF or a bad value).
    bool Take(int code, std::string_view value, bool& bad);
    // Binary: the next group code, or false at the end of the data.
    bool BinaryCode(bool wideCodes, int& code);
    // Binary: the value of a group as text, by the type its code carries; false when the data ends
    // inside it.
    bool BinaryValue(int code, std::string& buffer, std::string_view& value);

    bool NextLine(std::string_view& line);
    bool RestIsBlank() const;
    void Progress();

    // Uses the version and code page known so far. Strings that come before those header variables
    // are decoded with the defaults and are not decoded again later.
    std::string Decode(std::string_view raw) const;
    std::string DecodeUpper(std::string_view raw) const { return UpperAscii(Decode(raw)); }

    void StartObject(std::string_view name);
    void FinishObject();
    // One group code / value pair of the current object; false when a number does not parse.
    bool Group(int code, std::string_view value);
    bool SectionGroup(int code, std::string_view value);
    bool HeaderGroup(int code, std::string_view value);
    bool LayerGroup(int code, std::string_view value);
    bool ViewGroup(int code, std::string_view value);
    bool BlockGroup(int code, std::string_view value);
    bool LineGroup(int code, std::string_view value);
    bool CircleGroup(int code, std::string_view value);
    bool ArcGroup(int code, std::string_view value);
    bool LwPolylineGroup(int code, std::string_view value);
    bool PolylineGroup(int code, std::string_view value);
    // The groups of the polyline record itself, which POLYLINE and LWPOLYLINE share; handled is
    // false for any other group.
    bool PolylineRecordGroup(int code, std::string_view value, bool& handled);
    // The vertex groups of an LWPOLYLINE or a VERTEX.
    bool VertexGroup(int code, std::string_view value);
    bool TextGroup(int code, std::string_view value);
    bool InsertGroup(int code, std::string_view value);
    bool FaceGroup(int code, std::string_view value);
    bool EllipseGroup(int code, std::string_view value);
    bool PointGroup(int code, std::string_view value);
    bool CommonEntityGroup(int code, std::string_view value, std::string& layer, std::string* ltype,
                           std::int16_t& color, bool& handled);

    // The list the current entity belongs to, or null where entities are not collected. Inside
    // BLOCKS that needs inBlock_, so an entity after ENDBLK has no target.
    DxfEntities* Target() {
        if (section_ == Section::Entities) return &out_.entities;
        if (section_ == Section::Blocks && inBlock_) return &out_.blockContents;
        return nullptr;
    }
    std::int16_t ResolveColor(std::int16_t color, const std::string& layer);
    // try_emplace leaves an existing entry alone, so the first layer of a name stays the one that
    // colours are taken from.
    void AddLayerIndex(const std::string& name, std::size_t index) { layerIndex_.try_emplace(name, index); }

    std::string_view data_;
    std::size_t pos_ = 0;
    // Lines read so far, which is also the number, counted from 1, of the line read last. Just the
    // ASCII path uses it; the binary path reports byte offsets.
    long long lineNo_ = 0;
    DxfDrawing& out_;
    RunControl* progress_;
    // Groups between two progress steps, worked out in Run from the size of the data.
    long long progressEvery_ = 1;
    long long pairs_ = 0;
    int progressPos_ = 0;

    Section section_ = Section::None;
    // True from SECTION to ENDSEC. Data that ends while this is set was cut short.
    bool inSection_ = false;
    bool sawSection_ = false;  // a SECTION was begun somewhere in the file
    bool inTable_ = false;
    // True from the end of the BLOCK record itself to its ENDBLK, not from the moment BLOCK is
    // read.
    bool inBlock_ = false;
    // Name of the open block, copied into the bname of its entities. Entities of the drawing get
    // an empty bname.
    std::string blockName_;
    // True while a VERTEX may still belong to the last POLYLINE. The next two fields say which
    // list that polyline went to and its index there.
    bool inPolyline_ = false;
    DxfEntities* polylineTarget_ = nullptr;
    int polylineIndex_ = 0;

    // The variable named by the last group 9; the value groups that follow belong to it.
    std::string headerVar_;
    std::string version_;
    bool utf8_ = false;
    int codePage_ = 0;  // of $DWGCODEPAGE (DxfCodePage); 0 when absent or unknown

    // First layer of each name, so that resolving colours stays linear in the file size.
    std::unordered_map<std::string, std::size_t> layerIndex_;

    // Tells which of the scratch records below is being filled. The others hold leftovers, so
    // StartObject resets a record before it is used.
    Obj obj_ = Obj::Skip;
    DxfEntities* target_ = nullptr;  // where the current entity goes
    TLayer layer_;
    TViewTbl view_;
    TBlockBlk block_;
    TAcadLineBlk line_;
    TArcBlk arc_;  // circles and arcs
    TLwpBlk lwp_;
    std::vector<TLwpEle> vertices_;  // vertices of the current LWPOLYLINE or VERTEX
    TTextBlk text_;
    TInsertBlk insert_;
    TFaceBlk face_;
    TEllipseBlk ellipse_;
    TPointEnt point_;
    std::pair<std::string, std::string> other_;  // layer and kind of an Obj::Other
};

// The line is a view into data_, not a copy. Lines end at LF, with a CR before it removed; a CR
// alone ends nothing. A last line without LF is still returned, and false means that no bytes are
// left.
bool DxfParser::NextLine(std::string_view& line) {
    if (pos_ >= data_.size()) return false;
    const std::size_t nl = data_.find('\n', pos_);
    const std::size_t end = nl == std::string_view::npos ? data_.size() : nl;
    line = data_.substr(pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = nl == std::string_view::npos ? data_.size() : nl + 1;
    ++lineNo_;
    return true;
}

// RunAscii asks this when a code line is blank. If other text follows, that blank line is an
// unreadable code and the reading stops, so the scan does not repeat for line after line.
bool DxfParser::RestIsBlank() const {
    for (std::size_t i = pos_; i < data_.size(); ++i)
        if (!IsBlank(data_[i])) return false;
    return true;
}

void DxfParser::Progress() {
    if (!progress_) return;
    // The group count is an estimate, so a file with more groups than expected would run past the
    // end of the bar; the limit of 50 holds it there.
    if (++pairs_ % progressEvery_ != 0 || progressPos_ >= 50) return;
    progress_->SetPosition(++progressPos_);
    progress_->KeepGoing();  // lets the window breathe; a load runs to its end
}

std::string DxfParser::Decode(std::string_view raw) const {
    return DecodeDxfString(raw, utf8_, codePage_);
}

// Replaces "by layer" with the layer's colour at the time the entity is finished. A LAYER record
// that comes later does not change entities already stored, so the order of the file matters.
std::int16_t DxfParser::ResolveColor(std::int16_t color, const std::string& layer) {
    if (color != kColorByLayer) return color;
    if (const auto it = layerIndex_.find(layer); it != layerIndex_.end())
        return out_.layers[it->second].color;
    // An entity may name a layer that no LAYER record defined. The layer is added and indexed at
    // once, so that it appears in the drawing and the next entity on it does not add it again.
    TLayer added;
    added.Name = layer;
    out_.layers.push_back(std::move(added));
    AddLayerIndex(layer, out_.layers.size() - 1);
    return kColorWhite;
}

// Chooses the kind of the new object from its name and the current section. Take calls
// FinishObject first, because this method overwrites target_, the section state and the scratch
// record that the previous object still needs.
void DxfParser::StartObject(std::string_view name) {
    // Skip is the starting point, so the early returns below, and names that are not recognised,
    // leave an object whose groups are passed over.
    obj_ = Obj::Skip;
    target_ = nullptr;
    // Whatever is not a VERTEX ends the run of vertices, so a POLYLINE without its SEQEND cannot
    // take in vertices that come later.
    if (name != "VERTEX") inPolyline_ = false;

    if (name == "SECTION") {
        obj_ = Obj::Section;
        // The name comes in the next group 2. Until then the section counts as Other, and entities
        // in it have no target.
        section_ = Section::Other;
        inSection_ = true;
        sawSection_ = true;
        inTable_ = inBlock_ = false;
        return;
    }
    if (name == "ENDSEC") {
        section_ = Section::None;
        inSection_ = inTable_ = inBlock_ = false;
        return;
    }
    // POINT is handled before the section is looked at, so points are recorded wherever they
    // stand, those inside blocks included.
    if (name == "POINT") {
        obj_ = Obj::Point;
        point_ = TPointEnt{};
        return;
    }
    switch (section_) {
        case Section::Tables:
            if (name == "TABLE") {
                inTable_ = true;
            } else if (name == "ENDTAB") {
                inTable_ = false;
            } else if (inTable_ && name == "LAYER") {
                // LAYER and VIEW count as records just between TABLE and ENDTAB. The name of the
                // table itself is not checked.
                obj_ = Obj::Layer;
                layer_ = TLayer{};
            } else if (inTable_ && name == "VIEW") {
                obj_ = Obj::View;
                view_ = TViewTbl{};
            }
            return;
        case Section::Blocks:
            if (name == "BLOCK") {
                obj_ = Obj::Block;
                block_ = TBlockBlk{};
                // Cleared until FinishObject has stored the record, because blockName_ still holds
                // the name of the previous block.
                inBlock_ = false;
                return;
            }
            if (name == "ENDBLK") {
                inBlock_ = false;
                return;
            }
            break;
        case Section::Entities:
            break;
        default:
            // The HEADER section also ends here with obj_ at Skip, which is the state in which
            // Group passes its groups to HeaderGroup.
            return;
    }
    target_ = Target();
    if (!target_) return;
    const bool drawing = target_ == &out_.entities;
    const std::string bname = drawing ? std::string() : blockName_;
    if (name == "LINE") {
        obj_ = Obj::Line;
        line_ = TAcadLineBlk{};
        line_.bname = bname;
    } else if (name == "CIRCLE" || name == "ARC") {
        // Circles and arcs share arc_; obj_ remembers which of the two it is, and FinishObject
        // sorts them into separate lists.
        obj_ = name == "ARC" ? Obj::Arc : Obj::Circle;
        arc_ = TArcBlk{};
        arc_.bname = bname;
    } else if (name == "LWPOLYLINE" || name == "POLYLINE") {
        obj_ = name == "POLYLINE" ? Obj::Polyline : Obj::LwPolyline;
        lwp_ = TLwpBlk{};
        lwp_.bname = bname;
        vertices_.clear();
    } else if (name == "VERTEX") {
        // Only inside a POLYLINE of this same block or section.
        if (inPolyline_ && polylineTarget_ == target_) {
            // Without an open POLYLINE in the same target the object stays Skip, so stray vertices
            // are dropped instead of being joined to an unrelated polyline.
            obj_ = Obj::Vertex;
            vertices_.clear();
        }
    } else if (name == "SEQEND") {
        inPolyline_ = false;
    } else if (name == "TEXT" || name == "ATTRIB" || name == "MTEXT") {
        obj_ = Obj::Text;
        text_ = TTextBlk{};
        text_.bname = bname;
        // The three kinds of text share one record, and this flag marks the ones that came from
        // MTEXT.
        text_.mtflag = name == "MTEXT";
    } else if (name == "ELLIPSE") {
        obj_ = Obj::Ellipse;
        ellipse_ = TEllipseBlk{};
        ellipse_.bname = bname;
    } else if (drawing && name == "INSERT") {
        // INSERT and 3DFACE are read in the ENTITIES section alone. Inside a block definition they
        // match no branch and are skipped.
        obj_ = Obj::Insert;
        insert_ = TInsertBlk{};
    } else if (drawing && name == "3DFACE") {
        obj_ = Obj::Face;
        face_ = TFaceBlk{};
    } else if (drawing && name != "SEQEND" && name != "VERTEX") {
        obj_ = Obj::Other;
        // Layer "0" stands until a group 8 names another, so an entity without a layer group is
        // counted under "0".
        other_ = {"0", std::string(name)};
    }
}

// Stores the current record. Take calls it at each group 0, and Run once more after a complete
// read. A record in progress when the reading fails is therefore left out.
void DxfParser::FinishObject() {
    switch (obj_) {
        case Obj::Layer:
            out_.layers.push_back(std::move(layer_));
            // The index is taken after the push, so it points at the layer just added. The name is
            // read from the stored copy because layer_ has been moved from.
            AddLayerIndex(out_.layers.back().Name, out_.layers.size() - 1);
            break;
        case Obj::View:
            out_.views.push_back(std::move(view_));
            break;
        case Obj::Block:
            out_.blocks.push_back(std::move(block_));
            // From here on, new entities belong to this block. The name is read back from the list
            // because block_ has been moved from.
            blockName_ = out_.blocks.back().name;
            inBlock_ = true;
            break;
        case Obj::Line:
            // The colour is resolved before the move, while line_.layer still holds its text. The
            // other entity cases below keep the same order.
            line_.color = ResolveColor(line_.color, line_.layer);
            target_->lines.push_back(std::move(line_));
            break;
        case Obj::Circle:
            arc_.color = ResolveColor(arc_.color, arc_.layer);
            // Moves just the circle part of the shared arc record; the two angles are left behind.
            target_->circles.push_back(static_cast<TCircleBlk&&>(std::move(arc_)));
            break;
        case Obj::Arc:
            arc_.color = ResolveColor(arc_.color, arc_.layer);
            target_->arcs.push_back(std::move(arc_));
            break;
        case Obj::LwPolyline:
        case Obj::Polyline: {
            lwp_.color = ResolveColor(lwp_.color, lwp_.layer);
            // Vertices lie in one flat list for the target, and ihand ties each to its polyline by
            // index: those of the third polyline carry 2. Sorting or removing entries of lwps
            // alone would break that link.
            const int index = static_cast<int>(target_->lwps.size());
            lwp_.ihand = index;
            target_->lwps.push_back(std::move(lwp_));
            for (TLwpEle& v : vertices_) {
                v.ihand = index;
                target_->lwpEles.push_back(v);
            }
            vertices_.clear();
            // The vertices of a POLYLINE follow as VERTEX objects of their own, so its place is
            // remembered for them. An LWPOLYLINE carried its vertices in its own groups and needs
            // nothing more.
            if (obj_ == Obj::Polyline) {
                inPolyline_ = true;
                polylineTarget_ = target_;
                polylineIndex_ = index;
            }
            break;
        }
        case Obj::Vertex:
            for (TLwpEle& v : vertices_) {
                // The index is the one saved when the POLYLINE was stored, so vertices reach the
                // right record although they arrive as later objects.
                v.ihand = polylineIndex_;
                target_->lwpEles.push_back(v);
            }
            vertices_.clear();
            inPolyline_ = true;
            break;
        case Obj::Text:
            // A text without characters is not kept.
            if (!text_.str.empty()) {
                text_.color = ResolveColor(text_.color, text_.layer);
                target_->texts.push_back(std::move(text_));
            }
            break;
        case Obj::Insert:
            insert_.color = ResolveColor(insert_.color, insert_.layer);
            out_.inserts.push_back(std::move(insert_));
            break;
        case Obj::Face:
            face_.color = ResolveColor(face_.color, face_.layer);
            out_.faces.push_back(std::move(face_));
            break;
        case Obj::Ellipse:
            ellipse_.color = ResolveColor(ellipse_.color, ellipse_.layer);
            target_->ellipses.push_back(std::move(ellipse_));
            break;
        case Obj::Point:
            // section_ is still the section the point stood in, because FinishObject runs before
            // StartObject changes it. Points of the drawing are both counted here and stored
            // below.
            if (section_ == Section::Entities) ++out_.otherEntities[{point_.layer, "POINT"}];
            out_.points.push_back(std::move(point_));
            break;
        case Obj::Other:
            ++out_.otherEntities[other_];
            break;
        case Obj::Skip:
        case Obj::Section:
            break;
    }
    // Makes a second call harmless: after EOF, Take has already finished the last object, and the
    // call in Run then finds nothing to store.
    obj_ = Obj::Skip;
}

// Sets the x, y or z of p from a group 10..39 style code whose last digit picks the point.
bool SetCoordinate(TAcadPoint& p, int axis, std::string_view value) {
    // Callers get the axis from the group code by code / 10 - 1, so 10, 20 and 30 give 0, 1 and 2,
    // and so do 11, 21 and 31, as the division drops the last digit.
    double v = 0;
    if (!ParseDouble(value, v)) return false;
    if (axis == 0)
        p.x = v;
    else if (axis == 1)
        p.y = v;
    else
        p.z = v;
    return true;
}

bool SetNormal(TAcadPoint& n, int code, std::string_view value) {
    // 210, 220 and 230 give the axes 0, 1 and 2.
    return SetCoordinate(n, (code - 210) / 10, value);
}

// Handles the groups that entity records share. The return value tells whether the number was
// good, while handled tells whether the group was taken at all; the caller goes on to its own
// codes when handled is false.
bool DxfParser::CommonEntityGroup(int code, std::string_view value, std::string& layer, std::string* ltype,
                                  std::int16_t& color, bool& handled) {
    handled = true;
    switch (code) {
        case 8:
            layer = Decode(value);
            return true;
        case 6:
            // A record without a linetype field passes null, and group 6 is then reported as not
            // handled.
            if (!ltype) break;
            *ltype = DecodeUpper(value);
            return true;
        case 62:
            return ParseSmall(value, color);
        default:
            break;
    }
    handled = false;
    return true;
}

// A header variable is a group 9 with its name, followed by its value in one or more groups. The
// code is checked together with the name, and variables not listed here are passed over.
bool DxfParser::HeaderGroup(int code, std::string_view value) {
    if (code == 9) {
        headerVar_ = Trim(value);
    } else if (code == 1 && headerVar_ == "$ACADVER") {
        version_ = ToValidUtf8(Trim(value));
        // Version names of this form have the same length, so comparing them as text orders them
        // by number: AC1018 comes before AC1021, and AC1032 after it.
        utf8_ = version_ >= kFirstUtf8Version;
    } else if (code == 3 && headerVar_ == "$DWGCODEPAGE") {
        codePage_ = DxfCodePage(value);
    } else if (code == 70 && headerVar_ == "$INSUNITS") {
        // A value that is not a 16-bit integer ends the whole reading here, just as a bad number
        // in an entity does.
        return ParseSmall(value, out_.insunits);
    }
    return true;
}

// The section name and the header variables come first, because they are groups without a record.
// After that obj_ alone selects the handler.
bool DxfParser::Group(int code, std::string_view value) {
    if (obj_ == Obj::Section) return SectionGroup(code, value);
    // obj_ is Skip here because SectionGroup sets it once the section has been named.
    if (section_ == Section::Header && obj_ == Obj::Skip) return HeaderGroup(code, value);

    switch (obj_) {
        case Obj::Skip:
        case Obj::Section:
            return true;
        case Obj::Layer:
            return LayerGroup(code, value);
        case Obj::View:
            return ViewGroup(code, value);
        case Obj::Block:
            return BlockGroup(code, value);
        case Obj::Line:
            return LineGroup(code, value);
        case Obj::Circle:
            return CircleGroup(code, value);
        case Obj::Arc:
            return ArcGroup(code, value);
        case Obj::LwPolyline:
            return LwPolylineGroup(code, value);
        case Obj::Polyline:
            return PolylineGroup(code, value);
        case Obj::Vertex:
            break;  // a VERTEX holds nothing but vertex groups
        case Obj::Text:
            return TextGroup(code, value);
        case Obj::Insert:
            return InsertGroup(code, value);
        case Obj::Face:
            return FaceGroup(code, value);
        case Obj::Ellipse:
            return EllipseGroup(code, value);
        case Obj::Point:
            return PointGroup(code, value);
        case Obj::Other:
            if (code == 8) other_.first = Decode(value);
            return true;
    }
    return VertexGroup(code, value);
}

bool DxfParser::SectionGroup(int code, std::string_view value) {
    if (code == 2) {
        const std::string_view n = value;
        section_ = n == "HEADER"     ? Section::Header
                   : n == "TABLES"   ? Section::Tables
                   : n == "BLOCKS"   ? Section::Blocks
                   : n == "ENTITIES" ? Section::Entities
                                     : Section::Other;
        // Leaving the Section state means that just the first group 2 names the section; later
        // groups can no longer change it.
        obj_ = Obj::Skip;
    }
    return true;
}

bool DxfParser::LayerGroup(int code, std::string_view value) {
    switch (code) {
        case 2:
            layer_.Name = Decode(value);
            return true;
        case 6:
            layer_.ltype = DecodeUpper(value);
            return true;
        case 62:
            // Kept as read, so a negative colour number passes through with its sign.
            return ParseSmall(value, layer_.color);
        case 70:
            return ParseSmall(value, layer_.code70);
        default:
            return true;
    }
}

bool DxfParser::ViewGroup(int code, std::string_view value) {
    switch (code) {
        case 2:
            view_.name = Decode(value);
            return true;
        case 10:
        case 20:
            // Just x and y are read for a view's centre.
            return SetCoordinate(view_.center, code / 10 - 1, value);
        case 40:
            return ParseDouble(value, view_.height);
        case 41:
            return ParseDouble(value, view_.width);
        case 70:
            return ParseSmall(value, view_.code70);
        default:
            return true;
    }
}

bool DxfParser::BlockGroup(int code, std::string_view value) {
    switch (code) {
        case 2:
            block_.name = Decode(value);
            return true;
        case 6:
            block_.ltype = DecodeUpper(value);
            return true;
        case 8:
            block_.layer = Decode(value);
            return true;
        case 10:
        case 20:
        case 30:
            return SetCoordinate(block_.base, code / 10 - 1, value);
        default:
            return true;
    }
}

// The entity handlers share this pattern: the common groups first, then the entity's own. Codes
// that no one takes return true, so unknown groups are passed over, and false is left for a number
// that does not parse.
bool DxfParser::LineGroup(int code, std::string_view value) {
    bool handled = false;
    const bool ok = CommonEntityGroup(code, value, line_.layer, &line_.ltype, line_.color, handled);
    if (handled) return ok;
    switch (code) {
        case 10:
        case 20:
        case 30:
            return SetCoordinate(line_.st, code / 10 - 1, value);
        case 11:
        case 21:
        case 31:
            return SetCoordinate(line_.ed, code / 10 - 1, value);
        case 67:
            return ParseSmall(value, line_.code67);
        case 39:
            return ParseDouble(value, line_.atsumi);
        case 210:
        case 220:
        case 230:
            return SetNormal(line_.code210, code, value);
        default:
            return true;
    }
}

// Fills arc_, which serves both kinds; ArcGroup passes on to it whatever is not an angle.
bool DxfParser::CircleGroup(int code, std::string_view value) {
    bool handled = false;
    const bool ok = CommonEntityGroup(code, value, arc_.layer, &arc_.ltype, arc_.color, handled);
    if (handled) return ok;
    switch (code) {
        case 10:
        case 20:
        case 30:
            return SetCoordinate(arc_.center, code / 10 - 1, value);
        case 39:
            return ParseDouble(value, arc_.atsumi);
        case 40:
            return ParseDouble(value, arc_.hankei);
        case 67:
            return ParseSmall(value, arc_.code67);
        case 210:
        case 220:
        case 230:
            return SetNormal(arc_.code210, code, value);
        default:
            return true;
    }
}

bool DxfParser::ArcGroup(int code, std::string_view value) {
    // An arc is a circle with start and end angles.
    if (code == 50) return ParseDouble(value, arc_.st);
    if (code == 51) return ParseDouble(value, arc_.ed);
    return CircleGroup(code, value);
}

// Tries the shared entity groups, then those of the polyline record. handled is false when neither
// takes the code, which leaves the callers free to treat points in their own way.
bool DxfParser::PolylineRecordGroup(int code, std::string_view value, bool& handled) {
    const bool ok = CommonEntityGroup(code, value, lwp_.layer, &lwp_.ltype, lwp_.color, handled);
    if (handled) return ok;
    // CommonEntityGroup left the flag false, so it is set again for the cases below, and cleared
    // at the end when none of them matches.
    handled = true;
    switch (code) {
        case 38:
            return ParseDouble(value, lwp_.Koudo);
        case 39:
            return ParseDouble(value, lwp_.atsumi);
        case 67:
            return ParseSmall(value, lwp_.code67);
        case 70:
            return ParseSmall(value, lwp_.code70);
        case 71:
            return ParseSmall(value, lwp_.code71);
        case 72:
            return ParseSmall(value, lwp_.code72);
        case 73:
            return ParseSmall(value, lwp_.code73);
        case 74:
            return ParseSmall(value, lwp_.code74);
        case 210:
        case 220:
        case 230:
            return SetNormal(lwp_.code210, code, value);
        default:
            break;
    }
    handled = false;
    return true;
}

// What the record does not take goes to the vertices, so points and bulges are read in file order
// from the same object.
bool DxfParser::LwPolylineGroup(int code, std::string_view value) {
    bool handled = false;
    const bool ok = PolylineRecordGroup(code, value, handled);
    if (handled) return ok;
    return VertexGroup(code, value);
}

// Unlike an LWPOLYLINE, this record makes no vertices from its own groups; they come later as
// VERTEX objects.
bool DxfParser::PolylineGroup(int code, std::string_view value) {
    bool handled = false;
    const bool ok = PolylineRecordGroup(code, value, handled);
    if (handled) return ok;
    // A POLYLINE keeps its elevation as the z of its (otherwise empty) group 10 point.
    return code == 30 ? ParseDouble(value, lwp_.Koudo) : true;
}

bool DxfParser::VertexGroup(int code, std::string_view value) {
    // Each group 10 starts a new vertex.
    switch (code) {
        case 10: {
            TLwpEle v;
            // A bad x stops the reading before the vertex is added, so no vertex with a half-read
            // point gets into the list.
            if (!SetCoordinate(v.code10, 0, value)) return false;
            vertices_.push_back(v);
            return true;
        }
        case 20:
        case 30:
            // A y or z before the first group 10 has no vertex to go to and is ignored. Otherwise
            // it belongs to the vertex added last, as does group 42: the sequence 10, 20, 42, 10,
            // 20 gives two vertices, with the 42 on the first.
            if (vertices_.empty()) return true;
            return SetCoordinate(vertices_.back().code10, code / 10 - 1, value);
        case 42:
            if (vertices_.empty()) return true;
            return ParseDouble(value, vertices_.back().code42);
        default:
            return true;
    }
}

bool DxfParser::TextGroup(int code, std::string_view value) {
    bool handled = false;
    // The text record keeps no linetype, so null is passed and group 6 is ignored in the end.
    const bool ok = CommonEntityGroup(code, value, text_.layer, nullptr, text_.color, handled);
    if (handled) return ok;
    switch (code) {
        case 1:
        case 3:
            // Parts are kept in file order (MTEXT sends its leading parts in group 3).
            text_.str += Decode(value);
            return true;
        case 10:
        case 20:
        case 30:
            return SetCoordinate(text_.pt10, code / 10 - 1, value);
        case 11:
        case 21:
        case 31:
            return SetCoordinate(text_.pt11, code / 10 - 1, value);
        case 40:
            return ParseDouble(value, text_.code40);
        case 41:
            return ParseDouble(value, text_.code41);
        case 44:
            return ParseDouble(value, text_.code44);
        case 50:
            return ParseDouble(value, text_.code50);
        case 67:
            return ParseSmall(value, text_.code67);
        case 70:
            return ParseSmall(value, text_.code70);
        case 71:
            return ParseSmall(value, text_.code71);
        case 72:
            return ParseSmall(value, text_.code72);
        case 73:
        case 74:
            // Both codes go to the same field, and the later one in the file wins. ATTRIB keeps
            // its vertical alignment in 74, where TEXT uses 73.
            return ParseSmall(value, text_.code73);
        default:
            return true;
    }
}

bool DxfParser::InsertGroup(int code, std::string_view value) {
    bool handled = false;
    const bool ok = CommonEntityGroup(code, value, insert_.layer, &insert_.ltype, insert_.color, handled);
    if (handled) return ok;
    switch (code) {
        case 2:
            insert_.name = Decode(value);
            return true;
        case 10:
        case 20:
        case 30:
            return SetCoordinate(insert_.base, code / 10 - 1, value);
        case 41:
        case 42:
        case 43:
            // 41, 42 and 43 are the x, y and z scales, so here the axis comes from the last digit
            // and not from the tens.
            return SetCoordinate(insert_.scale, code - 41, value);
        case 50:
            return ParseDouble(value, insert_.rotate);
        case 66:
            return ParseSmall(value, insert_.code66);
        case 67:
            return ParseSmall(value, insert_.code67);
        default:
            return true;
    }
}

bool DxfParser::FaceGroup(int code, std::string_view value) {
    bool handled = false;
    const bool ok = CommonEntityGroup(code, value, face_.layer, &face_.ltype, face_.color, handled);
    if (handled) return ok;
    // The last digit picks the corner and the tens pick the axis: 23 is the y of pt[3]. The test
    // on the last digit keeps codes such as 14 or 29 from indexing beyond the four corners.
    if (code >= 10 && code <= 33 && code % 10 <= 3) {
        // The count becomes 4 just when a fourth corner is present; without group 13 it keeps the
        // record's initial value.
        if (code == 13) face_.count = 4;
        return SetCoordinate(face_.pt[code % 10], code / 10 - 1, value);
    }
    if (code == 67) return ParseSmall(value, face_.code67);
    if (code == 70) return ParseSmall(value, face_.code70);
    return true;
}

bool DxfParser::EllipseGroup(int code, std::string_view value) {
    bool handled = false;
    const bool ok = CommonEntityGroup(code, value, ellipse_.layer, &ellipse_.ltype, ellipse_.color, handled);
    if (handled) return ok;
    switch (code) {
        case 10:
        case 20:
        case 30:
            return SetCoordinate(ellipse_.center, code / 10 - 1, value);
        case 11:
        case 21:
        case 31:
            return SetCoordinate(ellipse_.endpoint, code / 10 - 1, value);
        case 40:
            return ParseDouble(value, ellipse_.henpei);
        case 41:
            return ParseDouble(value, ellipse_.kaisi);
        case 42:
            return ParseDouble(value, ellipse_.owari);
        case 67:
            return ParseSmall(value, ellipse_.code67);
        case 210:
        case 220:
        case 230:
            return SetNormal(ellipse_.code210, code, value);
        default:
            return true;
    }
}

// Reads the layer and the position alone. Colour and linetype of a point are not kept, so the
// shared handler is not used.
bool DxfParser::PointGroup(int code, std::string_view value) {
    switch (code) {
        case 8:
            point_.layer = Decode(value);
            return true;
        case 10:
        case 20:
        case 30:
            return SetCoordinate(point_.pt, code / 10 - 1, value);
        default:
            return true;
    }
}

// False has two meanings: with bad unset the drawing ended at EOF, with bad set a value was
// refused. Callers must look at bad to tell them apart.
bool DxfParser::Take(int code, std::string_view value, bool& bad) {
    bad = false;
    // Groups are recorded before they are interpreted, so the list also holds the closing EOF and
    // a group that is then refused.
    if (out_.keepGroups) out_.groups.push_back(DxfGroup{code, std::string(value)});
    if (code == 0) {
        // The old object must be stored before EOF is checked, or the last one in the file would
        // be lost.
        FinishObject();
        if (value == "EOF") return false;
        StartObject(value);
    } else if (!Group(code, value)) {
        bad = true;
        return false;
    }
    Progress();
    return true;
}

// Reads lines in pairs, a code and then its value. The data may end without an EOF group: that
// counts as cut short inside a section, but leaves the status alone between sections.
void DxfParser::RunAscii(DxfReadResult& result) {
    std::string_view codeText, value;
    while (true) {
        const std::size_t before = pos_;
        if (!NextLine(codeText)) {
            if (inSection_) result.status = DxfReadStatus::kTruncated;
            break;
        }
        // Saved now because reading the value moves lineNo_ on, and an error names both lines.
        const long long codeLine = lineNo_;
        if (Trim(codeText).empty() && RestIsBlank()) {
            // Blank lines at the very end.
            pos_ = before;
            if (inSection_) result.status = DxfReadStatus::kTruncated;
            break;
        }
        if (!NextLine(value)) {
            // A code without its value line is an incomplete group, so this counts as cut short
            // outside a section as well.
            result.status = DxfReadStatus::kTruncated;
            break;
        }
        long code = 0;
        // long is wider than int on some platforms, so the range is checked before the cast below;
        // a code out of range is treated as unreadable.
        const bool codeRead = ParseInt(codeText, code) && code >= std::numeric_limits<int>::min() &&
                              code <= std::numeric_limits<int>::max();
        // Set beforehand for the case where the code cannot be read and Take is not called;
        // otherwise Take sets it itself.
        bool bad = !codeRead;
        if (codeRead && Take(static_cast<int>(code), value, bad)) continue;
        // Reaching this point with bad unset means that Take met EOF, and the status stays as it
        // was.
        if (bad) {
            result.status = DxfReadStatus::kBadValue;
            result.badCodeLine = codeLine;
            result.badValueLine = lineNo_;
            result.badCode = ErrorValue(Trim(codeText));
            result.badText = ErrorValue(value);
            result.codeUnreadable = !codeRead;
        }
        break;
    }
}

// Binary DXF: after the sentinel, each group is its code (one byte in R12 files, where 255 escapes
// to a 16-bit code, two bytes little-endian from R13 on) and its value in the type the code range
// gives: NUL-terminated strings, 8-byte doubles, 16-, 32- and 64-bit integers, 1-byte booleans, and
// binary chunks of one length byte.
enum class BinaryType { String, Double, Int16, Int32, Int64, Bool, Chunk };

// The file does not store the type of a value, so its length follows from the code alone. A wrong
// range here would shift the start of the groups that follow. Codes outside the ranges are
// strings.
BinaryType BinaryTypeOf(int code) {
    if ((code >= 310 && code <= 319) || code == 1004) return BinaryType::Chunk;
    if ((code >= 10 && code <= 59) || (code >= 110 && code <= 149) || (code >= 210 && code <= 239) ||
        (code >= 460 && code <= 469) || (code >= 1010 && code <= 1059))
        return BinaryType::Double;
    if ((code >= 60 && code <= 79) || (code >= 170 && code <= 179) || (code >= 270 && code <= 289) ||
        (code >= 370 && code <= 389) || (code >= 400 && code <= 409) || (code >= 1060 && code <= 1070))
        return BinaryType::Int16;
    if ((code >= 90 && code <= 99) || (code >= 420 && code <= 459) || code == 1071) return BinaryType::Int32;
    if (code >= 160 && code <= 169) return BinaryType::Int64;
    if (code >= 290 && code <= 299) return BinaryType::Bool;
    return BinaryType::String;
}

// A little-endian integer of n bytes at p.
std::uint64_t LittleEndian(const char* p, int n) {
    std::uint64_t v = 0;
    // Starts with the highest byte, so the bytes 34 12 give 0x1234 whatever the byte order of the
    // machine. The cast keeps bytes above 0x7F from spreading their sign over the result.
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

bool DxfParser::BinaryCode(bool wideCodes, int& code) {
    const std::size_t need = wideCodes ? 2 : 1;
    // pos_ never passes the end of the data, so the subtraction cannot wrap.
    if (data_.size() - pos_ < need) return false;
    code = static_cast<int>(LittleEndian(data_.data() + pos_, static_cast<int>(need)));
    pos_ += need;
    // In the one-byte form 255 says that the real code follows in two bytes: FF 2F 04 is 0x042F,
    // which is 1071.
    if (!wideCodes && code == 255) {
        if (data_.size() - pos_ < 2) return false;
        code = static_cast<std::int16_t>(LittleEndian(data_.data() + pos_, 2));
        pos_ += 2;
    }
    return true;
}

// Turns each value into text so that binary and ASCII files share the same handlers. value points
// either into data_ or into buffer, so it is good until the next call with that buffer.
bool DxfParser::BinaryValue(int code, std::string& buffer, std::string_view& value) {
    const std::size_t left = data_.size() - pos_;
    const char* p = data_.data() + pos_;
    auto number = [&](auto v) {
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, v).ptr;
        buffer.assign(text, end);
        value = buffer;
    };
    switch (BinaryTypeOf(code)) {
        case BinaryType::String: {
            const std::size_t nul = data_.find('\0', pos_);
            if (nul == std::string_view::npos) return false;
            // The string is used in place, without a copy, and the position moves past its NUL.
            value = data_.substr(pos_, nul - pos_);
            pos_ = nul + 1;
            return true;
        }
        case BinaryType::Chunk: {
            // The first byte gives the length of the chunk. It is compared with what is left after
            // that byte, so the loop below stays inside the data.
            if (left < 1 || left - 1 < static_cast<unsigned char>(p[0])) return false;
            const std::size_t length = static_cast<unsigned char>(p[0]);
            static const char kHex[] = "0123456789ABCDEF";
            buffer.clear();
            for (std::size_t i = 1; i <= length; ++i) {
                // Each byte becomes two upper-case digits, the form such data has in an ASCII
                // file: 1F gives "1F".
                buffer += kHex[static_cast<unsigned char>(p[i]) >> 4];
                buffer += kHex[static_cast<unsigned char>(p[i]) & 0xF];
            }
            value = buffer;
            pos_ += 1 + length;
            return true;
        }
        case BinaryType::Double: {
            if (left < 8) return false;
            const std::uint64_t bits = LittleEndian(p, 8);
            double v;
            // The bytes were put together as an integer first, so copying the bits gives the right
            // double on a machine of either byte order.
            std::memcpy(&v, &bits, sizeof v);
            // The shortest text that reads back as the same double; NaN and infinities read as "nan"
            // and "inf", which the groups refuse as they refuse them in an ASCII file.
            number(v);
            pos_ += 8;
            return true;
        }
        case BinaryType::Int16:
            if (left < 2) return false;
            // The cast to a signed type brings back negative values: FF FF becomes "-1", not
            // "65535".
            number(static_cast<std::int16_t>(LittleEndian(p, 2)));
            pos_ += 2;
            return true;
        case BinaryType::Int32:
            if (left < 4) return false;
            number(static_cast<std::int32_t>(LittleEndian(p, 4)));
            pos_ += 4;
            return true;
        case BinaryType::Int64:
            if (left < 8) return false;
            number(static_cast<std::int64_t>(LittleEndian(p, 8)));
            pos_ += 8;
            return true;
        case BinaryType::Bool:
            if (left < 1) return false;
            number(static_cast<int>(static_cast<unsigned char>(p[0])));
            pos_ += 1;
            return true;
    }
    return false;
}

void DxfParser::RunBinary(DxfReadResult& result) {
    result.binary = true;
    pos_ = kBinarySentinel.size();
    // The first group is 0 SECTION: its code takes one byte in R12 files and two from R13 on.
    const std::string_view first = data_.substr(pos_, 3);
    bool wideCodes;
    // The code 0 of the first group is followed by the S of SECTION, so counting the zero bytes
    // before it tells the width: 00 00 53 is the two-byte form, 00 53 the one-byte form.
    if (first.size() == 3 && first[0] == 0 && first[1] == 0 && first[2] == 'S') {
        wideCodes = true;
    } else if (first.size() >= 2 && first[0] == 0 && first[1] == 'S') {
        wideCodes = false;
    } else {
        result.status = DxfReadStatus::kBinary;
        return;
    }
    std::string buffer;
    while (true) {
        // BinaryCode and BinaryValue may move pos_ before they fail, so the start of the group is
        // kept for the error message.
        const std::size_t groupStart = pos_;
        if (pos_ >= data_.size()) {
            // The data ended between two groups, so cutInGroup is not set, unlike the case below
            // where a group itself is incomplete.
            if (inSection_) {
                result.status = DxfReadStatus::kTruncated;
                result.truncatedAt = static_cast<long long>(pos_);
            }
            break;
        }
        int code = 0;
        std::string_view value;
        const bool whole = BinaryCode(wideCodes, code);
        const std::size_t valueStart = pos_;
        if (!whole || !BinaryValue(code, buffer, value)) {
            result.status = DxfReadStatus::kTruncated;
            result.truncatedAt = static_cast<long long>(groupStart);
            result.cutInGroup = true;
            break;
        }
        bool bad = false;
        if (Take(code, value, bad)) continue;
        if (bad) {
            result.status = DxfReadStatus::kBadValue;
            // For a binary file the two line fields hold byte offsets, of the group and of its
            // value. PlainText checks the binary flag to word them accordingly.
            result.badCodeLine = static_cast<long long>(groupStart);
            result.badValueLine = static_cast<long long>(valueStart);
            result.badCode = std::to_string(code);
            result.badText = ErrorValue(value);
        }
        break;
    }
}

DxfReadResult DxfParser::Run() {
    DxfReadResult result;
    if (data_.substr(0, kUtf8Bom.size()) == kUtf8Bom) pos_ = kUtf8Bom.size();
    if (progress_) {
        // Assumes about 65 groups in each KiB and divides them into 50 steps. For 1 MiB that is
        // 66560 groups, so 1331 + 1 = 1332 between steps. The + 1 keeps the divisor from being
        // zero for small files.
        progressEvery_ = static_cast<long long>(data_.size()) * 65 / 1024 / 50 + 1;
        progress_->BeginPhase("reading", 50);
    }
    if (data_.empty())
        result.status = DxfReadStatus::kEmpty;
    else if (data_.substr(0, kBinarySentinel.size()) == kBinarySentinel)
        RunBinary(result);
    else
        RunAscii(result);
    // A text without a single section is not a drawing, whatever else went wrong in it.
    if (!sawSection_ &&
        (result.status == DxfReadStatus::kComplete || result.status == DxfReadStatus::kTruncated))
        result.status = DxfReadStatus::kNotDxf;
    // Stores an object still open when the data ended without EOF. After a failed reading it is
    // left out, since its groups may be incomplete.
    if (result.Complete()) FinishObject();
    // Gives the drawing at least one layer, even after a failed reading, so later code can count
    // on the list not being empty.
    if (out_.layers.empty()) {
        TLayer zero;
        zero.Name = "0";
        out_.layers.push_back(std::move(zero));
    }
    if (progress_) progress_->SetPosition(0);
    // Set after failures as well, so a message can name the version if the header got that far.
    result.version = version_;
    return result;
}

}  // namespace

std::string DxfReadResult::ErrorText() const {
    switch (status) {
        case DxfReadStatus::kComplete:
            return {};
        case DxfReadStatus::kBadValue:
            return std::to_string(badCodeLine) + ":" + badCode + "/" + std::to_string(badValueLine) + ":" +
                   badText;
        case DxfReadStatus::kTruncated:
            return "truncated";
        case DxfReadStatus::kEmpty:
            return "empty";
        case DxfReadStatus::kBinary:
            return "binary";
        case DxfReadStatus::kMissing:
            return "missing";
        case DxfReadStatus::kNotDxf:
            return "not dxf";
        case DxfReadStatus::kBusy:
        default:
            return "busy";
    }
}

namespace {
// A text of the file as a message may repeat it: control characters become '?'.
std::string Printable(std::string text) {
    // The cast to unsigned leaves bytes from 0x80 up alone, so UTF-8 text survives, while tabs and
    // line ends become '?' and the message stays on one line.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}
}  // namespace

std::string DxfReadResult::Report() const {
    // Just a refused value has positions to report; for other states the text is empty, which does
    // not mean that the reading succeeded.
    if (status != DxfReadStatus::kBadValue) return {};
    return std::to_string(badCodeLine) + " : " + badCode + " / " + std::to_string(badValueLine) + " : " +
           badText;
}

std::string DxfReadResult::PlainText() const {
    switch (status) {
        case DxfReadStatus::kComplete:
            return {};
        case DxfReadStatus::kBadValue:
            // The binary form is tested first because its numbers are byte offsets and would be
            // misleading as line numbers.
            if (binary)
                return "byte " + std::to_string(badValueLine) + ": group code " + badCode +
                       " does not take the value '" + Printable(badText) + "'";
            // When the code itself is unreadable, its own line is named, not that of the value.
            if (codeUnreadable)
                return "line " + std::to_string(badCodeLine) + ": '" + Printable(badCode) +
                       "' is not a group code (this is not an ASCII DXF file, or it is damaged)";
            return "line " + std::to_string(badValueLine) + ": group code " + Printable(badCode) +
                   " does not take the value '" + Printable(badText) + "'";
        case DxfReadStatus::kTruncated:
            // Tells an incomplete group from data that ends between groups; truncatedAt is the
            // start of the group in the first case and the end of the data in the second.
            if (binary && cutInGroup)
                return "the binary file is cut short: the group at byte " + std::to_string(truncatedAt) +
                       " is incomplete";
            if (binary)
                return "the binary file ends at byte " + std::to_string(truncatedAt) +
                       " in the middle of a section (it is cut short)";
            return "the file ends in the middle of a section (it is cut short)";
        case DxfReadStatus::kEmpty:
            return "the file is empty";
        case DxfReadStatus::kBinary:
            return "the binary DXF file does not begin with a section (it is damaged)";
        case DxfReadStatus::kMissing:
            return "the file does not exist";
        case DxfReadStatus::kNotDxf:
            return "this is not a DXF file: no section was found in it";
        case DxfReadStatus::kBusy:
        default:
            return "the file cannot be opened";
    }
}

DxfReadResult ReadDxfBuffer(std::string_view data, DxfDrawing& out, RunControl* progress, bool keepGroups) {
    // Starts from an empty drawing, so nothing from an earlier reading remains. After a failure
    // out holds the records finished up to that point, and the caller has to check the status.
    out = DxfDrawing{};
    out.keepGroups = keepGroups;
    DxfParser parser(data, out, progress);
    return parser.Run();
}

DxfReadResult ReadDxfFile(const std::string& fileName, DxfDrawing& out, RunControl* progress,
                          bool keepGroups) {
    // Cleared before the file is looked at, so that a missing or unreadable file also leaves an
    // empty drawing.
    out = DxfDrawing{};
    DxfReadResult result;
    std::error_code ec;
    if (!std::filesystem::exists(fileName, ec)) {
        result.status = DxfReadStatus::kMissing;
        return result;
    }
    std::string data;
    {
        // The pointer closes the file on each way out of this block, and before the parsing
        // starts, so the file is not held open during a long load.
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(fileName.c_str(), "rb"),
                                                                &std::fclose);
        // On some systems a directory can be opened for reading and fails just later, so it is
        // ruled out here.
        if (!f || std::filesystem::is_directory(fileName, ec)) {
            result.status = DxfReadStatus::kBusy;
            return result;
        }
        char buffer[1 << 16];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) data.append(buffer, n);
        // fread returns 0 both at the end of the file and on an error. Without this check a file
        // that failed halfway would be parsed as if it were whole.
        if (std::ferror(f.get())) {
            result.status = DxfReadStatus::kBusy;
            return result;
        }
    }
    return ReadDxfBuffer(data, out, progress, keepGroups);
}

// Does for a finished drawing what ResolveColor does during the reading, but searches the list
// from the front. A missing layer is added, so the call can change the drawing and invalidate
// references into its layers.
std::int16_t LayerColor(DxfDrawing& drawing, const std::string& name) {
    for (const TLayer& l : drawing.layers)
        if (l.Name == name) return l.color;
    TLayer added;
    added.Name = name;
    drawing.layers.push_back(std::move(added));
    return kColorWhite;
}

}  // namespace umbrant
