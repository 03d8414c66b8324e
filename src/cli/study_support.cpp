// What the study subcommands share.
#include "cli/study_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "cad/acquisition.h"
#include "points/points_command.h"

namespace umbrant::cli {

// Whole parts get two digits and others are printed with %g: 36, 5 and 7.5 give 36°05′7.5″.
std::string LatitudeText(const LatitudeDms& l) {
    auto part = [](double v) {
        char buffer[32];
        if (v == std::trunc(v))
            std::snprintf(buffer, sizeof buffer, "%02.0f", v);
        else
            std::snprintf(buffer, sizeof buffer, "%g", v);
        return std::string(buffer);
    };
    return part(l.degrees) + "°" + part(l.minutes) + "′" + part(l.seconds) + "″";
}

std::pair<std::string, std::string> LatitudeLine(const SolarOptions& solar) {
    return {"latitude", LatitudeText(solar.latitude) + (solar.city.empty() ? "" : "  " + solar.city)};
}

void WriteLatitude(JsonWriter& w, const SolarOptions& solar) {
    w.Key("latitude_dms")
        .BeginArray()
        .Value(solar.latitude.degrees)
        .Value(solar.latitude.minutes)
        .Value(solar.latitude.seconds)
        .EndArray();
    if (!solar.city.empty()) w.Key("city").Value(solar.city);
}

std::string SeasonText(Season season) {
    switch (season) {
        case Season::Winter:
            return "冬至  winter solstice";
        case Season::Equinox:
            return "春秋分  equinox";
        case Season::Summer:
            return "夏至  summer solstice";
    }
    // Reached only by a value that is none of the seasons above.
    return "";
}

SvgTitleBlock TitleBlock(std::string title, const SessionOptions& session, const OptionSet& options,
                         std::vector<std::pair<std::string, std::string>> before,
                         const std::vector<std::pair<std::string, std::string>>& after) {
    // Only the file name is shown, without its directories.
    SvgTitleBlock block{std::move(title),
                        {{"drawing", std::filesystem::path(session.drawing).filename().string()}}};
    block.lines.insert(block.lines.end(), before.begin(), before.end());
    if (options.Has(Opt::Season))
        block.lines.emplace_back("date", SeasonText(ReadSolarOptions(options).season));
    // The line needs both ends of the range, while the interval is added only for commands that
    // have one.
    if (options.Has(Opt::Start) && options.Has(Opt::End)) {
        std::string times =
            FormatTimeHM(options.Number(Opt::Start)) + "–" + FormatTimeHM(options.Number(Opt::End));
        if (options.Has(Opt::Interval)) times += ", every " + options.Text(Opt::Interval) + " h";
        block.lines.emplace_back("times", times + " (true solar time)");
    }
    if (options.Has(Opt::Plane))
        block.lines.emplace_back("plane", options.Text(Opt::Plane) + " m above ground");
    if (options.Has(Opt::North))
        block.lines.emplace_back("north", options.Text(Opt::North) + "° from +X, counter-clockwise");
    // Heights the drawing did not give are the reader's to know.
    if (session.heightM)
        block.lines.emplace_back("building",
                                 "a plan stood up as walls " + options.Text(Opt::Height) + " m high");
    block.lines.insert(block.lines.end(), after.begin(), after.end());
    return block;
}

// Builds the error and leaves the throwing to the caller, as Acquire does. The message depends on
// whether the layers are empty or hold only kinds the study cannot read.
UsageError NothingToRead(DrawingSession& session, const std::string& what, const std::string& readFrom) {
    // The selection takes only the kinds a study reads: a layer of other kinds (splines, solids,
    // hatches, points, texts, block references) is named with what it holds.
    const std::string kinds = session.SelectedKindsText();
    if (kinds == kNoEntitiesText) {
        std::size_t layers = 0;
        // Also fills in the number of layers, which decides below whether the list is added, so it
        // has to run before the message is built.
        const std::string listed = session.LayersWithEntitiesText(layers);
        return UsageError("nothing selected on " + session.SelectionText() +
                          (layers ? "; the drawing's layers with entities: " + listed : ""));
    }
    return UsageError("no " + what + " among the entities on " + session.SelectionText() + " (" + kinds +
                      "); " + readFrom);
}

UsageError Refused(DrawingSession& session, const Refusal& refusal, const BuildingModel& model) {
    // Flat means that both ends of every edge have exactly the z of the first edge's start, so two
    // level outlines at different elevations do not count. The empty model is ruled out first,
    // because all_of would be true for it and the message below reads front().
    const bool flat = !model.empty() && std::all_of(model.begin(), model.end(), [&](const TLineEnt& e) {
        return e.st.z == model.front().st.z && e.ed.z == model.front().st.z;
    });
    std::string text = session.Command() + ": " + refusal.message;
    // The hint is left out when --height was given already. Elevations are in millimetres and are
    // shown in metres: 3000 reads as 3 m.
    if (flat && !session.Options().heightM)
        text += " (the selection lies flat at " + JsonNumber(static_cast<double>(model.front().st.z) / 1000) +
                " m: --height M stands a plan drawn without heights up as walls M metres high)";
    return UsageError(text);
}

// The selection is queued first, because the acquisition takes its input from it. The model comes
// back only when it has edges and, with --height, after they have been stood up as walls.
BuildingModel Acquire(DrawingSession& session) {
    BuildingModel model;
    session.QueueSelection();
    const AcquireResult r = AcquireBuilding(session.Connection(), session.GetShell(), model);
    // Checked before the empty model, so that the user sees the refusal's own reason and not the
    // general message about missing edges.
    if (r.refusal) throw UsageError(session.Command() + ": " + r.refusal->message);
    if (!r.selected || model.empty()) throw NothingToRead(session, "building edges", kBuildingKinds);
    if (const auto h = session.Options().heightM) {
        // A plan drawn without heights: every edge stands up as a wall of that height on its own
        // elevation. A selection that has heights of its own keeps them.
        for (const TLineEnt& e : model)
            if (e.st.z != e.ed.z)
                throw UsageError("--height: the selection has heights of its own (an edge rises from " +
                                 JsonNumber(static_cast<double>(e.st.z) / 1000) + " m to " +
                                 JsonNumber(static_cast<double>(e.ed.z) / 1000) +
                                 " m); --height is for a plan drawn without them");
        // Runs only after the loop above has passed every edge, so no edge is changed in a
        // selection that is then refused.
        for (TLineEnt& e : model) {
            // The option is in metres and the model in millimetres: 3.5 becomes 3500.
            e.atumi = *h * 1000;
            // Points the extrusion straight up, replacing any direction the edge had.
            e.code210 = TAcadPoint{0, 0, 1};
        }
        // Comes after the loop, when every edge has its height and direction.
        ExtrudeLines(model);
    }
    return model;
}

void WritePlacement(JsonWriter& w, const std::string& blockName, bool placed, bool keptAsReference) {
    w.Key("block").Value(blockName);
    // keptAsReference counts only when the block was placed; otherwise the value is "none"
    // whatever it says.
    w.Key("placed").Value(!placed ? "none" : keptAsReference ? "block reference" : "exploded");
}

void WriteSelection(JsonWriter& w, const SessionOptions& o) {
    w.Key("drawing").Value(o.drawing);
    w.Key("select").BeginArray();
    for (const auto& l : o.layers) w.Value(l);
    w.EndArray();
}

// Writes a two-element array and leaves out the elevation.
void WriteXY(JsonWriter& w, const TAcadPoint& p) {
    w.BeginArray().Length(static_cast<double>(p.x)).Length(static_cast<double>(p.y)).EndArray();
}

void WriteHoles(JsonWriter& w, const std::vector<bool>& holes) {
    if (std::find(holes.begin(), holes.end(), true) == holes.end()) return;
    w.Key("holes").BeginArray();
    // The position in the vector is the line's index, so false, true, true is written as [1,2].
    for (std::size_t i = 0; i < holes.size(); ++i)
        if (holes[i]) w.Value(static_cast<long long>(i));
    w.EndArray();
}

// True sends the caller to the points given as options, false to MarkPoints. Having neither is an
// error, so false means that --marks was given.
bool PointsGivenOneByOne(const OptionSet& options, Opt point, const std::string& command,
                         const std::string& what, const std::string& fields) {
    const bool byPoint = options.Given(point);
    if (!byPoint && !options.Given(Opt::Marks))
        throw UsageError(command + ": give the " + what + " with --point X,Y" + fields +
                         " (repeatable) or take them from the circles of a layer with --marks LAYER");
    return byPoint;
}

// The layer is looked up before anything is queued, so a wrong name gets its own message and
// leaves no selection waiting in the document's input.
std::vector<TTempPoint> MarkPoints(DrawingSession& session, const std::string& layer,
                                   const std::string& what) {
    if (!session.Document().FindLayer(layer))
        throw UsageError("--marks: the drawing has no layer '" + layer + "'");
    // Must be queued before PickPointMarks runs, as that is the selection it picks from.
    session.Document().PushInput(ScriptedInput::SelectLayer(layer));
    std::vector<TTempPoint> points = PickPointMarks(session.Connection(), session.GetShell());
    if (points.empty()) throw UsageError("--marks: no circles on layer '" + layer + "' to take as " + what);
    return points;
}

}  // namespace umbrant::cli
