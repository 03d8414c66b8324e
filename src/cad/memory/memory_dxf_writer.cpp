// DXF output of the built-in drawing: the sections, tables and objects that CAD software expects
// of an R2000-or-later file, and every entity kind of the host.
#include "cad/memory/memory_dxf_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <set>

#include "base/text_utils.h"
#include "cad/memory/memory_document.h"
#include "cad/memory/memory_entities.h"
#include "cad/memory/memory_geometry.h"
#include "cad/memory/memory_tables.h"
#include "dxf/dxf_out.h"
#include "dxf/text_encoding.h"

namespace umbrant {

namespace {

constexpr double kDegreesPerRadian = 180 / std::numbers::pi;

// The comparison is exact, so a normal that differs from 0,0,1 by rounding alone is still written
// out. That costs one more group and loses nothing, whereas a tolerance would flatten slightly
// tilted entities.
bool IsZAxis(const CadPoint& n) {
    return n.x == 0 && n.y == 0 && n.z == 1;
}

// Handles of the objects the writer adds around the drawing's own entities.
struct Handles {
    // Run draws these handles before it writes anything, because tables, layouts and dictionaries
    // name each other across sections.
    std::string vportTable, ltypeTable, layerTable, styleTable, viewTable, ucsTable, appidTable,
        dimstyleTable, blockRecordTable;
    std::string rootDictionary, groupDictionary, layoutDictionary, modelLayout, paperLayout;
    // Objects takes entry 0 as the model space record and entry 1 as the paper space record, so
    // the document has to keep these blocks first and in this order.
    std::vector<std::string> blockRecords;  // per block of the document, same order
};

// Declared ahead because Splice takes it by reference, while its definition stands further down
// beside the code that fills it.
struct SourceLayout;

// Writes the document as DXF text through out_, which gathers the groups and hands out new
// handles. Run makes a whole file; Splice makes the additions alone and weaves them between the
// groups of the loaded file; Fingerprint writes the loaded part just to hash it. All three share
// the record and entity methods, so a change to one of those shows in every kind of output and in
// the hash. An instance serves one such job, since the handle counter and the R12 switches carry
// over.
class Writer {
  public:
    // New handles count up from the document's seed, while entities keep the handles they have in
    // the document.
    Writer(MemoryDocument& doc, bool utf8)
        : doc_(doc), out_(utf8, doc.HandleSeed()), mmPerUnit_(doc.DrawingUnits().mmPerUnit) {}
    // Entities get fresh handles from firstHandle on instead of their own (for writing into a file
    // that holds other handles).
    Writer(MemoryDocument& doc, DxfOut::Text text, std::uint64_t firstHandle, bool freshHandles)
        : doc_(doc),
          out_(text, firstHandle),
          mmPerUnit_(doc.DrawingUnits().mmPerUnit),
          freshHandles_(freshHandles) {}

    std::string Run(const std::string& version);
    // The loaded drawing's own groups with what was added since spliced in; nullopt when that
    // cannot be done (see WriteDxfOverSource).
    std::optional<std::string> Splice(const DxfSource& source, const SourceLayout& l);
    // A hash of what was loaded, as it stands now.
    std::size_t Fingerprint(const DxfSource& source);
    // Why the last Splice gave nullopt.
    const std::string& Refusal() const { return refusal_; }

  private:
    void Tables();
    void TableHead(const char* name, const std::string& handle, std::size_t count);
    void TableRecord(const char* type, int handleCode, const std::string& handle, const std::string& owner,
                     const char* subclass);
    void Blocks();
    void BlockDefinition(const MemoryBlock& block, const std::string& record);
    void LayerRecord(const MemoryLayer& layer, const std::string& table);
    void LinetypeRecord(const MemoryLinetype& linetype, const std::string& table);
    void Entities();
    void Objects();
    void Layout(const std::string& handle, const char* name, int tab, const std::string& blockRecord,
                bool model);

    void Entity(const CadEntity& entity, const std::string& owner, bool paper);
    void Common(const char* dxfName, const CadEntity& entity, const std::string& owner, bool paper);
    void Extrusion(const CadPoint& normal);
    void Polyline(const CadEntity& entity, const MemEntityCore& core, const std::string& owner, bool paper);
    template <class PlanarPolyline>
    void PlanarHead(const PlanarPolyline& e, std::vector<CadPoint>& vertices, std::vector<double>& bulges);
    std::string LinetypeName(const std::string& name) const;

    // A length or a position of the document (millimetres) in the drawing's own unit.
    double U(double mm) const { return mm / mmPerUnit_; }
    // Meant for positions and for length vectors such as an ellipse's major axis. Normals, block
    // scales, bulges and ratios have no unit and must not pass through it. In a drawing in inches
    // (25.4 mm per unit), 50.8 mm comes out as 2.
    CadPoint U(const CadPoint& p) const { return {U(p.x), U(p.y), U(p.z)}; }

