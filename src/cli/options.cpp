// The definitions of umbrant-cli's options and their registration with CLI11.
#include "cli/options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "hourly/hourly_shadow.h"
#include "model/preview_state.h"
#include "solar/city_list.h"

namespace umbrant::cli {

namespace {

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// Every number typed on the command line lies within the served range of coordinates (1e10 mm):
// no option of a study needs more, and a coordinate beyond it is refused here, by its option.
constexpr double kLargestNumber = 1e10;

// Accepts the text only if strtod consumes all of it, so "12mm" fails. strtod skips leading blanks
// by itself, hence the separate test of the first character. `v` is written even when the answer
// is false, so callers must look at the result first.
bool ReadsAsNumber(const std::string& text, double& v) {
    const char* begin = text.c_str();
    char* end = nullptr;
    v = std::strtod(begin, &end);
    // NaN fails the comparison with the limit, so "nan" is refused here without a test of its own.
    // The test for empty text comes first because strtod consumes nothing of it and would seem to
    // have reached the end.
    return !text.empty() && end == begin + text.size() && std::fabs(v) <= kLargestNumber &&
           !std::isspace(static_cast<unsigned char>(text[0]));
}

// Whether the text is a number, but one beyond the served range.
bool ReadsBeyondRange(const std::string& text) {
    // Tells 2e10 or "inf", which are numbers too large to serve, from "abc" or "nan", which are
    // not usable numbers at all. It only picks the message; the refusal itself is decided by
    // ReadsAsNumber.
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && !std::isnan(v) &&
           !(std::fabs(v) <= kLargestNumber);
}

// What a refused number is told: not a number, or one beyond the served range.
std::string NotANumber(const std::string& text) {
    if (ReadsBeyondRange(text))
        return "'" + text + "' lies beyond ±1e10, the range of coordinates this program serves";
    return "'" + text + "' is not a number";
}

// The latitude DEG[:MIN[:SEC]]; `problem` is left empty when the text is good.
LatitudeDms ReadLatitude(const std::string& text, std::string& problem) {
    // On a problem the default-constructed latitude is returned, so the caller must test `problem`
    // before using the result.
    LatitudeDms dms;
    const std::vector<std::string> parts = SplitText(text, ':');
    double v[3] = {0, 0, 0};
    bool good = parts.size() <= 3;
    // Stops at the first bad part. Parts that were not typed stay 0, so "35:41" reads as 35
    // degrees, 41 minutes, 0 seconds. More than three parts fail before the loop, which keeps the
    // index within v.
    for (std::size_t i = 0; good && i < parts.size(); ++i) good = ReadsAsNumber(parts[i], v[i]);
    if (!good) {
        problem = Quoted(text) + " is not a latitude DEG[:MIN[:SEC]]";
        return dms;
    }
    // 60 itself is refused: it belongs to the next higher part.
    if (v[1] < 0 || v[1] >= 60 || v[2] < 0 || v[2] >= 60) {
        problem = "minutes and seconds must lie in 0 to 60: " + Quoted(text);
        return dms;
    }
    // The range is tested on the sum, because the parts can each look right and still pass the
    // pole: "90:00:01" comes to about 90.0003 degrees and is refused.
    const double degrees = v[0] + v[1] / 60 + v[2] / 3600;
    if (degrees < 0 || degrees > 90) {
        problem = Quoted(text) + " is outside 0 to 90 degrees";
        return dms;
    }
    // The parts are kept as typed rather than normalized, so "35.5" stays 35.5 degrees with no
    // minutes.
    dms.degrees = v[0];
    dms.minutes = v[1];
    dms.seconds = v[2];
    return dms;
}

std::string LatitudeText(const LatitudeDms& dms) {
    char buf[64];
    // Minutes and seconds are padded to two places, so 35, 41 and 0 give "35:41:00", a form that
    // ReadLatitude accepts again. This text becomes the default of --lat.
    std::snprintf(buf, sizeof buf, "%g:%02g:%02g", dms.degrees, dms.minutes, dms.seconds);
    return buf;
}

const std::vector<std::pair<std::string, Season>>& SeasonNames() {
    // One table serves the check, its list of allowed names and the conversion in
    // ReadSolarOptions, so a season added here is accepted and understood alike. SeasonName has to
    // be extended with it.
    static const std::vector<std::pair<std::string, Season>> names = {
        {"winter", Season::Winter}, {"equinox", Season::Equinox}, {"summer", Season::Summer}};
    return names;
}

// --- The checks the definitions use ---

ValueCheck AnyNumber() {
    // A check is a pair: a note for the help line, left empty when there is nothing to say, and a
    // function that returns the problem with a text, or an empty string when the text is good. All
    // the checks below follow this form.
    return {"", [](const std::string& text) {
                double v = 0;
                return ReadsAsNumber(text, v) ? std::string() : NotANumber(text);
            }};
}

ValueCheck NumberIn(double lo, double hi, const std::string& unit) {
    std::ostringstream range;
    range << lo << " to " << hi;
    // The range is copied into the function as a string because the stream cannot be copied, and
    // the check outlives this call.
    return {range.str() + " " + unit, [lo, hi, range = range.str(), unit](const std::string& text) {
                double v = 0;
                if (!ReadsAsNumber(text, v)) return NotANumber(text);
                // Both ends are allowed: with 8 to 16, "8" and "16" pass and "16.5" is refused.
                if (v < lo || v > hi) return Quoted(text) + " is outside " + range + " " + unit;
                return std::string();
            }};
}

// A time step of at least one second: shorter steps only repeat the same instant (and a step too
// small to change the time would never end the run).
ValueCheck AtLeastOneSecond() {
    return {"at least 1 second, 1/3600 h", [](const std::string& text) {
                double v = 0;
                if (!ReadsAsNumber(text, v)) return NotANumber(text);
                // The small tolerance lets a rounded third of a second's worth of digits through:
                // 0.0002777777777 h is 0.99999999972 s and passes, while 0.0002777 h, about 0.9997
                // s, does not.
                if (!(v * 3600 >= 1 - 1e-9)) return Quoted(text) + " is shorter than one second (1/3600 h)";
                return std::string();
            }};
}

ValueCheck AboveZero() {
    return {"above 0", [](const std::string& text) {
                double v = 0;
                if (!ReadsAsNumber(text, v)) return NotANumber(text);
                if (!(v > 0)) return Quoted(text) + " is not above 0";
                return std::string();
            }};
}

ValueCheck WholeDegrees(int lo, int hi) {
    const std::string range = std::to_string(lo) + " to " + std::to_string(hi);
    return {"whole degrees, " + range, [lo, hi, range](const std::string& text) {
                double v = 0;
                // The value may be written with a point, as "45.0", as long as nothing follows it;
                // "45.5" is refused. OptionSet::Whole relies on this, since it simply cuts off any
                // fraction.
                if (!ReadsAsNumber(text, v) || v < lo || v > hi || v != std::trunc(v))
                    return Quoted(text) + " is not a whole number of degrees from " + range;
                return std::string();
            }};
}

ValueCheck OneOfSeasons() {
    std::string listed;
    const auto& names = SeasonNames();
    // Joins the names as a sentence would, "winter, equinox or summer". The same text serves as
    // the help note and as the end of the refusal.
    for (std::size_t i = 0; i < names.size(); ++i)
        listed += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i].first;
    return {listed, [listed](const std::string& text) {
                // The comparison is exact, so "Winter" with a capital is unknown.
                for (const auto& [name, season] : SeasonNames())
                    if (text == name) return std::string();
                return "unknown season " + Quoted(text) + " (" + listed + ")";
            }};
}

ValueCheck Latitude() {
    return {"0 to 90", [](const std::string& text) {
                std::string problem;
                // Only the problem matters here. The value is thrown away and ReadSolarOptions
                // reads the same text again after parsing.
                ReadLatitude(text, problem);
                return problem;
            }};
}

ValueCheck ListedCity() {
    return {"", [](const std::string& text) {
                if (FindCity(text)) return std::string();
                // Tested after the lookup, so the hint answers only a "list" that is not itself a
                // listed city.
                if (text == "list") return std::string(kCityListHint);
                return "unknown city " + Quoted(text);
            }};
}

ValueCheck LayerName() {
    // The text is taken whole: a comma is part of the one layer name here, whereas LayerNames
    // splits at it.
    return {"", [](const std::string& text) { return text.empty() ? "empty layer name" : std::string(); }};
}

ValueCheck LayerNames() {
    return {"", [](const std::string& text) {
                // SplitText keeps empty parts, so "A,,B" and a trailing comma as in "A," are both
                // refused instead of quietly selecting fewer layers.
                for (const std::string& layer : SplitText(text, ','))
                    if (layer.empty()) return "empty layer name in " + Quoted(text);
                return std::string();
            }};
}

ValueCheck PlanPoint() {
    return {"", [](const std::string& text) {
                const std::vector<std::string> xy = SplitText(text, ',');
                double x = 0, y = 0;
                if (xy.size() == 2 && ReadsAsNumber(xy[0], x) && ReadsAsNumber(xy[1], y))
                    return std::string();
                // Reached only for a bad point. A coordinate that is too large is named first, so
                // "2e10,5" is told about the range and not about the form X,Y.
                for (const std::string& part : xy)
                    if (ReadsBeyondRange(part)) return NotANumber(part);
                return "bad point " + Quoted(text) + " (expected X,Y)";
            }};
}

// Two opposite corners of a window with an area: X1,Y1,X2,Y2.
ValueCheck PlanWindow() {
    return {"", [](const std::string& text) {
                const std::vector<std::string> parts = SplitText(text, ',');
                double v[4] = {};
                bool numbers = parts.size() == 4;
                // The count is settled before the loop, so parts[i] exists for all four corners'
                // numbers.
                for (std::size_t i = 0; numbers && i < 4; ++i) numbers = ReadsAsNumber(parts[i], v[i]);
                // The corners may come in either order, since only their difference counts.
                // "0,0,10,0" has equal y values and is refused for having no area.
                if (numbers)
                    return v[0] != v[2] && v[1] != v[3]
                               ? std::string()
                               : Quoted(text) + " has no area (the corners must differ in x and in y)";
                for (const std::string& part : parts)
                    if (ReadsBeyondRange(part)) return NotANumber(part);
                return "bad window " + Quoted(text) + " (expected X1,Y1,X2,Y2)";
            }};
}

ValueCheck OneOfWholes(std::vector<int> allowed) {
    std::string listed;
    for (std::size_t i = 0; i < allowed.size(); ++i)
        listed += (i == 0 ? "" : i + 1 == allowed.size() ? " or " : ", ") + std::to_string(allowed[i]);
    return {listed, [allowed, listed](const std::string& text) {
                double v = 0;
                // The number is compared, not the text, so "30.0" is accepted where 30 is allowed.
                if (ReadsAsNumber(text, v))
                    for (int a : allowed)
                        if (v == a) return std::string();
                return Quoted(text) + " is not " + listed;
            }};
}

ValueCheck WholeIn(int lo, int hi) {
    const std::string range = std::to_string(lo) + " to " + std::to_string(hi);
    return {range, [lo, hi, range](const std::string& text) {
                double v = 0;
                // "4.0" passes and "4.5" does not, which keeps the later conversion to int in
                // OptionSet::Whole exact.
                if (!ReadsAsNumber(text, v) || v < lo || v > hi || v != std::trunc(v))
                    return Quoted(text) + " is not a whole number from " + range;
                return std::string();
            }};
}

ValueCheck HalfHourLevels() {
    return {"1.5 to 8.0", [](const std::string& text) {
                for (const std::string& part : SplitText(text, ',')) {
                    double v = 0;
                    // Doubling turns the half-hour steps into whole numbers: 2.5 gives 5 and
                    // passes, 2.25 gives 4.5 and is refused. Halves are exact in binary, so no
                    // tolerance is needed. ReadLevels later turns the same texts into indexes.
                    if (!ReadsAsNumber(part, v) || v < 1.5 || v > 8.0 || v * 2 != std::trunc(v * 2))
                        return Quoted(part) + " is not a level from 1.5 to 8.0 hours in steps of 0.5";
                }
                return std::string();
            }};
}

// X,Y or X,Y,NAME; the name may hold commas of its own.
ValueCheck NamedPoint() {
    return {"", [](const std::string& text) {
                const std::vector<std::string> parts = SplitText(text, ',');
                double x = 0, y = 0;
                // Only the first two parts are examined; whatever follows is left to the name, so
                // "1,2,A,B" is a good point.
                if (parts.size() >= 2 && ReadsAsNumber(parts[0], x) && ReadsAsNumber(parts[1], y))
                    return std::string();
                for (std::size_t i = 0; i < 2 && i < parts.size(); ++i)
                    if (ReadsBeyondRange(parts[i])) return NotANumber(parts[i]);
                return "bad point " + Quoted(text) + " (expected X,Y or X,Y,NAME)";
            }};
}

// X,Y, X,Y,NAME or X,Y,NAME,PLANE_M.
ValueCheck SkyPointText() {
    return {"", [](const std::string& text) {
                const std::vector<std::string> parts = SplitText(text, ',');
                double x = 0, y = 0, plane = 0;
                // Unlike NamedPoint, this form allows at most four parts, because a comma after
                // the name introduces the plane height. A name with a comma in it would therefore
                // be misread.
                if (parts.size() < 2 || parts.size() > 4 || !ReadsAsNumber(parts[0], x) ||
                    !ReadsAsNumber(parts[1], y)) {
                    for (std::size_t i = 0; i < 2 && i < parts.size(); ++i)
                        if (ReadsBeyondRange(parts[i])) return NotANumber(parts[i]);
                    return "bad point " + Quoted(text) + " (expected X,Y[,NAME[,PLANE_M]])";
                }
                // The height is looked at only when a fourth part was typed. An empty name is
                // allowed, so "1,2,,4" gives a plane height to a point without a name.
                if (parts.size() == 4 && !ReadsAsNumber(parts[3], plane))
                    return "bad plane height in " + Quoted(text) + " (expected X,Y,NAME,PLANE_M in metres)";
                return std::string();
            }};
}

ValueCheck OneOfTexts(std::vector<std::string> allowed) {
    std::string listed;
    for (std::size_t i = 0; i < allowed.size(); ++i)
        listed += (i == 0 ? "" : i + 1 == allowed.size() ? " or " : ", ") + allowed[i];
    return {listed, [allowed, listed](const std::string& text) {
                // Letter case counts: where "A" and "B" are allowed, "b" is refused.
                for (const std::string& a : allowed)
                    if (text == a) return std::string();
                return Quoted(text) + " is not " + listed;
            }};
}

// The defaults are those of the core; numbers read as the JSON writes them ("4.0"), so that --help
// and the echo agree.
OptionDef MakeDefinition(Opt option) {
    const HourlySettings hourly;  // the window's defaults at a first start
    // The preview angles are taken after the reset that follows an acquisition, not from a freshly
    // constructed state.
    PreviewState preview;
    ResetPreviewAfterAcquisition(preview);
    // Fields that a case leaves out keep their defaults, and these carry meaning. `defaultValue`
    // is real text that is later parsed, while `defaultNote` is only shown in the help. Without a
    // `jsonKey` the option is not echoed by EchoJson.
    switch (option) {
        case Opt::Lat:
            // There is no JSON key, because the latitude may come from --lat or from --city; the
            // command writes the one in effect by itself.
            return {.names = "--lat",
                    .valueName = "DEG[:MIN[:SEC]]",
                    .help = "site latitude, north",
                    .defaultValue = LatitudeText(hourly.latitude),
                    .check = Latitude(),
                    .excludes = {"--city"}};
        case Opt::City:
            return {.names = "--city",
                    .valueName = "NAME",
                    .help =
                        "take the latitude of a listed place, e.g. 東京 or 北海道 (umbrant-cli cities lists "
                        "them)",
                    .defaultNote = "none",
                    .check = ListedCity(),
                    .excludes = {"--lat"}};
        case Opt::Season:
            return {.names = "--season",
                    .valueName = "SEASON",
                    .help = "day of the study",
                    .defaultValue = SeasonName(hourly.season),
                    .jsonKey = "season",
                    .check = OneOfSeasons()};
        case Opt::North:
            return {.names = "--north",
                    .kind = ValueKind::Number,
                    .valueName = "DEG",
                    .help = "drawing angle of true north, counter-clockwise from +X",
                    .defaultValue = JsonNumber(hourly.northDeg),
                    .jsonKey = "north_deg",
                    .check = AnyNumber()};
        case Opt::Start:
            // The range limits each time alone. That the start lies before the end can only be
            // tested once both are known, in the command or in ReadTimeRange.
            return {.names = "--start",
                    .kind = ValueKind::Number,
                    .valueName = "H",
                    .help = "first time, hours of true solar time",
                    .defaultValue = JsonNumber(hourly.startHours),
                    .jsonKey = "start_h",
                    .check = NumberIn(8, 16, "hours")};
        case Opt::End:
            return {.names = "--end",
                    .kind = ValueKind::Number,
                    .valueName = "H",
                    .help = "last time, not before the first",
                    .defaultValue = JsonNumber(hourly.endHours),
                    .jsonKey = "end_h",
                    .check = NumberIn(8, 16, "hours")};
        case Opt::Interval:
            return {.names = "--interval",
                    .kind = ValueKind::Number,
                    .valueName = "H",
                    .help = "time step in hours",
                    .defaultValue = JsonNumber(hourly.intervalHours),
                    .jsonKey = "interval_h",
                    .check = AtLeastOneSecond()};
        case Opt::Plane:
            return {.names = "--plane",
                    .kind = ValueKind::Number,
                    .valueName = "M",
                    .help = "height of the measurement plane in metres",
                    .defaultValue = JsonNumber(hourly.planeHeightM),
                    .jsonKey = "plane_m",
                    .check = AnyNumber()};
        case Opt::TextHeight:
            // The default and a typed value are in different units, so code that uses this option
            // has to ask Given: RunEqualTime scales only a typed height, and EchoJson converts
            // only the default.
            return {
                .names = "--text-height",
                .kind = ValueKind::Number,
                .valueName = "MM",
                .help =
                    "height of the time labels in drawing units (300 mm when not given, whatever the unit)",
                .defaultValue = JsonNumber(hourly.textHeightMm),
                .jsonKey = "text_height",
                .check = AboveZero()};
        case Opt::WithAzimuth:
            return {.names = "--with-azimuth",
                    .kind = ValueKind::Flag,
                    .help = "write the sun's azimuth after each time label",
                    .jsonKey = "with_azimuth"};
        case Opt::Layer:
            return {.names = "--layer",
                    .valueName = "NAME",
                    .help = "layer of the outlines",
                    .defaultValue = hourly.layer,
                    .jsonKey = "layer",
                    .check = LayerName()};
        case Opt::Turn:
            // The default is written as a whole number, without the ".0" of JsonNumber, to match
            // an option that takes whole degrees.
            return {.names = "--turn",
                    .kind = ValueKind::Whole,
                    .valueName = "DEG",
                    .help = "horizontal turn of the view",
                    .defaultValue = std::to_string(preview.GB_Draw3dHdeg),
                    .jsonKey = "turn_deg",
                    .check = WholeDegrees(0, 360)};
        case Opt::Tilt:
            return {.names = "--tilt",
                    .kind = ValueKind::Whole,
                    .valueName = "DEG",
                    .help = "vertical tilt of the view",
                    .defaultValue = std::to_string(preview.GB_Draw3dVdeg),
                    .jsonKey = "tilt_deg",
                    .check = WholeDegrees(0, 360)};
        case Opt::Ground:
            return {.names = "--ground",
                    .kind = ValueKind::Flag,
                    .help = "add the ground projection and the drop lines (\"直下\")",
                    .jsonKey = "ground"};
        case Opt::Drawing:
            // A name without dashes makes this a positional argument. It has no value name, and
            // Add then shows the name alone.
            return {.names = "DRAWING", .help = "the DXF drawing to work on"};
        case Opt::Select:
            return {.names = "--select",
                    .valueName = "LAYER[,LAYER...]",
                    .help = "select the entities of these layers",
                    .defaultNote = "all of model space",
                    .check = LayerNames()};
        case Opt::At:
            return {.names = "--at",
                    .valueName = "X,Y",
                    .help = "where placed blocks go",
                    .defaultNote = "right of the drawing's extents",
                    .check = PlanPoint()};
        case Opt::Output:
            return {.names = "-o",
                    .valueName = "OUT.dxf",
                    .help = "write the changed drawing as DXF",
                    .defaultNote = "none"};
        case Opt::Svg:
            return {.names = "--svg",
                    .valueName = "OUT.svg",
                    .help = "write a picture of the changed drawing (SVG; the name ends in .svg)",
                    .defaultNote = "none"};
        case Opt::Window:
            return {.names = "--window",
                    .valueName = "X1,Y1,X2,Y2",
                    .help = "picture only this part of the drawing: two opposite corners in drawing units",
                    .defaultNote = "the whole drawing",
                    .check = PlanWindow()};
        case Opt::Json:
            return {.names = "--json",
                    .kind = ValueKind::Flag,
                    .help = "print the parameters and the results as one JSON object"};
        case Opt::Eval:
            // The parser checks only what was typed, so a default written here must itself be one
            // of the allowed values.
            return {.names = "--eval",
                    .kind = ValueKind::Whole,
                    .valueName = "S",
                    .help = "evaluation time: seconds between sampled instants",
                    .defaultValue = "30",
                    .jsonKey = "eval_s",
                    .check = OneOfWholes({10, 30, 60})};
        case Opt::Levels:
            // With no default text, Text returns an empty string when the option is absent.
            // ReadLevels therefore asks Given before splitting, since an empty part would be
            // refused as a number.
            return {.names = "--levels",
                    .valueName = "H[,H...]",
                    .help = "the equal-time levels to draw, hours from 1.5 to 8.0 in steps of 0.5",
                    .defaultNote = "all 14",
                    .check = HalfHourLevels()};
        case Opt::Smooth:
            // The window has a default even when smoothing is off, so it can be read in either
            // case; whether it is used is decided by --no-smooth.
            return {.names = "--smooth",
                    .kind = ValueKind::Whole,
                    .valueName = "G",
                    .help = "smoothing window of the equal-time lines, in points",
                    .defaultValue = "4",
                    .jsonKey = "smooth",
                    .check = WholeIn(2, 20),
                    .excludes = {"--no-smooth"}};
        case Opt::NoSmooth:
            return {.names = "--no-smooth",
                    .kind = ValueKind::Flag,
                    .help = "draw the equal-time lines along the mesh cells, unsmoothed",
                    .jsonKey = "no_smooth",
                    .excludes = {"--smooth"}};
        case Opt::Fine:
            return {.names = "--fine",
                    .kind = ValueKind::Flag,
                    .help = "divide the evaluation time by 10 (\"評価時間を 1/10 に\")",
                    .jsonKey = "fine"};
        case Opt::Point:
            // SkyPoint below has the same name, "--point", with a longer form of value. One
            // command can register only one of the two, as the parser refuses a name added twice.
            return {.names = "--point",
                    .valueName = "X,Y[,NAME]",
                    .help = "a point to study; may be given more than once",
                    .check = NamedPoint(),
                    .excludes = {"--marks"},
                    .repeatable = true};
        case Opt::Marks:
            // Takes a single layer, unlike --select, and so uses the check that does not split at
            // commas.
            return {.names = "--marks",
                    .valueName = "LAYER",
                    .help = "take the points from the circles on this layer, named by the texts beside them",
                    .check = LayerName(),
                    .excludes = {"--point"}};
        case Opt::Wall:
            return {.names = "--wall",
                    .valueName = "X,Y",
                    .help = "pick the wall: the line nearest to this point, within 1000 drawing units",
                    .check = PlanPoint()};
        case Opt::OnWall:
            return {
                .names = "--on-wall",
                .kind = ValueKind::Flag,
                .help =
                    "lay the elevation flat on the wall line (\"壁線上に描く\"; what happens without --at)",
                .jsonKey = "on_wall"};
        case Opt::KeepBlock:
            return {.names = "--keep-block",
                    .kind = ValueKind::Flag,
                    .help = "keep the elevation as one block reference (\"ブロックとして作成\")",
                    .jsonKey = "keep_block"};
        case Opt::SkyPoint:
            // The values are collected as texts and only checked here; the command has to split
            // them again to get the point, the name and the height.
            return {.names = "--point",
                    .valueName = "X,Y[,NAME[,PLANE_M]]",
                    .help =
                        "a measurement point, its name and its measurement-plane height (else --plane); "
                        "may be given more than once",
                    .check = SkyPointText(),
                    .excludes = {"--marks"},
                    .repeatable = true};
        case Opt::Method:
            return {.names = "--method",
                    .valueName = "METHOD",
                    .help = "how the drawn maps measure the projection (\"求積対象\")",
                    .defaultValue = "area",
                    .jsonKey = "method",
                    .check = OneOfTexts({"area", "planned", "conforming"})};
        case Opt::SkyType:
            return {.names = "--type",
                    .valueName = "A|B",
                    .help = "the map type the drawn maps and --radius, --text, --ticks, --hatch, --pitch use",
                    .defaultValue = "B",
                    .jsonKey = "type",
                    .check = OneOfTexts({"A", "B"})};
        case Opt::Scale:
            // Written with ".0" by hand, as JsonNumber would write it, to keep the help in line
            // with the echoed number.
            return {.names = "--scale",
                    .kind = ValueKind::Number,
                    .valueName = "S",
                    .help = "drawing scale: paper millimetres times S are drawing units (\"図面の尺度\")",
                    .defaultValue = "200.0",
                    .jsonKey = "scale",
                    .check = AboveZero()};
        case Opt::Radius:
            // The default depends on --type, so it cannot be a fixed text. Code that reads this
            // option must ask Given first, because Number refuses the empty text. The same holds
            // for --text, --ticks, --hatch and --pitch.
            return {.names = "--radius",
                    .kind = ValueKind::Number,
                    .valueName = "MM",
                    .help = "sky map radius in paper millimetres",
                    .defaultNote = "25 for type A, 100 for type B",
                    .jsonKey = "radius_mm",
                    .check = AboveZero()};
        case Opt::SkyText:
            return {.names = "--text",
                    .kind = ValueKind::Number,
                    .valueName = "MM",
                    .help = "text height of the maps in paper millimetres",
                    .defaultNote = "3.0 for type A, 10.0 for type B",
                    .jsonKey = "text_mm",
                    .check = AboveZero()};
        case Opt::Ticks:
            // Zero has to pass, as it turns the scale off; the check for values above 0 used by
            // the neighbouring sizes would refuse it.
            return {.names = "--ticks",
                    .kind = ValueKind::Number,
                    .valueName = "DEG",
                    .help = "angle between the map's scale lines; 0 draws no scale (\"目盛\")",
                    .defaultNote = "0 for type A, 10 for type B",
                    .jsonKey = "ticks_deg",
                    .check = NumberIn(0, 360, "degrees")};
        case Opt::Hatch:
            return {.names = "--hatch",
                    .kind = ValueKind::Number,
                    .valueName = "DEG",
                    .help = "angle between the radial hatch lines; 0 draws no hatch (\"ﾊｯﾁ\")",
                    .defaultNote = "0 for type A, 2 for type B",
                    .jsonKey = "hatch_deg",
                    .check = NumberIn(0, 360, "degrees")};
        case Opt::Tables:
            return {.names = "--tables",
                    .kind = ValueKind::Flag,
                    .help =
                        "with --draw: each map as a single pick draws it, with its numbered triangles and "
                        "corners, "
                        "the triangle table and the position table",
                    .jsonKey = "tables"};
        case Opt::Draw:
            return {.names = "--draw",
                    .kind = ValueKind::Flag,
                    .help = "draw the sky maps into the drawing, in a row from --at",
                    .jsonKey = "draw"};
        case Opt::Pitch:
            return {.names = "--pitch",
                    .kind = ValueKind::Number,
                    .valueName = "MM",
                    .help = "distance between the drawn maps in paper millimetres",
                    .defaultNote = "75 for type A, 300 for type B",
                    .jsonKey = "pitch_mm",
                    .check = AboveZero()};
        case Opt::Units:
            // It has no JSON key and so is not echoed with the options. The empty default lets a
            // command tell a chosen unit from the drawing's own.
            return {.names = "--units",
                    .valueName = "UNIT",
                    .help =
                        "the unit the drawing is drawn in, whatever its $INSUNITS says; coordinates and "
                        "lengths typed on the command line and given in the JSON are in this unit",
                    .defaultNote = "the drawing's $INSUNITS; millimetres when it names none",
                    .check = OneOfTexts({"mm", "cm", "m", "in", "ft"})};
        case Opt::Height:
            // The value is in metres whatever unit the drawing has, in contrast to the lengths
            // typed in drawing units.
            return {.names = "--height",
                    .kind = ValueKind::Number,
                    .valueName = "M",
                    .help =
                        "for a plan drawn without heights: every selected edge stands as a wall this many "
                        "metres high on its own elevation",
                    .defaultNote = "the heights the drawing gives",
                    .jsonKey = "height_m",
                    .check = AboveZero()};
        case Opt::Csv:
            return {.names = "--csv",
                    .valueName = "FILE",
                    .help = "write the table of figures as CSV (UTF-8, a header row, comma-separated)",
                    .defaultNote = "none"};
        case Opt::Replace:
            return {.names = "--replace",
                    .kind = ValueKind::Flag,
                    .help =
                        "first erase what this study drew before: the entities on its layer and its "
                        "blocks and block references",
                    .jsonKey = "replace"};
    }
    // The switch has no default case, so an option added to the enumeration without a definition
    // ends here. Definition builds its whole table at once, which brings the error out on first
    // use of any option.
    throw std::logic_error("option without a definition");
}

// The help line: the help, the values allowed, the default, and what the option excludes.
std::string HelpLine(const OptionDef& def, bool required) {
    // For --smooth the finished line ends in "(2 to 20; default 4; not with --no-smooth)". Without
    // notes there are no brackets at all.
    std::vector<std::string> notes;
    if (!def.check.note.empty()) notes.push_back(def.check.note);
    // At most one of these notes is given. A required option shows no default, since none could
    // take effect.
    if (required)
        notes.push_back("required");
    else if (def.kind == ValueKind::Flag)
        notes.push_back("default off");
    else if (!def.defaultValue.empty())
        notes.push_back("default " + def.defaultValue);
    else if (!def.defaultNote.empty())
        notes.push_back("default: " + def.defaultNote);
    for (const std::string& other : def.excludes) notes.push_back("not with " + other);
    std::string line = def.help;
    // The first note opens the bracket and the later ones follow a semicolon; the return below
    // closes it.
    for (std::size_t i = 0; i < notes.size(); ++i) line += (i == 0 ? " (" : "; ") + notes[i];
    return notes.empty() ? line : line + ")";
}

}  // namespace

