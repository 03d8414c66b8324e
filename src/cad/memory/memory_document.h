// The drawing of the built-in host, held in memory and changed through the CAD host interface: the
// document with its system variables, undo groups, scripted user input and DXF load and save, and
// the application and connection around it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cad/cad_host.h"

namespace umbrant {

struct DxfSource;

class MemEntityCore;
class MemoryBlock;
class MemoryLayer;
class MemoryLinetype;
class MemorySelectionSet;

// One action of the person at the CAD window, taken from the input queue whenever the host has to
// ask the user (GetPoint, GetAngle, GetEntity, SelectOnScreen, the insertion point of a typed
// insertion). An empty queue answers as Esc.
struct ScriptedInput {
    enum class Kind { kPoint, kAngle, kEntity, kSelection, kEnter, kCancel };
    Kind kind = Kind::kCancel;
    CadPoint point;                    // kPoint; the picked point of kEntity
    double angle = 0;                  // kAngle, radians
    std::string handle;                // kEntity
    std::vector<std::string> handles;  // kSelection by handles, in this order
    // kSelection by predicate over model space (used when set, instead of handles).
    std::function<bool(const CadEntity&)> predicate;

    static ScriptedInput Point(const CadPoint& p);
    static ScriptedInput Angle(double radians);
    static ScriptedInput Entity(const std::string& handle, const CadPoint& picked);
    static ScriptedInput Select(std::vector<std::string> handles);
    static ScriptedInput SelectWhere(std::function<bool(const CadEntity&)> predicate);
    static ScriptedInput SelectLayer(const std::string& layer);
    static ScriptedInput SelectAll();
    static ScriptedInput Enter();
    static ScriptedInput Cancel();
};

// The drawing. Create it with MemoryDocument::Create(); every object it hands out refers back to it.
// The $INSUNITS code of a unit as --units names it: mm, cm, m, in, ft; none for another name.
std::optional<int> InsunitsOfName(const std::string& name);

class MemoryDocument : public CadDocument, public std::enable_shared_from_this<MemoryDocument> {
  public:
    static std::shared_ptr<MemoryDocument> Create(const std::string& name = "Drawing1.dwg");
    ~MemoryDocument() override;

    // CadDocument
    std::string GetName() const override { return name_; }
    std::shared_ptr<CadBlock> GetModelSpace() override;
    std::shared_ptr<CadBlocks> GetBlocks() override;
    std::shared_ptr<CadLayers> GetLayers() override;
    std::shared_ptr<CadLinetypes> GetLinetypes() override;
    std::shared_ptr<CadSelectionSets> GetSelectionSets() override;
    std::shared_ptr<CadUtility> GetUtility() override;
    std::shared_ptr<CadEntity> ObjectIdToObject(std::int64_t id) override;
    CadValue GetSystemVariable(const std::string& name) override;
    void SetSystemVariable(const std::string& name, const CadValue& value) override;
    void SendCommand(const std::string& text) override;
    void StartUndoMark() override;
    void EndUndoMark() override;
    void Regen(int which) override;

    // Scripted user input.
    void PushInput(ScriptedInput input);
    std::size_t PendingInput() const { return input_.size(); }
    void ClearInput() { input_.clear(); }
    // Everything written to the command line: prompts, Prompt texts, typed commands, host replies.
    const std::vector<std::string>& CommandLog() const { return log_; }
    // The whole command line history as one text.
    std::string CommandLogText() const;

    // Undoes the last undo group (an open group is closed first): entities, blocks, layers and
    // linetypes added in it disappear, deleted ones come back, changed properties and system
    // variables return to their former values. False when there is nothing to undo.
    bool Undo();
    int RegenCount() const { return regenCount_; }
    // Undo groups started and not yet ended.
    int OpenUndoGroups() const { return undoDepth_; }

    // True while a command sent with SendCommand waits for more input.
    bool CommandActive() const { return command_.state != CommandState::kIdle; }
    // Lets the scripted user answer what a running command asks (the insertion point of a typed
    // insertion); the application calls it when asked for its state.
    void RunPendingUserInput();

    // The unit of the loaded drawing's lengths ($INSUNITS: 4 millimetres, 6 metres, 1 inches ...;
    // 0 unitless, -1 not given) and millimetres per such unit. The document holds millimetres:
    // LoadDxf multiplies every length by mmPerUnit and SaveDxf divides it again, so the file
    // written keeps the drawing's own unit.
    struct Units {
        int insunits = -1;
        double mmPerUnit = 1;
    };
    const Units& DrawingUnits() const { return units_; }
    // The name of the drawing's unit as --units takes it (mm, cm, m, in, ft) and as JSON names it.
    std::string DrawingUnitName() const;
    // What LoadDxf told about the file for the user to read (units converted, units in doubt).
    const std::vector<std::string>& LoadNotes() const { return loadNotes_; }