    MemoryDocument& doc_;
    DxfOut out_;
    Handles h_;
    double mmPerUnit_ = 1;
    // When false, Common writes the handle the entity has in the document; when true it takes the
    // next one from out_.
    bool freshHandles_ = false;
    bool r12_ = false;           // writing into an R12 file: no LWPOLYLINE, ELLIPSE or block records
    bool noLwPolyline_ = false;  // writing into an R12 or R13 file: polylines as POLYLINE
    std::string refusal_;        // why Splice gave nullopt
    // Polyline names it as the owner of each VERTEX and of the SEQEND, so Common has to run before
    // they are written.
    std::string current_;        // the handle Common gave the entity being written
};

// Gives the spelling of the document's linetype table, so that a reference matches the record
// written for it. A name the table lacks becomes ByLayer, which keeps the file from pointing at a
// linetype it does not define.
std::string Writer::LinetypeName(const std::string& name) const {
    auto linetype = doc_.FindLinetype(name);
    return linetype ? linetype->name : "ByLayer";
}

// Builds a complete file: handles first, then the body from CLASSES to EOF, and last the header,
// which is put in front. The version has to be one that IsDxfWriterVersion accepts; WriteDxf
// checks this before the call.
std::string Writer::Run(const std::string& version) {
    h_.vportTable = out_.NewHandle();
    h_.ltypeTable = out_.NewHandle();
    h_.layerTable = out_.NewHandle();
    h_.styleTable = out_.NewHandle();
    h_.viewTable = out_.NewHandle();
    h_.ucsTable = out_.NewHandle();
    h_.appidTable = out_.NewHandle();
    h_.dimstyleTable = out_.NewHandle();
    h_.blockRecordTable = out_.NewHandle();
    h_.rootDictionary = out_.NewHandle();
    h_.groupDictionary = out_.NewHandle();
    h_.layoutDictionary = out_.NewHandle();
    h_.modelLayout = out_.NewHandle();
    h_.paperLayout = out_.NewHandle();
    // One handle per block, in document order. Tables, Blocks and Entities find a block's record
    // by the same index, so the block list must not change while the file is being written.
    for (std::size_t i = 0; i < doc_.Blocks().size(); ++i) h_.blockRecords.push_back(out_.NewHandle());

    out_.Raw(0, "SECTION");
    out_.Raw(2, "CLASSES");
    out_.Raw(0, "ENDSEC");
    Tables();
    Blocks();
    Entities();
    Objects();
    out_.Raw(0, "EOF");
    std::string body = out_.Take();

    // The header is made last because $HANDSEED must exceed every handle written.
    DxfOut head(version >= "AC1021", 0);
    head.Raw(0, "SECTION");
    head.Raw(2, "HEADER");
    head.Raw(9, "$ACADVER");
    head.Raw(1, version);
    head.Raw(9, "$ACADMAINTVER");
    head.Int(70, 6);
    head.Raw(9, "$DWGCODEPAGE");
    // Text in files from AC1021 on is UTF-8 by the format, so this code page matters to readers of
    // the older versions.
    head.Raw(3, "ANSI_932");
    head.Raw(9, "$INSBASE");
    head.Point(10, {});
    head.Raw(9, "$LIMMIN");
    head.Num(10, 0);
    head.Num(20, 0);
    head.Raw(9, "$LIMMAX");
    head.Num(10, 420);
    head.Num(20, 297);
    head.Raw(9, "$LTSCALE");
    head.Num(40, 1);
    head.Raw(9, "$TEXTSTYLE");
    head.Raw(7, "Standard");
    head.Raw(9, "$CLAYER");
    // std::get throws when the variable holds another type, so CLAYER has to be kept as a string
    // and DIMSCALE below as a double.
    head.Str(8, std::get<std::string>(doc_.GetSystemVariable("CLAYER")));
    head.Raw(9, "$CELTYPE");
    head.Raw(6, "ByLayer");
    head.Raw(9, "$DIMSCALE");
    head.Num(40, std::get<double>(doc_.GetSystemVariable("DIMSCALE")));
    head.Raw(9, "$DIMSTYLE");
    head.Raw(2, "Standard");
    head.Raw(9, "$MEASUREMENT");
    head.Int(70, 1);
    // The drawing's own unit; millimetres when it gave none.
    const int insunits = doc_.DrawingUnits().insunits;
    head.Raw(9, "$INSUNITS");
    // A negative code means the drawing named no unit and becomes 4, millimetres. Code 0 is a
    // value the file did give and stays 0. With code 1, inches, the body's lengths were already
    // divided by 25.4, so header and body have to use the same DrawingUnits.
    head.Int(70, insunits >= 0 ? insunits : 4);
    head.Raw(9, "$HANDSEED");
    // The number comes from out_, which handed out the body's handles; head has a counter of its
    // own that starts at 0 and knows nothing of them.
    head.Raw(5, DxfHandleText(out_.NextHandle()));
    head.Raw(0, "ENDSEC");
    return head.Take() + body;
}

// Opens a table; the caller writes the records and the ENDTAB. The count goes out before the
// records, so the caller has to know it beforehand, and it must match what follows.
void Writer::TableHead(const char* name, const std::string& handle, std::size_t count) {
    out_.Raw(0, "TABLE");
    out_.Raw(2, name);
    out_.Raw(5, handle);
    out_.Raw(330, "0");
    out_.Raw(100, "AcDbSymbolTable");
    out_.Int(70, static_cast<long long>(count));
}

// The head of one table record: its type, handle (group 5, or 105 for DIMSTYLE), owner table and
// subclass marker.
void Writer::TableRecord(const char* type, int handleCode, const std::string& handle,
                         const std::string& owner, const char* subclass) {
    out_.Raw(0, type);
    out_.Raw(handleCode, handle);
    out_.Raw(330, owner);
    out_.Raw(100, "AcDbSymbolTableRecord");
    out_.Raw(100, subclass);
}

// Writes the nine symbol tables. Those the document does not model get one fixed record or stay
// empty with a count of 0, since software reading R2000 files expects to find each table.
void Writer::Tables() {
    out_.Raw(0, "SECTION");
    out_.Raw(2, "TABLES");

    // The count of 1 in the head stands for the single *Active record that follows, a fixed view
    // that does not depend on what is drawn.
    TableHead("VPORT", h_.vportTable, 1);
    TableRecord("VPORT", 5, out_.NewHandle(), h_.vportTable, "AcDbViewportTableRecord");
    out_.Raw(2, "*Active");
    out_.Int(70, 0);
    out_.Num(10, 0);
    out_.Num(20, 0);
    out_.Num(11, 1);
    out_.Num(21, 1);
    out_.Num(12, 0);
    out_.Num(22, 0);
    out_.Num(13, 0);
    out_.Num(23, 0);
    out_.Num(14, 10);
    out_.Num(24, 10);
    out_.Num(15, 10);
    out_.Num(25, 10);
    out_.Point(16, {0, 0, 1});
    out_.Point(17, {0, 0, 0});
    out_.Num(40, 1000);
    out_.Num(41, 1.34);
    out_.Num(42, 50);
    out_.Num(43, 0);
    out_.Num(44, 0);
    out_.Num(50, 0);
    out_.Num(51, 0);
    out_.Int(71, 0);
    out_.Int(72, 1000);
    out_.Int(73, 1);
    out_.Int(74, 3);
    out_.Int(75, 0);
    out_.Int(76, 0);
    out_.Int(77, 0);
    out_.Int(78, 0);
    out_.Raw(0, "ENDTAB");

    const auto& linetypes = doc_.Linetypes();
    TableHead("LTYPE", h_.ltypeTable, linetypes.size());
    for (const auto& linetype : linetypes) LinetypeRecord(*linetype, h_.ltypeTable);
    out_.Raw(0, "ENDTAB");

    const auto& layers = doc_.Layers();
    TableHead("LAYER", h_.layerTable, layers.size());
    for (const auto& layer : layers) LayerRecord(*layer, h_.layerTable);
    out_.Raw(0, "ENDTAB");

    TableHead("STYLE", h_.styleTable, 1);
    // The header's $TEXTSTYLE names this record, so both places need the same spelling. The same
    // holds for the Standard record of DIMSTYLE and $DIMSTYLE.
    TableRecord("STYLE", 5, out_.NewHandle(), h_.styleTable, "AcDbTextStyleTableRecord");
    out_.Raw(2, "Standard");
    out_.Int(70, 0);
    out_.Num(40, 0);
    out_.Num(41, 1);
    out_.Num(50, 0);
    out_.Int(71, 0);
    out_.Num(42, 2.5);
    out_.Raw(3, "txt");
    out_.Raw(4, "");
    out_.Raw(0, "ENDTAB");

    TableHead("VIEW", h_.viewTable, 0);
    out_.Raw(0, "ENDTAB");
    TableHead("UCS", h_.ucsTable, 0);
    out_.Raw(0, "ENDTAB");

    TableHead("APPID", h_.appidTable, 1);
    TableRecord("APPID", 5, out_.NewHandle(), h_.appidTable, "AcDbRegAppTableRecord");
    out_.Raw(2, "ACAD");
    out_.Int(70, 0);
    out_.Raw(0, "ENDTAB");

    TableHead("DIMSTYLE", h_.dimstyleTable, 1);
    out_.Raw(100, "AcDbDimStyleTable");
    // A DIMSTYLE record carries its handle in group 105, because group 5 has another meaning there
    // in older files. ScanSource reads both codes for the same reason.
    TableRecord("DIMSTYLE", 105, out_.NewHandle(), h_.dimstyleTable, "AcDbDimStyleTableRecord");
    out_.Raw(2, "Standard");
    out_.Int(70, 0);
    out_.Raw(0, "ENDTAB");

    const auto& blocks = doc_.Blocks();
    TableHead("BLOCK_RECORD", h_.blockRecordTable, blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        TableRecord("BLOCK_RECORD", 5, h_.blockRecords[i], h_.blockRecordTable, "AcDbBlockTableRecord");
        out_.Str(2, blocks[i]->Name());
        // The link runs both ways: the record names its layout here, and Layout names the record
        // in its last group. Both sides use handles drawn in Run, so neither has to be written
        // first. Blocks other than model and paper space have no layout and get no group 340.
        if (blocks[i]->modelSpace) out_.Raw(340, h_.modelLayout);
        if (blocks[i]->paperSpace) out_.Raw(340, h_.paperLayout);
    }
    out_.Raw(0, "ENDTAB");

    out_.Raw(0, "ENDSEC");
}

void Writer::Blocks() {
    out_.Raw(0, "SECTION");
    out_.Raw(2, "BLOCKS");
    const auto& blocks = doc_.Blocks();
    for (std::size_t i = 0; i < blocks.size(); ++i) BlockDefinition(*blocks[i], h_.blockRecords[i]);
    out_.Raw(0, "ENDSEC");
}

// Serves whole files and additions alike; table is the owner's handle, and is empty where the
// target file has none.
void Writer::LinetypeRecord(const MemoryLinetype& linetype, const std::string& table) {
    TableRecord("LTYPE", 5, out_.NewHandle(), table, "AcDbLinetypeTableRecord");
    out_.Str(2, linetype.name);
    out_.Int(70, 0);
    out_.Str(3, linetype.description);
    out_.Int(72, 65);
    out_.Int(73, static_cast<long long>(linetype.pattern.size()));
    double total = 0;
    // Gaps are stored as negative lengths, so the total is the sum of absolute values: a pattern
    // of 12, -3 gives 15, not 9. A continuous line has an empty pattern and gets a total of 0 and
    // no group 49.
    for (double d : linetype.pattern) total += std::fabs(d);
    out_.Num(40, total);
    for (double d : linetype.pattern) {
        out_.Num(49, d);
        out_.Int(74, 0);
    }
}

// Fingerprint hashes this same text for the loaded layers, so a changed name, colour or linetype
// of such a layer is noticed before the source file is written back.
void Writer::LayerRecord(const MemoryLayer& layer, const std::string& table) {
    TableRecord("LAYER", 5, out_.NewHandle(), table, "AcDbLayerTableRecord");
    out_.Str(2, layer.name);
    out_.Int(70, 0);
    out_.Int(62, layer.color);
    out_.Str(6, LinetypeName(layer.linetype));
    // -3 is the default lineweight. Splice has out_ leave lineweights out for R13 and R14 files,
    // which do not know them.
    out_.Int(370, -3);
}

// Writes BLOCK, the block's entities and ENDBLK. The record's handle owns both ends and the
// entities between them. Model and paper space get an empty pair, as their contents are written by
// Entities.
void Writer::BlockDefinition(const MemoryBlock& block, const std::string& record) {
    {
        out_.Raw(0, "BLOCK");
        out_.Raw(5, out_.NewHandle());
        out_.Raw(330, record);
        out_.Raw(100, "AcDbEntity");
        if (block.paperSpace) out_.Int(67, 1);
        out_.Raw(8, "0");
        out_.Raw(100, "AcDbBlockBegin");
        out_.Str(2, block.Name());
        out_.Int(70, 0);
        out_.Point(10, U(block.origin));
        out_.Str(3, block.Name());
        out_.Raw(1, "");
        // Model and paper space entities belong to the ENTITIES section.
        if (!block.modelSpace && !block.paperSpace) {
            // The paper flag is false because entities inside a definition belong to the block and
            // to neither space.
            for (const auto& entity : block.entities) Entity(*entity, record, false);
        }
        out_.Raw(0, "ENDBLK");
        out_.Raw(5, out_.NewHandle());
        out_.Raw(330, record);
        out_.Raw(100, "AcDbEntity");
        if (block.paperSpace) out_.Int(67, 1);
        out_.Raw(8, "0");
        out_.Raw(100, "AcDbBlockEnd");
    }
}

// Writes the contents of model and paper space. The owner handle tells the spaces apart, and paper
// space entities carry group 67 as well.
void Writer::Entities() {
    out_.Raw(0, "SECTION");
    out_.Raw(2, "ENTITIES");
    const auto& blocks = doc_.Blocks();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (!blocks[i]->modelSpace && !blocks[i]->paperSpace) continue;
        for (const auto& entity : blocks[i]->entities)
            Entity(*entity, h_.blockRecords[i], blocks[i]->paperSpace);
    }
    out_.Raw(0, "ENDSEC");
}

// Writes one LAYOUT object with fixed page settings. Codes 1, 70 and 76 occur under both
// AcDbPlotSettings and AcDbLayout, and the marker before them decides what they mean, so a line
// must not be moved across the second marker. Group 330 also comes twice: first the owning
// dictionary, at the end the block record.
void Writer::Layout(const std::string& handle, const char* name, int tab, const std::string& blockRecord,
                    bool model) {
    out_.Raw(0, "LAYOUT");
    out_.Raw(5, handle);
    out_.Raw(330, h_.layoutDictionary);
    out_.Raw(100, "AcDbPlotSettings");
    out_.Raw(1, "");
    out_.Raw(2, "none_device");
    out_.Raw(4, "");
    out_.Raw(6, "");
    for (int code : {40, 41, 42, 43}) out_.Num(code, 7.5);
    out_.Num(44, 420);
    out_.Num(45, 297);
    for (int code : {46, 47, 48, 49, 140, 141}) out_.Num(code, 0);
    out_.Num(142, 1);
    out_.Num(143, 1);
    // In the plot settings, 1024 marks the layout of the model tab.
    out_.Int(70, model ? 1024 : 0);
    out_.Int(72, 1);
    out_.Int(73, 1);
    out_.Int(74, 5);
    out_.Raw(7, "");
    out_.Int(75, 16);
    out_.Int(76, 0);
    out_.Int(77, 2);
    out_.Int(78, 300);
    out_.Num(147, 1);
    out_.Num(148, 0);
    out_.Num(149, 0);
    out_.Raw(100, "AcDbLayout");
    out_.Raw(1, name);
    out_.Int(70, 1);
    out_.Int(71, tab);
    out_.Num(10, 0);
    out_.Num(20, 0);
    out_.Num(11, 420);
    out_.Num(21, 297);
    out_.Point(12, {});
    // The smallest corner lies above the largest one in the next group: an inside-out box, which
    // stands for extents that hold nothing yet.
    out_.Point(14, {1e20, 1e20, 1e20});
    out_.Point(15, {-1e20, -1e20, -1e20});
    out_.Num(146, 0);
    out_.Point(13, {});
    out_.Point(16, {1, 0, 0});
    out_.Point(17, {0, 1, 0});
    out_.Int(76, 1);
    out_.Raw(330, blockRecord);
}

// The root dictionary has to be the first object of the section, because readers start from it and
// reach the groups and layouts through its entries.
void Writer::Objects() {
    out_.Raw(0, "SECTION");
    out_.Raw(2, "OBJECTS");
    out_.Raw(0, "DICTIONARY");
    out_.Raw(5, h_.rootDictionary);
    out_.Raw(330, "0");
    out_.Raw(100, "AcDbDictionary");
    out_.Int(281, 1);
    out_.Raw(3, "ACAD_GROUP");
    out_.Raw(350, h_.groupDictionary);
    out_.Raw(3, "ACAD_LAYOUT");
    out_.Raw(350, h_.layoutDictionary);

    out_.Raw(0, "DICTIONARY");
    out_.Raw(5, h_.groupDictionary);
    out_.Raw(330, h_.rootDictionary);
    out_.Raw(100, "AcDbDictionary");
    out_.Int(281, 1);

    out_.Raw(0, "DICTIONARY");
    out_.Raw(5, h_.layoutDictionary);
    out_.Raw(330, h_.rootDictionary);
    out_.Raw(100, "AcDbDictionary");
    out_.Int(281, 1);
    // Each entry is a name in group 3 followed by its handle in group 350. The names repeat those
    // given to Layout below and have to stay the same as them.
    out_.Raw(3, "Model");
    out_.Raw(350, h_.modelLayout);
    out_.Raw(3, "Layout1");
    out_.Raw(350, h_.paperLayout);

    Layout(h_.modelLayout, "Model", 0, h_.blockRecords[0], true);
    Layout(h_.paperLayout, "Layout1", 1, h_.blockRecords[1], false);
    out_.Raw(0, "ENDSEC");
}

// Writes the groups that start each entity, in the order readers expect, and sets current_. It has
// to come first in each branch of Entity, before any subclass marker.
void Writer::Common(const char* dxfName, const CadEntity& entity, const std::string& owner, bool paper) {
    out_.Raw(0, dxfName);
    current_ = freshHandles_ ? out_.NewHandle() : entity.GetHandle();
    out_.Raw(5, current_);
    out_.Raw(330, owner);
    out_.Raw(100, "AcDbEntity");
    if (paper) out_.Int(67, 1);
    out_.Str(8, entity.GetLayer());
    // A missing group 6 or 62 means "by layer" in DXF, so these are written just for an entity
    // that departs from its layer. An own linetype that the document no longer has turns into an
    // explicit ByLayer.
    if (!SameName(entity.GetLinetype(), "ByLayer")) out_.Str(6, LinetypeName(entity.GetLinetype()));
    if (entity.GetColor() != kCadColorByLayer) out_.Int(62, entity.GetColor());
}

void Writer::Extrusion(const CadPoint& normal) {
    // Readers take 0,0,1 when the group is missing.
    if (!IsZAxis(normal)) out_.Point(210, normal);
}

// Writes one entity, chosen by its kind. The static_casts below rely on Kind() matching the real
// type of the core; a new kind needs its own case, as there is no default and it would leave no
// output.
void Writer::Entity(const CadEntity& entity, const std::string& owner, bool paper) {
    const MemEntityCore& core = Core(entity);
    switch (entity.Kind()) {
        case CadEntityKind::kLine: {
            const auto& e = static_cast<const MemLine&>(core);
            Common("LINE", entity, owner, paper);
            out_.Raw(100, "AcDbLine");
            // Zero is the default thickness in DXF, so it is left out here and in the other kinds.
            if (e.thickness != 0) out_.Num(39, U(e.thickness));
            out_.Point(10, U(e.start));
            out_.Point(11, U(e.end));
            Extrusion(e.normal);
            return;
        }
        case CadEntityKind::kCircle:
        case CadEntityKind::kArc: {
            // Arcs are read through the circle interface for all they share with circles. The cast
            // is to a reference, so it throws if the entity does not offer that interface.
            const auto& circle = dynamic_cast<const CadCircle&>(entity);
            bool arc = entity.Kind() == CadEntityKind::kArc;
            Common(arc ? "ARC" : "CIRCLE", entity, owner, paper);
            out_.Raw(100, "AcDbCircle");
            if (circle.GetThickness() != 0) out_.Num(39, U(circle.GetThickness()));
            // The document keeps centres in world coordinates, DXF in the object coordinates of
            // the normal; loading turns them the other way. With the normal 0,0,-1, the world
            // centre 5,2,0 is written as -5,2,0. A LINE or an ELLIPSE needs no such step because
            // DXF keeps its points in world coordinates.
            out_.Point(10, U(WorldToOcs(circle.GetCenter(), circle.GetNormal())));
            out_.Num(40, U(circle.GetRadius()));
            Extrusion(circle.GetNormal());
            if (arc) {
                const auto& a = static_cast<const MemArc&>(core);
                out_.Raw(100, "AcDbArc");
                // ARC angles are in degrees in DXF but in radians in the document: a start of pi/2
                // is written as 90.
                out_.Num(50, a.startAngle * kDegreesPerRadian);
                out_.Num(51, a.endAngle * kDegreesPerRadian);
            }
            return;
        }
        case CadEntityKind::kEllipse: {
            const auto& e = static_cast<const MemEllipse&>(core);
            Common("ELLIPSE", entity, owner, paper);
            out_.Raw(100, "AcDbEllipse");
            out_.Point(10, U(e.center));
            // The end of the major axis is given relative to the centre. It is still a length, so
            // it is converted like a position.
            out_.Point(11, U(e.major));
            out_.Point(210, e.normal);
            out_.Num(40, e.ratio);
            // Unlike the angles of an ARC, the parameters of an ELLIPSE are in radians in DXF too,
            // so they go out as they are.
            out_.Num(41, e.startParam);
            out_.Num(42, e.endParam);
            return;
        }
        case CadEntityKind::kLwPolyline: {
            if (noLwPolyline_) {
                // R12 and R13 know no LWPOLYLINE.
                Polyline(entity, core, owner, paper);
                return;
            }
            const auto& e = static_cast<const MemLwPolyline&>(core);
            Common("LWPOLYLINE", entity, owner, paper);
            out_.Raw(100, "AcDbPolyline");
            out_.Int(90, static_cast<long long>(e.vertices.size()));
            out_.Int(70, e.closed ? 1 : 0);
            if (e.elevation != 0) out_.Num(38, U(e.elevation));
            if (e.thickness != 0) out_.Num(39, U(e.thickness));
            // Groups 10, 20 and 42 repeat once per vertex, and a bulge belongs to the vertex whose
            // group 10 came last, so the order within the loop matters. bulges needs an entry for
            // each vertex. A bulge is a ratio, 1 for a half circle, and takes no unit.
            for (std::size_t i = 0; i < e.vertices.size(); ++i) {
                out_.Num(10, U(e.vertices[i].x));
                out_.Num(20, U(e.vertices[i].y));
                if (e.bulges[i] != 0) out_.Num(42, e.bulges[i]);
            }
            Extrusion(e.normal);
            return;
        }
        case CadEntityKind::kPolyline2d:
        case CadEntityKind::kPolyline3d:
            Polyline(entity, core, owner, paper);
            return;
        case CadEntityKind::kText: {
            const auto& e = static_cast<const MemText&>(core);
            Common("TEXT", entity, owner, paper);
            out_.Raw(100, "AcDbText");
            out_.Point(10, U(e.insertion));
            out_.Num(40, U(e.height));
            out_.Str(1, e.text);
            if (e.rotation != 0) out_.Num(50, e.rotation * kDegreesPerRadian);
            if (e.widthFactor != 1) out_.Num(41, e.widthFactor);
            out_.Raw(7, e.style);
            if (e.hAlign != 0) out_.Int(72, e.hAlign);
            // The second point counts just when some alignment is set; without it the text hangs
            // on its insertion point. Loading applies the same rule.
            if (e.hAlign != 0 || e.vAlign != 0) out_.Point(11, U(e.alignment));
            // TEXT carries its subclass marker twice, and the vertical alignment, group 73,
            // belongs after the second one.
            out_.Raw(100, "AcDbText");
            if (e.vAlign != 0) out_.Int(73, e.vAlign);
            return;
        }
        case CadEntityKind::kBlockReference: {
            const auto& e = static_cast<const MemBlockReference&>(core);
            Common("INSERT", entity, owner, paper);
            out_.Raw(100, "AcDbBlockReference");
            out_.Str(2, e.name);
            out_.Point(10, U(e.insertion));
            // Scales are factors without a unit, and 1 is the default for each axis, so a plain
            // insertion writes none of them.
            if (e.scales.x != 1) out_.Num(41, e.scales.x);
            if (e.scales.y != 1) out_.Num(42, e.scales.y);
            if (e.scales.z != 1) out_.Num(43, e.scales.z);
            if (e.rotation != 0) out_.Num(50, e.rotation * kDegreesPerRadian);
            return;
        }
    }
}

// The head of a 2-D POLYLINE, and its vertices at its elevation.
template <class PlanarPolyline>
void Writer::PlanarHead(const PlanarPolyline& e, std::vector<CadPoint>& vertices,
                        std::vector<double>& bulges) {
    out_.Raw(100, "AcDb2dPolyline");
    out_.Int(66, 1);
    // This point is no vertex: x and y are 0 and z alone carries the elevation. Group 66 before it
    // announces that VERTEX entities follow.
    out_.Point(10, {0, 0, U(e.elevation)});
    if (e.thickness != 0) out_.Num(39, U(e.thickness));
    out_.Int(70, e.closed ? 1 : 0);
    Extrusion(e.normal);
    // The elevation stays in millimetres here, because Polyline converts each vertex as a whole
    // later; converting it here too would divide it twice. Vertices are appended, so the caller
    // passes an empty list.
    for (const CadPoint& v : e.vertices) vertices.push_back({v.x, v.y, e.elevation});
    bulges = e.bulges;
}

// A POLYLINE entity with its VERTEX entities and SEQEND (also an LWPOLYLINE in an R12 file).
void Writer::Polyline(const CadEntity& entity, const MemEntityCore& core, const std::string& owner,
                      bool paper) {
    bool threeD = entity.Kind() == CadEntityKind::kPolyline3d;
    // The head has to come before the vertices, both for the order of the file and because it sets
    // the handle they name as owner.
    Common("POLYLINE", entity, owner, paper);
    std::vector<CadPoint> vertices;
    std::vector<double> bulges;
    if (threeD) {
        const auto& e = static_cast<const MemPolyline3d&>(core);
        out_.Raw(100, "AcDb3dPolyline");
        out_.Int(66, 1);
        out_.Point(10, {});
        // Flag 8 marks a 3-D polyline and 1 a closed one, so a closed 3-D polyline gets 9.
        out_.Int(70, 8 | (e.closed ? 1 : 0));
        vertices = e.vertices;
        // A 3-D polyline has no bulges; zeros of the same length let the loop below serve every
        // kind.
        bulges.assign(vertices.size(), 0);
    } else if (entity.Kind() == CadEntityKind::kLwPolyline) {
        PlanarHead(static_cast<const MemLwPolyline&>(core), vertices, bulges);
    } else {
        PlanarHead(static_cast<const MemPolyline2d&>(core), vertices, bulges);
    }
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        out_.Raw(0, "VERTEX");
        // The document has no handles for single vertices, so they are numbered anew even when the
        // polyline keeps its own handle. The SEQEND below gets a new one as well.
        out_.Raw(5, out_.NewHandle());
        out_.Raw(330, current_);
        out_.Raw(100, "AcDbEntity");
        if (paper) out_.Int(67, 1);
        out_.Str(8, entity.GetLayer());
        out_.Raw(100, "AcDbVertex");
        out_.Raw(100, threeD ? "AcDb3dPolylineVertex" : "AcDb2dVertex");
        out_.Point(10, U(vertices[i]));
        if (bulges[i] != 0) out_.Num(42, bulges[i]);
        // Flag 32 marks a vertex of a 3-D polyline and has to agree with the subclass marker
        // written above.
        out_.Int(70, threeD ? 32 : 0);
    }
    out_.Raw(0, "SEQEND");
    out_.Raw(5, out_.NewHandle());
    out_.Raw(330, current_);
    out_.Raw(100, "AcDbEntity");
    if (paper) out_.Int(67, 1);
    out_.Str(8, entity.GetLayer());
}