const OptionDef& Definition(Opt option) {
    // Built once, at the first call, and not changed afterwards, so the references handed out stay
    // valid. The place in the table is the option's number, which requires the enumeration to run
    // from 0 to Opt::Last without gaps.
    static const std::vector<OptionDef> table = [] {
        std::vector<OptionDef> t;
        for (int i = 0; i <= static_cast<int>(Opt::Last); ++i)
            t.push_back(MakeDefinition(static_cast<Opt>(i)));
        return t;
    }();
    return table.at(static_cast<std::size_t>(option));
}

// Registers one option with the parser and keeps the entry that receives its value. Options are
// echoed in the order in which they are added here.
OptionSet& OptionSet::Add(Opt option, OptionUse use) {
    const OptionDef& def = Definition(option);
    // Each entry has its own allocation because the parser keeps references to its text, texts or
    // flag. Entries held directly in the vector would move when it grows and leave those
    // references dangling.
    auto entry = std::make_unique<Entry>();
    entry->option = option;
    entry->use = use;
    // A default given by the command wins over the shared one. The entry holds it from the start,
    // and the parser overwrites it only if the option is typed.
    entry->text = use.defaultValue.empty() ? def.defaultValue : use.defaultValue;
    OptionDef shown = def;
    // The help is made from a copy carrying the default in effect, as the shared definition must
    // not change for other commands.
    shown.defaultValue = entry->text;
    const std::string help = HelpLine(shown, use.required);
    CLI::Option* o = nullptr;
    if (def.kind == ValueKind::Flag) {
        o = command_.add_flag(def.names, entry->flag, help);
        // The help line names what the flag excludes; CLI11 would also append it to the name column.
        o->option_text(" ");
    } else if (def.repeatable) {
        o = command_.add_option(def.names, entry->texts, help);
        o->option_text(def.valueName);
        // Each occurrence takes exactly one value. Otherwise the option would go on collecting,
        // and the drawing's name after "--point 1,2" would be taken for another point.
        o->allow_extra_args(false);
        // A definition without a check has an empty function, which must not be handed to the
        // parser.
        if (def.check.problem) o->check(CLI::Validator(def.check.problem, ""));
    } else {
        o = command_.add_option(def.names, entry->text, help);
        o->option_text(def.valueName.empty() ? " " : def.valueName);  // a positional shows its name only
        // An option typed twice is not an error; the last value counts.
        o->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        if (def.check.problem) o->check(CLI::Validator(def.check.problem, ""));
    }
    if (use.required) o->required();
    // Only options added earlier can be linked, because this entry is not in the list yet. The
    // definitions therefore name each other, --lat and --city for instance, so that either order
    // of adding works. The parser applies the exclusion both ways. A name this command does not
    // have is passed over.
    for (const std::string& other : def.excludes) {
        for (const auto& e : entries_) {
            if (Definition(e->option).names == other) o->excludes(e->parsed);
        }
    }
    entry->parsed = o;
    entries_.push_back(std::move(entry));
    return *this;
}

