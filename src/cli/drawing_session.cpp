// Loading, selecting, placing and writing for the drawing commands of umbrant-cli.
#include "cli/drawing_session.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "cad/memory/svg_writer.h"
#include "dxf/dxf_reader.h"
#include "dxf/text_encoding.h"

namespace umbrant::cli {

namespace {
// The result is still in the drawing's units, with z = 0; QueuePlacement turns it into millimetres
// once the drawing, and with it the unit, is known.
CadPoint ParseAt(const std::string& text) {
    const std::vector<std::string> xy = SplitText(text, ',');
    // A UsageError from ParseNumber is dropped here, so a wrong count of parts and a part that is
    // no number both end in the one message below, which shows the whole text.
    try {
        if (xy.size() == 2) return CadPoint{ParseNumber("--at", xy[0]), ParseNumber("--at", xy[1]), 0};
    } catch (const UsageError&) {
    }
    throw UsageError("--at: bad point '" + text + "' (expected X,Y)");
}

// Points that bound an entity in plan (enough for a free spot beside the drawing).
void Bound(const CadEntity& e, double& xmin, double& ymin, double& xmax, double& ymax, bool& any) {
    // Grows the box by one point. The first finite point sets all four sides; without that, a
    // drawing lying between x = 5000 and 8000 would get a box reaching back to the callers'
    // initial 0.
    auto add = [&](double x, double y) {
        // A NaN taken as the first point would stay in the box for good, since comparisons with it
        // are false, and an infinity would push the free spot out to infinity.
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        if (!any) {
            xmin = xmax = x;
            ymin = ymax = y;
            any = true;
        }
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
    };
    if (auto l = dynamic_cast<const CadLine*>(&e)) {
        add(l->GetStartPoint().x, l->GetStartPoint().y);
        add(l->GetEndPoint().x, l->GetEndPoint().y);
    } else if (auto c = dynamic_cast<const CadCircle*>(&e)) {
        const CadPoint m = c->GetCenter();
        // Two opposite corners are enough: centre (10, 5) with radius 3 adds (7, 2) and (13, 8).
        add(m.x - c->GetRadius(), m.y - c->GetRadius());
        add(m.x + c->GetRadius(), m.y + c->GetRadius());
    } else if (auto el = dynamic_cast<const CadEllipse*>(&e)) {
        const CadPoint m = el->GetCenter();
        const CadPoint a = el->GetMajorAxis();
        // Half the major axis serves as a radius in both directions, so the box holds the ellipse
        // however it is turned, at the price of some spare room. An axis of (3, 4) gives r = 5.
        const double r = std::hypot(a.x, a.y);
        add(m.x - r, m.y - r);
        add(m.x + r, m.y + r);
    } else if (auto p = dynamic_cast<const CadPlanarPolyline*>(&e)) {
        // Lightweight polylines give their coordinates as x, y pairs, the other planar ones as x,
        // y, z triples. A wrong step would take a z for an x.
        const int step = dynamic_cast<const CadLwPolyline*>(&e) ? 2 : 3;
        const auto xy = p->GetCoordinates();
        for (std::size_t i = 0; i + 1 < xy.size(); i += step) add(xy[i], xy[i + 1]);
    } else if (auto p3 = dynamic_cast<const CadPolyline3d*>(&e)) {
        const auto xyz = p3->GetCoordinates();
        for (std::size_t i = 0; i + 2 < xyz.size(); i += 3) add(xyz[i], xyz[i + 1]);
    } else if (auto t = dynamic_cast<const CadText*>(&e)) {
        // Only the insertion point counts for a text, and likewise for a block reference below;
        // the size of what they show is not measured.
        add(t->GetInsertionPoint().x, t->GetInsertionPoint().y);
    } else if (auto r = dynamic_cast<const CadBlockReference*>(&e)) {
        add(r->GetInsertionPoint().x, r->GetInsertionPoint().y);
    }
}

}  // namespace

// A symbolic link stays and its target gets the result.
std::string OutputTarget(const std::string& path, const std::string& option) {
    namespace fs = std::filesystem;
    if (path.empty()) throw UsageError(option + ": empty file name");
    fs::path p(path);
    std::error_code ec;
    // symlink_status looks at the link itself, where status would look through it, so the loop
    // goes on until p is no link. A path that does not exist yet ends it at once.
    for (int links = 0; fs::is_symlink(fs::symlink_status(p, ec)); ++links) {
        // Links that point at each other would keep the loop going for ever; 40 are followed and
        // the next one is refused.
        if (links == 40) throw UsageError(option + ": too many symbolic links in '" + path + "'");
        const fs::path next = fs::read_symlink(p, ec);
        if (ec) throw UsageError(option + ": cannot follow the link '" + path + "'");
        // A relative target counts from the directory of the link, not from the working directory:
        // /out/a.dxf linking to ../data/b.dxf becomes /out/../data/b.dxf, which is returned as
        // /data/b.dxf.
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    // A missing file has a status too, "not found", and passes the test below: an output may be
    // new.
    const fs::file_status status = fs::status(p, ec);
    if (fs::exists(status) && !fs::is_regular_file(status))
        throw UsageError(option + ": '" + path + "' is not a regular file");
    return p.lexically_normal().string();
}

namespace {
// Whether two paths name the same file (existing files compared by identity).
bool SameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Comparing identity also catches two hard links to one file, whose paths have nothing in
    // common.
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
    // With at least one file missing, only the resolved paths can be compared. The part that
    // exists is resolved on disk and the rest is tidied as text.
    return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

}  // namespace

// Works in two passes over the same list: the first fills one temporary file per entry, the second
// renames them. temps[i] belongs to writes[i], so each entry must add exactly one name, in order.
void WriteFilesAtomically(
    const std::vector<std::pair<std::string, std::function<void(const std::string&)>>>& writes) {
    std::vector<std::string> temps;
    // The error code overload keeps a temporary file that was never made, or is already renamed,
    // from throwing in the middle of the error handling.
    auto removeTemps = [&] {
        std::error_code ec;
        for (const std::string& t : temps) std::filesystem::remove(t, ec);
    };
    for (const auto& [path, write] : writes) {
        // The name is noted before the writer runs, so a half-written file is removed as well. It
        // differs from the target only by its suffix, which keeps both in one directory and the
        // rename a plain change of name.
        temps.push_back(path + ".tmp");
        try {
            write(temps.back());
        } catch (const std::exception& e) {
            removeTemps();
            // Whatever standard exception a writer throws reaches the caller as a UsageError that
            // names the target, not the temporary file.
            throw UsageError("cannot write '" + path + "': " + e.what());
        }
    }
    for (std::size_t i = 0; i < writes.size(); ++i) {
        try {
            // An existing target is replaced by the rename, so up to this moment it keeps its old
            // content.
            std::filesystem::rename(temps[i], writes[i].first);
        } catch (const std::exception& e) {
            removeTemps();
            throw UsageError("cannot write '" + writes[i].first + "': " + e.what());
        }
    }
}

namespace {
// Writes the text as it is into the file (a temporary file of WriteFilesAtomically).
void WriteText(const std::string& file, const std::string& text) {
    // Binary mode leaves line ends and encoded characters as they are in the text.
    std::ofstream out(file, std::ios::binary);
    out << text;
    // Closing flushes the buffer, and a full disk may show only then, so the stream is tested
    // after the close and not before it.
    out.close();
    if (!out) throw std::runtime_error("the file could not be written");
}
}  // namespace

void WriteTextFileAtomically(const std::string& path, const std::string& text) {
    // The writer may hold the text by reference because WriteFilesAtomically runs it before
    // returning.
    WriteFilesAtomically({{path, [&](const std::string& temp) { WriteText(temp, text); }}});
}

// Which options exist depends on the two flags: --height is left out when a selection is required,
// --csv when the command makes no table. ReadSessionOptions therefore asks Has before Given for
// these two; an option made conditional here needs the same there.
void AddSessionOptions(OptionSet& options, bool selectRequired, bool table) {
    options.Add(Opt::Drawing, {.required = true}).Add(Opt::Select, {.required = selectRequired});
    options.Add(Opt::At).Add(Opt::Output).Add(Opt::Svg).Add(Opt::Window).Add(Opt::Json).Add(Opt::Units);
    // The commands that read a building (all but the boundary lines, whose site is selected by name)
    // can stand a flat plan up.
    if (!selectRequired) options.Add(Opt::Height);
    if (table) options.Add(Opt::Csv);
    options.Add(Opt::Replace);
}

// The order matters: the output paths are resolved through OutputTarget first and compared with
// the drawing and with each other afterwards, so that a link to the drawing is caught too.
SessionOptions ReadSessionOptions(const OptionSet& options, StudyOutput study) {
    SessionOptions o;
    o.study = std::move(study);
    o.replace = options.Flag(Opt::Replace);
    o.drawing = options.Text(Opt::Drawing);
    // Without --select the list stays empty, which the session reads as all of model space.
    if (options.Given(Opt::Select)) o.layers = SplitText(options.Text(Opt::Select), ',');
    if (options.Given(Opt::At)) o.at = ParseAt(options.Text(Opt::At));
    if (options.Given(Opt::Units)) o.units = InsunitsOfName(options.Text(Opt::Units));
    if (options.Has(Opt::Height) && options.Given(Opt::Height)) o.heightM = options.Number(Opt::Height);
    if (options.Given(Opt::Output)) o.output = OutputTarget(options.Text(Opt::Output), "-o");
    if (options.Given(Opt::Svg)) o.svg = OutputTarget(options.Text(Opt::Svg), "--svg");
    if (options.Given(Opt::Window)) {
        // The check made sure of four numbers and an area; the corners may come in any order.
        const std::vector<std::string> v = SplitText(options.Text(Opt::Window), ',');
        const double x1 = ParseNumber("--window", v[0]), y1 = ParseNumber("--window", v[1]);
        const double x2 = ParseNumber("--window", v[2]), y2 = ParseNumber("--window", v[3]);
        // Sorting each axis by itself turns 10,20,0,5 into the window from (0, 5) to (10, 20).
        o.window = SvgWindow{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    }
    // An output that was not given is an empty string and is skipped, as SameFile would otherwise
    // compare a name nobody typed.
    for (const auto& [target, option] : {std::pair{o.output, "-o"}, std::pair{o.svg, "--svg"}})
        if (!target.empty() && SameFile(target, o.drawing))
            throw UsageError(std::string(option) + ": '" + target +
                             "' is the drawing itself; write the result to another file");
    if (!o.output.empty() && !o.svg.empty() && SameFile(o.output, o.svg))
        throw UsageError("-o and --svg name the same file: '" + o.output + "'");
    // Comes after -o and --svg are set, because the table's file is compared with both.
    if (options.Has(Opt::Csv) && options.Given(Opt::Csv)) {
        o.csv = OutputTarget(options.Text(Opt::Csv), "--csv");
        if (SameFile(o.csv, o.drawing))
            throw UsageError("--csv: '" + o.csv + "' is the drawing itself; write the table to another file");
        for (const auto& [target, option] : {std::pair{o.output, "-o"}, std::pair{o.svg, "--svg"}})
            if (!target.empty() && SameFile(o.csv, target))
                throw UsageError(std::string("--csv and ") + option + " name the same file: '" + o.csv + "'");
    }
    if (options.Given(Opt::Svg)) {
        // The suffix is tested on the name as typed, not on the file a link leads to. The length
        // test comes first, since size() - 4 would wrap round for a shorter name; upper case makes
        // .svg and .SVG equal.
        const std::string name = options.Text(Opt::Svg);
        if (name.size() < 4 || UpperAscii(name.substr(name.size() - 4)) != ".SVG")
            throw UsageError("--svg: '" + name +
                             "' does not end in .svg; the picture is written as SVG only");
    }
    o.json = options.Flag(Opt::Json);
    // The entities of the selected layers are the study's input: --replace must not take them out.
    if (o.replace)
        for (const std::string& layer : o.study.layers)
            for (const std::string& selected : o.layers)
                if (UpperAscii(layer) == UpperAscii(selected))
                    throw UsageError("--replace: the layer " + layer +
                                     " is selected, and --replace would erase it; draw the study on "
                                     "another layer");
    return o;
}

DrawingSession::DrawingSession(std::string command, SessionOptions options)
    : command_(std::move(command)), options_(std::move(options)), shell_(command_) {
    // The error code overloads answer false where the file system reports an error, so such a path
    // ends in one of the messages below instead of a filesystem exception.
    std::error_code ec;
    if (std::filesystem::is_directory(options_.drawing, ec))
        throw UsageError("'" + options_.drawing + "' is a directory, not a drawing file");
    // Comes after the directory test, which has its own message; a device or a pipe is turned away
    // here together with a missing file.
    if (!std::filesystem::is_regular_file(options_.drawing, ec))
        throw UsageError("no such drawing file: '" + options_.drawing + "'");
    // Opens the file for a moment only, to tell a lack of read permission from a fault in the
    // content, which the loader reports.
    if (!std::ifstream(options_.drawing, std::ios::binary))
        throw UsageError("cannot read drawing file: '" + options_.drawing + "'");
    try {
        if (options_.replace)
            LoadWithoutEarlierRun();
        else
            Document().LoadDxf(options_.drawing, options_.units);
    } catch (const CadError& e) {
        // The loader's CadError becomes a UsageError, the kind the commands raise for bad input,
        // with the name the user typed. With --replace the loader may have read a temporary file,
        // whose name would mean nothing to the user.
        throw UsageError("cannot read drawing '" + options_.drawing + "': " + e.what());
    }
    // A file that cannot take the study's additions is refused before the study runs.
    if (!options_.output.empty())
        if (const auto why = Document().SourceRefusal())
            throw UsageError("-o: " + *why + "; nothing written");
    // What the loader noticed about the file (its units) goes to stderr and into the JSON messages.
    for (const auto& note : Document().LoadNotes()) std::cerr << "umbrant-cli: note: " << note << "\n";
}

// Reads the file as DXF groups, takes out those of the study, writes the rest to a temporary file
// and loads that one. The drawing on disk is not touched, and options_.drawing keeps its name for
// the messages and the picture.
void DrawingSession::LoadWithoutEarlierRun() {
    DxfDrawing drawing;
    const DxfReadResult read = ReadDxfFile(options_.drawing, drawing, nullptr, true);
    if (!read.Complete()) {
        Document().LoadDxf(options_.drawing, options_.units);  // refused with the reader's reason
        return;
    }
    // Changes drawing.groups in place, so it must run before GroupsText below; the counts are kept
    // for the note.
    const ErasedCounts erased = EraseStudyGroups(drawing.groups, options_.study);
    // The file without the earlier run is loaded as the drawing: the study's additions are written
    // back into it, and everything else passes through as from the drawing itself.
    namespace fs = std::filesystem;
    // The process id keeps two runs at the same time from writing to one file.
    const fs::path temp =
        fs::temp_directory_path() / ("umbrant-replace-" + std::to_string(::getpid()) + ".dxf");
    // Set up before the file is opened, so the file is removed on each way out of the method, also
    // when the write or the load below throws. The destructor itself must not throw, hence the
    // error code.
    struct Remove {
        fs::path path;
        ~Remove() {
            std::error_code ec;
            fs::remove(path, ec);
        }
    } remove{temp};
    {
        // The stream lives in a block of its own: its end closes the file and flushes the buffer,
        // without which LoadDxf could read a cut-off drawing.
        std::ofstream out(temp, std::ios::binary);
        out << GroupsText(drawing.groups);
        if (!out)
            throw UsageError("--replace: cannot write a temporary file in " + temp.parent_path().string());
    }
    Document().LoadDxf(temp.string(), options_.units);
    // Set only after the load succeeded. NewMessages repeats the note in the JSON, beside the line
    // on stderr.
    replaceNote_ = ErasedMessage(erased, options_.study);
    std::cerr << "umbrant-cli: note: " << replaceNote_ << "\n";
}

std::string DrawingSession::SelectionText() const {
    if (options_.layers.empty()) return "model space";
    std::string text = options_.layers.size() == 1 ? "layer " : "layers ";
    // The comma goes before each name but the first: "layer A" for one, "layers A,B" for two.
    for (std::size_t i = 0; i < options_.layers.size(); ++i) text += (i ? "," : "") + options_.layers[i];
    return text;
}

// Names are compared in ASCII upper case, so --select building finds entities on BUILDING. An
// empty list accepts every entity.
bool DrawingSession::OnSelectedLayers(const CadEntity& e) const {
    if (options_.layers.empty()) return true;
    const std::string layer = UpperAscii(e.GetLayer());
    return std::any_of(options_.layers.begin(), options_.layers.end(),
                       [&](const std::string& l) { return UpperAscii(l) == layer; });
}

void DrawingSession::QueueSelection() {
    if (options_.layers.empty()) {
        // Without --select the whole of model space is the selection: right for a drawing of the
        // building alone, wrong for a site plan, whose roads, marks and neighbours would cast
        // shadows too. A drawing with entities on more than one layer must say which are meant.
        std::size_t layers = 0;
        // The call also sets layers through its reference parameter, so it must come before the
        // test.
        const std::string listed = LayersWithEntitiesText(layers);
        if (layers > 1)
            throw UsageError("the drawing has entities on " + std::to_string(layers) + " layers: " + listed +
                             "; give --select with the building's layers");
        // Reached with one layer or none, where there is nothing to choose between.
        Document().PushInput(ScriptedInput::SelectAll());
        return;
    }
    // A layer the drawing does not have selects nothing: say so, unless no layer was found at all
    // (then the command fails naming them).
    std::vector<std::string> missing;
    for (const auto& l : options_.layers)
        if (!Document().FindLayer(l)) missing.push_back(l);
    // With --select A,B and only A present, one name of two is missing and B is warned about. With
    // both missing, 2 < 2 is false and nothing is said here.
    if (missing.size() < options_.layers.size())
        for (const auto& l : missing)
            std::cerr << "umbrant-cli: warning: the drawing has no layer '" << l << "'\n";
    // The predicate holds a pointer to this session, so the session must stay where it is for as
    // long as the queued input may be used.
    Document().PushInput(
        ScriptedInput::SelectWhere([this](const CadEntity& e) { return OnSelectedLayers(e); }));
}

// Returns the text and, through layers, the number of different names. The map keeps the names
// sorted, so the same drawing gives the same text each time.
std::string DrawingSession::LayersWithEntitiesText(std::size_t& layers) {
    std::map<std::string, long long> byLayer;
    std::shared_ptr<CadBlock> ms = Document().GetModelSpace();
    for (int i = 0; i < ms->Count(); ++i) ++byLayer[ms->Item(i)->GetLayer()];
    // Entities the program cannot model count as well: a layer that holds nothing else still makes
    // QueueSelection ask for --select.
    for (const auto& [where, count] : Document().UnreadEntityCounts())
        byLayer[where.first] += static_cast<long long>(count);
    std::string listed;
    for (const auto& [layer, count] : byLayer)
        listed += (listed.empty() ? "" : ", ") + layer + " (" + std::to_string(count) + ")";
    layers = byLayer.size();
    return listed;
}

std::string DrawingSession::SelectedKindsText() {
    std::map<std::string, int> kinds;
    std::shared_ptr<CadBlock> ms = Document().GetModelSpace();
    for (int i = 0; i < ms->Count(); ++i)
        if (OnSelectedLayers(*ms->Item(i))) ++kinds[ms->Item(i)->GetObjectName()];
    // And what the drawing holds there that the program does not model, by its DXF kind.
    for (const auto& [where, count] : Document().UnreadEntityCounts()) {
        // The same rule as OnSelectedLayers, repeated because these are only counts by layer and
        // kind, with no entity to hand over. Both places must change together.
        const std::string upper = UpperAscii(where.first);
        if (options_.layers.empty() ||
            std::any_of(options_.layers.begin(), options_.layers.end(),
                        [&](const std::string& l) { return UpperAscii(l) == upper; }))
            kinds[where.second] += static_cast<int>(count);
    }
    std::string text;
    for (const auto& [kind, count] : kinds)
        text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + kind;
    // An empty selection gives the shared constant, so a caller can compare with kNoEntitiesText
    // instead of a wording of its own.
    return text.empty() ? kNoEntitiesText : text;
}

CadPoint DrawingSession::QueuePlacement() {
    CadPoint at;
    if (options_.at) {
        // --at is typed in the drawing's units and the drawing is held in millimetres: in a
        // drawing in metres, 5,2 becomes (5000, 2000).
        at = ToMm(*options_.at);
    } else {
        // With nothing to measure the box stays at zero, and the gap alone places the point at
        // (1000, 0).
        double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
        bool any = false;
        std::shared_ptr<CadBlock> ms = Document().GetModelSpace();
        // Measures model space as it is at this call, over all layers and not only the selected
        // ones, so that the result does not land on a neighbour.
        for (int i = 0; i < ms->Count(); ++i) Bound(*ms->Item(i), xmin, ymin, xmax, ymax, any);
        // A tenth of the drawing's width (at least 1 m) to the right of everything drawn.
        const double gap = std::max(1000.0, (xmax - xmin) / 10);
        // Level with the lower edge of the drawing. From x = 0 to 30000 the gap is 3000 and the
        // point lies at 33000; a width of 4000 would give 400, so the 1000 minimum applies.
        at = CadPoint{xmax + gap, ymin, 0};
    }
    Document().PushInput(ScriptedInput::Point(at));
    return at;
}

// Belongs after the loading and before the command runs. Without it the marks stay at 0, and the
// loaded entities with an id above 0 would be taken for the command's own work.
void DrawingSession::MarkStart() {
    lastIdBefore_ = 0;
    std::shared_ptr<CadBlock> ms = Document().GetModelSpace();
    // The highest id is kept rather than the count, so AddedEntities still tells old from new if
    // the command erases something. This relies on new entities getting higher ids than those
    // present.
    for (int i = 0; i < ms->Count(); ++i) lastIdBefore_ = std::max(lastIdBefore_, ms->Item(i)->GetObjectId());
    logBefore_ = Document().CommandLog().size();
    messagesBefore_ = shell_.messages.size();
}

std::vector<std::shared_ptr<CadEntity>> DrawingSession::AddedEntities() {
    std::vector<std::shared_ptr<CadEntity>> added;
    std::shared_ptr<CadBlock> space = Document().GetModelSpace();
    for (int i = 0; i < space->Count(); ++i) {
        std::shared_ptr<CadEntity> e = space->Item(i);
        // Strictly greater, as lastIdBefore_ is the id of an entity that was there already.
        if (e->GetObjectId() > lastIdBefore_) added.push_back(e);
    }
    return added;
}

// The notes from loading and from --replace come first and are always included, although they date
// from before the mark; of the shell's messages only the later ones follow.
std::vector<std::string> DrawingSession::NewMessages() {
    std::vector<std::string> out = Document().LoadNotes();
    if (!replaceNote_.empty()) out.push_back(replaceNote_);
    for (std::size_t i = messagesBefore_; i < shell_.messages.size(); ++i)
        out.push_back(shell_.messages[i].text);
    return out;
}

std::vector<std::string> DrawingSession::NewCommandLog() {
    std::vector<std::string> out;
    const auto& log = Document().CommandLog();
    // Starts at the length the log had at MarkStart, so the lines from before the command are left
    // out.
    for (std::size_t i = logBefore_; i < log.size(); ++i) out.push_back(log[i]);
    return out;
}

// First collects a writer for each requested file, then runs them all together, and prints last. A
// failed write throws before anything goes to stdout, so a reader of the JSON never gets a result
// whose files failed.
void DrawingSession::Finish(const SvgTitleBlock& title, const std::function<void(JsonWriter&)>& parameters,
                            const std::function<void(JsonWriter&)>& results,
                            const std::vector<std::string>& extraMessages) {
    // Comes first so that the progress display is closed before a result or an error is printed.
    shell_.EndProgress();
    // Every file is made before any takes its name: a failure of one leaves none written.
    std::vector<std::pair<std::string, std::function<void(const std::string&)>>> writes;
    if (!options_.output.empty())
        // The drawing's own file with the additions, or a refusal with its reason (nothing written).
        writes.emplace_back(options_.output, [&](const std::string& temp) { Document().SaveDxf(temp); });
    if (!options_.svg.empty()) {
        SvgPicture picture;
        picture.name = std::filesystem::path(options_.drawing).filename().string();
        picture.title = title;
        // The window is typed in the drawing's units, as --at; the picture is in millimetres.
        if (options_.window) {
            const double k = MmPerUnit();
            const SvgWindow& w = *options_.window;
            // All four corners are scaled alike: with 1000 mm to the unit, a window from 0,0 to
            // 20,10 becomes 0,0 to 20000,10000.
            picture.window = SvgWindow{w.x0 * k, w.y0 * k, w.x1 * k, w.y1 * k};
        }
        picture.northDeg = northDeg_;
        // The legend is to cover what the command drew, so it gets the ids of the added entities
        // along with the whole document.
        std::set<std::int64_t> added;
        for (const auto& e : AddedEntities()) added.insert(e->GetObjectId());
        picture.legend = SvgLegendOf(Document(), added, legendLabels_);
        picture.scaleBar = true;
        // The picture is captured by value because it goes out of scope with this block, while the
        // writer runs only in WriteFilesAtomically below.
        writes.emplace_back(
            options_.svg, [this, picture](const std::string& temp) { WriteSvg(Document(), temp, picture); });
    }
    if (!options_.csv.empty())
        writes.emplace_back(options_.csv,
                            [&](const std::string& temp) { WriteText(temp, CsvText(csvTable_)); });
    WriteFilesAtomically(writes);
    // Without --json a table set by SetShownTable is printed even when files were written; the
    // one-line summary appears only when there is neither a table nor a file.
    if (!options_.json) {
        if (shownTable_)
            std::cout << AlignedText(*shownTable_);
        else if (options_.output.empty() && options_.svg.empty() && options_.csv.empty())
            std::cout << command_ << ": " << summary_ << " (nothing written: give -o, --svg or --json)\n";
        return;
    }
    JsonWriter w;
    // Must come before the first Length, which depends on this factor; Value writes a number as it
    // is.
    w.SetMmPerUnit(MmPerUnit());
    // Every coordinate and length below is in the drawing's units, named once here.
    w.BeginObject().Key("command").Value(command_).Key("drawing_units").Value(Document().DrawingUnitName());
    w.Key("parameters").BeginObject();
    // The callback writes into an object that is already open: it may add keys with their values
    // and must close whatever it opens, or the rest of the JSON ends up nested wrongly. The same
    // holds for results below.
    parameters(w);
    w.EndObject();
    w.Key("entities").BeginArray();
    for (const auto& e : AddedEntities()) WriteEntityJson(w, *e);
    w.EndArray();
    w.Key("results").BeginObject();
    results(w);
    w.EndObject();
    w.Key("messages").BeginArray();
    for (const auto& m : NewMessages()) w.Value(m);
    for (const auto& m : extraMessages) w.Value(m);
    w.EndArray();
    // What the command typed on the CAD command line and the prompts it saw, apart from the
    // messages a user reads.
    const std::vector<std::string> log = NewCommandLog();
    // The key is left out when the log is empty, so a reader of the JSON has to treat it as
    // optional.
    if (!log.empty()) {
        w.Key("command_log").BeginArray();
        for (const auto& line : log) w.Value(line);
        w.EndArray();
    }
    w.EndObject();
    std::cout << w.Text() << "\n";
}

void WritePointJson(JsonWriter& w, const CadPoint& p) {
    w.BeginArray().Length(p.x).Length(p.y).Length(p.z).EndArray();
}

// A direction or a set of scale factors: no unit.
static void WriteVectorJson(JsonWriter& w, const CadPoint& p) {
    w.BeginArray().Value(p.x).Value(p.y).Value(p.z).EndArray();
}

// Writes the common keys, then those of the first kind that matches, so the order of the tests
// counts: a more special type must come before the general one it can also be cast to.
void WriteEntityJson(JsonWriter& w, const CadEntity& e) {
    w.BeginObject();
    w.Key("type").Value(e.GetObjectName());
    w.Key("handle").Value(e.GetHandle());
    w.Key("layer").Value(e.GetLayer());
    w.Key("color").Value(e.GetColor());
    w.Key("linetype").Value(e.GetLinetype());
    if (auto l = dynamic_cast<const CadLine*>(&e)) {
        w.Key("start");
        WritePointJson(w, l->GetStartPoint());
        w.Key("end");
        WritePointJson(w, l->GetEndPoint());
        // Sizes go through Length, which follows the drawing's unit; angles, ratios and bulges go
        // through Value, as they have none.
        w.Key("thickness").Length(l->GetThickness());
    } else if (auto a = dynamic_cast<const CadArc*>(&e)) {
        // Tested before the circle, so that an arc which is also a circle keeps its two angles.
        w.Key("center");
        WritePointJson(w, a->GetCenter());
        w.Key("radius").Length(a->GetRadius());
        w.Key("start_angle_rad").Value(a->GetStartAngle());
        w.Key("end_angle_rad").Value(a->GetEndAngle());
        w.Key("normal");
        WriteVectorJson(w, a->GetNormal());
    } else if (auto c = dynamic_cast<const CadCircle*>(&e)) {
        w.Key("center");
        WritePointJson(w, c->GetCenter());
        w.Key("radius").Length(c->GetRadius());
        w.Key("normal");
        WriteVectorJson(w, c->GetNormal());
    } else if (auto el = dynamic_cast<const CadEllipse*>(&e)) {
        w.Key("center");
        WritePointJson(w, el->GetCenter());
        w.Key("major_axis");
        // The axis is a vector from the centre, but its length is the size of half the ellipse, so
        // it is written with units like a point and not like the normals.
        WritePointJson(w, el->GetMajorAxis());
        w.Key("ratio").Value(el->GetRadiusRatio());
        w.Key("start_parameter_rad").Value(el->GetStartParameter());
        w.Key("end_parameter_rad").Value(el->GetEndParameter());
    } else if (auto lw = dynamic_cast<const CadLwPolyline*>(&e)) {
        // Must stay ahead of the general planar case below, which would read these x, y pairs as
        // triples. Each vertex comes out as x, y, bulge.
        const auto xy = lw->GetCoordinates();
        w.Key("closed").Value(lw->GetClosed());
        w.Key("elevation").Length(lw->GetElevation());
        w.Key("vertices").BeginArray();
        for (std::size_t i = 0; i + 1 < xy.size(); i += 2)
            w.BeginArray()
                .Length(xy[i])
                .Length(xy[i + 1])
                .Value(lw->GetBulge(static_cast<int>(i / 2)))
                .EndArray();
        w.EndArray();
    } else if (auto p = dynamic_cast<const CadPlanarPolyline*>(&e)) {
        const auto xyz = p->GetCoordinates();
        w.Key("closed").Value(p->GetClosed());
        w.Key("vertices").BeginArray();
        // Three numbers to a vertex, so i = 6 is vertex 2 and asks for its bulge. The third number
        // written is that bulge, not the z, which is left out.
        for (std::size_t i = 0; i + 2 < xyz.size(); i += 3)
            w.BeginArray()
                .Length(xyz[i])
                .Length(xyz[i + 1])
                .Value(p->GetBulge(static_cast<int>(i / 3)))
                .EndArray();
        w.EndArray();
    } else if (auto p3 = dynamic_cast<const CadPolyline3d*>(&e)) {
        const auto xyz = p3->GetCoordinates();
        w.Key("closed").Value(p3->GetClosed());
        w.Key("vertices").BeginArray();
        // Here the third number is the z: the same "vertices" key holds something else than for
        // the planar kinds, and "type" tells a reader which.
        for (std::size_t i = 0; i + 2 < xyz.size(); i += 3)
            w.BeginArray().Length(xyz[i]).Length(xyz[i + 1]).Length(xyz[i + 2]).EndArray();
        w.EndArray();
    } else if (auto t = dynamic_cast<const CadText*>(&e)) {
        w.Key("text").Value(t->GetTextString());
        w.Key("insert");
        WritePointJson(w, t->GetInsertionPoint());
        w.Key("height").Length(t->GetHeight());
        w.Key("width_factor").Value(t->GetScaleFactor());
        w.Key("rotation_rad").Value(t->GetRotation());
        w.Key("halign").Value(t->GetHorizontalAlignment());
        w.Key("valign").Value(t->GetVerticalAlignment());
        w.Key("align_point");
        WritePointJson(w, t->GetTextAlignmentPoint());
    } else if (auto r = dynamic_cast<const CadBlockReference*>(&e)) {
        w.Key("name").Value(r->GetName());
        w.Key("insert");
        WritePointJson(w, r->GetInsertionPoint());
        w.Key("scale");
        // Scale factors are plain ratios; written as lengths they would change with the drawing's
        // unit.
        WriteVectorJson(w, r->GetScaleFactors());
        w.Key("rotation_rad").Value(r->GetRotation());
    }
    // An entity of a kind not tested above ends here with the common keys alone, still as a
    // complete object.
    w.EndObject();
}

}  // namespace umbrant::cli