// How the entities and records of a source file are written, by its version.
enum class Syntax {
    kR12,      // R10 to R12 (AC1006, AC1009) and files without a version: no subclasses, owners or
               // block records, handles only with $HANDLING, no LWPOLYLINE or ELLIPSE
    kR13,      // AC1012: as R2000 but without LWPOLYLINE and lineweights
    kR14,      // AC1014: as R2000 but without lineweights
    kR2000,    // AC1015 to AC1032
    kTooOld,   // before R10
    kUnknown,  // a version this program does not know
};

// Sorts a version into the way it has to be written. A file that gives none counts as R12. Known
// versions are matched one by one rather than by range, so a later one such as AC1033 comes out as
// unknown and is refused instead of being written by guesswork.
Syntax SyntaxOf(const std::string& version) {
    if (version.empty() || version == "AC1006" || version == "AC1009") return Syntax::kR12;
    if (version == "AC1012") return Syntax::kR13;
    if (version == "AC1014") return Syntax::kR14;
    for (const char* known : {"AC1015", "AC1018", "AC1021", "AC1024", "AC1027", "AC1032"})
        if (version == known) return Syntax::kR2000;
    // Compared as text, which works because the codes have the same length: AC1004 sorts before
    // AC1006.
    if (version.rfind("AC", 0) == 0 && version < "AC1006") return Syntax::kTooOld;
    return Syntax::kUnknown;
}

