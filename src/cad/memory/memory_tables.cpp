// The tables of the built-in drawing: blocks and the entities they add, layers, linetypes and the
// collections of each.
#include "cad/memory/memory_tables.h"

#include <algorithm>
#include <numbers>

#include "cad/memory/memory_document.h"
#include "cad/memory/memory_entities.h"
#include "cad/memory/memory_geometry.h"
#include "dxf/text_encoding.h"
#include "geometry/vector.h"

namespace umbrant {

namespace {

// Builds and edits the blocks, layers and linetypes of a drawing. The methods that make entities
// check their arguments first, then pass the new entity through Append, which links it to drawing
// and block, registers it, stores it and records the step. Block removal and layer changes leave
// undo actions that hold the objects they restore. Names are matched without regard to ASCII case,
// and the collections at the end leave storage and lookup by name to the document.
constexpr double kTwoPi = 2 * std::numbers::pi;

}  // namespace

bool SameName(const std::string& a, const std::string& b) {
    // UpperAscii of both, compared, without making either: this runs for every entity loaded.
    if (a.size() != b.size()) return false;
    // Bytes outside a to z pass unchanged, so accented letters that differ in case make different
    // names. Folding never changes the length, which is why the size test above is valid.
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

// Must fold exactly as SameName does; if one changes alone, lookup by key and direct comparison
// disagree.
std::string NameKey(const std::string& name) {
    return UpperAscii(name);
}

// ---- blocks ----

std::shared_ptr<MemoryDocument> MemoryBlock::Document() const {
    // The returned pointer keeps the drawing alive for the caller's whole operation. Methods that
    // change the block call this before changing anything, so a closed drawing or a deleted block
    // is refused with nothing half done.
    auto d = doc.lock();
    if (!d) throw CadError("the drawing of the block is closed");
    if (erased) throw CadError("the block definition has been deleted");
    return d;
}

// Neither this nor Count goes through Document, so the entities of a deleted block can still be
// read.
std::shared_ptr<CadEntity> MemoryBlock::Item(int index) const {
    if (index < 0 || index >= Count()) throw CadError("entity index out of range");
    return entities[index];
}

// Every entity enters a block here, whether built by an Add method or made elsewhere. The block
// must itself be held by a shared_ptr, since weak_from_this and shared_from_this are used.
void MemoryBlock::Append(const std::shared_ptr<MemEntityCore>& entity, bool currentProperties) {
    auto document = Document();
    entity->doc = document;
    entity->owner = weak_from_this();
    entity->erased = false;
    // Registration comes after the links are set and before the entity is stored, so an exception
    // here leaves the entity list unchanged.
    document->Register(entity->Self(), currentProperties);
    entities.push_back(entity->SelfPtr());
    document->RecordAppend(shared_from_this(), entity);
}

void MemoryBlock::Remove(MemEntityCore& entity) {
    auto document = Document();
    // Matched by the address of its core, so an equal-looking copy is not accepted.
    auto it =
        std::find_if(entities.begin(), entities.end(), [&](const auto& e) { return &Core(*e) == &entity; });
    if (it == entities.end()) throw CadError("the entity is not in this block");
    auto index = it - entities.begin();
    // Keeps the entity alive past the erase, which might otherwise drop its last owner while the
    // reference is still in use, and lets the undo put back the same object.
    auto held = *it;
    entities.erase(it);
    entity.erased = true;
    auto self = shared_from_this();
    // The undo restores drawing order: an entity taken from index 2 goes back to index 2. The
    // index fits only if later changes to the block have been undone first. Capturing self keeps
    // the block alive as long as the undo step.
    document->RecordUndo([self, held, index] {
        self->entities.insert(self->entities.begin() + index, held);
        Core(*held).erased = false;
    });
}

std::shared_ptr<CadLine> MemoryBlock::AddLine(const CadPoint& start, const CadPoint& end) {
    auto e = std::make_shared<MemLine>();
    e->start = start;
    e->end = end;
    return Add(e);
}

std::shared_ptr<CadCircle> MemoryBlock::AddCircle(const CadPoint& center, double radius) {
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(radius > 0)) throw CadError("radius must be positive");
    auto e = std::make_shared<MemCircle>();
    e->center = center;
    e->radius = radius;
    return Add(e);
}

std::shared_ptr<CadArc> MemoryBlock::AddArc(const CadPoint& center, double radius, double startAngle,
                                            double endAngle) {
    if (!(radius > 0)) throw CadError("radius must be positive");
    auto e = std::make_shared<MemArc>();
    e->center = center;
    e->radius = radius;
    // Start and end are folded separately and not put in order, so an arc may have a start angle
    // greater than its end angle.
    e->startAngle = FoldAngle(startAngle);
    e->endAngle = FoldAngle(endAngle);
    return Add(e);
}

std::shared_ptr<CadEllipse> MemoryBlock::AddEllipse(const CadPoint& center, const CadPoint& majorAxis,
                                                    double radiusRatio) {
    // The ratio is minor to major axis, so 1 gives a circle and a larger value would make the
    // major axis the shorter one. NaN fails too.
    if (!(radiusRatio > 0 && radiusRatio <= 1)) throw CadError("radius ratio must lie in (0, 1]");
    if (Length(majorAxis) == 0) throw CadError("major axis of zero length");
    auto e = std::make_shared<MemEllipse>();
    e->center = center;
    e->major = majorAxis;
    e->ratio = radiusRatio;
    // Parameters from 0 to a full turn make the ellipse closed.
    e->startParam = 0;
    e->endParam = kTwoPi;
    return Add(e);
}

std::shared_ptr<CadLwPolyline> MemoryBlock::AddLightWeightPolyline(const std::vector<double>& xy) {
    // Four numbers are two vertices, the least allowed; an odd count would leave an x without its
    // y and make the loop read past the end.
    if (xy.size() < 4 || xy.size() % 2 != 0)
        throw CadError("a polyline needs x, y pairs of two vertices or more");
    auto e = std::make_shared<MemLwPolyline>();
    for (std::size_t i = 0; i < xy.size(); i += 2) e->vertices.push_back({xy[i], xy[i + 1], 0});
    // Bulges run parallel to the vertices, one for each; 0 is a straight segment. Six input
    // numbers give three vertices and three bulges.
    e->bulges.assign(e->vertices.size(), 0);
    return Add(e);
}

std::shared_ptr<CadPolyline2d> MemoryBlock::AddPolyline(const std::vector<double>& xyz) {
    if (xyz.size() < 6 || xyz.size() % 3 != 0)
        throw CadError("a polyline needs x, y, z triples of two vertices or more");
    auto e = std::make_shared<MemPolyline2d>();
    for (std::size_t i = 0; i < xyz.size(); i += 3) e->vertices.push_back({xyz[i], xyz[i + 1], 0});
    // A 2D polyline lies at one height, taken from the first vertex. For 0,0,5, 10,0,7 the
    // elevation is 5 and the 7 is dropped; Add3DPoly keeps each z.
    e->elevation = xyz[2];
    e->bulges.assign(e->vertices.size(), 0);
    return Add(e);
}

std::shared_ptr<CadPolyline3d> MemoryBlock::Add3DPoly(const std::vector<double>& xyz) {
    if (xyz.size() < 6 || xyz.size() % 3 != 0)
        throw CadError("a polyline needs x, y, z triples of two vertices or more");
    auto e = std::make_shared<MemPolyline3d>();
    for (std::size_t i = 0; i < xyz.size(); i += 3) e->vertices.push_back({xyz[i], xyz[i + 1], xyz[i + 2]});
    return Add(e);
}

std::shared_ptr<CadText> MemoryBlock::AddText(const std::string& text, const CadPoint& point, double height) {
    // Only the height is checked; an empty text is accepted.
    if (!(height > 0)) throw CadError("text height must be positive");
    auto e = std::make_shared<MemText>();
    e->text = text;
    e->insertion = point;
    // Both points start out equal, so the text has a defined alignment point from the beginning.
    e->alignment = point;
    e->height = height;
    return Add(e);
}

namespace {

// True when block (by name) refers, directly or through other blocks, to the target block.
bool RefersTo(const MemoryDocument& document, const std::string& block, const std::string& target,
              int depth) {
    // Depth-first walk by name. If A contains B and B contains C, asking whether A refers to C
    // goes A, B, C and ends here with true.
    if (SameName(block, target)) return true;
    if (depth > 64) return true;  // deeper nesting than any drawing uses: treat as a cycle
    auto definition = document.FindBlock(block);
    // A name without a definition has no contents to follow, so it cannot lead to the target.
    if (!definition) return false;
    for (const auto& e : definition->entities) {
        if (auto ref = std::dynamic_pointer_cast<MemBlockReference>(e)) {
            if (RefersTo(document, ref->name, target, depth + 1)) return true;
        }
    }
    return false;
}

}  // namespace

std::shared_ptr<CadBlockReference> MemoryBlock::InsertBlock(const CadPoint& point,
                                                            const std::string& blockName, double xScale,
                                                            double yScale, double zScale, double rotation) {
    auto document = Document();
    auto definition = document->FindBlock(blockName);
    // The spaces are blocks too and FindBlock may return them, but they cannot be inserted as
    // references.
    if (!definition || definition->modelSpace || definition->paperSpace) {
        throw CadError("no block definition named " + blockName);
    }
    // Negative factors are allowed and mirror the block; only zero, which would flatten it, is
    // refused.
    if (xScale == 0 || yScale == 0 || zScale == 0) throw CadError("scale factors must not be 0");
    // The question is whether the inserted block already leads back to this one, as that would
    // close a loop. Model and paper space skip the walk because they can never be inserted
    // themselves.
    if (!modelSpace && !paperSpace && RefersTo(*document, definition->Name(), name_, 0)) {
        throw CadError("a block cannot refer to itself");
    }
    auto e = std::make_shared<MemBlockReference>();
    // Stores the definition's own spelling, not the caller's.
    e->name = definition->Name();
    e->insertion = point;
    e->scales = {xScale, yScale, zScale};
    e->rotation = FoldAngle(rotation);
    return Add(e);
}

void MemoryBlock::Delete() {
    auto document = Document();
    if (modelSpace || paperSpace) throw CadError("model space and paper space cannot be deleted");
    // References name their block rather than point to it, so each block of the drawing is
    // searched. A reference nested in another definition prevents deletion just as one in model
    // space does.
    for (const auto& block : document->Blocks()) {
        for (const auto& e : block->entities) {
            auto ref = std::dynamic_pointer_cast<MemBlockReference>(e);
            if (ref && SameName(ref->name, name_)) throw CadError("the block " + name_ + " is referenced");
        }
    }
    document->RemoveBlockDefinition(shared_from_this());
}

// ---- layers and linetypes ----

void MemoryLayer::SetColor(int value) {
    // In DXF, 0 and 256 stand for ByBlock and ByLayer, which give a layer no colour of its own, so
    // both are refused.
    if (value < 1 || value > 255) throw CadError("layer colour out of range");
    auto document = doc.lock();
    if (!document) throw CadError("the drawing of the layer is closed");
    // Setting the same colour again leaves no empty undo step.
    if (value == color) return;
    auto self = shared_from_this();
    // Recorded before the assignment so that the old colour is captured; the shared pointer keeps
    // the layer alive for the undo.
    document->RecordUndo([self, old = color] { self->color = old; });
    color = value;
}

void MemoryLayer::SetLinetype(const std::string& value) {
    auto document = doc.lock();
    if (!document) throw CadError("the drawing of the layer is closed");
    auto found = document->FindLinetype(value);
    // ByLayer and ByBlock are refused even if the table holds them, since a layer must supply an
    // actual linetype to its entities.
    if (!found || SameName(value, "ByLayer") || SameName(value, "ByBlock")) {
        throw CadError("linetype not loaded: " + value);
    }
    auto self = shared_from_this();
    document->RecordUndo([self, old = linetype] { self->linetype = old; });
    // Takes the table's spelling, so a request for "dashed" stores the name as it was loaded.
    linetype = found->name;
}

bool LookUpLinetype(const std::string& name, const std::string& file, MemoryLinetype& out) {
    // The metric linetype file's definitions (millimetre dashes, DXF sign convention).
    struct Definition {
        const char* name;
        const char* description;
        std::vector<double> pattern;
    };
    // Built once, on the first call. DASHED draws 12.7, leaves 6.35 and repeats every 19.05;
    // DASHED2 halves those lengths and DASHEDX2 doubles them.
    static const std::vector<Definition> kIsoLinetypes = {
        {"DASHED", "Dashed __ __ __ __ __ __ __ __ __ __ __ __ __ _", {12.7, -6.35}},
        {"DASHED2", "Dashed (.5x) _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _", {6.35, -3.175}},
        {"DASHEDX2", "Dashed (2x) ____  ____  ____  ____  ____  ___", {25.4, -12.7}},
        {"HIDDEN", "Hidden __ __ __ __ __ __ __ __ __ __ __ __ __ __", {6.35, -3.175}},
        {"HIDDEN2", "Hidden (.5x) _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _", {3.175, -1.5875}},
        {"HIDDENX2", "Hidden (2x) ____ ____ ____ ____ ____ ____ ____", {12.7, -6.35}},
        {"CENTER", "Center ____ _ ____ _ ____ _ ____ _ ____ _ ____", {31.75, -6.35, 6.35, -6.35}},
        {"CENTER2", "Center (.5x) ___ _ ___ _ ___ _ ___ _ ___ _ ___", {19.05, -3.175, 3.175, -3.175}},
        {"PHANTOM",
         "Phantom ______  __  __  ______  __  __  ______",
         {31.75, -6.35, 6.35, -6.35, 6.35, -6.35}},
        {"DOT", "Dot . . . . . . . . . . . . . . . . . . . . . . . .", {0, -6.35}},
        {"DASHDOT", "Dash dot __ . __ . __ . __ . __ . __ . __ . __", {12.7, -6.35, 0, -6.35}},
    };
    std::string f = UpperAscii(file);
    // Both names lead to the same definitions. The whole string is compared without regard to
    // case, so a file name with a folder in front is not recognised.
    if (f != "ISO.LIN" && f != "ACADISO.LIN") return false;
    for (const auto& d : kIsoLinetypes) {
        if (SameName(name, d.name)) {
            // The output is written only on a match; on false the caller's object is unchanged.
            out.name = d.name;
            out.description = d.description;
            out.pattern = d.pattern;
            return true;
        }
    }
    return false;
}

// ---- collections ----

int MemBlocks::Count() const {
    return static_cast<int>(doc_->Blocks().size());
}

std::shared_ptr<CadBlock> MemBlocks::Item(int index) const {
    // The range is checked against the document's current list, so an index is valid only until
    // blocks are added or removed.
    if (index < 0 || index >= Count()) throw CadError("block index out of range");
    return doc_->Blocks()[index];
}

std::shared_ptr<CadBlock> MemBlocks::Item(const std::string& name) const {
    auto block = doc_->FindBlock(name);
    // FindBlock reports a missing name with null, and this turns it into an error, so callers need
    // not test the result.
    if (!block) throw CadError("no block named " + name);
    return block;
}

std::shared_ptr<CadBlock> MemBlocks::AddBlock(const CadPoint& origin, const std::string& name) {
    return doc_->AddBlockDefinition(origin, name);
}

int MemLayers::Count() const {
    return static_cast<int>(doc_->Layers().size());
}

std::shared_ptr<CadLayer> MemLayers::Item(int index) const {
    // Indexes start at 0 and must be below the current count, as for blocks and linetypes.
    if (index < 0 || index >= Count()) throw CadError("layer index out of range");
    return doc_->Layers()[index];
}

std::shared_ptr<CadLayer> MemLayers::Item(const std::string& name) const {
    auto layer = doc_->FindLayer(name);
    if (!layer) throw CadError("no layer named " + name);
    return layer;
}

// The document makes the record, so the rules for new or repeated names lie there and not in this
// collection.
std::shared_ptr<CadLayer> MemLayers::AddLayer(const std::string& name) {
    return doc_->AddLayerRecord(name);
}

int MemLinetypes::Count() const {
    return static_cast<int>(doc_->Linetypes().size());
}

std::shared_ptr<CadLinetype> MemLinetypes::Item(int index) const {
    if (index < 0 || index >= Count()) throw CadError("linetype index out of range");
    return doc_->Linetypes()[index];
}

std::shared_ptr<CadLinetype> MemLinetypes::Item(const std::string& name) const {
    auto linetype = doc_->FindLinetype(name);
    if (!linetype) throw CadError("no linetype named " + name);
    return linetype;
}

// Returns nothing; the loaded linetype is then fetched with Item.
void MemLinetypes::LoadLinetype(const std::string& name, const std::string& file) {
    doc_->LoadLinetypeRecord(name, file);
}

}  // namespace umbrant