    // Writes the drawing as DXF: "AC1015" (R2000, strings in code page 932) or "AC1018" (R2004, the
    // same), or "AC1021", "AC1024", "AC1027", "AC1032" (UTF-8), with what the document models.
    // Without a version, a drawing loaded from a file is written as that file with the additions
    // spliced in (WriteDxfOverSource), so that everything this program does not model passes
    // through; when that cannot be done it raises CadError with the reason and writes nothing, for
    // writing only what the document models would lose the rest. A drawing not loaded from a file
    // is written as "AC1015". Raises CadError on failure.
    void SaveDxf(const std::string& path, const std::string& version = "");
    // Why the loaded file cannot be written back with additions of any kind (its version, a missing
    // section or table), as SaveDxf would say it; nullopt when it can or when no file was loaded.
    std::optional<std::string> SourceRefusal() const;
    // Whether the last SaveDxf wrote the loaded file with the additions spliced in.
    bool LastSaveKeptSource() const { return lastSaveKeptSource_; }
    // Adds the layers, block definitions and model-space entities of a DXF file, read by the
    // program's DXF reader. Raises CadError with the reader's error text when it rejects the file.
    // With insunitsOverride, its lengths are taken in that unit ($INSUNITS code) whatever the file
    // says, and the additions are written back in it.
    void LoadDxf(const std::string& path, std::optional<int> insunitsOverride = std::nullopt);
    // The entities of model space the document does not model (splines, hatches, solids, points,
    // ...), counted by layer and DXF kind as the last LoadDxf found them; they pass through a save.
    using UnreadEntities = std::map<std::pair<std::string, std::string>, long long>;
    const UnreadEntities& UnreadEntityCounts() const { return unreadEntities_; }
    void SetUnreadEntities(UnreadEntities counts) { unreadEntities_ = std::move(counts); }

    // Internal services of the memory objects.
    std::shared_ptr<MemoryBlock> ModelSpace() const { return blocks_.front(); }
    // The block (model space and paper space included) whose name is the same as name but for the
    // case of ASCII letters (SameName), or nullptr.
    std::shared_ptr<MemoryBlock> FindBlock(const std::string& name) const;
    std::shared_ptr<MemoryLayer> FindLayer(const std::string& name) const;
    std::shared_ptr<MemoryLinetype> FindLinetype(const std::string& name) const;
    const std::vector<std::shared_ptr<MemoryBlock>>& Blocks() const { return blocks_; }
    const std::vector<std::shared_ptr<MemoryLayer>>& Layers() const { return layers_; }
    const std::vector<std::shared_ptr<MemoryLinetype>>& Linetypes() const { return linetypes_; }
    std::vector<std::shared_ptr<MemorySelectionSet>>& SelectionSets() { return selectionSets_; }
    // The next free handle number; the DXF writer numbers its own objects from here on.
    std::uint64_t HandleSeed() const { return nextHandle_; }
    // Gives a new entity its id and handle and the current layer, colour and linetype.
    void Register(CadEntity& entity, bool currentProperties);
    void RecordUndo(std::function<void()> undo);
    // Records the addition of entity to block. Additions to one block one after another within an
    // open undo group make one undo step (a large drawing's load or a block of a million lines
    // would otherwise hold an undo action each).
    void RecordAppend(const std::shared_ptr<MemoryBlock>& block,
                      const std::shared_ptr<MemEntityCore>& entity);
    // The undo group now open (numbered from 1), or 0 when none is.
    std::uint64_t OpenUndoGroup() const { return openGroup_; }
    std::shared_ptr<MemoryBlock> AddBlockDefinition(const CadPoint& origin, const std::string& name);
    void RemoveBlockDefinition(const std::shared_ptr<MemoryBlock>& block);
    // Gives a block definition another name (undoable); the references to it follow. Raises
    // CadError for model space and paper space, an invalid name, a name another block has, or a
    // block not in the drawing.
    void RenameBlockDefinition(const std::shared_ptr<MemoryBlock>& block, const std::string& name);
    std::shared_ptr<MemoryLayer> AddLayerRecord(const std::string& name);
    void LoadLinetypeRecord(const std::string& name, const std::string& file);
    std::shared_ptr<MemorySelectionSet> AddSelectionSetRecord(const std::string& name);
    void Log(const std::string& text) { log_.push_back(text); }
    // The last point the user gave (system variable LASTPOINT); not an undo step.
    void SetLastPoint(const CadPoint& p) { variables_["LASTPOINT"] = p; }
    // Takes the next scripted action; Esc when the queue is empty.
    ScriptedInput NextInput();
    // Entities of model space that a scripted selection names, filtered.
    std::vector<std::shared_ptr<CadEntity>> ScriptedSelection(const ScriptedInput& input,
                                                              const CadSelectionFilter& filter);
    // The live model-space entity added last, or nullptr.
    std::shared_ptr<CadEntity> LastEntity() const;