// Where the additions go in a source file, and what its tables already hold.
struct SourceLayout {
    std::string version;  // $ACADVER without blanks around it
    Syntax syntax = Syntax::kR12;
    // Stays 0 when the header names no code page; TextModeOf then treats the file like one of code
    // page 932.
    int codePage = 0;
    // The largest possible position. The copying loop in Splice never reaches it, so a missing
    // place gets no insertion, and std::min over positions picks the one that exists.
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t handseed = kNone;  // the group holding $HANDSEED's value
    // The highest handle found outside the header. FirstFree starts above it even when the file's
    // $HANDSEED is too low.
    std::uint64_t maxHandle = 0;
    struct Table {
        std::string handle;
        bool head = false;  // its TABLE group was seen
        std::size_t endtab = kNone;
        // In an R12 file the handle may be empty; the name alone then shows that the record
        // exists.
        std::map<std::string, std::string> records;  // upper-case name -> handle
    };
    std::map<std::string, Table> tables;
    // The group that ends each section: its ENDSEC or, in a file whose section lacks one, the next
    // SECTION, the EOF or the end of the groups.
    std::size_t headerEnd = kNone, tablesEnd = kNone, blocksEnd = kNone, entitiesEnd = kNone;
    std::size_t blocksStart = kNone, entitiesStart = kNone;  // their 0 SECTION groups
    std::set<std::string> blocks;                            // upper-case names of the BLOCKS section
    bool handling = true;                                    // $HANDLING: R12 files may have no handles
    bool r12() const { return syntax == Syntax::kR12; }
};

