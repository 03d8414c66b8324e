// umbrant-cli hourly, boundary and preview end to end on DXF drawings.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cad/memory/memory_host.h"
#include "cli/cli_runner.h"

namespace umbrant {
namespace {

namespace fs = std::filesystem;

const std::string kSample = std::string(UMBRANT_TEST_DATA) + "/../../examples/sample_site.dxf";

using testing::CliRun;
using testing::Slurp;

class StudyCommandsTest : public ::testing::Test {
  protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("umbrant_cli_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    CliRun Run(const std::string& args) { return testing::RunCli(args, dir); }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
};

using Json = nlohmann::json;

// The number of added entities of an object type in a command's JSON.
std::size_t CountType(const Json& j, const std::string& type) {
    const Json& entities = j.at("entities");
    return static_cast<std::size_t>(
        std::count_if(entities.begin(), entities.end(), [&](const Json& e) { return e.at("type") == type; }));
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// -o writes the drawing's own file with the study added, whatever its kind: a file of nothing but
// an ENTITIES section gets the tables its new layers go into and keeps its POINT; a file whose entity
// syntax the program does not write (release 9) is refused with the reason, before the study runs,
// and nothing is written.
TEST_F(StudyCommandsTest, OutputKeepsTheDrawingsFileOrRefusesIt) {
    const std::string entities =
        "0\nLWPOLYLINE\n8\nB\n39\n9000\n90\n4\n70\n1\n10\n0\n20\n0\n10\n10000\n20\n0\n"
        "10\n10000\n20\n8000\n10\n0\n20\n8000\n0\nPOINT\n8\nB\n10\n5\n20\n5\n";
    std::ofstream(Path("bare.dxf")) << "0\nSECTION\n2\nENTITIES\n" << entities << "0\nENDSEC\n0\nEOF\n";
    const CliRun bare = Run("hourly " + Path("bare.dxf") + " --select B --json -o " + Path("bare_out.dxf"));
    ASSERT_EQ(bare.status, 0) << bare.err;
    EXPECT_EQ(bare.err, "");
    const std::string written = Slurp(Path("bare_out.dxf"));
    EXPECT_EQ(Count(written, "\nPOINT\n"), 1u);
    EXPECT_EQ(Count(written, "\nTABLES\n"), 1u);
    EXPECT_EQ(Count(written, "\n  2\nUMBRANT_JIKOKU\n"), 1u);  // the layer's record
    // The outlines in R12 syntax, the only one a file without a version is sure to be read in.
    EXPECT_EQ(Count(written, "\nPOLYLINE\n"), Count(bare.out, "\"type\":\"AcDbPolyline\""));
    EXPECT_GT(Count(written, "\nPOLYLINE\n"), 0u);

    std::ofstream(Path("r9.dxf")) << "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1004\n0\nENDSEC\n"
                                     "0\nSECTION\n2\nENTITIES\n"
                                  << entities << "0\nENDSEC\n0\nEOF\n";
    const CliRun old = Run("hourly " + Path("r9.dxf") + " --select B -o " + Path("r9_out.dxf") + " --svg " +
                           Path("r9_out.svg"));
    EXPECT_EQ(old.status, 2);
    EXPECT_EQ(old.err,
              "umbrant-cli: -o: the drawing's own file cannot be written back: its DXF version AC1004 is "
              "older than R10 (AC1006); nothing written\n");
    EXPECT_FALSE(fs::exists(Path("r9_out.dxf")));
    EXPECT_FALSE(fs::exists(Path("r9_out.svg")));
}

TEST_F(StudyCommandsTest, HourlyOnTheSample) {
    const CliRun r = Run("hourly " + kSample + " --select BUILDING --json -o " + Path("h.dxf") + " --svg " +
                         Path("h.svg"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("{\"command\":\"hourly\",\"drawing_units\":\"millimetres\",\"parameters\":{", 0),
              0u);
    const Json j = Json::parse(r.out);
    const Json& times = j.at("results").at("times");
    for (const char* label : {"08:00", "09:00", "12:00", "16:00"})
        EXPECT_TRUE(std::any_of(times.begin(), times.end(), [&](const Json& t) {
            return t.at("label") == label;
        })) << label;
    EXPECT_EQ(times.size(), 9u);
    EXPECT_EQ(j.at("parameters").at("interval_h"), 1.0);  // defaults are reported
    EXPECT_EQ(j.at("parameters").at("plane_m"), 4.0);
    // Every outline is drawn with its label: as many texts as polylines among the added entities.
    EXPECT_EQ(CountType(j, "AcDbPolyline"), CountType(j, "AcDbText"));
    EXPECT_GE(CountType(j, "AcDbPolyline"), 9u);
    ASSERT_TRUE(fs::exists(Path("h.svg")));
    // The picture carries the study and what it was made for below the drawing, titled by the
    // drawing's file name; internal settings are not shown.
    const std::string svg = Slurp(Path("h.svg"));
    EXPECT_NE(svg.find("<title>sample_site.dxf</title>"), std::string::npos);
    EXPECT_NE(svg.find("Hourly shadow diagram<"), std::string::npos);
    for (const char* text : {"sample_site.dxf", "36°00′00″", "冬至  winter solstice",
                             "08:00–16:00, every 1.0 h (true solar time)", "4.0 m above ground",
                             "shadow outlines and their times", "N", "0"})
        EXPECT_NE(svg.find(std::string(">") + text + "<"), std::string::npos) << text;
    for (const char* internal : {"text-height", "layer<", "with-azimuth", "mm/cell"})
        EXPECT_EQ(svg.find(internal), std::string::npos) << internal;
    EXPECT_FALSE(fs::exists(Path("h.dxf.tmp")));
    // The written drawing reads back with the outlines on their layer.
    auto doc = MemoryDocument::Create();
    doc->LoadDxf(Path("h.dxf"));
    int outlines = 0;
    auto ms = doc->GetModelSpace();
    for (int i = 0; i < ms->Count(); ++i)
        if (ms->Item(i)->GetLayer() == "UMBRANT_JIKOKU" && CadAs<CadLwPolyline>(ms->Item(i))) ++outlines;
    EXPECT_EQ(static_cast<std::size_t>(outlines), CountType(j, "AcDbPolyline"));
}

// The hour labels of the sample sit in pairs near each other (11:00 and 13:00 beside the building's
// ends). At the height the drawing gives them they keep apart: each label's box, 5 characters of at
// most 0.6 of the height wide times the width factor, from the descent (0.3 of the height) below
// its baseline to the height above, overlaps no other. The picture draws every one at that height.
TEST_F(StudyCommandsTest, HourLabelsKeepApartAtTheirHeight) {
    const CliRun r = Run("hourly " + kSample + " --select BUILDING --json --svg " + Path("h.svg"));
    ASSERT_EQ(r.status, 0) << r.err;
    struct Box {
        std::string text;
        double x0, y0, x1, y1;
    };
    std::vector<Box> boxes;
    const Json j = Json::parse(r.out);
    for (const Json& e : j.at("entities")) {
        if (e.at("type") != "AcDbText") continue;
        ASSERT_EQ(e.at("halign"), 0);
        ASSERT_EQ(e.at("valign"), 0);
        ASSERT_EQ(e.at("rotation_rad"), 0.0);
        const double h = e.at("height"), x = e.at("insert")[0], y = e.at("insert")[1];
        const std::string text = e.at("text");
        const double width = static_cast<double>(text.size()) * 0.6 * h * e.at("width_factor").get<double>();
        boxes.push_back({text, x, y - 0.3 * h, x + width, y + h});
    }
    ASSERT_GE(boxes.size(), 9u);
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const Box &a = boxes[i], &b = boxes[j];
            EXPECT_FALSE(a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1)
                << a.text << " and " << b.text;
        }
    EXPECT_EQ(Count(Slurp(Path("h.svg")), "scale(0.8 1)\" font-size=\"300\""), boxes.size());
}

// --window pictures a part of the drawing: its corners, given in any order and in the drawing's
// units (centimetres with --units cm: ten millimetres each), are the viewBox, in millimetres.
TEST_F(StudyCommandsTest, WindowCropsThePicture) {
    for (const char* window :
         {"0,0,40000,20000", "40000,20000,0,0", "0,20000,40000,0", "0,0,4000,2000 --units cm"}) {
        const CliRun r =
            Run("hourly " + kSample + " --select BUILDING --svg " + Path("w.svg") + " --window " + window);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string svg = Slurp(Path("w.svg"));
        EXPECT_NE(svg.find("width=\"1600\""), std::string::npos) << window;
        EXPECT_NE(svg.find("viewBox=\"0 -20000 40000 "), std::string::npos) << window;
        EXPECT_NE(svg.find("<rect x=\"0\" y=\"-20000\" width=\"40000\" height=\"20000\"/></clipPath>"),
                  std::string::npos)
            << window;
    }
}

TEST_F(StudyCommandsTest, HourlyJsonIsStable) {
    const std::string args = "hourly " + kSample + " --select BUILDING --interval 0.5 --with-azimuth --json";
    const CliRun a = Run(args);
    const CliRun b = Run(args);
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(Json::parse(a.out).at("results").at("times").size(), 17u);
    EXPECT_NE(a.out.find("\"linetype\":\"HIDDEN2\""), std::string::npos);
    EXPECT_NE(a.out.find("09:00 -42.69%%d"), std::string::npos);
}

TEST_F(StudyCommandsTest, BadInputIsRefusedWithoutOutput) {
    fs::path garbage = dir / "garbage.dxf";
    std::ofstream(garbage) << "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nnot-a-number\n0\nENDSEC\n0\nEOF\n";
    struct Case {
        std::string args;
        std::string named;
    };
    const Case cases[] = {
        {"hourly " + Path("missing.dxf"), "missing.dxf"},
        {"hourly " + garbage.string(), "garbage.dxf"},
        {"hourly " + kSample + " --select NO_SUCH_LAYER", "NO_SUCH_LAYER"},
        {"hourly " + kSample + " --plane abc", "abc"},
        {"hourly " + kSample + " --interval 0", "0"},
        {"hourly " + kSample + " --start 7", "7"},
        {"hourly " + kSample + " --end 17", "17"},
        {"hourly", "DRAWING"},
        {"boundary " + kSample, "--select"},
        {"boundary " + kSample + " --select NO_SUCH_LAYER", "NO_SUCH_LAYER"},
        {"preview " + kSample + " --turn 7.5", "--turn"},
        {"preview " + kSample + " --at '1;2'", "1;2"},
    };
    for (const auto& c : cases) {
        const CliRun r = Run(c.args + " -o " + Path("out.dxf") + " --svg " + Path("out.svg"));
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_TRUE(r.out.empty()) << c.args;
        EXPECT_EQ(Count(r.err, "\n"), 1u) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << c.args << ": " << r.err;
        EXPECT_FALSE(fs::exists(Path("out.dxf"))) << c.args;
        EXPECT_FALSE(fs::exists(Path("out.svg"))) << c.args;
    }
}

TEST_F(StudyCommandsTest, BoundaryOfARectangularSite) {
    // A 20 m x 30 m site: two closed polylines of four edges and four quarter circles.
    auto doc = MemoryDocument::Create();
    doc->GetLayers()->AddLayer("SITE");
    auto site = doc->GetModelSpace()->AddLightWeightPolyline({0, 0, 20000, 0, 20000, 30000, 0, 30000});
    site->SetClosed(true);
    site->SetLayer("SITE");
    doc->SaveDxf(Path("site.dxf"));
    const CliRun r = Run("boundary " + Path("site.dxf") + " --select SITE --json");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"offsets\":[{\"distance\":5000.0,\"vertices\":[[20000.0,-5000.0,0.41421356237309"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("{\"distance\":10000.0,"), std::string::npos);
    EXPECT_EQ(Count(r.out, ",0.41421356237309"), 8u + 8u);  // in the results and in the entities
    EXPECT_EQ(CountType(Json::parse(r.out), "AcDbPolyline"), 2u);
}

TEST_F(StudyCommandsTest, BoundaryOfTwoSitesSaysWhichWasUsed) {
    auto doc = MemoryDocument::Create();
    auto ms = doc->GetModelSpace();
    ms->AddLightWeightPolyline({0, 0, 10000, 0, 10000, 10000, 0, 10000})->SetClosed(true);
    ms->AddLightWeightPolyline({50000, 0, 60000, 0, 60000, 10000, 50000, 10000})->SetClosed(true);
    doc->SaveDxf(Path("two.dxf"));
    const CliRun r = Run("boundary " + Path("two.dxf") + " --select 0 --json");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("leftmost vertex only"), std::string::npos);
    EXPECT_EQ(CountType(Json::parse(r.out), "AcDbPolyline"), 2u);
    EXPECT_EQ(r.out.find("50000"), std::string::npos);  // nothing around the right-hand site
}

TEST_F(StudyCommandsTest, PreviewPlacedWhereAsked) {
    const CliRun r = Run("preview " + kSample + " --select BUILDING --at 100000,5000 --json");
    ASSERT_EQ(r.status, 0) << r.err;
    const Json j = Json::parse(r.out);
    EXPECT_EQ(j.at("results").at("placed"), "exploded");
    EXPECT_EQ(j.at("parameters").at("at"), Json::array({100000.0, 5000.0}));
    auto kinds = [](const Json& run, int kind) {
        const Json& segments = run.at("results").at("segments");
        return static_cast<std::size_t>(std::count_if(segments.begin(), segments.end(),
                                                      [&](const Json& s) { return s.at("kind") == kind; }));
    };
    // Only red building edges without --ground; the lines are plain model-space lines now.
    EXPECT_EQ(kinds(j, 1), 0u);
    EXPECT_EQ(kinds(j, 0), CountType(j, "AcDbLine"));
    EXPECT_EQ(CountType(j, "AcDbBlockReference"), 0u);
    const CliRun g = Run("preview " + kSample + " --select BUILDING --ground --json");
    ASSERT_EQ(g.status, 0) << g.err;
    const Json jg = Json::parse(g.out);
    EXPECT_GT(kinds(jg, 1), 0u);
    EXPECT_GT(kinds(jg, 2), 0u);
}

// Outputs never damage the drawing or what stands at their path: the drawing itself (also through a
// link), a directory, a device and an empty name are refused before anything is written; a link to
// another drawing is written through, so the link stays a link.
TEST_F(StudyCommandsTest, OutputPathsRefusedOrWrittenThrough) {
    const fs::path drawing = dir / "site.dxf";
    fs::copy_file(kSample, drawing);
    const std::string before = Slurp(drawing.string());
    fs::create_symlink(drawing, dir / "link_to_drawing.dxf");
    fs::create_directory(dir / "folder.dxf");
    struct Case {
        std::string outputs;
        std::string named;  // what the one-line error names
    };
    const Case refused[] = {
        {"-o " + drawing.string(), "drawing itself"},
        {"-o " + (dir / "link_to_drawing.dxf").string(), "drawing itself"},
        {"--svg " + drawing.string(), "drawing itself"},
        {"-o " + (dir / "folder.dxf").string(), "not a regular file"},
        {"-o /dev/null", "not a regular file"},
        {"-o \"\"", "empty file name"},
        {"-o " + Path("same") + " --svg " + Path("same"), "same file"},
        {"--svg " + Path("same.png"), "does not end in .svg"},
        {"--svg " + Path("same.svg") + " --window 0,0,0,5000", "has no area"},
        {"--svg " + Path("same.svg") + " --window 0,10,5000,10", "has no area"},
        {"--svg " + Path("same.svg") + " --window 0,0,5000", "expected X1,Y1,X2,Y2"},
        {"--svg " + Path("same.svg") + " --window 0,0,a,5", "expected X1,Y1,X2,Y2"},
    };
    for (const Case& c : refused) {
        const CliRun r =
            Run("hourly " + drawing.string() + " --select BUILDING --start 12 --end 12 " + c.outputs);
        EXPECT_EQ(r.status, 2) << c.outputs;
        EXPECT_EQ(Count(r.err, "\n"), 1u) << c.outputs << ": " << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << c.outputs << ": " << r.err;
        EXPECT_EQ(Slurp(drawing.string()), before) << c.outputs;
        EXPECT_TRUE(fs::is_directory(dir / "folder.dxf"));
        EXPECT_FALSE(fs::exists(Path("same"))) << c.outputs;
        EXPECT_FALSE(fs::exists(Path("same.png"))) << c.outputs;
        EXPECT_FALSE(fs::exists(Path("same.svg"))) << c.outputs;
    }
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    // A link to a result file of an earlier run: the new result goes to the file it names.
    const fs::path result = dir / "result.dxf";
    std::ofstream(result) << "old";
    fs::create_symlink(result, dir / "link_to_result.dxf");
    const CliRun r = Run("hourly " + drawing.string() + " --select BUILDING --start 12 --end 12 -o " +
                         (dir / "link_to_result.dxf").string());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "link_to_result.dxf"));
    EXPECT_NE(Slurp(result.string()), "old");
    EXPECT_NE(Slurp(result.string()).find("UMBRANT_JIKOKU"), std::string::npos);
    EXPECT_EQ(Slurp(drawing.string()), before);
}

