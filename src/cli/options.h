// Option parsing shared by every umbrant-cli subcommand.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "solar/solar_context.h"

namespace umbrant::cli {

// Bad input on the command line: printed as one line on stderr, exit status 2.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct OptionDef {
    std::string name;  // without the leading dashes
    bool takesValue = true;
    std::string valueName;  // shown in --help
    std::string help;
};

class ParsedArgs {
  public:
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;  // flags map to ""

    bool Has(const std::string& name) const { return values.count(name) != 0; }
    std::optional<std::string> Get(const std::string& name) const;
    // A finite number; `what` names the option in the error.
    double Number(const std::string& name, double fallback) const;
};

// Parses "--name value", "--name=value" and flags. Unknown options, missing values and more
// positional arguments than allowed raise UsageError.
ParsedArgs ParseArgs(const std::vector<std::string>& args, const std::vector<OptionDef>& defs,
                     std::size_t maxPositional);

std::string HelpText(const std::string& usage, const std::string& summary,
                     const std::vector<OptionDef>& defs);

// The parts of a text between the separators (an empty text is one empty part).
std::vector<std::string> SplitText(const std::string& text, char separator);

// A finite decimal number, or UsageError naming the option and the text.
double ParseNumber(const std::string& option, const std::string& text);

// Solar settings common to the studies.
struct SolarOptions {
    double latDegrees = 36;
    double latMinutes = 0;
    double latSeconds = 0;
    std::string city;  // empty unless --city was given
    Season season = Season::Winter;
};

// The option defs of --lat, --city and --season.
std::vector<OptionDef> SolarOptionDefs();
// Reads --lat DEG[:MIN[:SEC]] or --city NAME, and --season; checks 0 <= latitude <= 90.
SolarOptions ReadSolarOptions(const ParsedArgs& args);
const char* SeasonName(Season s);

// Time range options --start, --end, --interval, with their checks (8 <= t <= 16, interval > 0).
struct TimeRange {
    double start = 8.0;
    double end = 16.0;
    double interval = 1.0;
};
std::vector<OptionDef> TimeRangeOptionDefs();
TimeRange ReadTimeRange(const ParsedArgs& args);

}  // namespace umbrant::cli