// Walks the groups once and keeps track of the section, table and record it is in. Positions are
// indexes into groups, so they hold only as long as that list is unchanged. The version and code
// page come from the HEADER, which stands ahead of the tables and blocks whose names are decoded
// with them.
SourceLayout ScanSource(const std::vector<DxfGroup>& groups) {
    SourceLayout l;
    std::string section, variable, table, recordHandle, recordName;
    std::size_t sectionStart = SourceLayout::kNone;
    // What the next groups belong to: a SECTION waiting for its name, the head of a TABLE, a table
    // record, or a BLOCK whose name is still to come.
    bool sectionName = false, tableHead = false, inRecord = false, blockHead = false;
    // A record is stored when the next 0 group or the end of the file is reached, because until
    // then its name or handle may still follow.
    auto record = [&] {
        if (inRecord && !table.empty() && !recordName.empty())
            l.tables[table].records[recordName] = recordHandle;
    };
    // Clearing the name makes a second call harmless: the SECTION that follows an ENDSEC ends
    // nothing more and leaves the position found before.
    auto endSection = [&](std::size_t i) {
        if (section == "HEADER") l.headerEnd = i;
        if (section == "TABLES") l.tablesEnd = i;
        if (section == "BLOCKS") l.blocksEnd = i;
        if (section == "ENTITIES") l.entitiesEnd = i;
        section.clear();
    };
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const int code = groups[i].code;
        const std::string& value = groups[i].value;
        // The header is left out because $HANDSEED also uses group 5, and it holds the next free
        // handle, not one in use. A value counts only if all of it reads as a hexadecimal number
        // that fits.
        if ((code == 5 || code == 105) && section != "HEADER") {
            std::uint64_t h = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), h, 16);
            if (ec == std::errc() && end == value.data() + value.size())
                l.maxHandle = std::max(l.maxHandle, h);
        }
        if (code == 0) {
            // Has to run before the section and table change below, as it stores the record under
            // the table it was read in.
            record();
            inRecord = false;
            blockHead = section == "BLOCKS" && value == "BLOCK";
            if (value == "SECTION") {
                endSection(i);  // a section that lacks its ENDSEC ends here
                sectionStart = i;
                sectionName = true;
            } else if (value == "ENDSEC" || value == "EOF") {
                endSection(i);
            } else if (section == "TABLES" && value == "TABLE") {
                table.clear();
                tableHead = true;
            } else if (section == "TABLES" && value == "ENDTAB") {
                // A table without an ENDTAB keeps kNone here, and Has then reports it as missing,
                // since there is no place to add records.
                if (!table.empty()) l.tables[table].endtab = i;
                table.clear();
            } else if (section == "TABLES") {
                tableHead = false;
                inRecord = true;
                recordHandle.clear();
                recordName.clear();
            }
            continue;
        }
        if (sectionName && code == 2) {
            section = value;
            sectionName = false;
            // The start is the 0 SECTION group and not this name, so that a whole section can be
            // put in front of it.
            if (section == "BLOCKS") l.blocksStart = sectionStart;
            if (section == "ENTITIES") l.entitiesStart = sectionStart;
        } else if (section == "HEADER") {
            if (code == 9)
                variable = value;
            else if (variable == "$HANDSEED" && code == 5)
                l.handseed = i;
            else if (variable == "$ACADVER" && code == 1)
                l.version = std::string(TrimText(value));
            else if (variable == "$DWGCODEPAGE" && code == 3)
                l.codePage = DxfCodePage(value);
            else if (variable == "$HANDLING" && code == 70)
                l.handling = value.find_first_not_of(" 0") != std::string::npos;
        } else if (blockHead && code == 2) {
            // Names are decoded and put in upper case, so that Splice can compare them with the
            // document's whatever the file's encoding or spelling. The flag drops after the first
            // group 2, which is the block's name.
            l.blocks.insert(UpperAscii(DecodeDxfString(value, l.version >= "AC1021", l.codePage)));
            blockHead = false;
        } else if (section == "TABLES" && tableHead) {
            if (code == 2 && table.empty()) {
                table = value;
                l.tables[table].head = true;
            }
            if (code == 5 && !table.empty()) l.tables[table].handle = value;
        } else if (section == "TABLES" && inRecord) {
            // The first handle and the first name of a record count; later groups with these codes
            // mean something else.
            if ((code == 5 || code == 105) && recordHandle.empty()) recordHandle = value;
            if (code == 2 && recordName.empty())
                recordName = UpperAscii(DecodeDxfString(value, l.version >= "AC1021", l.codePage));
        }
    }
    record();
    // The end of the groups closes a section that nothing else has closed, so a position may equal
    // groups.size(). The loop in Splice runs one step further for this case.
    endSection(groups.size());
    l.syntax = SyntaxOf(l.version);
    return l;
}

