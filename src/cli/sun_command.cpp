// `umbrant-cli sun`: the sun table architects use to check a study by hand.
#include <cmath>
#include <cstdio>
#include <iostream>

#include "cli/commands.h"
#include "cli/json.h"
#include "cli/options.h"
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

std::vector<OptionDef> SunOptionDefs() {
    std::vector<OptionDef> defs = SolarOptionDefs();
    for (auto& s : TimeRangeOptionDefs()) defs.push_back(s);
    defs.push_back({"json", false, "", "print one JSON object instead of a table"});
    defs.push_back({"help", false, "", "show this help"});
    return defs;
}
}  // namespace

int RunSun(const std::vector<std::string>& args) {
    const auto defs = SunOptionDefs();
    const ParsedArgs parsed = ParseArgs(args, defs, 0);
    if (parsed.Has("help")) {
        std::cout << HelpText(
            "umbrant-cli sun [options]",
            "Prints the sun's azimuth (degrees from south, west positive), its altitude and the\n"
            "shadow ratio (shadow length per unit of height) for each time of the chosen day.",
            defs);
        return 0;
    }
    const SolarOptions solar = ReadSolarOptions(parsed);
    const TimeRange range = ReadTimeRange(parsed);

    // The table does not depend on north; the default keeps the context whole.
    const SolarContext ctx(solar.season, {solar.latDegrees, solar.latMinutes, solar.latSeconds}, 90.0);
    const double latitude = ctx.LatitudeDeg;

    std::vector<SunRow> rows;
    for (double t = range.start; t <= range.end; t += range.interval) {
        double A = 0;
        double R = 1;
        ctx.SunPosition(t, A, R);
        rows.push_back({t, FormatTimeHM(t), A * kRadToDeg, std::atan(1 / R) * kRadToDeg, R});
    }

    if (parsed.Has("json")) {
        JsonWriter w;
        w.BeginObject().Key("latitude_deg").Value(latitude).Key("season").Value(SeasonName(solar.season));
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

}  // namespace umbrant::cli