// A run that writes nothing says in one line what it did; a layer of --select that the drawing
// lacks is named on stderr while the others are used.
TEST_F(StudyCommandsTest, SummaryWithoutOutputsAndUnknownLayersNamed) {
    struct Case {
        std::string args;
        std::string out;  // the summary line
        std::string err;
    };
    const Case cases[] = {
        {"hourly " + kSample + " --select BUILDING --start 9 --end 11",
         "hourly: 3 times, 6 outlines, 0 failed (nothing written: give -o, --svg or --json)\n", ""},
        {"boundary " + kSample + " --select SITE",
         "boundary: 2 boundary lines (nothing written: give -o, --svg or --json)\n", ""},
        {"hourly " + kSample + " --select BUILDING,NOSUCH --start 9 --end 11",
         "hourly: 3 times, 6 outlines, 0 failed (nothing written: give -o, --svg or --json)\n",
         "umbrant-cli: warning: the drawing has no layer 'NOSUCH'\n"},
    };
    for (const Case& c : cases) {
        const CliRun r = Run(c.args);
        EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
    }
}

// A selection without anything a building is read from says what it held and what is read.
TEST_F(StudyCommandsTest, SelectionWithoutBuildingEdgesSaysWhatItHeld) {
    auto doc = MemoryDocument::Create();
    doc->GetLayers()->AddLayer("BUILDING");
    auto block = doc->GetBlocks()->AddBlock({0, 0, 0}, "B");
    block->AddLine({0, 0, 0}, {1000, 0, 0});
    for (double x : {0.0, 5000.0})
        doc->GetModelSpace()->InsertBlock({x, 0, 0}, "B", 1, 1, 1, 0)->SetLayer("BUILDING");
    doc->GetModelSpace()->AddText("note", {0, 0, 0}, 100)->SetLayer("BUILDING");
    doc->SaveDxf(Path("refs.dxf"));
    const CliRun r = Run("hourly " + Path("refs.dxf") + " --select BUILDING");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(Count(r.err, "\n"), 1u) << r.err;
    EXPECT_NE(r.err.find("2 AcDbBlockReference, 1 AcDbText"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("block references are not exploded"), std::string::npos) << r.err;

    // Kinds the program does not model (a spline, a hatch, points) are named as well, for the
    // building and for the site.
    std::ofstream(Path("spline.dxf")) << "0\nSECTION\n2\nENTITIES\n0\nSPLINE\n8\nBUILDING\n0\nHATCH\n8\n"
                                         "BUILDING\n0\nPOINT\n8\nBUILDING\n10\n1\n0\nPOINT\n8\nBUILDING\n"
                                         "0\nENDSEC\n0\nEOF\n";
    for (const char* command : {"hourly", "boundary"}) {
        const CliRun u = Run(std::string(command) + " " + Path("spline.dxf") + " --select BUILDING");
        EXPECT_EQ(u.status, 2) << command;
        EXPECT_NE(u.err.find("among the entities on layer BUILDING (1 HATCH, 2 POINT, 1 SPLINE)"),
                  std::string::npos)
            << command << ": " << u.err;
    }
}

}  // namespace
}  // namespace umbrant
