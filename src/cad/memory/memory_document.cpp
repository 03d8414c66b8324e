// The drawing of the built-in host: document, system variables, undo groups, scripted user input
// and the typed insertion command; the application and connection.
#include "cad/memory/memory_document.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <optional>

#include "cad/memory/memory_entities.h"
#include "cad/memory/memory_geometry.h"
#include "cad/memory/memory_selection.h"
#include "cad/memory/memory_tables.h"
#include "dxf/dxf_out.h"
#include "dxf/text_encoding.h"

namespace umbrant {

namespace {

// Characters a symbol name (layer, block) may not hold.
bool ValidSymbolName(const std::string& name) {
    if (name.empty()) return false;
    // The asterisk is among the refused characters, so names such as "*Model_Space" cannot be
    // added or given by a rename; Initialize files the two layouts directly, without this check.
    return name.find_first_of("<>/\\\":;?*|=`") == std::string::npos;
}

// A whole text read as a number; nullopt when any of it is not.
std::optional<double> ParseNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "1.5x" fails the end test. The finite
    // test refuses "inf" and "nan", which strtod accepts, and numbers too large for a double.
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// "x,y" or "x,y,z" typed on the command line.
std::optional<CadPoint> ParseTypedPoint(const std::string& text) {
    std::vector<double> parts;
    std::size_t pos = 0;
    while (true) {
        std::size_t comma = text.find(',', pos);
        auto value =
            ParseNumber(text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        // An empty part is refused too, so "1,,2" and "1,2," are no points. "3,4" becomes (3,4,0),
        // while a single number or four parts fall through to nullopt below.
        if (!value) return std::nullopt;
        parts.push_back(*value);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    if (parts.size() == 2) return CadPoint{parts[0], parts[1], 0};
    if (parts.size() == 3) return CadPoint{parts[0], parts[1], parts[2]};
    return std::nullopt;
}

// Colour number of a CECOLOR value: "BYLAYER", "BYBLOCK" or a number 1..255.
std::optional<int> ColorOfText(const std::string& text) {
    std::string up = UpperAscii(text);
    if (up == "BYLAYER") return kCadColorByLayer;
    if (up == "BYBLOCK") return kCadColorByBlock;
    auto value = ParseNumber(text);
    // The range is tested before the cast. "7" and "7.0" both give 7; "0", "256" and "7.5" give
    // nullopt.
    if (value && *value >= 1 && *value <= 255 && *value == std::floor(*value))
        return static_cast<int>(*value);
    return std::nullopt;
}

// Requests to the user answered from the scripted input queue. Esc (or an empty queue) raises
// CadError with code kCancelled, Enter alone kNoInput, as the automation interface fails on both.
class MemUtility final : public CadUtility {
  public:
    explicit MemUtility(std::shared_ptr<MemoryDocument> doc) : doc_(std::move(doc)) {}

    void Prompt(const std::string& text) override { doc_->Log(text); }

    CadPoint GetPoint(const std::optional<CadPoint>& /*base*/, const std::string& prompt) override {
        if (!prompt.empty()) doc_->Log(prompt);
        // A cancelled or empty answer throws here, before LASTPOINT is touched, so the variable
        // keeps the point of the last successful request.
        CadPoint p = TakePoint();
        doc_->SetLastPoint(p);
        return p;
    }

    double GetAngle(const std::optional<CadPoint>& base, const std::string& prompt) override {
        if (!prompt.empty()) doc_->Log(prompt);
        ScriptedInput input = doc_->NextInput();
        if (input.kind == ScriptedInput::Kind::kAngle) return FoldAngle(input.angle);
        // With a base one point is enough, and the angle runs from the base to it. Without one,
        // the input already taken is the first point and a second is taken from the queue, in that
        // order. From base (0,0) to the point (0,5), atan2(5, 0) gives pi/2.
        CadPoint first = base ? *base : PointOf(input);
        CadPoint second = base ? PointOf(input) : TakePoint();
        return FoldAngle(std::atan2(second.y - first.y, second.x - first.x));
    }

    PickedEntity GetEntity(const std::string& prompt) override {
        if (!prompt.empty()) doc_->Log(prompt);
        ScriptedInput input = doc_->NextInput();
        // Esc and Enter are sorted out first so that they keep their own error codes; the checks
        // after it treat a plain point as a pick that hit nothing and other kinds as a mistake in
        // the script.
        Refuse(input);
        if (input.kind == ScriptedInput::Kind::kPoint)
            throw CadError("nothing picked", CadErrorCode::kNoInput);
        if (input.kind != ScriptedInput::Kind::kEntity)
            throw CadError("scripted input: an entity pick was expected");
        // Searches block definitions and paper space as well as model space, unlike
        // ScriptedSelection, which looks in model space alone.
        for (const auto& block : doc_->Blocks()) {
            for (const auto& entity : block->entities) {
                if (entity->GetHandle() == input.handle) return {entity, input.point};
            }
        }
        throw CadError("scripted input: no entity has the handle " + input.handle);
    }

  private:
    static void Refuse(const ScriptedInput& input) {
        if (input.kind == ScriptedInput::Kind::kCancel) throw CadError("*Cancel*", CadErrorCode::kCancelled);
        if (input.kind == ScriptedInput::Kind::kEnter) throw CadError("no input", CadErrorCode::kNoInput);
    }
    static CadPoint PointOf(const ScriptedInput& input) {
        Refuse(input);
        // A wrong kind of input carries no cancel or no-input code, so a caller can tell a mistake
        // in the script from a user who backed out.
        if (input.kind != ScriptedInput::Kind::kPoint) throw CadError("scripted input: a point was expected");
        return input.point;
    }
    CadPoint TakePoint() { return PointOf(doc_->NextInput()); }

    std::shared_ptr<MemoryDocument> doc_;
};

}  // namespace

// ---- scripted input ----

ScriptedInput ScriptedInput::Point(const CadPoint& p) {
    ScriptedInput s;
    s.kind = Kind::kPoint;
    s.point = p;
    return s;
}

ScriptedInput ScriptedInput::Angle(double radians) {
    ScriptedInput s;
    s.kind = Kind::kAngle;
    s.angle = radians;
    return s;
}

ScriptedInput ScriptedInput::Entity(const std::string& handle, const CadPoint& picked) {
    ScriptedInput s;
    s.kind = Kind::kEntity;
    s.handle = handle;
    s.point = picked;
    return s;
}

ScriptedInput ScriptedInput::Select(std::vector<std::string> handles) {
    ScriptedInput s;
    s.kind = Kind::kSelection;
    s.handles = std::move(handles);
    return s;
}

ScriptedInput ScriptedInput::SelectWhere(std::function<bool(const CadEntity&)> predicate) {
    ScriptedInput s;
    s.kind = Kind::kSelection;
    // A set predicate takes precedence: ScriptedSelection then ignores the handles list.
    s.predicate = std::move(predicate);
    return s;
}

ScriptedInput ScriptedInput::SelectLayer(const std::string& layer) {
    // The layer name is captured by value because the predicate is called later, when the queued
    // input is used.
    return SelectWhere([layer](const CadEntity& e) { return SameName(e.GetLayer(), layer); });
}

ScriptedInput ScriptedInput::SelectAll() {
    return SelectWhere([](const CadEntity&) { return true; });
}

ScriptedInput ScriptedInput::Enter() {
    ScriptedInput s;
    s.kind = Kind::kEnter;
    return s;
}

ScriptedInput ScriptedInput::Cancel() {
    // No kind is set here, so the default kind of ScriptedInput has to be the cancelling one.
    return ScriptedInput{};
}

// ---- document ----

MemoryDocument::MemoryDocument(std::string name) : name_(std::move(name)) {}

MemoryDocument::~MemoryDocument() = default;

std::shared_ptr<MemoryDocument> MemoryDocument::Create(const std::string& name) {
    std::shared_ptr<MemoryDocument> doc(new MemoryDocument(name));
    // Initialize hands weak_from_this() to the blocks and the layer. That pointer is empty until a
    // shared_ptr owns the document, so this work cannot move into the constructor.
    doc->Initialize();
    return doc;
}

void MemoryDocument::Initialize() {
    for (const char* layout : {"*Model_Space", "*Paper_Space"}) {
        auto block = std::make_shared<MemoryBlock>();
        block->doc = weak_from_this();
        block->name_ = layout;
        // The first pass finds blocks_ empty and makes model space, the second makes paper space.
        // Nothing here records an undo step, so Undo cannot take the layouts, layer "0" or the
        // standard linetypes away.
        block->modelSpace = blocks_.empty();
        block->paperSpace = !blocks_.empty();
        FileBlock(block, blocks_.size());
    }
    auto layer0 = std::make_shared<MemoryLayer>();
    layer0->doc = weak_from_this();
    layer0->name = "0";
    layers_.push_back(layer0);
    const std::pair<const char*, const char*> standard[] = {
        {"ByBlock", ""}, {"ByLayer", ""}, {"Continuous", "Solid line"}};
    for (auto [name, description] : standard) {
        auto linetype = std::make_shared<MemoryLinetype>();
        linetype->name = name;
        linetype->description = description;
        linetypes_.push_back(linetype);
    }
    // The keys are upper case because lookups fold the asked name to upper case. The type of each
    // first value is binding: SetSystemVariable refuses another type, so DIMSCALE has to start as
    // 1.0 and not as 1.
    variables_ = {
        {"SNAPMODE", 0},
        {"BLIPMODE", 0},
        {"DIMSCALE", 1.0},
        {"CECOLOR", std::string("BYLAYER")},
        {"CELTYPE", std::string("BYLAYER")},
        {"CLAYER", std::string("0")},
        {"OSMODE", 4133},
        {"LASTPOINT", CadPoint{}},
        {"FILEDIA", 1},
        {"CMDECHO", 1},
        {"INSUNITS", 4},
        {"ACADVER", std::string("AC1015")},
    };
}

std::shared_ptr<CadBlock> MemoryDocument::GetModelSpace() {
    return ModelSpace();
}
std::shared_ptr<CadBlocks> MemoryDocument::GetBlocks() {
    // Each call makes a new collection object, while the definitions stay in the document, so
    // nothing is lost when a caller drops it.
    return std::make_shared<MemBlocks>(shared_from_this());
}
std::shared_ptr<CadLayers> MemoryDocument::GetLayers() {
    return std::make_shared<MemLayers>(shared_from_this());
}
std::shared_ptr<CadLinetypes> MemoryDocument::GetLinetypes() {
    return std::make_shared<MemLinetypes>(shared_from_this());
}
std::shared_ptr<CadSelectionSets> MemoryDocument::GetSelectionSets() {
    return std::make_shared<MemSelectionSets>(shared_from_this());
}
std::shared_ptr<CadUtility> MemoryDocument::GetUtility() {
    return std::make_shared<MemUtility>(shared_from_this());
}

std::shared_ptr<CadEntity> MemoryDocument::ObjectIdToObject(std::int64_t id) {
    for (const auto& block : blocks_) {
        for (const auto& entity : block->entities) {
            if (entity->GetObjectId() == id) return entity;
        }
    }
    throw CadError("no object with id " + std::to_string(id));
}

// blocksByName_ is an index over blocks_, and the two must change together. Adding and removing go
// through FileBlock and UnfileBlock; a rename moves the key alone.
std::shared_ptr<MemoryBlock> MemoryDocument::FindBlock(const std::string& name) const {
    auto found = blocksByName_.find(NameKey(name));
    return found == blocksByName_.end() ? nullptr : found->second;
}

void MemoryDocument::FileBlock(const std::shared_ptr<MemoryBlock>& block, std::size_t index) {
    // The index lets an undone removal put the definition back at its old position; new
    // definitions pass blocks_.size() and go to the end.
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(index), block);
    blocksByName_[NameKey(block->name_)] = block;
}

void MemoryDocument::UnfileBlock(const std::shared_ptr<MemoryBlock>& block) {
    blocks_.erase(std::remove(blocks_.begin(), blocks_.end(), block), blocks_.end());
    auto filed = blocksByName_.find(NameKey(block->name_));
    // The key is dropped only while it still leads to this block, so another block filed under the
    // same name keeps its entry.
    if (filed != blocksByName_.end() && filed->second == block) blocksByName_.erase(filed);
}

std::shared_ptr<MemoryLayer> MemoryDocument::FindLayer(const std::string& name) const {
    for (const auto& layer : layers_) {
        if (SameName(layer->name, name)) return layer;
    }
    return nullptr;
}

std::shared_ptr<MemoryLinetype> MemoryDocument::FindLinetype(const std::string& name) const {
    for (const auto& linetype : linetypes_) {
        if (SameName(linetype->name, name)) return linetype;
    }
    return nullptr;
}

void MemoryDocument::Register(CadEntity& entity, bool currentProperties) {
    MemEntityCore& core = Core(entity);
    // Id and handle come from one counter, which Undo does not turn back. A later entity therefore
    // has a larger id, and LastEntity depends on that.
    core.id = static_cast<std::int64_t>(nextHandle_);
    core.handle = DxfHandleText(nextHandle_);
    ++nextHandle_;
    // Without current properties the entity gets its identity here and keeps the layer, colour and
    // linetype it already has.
    if (!currentProperties) return;
    core.layer = std::get<std::string>(variables_.at("CLAYER"));
    core.color = ColorOfText(std::get<std::string>(variables_.at("CECOLOR"))).value_or(kCadColorByLayer);
    auto linetype = FindLinetype(std::get<std::string>(variables_.at("CELTYPE")));
    // CELTYPE is stored in upper case, so the spelling is taken from the linetype record:
    // "BYLAYER" becomes "ByLayer". A linetype no longer loaded, for instance after its load was
    // undone, falls back to ByLayer.
    core.linetype = linetype ? linetype->name : "ByLayer";
}

void MemoryDocument::RecordUndo(std::function<void()> undo) {
    // Steps run by Undo may call code that records changes; those must not become new undo steps.
    if (undoing_) return;
    // Inside an open group the step joins the group on top of the stack. Outside one it forms a
    // group of its own and takes one Undo by itself. UndoGroup here is the document's list of
    // actions, not the guard of that name.
    if (undoDepth_ > 0 && !undo_.empty()) {
        undo_.back().actions.push_back(std::move(undo));
    } else {
        undo_.push_back(UndoGroup{{std::move(undo)}});
    }
}

void MemoryDocument::RecordAppend(const std::shared_ptr<MemoryBlock>& block,
                                  const std::shared_ptr<MemEntityCore>& entity) {
    // openGroup_ is 0 outside a group, so an entity added there is marked as belonging to none.
    entity->bornInGroup = openGroup_;
    if (undoing_) return;
    // A run is kept only while its group is open (CloseUndoGroup ends it).
    if (appendRun_ && appendRun_->block == block && undo_.back().actions.size() == appendRunAction_ + 1) {
        appendRun_->entities.push_back(entity);
        return;
    }
    auto run = std::make_shared<AppendRun>();
    run->block = block;
    run->entities.push_back(entity);
    // The action shares the run instead of copying it, so entities added to the run later are
    // undone by this same action. A load of a thousand entities into one block can thus cost a
    // single step.
    RecordUndo([run] { run->Undo(); });
    appendRun_.reset();
    if (undoDepth_ > 0) {
        appendRun_ = std::move(run);
        // The action was just recorded, so it is the last one and size minus one is its index.
        appendRunAction_ = undo_.back().actions.size() - 1;
    }
}

void MemoryDocument::AppendRun::Undo() const {
    auto& list = block->entities;
    for (auto it = entities.rbegin(); it != entities.rend(); ++it) {
        MemEntityCore* entity = it->get();
        // Undone in reverse order, the entity is the last one (a search of the whole list per
        // entity would make undoing a large drawing's load quadratic).
        if (!list.empty() && &Core(*list.back()) == entity)
            list.pop_back();
        else
            list.erase(
                std::remove_if(list.begin(), list.end(), [&](const auto& e) { return &Core(*e) == entity; }),
                list.end());
        entity->erased = true;
    }
}

void MemoryDocument::StartUndoMark() {
    // Marks nest, and only the outermost opens a group; inner ones just count. With Start, Start,
    // End, End the group closes at the second End. A group in which nothing happens still stays on
    // the stack and takes one Undo.
    if (undoDepth_++ == 0) {
        undo_.push_back(UndoGroup{});
        openGroup_ = ++groupsOpened_;
    }
}

void MemoryDocument::EndUndoMark() {
    // An end mark without a start is ignored, so the depth does not go below zero. That also
    // covers a guard that ends after Undo has already reset the depth.
    if (undoDepth_ > 0 && --undoDepth_ == 0) CloseUndoGroup();
}

void MemoryDocument::CloseUndoGroup() {
    openGroup_ = 0;
    appendRun_.reset();
}

bool MemoryDocument::Undo() {
    // Undo ends a group that is still open, since that group is the one about to be taken off the
    // stack; later changes then start groups of their own.
    undoDepth_ = 0;
    CloseUndoGroup();
    if (undo_.empty()) return false;
    UndoGroup group = std::move(undo_.back());
    undo_.pop_back();
    undoing_ = true;
    // Newest first, because later actions build on earlier ones. For a block that was added and
    // then renamed, the old name comes back first, and then the block is taken out of both the
    // list and the index under the name it was added with.
    for (auto it = group.actions.rbegin(); it != group.actions.rend(); ++it) (*it)();
    undoing_ = false;
    return true;
}

void MemoryDocument::Regen(int which) {
    if (which != 0 && which != 1) throw CadError("Regen takes 0 (active viewport) or 1 (all viewports)");
    ++regenCount_;
}

std::shared_ptr<MemoryBlock> MemoryDocument::AddBlockDefinition(const CadPoint& origin,
                                                                const std::string& name) {
    if (!ValidSymbolName(name)) throw CadError("invalid block name: " + name);
    // A known name gives back the existing definition unchanged: the origin passed in is ignored
    // and no undo step is recorded.
    if (auto existing = FindBlock(name)) return existing;
    auto block = std::make_shared<MemoryBlock>();
    block->doc = weak_from_this();
    block->name_ = name;
    block->origin = origin;
    FileBlock(block, blocks_.size());
    // The action sits in the document's own undo list, so the plain this pointer stays valid for
    // as long as the action exists. The shared pointer keeps the block alive with it.
    RecordUndo([this, block] {
        UnfileBlock(block);
        block->erased = true;
    });
    return block;
}

void MemoryDocument::RemoveBlockDefinition(const std::shared_ptr<MemoryBlock>& block) {
    auto it = std::find(blocks_.begin(), blocks_.end(), block);
    if (it == blocks_.end()) throw CadError("the block definition is not in the drawing");
    // The position is found before the block is taken out, so that undo can restore the same
    // order. Since newer steps are undone first, the list then has the length it had after the
    // removal.
    auto index = static_cast<std::size_t>(it - blocks_.begin());
    UnfileBlock(block);
    block->erased = true;
    RecordUndo([this, block, index] {
        FileBlock(block, index);
        block->erased = false;
    });
}

void MemoryDocument::RenameBlockDefinition(const std::shared_ptr<MemoryBlock>& block,
                                           const std::string& name) {
    if (block->modelSpace || block->paperSpace)
        throw CadError("model space and paper space cannot be renamed");
    // A removed definition may still be held by a caller; it is no longer filed under its name, or
    // another block is, and both cases are refused.
    if (FindBlock(block->name_) != block) throw CadError("the block definition is not in the drawing");
    if (!ValidSymbolName(name)) throw CadError("invalid block name: " + name);
    // Finding the block itself is allowed, so a rename may change just the letter case.
    if (auto other = FindBlock(name); other && other != block) {
        throw CadError("a block named " + name + " exists already");
    }
    // The references name their block; they follow it, each keeping its former spelling for undo.
    struct Renamed {
        std::shared_ptr<MemBlockReference> reference;
        std::string former;
    };
    std::vector<Renamed> references;
    // The search covers all blocks, because a reference may also sit inside another block's
    // definition.
    for (const auto& owner : blocks_) {
        for (const auto& entity : owner->entities) {
            auto reference = std::dynamic_pointer_cast<MemBlockReference>(entity);
            if (reference && SameName(reference->name, block->name_))
                references.push_back({reference, reference->name});
        }
    }
    auto setName = [this, block](const std::string& to) {
        // The old key is erased while name_ still holds the old name, and before the new key is
        // written. If both spellings share one key, the entry is thus put back and not lost.
        blocksByName_.erase(NameKey(block->name_));
        block->name_ = to;
        blocksByName_[NameKey(to)] = block;
    };
    const std::string former = block->name_;
    setName(name);
    for (auto& r : references) r.reference->name = name;
    // All checks are done before the first change, so a refused rename leaves nothing to undo. The
    // action holds copies of the old name and of the references with their former spelling.
    RecordUndo([setName, former, references] {
        setName(former);
        for (const auto& r : references) r.reference->name = r.former;
    });
}

std::shared_ptr<MemoryLayer> MemoryDocument::AddLayerRecord(const std::string& name) {
    if (!ValidSymbolName(name)) throw CadError("invalid layer name: " + name);
    // An existing layer is returned as it is and records nothing.
    if (auto existing = FindLayer(name)) return existing;
    auto layer = std::make_shared<MemoryLayer>();
    layer->doc = weak_from_this();
    layer->name = name;
    layers_.push_back(layer);
    RecordUndo(
        [this, layer] { layers_.erase(std::remove(layers_.begin(), layers_.end(), layer), layers_.end()); });
    return layer;
}

void MemoryDocument::LoadLinetypeRecord(const std::string& name, const std::string& file) {
    // Loading twice is an error here, which is why EnsureLinetype looks through the loaded
    // linetypes before it asks for a load.
    if (FindLinetype(name)) throw CadError("the linetype " + name + " is loaded already");
    auto linetype = std::make_shared<MemoryLinetype>();
    // The record is filled before it joins the list, so a failed lookup leaves the drawing as it
    // was.
    if (!LookUpLinetype(name, file, *linetype)) {
        throw CadError("no linetype " + name + " in the linetype file " + file);
    }
    linetypes_.push_back(linetype);
    RecordUndo([this, linetype] {
        linetypes_.erase(std::remove(linetypes_.begin(), linetypes_.end(), linetype), linetypes_.end());
    });
}

std::shared_ptr<MemorySelectionSet> MemoryDocument::AddSelectionSetRecord(const std::string& name) {
    if (name.empty()) throw CadError("a selection set needs a name");
    for (const auto& set : selectionSets_) {
        if (SameName(set->name, name)) throw CadError("the selection set " + name + " exists already");
    }
    auto set = std::make_shared<MemorySelectionSet>();
    set->doc = weak_from_this();
    set->name = name;
    // Selection sets are not part of the undo history: no step is recorded, and Undo does not
    // remove the set.
    selectionSets_.push_back(set);
    return set;
}

// ---- system variables ----

CadValue MemoryDocument::GetSystemVariable(const std::string& name) {
    auto it = variables_.find(UpperAscii(name));
    if (it == variables_.end()) throw CadError("unknown system variable " + name);
    return it->second;
}

void MemoryDocument::SetSystemVariable(const std::string& name, const CadValue& value) {
    std::string key = UpperAscii(name);
    auto it = variables_.find(key);
    if (it == variables_.end()) throw CadError("unknown system variable " + name);
    CadValue stored = value;
    // A whole number is accepted for a real variable, so DIMSCALE set to 2 is stored as 2.0. The
    // reverse, a real for a whole-number variable, fails the type test below.
    if (std::holds_alternative<double>(it->second) && std::holds_alternative<int>(value)) {
        stored = static_cast<double>(std::get<int>(value));
    }
    if (stored.index() != it->second.index()) throw CadError("wrong type of value for " + name);
    if (key == "CLAYER") {
        auto layer = FindLayer(std::get<std::string>(stored));
        if (!layer) throw CadError("no layer named " + std::get<std::string>(stored));
        // The layer's own spelling is stored, whatever case the caller used, and Register copies
        // it into new entities.
        stored = layer->name;
    } else if (key == "CECOLOR") {
        if (!ColorOfText(std::get<std::string>(stored))) throw CadError("invalid colour for CECOLOR");
        stored = UpperAscii(std::get<std::string>(stored));
    } else if (key == "CELTYPE") {
        auto linetype = FindLinetype(std::get<std::string>(stored));
        if (!linetype) throw CadError("linetype not loaded: " + std::get<std::string>(stored));
        stored = UpperAscii(linetype->name);
    } else if (key == "ACADVER") {
        throw CadError("ACADVER is read-only");
    }
    // Recorded after all checks and before the assignment, so a refused value leaves no step and
    // the capture still reads the old one. The undo writes straight into the table, since the old
    // value has passed the checks already.
    RecordUndo([this, key, old = it->second] { variables_[key] = old; });
    it->second = stored;
}

// ---- scripted input and command line ----

void MemoryDocument::PushInput(ScriptedInput input) {
    input_.push_back(std::move(input));
}

ScriptedInput MemoryDocument::NextInput() {
    // A script that has run out answers with Esc, so waiting commands and requests end instead of
    // waiting for input that does not come.
    if (input_.empty()) return ScriptedInput::Cancel();
    ScriptedInput next = std::move(input_.front());
    input_.pop_front();
    return next;
}

std::string MemoryDocument::CommandLogText() const {
    std::string all;
    for (const auto& line : log_) all += line;
    return all;
}

std::vector<std::shared_ptr<CadEntity>> MemoryDocument::ScriptedSelection(const ScriptedInput& input,
                                                                          const CadSelectionFilter& filter) {
    std::vector<std::shared_ptr<CadEntity>> chosen;
    const auto& entities = ModelSpace()->entities;
    if (input.predicate) {
        for (const auto& entity : entities) {
            if (input.predicate(*entity) && PassesFilter(*entity, filter)) chosen.push_back(entity);
        }
        return chosen;
    }
    for (const auto& handle : input.handles) {
        // An unknown handle is an error in the script and throws, while an entity the filter
        // refuses is just left out. The result follows the order of the handles, and a handle
        // given twice is chosen twice.
        auto it = std::find_if(entities.begin(), entities.end(),
                               [&](const auto& e) { return SameName(e->GetHandle(), handle); });
        if (it == entities.end())
            throw CadError("scripted input: no model-space entity has the handle " + handle);
        if (PassesFilter(**it, filter)) chosen.push_back(*it);
    }
    return chosen;
}

std::shared_ptr<CadEntity> MemoryDocument::LastEntity() const {
    std::shared_ptr<CadEntity> last;
    for (const auto& entity : ModelSpace()->entities) {
        // The largest id marks the entity registered last, whatever its place in the list; an
        // empty model space gives null.
        if (!last || entity->GetObjectId() > last->GetObjectId()) last = entity;
    }
    return last;
}

void MemoryDocument::SendCommand(const std::string& text) {
    log_.push_back(text);
    for (char c : text) {
        if (c == '\x03') {
            typed_.clear();
            CancelCommand();
        } else if (c == '\r' || c == '\n' || c == ' ') {
            // The token is copied out and typed_ emptied before it is handled. Text without an end
            // stays in typed_ for the next call, so "-INS" followed by "ERT\r" still starts the
            // command.
            std::string token = typed_;
            typed_.clear();
            CommandToken(token);
        } else {
            typed_ += c;
        }
    }
}

void MemoryDocument::CancelCommand() {
    // With no command running there is nothing to cancel, and no cancel line is logged.
    if (command_.state == CommandState::kIdle) return;
    command_ = Command{};
    log_.push_back("*Cancel*\r\n");
}

void MemoryDocument::CommandToken(const std::string& token) {
    std::string up = UpperAscii(token);
    // One token moves the command on by one state. The text of InsertCommandText goes from idle to
    // the name, then to the insertion point; S and 1.0 go to the scale and back, R and the angle
    // to the rotation and back. It ends at the insertion point with scale 1 and the angle set,
    // waiting for the user.
    switch (command_.state) {
        case CommandState::kIdle: {
            if (token.empty()) return;
            while (!up.empty() && (up[0] == '_' || up[0] == '\'' || up[0] == '.')) up.erase(0, 1);
            if (up == "-INSERT") {
                command_ = Command{};
                command_.state = CommandState::kInsertName;
                log_.push_back("Enter block name: ");
            } else if (variables_.count(up)) {
                command_ = Command{};
                command_.state = CommandState::kVariable;
                command_.variable = up;
            } else {
                log_.push_back("Unknown command \"" + token + "\".\r\n");
            }
            return;
        }
        case CommandState::kInsertName: {
            auto block = token.empty() ? nullptr : FindBlock(token);
            // The command ends here, so the rest of a text sent in one piece is read as new
            // commands: "S" and "1.0" are then logged as unknown. The layouts count as not found.
            if (!block || block->modelSpace || block->paperSpace) {
                log_.push_back("Block \"" + token + "\" not found.\r\n");
                command_ = Command{};
                return;
            }
            // Keeps the spelling of the definition, not the typed one.
            command_.blockName = block->Name();
            command_.state = CommandState::kInsertPoint;
            log_.push_back("Specify insertion point or [Scale/Rotate]: ");
            return;
        }
        case CommandState::kInsertPoint: {
            // The option letters are tried before a point. Enter alone gives an empty token, which
            // is neither, and cancels the insertion.
            if (up == "S") {
                command_.state = CommandState::kInsertScale;
            } else if (up == "R") {
                command_.state = CommandState::kInsertRotation;
            } else if (auto p = ParseTypedPoint(token)) {
                FinishInsert(*p);
            } else if (token.empty()) {
                CancelCommand();
            } else {
                log_.push_back("Invalid input.\r\n");
            }
            return;
        }
        case CommandState::kInsertScale:
        case CommandState::kInsertRotation: {
            bool scale = command_.state == CommandState::kInsertScale;
            auto value = ParseNumber(token);
            // Enter alone keeps the current value and returns to the insertion point. A bad
            // number, or a scale of 0, leaves the state as it is, so the next token is again read
            // as the value.
            if (!token.empty() && (!value || (scale && *value == 0))) {
                log_.push_back("Invalid input.\r\n");
                return;
            }
            if (value) (scale ? command_.scale : command_.rotationDegrees) = *value;
            command_.state = CommandState::kInsertPoint;
            return;
        }
        case CommandState::kVariable: {
            // Copied first, because the reset on the next line clears the command along with the
            // variable name. The command is over after this one token, whether the value is
            // accepted or not.
            std::string variable = command_.variable;
            command_ = Command{};
            if (token.empty()) return;
            const CadValue& current = variables_.at(variable);
            try {
                if (std::holds_alternative<std::string>(current)) {
                    SetSystemVariable(variable, token);
                } else if (std::holds_alternative<CadPoint>(current)) {
                    auto p = ParseTypedPoint(token);
                    if (!p) throw CadError("invalid point");
                    SetSystemVariable(variable, *p);
                } else {
                    auto value = ParseNumber(token);
                    if (!value) throw CadError("invalid number");
                    if (std::holds_alternative<int>(current)) {
                        SetSystemVariable(variable, static_cast<int>(*value));
                    } else {
                        SetSystemVariable(variable, *value);
                    }
                }
            } catch (const CadError& e) {
                // A refused value is reported in the command log, as on a real command line, and
                // does not throw into the caller of SendCommand.
                log_.push_back(std::string(e.what()) + "\r\n");
            }
            return;
        }
    }
}

void MemoryDocument::FinishInsert(const CadPoint& point) {
    Command done = command_;
    // The command is idle before the insertion is tried, so it has ended even if the insertion
    // fails; the failure goes to the log.
    command_ = Command{};
    try {
        // The one scale serves all three axes. The typed rotation is in degrees and is turned into
        // radians here: 90 becomes pi/2.
        ModelSpace()->InsertBlock(point, done.blockName, done.scale, done.scale, done.scale,
                                  done.rotationDegrees * std::numbers::pi / 180);
        SetLastPoint(point);
    } catch (const CadError& e) {
        log_.push_back(std::string(e.what()) + "\r\n");
    }
}

void MemoryDocument::RunPendingUserInput() {
    // Half-typed text that the program never ended: the person presses Esc.
    if (!typed_.empty()) {
        typed_.clear();
        CancelCommand();
        // The scripted input is left untouched in this case; the next request or command gets it.
        return;
    }
    while (command_.state != CommandState::kIdle) {
        ScriptedInput input = NextInput();
        // A point is accepted only at the insertion point prompt. At another prompt it cancels the
        // command, as do an angle, a pick or a selection. The loop ends because a point or a
        // cancel makes the command idle, Enter leads there through CommandToken, and an empty
        // queue answers with Esc.
        if (command_.state == CommandState::kInsertPoint && input.kind == ScriptedInput::Kind::kPoint) {
            log_.push_back("(" + std::to_string(input.point.x) + "," + std::to_string(input.point.y) + "," +
                           std::to_string(input.point.z) + ")\r\n");
            FinishInsert(input.point);
        } else if (input.kind == ScriptedInput::Kind::kEnter) {
            CommandToken("");
        } else {
            CancelCommand();
        }
    }
}

// ---- application and connection ----

MemoryApplication::MemoryApplication() : document_(MemoryDocument::Create()) {}

CadState MemoryApplication::GetState() {
    // The user's part is played before the state is read, so a command left waiting by SendCommand
    // has been finished or cancelled by the first poll. PlaceBlockInteractively depends on this to
    // leave its loop.
    document_->RunPendingUserInput();
    return CadState(!document_->CommandActive());
}

std::shared_ptr<CadApplication> MemoryConnection::Application() {
    // Throws, instead of returning null, when nothing is running, so callers need no null test.
    if (!running_) throw CadError("no CAD application is running");
    return application_;
}

}  // namespace umbrant
