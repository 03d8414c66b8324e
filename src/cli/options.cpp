// The single option parser of umbrant-cli and the checks of the options the studies share.
#include "cli/options.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "solar/city_list.h"

namespace umbrant::cli {

std::optional<std::string> ParsedArgs::Get(const std::string& name) const {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

double ParsedArgs::Number(const std::string& name, double fallback) const {
    auto v = Get(name);
    return v ? ParseNumber("--" + name, *v) : fallback;
}

ParsedArgs ParseArgs(const std::vector<std::string>& args, const std::vector<OptionDef>& defs,
                     std::size_t maxPositional) {
    ParsedArgs out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() > 2 && a.rfind("--", 0) == 0) {
            std::string name = a.substr(2);
            std::optional<std::string> inlineValue;
            if (auto eq = name.find('='); eq != std::string::npos) {
                inlineValue = name.substr(eq + 1);
                name.resize(eq);
            }
            const OptionDef* def = nullptr;
            for (const auto& s : defs)
                if (s.name == name) def = &s;
            if (!def) throw UsageError("unknown option '--" + name + "'");
            if (!def->takesValue) {
                if (inlineValue) throw UsageError("option '--" + name + "' takes no value");
                out.values[name] = "";
                continue;
            }
            if (inlineValue) {
                out.values[name] = *inlineValue;
            } else {
                if (i + 1 >= args.size()) throw UsageError("option '--" + name + "' needs a value");
                out.values[name] = args[++i];
            }
            continue;
        }
        if (a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9') && a[1] != '.') {
            // One-letter options take a single dash: -o FILE.
            const OptionDef* def = nullptr;
            for (const auto& s : defs)
                if (s.name.size() == 1 && a == "-" + s.name) def = &s;
            if (!def) throw UsageError("unknown option '" + a + "'");
            if (!def->takesValue) {
                out.values[def->name] = "";
            } else {
                if (i + 1 >= args.size()) throw UsageError("option '" + a + "' needs a value");
                out.values[def->name] = args[++i];
            }
            continue;
        }
        if (out.positional.size() >= maxPositional) throw UsageError("unexpected argument '" + a + "'");
        out.positional.push_back(a);
    }
    return out;
}

std::string HelpText(const std::string& usage, const std::string& summary,
                     const std::vector<OptionDef>& defs) {
    std::ostringstream os;
    os << "usage: " << usage << "\n\n" << summary << "\n\noptions:\n";
    for (const auto& s : defs) {
        const std::string dashes = s.name.size() == 1 ? "-" : "--";
        std::string left = "  " + dashes + s.name + (s.valueName.empty() ? "" : " " + s.valueName);
        if (left.size() < 28)
            left.resize(28, ' ');
        else
            left += "\n" + std::string(28, ' ');
        os << left << s.help << "\n";
    }
    return os.str();
}

std::vector<std::string> SplitText(const std::string& text, char separator) {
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
    const char* begin = text.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    if (text.empty() || end != begin + text.size() || !std::isfinite(v) ||
        std::isspace(static_cast<unsigned char>(text[0])))
        throw UsageError("bad number for " + option + ": '" + text + "'");
    return v;
}

std::vector<OptionDef> SolarOptionDefs() {
    return {
        {"lat", true, "DEG[:MIN[:SEC]]", "site latitude, north (default 36:00:00)"},
        {"city", true, "NAME", "take the latitude of a listed place, e.g. 東京 or 北海道"},
        {"season", true, "SEASON", "winter (default), equinox or summer"},
    };
}

namespace {
void SplitLatitude(const std::string& text, SolarOptions& o) {
    const std::vector<std::string> parts = SplitText(text, ':');
    if (parts.size() > 3) throw UsageError("bad latitude for --lat: '" + text + "'");
    double v[3] = {0, 0, 0};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        try {
            v[i] = ParseNumber("--lat", parts[i]);
        } catch (const UsageError&) {
            throw UsageError("bad latitude for --lat: '" + text + "'");
        }
    }
    if (v[1] < 0 || v[1] >= 60 || v[2] < 0 || v[2] >= 60)
        throw UsageError("minutes and seconds of --lat must lie in 0 to 60: '" + text + "'");
    o.latDegrees = v[0];
    o.latMinutes = v[1];
    o.latSeconds = v[2];
}
}  // namespace

SolarOptions ReadSolarOptions(const ParsedArgs& args) {
    SolarOptions o;
    if (args.Has("lat") && args.Has("city")) throw UsageError("give either --lat or --city, not both");
    if (auto lat = args.Get("lat")) SplitLatitude(*lat, o);
    if (auto city = args.Get("city")) {
        auto found = FindCity(*city);
        if (!found) throw UsageError("unknown city for --city: '" + *city + "'");
        o.city = found->name;
        o.latDegrees = ParseNumber("--city", found->degrees);
        o.latMinutes = ParseNumber("--city", found->minutes);
        o.latSeconds = ParseNumber("--city", found->seconds);
    }
    const double lat = o.latDegrees + o.latMinutes / 60 + o.latSeconds / 3600;
    if (lat < 0 || lat > 90)
        throw UsageError("latitude outside 0 to 90 degrees: " + args.Get("lat").value_or(""));
    if (auto s = args.Get("season")) {
        if (*s == "winter")
            o.season = Season::Winter;
        else if (*s == "equinox")
            o.season = Season::Equinox;
        else if (*s == "summer")
            o.season = Season::Summer;
        else
            throw UsageError("unknown season for --season: '" + *s + "' (winter, equinox or summer)");
    }
    return o;
}

const char* SeasonName(Season s) {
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

std::vector<OptionDef> TimeRangeOptionDefs() {
    return {
        {"start", true, "H", "first time, hours of true solar time (default 8.0)"},
        {"end", true, "H", "last time (default 16.0)"},
        {"interval", true, "H", "time step in hours, above 0 (default 1.0)"},
    };
}

TimeRange ReadTimeRange(const ParsedArgs& args) {
    TimeRange r;
    r.start = args.Number("start", r.start);
    r.end = args.Number("end", r.end);
    r.interval = args.Number("interval", r.interval);
    auto checkTime = [](const char* option, double t) {
        if (t < 8 || t > 16) {
            std::ostringstream os;
            os << "time outside 8 to 16 hours for " << option << ": " << t;
            throw UsageError(os.str());
        }
    };
    checkTime("--start", r.start);
    checkTime("--end", r.end);
    if (r.start > r.end) {
        std::ostringstream os;
        os << "first time after the last one: --start " << r.start << " --end " << r.end;
        throw UsageError(os.str());
    }
    if (r.interval <= 0) {
        std::ostringstream os;
        os << "interval must be above 0 for --interval: " << r.interval;
        throw UsageError(os.str());
    }
    return r;
}

}  // namespace umbrant::cli
