// umbrant-cli equal-time end to end on the sample drawing and a courtyard building: the JSON levels,
// their agreement with the shadow times at points, the court as a hole, smoothing, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "cad/memory/memory_host.h"
#include "cli/cli_runner.h"
#include "solar/solar_context.h"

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
    EXPECT_EQ(levels[0].at("level_h"), 2.5);
    EXPECT_EQ(levels[1].at("level_h"), 4.0);
    EXPECT_EQ(j.at("parameters").at("checked_levels_h"), Json::parse("[2.5, 4.0]"));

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
        const double hours = level.at("level_h");
        for (const Json& row : rows) {
            const double x = row.at("x"), y = row.at("y");
            bool inside = false;
            double distance = HUGE_VAL;
            for (const Json& ring : level.at("contours")) {
                inside = inside || Inside(x, y, ring);
                distance = std::min(distance, DistanceToRing(x, y, ring));
            }
            if (distance < 2 * cell) continue;  // within the mesh's reach of the line
            const double shaded = row.at("total_s");
            EXPECT_EQ(inside, shaded >= hours * 3600 - 60)
                << x << "," << y << " " << hours << " h: " << shaded << " s";
            ++compared;
        }
    }
    EXPECT_GT(compared, 400);
}

// A courtyard building: the walls of a 30 x 26 m ring, 20 m high, round an 18 x 14 m court.
class CourtyardCliTest : public testing::CliTest {
  protected:
    static constexpr double kOuterX = 30000, kOuterY = 26000, kCourt0 = 6000, kCourtX1 = 24000,
                            kCourtY1 = 20000, kHeight = 20000;
    std::string drawing;
    void SetUp() override {
        CliTest::SetUp();
        auto doc = MemoryDocument::Create();
        doc->GetLayers()->AddLayer("BUILDING");
        auto ms = doc->GetModelSpace();
        for (const std::vector<double>& xy :
             {std::vector<double>{0, 0, kOuterX, 0, kOuterX, kOuterY, 0, kOuterY},
              std::vector<double>{kCourt0, kCourt0, kCourtX1, kCourt0, kCourtX1, kCourtY1, kCourt0,
                                  kCourtY1}}) {
            auto ring = ms->AddLightWeightPolyline(xy);
            ring->SetClosed(true);
            ring->SetThickness(kHeight);
            ring->SetLayer("BUILDING");
        }
        drawing = Path("court.dxf");
        doc->SaveDxf(drawing);
    }
    // The sampled instants at which the point on the plane lies in the building's shadow, by a direct
    // test: the ray from the point toward the sun rises 1 / R per unit of plan distance and is stopped
    // by a wall it meets below the walls' top. The ring's own floor, between its outer walls and the
    // court's, lies in the building: shaded at every instant.
    static int ShadedInstants(double x, double y, double planeMm, const SolarContext& ctx) {
        const bool inRing = x > 0 && x < kOuterX && y > 0 && y < kOuterY;
        const bool inCourt = x > kCourt0 && x < kCourtX1 && y > kCourt0 && y < kCourtY1;
        if (inRing && !inCourt) return 479;
        const double walls[8][4] = {{0, 0, kOuterX, 0},
                                    {kOuterX, 0, kOuterX, kOuterY},
                                    {kOuterX, kOuterY, 0, kOuterY},
                                    {0, kOuterY, 0, 0},
                                    {kCourt0, kCourt0, kCourtX1, kCourt0},
                                    {kCourtX1, kCourt0, kCourtX1, kCourtY1},
                                    {kCourtX1, kCourtY1, kCourt0, kCourtY1},
                                    {kCourt0, kCourtY1, kCourt0, kCourt0}};
        int shaded = 0;
        for (int k = 1; k <= 479; ++k) {  // 8:01 to 15:59, every minute
            double A = 0, R = 1;
            ctx.SunPosition(8.0 + k / 60.0, A, R);
            const double theta = ctx.ShadowDirection(A);
            const double ux = -std::cos(theta), uy = -std::sin(theta);  // toward the sun
            const double reach = (kHeight - planeMm) * R;  // farthest plan distance a wall stops the ray
            bool hit = false;
            for (const auto& w : walls) {
                // x + s u = a + v (b - a): solve for s >= 0 and v in [0, 1].
                const double ex = w[2] - w[0], ey = w[3] - w[1];
                const double det = ux * -ey - uy * -ex;
                if (std::fabs(det) < 1e-12) continue;  // parallel: the ray runs along no wall here
                const double dx = w[0] - x, dy = w[1] - y;
                const double s = (dx * -ey - dy * -ex) / det;
                const double v = (ux * dy - uy * dx) / det;
                if (s >= 0 && s <= reach && v >= 0 && v <= 1) hit = true;
            }
            shaded += hit ? 1 : 0;
        }
        return shaded;
    }
};

