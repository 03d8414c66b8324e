// umbrant-cli sky end to end: a long wall whose sky factor is known in closed form, the drawn maps
// with their tables, the marks, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "cad/memory/memory_host.h"
#include "cli/cli_runner.h"

namespace umbrant {
namespace {

using Json = nlohmann::json;
using testing::CliRun;

// A wall 12 m high, 2 km to each side, along y = 10 m; point marks south of it.
class SkyCliTest : public testing::CliTest {
  protected:
    std::string drawing;
    static constexpr double kWallY = 10000, kWallH = 12000;
    void SetUp() override {
        CliTest::SetUp();
        auto doc = MemoryDocument::Create();
        doc->GetLayers()->AddLayer("BUILDING");
        doc->GetLayers()->AddLayer("MARKS");
        auto ms = doc->GetModelSpace();
        auto wall = ms->AddLine({-2000000, kWallY, 0}, {2000000, kWallY, 0});
        wall->SetThickness(kWallH);
        wall->SetLayer("BUILDING");
        for (double x : {0.0, 4000.0}) {
            ms->AddCircle({x, 0, 0}, 300)->SetLayer("MARKS");
            ms->AddText(x == 0 ? "P-1" : "P-2", {x + 400, 200, 0}, 300)->SetLayer("MARKS");
        }
        drawing = (dir / "wall.dxf").string();
        doc->SaveDxf(drawing);
    }
    // The sky factor in front of an endless wall rising h above the plane at distance d: (1 + cos b) / 2.
    static double Exact(double h, double d) { return (1 + std::cos(std::atan(h / d))) / 2 * 100; }
};

TEST_F(SkyCliTest, TheFiguresOfALongWallBracketItsClosedForm) {
    const CliRun r = Run("sky " + drawing +
                         " --select BUILDING --point 0,0,A --point 0,-15000,B --point 0,4000,C,3 --json");
    ASSERT_EQ(r.status, 0) << r.err;
    const Json j = Json::parse(r.out);
    const Json& points = j.at("results").at("points");
    ASSERT_EQ(points.size(), 3u);
    // Listed by y, as picks are.
    struct Expected {
        const char* name;
        double h, d;
    } expected[] = {
        {"B", kWallH, kWallY + 15000}, {"A", kWallH, kWallY}, {"C", kWallH - 3000, kWallY - 4000}};
    for (std::size_t k = 0; k < 3; ++k) {
        const Json& p = points[k];
        EXPECT_EQ(p.at("name"), expected[k].name);
        const double exact = Exact(expected[k].h, expected[k].d);
        EXPECT_NEAR(p.at("area").get<double>(), exact, 0.05) << expected[k].name;
        // Inscribed triangles leave no more sky than there is, circumscribed ones no less.
        EXPECT_LE(p.at("planned").get<double>(), exact + 2e-4) << expected[k].name;
        EXPECT_GE(p.at("conforming").get<double>(), exact - 2e-4) << expected[k].name;
        EXPECT_TRUE(p.at("traced").get<bool>());
    }
    EXPECT_EQ(points[2].at("plane_m"), 3.0);
    EXPECT_EQ(j.at("parameters").at("recompute_type"), "B");
    EXPECT_TRUE(j.at("entities").empty()) << "nothing is drawn without --draw";
}

TEST_F(SkyCliTest, DrawnMapsCarryTheirTrianglesAndCorners) {
    const std::string out = Path("maps.dxf");
    const CliRun r =
        Run("sky " + drawing +
            " --select BUILDING --marks MARKS --method planned --draw --tables --at 0,-80000 -o " + out +
            " --json");
    ASSERT_EQ(r.status, 0) << r.err;
    const Json j = Json::parse(r.out);
    const Json& points = j.at("results").at("points");
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].at("name"), "P-1");
    EXPECT_EQ(points[1].at("name"), "P-2");
    for (const Json& p : points) {
        const Json& map = p.at("map");
        const Json& triangles = p.at("triangles");
        ASSERT_FALSE(triangles.empty());
        double sum = 0;
        for (std::size_t k = 0; k < triangles.size(); ++k) {
            EXPECT_EQ(triangles[k].at("no"), static_cast<int>(k) + 1);
            // The table's area: round3(round5(base) * round5(height / 2)), paper mm.
            const double b = std::round(triangles[k].at("base").get<double>() * 1e5) / 1e5;
            const double h = std::round(triangles[k].at("height").get<double>() / 2 * 1e5) / 1e5;
            EXPECT_NEAR(triangles[k].at("area").get<double>(), std::round(b * h * 1e3) / 1e3, 1e-9);
            sum += triangles[k].at("area").get<double>();
        }
        EXPECT_NEAR(map.at("triangles_area").get<double>(), sum, 1e-6);
        const double c = map.at("circle_area"), w = map.at("projected_area");
        EXPECT_NEAR(map.at("factor").get<double>(), (c - w) / c * 100, 1e-9);
        EXPECT_EQ(map.at("factor"), p.at("planned"));  // the drawn map measures as the recompute does
        const Json& positions = p.at("positions");
        ASSERT_FALSE(positions.empty());
        for (std::size_t k = 1; k < positions.size(); ++k)
            EXPECT_LT(positions[k - 1].at("no").get<int>(), positions[k].at("no").get<int>());
        for (const Json& c : positions) EXPECT_NEAR(c.at("height_m").get<double>(), 12.0, 1e-9);
    }
    // The written drawing holds the maps, the triangle tables and the position tables.
    auto doc = MemoryDocument::Create();
    doc->LoadDxf(out);
    int hatch = 0, triangles = 0, texts = 0;
    auto ms = doc->GetModelSpace();
    for (int i = 0; i < ms->Count(); ++i) {
        const auto e = ms->Item(i);
        hatch += e->GetLayer() == "UMBRANT_THATCH";
        triangles += e->GetLayer() == "UMBRANT_TSANSYA";
        if (auto t = CadAs<CadText>(e))
            texts += t->GetTextString() == "建物位置確認表" || t->GetTextString() == "三斜面積合計";
    }
    EXPECT_GT(hatch, 0);
    EXPECT_GT(triangles, 0);
    EXPECT_EQ(texts, 4);
}

