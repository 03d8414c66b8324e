// The options of umbrant-cli. Each option is defined once, in options.cpp: its name, value name,
// help, default and check. The parser (CLI11), the checks, the defaults shown by --help and the
// echo of the parameters in the --json output are all made from that one definition.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/json.h"
#include "solar/solar_context.h"

namespace umbrant::cli {

// Bad input on the command line: printed as one line on stderr, exit status 2.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// How an option's value reads and how the JSON echo writes it.
enum class ValueKind {
    Number,  // a finite decimal number; echoed with a fraction, "4.0"
    Whole,   // a whole number; echoed without one, "315"
    Text,    // echoed as a string
    Flag,    // takes no value; echoed as true or false
};

// What a given value must be. The problem text follows the option's name in the error:
// "--start: '7' is outside 8 to 16 hours".
struct ValueCheck {
    std::string note{};  // the values allowed, for --help ("8 to 16"); empty when nothing is worth saying
    std::function<std::string(const std::string&)> problem{};  // "" for a good value
};

struct OptionDef {
    std::string names{};  // as CLI11 reads them: "--plane", "-o", or "DRAWING" for a positional
    ValueKind kind = ValueKind::Text;
    std::string valueName{};  // shown in --help ("M"); empty for a flag
    std::string help{};
    std::string defaultValue{};  // the value taken when the option is absent, shown in --help
    std::string defaultNote{};   // shown in --help when there is no default value ("all of model space")
    std::string jsonKey{};       // key of the value in the JSON echo; empty: the command writes it itself
    ValueCheck check{};
    std::vector<std::string> excludes{};  // names of options that cannot be given with this one
    bool repeatable = false;              // may be given more than once; all values are kept (see Texts)
};

// Every option of every command.
enum class Opt {
    Lat,
    City,
    Season,
    North,
    Start,
    End,
    Interval,
    Plane,
    TextHeight,
    WithAzimuth,
    Layer,
    Turn,
    Tilt,
    Ground,
    Drawing,
    Select,
    At,
    Output,
    Svg,
    Json,
    Eval,
    Levels,
    Smooth,
    NoSmooth,
    Fine,
    Point,
    Marks,
    Wall,
    OnWall,
    KeepBlock,
    SkyPoint,
    Method,
    SkyType,
    Scale,
    Radius,
    SkyText,
    Ticks,
    Hatch,
    Tables,
    Draw,
    Pitch,
    Units,
    Window,
    Height,
    Csv,
    Replace,
    Last = Replace,
};

const OptionDef& Definition(Opt option);

// How one command uses an option.
struct OptionUse {
    bool required = false;
    bool echo = true;            // false: left out of the JSON echo although the option has a key
    std::string defaultValue{};  // this command's default, when it differs from the definition's
};

// The options of one command: registered on its CLI11 subcommand from their definitions, and the
// values they hold once the command line has been parsed. CLI11 writes into the set, so it stays
// where it was made.
class OptionSet {
  public:
    explicit OptionSet(CLI::App& command) : command_(command) {}
    OptionSet(const OptionSet&) = delete;
    OptionSet& operator=(const OptionSet&) = delete;

    // Registers the option; the order of registration is the order of --help and of the echo.
    OptionSet& Add(Opt option, OptionUse use = {});

    bool Given(Opt option) const;
    // Whether the command takes the option at all.
    bool Has(Opt option) const;
    // The value given, or the default. Only Add'ed options may be asked for.
    const std::string& Text(Opt option) const;
    // Every value given to a repeatable option, in command-line order (none when absent).
    const std::vector<std::string>& Texts(Opt option) const;
    double Number(Opt option) const;
    int Whole(Opt option) const;
    bool Flag(Opt option) const;

    // Writes "key":value for every echoed option with a JSON key, in the order of registration.
    void EchoJson(JsonWriter& w) const;

  private:
    struct Entry {
        Opt option;
        OptionUse use;
        std::string text;
        std::vector<std::string> texts;  // a repeatable option's values
        bool flag = false;
        CLI::Option* parsed = nullptr;
    };
    const Entry& Find(Opt option) const;

    CLI::App& command_;
    std::vector<std::unique_ptr<Entry>> entries_;  // CLI11 holds pointers into the entries
};

// The parts of a text between the separators (an empty text is one empty part).
std::vector<std::string> SplitText(const std::string& text, char separator);

// A finite decimal number, or UsageError naming the option and the text.
double ParseNumber(const std::string& option, const std::string& text);

// What --city says when asked for the list.
inline constexpr const char* kCityListHint = "'umbrant-cli cities' lists the places and their latitudes";

// Solar settings common to the studies.
struct SolarOptions {
    LatitudeDms latitude;
    std::string city;  // the listed name, empty unless --city was given
    Season season = Season::Winter;
};

// --lat DEG[:MIN[:SEC]] or --city NAME, and --season unless the command has none (values already
// checked by the parser).
SolarOptions ReadSolarOptions(const OptionSet& options, bool withSeason = true);
const char* SeasonName(Season s);

// --start, --end and --interval, checked against each other: the first time not after the last.
struct TimeRange {
    double start = 8.0;
    double end = 16.0;
    double interval = 1.0;
};
TimeRange ReadTimeRange(const OptionSet& options);

}  // namespace umbrant::cli