  private:
    UnreadEntities unreadEntities_;
    explicit MemoryDocument(std::string name);
    Units units_;
    std::vector<std::string> loadNotes_;
    std::shared_ptr<const DxfSource> source_;  // the file loaded into an empty document
    bool lastSaveKeptSource_ = false;
    void Initialize();

    enum class CommandState { kIdle, kInsertName, kInsertPoint, kInsertScale, kInsertRotation, kVariable };
    struct Command {
        CommandState state = CommandState::kIdle;
        std::string blockName;
        std::string variable;
        double scale = 1;
        double rotationDegrees = 0;
    };
    void CommandToken(const std::string& token);
    void CancelCommand();
    void FinishInsert(const CadPoint& point);

    struct UndoGroup {
        std::vector<std::function<void()>> actions;
    };
    // Entities added to one block one after another: undone together, the last first.
    struct AppendRun {
        std::shared_ptr<MemoryBlock> block;
        std::vector<std::shared_ptr<MemEntityCore>> entities;
        void Undo() const;
    };
    void CloseUndoGroup();

    std::string name_;
    std::vector<std::shared_ptr<MemoryBlock>> blocks_;  // model space, paper space, definitions
    // The same blocks by the NameKey of their names, changed together with blocks_ (FileBlock,
    // UnfileBlock): loading looks a block up for every definition, entity and insertion it reads,
    // and a scan of blocks_ for each made loading grow with the square of the number of blocks.
    std::unordered_map<std::string, std::shared_ptr<MemoryBlock>> blocksByName_;
    void FileBlock(const std::shared_ptr<MemoryBlock>& block, std::size_t index);
    void UnfileBlock(const std::shared_ptr<MemoryBlock>& block);
    std::vector<std::shared_ptr<MemoryLayer>> layers_;
    std::vector<std::shared_ptr<MemoryLinetype>> linetypes_;
    std::vector<std::shared_ptr<MemorySelectionSet>> selectionSets_;
    std::map<std::string, CadValue> variables_;  // by upper-case name
    std::uint64_t nextHandle_ = 0x30;
    std::vector<UndoGroup> undo_;
    int undoDepth_ = 0;
    std::uint64_t openGroup_ = 0;     // see OpenUndoGroup
    std::uint64_t groupsOpened_ = 0;  // undo groups opened so far
    // The run of additions that the next addition may join: the last action of the open group.
    std::shared_ptr<AppendRun> appendRun_;
    std::size_t appendRunAction_ = 0;  // its place in the group's actions
    bool undoing_ = false;
    std::deque<ScriptedInput> input_;
    std::vector<std::string> log_;
    std::string typed_;  // command text typed but not yet ended by Enter or a blank
    Command command_;
    int regenCount_ = 0;
};

class MemoryApplication : public CadApplication {
  public:
    MemoryApplication();
    std::shared_ptr<CadDocument> GetActiveDocument() override { return document_; }
    std::intptr_t GetMainWindowHandle() override { return 0; }
    // Lets the scripted user finish a running command first, as a person would while the
    // program waits.
    CadState GetState() override;
    const std::shared_ptr<MemoryDocument>& Document() const { return document_; }
    void SetDocument(std::shared_ptr<MemoryDocument> document) { document_ = std::move(document); }

  private:
    std::shared_ptr<MemoryDocument> document_;
};

class MemoryConnection : public CadConnection {
  public:
    MemoryConnection() : application_(std::make_shared<MemoryApplication>()) {}
    bool CadIsRunning() override { return running_; }
    std::shared_ptr<CadApplication> Application() override;
    MemoryApplication& App() { return *application_; }
    MemoryDocument& Document() { return *application_->Document(); }
    // Pretends that no CAD system runs (false) or that it runs again (true).
    void SetRunning(bool running) { running_ = running; }

  private:
    std::shared_ptr<MemoryApplication> application_;
    bool running_ = true;
};

}  // namespace umbrant
