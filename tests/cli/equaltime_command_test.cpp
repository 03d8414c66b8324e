// umbrant-cli equal-time end to end on the sample drawing: the JSON levels, their agreement with
// the shadow times at points, smoothing, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/cli_runner.h"

namespace umbrant {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing::CliRun;

const std::string kSample = std::string(UMBRANT_TEST_DATA) + "/../../examples/sample_site.dxf";

class EqualTimeCliTest : public testing::CliTest {};

bool Inside(double x, double y, const Json& ring) {
    bool inside = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const double xi = ring[i][0], yi = ring[i][1], xj = ring[j][0], yj = ring[j][1];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

double DistanceToRing(double x, double y, const Json& ring) {
    double best = HUGE_VAL;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const double ax = ring[j][0], ay = ring[j][1], bx = ring[i][0], by = ring[i][1];
        const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
        const double t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0;
        best = std::min(best, std::hypot(x - ax - t * dx, y - ay - t * dy));
    }
    return best;
}

TEST_F(EqualTimeCliTest, LevelLinesAgreeWithTheShadowTimesAtPoints) {
    const CliRun lines =
        Run("equal-time " + kSample + " --select BUILDING --eval 60 --levels 2.5,4 --no-smooth --json");
    ASSERT_EQ(lines.status, 0) << lines.err;
    const Json j = Json::parse(lines.out);
    const Json& results = j.at("results");
    const double cell = results.at("mesh_size");
    ASSERT_GT(cell, 0);
    const Json& levels = results.at("levels");
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0].at("hours"), 2.5);
    EXPECT_EQ(levels[1].at("hours"), 4.0);
    EXPECT_EQ(j.at("parameters").at("checked_levels"), Json::parse("[2.5, 4.0]"));

    // A grid of points north of the building: each point's shadow time, from the exact test.
    std::string args = "points " + kSample + " --select BUILDING --eval 60 --plane 4 --json";
    std::vector<std::pair<double, double>> grid;
    for (double x = -10000; x <= 50000; x += 2500)
        for (double y = 20000; y <= 70000; y += 2500) {
            grid.emplace_back(x, y);
            args += " --point " + std::to_string(x) + "," + std::to_string(y);
        }
    const CliRun times = Run(args);
    ASSERT_EQ(times.status, 0) << times.err;
    const Json rows = Json::parse(times.out).at("results").at("rows");
    ASSERT_EQ(rows.size(), grid.size());
    int compared = 0;
    for (const Json& level : levels) {
        const double hours = level.at("hours");
        for (const Json& row : rows) {
            const double x = row.at("x"), y = row.at("y");
            bool inside = false;
            double distance = HUGE_VAL;
            for (const Json& ring : level.at("contours")) {
                inside = inside || Inside(x, y, ring);
                distance = std::min(distance, DistanceToRing(x, y, ring));
            }
            if (distance < 2 * cell) continue;  // within the mesh's reach of the line
            const double shaded = row.at("total_seconds");
            EXPECT_EQ(inside, shaded >= hours * 3600 - 60)
                << x << "," << y << " " << hours << " h: " << shaded << " s";
            ++compared;
        }
    }
    EXPECT_GT(compared, 400);
}

TEST_F(EqualTimeCliTest, SmoothingBridgesTheCellSteps) {
    const CliRun plain =
        Run("equal-time " + kSample + " --select BUILDING --eval 60 --levels 3 --no-smooth --json");
    const CliRun smooth =
        Run("equal-time " + kSample + " --select BUILDING --eval 60 --levels 3 --smooth 6 --json");
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(smooth.status, 0) << smooth.err;
    auto vertices = [](const CliRun& r) {
        const Json j = Json::parse(r.out);
        std::size_t n = 0;
        for (const Json& ring : j.at("results").at("levels")[0].at("contours")) n += ring.size();
        return n;
    };
    EXPECT_LT(vertices(smooth) * 3, vertices(plain));
}

TEST_F(EqualTimeCliTest, BadOptionsAreRefused) {
    const std::pair<std::string, std::string> cases[] = {
        {"--levels 1.2", "--levels"},     {"--levels 8.5", "--levels"},
        {"--levels 2,x", "--levels"},     {"--eval 20", "--eval"},
        {"--smooth 1", "--smooth"},       {"--smooth 4 --no-smooth", "excludes"},
        {"--start 12 --end 10", "start"}, {"--start 12 --end 12", "start"},
    };
    for (const auto& [options, says] : cases) {
        const CliRun r = Run("equal-time " + kSample + " --select BUILDING " + options);
        EXPECT_EQ(r.status, 2) << options;
        EXPECT_NE(r.err.find(says), std::string::npos) << options << ": " << r.err;
    }
}

}  // namespace
}  // namespace umbrant