const OptionSet::Entry& OptionSet::Find(Opt option) const {
    for (const auto& e : entries_)
        if (e->option == option) return *e;
    // This is a mistake in the program, not in what was typed, so it is not a UsageError. Has is
    // the way to ask about an option that a command may lack.
    throw std::logic_error("option " + Definition(option).names + " not registered for this command");
}

bool OptionSet::Has(Opt option) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const std::unique_ptr<Entry>& e) { return e->option == option; });
}

bool OptionSet::Given(Opt option) const {
    // Tells a typed value from a default, even when both are the same text. The answer means
    // something only after parsing.
    return Find(option).parsed->count() > 0;
}

const std::string& OptionSet::Text(Opt option) const {
    // Gives the default when nothing was typed, or an empty string when there is none.
    return Find(option).text;
}

const std::vector<std::string>& OptionSet::Texts(Opt option) const {
    // Filled for repeatable options only; the others keep their value in `text`.
    return Find(option).texts;
}

double OptionSet::Number(Opt option) const {
    const OptionDef& def = Definition(option);
    // Reads the text anew at each call, defaults included. An option with neither a typed value
    // nor a default throws UsageError here, so callers ask Given first.
    return ParseNumber(def.names, Text(option));
}

int OptionSet::Whole(Opt option) const {
    // The cast drops a fraction, so this suits only options whose check admits whole numbers. The
    // range of 1e10 is wider than an int, and those checks narrow it too.
    return static_cast<int>(Number(option));
}

