// `umbrant-cli sky`: the sky factors of measurement points around a DXF drawing's building, as the
// window's "天空" tabs compute them, and on request the sky maps drawn into the drawing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "cad/acquisition.h"
#include "cli/commands.h"
#include "cli/drawing_session.h"
#include "cli/study_support.h"
#include "model/sky_table.h"
#include "points/points_command.h"
#include "sky/sky_points_command.h"
#include "sky/sky_tables_command.h"

namespace umbrant::cli {

namespace {

// --point X,Y[,NAME[,PLANE_M]] as picks: the plane height travels in z (mm), as picks carry it.
// X and Y typed in drawing units, held in millimetres.
std::vector<TTempPoint> GivenPoints(const std::vector<std::string>& texts, double planeM, double mmPerUnit) {
    std::vector<TTempPoint> points;
    for (const std::string& text : texts) {
        // The fields are positional: X, Y, name, plane. To give a plane without a name the third
        // field is left empty, as in "3,4,,1.5".
        const std::vector<std::string> parts = SplitText(text, ',');
        const double x = ParseNumber("--point", parts.at(0));
        const double y = ParseNumber("--point", parts.at(1));
        // An empty third field counts as no name, so "3,4,,1.5" as the second point is called "2".
        // A name cannot hold a comma here, because the next field is the plane.
        const std::string name =
            parts.size() > 2 && !parts[2].empty() ? parts[2] : std::to_string(points.size() + 1);
        // A plane given with the point wins over the common --plane value. Both are in metres
        // whatever the drawing's unit, which is why only x and y are scaled by mmPerUnit.
        const double plane = parts.size() > 3 ? ParseNumber("--point", parts[3]) : planeM;
        points.push_back(TTempPoint{0, MakeAcadPoint(x * mmPerUnit, y * mmPerUnit, plane * 1000), name});
    }
    return points;
}

// Starts from the first-start settings and replaces what the command line gives, so a setting
// without an option here keeps its first-start value.
SkySettings ReadSkySettings(const OptionSet& options, const SolarOptions& solar, SkyMapType typ) {
    SkySettings s = FirstStartSkySettings();
    const std::string method = options.Text(Opt::Method);
    // Any text other than "area" and "conforming" selects the planned-building method.
    s.method = method == "area"         ? SkyMethod::kArea
               : method == "conforming" ? SkyMethod::kConforming
                                        : SkyMethod::kPlanned;
    s.drawingScale = options.Number(Opt::Scale);
    s.planeHeightMm = PlaneHeightMmOfText(options.Text(Opt::Plane));
    s.northDeg = options.Number(Opt::North);
    // The settings hold the latitude as three texts, so the parsed numbers are printed back. "%g"
    // drops trailing zeros and keeps six significant digits: 35 gives "35" and 12.50 gives "12.5".
    char text[32];
    std::snprintf(text, sizeof text, "%g", solar.latitude.degrees);
    s.latitudeDegText = text;
    std::snprintf(text, sizeof text, "%g", solar.latitude.minutes);
    s.latitudeMinText = text;
    std::snprintf(text, sizeof text, "%g", solar.latitude.seconds);
    s.latitudeSecText = text;
    // A reference into s, so the assignments below change the settings that are returned, and only
    // those of the chosen map type.
    SkyTypeSettings& t = s.Type(typ);
    // Tested with Given so that the type's own default is kept when the option is absent. These
    // sizes are paper millimetres and are not yet multiplied by the drawing scale.
    if (options.Given(Opt::Radius)) t.radiusPaperMm = options.Number(Opt::Radius);
    if (options.Given(Opt::SkyText)) t.textPaperMm = options.Number(Opt::SkyText);
    if (options.Given(Opt::Pitch)) t.pitchPaperMm = options.Number(Opt::Pitch);
    if (options.Given(Opt::Ticks)) t.scaleStepText = options.Text(Opt::Ticks);
    if (options.Given(Opt::Hatch)) t.hatchStepDeg = options.Number(Opt::Hatch);
    // The tables go with single maps only; the batch never draws them.
    t.triangleTable = t.positionTable = options.Flag(Opt::Tables);
    return s;
}

// Writes the key in both cases, with null for a missing figure, so a reader can tell "no figure"
// from zero.
void WriteOptional(JsonWriter& w, const char* key, const std::optional<double>& v) {
    w.Key(key);
    if (v)
        w.Value(*v);
    else
        w.Null();
}

// Drawn lengths are brought back to paper size by dividing by the scale, and building distances
// are turned from millimetres into metres. An outcome without triangles or positions still gets
// both arrays, empty.
void WriteMap(JsonWriter& w, const SkyMapOutcome& map, const SkySettings& settings) {
    const double s = settings.drawingScale;
    w.Key("map").BeginObject();
    WritePlacement(w, map.blockName, map.placed, false);
    WriteOptional(w, "factor_pct", map.factor);
    // The areas are written only together with a sector. Without one the four area keys are left
    // out, not set to null.
    if (map.sector) {
        w.Key("sector_deg").Value(map.sector->thetaDeg);
        w.Key("circle_area_mm2").Value(map.sector->circle);
        w.Key("sector_area_mm2").Value(map.sector->sectorArea);
        w.Key("triangles_area_mm2").Value(map.areas.sum);
        w.Key("projected_area_mm2").Value(map.areas.projected);
    }
    w.EndObject();
    w.Key("triangles").BeginArray();
    for (const TSansya& r : map.rows) {
        w.BeginObject();
        w.Key("no").Value(r.no);
        // Base and height are divided by the scale: at 1:200, a base of 5000 is written as 25. The
        // area is written as it is held.
        w.Key("base_mm")
            .Value(r.teihen / s)
            .Key("height_mm")
            .Value(r.takasa / s)
            .Key("area_mm2")
            .Value(r.menseki);
        w.EndObject();
    }
    w.EndArray();
    w.Key("positions").BeginArray();
    for (const TTateiti& p : map.positions) {
        w.BeginObject();
        w.Key("no").Value(p.no);
        // These are real distances, so 12500 mm becomes 12.5 m. Only rcosh is a length on the map
        // and is divided by the scale.
        w.Key("distance_m").Value(p.kyori / 1000).Key("height_m").Value(p.takasa / 1000);
        // The azimuth depends on the north angle as well as on the stored direction, so the
        // settings must be those the map was drawn with.
        w.Key("azimuth_deg").Value(ListedAzimuthDeg(p.houido, settings.northDeg));
        w.Key("elevation_deg").Value(p.miagedo).Key("rcosh_mm").Value(p.rcosh / s);
        w.EndObject();
    }
    w.EndArray();
}

// The point's plane in metres, as the grid reads it back.
double PlaneMetres(const SkyPointResult& row) {
    return row.frame.planeHeightMm / 1000;
}

// A figure as the grid shows it ("%.3f"), "-" for none.
std::string GridFigure(const std::optional<double>& v) {
    if (!v) return "-";
    // A missing value has already returned "-", so the dereference below is valid. 98.76543 is
    // shown as "98.765".
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", *v);
    return text;
}

// The figures of every point: on stdout as the grid shows them, in the CSV as the JSON gives them
// (an empty field for none); coordinates in the drawing's units.
TextTable FactorTable(const SkyFactorsResult& computed, bool csv, double mmPerUnit) {
    // One function builds both tables, so their columns cannot drift apart. The csv flag changes
    // the header wording and the way figures are written.
    TextTable t{
        csv ? std::vector<std::string>{"name", "x", "y", "plane_m", "planned_pct", "conforming_pct",
                                       "area_pct"}
            : std::vector<std::string>{"name", "x", "y", "plane m", "planned %", "conforming %", "area %"},
        {},
        {false, true, true, true, true, true, true}};
    // For the CSV a figure goes through JsonNumber and a missing one is an empty field; on stdout
    // the same values are "98.765" and "-".
    auto figure = [csv](const std::optional<double>& v) {
        return csv ? (v ? JsonNumber(*v) : std::string()) : GridFigure(v);
    };
    for (const SkyPointResult& row : computed.points)
        t.rows.push_back({row.point.name, JsonNumber(row.point.x / mmPerUnit),
                          JsonNumber(row.point.y / mmPerUnit), JsonNumber(PlaneMetres(row)),
                          figure(row.factors.planned), figure(row.factors.conforming),
                          figure(row.factors.area)});
    return t;
}

// The centre of the first map: --at, or a spot right of the drawing that keeps the map and its
// texts clear of it.
CadPoint FirstMapCentre(DrawingSession& session, const SkySettings& settings, SkyMapType typ) {
    // Also puts the spot into the document's input queue. A position given with --at is therefore
    // returned unchanged and is already queued for the drawing.
    CadPoint at = session.QueuePlacement();
    if (session.Options().at) return at;
    // The queued spot is treated as a corner and the centre is moved right and up from it. With a
    // radius of 10000 and a text height of 300 the shift is 12000 and 12500 + 1500 = 14000, which
    // leaves 2000 to the left of the circle and 4000 below it.
    const double r = settings.RadiusMm(typ);
    at.x += 1.2 * r;
    at.y += 1.25 * r + 5 * settings.TextMm(typ);
    // The queue still holds the unshifted spot. It is replaced so that the drawing picks up the
    // same centre that is returned.
    session.Document().ClearInput();
    session.Document().PushInput(ScriptedInput::Point(at));
    return at;
}

// Draws every row's map, each with its tables as a single pick draws them: the map at the next
// spot of the row, its two tables to its right.
std::vector<SkyMapOutcome> DrawSingleMaps(DrawingSession& session, const SkySettings& settings,
                                          SkyMapType typ, const BuildingModel& model, PointTable& table,
                                          SkyMapState& state) {
    std::vector<SkyMapOutcome> maps;
    const double r = settings.RadiusMm(typ);
    // The unit of the table layout is twice the text height: 16 units are kept for the triangle
    // table, 18 for the position table and one between them.
    const double u = 2 * settings.TextMm(typ);
    const double tableWidth = 16 * u, positionWidth = 18 * u;
    // The pitch is widened when a map with its two tables would not fit. With a radius of 10000
    // and a text height of 300, u is 600 and the space needed is 25000 + 9600 + 10800 + 1200 =
    // 46600, so a pitch of 20000 gives way. The second table's space then ends at 36000 and the
    // next circle starts at 36600.
    const double step = std::max(settings.Type(typ).pitchPaperMm * settings.drawingScale,
                                 2.5 * r + tableWidth + positionWidth + 2 * u);
    const CadPoint first = FirstMapCentre(session, settings, typ);
    // FirstMapCentre leaves its point in the queue. Each row queues its own three points, so a
    // leftover would shift all of them by one.
    session.Document().ClearInput();
    // Table rows of points start at 1, and (row - 1) puts the first of them exactly on the first
    // centre.
    for (int row = 1; row < table.RowCount(); ++row) {
        const CadPoint centre{first.x + (row - 1) * step, first.y, 0};
        session.Document().PushInput(ScriptedInput::Point(centre));
        // The picks are queued in the order map centre, triangle table, position table. Both
        // tables start level with the top of the circle, the first one half a radius to the right
        // of it.
        session.Document().PushInput(ScriptedInput::Point({centre.x + 1.5 * r, centre.y + r, 0}));
        session.Document().PushInput(
            ScriptedInput::Point({centre.x + 1.5 * r + tableWidth + u, centre.y + r, 0}));
        SkyCommandResult drawn = DrawSkyRow(settings, typ, session.Connection(), session.GetShell(), model,
                                            row, SkyPointOfRow(table, row, settings.planeHeightMm), state);
        // A draw may stop before it has used all three points. Clearing here keeps the rest from
        // being taken as the next row's centre.
        session.Document().ClearInput();
        if (drawn.refusal) throw UsageError("sky: " + drawn.refusal->message);
        // A row that drew nothing still adds an empty outcome, so maps stay in step with the rows
        // and the JSON can pair them with points by index.
        maps.push_back(drawn.maps.empty() ? SkyMapOutcome{} : std::move(drawn.maps.front()));
    }
    return maps;
}

// The factors are computed for all points first, then the maps are drawn if asked for. A point
// without figures does not stop the run; it is reported and reflected in the exit status.
int RunSky(const OptionSet& options) {
    const bool byPoint =
        PointsGivenOneByOne(options, Opt::SkyPoint, "sky", "measurement points", "[,NAME[,PLANE_M]]");
    // The tables belong to the maps drawn one by one, so without --draw the flag would have no
    // effect. It is rejected instead.
    if (options.Flag(Opt::Tables) && !options.Flag(Opt::Draw)) throw UsageError("sky: --tables needs --draw");

    const SolarOptions solar = ReadSolarOptions(options, false);
    const SkyMapType typ = options.Text(Opt::SkyType) == "A" ? SkyMapType::kA : SkyMapType::kB;
    const SkySettings settings = ReadSkySettings(options, solar, typ);
    // Checked before the session is opened, so unusable settings end the run before the building
    // is acquired.
    if (std::optional<Refusal> r = CheckSkySettings(settings, typ)) throw UsageError("sky: " + r->message);
    // The layers come from the settings, so those must be complete before the session options are
    // read.
    const SessionOptions sessionOptions =
        ReadSessionOptions(options, {{settings.skyLayer, settings.scaleLayer, settings.hatchLayer,
                                      settings.triangleLayer, settings.positionLayer},
                                     kTenkuBlockPrefix});
    const double planeM = options.Number(Opt::Plane);

    DrawingSession session("sky", sessionOptions);
    const BuildingModel model = Acquire(session);
    session.MarkStart();
    std::vector<TTempPoint> points =
        byPoint ? GivenPoints(options.Texts(Opt::SkyPoint), planeM, session.MmPerUnit())
                : MarkPoints(session, options.Text(Opt::Marks), "measurement points");
    // Marks bring no plane of their own, so --plane is stored in z in millimetres, 1.5 becoming
    // 1500. Points from --point already carry theirs there, and overwriting it would lose a plane
    // given for one point.
    if (!byPoint)
        for (TTempPoint& p : points) p.pt.z = planeM * 1000;
    PointTable table = MakeSokuteiTable();
    TempPointsToSG(points, table);

    TerminalShell& shell = session.GetShell();
    const SkyTablePoints tablePoints = SkyPointsOfTable(table, settings.planeHeightMm);
    SkyFactorsResult computed;
    {
        // The map type for the figures comes from RecomputeMapType and not from typ, which only
        // governs the maps. The JSON reports the type used as recompute_type.
        const RunScope running(shell.Run());
        computed = ComputeSkyFactors(
            SkyFactorsInput{model, tablePoints.points, settings, RecomputeMapType(settings), true, 0},
            shell.Run());
    }
    if (computed.Refused()) throw Refused(session, *computed.refusal, model);
    // Works on the computed result before it is copied into the table, and the order of these two
    // calls matters for the AREA column.
    MeasureAreaFigures(session.Connection(), settings, computed);
    WriteSkyFactors(table, tablePoints.rows, computed);

    std::vector<SkyMapOutcome> maps;
    std::optional<CadPoint> at;
    SkyMapState state;
    // With --tables each map is drawn by itself with three queued picks; otherwise a single batch
    // call draws them from one queued centre. Only the batch sets at, so only then does the JSON
    // have an "at" key.
    if (options.Flag(Opt::Draw)) {
        if (options.Flag(Opt::Tables)) {
            maps = DrawSingleMaps(session, settings, typ, model, table, state);
        } else {
            at = FirstMapCentre(session, settings, typ);
            SkyCommandResult drawn =
                DrawSkyBatch(settings, typ, session.Connection(), shell, model,
                             SkyPointsOfTable(table, settings.planeHeightMm).points, state);
            if (drawn.refusal) throw UsageError("sky: " + drawn.refusal->message);
            maps = std::move(drawn.maps);
        }
    }

    // A point inside the building or on a wall, or one that sees some building but whose outline
    // did not close or gave no triangles, has no figures: say which.
    std::vector<std::string> failures;
    // Each note becomes one line naming its point. The same lines go to stderr and to Finish, and
    // their presence decides the exit status.
    for (const StudyNote& note : computed.notes)
        failures.push_back("point " + note.item + ": " + note.message);
    for (const std::string& f : failures) std::cerr << "umbrant-cli sky: " << f << "\n";

    session.SetSummary(std::to_string(computed.points.size()) +
                       (computed.points.size() == 1 ? " point" : " points") +
                       (maps.empty() ? "" : ", " + std::to_string(maps.size()) + " maps drawn"));
    session.SetShownTable(FactorTable(computed, false, session.MmPerUnit()));
    session.SetCsvTable(FactorTable(computed, true, session.MmPerUnit()));
    const SvgTitleBlock title =
        TitleBlock("天空率  Sky factor", sessionOptions, options, {LatitudeLine(solar)},
                   {{"method", options.Text(Opt::Method)}, {"map type", options.Text(Opt::SkyType)}});
    session.SetNorth(options.Number(Opt::North));
    session.SetLegendLabels({{0, "sky maps", settings.skyLayer},
                             {0, "scale", settings.scaleLayer},
                             {0, "hatching", settings.hatchLayer},
                             {0, "triangle tables", settings.triangleLayer},
                             {0, "building position tables", settings.positionLayer}});
    session.Finish(
        title,
        [&](JsonWriter& w) {
            WriteSelection(w, sessionOptions);
            WriteLatitude(w, solar);
            options.EchoJson(w);
            w.Key("radius_mm").Value(settings.Type(typ).radiusPaperMm);
            w.Key("text_mm").Value(settings.Type(typ).textPaperMm);
            // The tick step is held as text, so it is parsed to appear in the JSON as a number:
            // "10" is written as 10.
            w.Key("ticks_deg").Value(std::strtod(settings.Type(typ).scaleStepText.c_str(), nullptr));
            w.Key("hatch_deg").Value(settings.Type(typ).hatchStepDeg);
            w.Key("pitch_mm").Value(settings.Type(typ).pitchPaperMm);
            w.Key("recompute_type").Value(computed.type == SkyMapType::kA ? "A" : "B");
            if (at) w.Key("at").BeginArray().Length(at->x).Length(at->y).EndArray();
            w.Key("building_edges").Value(static_cast<long long>(model.size()));
        },
        [&](JsonWriter& w) {
            w.Key("points").BeginArray();
            for (std::size_t k = 0; k < computed.points.size(); ++k) {
                const SkyPointResult& row = computed.points[k];
                w.BeginObject();
                w.Key("name").Value(row.point.name);
                w.Key("x").Length(row.point.x).Key("y").Length(row.point.y);
                w.Key("plane_m").Value(PlaneMetres(row));
                // Each method's own figure; the grid shows them only when both triangle methods
                // gave one.
                WriteOptional(w, "planned_pct", row.factors.planned);
                WriteOptional(w, "conforming_pct", row.factors.conforming);
                WriteOptional(w, "area_pct", row.factors.area);
                // The two flags separate three cases: no building above the plane gives false and
                // false, a building whose outline closed gives true and true, and one whose
                // outline did not close gives true and false.
                w.Key("building_above_plane").Value(row.trace != SkyTrace::kNone);
                w.Key("traced").Value(row.trace == SkyTrace::kClosed);
                // Maps are matched to points by position. The bound leaves the map keys out when
                // no maps were drawn or the list is shorter than the points.
                if (k < maps.size()) WriteMap(w, maps[k], settings);
                w.EndObject();
            }
            w.EndArray();
        },
        failures);
    // Status 1 is returned after everything has been written, so the other points' figures are
    // still delivered.
    return failures.empty() ? 0 : 1;
}

}  // namespace

Command AddSkyCommand(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("sky", "sky factors of measurement points, and their sky maps");
    sub->footer(
        "Acquires the building and computes, for each measurement point, the sky factor by the\n"
        "planned-building (inscribed triangles), conforming-building (circumscribed triangles) and\n"
        "AREA methods, as the window's \"再計算\" does; the larger of the two map types is used. The\n"
        "points are given with --point, or taken from the circles of a layer (--marks), each named\n"
        "by a text within 1000 units of its centre. With --draw the maps are drawn in a row from\n"
        "--at, one --pitch apart, with hatch and texts (\"一括\"); with --tables each map also gets\n"
        "its numbered triangles and corners, the triangle table and the position table.");
    // Captured by value in the callback below, which keeps the option set alive until the command
    // is run.
    auto options = std::make_shared<OptionSet>(*sub);
    options->Add(Opt::Lat).Add(Opt::City).Add(Opt::North).Add(Opt::Plane, {.defaultValue = "0.0"});
    options->Add(Opt::SkyPoint).Add(Opt::Marks).Add(Opt::Method).Add(Opt::SkyType).Add(Opt::Scale);
    // The type's own defaults stand in for a radius, text height or pitch not given; the JSON
    // gives the values used.
    options->Add(Opt::Radius, {.echo = false}).Add(Opt::SkyText, {.echo = false});
    options->Add(Opt::Ticks, {.echo = false})
        .Add(Opt::Hatch, {.echo = false})
        .Add(Opt::Draw)
        .Add(Opt::Tables);
    options->Add(Opt::Pitch, {.echo = false});
    AddSessionOptions(*options, false, true);
    return {sub, [options] { return RunSky(*options); }};
}

}  // namespace umbrant::cli
