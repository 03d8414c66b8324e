// umbrant-cli's command line: the help of every command, the refusals of bad options, the echo of
// the options in the JSON output, and the progress line on a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_runner.h"

namespace umbrant {
namespace {

namespace fs = std::filesystem;

using testing::CliRun;

const std::string kSample = std::string(UMBRANT_TEST_DATA) + "/../../examples/sample_site.dxf";

class CommandLineTest : public ::testing::Test {
  protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("umbrant_cmdline_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    CliRun Run(const std::string& args) { return testing::RunCli(args, dir); }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
};

// The entry of `option` in a help text: its line (the option's name first on it) and the lines
// that continue its description, up to the next option.
std::string HelpEntry(const std::string& help, const std::string& option) {
    std::vector<std::string> lines;
    for (std::size_t p = 0; p <= help.size();) {
        const std::size_t nl = std::min(help.find('\n', p), help.size());
        lines.push_back(help.substr(p, nl - p));
        p = nl + 1;
    }
    auto trimmed = [](const std::string& line) {
        const std::size_t first = line.find_first_not_of(' ');
        return first == std::string::npos ? std::string() : line.substr(first);
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string t = trimmed(lines[i]);
        if (t.rfind(option, 0) != 0) continue;
        if (t.size() > option.size() && t[option.size()] != ' ' && t[option.size()] != ',') continue;
        std::string entry = lines[i];
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            const std::string next = trimmed(lines[j]);
            if (next.empty() || next[0] == '-' || lines[j].rfind("  ", 0) != 0) break;
            entry += "\n" + lines[j];
        }
        return entry;
    }
    return "";
}

TEST(HelpEntry, FindsTheOptionAndItsContinuation) {
    const std::string help =
        "Options:\n  --lat DEG   latitude (not with --city)\n  --city NAME\n              a place\n"
        "  --cityscape X  other\n";
    EXPECT_EQ(HelpEntry(help, "--city"), "  --city NAME\n              a place");
    EXPECT_EQ(HelpEntry(help, "--lat"), "  --lat DEG   latitude (not with --city)");
    EXPECT_EQ(HelpEntry(help, "--plane"), "");
}

TEST_F(CommandLineTest, HelpOfEveryCommandShowsEachOptionWithItsDefault) {
    // The defaults of a first start of the window: latitude 36°00'00", winter, north up (90.0),
    // 8:00 to 16:00 every hour, a plane 4 m up, labels 300 units high; the preview turned 315
    // degrees and tilted 60 as after an acquisition.
    using Expected = std::vector<std::pair<std::string, std::string>>;
    const Expected solar = {{"--lat", "36:00:00"}, {"--city", "none"}, {"--season", "winter"},
                            {"--start", "8.0"},    {"--end", "16.0"},  {"--interval", "1.0"}};
    const Expected session = {{"--select", "all of model space"},
                              {"--at", "right of the drawing"},
                              {"-o", "none"},
                              {"--svg", "none"},
                              {"--window", "the whole drawing"},
                              {"--json", "off"}};
    auto join = [](Expected a, const Expected& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::pair<std::string, Expected> cases[] = {
        {"sun", join(solar, {{"--json", "off"}})},
        {"hourly", join(join(solar, {{"--north", "90.0"},
                                     {"--plane", "4.0"},
                                     {"--text-height", "300"},
                                     {"--with-azimuth", "off"},
                                     {"--layer", "UMBRANT_JIKOKU"}}),
                        session)},
        {"boundary", join({{"--select", "required"}}, Expected(session.begin() + 1, session.end()))},
        {"preview", join({{"--turn", "315"}, {"--tilt", "60"}, {"--ground", "off"}}, session)},
    };
    for (const auto& [command, options] : cases) {
        const CliRun r = Run(command + " --help");
        ASSERT_EQ(r.status, 0) << command << ": " << r.err;
        EXPECT_TRUE(r.err.empty()) << command << ": " << r.err;
        for (const auto& [option, value] : options) {
            const std::string entry = HelpEntry(r.out, option);
            ASSERT_FALSE(entry.empty()) << command << " " << option << " missing in\n" << r.out;
            EXPECT_NE(entry.find(value), std::string::npos) << command << ": " << entry;
            if (value != "required") {
                EXPECT_NE(entry.find("default"), std::string::npos) << entry;
            }
        }
    }
    // The exclusion of --lat and --city is told on both sides.
    const CliRun hourly = Run("hourly --help");
    EXPECT_NE(HelpEntry(hourly.out, "--lat").find("--city"), std::string::npos);
    EXPECT_NE(HelpEntry(hourly.out, "--city").find("--lat"), std::string::npos);
    // Help wins over a missing drawing.
    EXPECT_NE(hourly.out.find("DRAWING"), std::string::npos);
}

TEST_F(CommandLineTest, HelpListsTheCommands) {
    for (const char* args : {"--help", "-h", "help"}) {
        const CliRun r = Run(args);
        ASSERT_EQ(r.status, 0) << args;
        EXPECT_TRUE(r.err.empty()) << args;
        for (const char* command : {"sun", "hourly", "boundary", "preview"})
            EXPECT_FALSE(HelpEntry(r.out, command).empty()) << args << ": " << command << " in\n" << r.out;
    }
}

TEST_F(CommandLineTest, BadOptionsAreOneLineWithoutOutput) {
    struct Case {
        std::string args;
        std::vector<std::string> named;  // what the message must name
    };
    // Drawing commands get -o and --svg first, so that the files could be written.
    const std::string sample = kSample + " --select BUILDING";
    const Case cases[] = {
        {"sun --lat 35 --city 東京", {"--lat", "--city"}},
        {"hourly " + sample + " --lat 35:40 --city 東京", {"--lat", "--city"}},
        {"hourly " + sample + " --city 東京 --lat=35", {"--lat", "--city"}},
        {"preview " + sample + " --tilt 400", {"--tilt", "400"}},
        {"preview " + sample + " --turn -5", {"--turn", "-5"}},
        {"hourly " + sample + " --start 7", {"--start", "7"}},
        {"hourly " + sample + " --interval 1e-9", {"--interval", "1e-9", "one second"}},
        {"sun --interval 1e-17", {"--interval", "1e-17", "one second"}},
        {"hourly " + sample + " --end=16.25", {"--end", "16.25"}},
        {"hourly " + sample + " --start 15 --end 9", {"--start 15 --end 9"}},
        {"hourly " + sample + " --text-height 0", {"--text-height", "0"}},
        {"hourly " + sample + " --layer ''", {"--layer"}},
        {"hourly " + kSample + " --select 'A,,B'", {"--select", "A,,B"}},
        {"hourly " + sample + " --season=autumn", {"--season", "autumn"}},
        {"hourly " + sample + " --north east", {"--north", "east"}},
        {"hourly " + sample + " --lat 45:60", {"--lat", "45:60"}},
        {"hourly " + sample + " --plane", {"--plane"}},
        {"hourly " + sample + " second.dxf", {"second.dxf"}},
        {"boundary " + kSample + " --select SITE --turn 30", {"--turn"}},
        {"sun -o x.dxf", {"-o"}},
        {"", {"missing command", "hourly"}},
        {"shadows", {"shadows", "hourly"}},
        // A site plan without --select: every layer would be the building.
        {"hourly " + kSample, {"layers: ", "BUILDING (", "SITE (", "--select"}},
        {"equal-time " + kSample, {"layers: ", "BUILDING (", "--select"}},
        // A layer the drawing does not have: the layers it does have are listed.
        {"hourly " + kSample + " --select BUILDNG",
         {"nothing selected on layer BUILDNG", "BUILDING (", "SITE ("}},
        // Text files given as drawings.
        {"hourly " + Path("notes.txt") + " --select BUILDING", {"not a DXF file"}},
        {"hourly " + Path("one_line.txt") + " --select BUILDING", {"not a DXF file"}},
        {"hourly " + sample + " --units furlong", {"--units", "furlong"}},
        // Millimetres typed for metres: the plane stands above the whole building.
        {"points " + sample + " --point 0,-20000 --plane 4000", {"4000.000 m"}},
    };
    {
        std::ofstream(Path("notes.txt")) << "999\nsite notes, not a drawing\n";
        std::ofstream(Path("one_line.txt")) << "Site notes\n";
    }
    for (const auto& c : cases) {
        const bool drawing = c.args.rfind("sun", 0) != 0 && c.args.find(' ') != std::string::npos;
        std::string args = c.args;
        if (drawing) {
            const std::size_t word = args.find(' ');
            args.insert(word, " -o " + Path("out.dxf") + " --svg " + Path("out.svg"));
        }
        const CliRun r = Run(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_TRUE(r.out.empty()) << args;
        EXPECT_EQ(r.err.rfind("umbrant-cli: ", 0), 0u) << args << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
        EXPECT_EQ(r.err.back(), '\n') << args;
        for (const std::string& name : c.named)
            EXPECT_NE(r.err.find(name), std::string::npos) << args << ": " << r.err;
        EXPECT_FALSE(fs::exists(Path("out.dxf"))) << args;
        EXPECT_FALSE(fs::exists(Path("out.svg"))) << args;
    }
}

TEST_F(CommandLineTest, JsonEchoesTheOptionsAsTheyWereRead) {
    // Both spellings of a value, the last of a repeated option, and the defaults of the rest, in
    // the order of the hourly parameters.
    const CliRun r = Run("hourly " + kSample +
                         " --select BUILDING --season=summer --north 80 --start 9 --end=15.5 --interval 0.25"
                         " --plane 3 --plane=6 --text-height 450 --with-azimuth --layer L1 --json");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(
        r.out.find("\"latitude_dms\":[36.0,0.0,0.0],\"season\":\"summer\",\"north_deg\":80.0,\"start_h\":9.0,"
                   "\"end_h\":15.5,\"interval_h\":0.25,\"plane_m\":6.0,\"text_height\":450.0,"
                   "\"with_azimuth\":true,\"layer\":\"L1\",\"replace\":false,\"building_edges\":"),
        std::string::npos)
        << r.out.substr(0, 400);
    const CliRun p = Run("preview " + kSample + " --select BUILDING --at 0,0 --json");
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_NE(p.out.find("\"select\":[\"BUILDING\"],\"turn_deg\":315,\"tilt_deg\":60,\"ground\":false,"
                         "\"replace\":false,\"at\":[0.0,0.0]}"),
              std::string::npos)
        << p.out.substr(0, 300);
    // The sun table in the same envelope as the studies, its times echoed.
    const CliRun s = Run("sun --city 東京 --season equinox --start 12 --end 12 --json");
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.out.rfind("{\"command\":\"sun\",\"parameters\":{\"latitude_deg\":", 0), 0u) << s.out;
    EXPECT_NE(s.out.find(",\"season\":\"equinox\",\"start_h\":12.0,\"end_h\":12.0,\"interval_h\":1.0},"
                         "\"entities\":[],\"results\":{\"rows\":[{\"time_h\":12.0,"),
              std::string::npos)
        << s.out;
}

TEST_F(CommandLineTest, HelpReadsAsOneEntryAnOptionAndDependentsFollowWhatTheyNeed) {
    // Every entry of every command's help starts with its option's name and value: nothing of the
    // parser's own ("Excludes:", "Needs:") stands beside the name.
    for (const char* command :
         {"sun", "hourly", "boundary", "preview", "equal-time", "points", "wall", "sky"}) {
        const CliRun r = Run(std::string(command) + " --help");
        ASSERT_EQ(r.status, 0) << command;
        EXPECT_EQ(r.out.find("Excludes:"), std::string::npos) << command << "\n" << r.out;
        EXPECT_EQ(r.out.find("Needs:"), std::string::npos) << command << "\n" << r.out;
    }
    const CliRun equalTime = Run("equal-time --help");
    const std::string noSmooth = HelpEntry(equalTime.out, "--no-smooth");
    EXPECT_EQ(noSmooth.find('\n'), std::string::npos) << noSmooth;  // one line
    EXPECT_NE(noSmooth.find("unsmoothed"), std::string::npos) << noSmooth;
    EXPECT_NE(noSmooth.find("not with --smooth"), std::string::npos) << noSmooth;
    // --tables works with --draw only, so it comes after it.
    const CliRun sky = Run("sky --help");
    ASSERT_NE(sky.out.find("\n  --draw"), std::string::npos) << sky.out;
    EXPECT_LT(sky.out.find("\n  --draw"), sky.out.find("\n  --tables"));
    // The places --city takes are listed by a command of their own, which --city names.
    EXPECT_NE(HelpEntry(sky.out, "--city").find("umbrant-cli cities"), std::string::npos);
}

TEST_F(CommandLineTest, VersionAndCities) {
    const CliRun version = Run("--version");
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, std::string("umbrant-cli ") + UMBRANT_TEST_VERSION + "\n");

    const CliRun cities = Run("cities");
    ASSERT_EQ(cities.status, 0) << cities.err;
    // The list of 47 prefectural capitals and the reference latitude 36°, each on a line with its
    // latitude as the latitude box offers it and in decimal degrees.
    std::size_t lines = 0;
    for (char c : cities.out) lines += c == '\n' ? 1 : 0;
    EXPECT_EQ(lines, 2u + 48u) << cities.out;  // a header and its rule, then the places
    for (const char* line :
         {"東京    35°40′00″  35.6667", "北海道  43°04′00″  43.0667", "沖縄    26°12′00″  26.2000"})
        EXPECT_NE(cities.out.find(line), std::string::npos) << line << " in\n" << cities.out;
    // Every place listed is one --city takes.
    const CliRun naha = Run("sun --city 沖縄 --start 12 --end 12 --json");
    EXPECT_EQ(naha.status, 0) << naha.err;

    // Asking --city for the list points to the command, in one line.
    const CliRun list = Run("sun --city list");
    EXPECT_EQ(list.status, 2);
    EXPECT_TRUE(list.out.empty());
    EXPECT_NE(list.err.find("--city: 'umbrant-cli cities' lists the places"), std::string::npos) << list.err;
    EXPECT_EQ(std::count(list.err.begin(), list.err.end(), '\n'), 1) << list.err;
}

TEST_F(CommandLineTest, AMistypedOptionIsAnsweredWithTheNearestOfTheCommand) {
    struct Case {
        std::string args;
        std::string said;  // the suggestion, or what the refusal says without one
    };
    const Case cases[] = {
        {"points " + kSample + " --plain 3", "unknown option --plain; did you mean --plane?"},
        {"hourly " + kSample + " --intervall=0.5", "unknown option --intervall; did you mean --interval?"},
        {"sky " + kSample + " --tabels", "unknown option --tabels; did you mean --tables?"},
        {"sun --seasn summer", "unknown option --seasn; did you mean --season?"},
        // An option of another command is none of this one, and nothing of this one is near: no guess.
        {"sun --plane 4", "unknown option --plane (see umbrant-cli sun --help)"},
        {"hourly " + kSample + " --completely-different", "unknown option --completely-different (see"},
    };
    for (const Case& c : cases) {
        const CliRun r = Run(c.args + " -o " + Path("out.dxf"));
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(Path("out.dxf"))) << c.args;
    }
}

TEST_F(CommandLineTest, ProgressShowsOnATerminalOnly) {
    const std::string args = "hourly " + kSample + " --select BUILDING --json";
    const CliRun plain = Run(args);
    const CliRun tty = testing::RunCliOnTerminal(args, dir);
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(tty.status, 0) << tty.err;
    EXPECT_EQ(plain.err, "");       // stderr is a file: nothing but errors go there
    EXPECT_EQ(tty.out, plain.out);  // the display leaves stdout alone
    // 8:00 to 16:00 every hour is 9 steps, each named by its time while it is worked out: after
    // the first 100 / 9 = 11 % are done, at the end 100 %.
    EXPECT_NE(tty.err.find("\r hourly 時刻：09:00  11%"), std::string::npos) << tty.err;
    EXPECT_NE(tty.err.find("\r hourly 時刻：13:00  55%"), std::string::npos) << tty.err;
    EXPECT_NE(tty.err.find("\r hourly 時刻：16:00 100%"), std::string::npos) << tty.err;
    // Drawn in place, never scrolling, and wiped when the run ends: " hourly " and "16:00 100%"
    // take a column a character, "時刻：" two (wide characters), 8 + 6 + 10 columns.
    EXPECT_EQ(tty.err.find('\n'), std::string::npos) << tty.err;
    const std::string wipe = "\r" + std::string(24, ' ') + "\r";
    ASSERT_GE(tty.err.size(), wipe.size());
    EXPECT_EQ(tty.err.substr(tty.err.size() - wipe.size()), wipe);
    // A command without a long run draws nothing.
    const CliRun sun = testing::RunCliOnTerminal("sun --json", dir);
    EXPECT_EQ(sun.status, 0);
    EXPECT_EQ(sun.err, "");
}

}  // namespace
}  // namespace umbrant
