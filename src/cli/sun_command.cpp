// `umbrant-cli sun`: the sun table architects use to check a study by hand.
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>

#include "cli/commands.h"
#include "cli/json.h"
#include "cli/options.h"
#include "hourly/hourly_shadow.h"
#include "solar/solar_context.h"

namespace umbrant::cli {

namespace {
struct SunRow {
    double time;
    std::string label;
    double azimuthDeg;
    double altitudeDeg;
    double ratio;
};

int RunSun(const OptionSet& options) {
    const SolarOptions solar = ReadSolarOptions(options);
    const TimeRange range = ReadTimeRange(options);

    // The table does not depend on north; the default keeps the context whole.
    const SolarContext ctx(solar.season, solar.latitude, 90.0);
    const double latitude = ctx.LatitudeDeg;

    std::vector<SunRow> rows;
    for (double t : HourlyTimes(range.start, range.end, range.interval)) {
        double A = 0;
        double R = 1;
        ctx.SunPosition(t, A, R);
        rows.push_back({t, FormatTimeHM(t), A * kRadToDeg, std::atan(1 / R) * kRadToDeg, R});
    }

    if (options.Flag(Opt::Json)) {
        JsonWriter w;
        w.BeginObject().Key("latitude_deg").Value(latitude);
        options.EchoJson(w);
        w.Key("rows").BeginArray();
        for (const auto& r : rows) {
            w.BeginObject()
                .Key("time")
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
        std::cout << w.Text() << "\n";
        return 0;
    }

    std::printf("latitude %.6f deg, %s\n", latitude, SeasonName(solar.season));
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
    auto options = std::make_shared<OptionSet>(*sub);
    options->Add(Opt::Lat).Add(Opt::City).Add(Opt::Season);
    // The rows carry their times: the range is not echoed.
    options->Add(Opt::Start, {.echo = false})
        .Add(Opt::End, {.echo = false})
        .Add(Opt::Interval, {.echo = false});
    options->Add(Opt::Json);
    return {sub, [options] { return RunSun(*options); }};
}

}  // namespace umbrant::cli