bool OptionSet::Flag(Opt option) const {
    return Find(option).flag;
}

void OptionSet::EchoJson(JsonWriter& w) const {
    // Writes keys and values into an object that the caller has already opened, in the order of
    // registration.
    for (const auto& e : entries_) {
        const OptionDef& def = Definition(e->option);
        // Skips options without a key and those that the command asked to keep out of the echo.
        if (def.jsonKey.empty() || !e->use.echo) continue;
        // An option without a default value that was not given has nothing to echo.
        if (def.kind != ValueKind::Flag && e->text.empty() && !Given(e->option)) continue;
        w.Key(def.jsonKey);
        switch (def.kind) {
            // Number is called only after the test above, so there is a text to read. For the text
            // height in a drawing in metres, the default of 300 mm is echoed as 0.3, while a typed
            // 0.5 is echoed as 0.5.
            case ValueKind::Number:
                // The text height is typed in drawing units; its default is millimetres.
                if (e->option == Opt::TextHeight && !Given(e->option))
                    w.Length(Number(e->option));
                else
                    w.Value(Number(e->option));
                break;
            case ValueKind::Whole:
                // Goes out as an integer, "30" and not "30.0", because the int overload of Value
                // is chosen.
                w.Value(Whole(e->option));
                break;
            case ValueKind::Text:
                w.Value(e->text);
                break;
            case ValueKind::Flag:
                w.Value(e->flag);
                break;
        }
    }
}

