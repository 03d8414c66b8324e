// `umbrant-cli equal-time`: the equal-time shadow lines of the building in a DXF drawing.
#include <algorithm>
#include <iostream>

#include "cli/commands.h"
#include "cli/study_support.h"
#include "equaltime/equaltime_command.h"
#include "solar/evaluation_steps.h"

namespace umbrant::cli {

namespace {

// The levels of --levels (all 14 when absent) as the window's check list.
std::array<bool, kLevelCount> ReadLevels(const OptionSet& options) {
    // Starts with every level off, so a given --levels turns on just what it lists. The default of
    // all levels has to be handled apart, because --levels has no default text to split.
    std::array<bool, kLevelCount> levels{};
    if (!options.Given(Opt::Levels)) {
        levels.fill(true);
        return levels;
    }
    for (const std::string& part : SplitText(options.Text(Opt::Levels), ',')) {
        const double h = ParseNumber("--levels", part);
        // Maps hours to a list index in half-hour steps above the lowest level: 2.5 gives (2.5 -
        // 1.5) * 2 = 2. Rounding alone would also let 2.6 through as index 2, which is why the
        // next test converts the index back and compares it with the typed hours.
        const int item = static_cast<int>(std::llround((h - LevelHours(0)) * 2));
        // The range tests come first, so that LevelHours and the array below see only an index
        // from 0 to kLevelCount - 1.
        if (item < 0 || item >= kLevelCount || LevelHours(item) != h)
            throw UsageError("--levels: '" + part + "' is not a level from 1.5 to 8.0 hours in steps of 0.5");
        // A level listed twice just sets the same flag again.
        levels[static_cast<std::size_t>(item)] = true;
    }
    return levels;
}

// Each level drawn or asked for, lowest first: its lines and the lines round holes among them.
TextTable LevelTable(const std::vector<const EqualTimeLevelLines*>& levels) {
    TextTable t{{"level_h", "label", "threshold_instants", "lines", "hole_lines", "edge_reached"}, {}, {}};
    for (const EqualTimeLevelLines* level : levels) {
        // The flags mark which lines run round a hole, so the hole lines are also part of the
        // number in the "lines" column.
        const auto holes = std::count(level->holes.begin(), level->holes.end(), true);
        t.rows.push_back({JsonNumber(level->hours), LevelText(level->item), std::to_string(level->threshold),
                          std::to_string(level->contours.size()), std::to_string(holes),
                          level->edgeReached ? "true" : "false"});
    }
    return t;
}

// Returns the exit status: 0 when everything was drawn, 1 when the run finished with something
// left out. Bad input leaves by UsageError, which main turns into status 2.
int RunEqualTime(const OptionSet& options) {
    const SolarOptions solar = ReadSolarOptions(options);
    EqualTimeSettings s;
    s.latitude = solar.latitude;
    s.season = solar.season;
    s.northDeg = options.Number(Opt::North);
    s.startHours = options.Number(Opt::Start);
    s.endHours = options.Number(Opt::End);
    // Equal times are refused too, unlike in ReadTimeRange, where first and last time may
    // coincide: a day from 12 to 12 has no duration to count shadow in. The test runs before the
    // session is made.
    if (s.startHours >= s.endHours)
        throw UsageError("the day must start before it ends: --start " + options.Text(Opt::Start) +
                         " --end " + options.Text(Opt::End));
    s.planeHeightM = options.Number(Opt::Plane);
    s.textHeightMm = options.Number(Opt::TextHeight);
    s.layer = options.Text(Opt::Layer);
    s.evalSeconds = options.Whole(Opt::Eval);
    s.levels = ReadLevels(options);
    s.smoothing = !options.Flag(Opt::NoSmooth);
    s.smoothWindow = options.Whole(Opt::Smooth);
    // Has to follow the assignment of s.layer, whose value it takes.
    const SessionOptions sessionOptions = ReadSessionOptions(options, {{s.layer}, ""});

    DrawingSession session("equal-time", sessionOptions);
    // Typed in drawing units; the default is millimetres.
    if (options.Given(Opt::TextHeight)) s.textHeightMm *= session.MmPerUnit();
    const BuildingModel model = Acquire(session);
    session.MarkStart();
    ShadeCounts counts;
    // Two kinds of failure come back: an empty optional means no run took place at all, while a
    // result holding a refusal carries its own reason. The optional must be tested before it is
    // dereferenced.
    const std::optional<EqualTimeResult> ran =
        DrawToujikan5A(s, session.Connection(), session.GetShell(), model, counts);
    if (!ran) throw UsageError("the equal-time diagram could not be run");
    const EqualTimeResult& run = *ran;
    if (run.refusal) throw Refused(session, *run.refusal, model);

    // Ascending levels for the reader; the run took them from the highest down.
    std::vector<const EqualTimeLevelLines*> levels;
    // The pointers refer into the result held by `ran`, so they stay valid until this function
    // returns. The table, the legend, the JSON and the messages below all use this one order.
    for (auto it = run.levels.rbegin(); it != run.levels.rend(); ++it) levels.push_back(&*it);
    int refused = 0;
    for (const EqualTimeLevelLines* level : levels) refused += level->edgeReached ? 1 : 0;
    std::string summary =
        std::to_string(levels.size()) + " levels, " + std::to_string(run.contours) + " lines";
    // Without an extent there are no shaded cells to bound, so the summary explains why it reports
    // no lines.
    if (!run.count.extent.found) summary += " (no ground is shaded that long)";
    session.SetSummary(summary);
    session.SetCsvTable(LevelTable(levels));
    const SvgTitleBlock title =
        TitleBlock("等時間日影図  Equal-time shadow lines", sessionOptions, options, {LatitudeLine(solar)},
                   {{"evaluation", options.Text(Opt::Eval) + " s steps"}});
    session.SetNorth(s.northDeg);
    // Each drawn level by its colour: the lines of a level shaded at least so many hours.
    std::vector<SvgLegendItem> legend;
    // A level without lines gets no legend entry, though it keeps its row in the CSV table and its
    // object in the JSON.
    for (const EqualTimeLevelLines* level : levels)
        if (!level->contours.empty())
            legend.push_back({LevelColor(level->item), "≥ " + LevelText(level->item), ""});
    session.SetLegendLabels(legend);
    // The first writer gives the parameters and the second the results. Both capture locals by
    // reference, so they must not be kept beyond this call.
    session.Finish(
        title,
        [&](JsonWriter& w) {
            WriteSelection(w, sessionOptions);
            WriteLatitude(w, solar);
            options.EchoJson(w);
            w.Key("checked_levels_h").BeginArray();
            for (int i = 0; i < kLevelCount; ++i)
                if (s.levels[static_cast<std::size_t>(i)]) w.Value(LevelHours(i));
            w.EndArray();
            w.Key("building_edges").Value(static_cast<long long>(model.size()));
        },
        [&](JsonWriter& w) {
            // A mesh size of zero means that no mesh was laid; null tells a reader this more
            // clearly than a length of 0.0 would.
            if (run.count.frame.m > 0)
                w.Key("mesh_size").Length(run.count.frame.m);
            else
                w.Key("mesh_size").Null();
            w.Key("mesh_cells").Value(run.count.frame.N);
            w.Key("instants").Value(static_cast<long long>(run.count.instants.Count()));
            w.Key("levels").BeginArray();
            for (const EqualTimeLevelLines* level : levels) {
                w.BeginObject().Key("level_h").Value(level->hours).Key("label").Value(LevelText(level->item));
                w.Key("threshold").Value(level->threshold);
                w.Key("contours").BeginArray();
                // Each line is an array of its own inside "contours", so separate lines of one
                // level are not joined by a reader.
                for (const auto& contour : level->contours) {
                    w.BeginArray();
                    for (const TAcadPoint& p : contour) WriteXY(w, p);
                    w.EndArray();
                }
                w.EndArray();
                WriteHoles(w, level->holes);
                w.Key("edge_reached").Value(level->edgeReached);
                w.EndObject();
            }
            w.EndArray();
            w.Key("stopped").Value(run.Stopped());
        });
    // A level that could not be drawn is never silent.
    for (const EqualTimeLevelLines* level : levels)
        if (level->edgeReached)
            std::cerr << "umbrant-cli: equal-time: " << LevelText(level->item)
                      << ": the region reaches the edge of the mesh; not drawn\n";
    if (run.runaway) std::cerr << "umbrant-cli: equal-time: a contour could not be traced and was left out\n";
    if (run.Stopped()) std::cerr << "umbrant-cli: equal-time: stopped\n";
    // Status 1 does not mean that there is no output: session.Finish has already run, and the
    // lines that could be drawn are in it.
    return refused > 0 || run.runaway || run.Stopped() ? 1 : 0;
}

}  // namespace

Command AddEqualTimeCommand(CLI::App& app) {
    CLI::App* sub =
        app.add_subcommand("equal-time", "equal-time shadow lines of the building in a DXF drawing");
    sub->footer(
        "Acquires the building, counts on a mesh how long the ground lies in its shadow, and draws\n"
        "the lines around the ground shaded at least 1.5, 2.0, ... 8.0 hours with their labels,\n"
        "and round the holes in it, as the window's \"等時間日影\" button does.");
    // Shared ownership keeps the option set alive after this function returns. The parser writes
    // into its entries during parsing, and the returned command reads them afterwards.
    auto options = std::make_shared<OptionSet>(*sub);
    options->Add(Opt::Lat).Add(Opt::City).Add(Opt::Season).Add(Opt::North);
    options->Add(Opt::Start).Add(Opt::End).Add(Opt::Plane);
    options->Add(Opt::Eval).Add(Opt::Levels).Add(Opt::Smooth).Add(Opt::NoSmooth);
    // The shared definition of --layer has the hourly study's layer as its default; this replaces
    // it for this command, in the help text as well.
    options->Add(Opt::TextHeight).Add(Opt::Layer, {.defaultValue = EqualTimeSettings{}.layer});
    AddSessionOptions(*options, false, true);
    return {sub, [options] { return RunEqualTime(*options); }};
}

}  // namespace umbrant::cli
