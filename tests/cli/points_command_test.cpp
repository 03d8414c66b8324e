// umbrant-cli points end to end on the sample drawing: the JSON rows, the table block, the marks,
// and the refusals.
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

const std::string kSample = std::string(UMBRANT_TEST_DATA) + "/../../examples/sample_site.dxf";

class PointsCliTest : public testing::CliTest {};

// Just north of the 21 m wing (north face at y = 28 m) the ground is in shadow all winter's day;
// just south of the low wing (south face at y = 5 m) it never is.
TEST_F(PointsCliTest, RowsOfPointsShadedAllDayAndNever) {
    const CliRun r = Run("points " + kSample +
                         " --select BUILDING --eval 60 --point 9000,28001,北 --point 9000,4999 --json");
    ASSERT_EQ(r.status, 0) << r.err;
    const Json j = Json::parse(r.out);
    const Json& rows = j.at("results").at("rows");
    ASSERT_EQ(rows.size(), 2u);
    // Listed by y (the points spread more in y than in x): the southern one first, named as picks
    // are, by its place among the points given.
    EXPECT_EQ(rows[0].at("name"), "2");
    EXPECT_EQ(rows[0].at("total_text"), "00:00'00\"");
    EXPECT_EQ(rows[0].at("total_s"), 0.0);
    EXPECT_TRUE(rows[0].at("intervals").empty());
    const Json& north = rows[1];
    EXPECT_EQ(north.at("name"), "北");
    EXPECT_EQ(north.at("x"), 9000.0);
    EXPECT_EQ(north.at("y"), 28001.0);
    EXPECT_EQ(north.at("total_text"), "08:00'00\"");
    EXPECT_EQ(north.at("total_s"), 28800.0);
    ASSERT_EQ(north.at("intervals").size(), 1u);
    const Json& in = north.at("intervals")[0];
    EXPECT_EQ(in.at("in_text"), "08:00'00\"");
    EXPECT_EQ(in.at("out_text"), "16:00'00\"");
    EXPECT_EQ(in.at("in_h"), 8.0);
    EXPECT_EQ(in.at("out_h"), 16.0);
    EXPECT_EQ(j.at("parameters").at("plane_m"), 0.0);
    EXPECT_EQ(j.at("results").at("instants"), 480);
    EXPECT_TRUE(j.at("entities").empty()) << "nothing is drawn without -o or --svg";
}

TEST_F(PointsCliTest, MarksAndTheTableBlock) {
    const CliRun r = Run("points " + kSample +
                         " --select BUILDING --marks MARKS --plane 4 --eval 10 --at 60000,40000 -o " +
                         Path("out.dxf") + " --json");
    ASSERT_EQ(r.status, 0) << r.err;
    const Json j = Json::parse(r.out);
    const Json& rows = j.at("results").at("rows");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("x"), 10000.0);
    EXPECT_EQ(rows[1].at("x"), 25000.0);
    EXPECT_EQ(j.at("results").at("placed"), "exploded");
    std::vector<std::string> texts;
    for (const Json& e : j.at("entities"))
        if (e.at("type") == "AcDbText") texts.push_back(e.at("text"));
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts.back(), "測定面の高さ= 4 メートル /評価時間= 10 秒");
    EXPECT_EQ(
        texts[0].rfind(
            rows[0].at("name").get<std::string>() + " " + rows[0].at("total_text").get<std::string>(), 0),
        0u);
    EXPECT_TRUE(fs::exists(Path("out.dxf")));
}

TEST_F(PointsCliTest, Refusals) {
    auto doc = MemoryDocument::Create();
    doc->GetModelSpace()->AddText("note", {0, 0, 0}, 100);
    doc->SaveDxf(Path("text_only.dxf"));
    struct Case {
        std::string args;
        std::string named;
    };
    const Case cases[] = {
        {"points " + kSample + " --select BUILDING", "--point"},
        {"points " + kSample + " --select BUILDING --point 1,2 --marks MARKS", "--marks"},
        {"points " + kSample + " --select BUILDING --point 1,x", "1,x"},
        {"points " + kSample + " --select BUILDING --marks NO_SUCH_LAYER", "NO_SUCH_LAYER"},
        {"points " + kSample + " --select BUILDING --marks SITE", "no circles"},
        {"points " + Path("text_only.dxf") + " --point 1,2", "no building edges"},
        {"points " + kSample + " --select BUILDING --point 1,2 --eval 20", "20"},
    };
    for (const Case& c : cases) {
        const CliRun r = Run(c.args + " -o " + Path("out.dxf"));
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << c.args << ": " << r.err;
        EXPECT_FALSE(fs::exists(Path("out.dxf"))) << c.args;
    }
}

}  // namespace
}  // namespace umbrant