std::vector<std::string> SplitText(const std::string& text, char separator) {
    // Starts with one empty part, so the result is never empty: "" gives one empty string and
    // "a,,b" gives three parts. Callers count on this to notice empty entries.
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

double ParseNumber(const std::string& option, const std::string& text) {
    double v = 0;
    // Puts the option's name in front, since the reader of the message sees only this one line.
    if (!ReadsAsNumber(text, v)) throw UsageError(option + ": " + NotANumber(text));
    return v;
}

SolarOptions ReadSolarOptions(const OptionSet& options, bool withSeason) {
    SolarOptions o;
    std::string problem;
    // The latitude is read even when a city is given. The text is then the default, as the two
    // exclude each other, and the city's value replaces it below.
    o.latitude = ReadLatitude(options.Text(Opt::Lat), problem);
    if (!problem.empty()) throw UsageError("--lat: " + problem);
    if (options.Given(Opt::City)) {
        const std::string& name = options.Text(Opt::City);
        const std::optional<CityLatitude> found = FindCity(name);
        // The option's check has already looked the name up, but the result is tested again before
        // it is dereferenced.
        if (!found) throw UsageError("--city: unknown city " + Quoted(name));
        // Takes the name as the list has it, which is what later output then shows.
        o.city = found->name;
        // The list holds its figures as text, so they go through the same number reader as typed
        // ones.
        o.latitude = {ParseNumber("--city", found->degrees), ParseNumber("--city", found->minutes),
                      ParseNumber("--city", found->seconds)};
    }
    // A command without --season has to pass false, because Text throws for an option that was not
    // registered.
    if (withSeason) {
        // Unknown names are refused by the option's check during parsing, so one of the names
        // matches here.
        for (const auto& [name, season] : SeasonNames())
            if (options.Text(Opt::Season) == name) o.season = season;
    }
    return o;
}

const char* SeasonName(Season s) {
    // These names have to equal those in SeasonNames: the default of --season is made here and
    // looked up there.
    switch (s) {
        case Season::Winter:
            return "winter";
        case Season::Equinox:
            return "equinox";
        case Season::Summer:
            return "summer";
    }
    return "winter";
}

TimeRange ReadTimeRange(const OptionSet& options) {
    TimeRange r;
    r.start = options.Number(Opt::Start);
    r.end = options.Number(Opt::End);
    r.interval = options.Number(Opt::Interval);
    // Equal times pass: with 12 and 12 the range is the single instant 12. The interval needs no
    // test here, as its own check has already refused steps below one second.
    if (r.start > r.end)
        throw UsageError("first time after the last one: --start " + options.Text(Opt::Start) + " --end " +
                         options.Text(Opt::End));
    return r;
}

}  // namespace umbrant::cli
