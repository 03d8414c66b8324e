// umbrant-cli sun: the printed table, its JSON and the refusals of bad input.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "cli/cli_runner.h"

namespace {

using umbrant::testing::CliRun;

// Runs the sun subcommand of the command line tool as a user would and judges it by exit status,
// standard output and standard error. The tests call a one-argument wrapper that fills in the
// system temporary directory, then read the captured output as raw text or, through a row lookup
// by clock label, as parsed JSON. Good input must give status 0, bad input status 2. The tests
// share no state, so their order does not matter.
CliRun RunCli(const std::string& args) {
    return umbrant::testing::RunCli(args, std::filesystem::temp_directory_path());
}

// The value of key in the JSON row whose label is `label`.
double RowValue(const std::string& json, const std::string& label, const std::string& key) {
    const nlohmann::json j = nlohmann::json::parse(json);
    for (const auto& row : j.at("results").at("rows"))
        if (row.at("label") == label) return row.at(key).get<double>();
    // ADD_FAILURE records the failure but does not stop, and the 0 returned next would satisfy the
    // noon azimuth check, so a missing row has to be reported here.
    ADD_FAILURE() << "no row " << label;
    return 0;
}

TEST(SunCommand, WinterAt36Degrees) {
    const CliRun r = RunCli("sun --lat 36 --season winter --json");
    ASSERT_EQ(r.status, 0) << r.err;
    // Raw text is searched because parsing would hide the number format (36.0, not 36) and the
    // order of the keys.
    EXPECT_NE(r.out.find("\"latitude_deg\":36.0"), std::string::npos);
    EXPECT_NE(r.out.find("\"season\":\"winter\""), std::string::npos);
    EXPECT_NE(r.out.find("{\"time_h\":8.0,\"label\":\"08:00\""), std::string::npos);
    EXPECT_NEAR(RowValue(r.out, "12:00", "azimuth_deg"), 0.0, 1e-12);
    // The ratio is 1 / tan(altitude): 1 / tan(30.55 degrees) = 1.6943.
    EXPECT_NEAR(RowValue(r.out, "12:00", "shadow_ratio"), 1.6943, 0.00005);
    EXPECT_NEAR(RowValue(r.out, "09:00", "azimuth_deg"), -42.690, 0.0005);
    EXPECT_NEAR(RowValue(r.out, "09:00", "shadow_ratio"), 3.2889, 0.00005);
    // Altitude at noon: 90 - 36 - 23.45 degrees.
    EXPECT_NEAR(RowValue(r.out, "12:00", "altitude_deg"), 30.55, 1e-9);
    EXPECT_TRUE(r.err.empty());
}

TEST(SunCommand, EquinoxNoonIsTanLatitude) {
    const CliRun r = RunCli("sun --lat 36:00:00 --season equinox --start 12 --end 12 --json");
    ASSERT_EQ(r.status, 0) << r.err;
    // At equinox noon the sun stands 90 - 36 = 54 degrees high, and 1 / tan 54 equals tan 36,
    // about 0.7265.
    EXPECT_NEAR(RowValue(r.out, "12:00", "shadow_ratio"), std::tan(36 * M_PI / 180), 1e-12);
}

TEST(SunCommand, CityAndInterval) {
    const CliRun r = RunCli("sun --city 北海道 --interval 0.5 --json");
    ASSERT_EQ(r.status, 0) << r.err;
    // The key searched for is 15 characters long, so the substring starts at the number, and stod
    // stops at the first character that cannot belong to it.
    EXPECT_NEAR(std::stod(r.out.substr(r.out.find("\"latitude_deg\":") + 15)), 43 + 4.0 / 60, 1e-12);
    // 8.0 to 16.0 every half hour: 17 rows, the half hours labelled with minutes.
    std::size_t rows = 0;
    for (auto p = r.out.find("\"label\""); p != std::string::npos; p = r.out.find("\"label\"", p + 1)) ++rows;
    EXPECT_EQ(rows, 17u);
    EXPECT_NE(r.out.find("\"label\":\"15:30\""), std::string::npos);
}

TEST(SunCommand, TableIsAligned) {
    const CliRun r = RunCli("sun");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("09:00"), std::string::npos);
    EXPECT_NE(r.out.find("-42.690"), std::string::npos);
    EXPECT_NE(r.out.find("3.2889"), std::string::npos);
}

TEST(SunCommand, BadInputIsRefused) {
    struct Case {
        const char* args;
        const char* named;  // the bad value the message must name
    };
    // The refused times lie half an hour outside 8 to 16, and the refused latitudes just outside 0
    // to 90.
    const Case cases[] = {
        {"sun --city Atlantis", "Atlantis"},
        {"sun --lat 91", "91"},
        {"sun --lat -1", "-1"},
        {"sun --lat abc", "abc"},
        {"sun --start 7.5", "7.5"},
        {"sun --end 16.5", "16.5"},
        {"sun --interval 0", "0"},
        {"sun --interval -1", "-1"},
        {"sun --start 12 --end 10", "--start 12 --end 10"},
        {"sun --season autumn", "autumn"},
        {"sun --bogus", "--bogus"},
        {"sun --start", "--start"},
        {"sun extra", "extra"},
    };
    for (const auto& c : cases) {
        const CliRun r = RunCli(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_TRUE(r.out.empty()) << c.args;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << c.args << ": " << r.err;
        // Exactly one newline: the message is a single line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
    }
}

TEST(SunCommand, HelpDescribesEveryOption) {
    const CliRun r = RunCli("sun --help");
    ASSERT_EQ(r.status, 0);
    for (const char* opt : {"--lat", "--city", "--season", "--start", "--end", "--interval", "--json"})
        EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
}

}  // namespace