TEST_F(SkyCliTest, APointAboveEverythingHasNoFigures) {
    // Beside a point that sees the wall, a point above everything has no figures.
    const CliRun r =
        Run("sky " + drawing + " --select BUILDING --point 0,0,LOW,0 --point 0,0,HIGH,13 --json");
    ASSERT_EQ(r.status, 0) << r.err;
    const Json points = Json::parse(r.out).at("results").at("points");
    ASSERT_EQ(points.size(), 2u);
    EXPECT_TRUE(points[0].at("building_above_plane").get<bool>());
    EXPECT_TRUE(points[1].at("planned").is_null());
    EXPECT_TRUE(points[1].at("area").is_null());
    EXPECT_FALSE(points[1].at("building_above_plane").get<bool>());
    // When every point stands above everything (a plan without heights, a plane typed in
    // millimetres), the run is refused, naming the plane.
    for (const std::string plane : {"13", "4000"}) {
        const CliRun all =
            Run("sky " + drawing + " --select BUILDING --point 0,0 --plane " + plane + " --json");
        EXPECT_EQ(all.status, 2) << plane;
        EXPECT_NE(all.err.find("測定面（" + plane + ".000 m）より高い建物がありません"), std::string::npos)
            << all.err;
        EXPECT_TRUE(all.out.empty());
    }
}

// A point on the wall has no sky factor of its own: it is named, the others are measured, and the
// run says it did not measure every point. Two points at one place with different planes are each
// measured (the higher one sees more sky).
TEST_F(SkyCliTest, APointOnTheWallIsNamedAndPointsAtOnePlaceAreEachMeasured) {
    const CliRun r = Run("sky " + drawing +
                         " --select BUILDING --point 0,10000,ON --point 0,0,LOW,0 --point 0,0,HIGH,6 --json");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("point ON: 測定点が建物の壁面上にあります．"), std::string::npos) << r.err;
    const Json points = Json::parse(r.out).at("results").at("points");
    ASSERT_EQ(points.size(), 3u);
    for (const Json& p : points) {
        const std::string name = p.at("name");
        if (name == "ON") {
            EXPECT_TRUE(p.at("planned").is_null() && p.at("area").is_null());
            continue;
        }
        const double exact = Exact(name == "LOW" ? kWallH : kWallH - 6000, kWallY);
        EXPECT_NEAR(p.at("area").get<double>(), exact, 0.05) << name;
        EXPECT_LE(p.at("planned").get<double>(), exact + 2e-4) << name;
        EXPECT_GE(p.at("conforming").get<double>(), exact - 2e-4) << name;
    }
}

TEST_F(SkyCliTest, BadInputIsRefusedBeforeAnythingRuns) {
    struct Case {
        std::string args, says;
    } cases[] = {
        {"--point 0,0 --radius 0", "--radius"},
        {"--point 0,0 --scale x", "--scale"},
        {"--point 0,0 --method exact", "--method"},
        {"--point 0,0,A,high", "--point"},
        {"", "--point"},
        {"--point 0,0 --tables", "--tables needs --draw"},
        {"--select BUILDING --marks NOPE", "no layer"},
    };
    for (const Case& c : cases) {
        const CliRun r = Run("sky " + drawing + " " + c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    }
}

}  // namespace
}  // namespace umbrant
