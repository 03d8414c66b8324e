// umbrant-cli wall end to end: a box building south of a 40 m wall line.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "cad/memory/memory_host.h"
#include "cli/cli_runner.h"

namespace umbrant {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing::CliRun;

// Drives the wall subcommand on a drawing that the fixture builds in memory and saves as DXF, then
// checks the JSON, the messages and the exit status. The box covers x 0 to 20000 and y 0 to 10000
// and is 25000 thick; the wall line lies at y 25000, 15000 north of it. SetUp writes the file
// before each test, and the tests hand its path to Run with the building's layer as the selection.
class WallCliTest : public testing::CliTest {
  protected:
    std::string drawing;
    void SetUp() override {
        CliTest::SetUp();
        auto doc = MemoryDocument::Create();
        doc->GetLayers()->AddLayer("BUILDING");
        doc->GetLayers()->AddLayer("WALL");
        auto ms = doc->GetModelSpace();
        auto building = ms->AddLightWeightPolyline({0, 0, 20000, 0, 20000, 10000, 0, 10000});
        building->SetClosed(true);
        building->SetThickness(25000);
        building->SetLayer("BUILDING");
        // Drawn east to west: the command turns it to run west to east, as seen from the building.
        ms->AddLine({30000, 25000, 0}, {-10000, 25000, 0})->SetLayer("WALL");
        drawing = (dir / "wall.dxf").string();
        doc->SaveDxf(drawing);
    }
};

TEST_F(WallCliTest, WallFrameResults) {
    // The pick at y 25500 misses the line by 500 and still finds it; the refusal test picks 15000
    // away.
    const CliRun r = Run("wall " + drawing + " --select BUILDING --wall 5000,25500 --eval 60 --json");
    ASSERT_EQ(r.status, 0) << r.err;
    const Json j = Json::parse(r.out);
    const Json& res = j.at("results");
    EXPECT_EQ(res.at("length"), 40000.0);
    EXPECT_EQ(res.at("height"), 20000.0);
    // The west end comes first although the line was drawn from x 30000 to -10000.
    EXPECT_EQ(res.at("wall").at("start"), Json::array({-10000.0, 25000.0}));
    ASSERT_EQ(res.at("times").size(), 9u);
    int runs = 0;
    for (const Json& t : res.at("times"))
        for (const Json& run : t.at("runs"))
            for (const Json& p : run) {
                // Points are in the wall's own frame: distance along it from its start, then
                // height.
                EXPECT_GE(p[0].get<double>(), 0);
                EXPECT_LE(p[0].get<double>(), 40000);
                EXPECT_GE(p[1].get<double>(), 0);
                EXPECT_LE(p[1].get<double>(), 20000);
                ++runs;
            }
    // Without this count the range checks would also pass on a result with no points.
    EXPECT_GT(runs, 0);
    // At noon the box (20 m wide, x = 10 to 30 m in the wall's frame) shades the wall behind it.
    const Json& noon = res.at("times")[4];
    EXPECT_EQ(noon.at("label"), "12:00");
    double xmin = 1e9, xmax = -1e9;
    for (const Json& run : noon.at("runs"))
        for (const Json& p : run) {
            xmin = std::min(xmin, p[0].get<double>());
            xmax = std::max(xmax, p[0].get<double>());
        }
    // The box begins at x 0 and the wall at -10000, so the noon shadow spans about 10000 to 30000;
    // the limits leave 5000 on either side.
    EXPECT_GT(xmin, 5000);
    EXPECT_LT(xmax, 35000);
    // Levels run downwards, from 8 hours at index 0 to 1 hour at index 7.
    const Json& levels = res.at("levels");
    ASSERT_EQ(levels.size(), 8u);
    EXPECT_EQ(levels[0].at("level_h"), 8.0);
    EXPECT_TRUE(levels[0].at("runs").empty());   // 480 counts from 479 instants: never
    EXPECT_FALSE(levels[7].at("runs").empty());  // 1 hour
    EXPECT_EQ(res.at("placed"), "exploded");
}

TEST_F(WallCliTest, BadPicksAndPlacementsAreRefused) {
    const std::pair<std::string, std::string> cases[] = {
        {"--wall 5000,40000", "no line within"},
        {"--wall 5000,25000 --on-wall --at 0,0", "exclude"},
        {"", "--wall"},
        {"--wall 5000", "bad point"},
    };
    for (const auto& [options, says] : cases) {
        const CliRun r = Run("wall " + drawing + " --select BUILDING " + options);
        EXPECT_EQ(r.status, 2) << options;
        EXPECT_NE(r.err.find(says), std::string::npos) << options << ": " << r.err;
    }
}

TEST_F(WallCliTest, KeptAsABlockPlacedWhereAsked) {
    const CliRun r = Run("wall " + drawing +
                         " --select BUILDING --wall 5000,25000 --eval 60 --keep-block --at 90000,0 --json");
    ASSERT_EQ(r.status, 0) << r.err;
    const Json j = Json::parse(r.out);
    EXPECT_EQ(j.at("results").at("placed"), "block reference");
    int references = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const Json& e : j.at("entities")) references += e.at("type") == "AcDbBlockReference";
    EXPECT_EQ(references, 1);
}

}  // namespace
}  // namespace umbrant
