// `umbrant-cli points`: the shadow times at points of a DXF drawing's building, as the window's
// "特定点" tab computes them.
#include <cmath>
#include <cstdio>

#include "cad/acquisition.h"
#include "cli/commands.h"
#include "cli/drawing_session.h"
#include "cli/study_support.h"
#include "model/list_choices.h"
#include "model/shadow_times_table.h"
#include "points/points_command.h"
#include "solar/evaluation_steps.h"

namespace umbrant::cli {

namespace {

// --point X,Y[,NAME] as picks: unnamed points take their ordinal, as picks do.
// Typed in drawing units, held in millimetres.
std::vector<TTempPoint> GivenPoints(const std::vector<std::string>& texts, double mmPerUnit) {
    std::vector<TTempPoint> points;
    for (const std::string& text : texts) {
        // Splitting at every comma gives X, Y and whatever follows. With "1,2,North,wall" the
        // parts are "1", "2", "North" and "wall"; at() throws if Y is missing instead of reading
        // past the end.
        const std::vector<std::string> parts = SplitText(text, ',');
        const double x = ParseNumber("--point", parts.at(0));
        const double y = ParseNumber("--point", parts.at(1));
        std::string name;
        // A name may itself hold commas, so the parts from the third on are joined again with the
        // commas that the split removed: "North" and "wall" become "North,wall".
        for (std::size_t i = 2; i < parts.size(); ++i) name += (i > 2 ? "," : "") + parts[i];
        // The ordinal counts every point before this one, named or not: "0,0,A" followed by "5,0"
        // gives the names "A" and "2". Nothing here stops a given name from matching an ordinal.
        if (name.empty()) name = std::to_string(points.size() + 1);
        // In a drawing whose unit is the metre, 12.5 is held as 12500. The output functions below
        // divide by the same mmPerUnit to get back to 12.5.
        points.push_back(TTempPoint{0, MakeAcadPoint(x * mmPerUnit, y * mmPerUnit, 0), name});
    }
    return points;
}

// The table's rows with the computed points, in order.
struct ComputedRows {
    // The members are references, so this view owns nothing and must not outlive the table, the
    // row list or the run. rows[k] is the table row that belongs to run.points[k]; the writers
    // below rely on the two having the same order and length.
    const PointTable& table;
    const std::vector<int>& rows;
    const ShadowTimesResult& run;
};

// Numbers come from the run and texts from the table, so the table must already have been filled
// by WriteShadowTimes. Both describe the same point through the shared index k.
void WriteRows(JsonWriter& w, const ComputedRows& computed) {
    const PointTable& table = computed.table;
    const ShadowTimesResult& run = computed.run;
    w.Key("rows").BeginArray();
    // The total is a count of shaded instants multiplied by the step length, not a sum of the
    // intervals. With a step of 0.5 minutes, 120 shaded instants give 120 * 30 = 3600 seconds.
    const double stepSeconds = run.stepMinutes * 60;
    for (std::size_t k = 0; k < run.points.size(); ++k) {
        const PointShadowTimes& row = run.points[k];
        const int r = computed.rows[k];
        w.BeginObject();
        w.Key("name").Value(table.Cell(r, kColName));
        w.Key("x").Length(row.point.x).Key("y").Length(row.point.y);
        w.Key("total_s").Value(static_cast<double>(row.shadedInstants) * stepSeconds);
        w.Key("total_text").Value(table.Cell(r, kColTotal));
        w.Key("intervals").BeginArray();
        for (std::size_t i = 0; i < row.intervals.size(); ++i) {
            // The in and out columns alternate from kColIn1: interval 0 reads kColIn1 and the
            // column after it, interval 2 reads kColIn1 + 4 and kColIn1 + 5.
            const int in = kColIn1 + 2 * static_cast<int>(i);
            w.BeginObject();
            w.Key("in_h").Value(row.intervals[i].inHours).Key("out_h");
            // An interval may have no end. The key is still written, with null, so a reader finds
            // out_h in every interval.
            if (row.intervals[i].outHours)
                w.Value(*row.intervals[i].outHours);
            else
                w.Null();
            w.Key("in_text").Value(table.Cell(r, in)).Key("out_text").Value(table.Cell(r, in + 1));
            w.EndObject();
        }
        w.EndArray();
        w.Key("shaded_instants").Value(row.shadedInstants);
        w.EndObject();
    }
    w.EndArray();
}

// The shadow intervals the table lists for a point.
constexpr int kIntervalsListed = 3;

// The table on stdout (the times as the drawn table writes them) and in the CSV (the same figures
// as the JSON: seconds and hours as numbers, coordinates in the drawing's units).
TextTable ShownTable(const ComputedRows& computed, double planeM, double mmPerUnit) {
    const PointTable& table = computed.table;
    TextTable t{
        {"name", "x", "y", "plane m", "total", "shadow intervals"}, {}, {false, true, true, true, true}};
    for (std::size_t k = 0; k < computed.run.points.size(); ++k) {
        const PointShadowTimes& row = computed.run.points[k];
        const int r = computed.rows[k];
        std::string intervals;
        // Joins the table's own texts as "in-out", with two spaces between intervals. A point
        // without intervals leaves the field empty.
        for (std::size_t i = 0; i < row.intervals.size(); ++i) {
            const int in = kColIn1 + 2 * static_cast<int>(i);
            intervals += (i ? "  " : "") + table.Cell(r, in) + "-" + table.Cell(r, in + 1);
        }
        // Points are held in millimetres, so the coordinates are divided back to drawing units,
        // while the plane is already in metres and is the same for each row.
        t.rows.push_back({table.Cell(r, kColName), JsonNumber(row.point.x / mmPerUnit),
                          JsonNumber(row.point.y / mmPerUnit), JsonNumber(planeM), table.Cell(r, kColTotal),
                          intervals});
    }
    return t;
}

// Every row has twelve fields, six fixed ones and an in and out pair for each of the three listed
// intervals, however many intervals the point has.
TextTable CsvTable(const ComputedRows& computed, double planeM, double mmPerUnit) {
    const PointTable& table = computed.table;
    const ShadowTimesResult& run = computed.run;
    TextTable t{{"name", "x", "y", "plane_m", "total_s", "total_text"}, {}, {}};
    // Appends in_1_h, out_1_h, in_2_h and so on up to out_3_h. The cell loop below must push its
    // values in this same order.
    for (int i = 1; i <= kIntervalsListed; ++i)
        for (const char* end : {"in_", "out_"}) t.header.push_back(end + std::to_string(i) + "_h");
    const double stepSeconds = run.stepMinutes * 60;
    for (std::size_t k = 0; k < run.points.size(); ++k) {
        const PointShadowTimes& row = run.points[k];
        const int r = computed.rows[k];
        std::vector<std::string> cells = {table.Cell(r, kColName),
                                          JsonNumber(row.point.x / mmPerUnit),
                                          JsonNumber(row.point.y / mmPerUnit),
                                          JsonNumber(planeM),
                                          JsonNumber(static_cast<double>(row.shadedInstants) * stepSeconds),
                                          table.Cell(r, kColTotal)};
        // Runs to the fixed number of intervals and not to the point's own, so missing ones become
        // empty fields and the columns stay aligned. A point with one complete interval ends in
        // four empty fields.
        for (std::size_t i = 0; i < static_cast<std::size_t>(kIntervalsListed); ++i) {
            const bool listed = i < row.intervals.size();
            cells.push_back(listed ? JsonNumber(row.intervals[i].inHours) : "");
            // An interval without an end keeps its start and leaves only this field empty. The
            // test on listed comes first because intervals[i] may be read only when i is in range.
            cells.push_back(listed && row.intervals[i].outHours ? JsonNumber(*row.intervals[i].outHours)
                                                                : "");
        }
        t.rows.push_back(std::move(cells));
    }
    return t;
}

// Options are read and checked before the session is opened. Then the building is acquired, the
// points go through the table into the computation, and the results go back into the same table,
// from which the drawing and the outputs are made.
int RunPoints(const OptionSet& options) {
    const bool byPoint = PointsGivenOneByOne(options, Opt::Point, "points", "points", "[,NAME]");

    const SolarOptions solar = ReadSolarOptions(options);
    ShadowTimesSettings s;
    s.latitude = solar.latitude;
    s.season = solar.season;
    s.northDeg = options.Number(Opt::North);
    s.startHours = options.Number(Opt::Start);
    s.endHours = options.Number(Opt::End);
    // Equal times pass this check, so only a start later than the end is rejected.
    if (s.startHours > s.endHours) throw UsageError("--start must not lie after --end");
    const double planeM = options.Number(Opt::Plane);
    // The seconds are mapped to a list index and back, so the computation receives a step from the
    // list. A value for which no index is found falls back to index 1.
    s.evalSeconds = EvalSecondsOfIndex(EvalIndexOfSeconds(options.Whole(Opt::Eval)).value_or(1));
    s.fine = options.Flag(Opt::Fine);
    s.textHeightMm = options.Number(Opt::TextHeight);
    const SessionOptions sessionOptions = ReadSessionOptions(options, {{kTokuteiLayer}, kUmbrantBlockPrefix});

    DrawingSession session("points", sessionOptions);
    // Typed in drawing units; the default is millimetres.
    if (options.Given(Opt::TextHeight)) s.textHeightMm *= session.MmPerUnit();
    const BuildingModel model = Acquire(session);
    session.MarkStart();
    // Both sources yield the same kind of list, so nothing after this line depends on how the
    // points were given.
    std::vector<TTempPoint> points = byPoint ? GivenPoints(options.Texts(Opt::Point), session.MmPerUnit())
                                             : MarkPoints(session, options.Text(Opt::Marks), "point marks");

    PointTable table = MakeTokuteiTable();
    TempPointsToSG(points, table);
    // The plane is typed in metres and passed in millimetres: 1.5 becomes 1500. The result keeps
    // the points together with their table rows, which is what lets the figures find their way
    // back.
    const TablePoints tablePoints = PointsOfTable(table, planeM * 1000);
    ShadowTimesResult run;
    {
        // The inner block ends the RunScope as soon as the computation returns, before a refusal
        // is thrown or anything is drawn.
        RunControl& control = session.GetShell().Run();
        const RunScope running(control);
        run = ComputeShadowTimes(ShadowTimesInput{model, s, tablePoints.points, 0}, control);
    }
    if (run.Refused()) throw Refused(session, *run.refusal, model);
    // Has to follow the refusal check and come before the drawing and the output tables, which
    // read their time texts from these cells.
    WriteShadowTimes(table, tablePoints.rows, run);
    const ComputedRows computed{table, tablePoints.rows, run};

    // The table goes into the drawing only when the drawing is written.
    ShadowTimesDrawResult drawn;
    std::optional<CadPoint> at;
    // Either output needs the drawn table. Without them at stays empty and no placement is queued,
    // so the JSON carries no "at" key.
    if (!sessionOptions.output.empty() || !sessionOptions.svg.empty()) {
        at = session.QueuePlacement();
        drawn = DrawShadowTimesTable(NiniTextLines(table, options.Text(Opt::Plane), s.evalSeconds),
                                     s.textHeightMm, session.Connection(), session.GetShell(), model,
                                     tablePoints.points);
    }

    const std::size_t n = run.points.size();
    session.SetSummary(std::to_string(n) + (n == 1 ? " point, " : " points, ") +
                       std::to_string(run.instants) + " instants");
    // Coordinates in the drawing's units, as the JSON gives them.
    session.SetShownTable(ShownTable(computed, planeM, session.MmPerUnit()));
    session.SetCsvTable(CsvTable(computed, planeM, session.MmPerUnit()));
    const SvgTitleBlock title =
        TitleBlock("日影時間 (特定点)  Shadow times at points", sessionOptions, options,
                   {LatitudeLine(solar)}, {{"evaluation", options.Text(Opt::Eval) + " s steps"}});
    session.SetNorth(s.northDeg);
    // The two callbacks capture locals by reference and are called through Finish. The first
    // writes the inputs and settings, the second the results.
    session.Finish(
        title,
        [&](JsonWriter& w) {
            WriteSelection(w, sessionOptions);
            WriteLatitude(w, solar);
            options.EchoJson(w);
            if (at) w.Key("at").BeginArray().Length(at->x).Length(at->y).EndArray();
            w.Key("building_edges").Value(static_cast<long long>(model.size()));
        },
        [&](JsonWriter& w) {
            WriteRows(w, computed);
            w.Key("instants").Value(run.instants);
            w.Key("step_s").Value(run.stepMinutes * 60);
            if (drawn.ran) WritePlacement(w, drawn.insert.blockName, drawn.insert.placed, false);
        });
    return 0;
}

}  // namespace

Command AddPointsCommand(CLI::App& app) {
    CLI::App* sub =
        app.add_subcommand("points", "shadow times at points: total time in shadow and the intervals");
    sub->footer(
        "Acquires the building and computes, for each point, the time it lies in the building's\n"
        "shadow and its first three shadow intervals, as the window's \"特定点\" tab does. The points\n"
        "are given with --point, or taken from the circles of a layer (--marks), each named by a\n"
        "text of that layer within 1000 units of its centre. With -o or --svg the table is written\n"
        "into the drawing as a block placed at --at.");
    // The callback holds a copy of this shared pointer, so the option set lives on after this
    // function returns and is still there when the command is run.
    auto options = std::make_shared<OptionSet>(*sub);
    options->Add(Opt::Lat).Add(Opt::City).Add(Opt::Season).Add(Opt::North);
    // The plane is used as a number and also as text: the drawn table is given the option's text,
    // so the default is spelled "0.0".
    options->Add(Opt::Start).Add(Opt::End).Add(Opt::Plane, {.defaultValue = "0.0"});
    options->Add(Opt::Eval).Add(Opt::Fine).Add(Opt::Point).Add(Opt::Marks).Add(Opt::TextHeight);
    AddSessionOptions(*options, false, true);
    return {sub, [options] { return RunPoints(*options); }};
}

}  // namespace umbrant::cli