// Whether the file has the table, with its handle unless it is an R12 file.
bool Has(const std::map<std::string, SourceLayout::Table>& tables, const char* name, bool r12) {
    const auto it = tables.find(name);
    return it != tables.end() && it->second.endtab != SourceLayout::kNone &&
           (r12 || !it->second.handle.empty());
}

// Fresh handles start above both the file's $HANDSEED and every handle it holds.
std::uint64_t FirstFree(const SourceLayout& l, const std::vector<DxfGroup>& groups) {
    // With a seed of 2F and a highest handle of 40, both hexadecimal, the result is 41. A seed
    // that is missing or unreadable leaves 0, and the highest handle decides.
    std::uint64_t seed = 0;
    if (l.handseed != SourceLayout::kNone) {
        const std::string& v = groups[l.handseed].value;
        std::from_chars(v.data(), v.data() + v.size(), seed, 16);
    }
    return std::max(seed, l.maxHandle + 1);
}

// Why the additions cannot be written into the file at all, whatever they are; "" when they can.
std::string FileRefusal(const SourceLayout& l) {
    if (l.syntax == Syntax::kTooOld) return "its DXF version " + l.version + " is older than R10 (AC1006)";
    if (l.syntax == Syntax::kUnknown) return "its DXF version '" + ToValidUtf8(l.version) + "' is unknown";
    if (l.entitiesStart == SourceLayout::kNone) return "it has no ENTITIES section";
    // An R12 file passes here, before the tests for tables with handles and block records, which
    // such files do not have. What it lacks is added by Splice.
    if (l.r12()) return "";
    if (!Has(l.tables, "LAYER", false)) return "it has no LAYER table with a handle";
    if (!Has(l.tables, "BLOCK_RECORD", false)) return "it has no BLOCK_RECORD table with a handle";
    // at() cannot throw here, as the test above has returned when the table is missing.
    const auto& records = l.tables.at("BLOCK_RECORD").records;
    if (!records.count("*MODEL_SPACE")) return "its BLOCK_RECORD table has no *Model_Space record";
    if (l.handseed == SourceLayout::kNone && l.headerEnd == SourceLayout::kNone)
        return "it has no HEADER section to hold $HANDSEED";
    return "";
}

// Writes the loaded blocks and layers as text and hashes it. Entities numbered after lastLoadedId
// are left out, so additions keep the hash as it is while a change or deletion alters it. Handles
// given out on the way enter the text, so two results compare only if both writers started alike.
// std::hash is stable within one run of the program, so the value must not be stored in a file.
std::size_t Writer::Fingerprint(const DxfSource& source) {
    // The text is hashed a stretch at a time as it is written, never held whole: the same
    // content gives the same stretches.
    constexpr std::size_t kStretch = 1 << 16;
    std::size_t hash = 0;
    auto fold = [&] {
        // Multiplying before mixing in the next stretch makes the result depend on the order of
        // the stretches, not just on their content.
        hash = hash * 0x100000001B3ull ^ std::hash<std::string_view>()(out_.Written());
        out_.Clear();
    };
    const auto& blocks = doc_.Blocks();
    // The bound by the loaded count keeps blocks added later out of the hash, provided that new
    // blocks are put at the end of the list. The layers below follow the same rule.
    for (std::size_t i = 0; i < blocks.size() && i < source.loadedBlocks; ++i) {
        out_.Raw(0, blocks[i]->Name());
        for (const auto& entity : blocks[i]->entities) {
            if (entity->GetObjectId() <= source.lastLoadedId) Entity(*entity, "", blocks[i]->paperSpace);
            if (out_.Written().size() >= kStretch) fold();
        }
    }
    const auto& layers = doc_.Layers();
    for (std::size_t i = 0; i < layers.size() && i < source.loadedLayers; ++i) LayerRecord(*layers[i], "");
    // Takes in the last stretch, which is usually shorter than kStretch.
    fold();
    return hash;
}

