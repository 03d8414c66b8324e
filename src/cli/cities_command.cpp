// `umbrant-cli cities`: the listed places whose latitude --city takes.
#include <cstdio>
#include <iostream>

#include "cli/commands.h"
#include "cli/text_table.h"
#include "solar/city_list.h"

namespace umbrant::cli {

namespace {

int RunCities() {
    TextTable table{{"place", "latitude", "degrees"}, {}, {false, false, true}};
    for (const std::string& line : DesignCityList()) {
        const CityLatitude c = ParseCityLine(line);
        // Minutes are sixtieths and seconds 3600ths of a degree: 35, 41 and 22 give 35 + 0.68333 +
        // 0.00611 = 35.68944, shown as 35.6894. std::stod throws on a part that does not start
        // with a number, which would end the whole listing.
        const double degrees = std::stod(c.degrees) + std::stod(c.minutes) / 60 + std::stod(c.seconds) / 3600;
        char decimal[32];
        std::snprintf(decimal, sizeof decimal, "%.4f", degrees);
        // The latitude column keeps the list's own text, so rounding touches the decimal column
        // only.
        table.rows.push_back({c.name, c.degrees + "°" + c.minutes + "′" + c.seconds + "″", decimal});
    }
    std::cout << AlignedText(table);
    return 0;
}

}  // namespace

Command AddCitiesCommand(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("cities", "the listed places and their latitudes, for --city");
    sub->footer("Prints each place that --city NAME takes, with its latitude north.");
    return {sub, [] { return RunCities(); }};
}

}  // namespace umbrant::cli
