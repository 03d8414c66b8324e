// `umbrant-cli hourly`, `boundary` and `preview`: the window's studies run on a DXF drawing.
#include <cmath>
#include <iostream>

#include "boundary/boundary_command.h"
#include "cad/acquisition.h"
#include "cli/commands.h"
#include "cli/drawing_session.h"
#include "hourly/hourly_command.h"
#include "preview/preview_command.h"

namespace umbrant::cli {

namespace {
std::vector<OptionDef> Concat(std::vector<OptionDef> a, const std::vector<OptionDef>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool WantsHelp(const std::vector<std::string>& args) {
    for (const auto& a : args)
        if (a == "--help") return true;
    return false;
}

// Acquires the building from the session's selection exactly as "取得" does.
BuildingModel Acquire(DrawingSession& session) {
    BuildingModel model;
    session.QueueSelection();
    const AcquireResult r = AcquireBuilding(session.Connection(), session.GetShell(), model);
    if (!r.selected) throw UsageError("nothing selected on " + session.SelectionText());
    if (model.empty()) throw UsageError("no building edges among the entities on " + session.SelectionText());
    return model;
}

void WriteSelection(JsonWriter& w, const SessionOptions& o) {
    w.Key("drawing").Value(o.drawing);
    w.Key("select").BeginArray();
    for (const auto& l : o.layers) w.Value(l);
    w.EndArray();
}

void WriteXY(JsonWriter& w, const TAcadPoint& p) {
    w.BeginArray().Value(static_cast<double>(p.x)).Value(static_cast<double>(p.y)).EndArray();
}
}  // namespace

int RunHourly(const std::vector<std::string>& args) {
    std::vector<OptionDef> defs = Concat(SolarOptionDefs(), TimeRangeOptionDefs());
    defs = Concat(
        defs,
        {
            {"north", true, "DEG", "drawing angle of true north, counter-clockwise from +X (default 90.0)"},
            {"plane", true, "M", "height of the measurement plane in metres (default 4.0)"},
            {"text-height", true, "MM", "height of the time labels in drawing units (default 300)"},
            {"with-azimuth", false, "", "write the sun's azimuth after each time label"},
            {"layer", true, "NAME", "layer of the outlines (default UMBRANT_JIKOKU)"},
        });
    defs = Concat(defs, SessionOptionDefs());
    if (WantsHelp(args)) {
        std::cout << HelpText(
            "umbrant-cli hourly DRAWING.dxf [options]",
            "Acquires the building from the selected entities and draws its hourly shadow outlines\n"
            "with their time labels, as the window's \"時刻\" button does.",
            defs);
        return 0;
    }
    const ParsedArgs parsed = ParseArgs(args, defs, 1);
    const SolarOptions solar = ReadSolarOptions(parsed);
    const TimeRange range = ReadTimeRange(parsed);
    HourlySettings s;
    s.latitude = {solar.latDegrees, solar.latMinutes, solar.latSeconds};
    s.season = solar.season;
    s.startHours = range.start;
    s.endHours = range.end;
    s.intervalHours = range.interval;
    s.northDeg = parsed.Number("north", s.northDeg);
    s.planeHeightM = parsed.Number("plane", s.planeHeightM);
    s.textHeightMm = parsed.Number("text-height", s.textHeightMm);
    if (!(s.textHeightMm > 0)) throw UsageError("text height must be above 0 for --text-height");
    s.timeOnly = !parsed.Has("with-azimuth");
    s.layer = parsed.Get("layer").value_or(s.layer);
    if (s.layer.empty()) throw UsageError("empty layer name for --layer");
    const SessionOptions options = ReadSessionOptions(parsed, false);

    DrawingSession session(options);
    const BuildingModel model = Acquire(session);
    session.MarkStart();
    const HourlyRunResult run = DrawHourlyShadows(s, session.Connection(), session.GetShell(), model);
    if (!run.ran) throw UsageError("the hourly diagram could not be run");

    session.Finish(
        "hourly",
        [&](JsonWriter& w) {
            WriteSelection(w, options);
            w.Key("latitude_deg").Value(run.latitudeDeg);
            w.Key("latitude")
                .BeginArray()
                .Value(s.latitude.degrees)
                .Value(s.latitude.minutes)
                .Value(s.latitude.seconds)
                .EndArray();
            if (!solar.city.empty()) w.Key("city").Value(solar.city);
            w.Key("season").Value(SeasonName(solar.season));
            w.Key("north_deg").Value(s.northDeg);
            w.Key("start").Value(s.startHours);
            w.Key("end").Value(s.endHours);
            w.Key("interval").Value(s.intervalHours);
            w.Key("plane_m").Value(s.planeHeightM);
            w.Key("text_height").Value(s.textHeightMm);
            w.Key("with_azimuth").Value(!s.timeOnly);
            w.Key("layer").Value(s.layer);
            w.Key("building_edges").Value(static_cast<long long>(model.size()));
        },
        [&](JsonWriter& w) {
            w.Key("times").BeginArray();
            for (const HourlyStep& step : run.steps) {
                w.BeginObject();
                w.Key("time").Value(step.t).Key("label").Value(FormatTimeHM(step.t));
                w.Key("azimuth_deg").Value(step.A * kRadToDeg).Key("shadow_ratio").Value(step.R);
                w.Key("outlines").BeginArray();
                for (const HourlyOutline& o : step.outlines) {
                    w.BeginArray();
                    for (const TLineEnt& seg : o.chain) WriteXY(w, seg.st);
                    w.EndArray();
                }
                w.EndArray();
                w.Key("failed").Value(step.failed);
                w.EndObject();
            }
            w.EndArray();
        });
    return 0;
}

int RunBoundary(const std::vector<std::string>& args) {
    const std::vector<OptionDef> defs = SessionOptionDefs();
    if (WantsHelp(args)) {
        std::cout << HelpText(
            "umbrant-cli boundary DRAWING.dxf --select SITE_LAYER [options]",
            "Draws the deemed boundary lines 5 m and 10 m outside the selected site outline, as the\n"
            "window's \"境界線作成\" button does.",
            defs);
        return 0;
    }
    const ParsedArgs parsed = ParseArgs(args, defs, 1);
    const SessionOptions options = ReadSessionOptions(parsed, true);
    DrawingSession session(options);
    session.MarkStart();
    session.QueueSelection();
    const BoundaryRunResult run = DrawBoundaryLines(session.Connection(), session.GetShell());
    if (run.entitiesRead == 0) throw UsageError("nothing selected on " + session.SelectionText());
    std::vector<std::string> notes;
    if (run.build.otherFiguresIgnored)
        notes.push_back(
            "the selection holds more than one separate figure: lines were drawn around the one with "
            "the leftmost vertex only");
    session.Finish(
        "boundary",
        [&](JsonWriter& w) {
            WriteSelection(w, options);
            w.Key("distances").BeginArray().Value(5000.0).Value(10000.0).EndArray();
        },
        [&](JsonWriter& w) {
            w.Key("offsets").BeginArray();
            for (const BoundaryOffset& o : run.build.offsets) {
                w.BeginObject().Key("distance").Value(o.distance).Key("vertices").BeginArray();
                for (const BoundaryVertex& v : o.vertices)
                    w.BeginArray().Value(v.x).Value(v.y).Value(v.bulge).EndArray();
                w.EndArray().EndObject();
            }
            w.EndArray();
            w.Key("traced").Value(run.build.traced);
        },
        notes);
    return 0;
}

int RunPreview(const std::vector<std::string>& args) {
    std::vector<OptionDef> defs = {
        {"turn", true, "DEG", "horizontal turn, degrees (default 315, as after an acquisition)"},
        {"tilt", true, "DEG", "vertical tilt, degrees (default 60)"},
        {"ground", false, "", "add the ground projection and the drop lines (\"直下\")"},
    };
    defs = Concat(defs, SessionOptionDefs());
    if (WantsHelp(args)) {
        std::cout << HelpText(
            "umbrant-cli preview DRAWING.dxf [options]",
            "Acquires the building and draws its turned and tilted wire frame into the drawing as\n"
            "a placed block, as the preview's \"表示中のイメージを描画\" button does.",
            defs);
        return 0;
    }
    const ParsedArgs parsed = ParseArgs(args, defs, 1);
    PreviewState state;
    ResetPreviewAfterAcquisition(state);
    const double turn = parsed.Number("turn", state.GB_Draw3dHdeg);
    const double tilt = parsed.Number("tilt", state.GB_Draw3dVdeg);
    for (auto [name, v] : {std::pair{"--turn", turn}, {"--tilt", tilt}}) {
        if (v < 0 || v > 360 || v != std::trunc(v))
            throw UsageError(std::string("angle must be a whole number of degrees from 0 to 360 for ") +
                             name);
    }
    state.GB_Draw3dHdeg = static_cast<int>(turn);
    state.GB_Draw3dVdeg = static_cast<int>(tilt);
    SetPreviewGround(state, parsed.Has("ground"));
    const SessionOptions options = ReadSessionOptions(parsed, false);

    DrawingSession session(options);
    const BuildingModel model = Acquire(session);
    session.MarkStart();
    const CadPoint at = session.QueuePlacement();
    const PreviewDrawResult run = DrawWaku3D(model, state, session.Connection(), session.GetShell());
    if (!run.ran) throw UsageError("the preview could not be drawn");
    session.Finish(
        "preview",
        [&](JsonWriter& w) {
            WriteSelection(w, options);
            w.Key("turn_deg").Value(state.GB_Draw3dHdeg).Key("tilt_deg").Value(state.GB_Draw3dVdeg);
            w.Key("ground").Value(state.ground);
            w.Key("at").BeginArray().Value(at.x).Value(at.y).EndArray();
        },
        [&](JsonWriter& w) {
            w.Key("block").Value(run.insert.blockName).Key("placed").Value(run.insert.placed);
            const double xmin = run.corner.x;
            const double ymin = run.corner.y;
            const CadPoint p = run.insert.insertionPoint;
            w.Key("segments").BeginArray();
            for (const auto& s : run.projected) {
                w.BeginObject().Key("kind").Value(s.kind);
                w.Key("from").BeginArray().Value(s.x1 - xmin + p.x).Value(s.y1 - ymin + p.y).EndArray();
                w.Key("to").BeginArray().Value(s.x2 - xmin + p.x).Value(s.y2 - ymin + p.y).EndArray();
                w.EndObject();
            }
            w.EndArray();
        });
    return 0;
}

}  // namespace umbrant::cli