// Works in three steps: refuse what cannot be written, make the text of the additions for each
// place in the file, then copy the source groups and insert each text at its place. Every refusal
// comes before the copying, so no half-made result is returned.
std::optional<std::string> Writer::Splice(const DxfSource& source, const SourceLayout& l) {
    auto refuse = [&](std::string why) {
        refusal_ = std::move(why);
        return std::nullopt;
    };
    if (std::string why = FileRefusal(l); !why.empty()) return refuse(why);
    // These switches and the ones set on out_ below decide how records and entities are written,
    // so they have to be set before the first one.
    r12_ = l.r12();
    noLwPolyline_ = r12_ || l.syntax == Syntax::kR13;
    // An R12 file may do without handles; then the additions have none either.
    const bool handles = !r12_ || (l.handling && l.handseed != SourceLayout::kNone);
    // A separate writer is used so that it starts just as the one in DxfSourceFingerprint did,
    // with the same text mode and first handle and no R12 switches. This writer's own settings
    // would give other text and a false mismatch.
    if (Writer(doc_, DxfOut::Text::kUtf8, 0, false).Fingerprint(source) != source.fingerprint)
        return refuse("entities, layers or blocks it was loaded with were changed or deleted since");
    // Static, so that the reference below has something to refer to when the file has no
    // BLOCK_RECORD table.
    static const std::map<std::string, std::string> kNoRecords;
    const auto recordTable = l.tables.find("BLOCK_RECORD");
    const auto& records = recordTable == l.tables.end() ? kNoRecords : recordTable->second.records;
    // In files after R12 this record exists, as FileRefusal has checked it. Paper space may be
    // missing and is tested below when an entity needs it.
    const auto model = records.find("*MODEL_SPACE");
    const auto paper = records.find("*PAPER_SPACE");
    if (r12_) out_.LeaveOutForR12(handles);
    if (l.syntax == Syntax::kR13 || l.syntax == Syntax::kR14) out_.LeaveOutLineweights();

    // Layers, linetypes and blocks the file does not list.
    const auto layerTable = l.tables.find("LAYER");
    // Names are compared in upper case, as ScanSource stores them: a layer "Walls" counts as
    // present when the file lists "WALLS".
    std::vector<const MemoryLayer*> layers;
    for (const auto& layer : doc_.Layers())
        if (layerTable == l.tables.end() || !layerTable->second.records.count(UpperAscii(layer->name)))
            layers.push_back(layer.get());
    std::vector<const MemoryLinetype*> linetypes;
    const auto ltypes = l.tables.find("LTYPE");
    for (const auto& linetype : doc_.Linetypes()) {
        // These two are built into DXF by name and need no record, even in a file whose table does
        // not list them.
        if (SameName(linetype->name, "ByLayer") || SameName(linetype->name, "ByBlock")) continue;
        if (ltypes == l.tables.end() || !ltypes->second.records.count(UpperAscii(linetype->name)))
            linetypes.push_back(linetype.get());
    }
    std::vector<const MemoryBlock*> blocks;
    for (const auto& block : doc_.Blocks()) {
        if (block->modelSpace || block->paperSpace) continue;
        if (l.blocks.count(UpperAscii(block->Name()))) {
            // Entities added to a block the file holds would need that block rewritten.
            for (const auto& entity : block->entities)
                if (entity->GetObjectId() > source.lastLoadedId)
                    return refuse("entities were added to its block '" + block->Name() + "'");
            continue;
        }
        blocks.push_back(block.get());
    }
    // An R12 file without a table or the BLOCKS section the additions need gets one; a later file
    // must have them, with their handles.
    auto missing = [&](const char* table) { return !Has(l.tables, table, r12_); };
    for (const char* table : {"LTYPE", "LAYER"}) {
        const bool needed = std::string_view(table) == "LAYER" ? !layers.empty() : !linetypes.empty();
        if (!needed || !missing(table)) continue;
        if (!r12_) return refuse(std::string("it has no ") + table + " table with a handle");
        // The table has begun but there is no place to add to it, and a new table beside it would
        // give the file two of the same name.
        if (l.tables.count(table)) return refuse(std::string("its ") + table + " table has no end");
    }

    out_.Take();
    std::string newTables;  // tables an R12 file lacks, whole
    const bool newLinetypeTable = !linetypes.empty() && missing("LTYPE");
    const bool newLayerTable = !layers.empty() && missing("LAYER");
    if (newLinetypeTable) TableHead("LTYPE", out_.NewHandle(), linetypes.size());
    // A new table gives its records no owner, because just R12 files get one here and their
    // records name none.
    const std::string linetypeTable =
        newLinetypeTable || ltypes == l.tables.end() ? std::string() : ltypes->second.handle;
    for (const auto* linetype : linetypes) LinetypeRecord(*linetype, linetypeTable);
    if (newLinetypeTable) {
        out_.Raw(0, "ENDTAB");
        newTables += out_.Take();
    }
    // Empty when the records went into newTables above, because that Take has already emptied
    // out_. So they are not written a second time at an ENDTAB. layerText works the same way.
    const std::string linetypeText = out_.Take();
    if (newLayerTable) TableHead("LAYER", out_.NewHandle(), layers.size());
    const std::string layerTableHandle =
        newLayerTable || layerTable == l.tables.end() ? std::string() : layerTable->second.handle;
    for (const auto* layer : layers) LayerRecord(*layer, layerTableHandle);
    if (newLayerTable) {
        out_.Raw(0, "ENDTAB");
        newTables += out_.Take();
    }
    const std::string layerText = out_.Take();
    std::vector<std::string> blockRecords;
    for (const auto* block : blocks) {
        blockRecords.push_back(r12_ ? std::string() : out_.NewHandle());
        if (r12_) continue;
        // The table is known to exist at this point: R12 files have left the loop step, and
        // FileRefusal has turned away later files without it.
        TableRecord("BLOCK_RECORD", 5, blockRecords.back(), recordTable->second.handle,
                    "AcDbBlockTableRecord");
        out_.Str(2, block->Name());
    }
    const std::string recordText = out_.Take();
    // blockRecords has the same order as blocks; in an R12 file its entries are empty, since such
    // a file has no block records to own anything.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        for (const auto& entity : blocks[i]->entities)
            if (r12_ && entity->Kind() == CadEntityKind::kEllipse)
                return refuse("an ELLIPSE cannot be written into an R12 file");
        BlockDefinition(*blocks[i], blockRecords[i]);
    }
    const std::string blockText = out_.Take();
    {
        // Room for the added entities' text at once (a line takes about 200 bytes), rather than
        // by doubling, which copies a large drawing's additions again and again.
        std::size_t added = 0;
        for (const auto& block : doc_.Blocks())
            if (block->modelSpace || block->paperSpace)
                for (const auto& entity : block->entities)
                    added += entity->GetObjectId() > source.lastLoadedId;
        out_.Reserve(added * 200);
    }
    const std::uint64_t firstFree = FirstFree(l, source.groups);
    for (const auto& block : doc_.Blocks()) {
        if (!block->modelSpace && !block->paperSpace) continue;
        for (const auto& entity : block->entities) {
            // Loaded entities are already among the source groups; writing them again would double
            // them.
            if (entity->GetObjectId() <= source.lastLoadedId) continue;
            if (r12_ && entity->Kind() == CadEntityKind::kEllipse)
                return refuse("an ELLIPSE cannot be written into an R12 file");
            // The entity's number is its handle, so one below the first free number could already
            // be in use in the file. LoadDxf raises the document's counter to prevent this. With
            // handles up to 40 in the file (hexadecimal), an added entity numbered 30 is refused.
            if (handles && static_cast<std::uint64_t>(entity->GetObjectId()) < firstFree)
                return refuse("an added entity's handle " + entity->GetHandle() + " is one of the file's");
            if (!r12_ && block->paperSpace && paper == records.end())
                return refuse("its BLOCK_RECORD table has no *Paper_Space record");
            Entity(*entity, r12_ ? std::string() : (block->paperSpace ? paper : model)->second,
                   block->paperSpace);
        }
    }
    const std::string entityText = out_.Take();

    // Sections an R12 file lacks: TABLES before its BLOCKS or ENTITIES, BLOCKS before its ENTITIES.
    std::string tablesSection, blocksSection;
    // If the file has a TABLES section, the new tables go in front of its end instead. Clearing
    // newTables here makes sure that just one of the two happens; blocksText below follows the
    // same pattern.
    if (!newTables.empty() && l.tablesEnd == SourceLayout::kNone) {
        out_.Raw(0, "SECTION");
        out_.Raw(2, "TABLES");
        tablesSection = out_.Take() + newTables;
        out_.Raw(0, "ENDSEC");
        tablesSection += out_.Take();
        newTables.clear();
    }
    std::string blocksText = blockText;
    if (!blockText.empty() && l.blocksStart == SourceLayout::kNone) {
        out_.Raw(0, "SECTION");
        out_.Raw(2, "BLOCKS");
        blocksSection = out_.Take() + blockText;
        out_.Raw(0, "ENDSEC");
        blocksSection += out_.Take();
        blocksText.clear();
    }
    // Without a BLOCKS section its start is kNone, the largest number, so the start of ENTITIES
    // wins. FileRefusal has made sure that this one exists.
    const std::size_t tablesBefore = std::min(l.blocksStart, l.entitiesStart);

    // A file without $HANDSEED gets one at the end of its header.
    std::string handseedText;
    // Has to come after all additions are written, when NextHandle lies above every handle they
    // took. R12 files do not get here without a seed, because handles is then false.
    if (handles && l.handseed == SourceLayout::kNone) {
        AppendDxfGroup(handseedText, 9, "$HANDSEED");
        AppendDxfGroup(handseedText, 5, DxfHandleText(out_.NextHandle()));
    }

    std::string text;
    // An estimate that spares the string from growing step by step; five bytes a group allow for
    // the code and line ends. A low guess costs time, not correctness.
    std::size_t size = linetypeText.size() + layerText.size() + recordText.size() + blockText.size() +
                       entityText.size() + newTables.size() + tablesSection.size() + blocksSection.size() +
                       handseedText.size() + 32;
    for (const DxfGroup& g : source.groups) size += g.value.size() + 5;
    text.reserve(size);
    // Each text goes in front of group i, so i also takes the value groups.size() for sections
    // that run to the end of the file. The order of the tests matters when places coincide: if
    // BLOCKS lacks its ENDSEC, its end is the start of ENTITIES, and its additions still come
    // before that section opens.
    for (std::size_t i = 0; i <= source.groups.size(); ++i) {
        if (i == l.headerEnd) text += handseedText;
        if (ltypes != l.tables.end() && i == ltypes->second.endtab) text += linetypeText;
        if (layerTable != l.tables.end() && i == layerTable->second.endtab) text += layerText;
        if (recordTable != l.tables.end() && i == recordTable->second.endtab) text += recordText;
        if (i == l.tablesEnd) text += newTables;
        // Stands before the BLOCKS insertion because both may fall on the start of ENTITIES, and
        // TABLES has to come first in the file.
        if (i == tablesBefore) text += tablesSection;
        if (i == l.blocksEnd) text += blocksText;
        if (i == l.entitiesStart) text += blocksSection;
        if (i == l.entitiesEnd) text += entityText;
        if (i == source.groups.size()) break;
        // The old seed is replaced by one above the additions' handles. All other groups are
        // copied with the code and value they were read with, which keeps the content the document
        // does not model.
        if (i == l.handseed)
            AppendDxfGroup(text, 5, DxfHandleText(out_.NextHandle()));
        else
            AppendDxfGroup(text, source.groups[i].code, source.groups[i].value);
    }
    return text;
}