// The area a closed line encloses, whichever way it runs.
double Area(const Json& ring) {
    double twice = 0;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
        twice += ring[j][0].get<double>() * ring[i][1].get<double>() -
                 ring[i][0].get<double>() * ring[j][1].get<double>();
    return std::fabs(twice) / 2;
}

// Inside an odd number of a level's lines: the ground the level encloses, holes and islands in
// holes included.
bool InsideLevel(double x, double y, const Json& level) {
    bool inside = false;
    for (const Json& ring : level.at("contours"))
        if (Inside(x, y, ring)) inside = !inside;
    return inside;
}

TEST_F(CourtyardCliTest, TheCourtIsAHoleOfTheLevelsItDoesNotReach) {
    const CliRun r =
        Run("equal-time " + drawing +
            " --select BUILDING --season summer --plane 1.5 --eval 60 --levels 2,5,8 --no-smooth --json");
    ASSERT_EQ(r.status, 0) << r.err;
    const Json results = Json::parse(r.out).at("results");
    const double cell = results.at("mesh_size");
    const SolarContext ctx(Season::Summer, LatitudeDms{}, 90.0);
    const double courtX = (kCourt0 + kCourtX1) / 2, courtY = (kCourt0 + kCourtY1) / 2;
    // The court's centre lies in the shadow of the walls round it for more than 2 and less than 5
    // hours: inside the 2-hour ground, and in a hole of the 5- and 8-hour ground, which the walls'
    // lines (shaded all day) go round.
    const int court = ShadedInstants(courtX, courtY, 1500, ctx);
    EXPECT_GT(court, 2 * 60);
    EXPECT_LT(court, 5 * 60);
    int compared = 0;
    for (const Json& level : results.at("levels")) {
        const double hours = level.at("level_h");
        const int threshold = level.at("threshold");
        EXPECT_EQ(InsideLevel(courtX, courtY, level), court >= threshold) << hours << " h";
        // A grid over the block and around it, off the walls' lines.
        for (double x = -5300; x <= 35000; x += 1500)
            for (double y = -5300; y <= 31000; y += 1500) {
                double distance = HUGE_VAL;
                for (const Json& ring : level.at("contours"))
                    distance = std::min(distance, DistanceToRing(x, y, ring));
                if (distance < 2 * cell) continue;  // within the mesh's reach of a line
                const int shaded = ShadedInstants(x, y, 1500, ctx);
                EXPECT_EQ(InsideLevel(x, y, level), shaded >= threshold)
                    << x << "," << y << " " << hours << " h: " << shaded << " instants";
                ++compared;
            }
    }
    EXPECT_GT(compared, 1000);
}

TEST_F(CourtyardCliTest, HoleLinesAreNamedInTheJsonAndGoUnlabelled) {
    const CliRun r =
        Run("equal-time " + drawing + " --select BUILDING --season summer --plane 1.5 --levels 8 --json");
    ASSERT_EQ(r.status, 0) << r.err;
    const Json j = Json::parse(r.out);
    const Json& level = j.at("results").at("levels").at(0);
    const Json& lines = level.at("contours");
    ASSERT_TRUE(level.contains("holes"));
    std::vector<bool> hole(lines.size(), false);
    for (const Json& i : level.at("holes")) hole.at(i.get<std::size_t>()) = true;
    // The innermost line round the court's centre goes round a hole, the court; the outermost line,
    // round the whole block, is the region's outer line.
    const double courtX = (kCourt0 + kCourtX1) / 2, courtY = (kCourt0 + kCourtY1) / 2;
    std::size_t innermost = lines.size(), outermost = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!Inside(courtX, courtY, lines[i])) continue;
        if (innermost == lines.size() || Area(lines[i]) < Area(lines[innermost])) innermost = i;
        if (outermost == lines.size() || Area(lines[i]) > Area(lines[outermost])) outermost = i;
    }
    ASSERT_LT(innermost, lines.size());
    EXPECT_TRUE(hole[innermost]);
    EXPECT_FALSE(hole[outermost]);
    // One label for each outer line; the holes have none.
    std::size_t outer = 0, labels = 0, polylines = 0;
    for (bool h : hole) outer += h ? 0 : 1;
    for (const Json& e : j.at("entities")) {
        if (e.at("type") == "AcDbText" && e.at("text") == "8.0Hr") ++labels;
        if (e.at("type") == "AcDbPolyline") ++polylines;
    }
    EXPECT_EQ(labels, outer);
    EXPECT_EQ(polylines, lines.size());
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
