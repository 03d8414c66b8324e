// `umbrant-cli hourly`, `boundary` and `preview`: the window's studies run on a DXF drawing.
#include <cmath>
#include <cstdio>
#include <iostream>

#include "boundary/boundary_command.h"
#include "cad/acquisition.h"
#include "cli/commands.h"
#include "cli/drawing_session.h"
#include "cli/study_support.h"
#include "hourly/hourly_command.h"
#include "model/preview_state.h"
#include "preview/preview_command.h"

namespace umbrant::cli {

namespace {

// Runs the study once over the whole time range and then reads its list of steps three times: for
// the summary, for the JSON and for the messages on stderr that decide the exit status.
int RunHourly(const OptionSet& options) {
    const SolarOptions solar = ReadSolarOptions(options);
    const TimeRange range = ReadTimeRange(options);
    HourlySettings s;
    s.latitude = solar.latitude;
    s.season = solar.season;
    s.northDeg = options.Number(Opt::North);
    s.startHours = range.start;
    s.endHours = range.end;
    s.intervalHours = range.interval;
    s.planeHeightM = options.Number(Opt::Plane);
    s.textHeightMm = options.Number(Opt::TextHeight);
    // The option is phrased the other way round from the setting: without --with-azimuth style
    // output asked for, the labels carry the time only.
    s.timeOnly = !options.Flag(Opt::WithAzimuth);
    s.layer = options.Text(Opt::Layer);
    // The layer must be in the settings by now, because it is passed on as the layer this command
    // draws on.
    const SessionOptions sessionOptions = ReadSessionOptions(options, {{s.layer}, ""});

    DrawingSession session("hourly", sessionOptions);
    // Typed in drawing units; the default is millimetres.
    if (options.Given(Opt::TextHeight)) s.textHeightMm *= session.MmPerUnit();
    const BuildingModel model = Acquire(session);
    session.MarkStart();
    const std::optional<HourlyResult> ran =
        DrawShadowLine(s, session.Connection(), session.GetShell(), model, false);
    // An empty result means that the command did not run at all. A refusal is a separate case, in
    // which it ran and gives its reason, so it is tested after the dereference.
    if (!ran) throw UsageError("the hourly diagram could not be run");
    const HourlyResult& run = *ran;
    if (run.refusal) throw Refused(session, *run.refusal, model);

    std::size_t outlines = 0, failedSteps = 0;
    for (const HourlyStep& step : run.steps) {
        outlines += step.outlines.size();
        // The condition covers both flags, so a step that failed and also overlaps adds one to the
        // summary. The loop after Finish prints a line for each flag.
        failedSteps += step.failed || step.overlap ? 1 : 0;
    }
    session.SetSummary(std::to_string(run.steps.size()) + " times, " + std::to_string(outlines) +
                       " outlines, " + std::to_string(failedSteps) + " failed");
    const SvgTitleBlock title =
        TitleBlock("日影図 (時刻別)  Hourly shadow diagram", sessionOptions, options, {LatitudeLine(solar)});
    session.SetNorth(s.northDeg);
    session.SetLegendLabels({{0, "shadow outlines and their times", s.layer}});
    session.Finish(
        title,
        [&](JsonWriter& w) {
            WriteSelection(w, sessionOptions);
            w.Key("latitude_deg").Value(run.latitudeDeg);
            WriteLatitude(w, solar);
            options.EchoJson(w);
            w.Key("building_edges").Value(static_cast<long long>(model.size()));
        },
        [&](JsonWriter& w) {
            w.Key("times").BeginArray();
            for (const HourlyStep& step : run.steps) {
                w.BeginObject();
                w.Key("time_h").Value(step.t).Key("label").Value(FormatTimeHM(step.t));
                // The azimuth is held in radians and written in degrees, so a quarter turn appears
                // as 90.
                w.Key("azimuth_deg").Value(step.A * kRadToDeg).Key("shadow_ratio").Value(step.R);
                w.Key("outlines").BeginArray();
                for (const HourlyOutline& o : step.outlines) {
                    w.BeginArray();
                    // Only the start of each segment is written: a chain of four segments gives
                    // four vertices, and the end of the last one is not added.
                    for (const TLineEnt& seg : o.chain) WriteXY(w, seg.st);
                    w.EndArray();
                }
                w.EndArray();
                w.Key("failed").Value(step.failed);
                // These two keys appear only when they are true, unlike "failed", which is written
                // for each step. A reader should take a missing key as false.
                if (step.overlap) w.Key("overlap").Value(true);
                if (step.sunDown) w.Key("sun_down").Value(true);
                w.EndObject();
            }
            w.EndArray();
        });
    // A failed instant, or one whose outlines overlap, is never silent: each one is named on stderr and the
    // run ends with status 1 (the drawing, the picture and the JSON still hold the instants that were
    // traced).
    int failed = 0;
    for (const HourlyStep& step : run.steps) {
        // A sun below the horizon is reported but does not raise the failure count, so a range
        // that reaches into the night can still end with status 0.
        if (step.sunDown)
            std::cerr << "umbrant-cli: hourly: " << FormatTimeHMS(step.t)
                      << " the sun is below the horizon: no shadow, skipped\n";
        if (step.overlap) {
            std::cerr << "umbrant-cli: hourly: " << FormatTimeHMS(step.t)
                      << " 日影の輪郭が重なっています．\n";
            ++failed;
        }
        if (!step.failed) continue;
        std::cerr << "umbrant-cli: hourly: " << FormatTimeHMS(step.t) << " 日影作成に失敗しました．\n";
        ++failed;
    }
    // The count matters only as zero or not zero, so a step counted for both flags does no harm
    // here.
    return failed ? 1 : 0;
}

// Needs no building model: the site outline is read straight from the selection, which is why this
// command does not acquire one.
int RunBoundary(const OptionSet& options) {
    const SessionOptions sessionOptions = ReadSessionOptions(options, {{kBoundaryLayer}, ""});
    DrawingSession session("boundary", sessionOptions);
    session.MarkStart();
    // The selection has to be queued before DrawBoundaryLines is called, since that call receives
    // only the connection and the shell and no entities.
    session.QueueSelection();
    const std::optional<BoundaryRunResult> ran = DrawBoundaryLines(session.Connection(), session.GetShell());
    if (!ran) throw UsageError("the boundary lines could not be run");
    const BoundaryRunResult& run = *ran;
    if (run.refusal) throw UsageError("boundary: " + run.refusal->message);
    // Tested before the traced check below, so an empty selection is told which entities can be
    // read and not that it has too few segments.
    if (run.entitiesRead == 0)
        throw NothingToRead(session, "site outline",
                            "a site outline is read from lines, arcs, circles, ellipses and polylines");
    // Two segments or fewer hold no site: a run that drew nothing never reads as done.
    if (!run.build.traced)
        throw UsageError("boundary: the selection holds two segments or fewer, which enclose no site");
    // A note does not count as a failure. It goes to Finish with the results and the command still
    // returns 0.
    std::vector<std::string> notes;
    if (run.build.otherFiguresIgnored)
        notes.push_back(
            "the selection holds more than one separate figure: lines were drawn around the one with "
            "the leftmost vertex only");
    session.SetSummary(std::to_string(run.build.offsets.size()) + " boundary lines");
    const SvgTitleBlock title = TitleBlock("みなし境界線  Deemed boundary lines", sessionOptions, options, {},
                                           {{"distances", "5 m, 10 m"}});
    session.Finish(
        title,
        [&](JsonWriter& w) {
            WriteSelection(w, sessionOptions);
            options.EchoJson(w);
            // Written as 5000 and 10000 mm through Length, as the offsets' own distances are, so
            // both appear in the same unit.
            w.Key("distances").BeginArray().Length(5000.0).Length(10000.0).EndArray();
        },
        [&](JsonWriter& w) {
            w.Key("offsets").BeginArray();
            // Each vertex is an array of x, y and bulge. The bulge describes an arc and is a
            // ratio, so it goes through Value and is not converted as a length.
            for (const BoundaryOffset& o : run.build.offsets) {
                w.BeginObject().Key("distance").Length(o.distance).Key("vertices").BeginArray();
                for (const BoundaryVertex& v : o.vertices)
                    w.BeginArray().Length(v.x).Length(v.y).Value(v.bulge).EndArray();
                w.EndArray().EndObject();
            }
            w.EndArray();
            // Always true in the JSON, because a run that was not traced has already thrown above.
            w.Key("traced").Value(run.build.traced);
        },
        notes);
    return 0;
}

int RunPreview(const OptionSet& options) {
    PreviewState state;
    // The reset comes first so that the turn, tilt and ground options are applied on top of it and
    // are not overwritten.
    ResetPreviewAfterAcquisition(state);
    state.GB_Draw3dHdeg = options.Whole(Opt::Turn);
    state.GB_Draw3dVdeg = options.Whole(Opt::Tilt);
    SetPreviewGround(state, options.Flag(Opt::Ground));
    const SessionOptions sessionOptions = ReadSessionOptions(options, {{kPreviewLayer}, kUmbrantBlockPrefix});

    DrawingSession session("preview", sessionOptions);
    const BuildingModel model = Acquire(session);
    session.MarkStart();
    // Queues the placement that the drawing of the block will need, so it must come before
    // DrawWaku3D. The returned point is also what the JSON gives as "at".
    const CadPoint at = session.QueuePlacement();
    const PreviewDrawResult run = DrawWaku3D(model, state, session.Connection(), session.GetShell());
    // ran tells whether the preview was drawn at all, while insert.placed only tells whether the
    // block was placed. An unplaced block is therefore no error and just drops ", placed" from the
    // summary.
    if (!run.ran) throw UsageError("the preview could not be drawn");
    session.SetSummary(std::to_string(run.projected.size()) + " lines" +
                       (run.insert.placed ? ", placed" : ""));
    const SvgTitleBlock title = TitleBlock("建物プレビュー  Building preview", sessionOptions, options);
    session.Finish(
        title,
        [&](JsonWriter& w) {
            WriteSelection(w, sessionOptions);
            options.EchoJson(w);
            w.Key("at").BeginArray().Length(at.x).Length(at.y).EndArray();
        },
        [&](JsonWriter& w) {
            WritePlacement(w, run.insert.blockName, run.insert.placed, false);
            // The projected lines have their own origin. Subtracting the corner and adding the
            // insertion point gives their place in the drawing: with x1 = -2000, xmin = -5000 and
            // an insertion at 100000, the line starts at 103000.
            const double xmin = run.corner.x;
            const double ymin = run.corner.y;
            const CadPoint p = run.insert.insertionPoint;
            w.Key("segments").BeginArray();
            for (const auto& s : run.projected) {
                w.BeginObject().Key("kind").Value(s.kind);
                // The shift is done in millimetres and Length is applied to the sum, so the
                // projected point and the insertion point must be in the same unit here.
                w.Key("from").BeginArray().Length(s.x1 - xmin + p.x).Length(s.y1 - ymin + p.y).EndArray();
                w.Key("to").BeginArray().Length(s.x2 - xmin + p.x).Length(s.y2 - ymin + p.y).EndArray();
                w.EndObject();
            }
            w.EndArray();
        });
    return 0;
}

}  // namespace

Command AddHourlyCommand(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("hourly", "hourly shadow outlines of the building in a DXF drawing");
    sub->footer(
        "Acquires the building from the selected entities and draws its hourly shadow outlines\n"
        "with their time labels, as the window's \"時刻\" button does.");
    // The callback shares ownership of the option set, which would otherwise be destroyed when
    // this function returns, before the command runs.
    auto options = std::make_shared<OptionSet>(*sub);
    options->Add(Opt::Lat).Add(Opt::City).Add(Opt::Season).Add(Opt::North);
    options->Add(Opt::Start).Add(Opt::End).Add(Opt::Interval);
    options->Add(Opt::Plane).Add(Opt::TextHeight).Add(Opt::WithAzimuth).Add(Opt::Layer);
    AddSessionOptions(*options, false);
    return {sub, [options] { return RunHourly(*options); }};
}

Command AddBoundaryCommand(CLI::App& app) {
    CLI::App* sub =
        app.add_subcommand("boundary", "deemed boundary lines 5 m and 10 m outside a site outline");
    sub->footer(
        "Draws the deemed boundary lines 5 m and 10 m outside the selected site outline, as the\n"
        "window's \"境界線作成\" button does.");
    // Only the session options are added, since the distances are fixed and the command takes no
    // settings of its own.
    auto options = std::make_shared<OptionSet>(*sub);
    AddSessionOptions(*options, true);
    return {sub, [options] { return RunBoundary(*options); }};
}

Command AddPreviewCommand(CLI::App& app) {
    CLI::App* sub =
        app.add_subcommand("preview", "the building's turned and tilted wire frame, drawn as a placed block");
    sub->footer(
        "Acquires the building and draws its turned and tilted wire frame into the drawing as\n"
        "a placed block, as the preview's \"表示中のイメージを描画\" button does.");
    // Turn and tilt are read as whole numbers by RunPreview. As in the other commands, the
    // callback's copy of the pointer keeps the set alive.
    auto options = std::make_shared<OptionSet>(*sub);
    options->Add(Opt::Turn).Add(Opt::Tilt).Add(Opt::Ground);
    AddSessionOptions(*options, false);
    return {sub, [options] { return RunPreview(*options); }};
}

}  // namespace umbrant::cli