// Chooses how added text is encoded so that it matches the rest of the file. From AC1021 on that
// is UTF-8. An older file with code page 932 or none gets kCp932, while one with 1252, for
// example, gets kEscapes.
DxfOut::Text TextModeOf(const SourceLayout& l) {
    if (l.version >= "AC1021") return DxfOut::Text::kUtf8;
    return l.codePage == 0 || l.codePage == 932 ? DxfOut::Text::kCp932 : DxfOut::Text::kEscapes;
}

}  // namespace

bool IsDxfWriterVersion(const std::string& version) {
    // The same list as the kR2000 group in SyntaxOf; a version added here has to be added there
    // too, or a file saved with it could not be written back after loading.
    for (const char* known : {"AC1015", "AC1018", "AC1021", "AC1024", "AC1027", "AC1032"}) {
        if (version == known) return true;
    }
    return false;
}

std::size_t DxfSourceFingerprint(MemoryDocument& document, const DxfSource& source) {
    // The text mode, first handle and handle choice have to stay the same as in Splice, which
    // compares its own result with this one.
    return Writer(document, DxfOut::Text::kUtf8, 0, false).Fingerprint(source);
}

std::uint64_t DxfSourceFirstFreeHandle(const DxfSource& source) {
    // Scans all the groups again on each call, so the cost grows with the size of the file.
    return FirstFree(ScanSource(source.groups), source.groups);
}

std::string DxfSourceRefusal(const DxfSource& source) {
    // Covers what the file itself rules out, so it can be asked before any change is made. Splice
    // may still refuse because of later edits or additions.
    return FileRefusal(ScanSource(source.groups));
}

std::optional<std::string> WriteDxfOverSource(MemoryDocument& document, const DxfSource& source,
                                              std::string* whyNot) {
    const SourceLayout layout = ScanSource(source.groups);
    // The larger of both starts is needed: handles for vertices and records must clash neither
    // with the document's entities nor with what the file holds.
    const std::uint64_t first = std::max(document.HandleSeed(), FirstFree(layout, source.groups));
    // Entities keep their handles: the document numbered the added ones above the file's.
    Writer writer(document, TextModeOf(layout), first, false);
    std::optional<std::string> text = writer.Splice(source, layout);
    // The reason is copied only on failure, and the caller may pass null if it does not want it.
    if (!text && whyNot) *whyNot = writer.Refusal();
    return text;
}

std::string WriteDxf(MemoryDocument& document, const std::string& version) {
    // Checked before anything is written. The comparison below then sees known codes of equal
    // length, for which text order is version order: AC1018 is not written as UTF-8, AC1021 is.
    if (!IsDxfWriterVersion(version)) throw CadError("DXF version not supported for writing: " + version);
    Writer writer(document, version >= "AC1021");
    return writer.Run(version);
}

}  // namespace umbrant
