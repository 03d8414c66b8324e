// `umbrant-cli wall`: the hourly wall shadows and the wall equal-time lines on a wall picked in a
// DXF drawing.
#include <cmath>
#include <iostream>

#include "cli/commands.h"
#include "cli/study_support.h"
#include "solar/evaluation_steps.h"
#include "wall/wall_command.h"

namespace umbrant::cli {

namespace {

// How far from the given point a line may lie and still be picked, in drawing units.
constexpr double kPickDistance = 1000.0;

// Projects the point onto the line through a and b and clamps the position t to the segment, so
// beyond an end the distance is measured to that end. With a = (0, 0), b = (10, 0) and the point
// (13, 4), t is 1.3, clamped to 1, and the distance is hypot(3, 4) = 5. A segment of no length
// takes t = 0 and so acts as the point a, which avoids dividing by zero.
double DistanceToSegment(double px, double py, const CadPoint& a, const CadPoint& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((px - a.x) * dx + (py - a.y) * dy) / len2, 0.0, 1.0) : 0;
    return std::hypot(px - a.x - t * dx, py - a.y - t * dy);
}

// Queues the pick of the model-space line nearest to the point, as a click there would pick it.
void QueueWallPick(DrawingSession& session, const std::string& text) {
    const std::vector<std::string> xy = SplitText(text, ',');
    // The point is typed in drawing units, while the search below compares millimetres, so both
    // coordinates are scaled here and the pick distance is scaled the same way.
    const double x = ParseNumber("--wall", xy.at(0)) * session.MmPerUnit(),
                 y = ParseNumber("--wall", xy.at(1)) * session.MmPerUnit();
    std::shared_ptr<CadBlock> ms = session.Document().GetModelSpace();
    std::shared_ptr<CadEntity> best;
    // Starting from the limit instead of infinity makes one comparison do two jobs: a line too far
    // away never becomes the best one, and best stays null when nothing is in reach.
    double bestDistance = kPickDistance * session.MmPerUnit();
    for (int i = 0; i < ms->Count(); ++i) {
        std::shared_ptr<CadLine> line = CadAs<CadLine>(ms->Item(i));
        if (!line) continue;
        const double d = DistanceToSegment(x, y, line->GetStartPoint(), line->GetEndPoint());
        // With <=, a line exactly at the limit still counts, and of several equally near lines the
        // last one in the block wins.
        if (d <= bestDistance) {
            bestDistance = d;
            best = ms->Item(i);
        }
    }
    if (!best) throw UsageError("--wall: no line within " + JsonNumber(kPickDistance) + " of " + text);
    // The entity is passed by handle together with the point in millimetres, not the typed
    // numbers.
    session.Document().PushInput(ScriptedInput::Entity(best->GetHandle(), {x, y, 0}));
}

// Writes each run as an array of [x, y] pairs and opens no array around them. The caller does
// that, so several calls in a row put their runs into one flat list.
void WriteRuns(JsonWriter& w, const std::vector<WallRun>& runs) {
    for (const WallRun& run : runs) {
        w.BeginArray();
        for (const auto& [x, y] : run.Points()) w.BeginArray().Length(x).Length(y).EndArray();
        w.EndArray();
    }
}

// The wall's equal-time levels, as drawn: the runs of each level's lines and how many go round holes.
TextTable LevelTable(const std::vector<WallLevelLines>& levels) {
    TextTable t{{"level_h", "label", "runs", "hole_runs"}, {}, {}};
    for (const WallLevelLines& l : levels) {
        std::size_t runs = 0, holeRuns = 0;
        // A contour may consist of several runs, and its hole flag covers them all. Contours of 2
        // and 3 runs with the second flagged give runs 5 and hole_runs 3. A contour without a flag
        // counts as no hole.
        for (std::size_t i = 0; i < l.contours.size(); ++i) {
            runs += l.contours[i].size();
            if (i < l.holes.size() && l.holes[i]) holeRuns += l.contours[i].size();
        }
        t.rows.push_back(
            {JsonNumber(l.hours), WallLevelText(l.w), std::to_string(runs), std::to_string(holeRuns)});
    }
    return t;
}

// Turns the options into WallSettings, opens the session, takes the building from it, queues the
// scripted input and lets DrawWallShadows do the drawing. The summary, table, title and legend are
// set before Finish, which gets two callbacks, one for the inputs and one for the results. The
// exit code is 1 when the elevation was drawn but not placed, and 0 otherwise; unusable input
// leaves through UsageError.
int RunWall(const OptionSet& options) {
    const SolarOptions solar = ReadSolarOptions(options);
    const TimeRange range = ReadTimeRange(options);
    WallSettings s;
    s.latitude = solar.latitude;
    s.season = solar.season;
    s.northDeg = options.Number(Opt::North);
    s.startHours = range.start;
    s.endHours = range.end;
    s.intervalHours = range.interval;
    s.textHeightMm = options.Number(Opt::TextHeight);
    s.wallLayer = options.Text(Opt::Layer);
    s.evalSeconds = options.Whole(Opt::Eval);
    s.smoothWindow = options.Whole(Opt::Smooth);
    s.keepBlock = options.Flag(Opt::KeepBlock);
    if (options.Flag(Opt::OnWall) && options.Given(Opt::At))
        throw UsageError(
            "--on-wall and --at exclude each other: the elevation lies on the wall or where --at says");
    // --at alone decides where the elevation goes. The --on-wall flag merely states the default
    // and matters for the conflict check above.
    s.onWall = !options.Given(Opt::At);
    const SessionOptions sessionOptions =
        ReadSessionOptions(options, {{s.wallLayer, s.frameLayer}, kUmbrantBlockPrefix});

    DrawingSession session("wall", sessionOptions);
    // Typed in drawing units; the default is millimetres.
    if (options.Given(Opt::TextHeight)) s.textHeightMm *= session.MmPerUnit();
    const BuildingModel model = Acquire(session);
    session.MarkStart();
    // The inputs are queued in the order in which they are to be used: first the wall pick, then
    // the placement point. They have to be waiting before DrawWallShadows starts.
    QueueWallPick(session, options.Text(Opt::Wall));
    if (!s.onWall) session.QueuePlacement();
    ShadeCounts counts;
    const WallRunResult run = DrawWallShadows(s, session.Connection(), session.GetShell(), model, counts);
    // These checks go from the earliest stage to the latest, so the message names the first thing
    // that failed: no pick, a pick of the wrong kind, a refusal, or nothing drawn.
    if (!run.picked) throw UsageError("--wall: nothing was picked");
    if (!run.isLine) throw UsageError("--wall: the picked entity is not a line");
    if (run.refusal) throw UsageError("wall: " + run.refusal->message);
    if (!run.drawn)
        throw UsageError(
            "the wall lies in line with every building edge: it has no side facing the building");

    // Runs are nested in a list for each time or level, so the totals add up the inner sizes
    // instead of counting the lists.
    std::size_t timeRuns = 0, levelRuns = 0;
    for (const WallTime& t : run.times)
        for (const auto& runs : t.runs) timeRuns += runs.size();
    for (const WallLevelLines& l : run.levels)
        for (const auto& runs : l.contours) levelRuns += runs.size();
    session.SetSummary(std::to_string(run.times.size()) + " times, " + std::to_string(timeRuns) +
                       " shadow lines, " + std::to_string(levelRuns) + " equal-time lines" +
                       (run.placed ? ", placed" : ", not placed"));
    session.SetCsvTable(LevelTable(run.levels));
    const SvgTitleBlock title =
        TitleBlock("壁面日影図  Wall shadows", sessionOptions, options, {LatitudeLine(solar)},
                   {{"wall", JsonNumber(run.length) + " mm long, " + JsonNumber(run.height) + " mm high"}});
    session.SetNorth(s.northDeg);
    // The levels from the shortest time up, as on the ground.
    std::vector<SvgLegendItem> legend;
    // Walking the levels backwards turns their stored order round. Levels without contours get no
    // legend entry, and the level's w picks the colour, so kWallLevelColors has to keep an entry
    // for each w.
    for (auto level = run.levels.rbegin(); level != run.levels.rend(); ++level)
        if (!level->contours.empty())
            legend.push_back(
                {kWallLevelColors[static_cast<std::size_t>(level->w)], "≥ " + WallLevelText(level->w), ""});
    session.SetLegendLabels(legend);
    session.Finish(
        title,
        [&](JsonWriter& w) {
            WriteSelection(w, sessionOptions);
            w.Key("wall_pick").Value(options.Text(Opt::Wall));
            WriteLatitude(w, solar);
            options.EchoJson(w);
            w.Key("building_edges").Value(static_cast<long long>(model.size()));
        },
        [&](JsonWriter& w) {
            w.Key("length").Length(run.length).Key("height").Length(run.height);
            w.Key("wall")
                .BeginObject()
                .Key("start")
                .BeginArray()
                .Length(static_cast<double>(run.kabeSen.st.x))
                .Length(static_cast<double>(run.kabeSen.st.y))
                .EndArray()
                .Key("end")
                .BeginArray()
                .Length(static_cast<double>(run.kabeSen.ed.x))
                .Length(static_cast<double>(run.kabeSen.ed.y))
                .EndArray()
                .EndObject();
            w.Key("times").BeginArray();
            // Each time gets its own object even when it has no runs, so its runs array may be
            // empty.
            for (const WallTime& t : run.times) {
                w.BeginObject().Key("time_h").Value(t.t).Key("label").Value(FormatTimeHM(t.t));
                w.Key("reaches").Value(t.reaches);
                w.Key("runs").BeginArray();
                for (const auto& runs : t.runs) WriteRuns(w, runs);
                w.EndArray().EndObject();
            }
            w.EndArray();
            // A mesh size that is not positive is written as null, so a reader of the JSON can
            // tell "no mesh" from a real length.
            if (run.frame.m > 0)
                w.Key("mesh_size").Length(run.frame.m);
            else
                w.Key("mesh_size").Null();
            w.Key("levels").BeginArray();
            for (const WallLevelLines& l : run.levels) {
                w.BeginObject().Key("level_h").Value(l.hours).Key("label").Value(WallLevelText(l.w));
                w.Key("runs").BeginArray();
                // Holds one flag for each run written, not for each contour, so that it lines up
                // with the flat runs array: contours of 2 and 1 runs with the second a hole give
                // false, false, true.
                std::vector<bool> holeRuns;
                for (std::size_t i = 0; i < l.contours.size(); ++i) {
                    WriteRuns(w, l.contours[i]);
                    holeRuns.insert(holeRuns.end(), l.contours[i].size(), l.holes[i]);
                }
                w.EndArray();
                WriteHoles(w, holeRuns);
                w.EndObject();
            }
            w.EndArray();
            WritePlacement(w, run.blockName, run.placed, s.keepBlock);
            w.Key("stopped").Value(run.Stopped());
        });
    // This comes after Finish, so the results have already been handed over when the command
    // reports failure through its exit code.
    if (!run.placed) {
        std::cerr << "umbrant-cli: wall: the elevation was not placed";
        // The explanation is added just for a run that went to its end without equal-time lines. A
        // stopped run may lack them simply because it was stopped.
        if (run.equalTimeLines == 0 && !run.Stopped())
            std::cerr
                << ": no part of the wall lies in the shadow for an hour (壁面等時間は作成できません．)";
        std::cerr << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

Command AddWallCommand(CLI::App& app) {
    CLI::App* sub =
        app.add_subcommand("wall", "hourly wall shadows and wall equal-time lines on a picked wall");
    sub->footer(
        "Acquires the building, picks the wall line nearest to --wall, and draws the wall's\n"
        "elevation with its grid, the hourly wall shadows and the wall equal-time lines, as the\n"
        "window's \"壁面/壁面等時間\" button does. The elevation lies on the wall line, or goes to --at.");
    // The options are shared because the returned callback runs after this function has returned.
    // The lambda holds its own reference, which keeps the OptionSet alive until then.
    auto options = std::make_shared<OptionSet>(*sub);
    options->Add(Opt::Wall, {.required = true});
    options->Add(Opt::Lat).Add(Opt::City).Add(Opt::Season).Add(Opt::North);
    options->Add(Opt::Start).Add(Opt::End).Add(Opt::Interval);
    options->Add(Opt::Eval).Add(Opt::Smooth).Add(Opt::OnWall).Add(Opt::KeepBlock);
    // The default layer is read from a fresh WallSettings, so the command line and the drawing
    // code cannot drift apart.
    options->Add(Opt::TextHeight).Add(Opt::Layer, {.defaultValue = WallSettings{}.wallLayer});
    AddSessionOptions(*options, false, true);
    return {sub, [options] { return RunWall(*options); }};
}

}  // namespace umbrant::cli
