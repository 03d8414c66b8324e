// `umbrant-cli sun`: the sun table architects use to check a study by hand.
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>

#include "cli/commands.h"
#include "cli/drawing_session.h"
#include "cli/json.h"
#include "cli/options.h"
#include "cli/study_support.h"
#include "cli/text_table.h"
#include "hourly/hourly_shadow.h"
#include "solar/solar_context.h"

namespace umbrant::cli {

namespace {
// One time of the day, computed once and then formatted by the CSV, JSON and printed output alike,
// so that the three agree. The time is in hours and both angles are in degrees.
struct SunRow {
    double time;
    std::string label;
    double azimuthDeg;
    double altitudeDeg;
    double ratio;
};

// --csv writes its file in addition to the normal output, while --json replaces the printed table.
// The rows are computed before any output begins.
int RunSun(const OptionSet& options) {
    const SolarOptions solar = ReadSolarOptions(options);
    const TimeRange range = ReadTimeRange(options);

    // The table does not depend on north; the default keeps the context whole.
    const SolarContext ctx(solar.season, solar.latitude, 90.0);
    const double latitude = ctx.LatitudeDeg;

    std::vector<SunRow> rows;
    for (double t : HourlyTimes(range.start, range.end, range.interval)) {
        // Both are filled in by SunPosition.
        double A = 0;
        double R = 1;
        ctx.SunPosition(t, A, R);
        // The ratio is shadow length over height, the cotangent of the altitude, so the altitude
        // is the arctangent of its inverse: a ratio of 1 gives 45 degrees and a ratio of 2 about
        // 26.565. Angles are converted from radians here, once for all outputs.
        rows.push_back({t, FormatTimeHM(t), A * kRadToDeg, std::atan(1 / R) * kRadToDeg, R});
    }

    // Comes before the JSON branch, which returns early and would otherwise skip the file.
    if (options.Given(Opt::Csv)) {
        const std::string csv = OutputTarget(options.Text(Opt::Csv), "--csv");
        // The cells pushed below must keep the order of these names.
        TextTable table{{"time_h", "label", "azimuth_deg", "altitude_deg", "shadow_ratio"}, {}, {}};
        for (const auto& r : rows)
            table.rows.push_back({JsonNumber(r.time), r.label, JsonNumber(r.azimuthDeg),
                                  JsonNumber(r.altitudeDeg), JsonNumber(r.ratio)});
        WriteTextFileAtomically(csv, CsvText(table));
    }

    if (options.Flag(Opt::Json)) {
        // The envelope of every command; the sun table reads no drawing and adds nothing to one.
        JsonWriter w;
        w.BeginObject().Key("command").Value("sun");
        // This object stays open while WriteLatitude and EchoJson add their keys to it, so both
        // calls must come before its EndObject.
        w.Key("parameters").BeginObject().Key("latitude_deg").Value(latitude);
        WriteLatitude(w, solar);
        options.EchoJson(w);
        w.EndObject();
        // Written as an empty array, like the messages below, so a reader of the output finds the
        // key here too.
        w.Key("entities").BeginArray().EndArray();
        w.Key("results").BeginObject().Key("rows").BeginArray();
        for (const auto& r : rows) {
            w.BeginObject()
                .Key("time_h")
                .Value(r.time)
                .Key("label")
                .Value(r.label)
                .Key("azimuth_deg")
                .Value(r.azimuthDeg)
                .Key("altitude_deg")
                .Value(r.altitudeDeg)
                .Key("shadow_ratio")
                .Value(r.ratio)
                .EndObject();
        }
        w.EndArray().EndObject();
        w.Key("messages").BeginArray().EndArray();
        w.EndObject();
        std::cout << w.Text() << "\n";
        return 0;
    }

    std::printf("latitude %.6f deg, %s\n", latitude, SeasonName(solar.season));
    // The column widths, 6 and three times 12, match those of the row format below and have to
    // change together with them.
    std::printf("%-6s %12s %12s %12s\n", "time", "azimuth", "altitude", "ratio");
    for (const auto& r : rows)
        std::printf("%-6s %12.3f %12.3f %12.4f\n", r.label.c_str(), r.azimuthDeg, r.altitudeDeg, r.ratio);
    return 0;
}
}  // namespace

Command AddSunCommand(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("sun", "table of sun azimuth, altitude and shadow ratio over a day");
    sub->footer(
        "Prints the sun's azimuth (degrees from south, west positive), its altitude and the shadow\n"
        "ratio (shadow length per unit of height) for each time of the chosen day.");
    // Shared because the command runs after this function has returned: the lambda holds its own
    // pointer, which keeps the options alive until then. Capturing a local OptionSet by reference
    // would leave it dangling.
    auto options = std::make_shared<OptionSet>(*sub);
    options->Add(Opt::Lat).Add(Opt::City).Add(Opt::Season);
    options->Add(Opt::Start).Add(Opt::End).Add(Opt::Interval);
    options->Add(Opt::Json).Add(Opt::Csv);
    // The value RunSun returns is passed on as the result of the command's action.
    return {sub, [options] { return RunSun(*options); }};
}

}  // namespace umbrant::cli
