// A drawing loaded into the built-in host for one command of umbrant-cli: the user's selection,
// block placements, the entities a command adds, and the output files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cad/memory/memory_host.h"
#include "cad/memory/svg_writer.h"
#include "cad/shell.h"
#include "cli/json.h"
#include "cli/options.h"
#include "cli/study_eraser.h"
#include "cli/terminal_shell.h"
#include "cli/text_table.h"

namespace umbrant::cli {

struct SessionOptions {
    std::string drawing;
    std::vector<std::string> layers;  // empty: all of model space
    std::optional<CadPoint> at;       // where placed blocks go
    // -o and --svg as the files to be written: a symbolic link is followed to the file it names.
    // Empty when not given.
    std::string output;
    std::string svg;
    std::string csv;                  // --csv, for the commands that make a table
    std::optional<SvgWindow> window;  // the part of the drawing the picture shows, in the drawing's
                                      // units; none: all of it
    bool json = false;
    std::optional<int> units;       // --units as an $INSUNITS code
    std::optional<double> heightM;  // --height: the walls a flat plan stands up to
    // --replace: what an earlier run of the study drew is taken out of the drawing as it is loaded.
    bool replace = false;
    StudyOutput study;  // what the command's study draws
};

// DRAWING, --select, --at, -o, --svg, --window, --json, --replace and, for a command that makes a
// table, --csv.
// `study` names what the command draws, for --replace, which is refused when the study's layers are
// among the selected ones. Refuses
// an empty output name, an output that exists but is not a regular file (a directory, a device), an
// output that is the drawing itself (also through a link), two outputs naming the same file, and a
// --svg name that does not end in .svg (only SVG is written).
void AddSessionOptions(OptionSet& options, bool selectRequired, bool table = false);
SessionOptions ReadSessionOptions(const OptionSet& options, StudyOutput study);

// The file an output option writes: the path itself or, for a symbolic link, the file at the end of
// its chain of links. Refused: an empty name, and anything that exists but is not a regular file.
std::string OutputTarget(const std::string& path, const std::string& option);

// Writes each file through a temporary file beside its target; the temporary files are renamed
// only when all were written, and removed when one fails (UsageError naming the file).
void WriteFilesAtomically(
    const std::vector<std::pair<std::string, std::function<void(const std::string&)>>>& writes);
// A text file written so.
void WriteTextFileAtomically(const std::string& path, const std::string& text);

// What SelectedKindsText says of a selection that holds nothing.
inline constexpr const char* kNoEntitiesText = "no entities";

class DrawingSession {
  public:
    // Loads the drawing; a missing, unreadable or rejected file raises UsageError. `command` names
    // the run in the progress display and in the JSON.
    DrawingSession(std::string command, SessionOptions options);

    MemoryConnection& Connection() { return connection_; }
    MemoryDocument& Document() { return connection_.Document(); }
    TerminalShell& GetShell() { return shell_; }
    const SessionOptions& Options() const { return options_; }
    const std::string& Command() const { return command_; }
    // Millimetres per drawing unit: coordinates and lengths typed on the command line are in the
    // drawing's units, the drawing held in millimetres.
    double MmPerUnit() { return Document().DrawingUnits().mmPerUnit; }
    CadPoint ToMm(const CadPoint& p) { return {p.x * MmPerUnit(), p.y * MmPerUnit(), p.z * MmPerUnit()}; }

    // The user's next selection: the entities on the chosen layers, or all of model space.
    void QueueSelection();
    // The user's next click: --at, or a free spot to the right of the drawing's extents.
    CadPoint QueuePlacement();
    // Remembers what the drawing holds, so that AddedEntities and NewMessages see only the command's work.
    void MarkStart();
    std::vector<std::shared_ptr<CadEntity>> AddedEntities();
    // The messages the command showed the user, and the lines it typed on and read from the CAD
    // command line.
    std::vector<std::string> NewMessages();
    std::vector<std::string> NewCommandLog();

    // Ends the progress display, writes -o and --svg (each through a temporary file renamed at the
    // end, so a failure leaves no partial file) and, with --json, prints the JSON object.
    // The picture gets the panel below the drawing: the title block (the study and its
    // parameters), the legend of the colours the command drew, the north arrow (when SetNorth was
    // called) and a scale bar.
    void Finish(const SvgTitleBlock& title, const std::function<void(JsonWriter&)>& parameters,
                const std::function<void(JsonWriter&)>& results,
                const std::vector<std::string>& extraMessages = {});

    // The drawing angle of true north, degrees counter-clockwise from +X, for the picture's arrow.
    void SetNorth(double northDeg) { northDeg_ = northDeg; }
    // What the legend calls the colours or layers the command drew in (see SvgLegendOf).
    void SetLegendLabels(std::vector<SvgLegendItem> labels) { legendLabels_ = std::move(labels); }

    // The one line printed when the run writes nothing else (no -o, --svg, --csv or --json).
    void SetSummary(std::string summary) { summary_ = std::move(summary); }
    // The study's table of figures as --csv writes it.
    void SetCsvTable(TextTable table) { csvTable_ = std::move(table); }
    // The table printed on stdout in aligned columns unless --json is given (in place of the summary).
    void SetShownTable(TextTable table) { shownTable_ = std::move(table); }

    // What the selection holds, by kind and count: "2 AcDbBlockReference, 1 AcDbText", or
    // kNoEntitiesText.
    std::string SelectedKindsText();
    // The model-space layers that hold entities, with their counts: "BUILDING (12), SITE (1)".
    std::string LayersWithEntitiesText(std::size_t& layers);

    // Text describing the selection for messages: "layer BUILDING" or "model space".
    std::string SelectionText() const;

  private:
    // Loads the drawing without what an earlier run of the study drew (--replace).
    void LoadWithoutEarlierRun();
    // Whether the entity lies on one of the --select layers (any, without --select).
    bool OnSelectedLayers(const CadEntity& e) const;

    std::string command_;
    SessionOptions options_;
    MemoryConnection connection_;
    TerminalShell shell_;
    std::string summary_;
    std::string replaceNote_;  // what --replace erased
    TextTable csvTable_;
    std::optional<TextTable> shownTable_;
    std::optional<double> northDeg_;
    std::vector<SvgLegendItem> legendLabels_;
    std::int64_t lastIdBefore_ = 0;
    std::size_t logBefore_ = 0;
    std::size_t messagesBefore_ = 0;
};

// One entity as JSON: type, layer, colour, linetype and its full geometry.
void WriteEntityJson(JsonWriter& w, const CadEntity& e);
void WritePointJson(JsonWriter& w, const CadPoint& p);

}  // namespace umbrant::cli
