// Round trip of the built-in drawing through DXF: written by the host, checked with ezdxf's reader
// and audit, and read back by the host's own loader.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "cad/memory/memory_entities.h"
#include "cad/memory/memory_host.h"
#include "dxf/dxf_reader.h"
#include "dxf/text_encoding.h"

namespace umbrant {
namespace {

constexpr double kPi = std::numbers::pi;
// An absolute path, so that HaveEzdxf can test for the file before it starts a shell.
const char* const kPython = "/usr/bin/python3";
const std::string kChecker = std::string(UMBRANT_TEST_DATA) + "/../scripts/check_roundtrip.py";

// ---- the expected drawing as JSON ----

using Json = nlohmann::json;

Json Str(const std::string& s) {
    return s;
}

Json Num(double v) {
    return v;
}

// Built from a vector, the value is an array whatever it holds. A braced list written straight
// into Json can turn into an object when its items look like pairs of a string and a value.
Json Arr(const std::vector<Json>& items) {
    return Json(items);
}

Json Pt(const CadPoint& p) {
    return Arr({Num(p.x), Num(p.y), Num(p.z)});
}

// Starts from an empty object, so a call without fields still gives {} and not null. A key given
// twice keeps its last value.
Json Obj(const std::vector<std::pair<std::string, Json>>& fields) {
    Json out = Json::object();
    for (const auto& [key, value] : fields) out[key] = value;
    return out;
}

// The host takes angles in radians, while DXF stores arc angles and rotations in degrees: pi/6
// becomes 30 and 3/2 pi becomes 270. Ellipse parameters stay in radians in the file and must not
// pass through here.
double Deg(double radians) {
    return radians * 180 / kPi;
}

// True only if the interpreter exists and the import ends with exit code 0. The output is
// discarded, so a machine without ezdxf does not fill the test log with a traceback.
bool HaveEzdxf() {
    if (!std::filesystem::exists(kPython)) return false;
    std::string command = std::string(kPython) + " -c \"import ezdxf\" > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Build draws into doc and records the same drawing in the JSON lists; SaveAndCheck then writes
// both to dir and lets the Python script compare them. Build must therefore run first, and once
// per test, since it appends to the lists. Tests that load a file of their own use just doc and
// dir.
class DxfRoundTripTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test's name is part of the directory, so that TearDown of one test does not delete
        // the files of another.
        dir = std::filesystem::temp_directory_path() /
              ("umbrant_roundtrip_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Builds a drawing with every entity kind, a block with a reference, and Japanese texts on
    // the layer "日影"; fills the JSON lists with what was added.
    void Build() {
        // Layers and the linetype are made first, because the entities below refer to them by
        // name.
        auto layers = doc.GetLayers();
        layers->AddLayer("日影")->SetColor(3);
        layers->AddLayer("UMBRANT_JIKOKU")->SetColor(1);
        doc.GetLinetypes()->LoadLinetype("HIDDEN2", "iso.lin");
        // Layer "0" is expected with colour 7 although nothing here adds it: a new document
        // already has it.
        layerJson = {Obj({{"name", Str("0")}, {"color", 7}}), Obj({{"name", Str("日影")}, {"color", 3}}),
                     Obj({{"name", Str("UMBRANT_JIKOKU")}, {"color", 1}})};

        auto ms = doc.GetModelSpace();
        auto line = ms->AddLine({0, 0, 0}, {10000, 0, 0});
        line->SetThickness(3000);
        line->SetColor(5);
        line->SetLinetype("HIDDEN2");
        // Each entity is recorded right after it is added, so the list has the order of model
        // space. A change to an entity here needs the same change in its record.
        entities.push_back(Obj({{"type", Str("LINE")},
                                {"layer", Str("0")},
                                {"color", 5},
                                {"linetype", Str("HIDDEN2")},
                                {"start", Pt({0, 0, 0})},
                                {"end", Pt({10000, 0, 0})},
                                {"thickness", Num(3000)}}));

        auto circle = ms->AddCircle({500.5, -250.25, 100}, 5000);
        circle->SetLayer("UMBRANT_JIKOKU");
        entities.push_back(Obj({{"type", Str("CIRCLE")},
                                {"layer", Str("UMBRANT_JIKOKU")},
                                {"center", Pt({500.5, -250.25, 100})},
                                {"radius", Num(5000)}}));

        // The one arc of the drawing: its angles go in as radians and are expected as 30 and 270
        // degrees.
        ms->AddArc({1, 2, 0}, 3, kPi / 6, 3 * kPi / 2);
        entities.push_back(Obj({{"type", Str("ARC")},
                                {"center", Pt({1, 2, 0})},
                                {"radius", Num(3)},
                                {"start_angle", Num(Deg(kPi / 6))},
                                {"end_angle", Num(Deg(3 * kPi / 2))}}));

        // The major axis is a vector from the centre, here 200 long along y, and the ratio 0.25
        // makes the minor one 50 long. The end parameter is expected as pi/2, without Deg.
        auto ellipse = ms->AddEllipse({0, 0, 0}, {0, 200, 0}, 0.25);
        ellipse->SetStartAngle(0);
        ellipse->SetEndAngle(kPi / 2);
        entities.push_back(Obj({{"type", Str("ELLIPSE")},
                                {"center", Pt({0, 0, 0})},
                                {"major_axis", Pt({0, 200, 0})},
                                {"ratio", Num(0.25)},
                                {"start_param", Num(0)},
                                {"end_param", Num(kPi / 2)}}));

        // Coordinates are x, y pairs, so eight numbers make four vertices. Height is not among
        // them but in the elevation, which applies to the whole polyline.
        auto lwp = ms->AddLightWeightPolyline({0, 0, 10000, 0, 10000, 10000, 0, 10000});
        // A bulge belongs to the segment that starts at its vertex and is the tangent of a quarter
        // of the arc's angle. Bulge 1 at vertex 1 makes the right side a half circle, since
        // tan(180 / 4 degrees) = 1.
        lwp->SetBulge(1, 1);
        // Vertex 3 is the last, so this bulge shapes the closing segment back to vertex 0 and has
        // an effect because the polyline is closed. The minus sign turns the arc clockwise.
        lwp->SetBulge(3, -0.5);
        lwp->SetClosed(true);
        lwp->SetElevation(1500);
        lwp->SetThickness(3000);
        lwp->SetLayer("日影");
        entities.push_back(Obj({{"type", Str("LWPOLYLINE")},
                                {"layer", Str("日影")},
                                {"points", Arr({Arr({0, 0, 0}), Arr({10000, 0, 1}), Arr({10000, 10000, 0}),
                                                Arr({0, 10000, -0.5})})},
                                {"closed", true},
                                {"elevation", Num(1500)},
                                {"thickness", Num(3000)}}));

        // Two points and no settings: checks that an untouched polyline comes out open and with
        // zero bulges.
        auto open = ms->AddLightWeightPolyline({-5, -5, 5, -5});
        entities.push_back(Obj({{"type", Str("LWPOLYLINE")},
                                {"points", Arr({Arr({-5, -5, 0}), Arr({5, -5, 0})})},
                                {"closed", false}}));
        (void)open;

        // This call takes x, y, z triples, unlike the light-weight one: nine numbers, three
        // vertices, all at height 250. The fourth number of each expected vertex is its bulge.
        auto p2 = ms->AddPolyline({0, 0, 250, 100, 0, 250, 100, 100, 250});
        p2->SetBulge(0, 0.5);
        entities.push_back(Obj(
            {{"type", Str("POLYLINE")},
             {"mode", Str("2d")},
             {"closed", false},
             {"vertices", Arr({Arr({0, 0, 250, 0.5}), Arr({100, 0, 250, 0}), Arr({100, 100, 250, 0})})}}));

        // The three heights 0, 5 and 20 differ, so a writer that flattened the polyline to one
        // elevation would be noticed. The bulge column is 0 throughout.
        auto p3 = ms->Add3DPoly({0, 0, 0, 10, 0, 5, 10, 10, 20});
        p3->SetClosed(true);
        entities.push_back(
            Obj({{"type", Str("POLYLINE")},
                 {"mode", Str("3d")},
                 {"closed", true},
                 {"vertices", Arr({Arr({0, 0, 0, 0}), Arr({10, 0, 5, 0}), Arr({10, 10, 20, 0})})}}));

        // Nothing is set after the call, so the record holds the defaults: no rotation, width
        // factor 1 and both alignments 0.
        auto label = ms->AddText("8:00", {100, 200, 0}, 350);
        entities.push_back(Obj({{"type", Str("TEXT")},
                                {"text", Str("8:00")},
                                {"insert", Pt({100, 200, 0})},
                                {"height", Num(350)},
                                {"rotation", 0},
                                {"width", 1},
                                {"halign", 0},
                                {"valign", 0}}));
        (void)label;

        // Sets what the text above leaves at its default. The insertion point and the alignment
        // point differ on purpose of the check: if the writer mixed them up, both comparisons
        // would fail.
        auto japanese = ms->AddText("天空率 測定点Ａ", {-300, 40, 0}, 250);
        japanese->SetLayer("日影");
        japanese->SetScaleFactor(0.8);
        japanese->SetHorizontalAlignment(1);
        japanese->SetVerticalAlignment(3);
        japanese->SetTextAlignmentPoint({-250, 50, 0});
        japanese->SetRotation(kPi / 6);
        entities.push_back(Obj({{"type", Str("TEXT")},
                                {"layer", Str("日影")},
                                {"text", Str("天空率 測定点Ａ")},
                                {"insert", Pt({-300, 40, 0})},
                                {"align_point", Pt({-250, 50, 0})},
                                {"height", Num(250)},
                                {"width", Num(0.8)},
                                {"rotation", Num(Deg(kPi / 6))},
                                {"halign", 1},
                                {"valign", 3}}));

        // The base point is not the origin, so that a lost base shows. Under the reference below
        // the block's line starts at (1000, 2000), and its length of 20 is doubled and turned by
        // 90 degrees, which puts its end at (1000, 2040).
        auto block = doc.GetBlocks()->AddBlock({10, 20, 0}, "UMBRANT_1");
        block->AddLine({10, 20, 0}, {30, 20, 0});
        auto inner = block->AddText("日影 1.5h", {10, 25, 0}, 2.5);
        inner->SetLayer("日影");
        blockEntities.push_back(
            Obj({{"type", Str("LINE")}, {"start", Pt({10, 20, 0})}, {"end", Pt({30, 20, 0})}}));
        blockEntities.push_back(Obj({{"type", Str("TEXT")},
                                     {"layer", Str("日影")},
                                     {"text", Str("日影 1.5h")},
                                     {"insert", Pt({10, 25, 0})}}));

        // The definition has to exist by now, as the reference finds it by name. The rotation goes
        // in as pi/2 and is expected as 90.
        ms->InsertBlock({1000, 2000, 0}, "UMBRANT_1", 2, 2, 2, kPi / 2);
        entities.push_back(Obj({{"type", Str("INSERT")},
                                {"name", Str("UMBRANT_1")},
                                {"insert", Pt({1000, 2000, 0})},
                                {"scale", Pt({2, 2, 2})},
                                {"rotation", Num(90)}}));
    }

    // Puts the lists filled by Build into one object for the script. The version is a parameter
    // because it alone differs between the saved files. The raw_texts entry names two of the
    // Japanese strings again, apart from the entities that use them.
    std::string ExpectedJson(const std::string& version) const {
        return Obj({{"version", Str(version)},
                    {"raw_texts", Arr({Str("日影"), Str("天空率 測定点Ａ")})},
                    {"layers", Arr(layerJson)},
                    {"linetypes", Arr({Str("HIDDEN2")})},
                    {"entities", Arr(entities)},
                    {"blocks", Obj({{"UMBRANT_1",
                                     Obj({{"base", Pt({10, 20, 0})}, {"entities", Arr(blockEntities)}})}})}})
            .dump();
    }

    // Saves, writes the expected JSON beside it and runs the checker; its exit code.
    int SaveAndCheck(const std::string& version, std::string& dxfPath) {
        // The version is part of both file names, so saving a second version does not overwrite
        // the first.
        dxfPath = (dir / ("drawing_" + version + ".dxf")).string();
        doc.SaveDxf(dxfPath, version);
        std::string jsonPath = (dir / ("expected_" + version + ".json")).string();
        // The stream is a temporary, closed at the end of this statement. The JSON is therefore
        // completely on disk before the script starts.
        std::ofstream(jsonPath, std::ios::binary) << ExpectedJson(version);
        std::string command = std::string(kPython) + " " + kChecker + " " + dxfPath + " " + jsonPath;
        int status = std::system(command.c_str());
        // std::system returns a wait status, not the exit code itself. If the shell was ended by a
        // signal there is no exit code, and -1 makes sure that the result is not taken for the 0
        // of success.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Must stay above doc: members are initialised in the order of declaration, and doc is a
    // reference into this object.
    MemoryConnection connection;
    MemoryDocument& doc = connection.Document();
    std::filesystem::path dir;
    std::vector<Json> layerJson, entities, blockEntities;
};

TEST_F(DxfRoundTripTest, EzdxfReadsAndAuditsTheSavedDrawing) {
    // Without the Python library the test is reported as skipped, not failed. The tests that use
    // the host's own loader still run.
    if (!HaveEzdxf()) GTEST_SKIP() << "python3 with ezdxf is not installed";
    Build();
    // DXF versions before AC1021 store text in the drawing's code page, later ones in UTF-8, so
    // these two take the Japanese strings through both encodings.
    for (const char* version : {"AC1015", "AC1027"}) {
        std::string path;
        EXPECT_EQ(SaveAndCheck(version, path), 0) << version;
    }
}

// Loaded drawings hold 2-D polylines as light-weight ones and group entities by kind.
CadEntityKind LoadedKind(CadEntityKind kind) {
    return kind == CadEntityKind::kPolyline2d ? CadEntityKind::kLwPolyline : kind;
}

// Keeps the order of the block, which is what lets ExpectSameBlock pair entities by index. For the
// drawing of Build, kLwPolyline gives three: the closed one, the open one and the 2-D polyline.
std::vector<std::shared_ptr<CadEntity>> OfKind(CadBlock& block, CadEntityKind kind) {
    std::vector<std::shared_ptr<CadEntity>> out;
    for (int i = 0; i < block.Count(); ++i) {
        if (LoadedKind(block.Item(i)->Kind()) == kind) out.push_back(block.Item(i));
    }
    return out;
}

// A small tolerance per coordinate, since the values went through decimal text.
void ExpectSamePoint(const CadPoint& a, const CadPoint& b) {
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
    EXPECT_NEAR(a.z, b.z, 1e-9);
}

// Pass the original as a and the loaded entity as b: a's type picks the branch, and the polyline
// branch expects b in its light-weight form. The casts of b are to references, so an entity of
// another type throws std::bad_cast and fails the test instead of being compared halfway.
void ExpectSameGeometry(const CadEntity& a, const CadEntity& b) {
    EXPECT_EQ(a.GetLayer(), b.GetLayer());
    EXPECT_EQ(a.GetColor(), b.GetColor());
    // Linetype names do not depend on letter case, so both are raised to capitals before the
    // comparison. Layer names above are compared as they stand.
    EXPECT_EQ(UpperAscii(a.GetLinetype()), UpperAscii(b.GetLinetype()));
    if (auto l = dynamic_cast<const CadLine*>(&a)) {
        auto& m = dynamic_cast<const CadLine&>(b);
        ExpectSamePoint(l->GetStartPoint(), m.GetStartPoint());
        ExpectSamePoint(l->GetEndPoint(), m.GetEndPoint());
        EXPECT_DOUBLE_EQ(l->GetThickness(), m.GetThickness());
    } else if (auto c = dynamic_cast<const CadCircle*>(&a)) {
        auto& d = dynamic_cast<const CadCircle&>(b);
        ExpectSamePoint(c->GetCenter(), d.GetCenter());
        EXPECT_DOUBLE_EQ(c->GetRadius(), d.GetRadius());
        // An arc shares the centre and radius checks with the circle and has its angles compared
        // in addition.
        if (auto arc = dynamic_cast<const CadArc*>(&a)) {
            auto& other = dynamic_cast<const CadArc&>(b);
            // Angles are turned into degrees for the file and back into radians on loading, which
            // can change the last digits. The ellipse parameters below need no conversion and are
            // held to a stricter comparison.
            EXPECT_NEAR(arc->GetStartAngle(), other.GetStartAngle(), 1e-12);
            EXPECT_NEAR(arc->GetEndAngle(), other.GetEndAngle(), 1e-12);
        }
    } else if (auto e = dynamic_cast<const CadEllipse*>(&a)) {
        auto& f = dynamic_cast<const CadEllipse&>(b);
        ExpectSamePoint(e->GetCenter(), f.GetCenter());
        ExpectSamePoint(e->GetMajorAxis(), f.GetMajorAxis());
        EXPECT_DOUBLE_EQ(e->GetRadiusRatio(), f.GetRadiusRatio());
        EXPECT_DOUBLE_EQ(e->GetStartParameter(), f.GetStartParameter());
        EXPECT_DOUBLE_EQ(e->GetEndParameter(), f.GetEndParameter());
    } else if (auto p = dynamic_cast<const CadPlanarPolyline*>(&a)) {
        auto& q = dynamic_cast<const CadPlanarPolyline&>(b);
        // A light-weight polyline lists two numbers per vertex, a 2-D one three: 8 / 2 = 4
        // vertices for the closed polyline of Build, 9 / 3 = 3 for its 2-D one.
        int n =
            static_cast<int>(p->GetCoordinates().size()) / (a.Kind() == CadEntityKind::kLwPolyline ? 2 : 3);
        // The loaded side is light-weight in either case, so three vertices must give six numbers.
        // ASSERT leaves the function on a mismatch, which keeps the loop from asking for vertices
        // that are not there.
        ASSERT_EQ(static_cast<int>(q.GetCoordinates().size()), 2 * n);
        for (int i = 0; i < n; ++i) {
            ExpectSamePoint(p->GetCoordinate(i), q.GetCoordinate(i));
            EXPECT_DOUBLE_EQ(p->GetBulge(i), q.GetBulge(i));
        }
        EXPECT_EQ(p->GetClosed(), q.GetClosed());
        EXPECT_DOUBLE_EQ(p->GetElevation(), q.GetElevation());
        EXPECT_DOUBLE_EQ(p->GetThickness(), q.GetThickness());
    } else if (auto p3 = dynamic_cast<const CadPolyline3d*>(&a)) {
        auto& q3 = dynamic_cast<const CadPolyline3d&>(b);
        // Compares whole vectors, so a missing or extra vertex fails here as well.
        EXPECT_EQ(p3->GetCoordinates(), q3.GetCoordinates());
        EXPECT_EQ(p3->GetClosed(), q3.GetClosed());
    } else if (auto t = dynamic_cast<const CadText*>(&a)) {
        auto& u = dynamic_cast<const CadText&>(b);
        EXPECT_EQ(t->GetTextString(), u.GetTextString());
        ExpectSamePoint(t->GetInsertionPoint(), u.GetInsertionPoint());
        ExpectSamePoint(t->GetTextAlignmentPoint(), u.GetTextAlignmentPoint());
        EXPECT_DOUBLE_EQ(t->GetHeight(), u.GetHeight());
        EXPECT_DOUBLE_EQ(t->GetScaleFactor(), u.GetScaleFactor());
        EXPECT_NEAR(t->GetRotation(), u.GetRotation(), 1e-12);
        EXPECT_EQ(t->GetHorizontalAlignment(), u.GetHorizontalAlignment());
        EXPECT_EQ(t->GetVerticalAlignment(), u.GetVerticalAlignment());
    } else if (auto r = dynamic_cast<const CadBlockReference*>(&a)) {
        auto& s = dynamic_cast<const CadBlockReference&>(b);
        EXPECT_EQ(r->GetName(), s.GetName());
        ExpectSamePoint(r->GetInsertionPoint(), s.GetInsertionPoint());
        ExpectSamePoint(r->GetScaleFactors(), s.GetScaleFactors());
        EXPECT_NEAR(r->GetRotation(), s.GetRotation(), 1e-12);
    }
}

// Entities cannot be compared by their position in the block, because the loader groups them by
// kind. They are paired within a kind instead: the first circle with the first circle, and so on.
// The total count comes first, to catch an extra entity of a kind that the list below does not
// name.
void ExpectSameBlock(CadBlock& original, CadBlock& loaded) {
    EXPECT_EQ(original.Count(), loaded.Count()) << original.GetName();
    // There is no kPolyline2d here: OfKind counts those as kLwPolyline. A new entity kind in Build
    // has to be added to this list, or it takes part in the total count alone.
    for (auto kind : {CadEntityKind::kLine, CadEntityKind::kCircle, CadEntityKind::kArc,
                      CadEntityKind::kEllipse, CadEntityKind::kLwPolyline, CadEntityKind::kPolyline3d,
                      CadEntityKind::kText, CadEntityKind::kBlockReference}) {
        auto a = OfKind(original, kind);
        auto b = OfKind(loaded, kind);
        // Ends the function when the numbers differ, since the loop indexes both lists with the
        // size of the first.
        ASSERT_EQ(a.size(), b.size()) << DxfEntityName(kind);
        for (std::size_t i = 0; i < a.size(); ++i) {
            // Adds the kind and index to failure messages, as ExpectSameGeometry has no other way
            // to say which entity it was given.
            SCOPED_TRACE(std::string(DxfEntityName(kind)) + " " + std::to_string(i));
            ExpectSameGeometry(*a[i], *b[i]);
        }
    }
}

TEST_F(DxfRoundTripTest, LoadDxfReadsBackWhatWasSaved) {
    Build();
    for (const char* version : {"AC1015", "AC1027"}) {
        SCOPED_TRACE(version);
        std::string path = (dir / (std::string("load_") + version + ".dxf")).string();
        doc.SaveDxf(path, version);
        // A new document per version, so that the second load does not add to the entities of the
        // first.
        auto loaded = MemoryDocument::Create();
        loaded->LoadDxf(path);

        auto layer = loaded->GetLayers()->Item("日影");
        EXPECT_EQ(layer->GetColor(), 3);
        EXPECT_EQ(loaded->GetLayers()->Item("UMBRANT_JIKOKU")->GetColor(), 1);
        EXPECT_EQ(loaded->GetLinetypes()->Item("HIDDEN2")->GetName(), "HIDDEN2");
        ExpectSameBlock(*doc.GetModelSpace(), *loaded->GetModelSpace());
        // The contents of the definition are compared apart from model space, where just a
        // reference to it stands.
        ExpectSameBlock(*doc.GetBlocks()->Item("UMBRANT_1"), *loaded->GetBlocks()->Item("UMBRANT_1"));
        EXPECT_EQ(loaded->GetBlocks()->Item("UMBRANT_1")->GetOrigin(), (CadPoint{10, 20, 0}));

        // The whole file is one undo step.
        EXPECT_TRUE(loaded->Undo());
        EXPECT_EQ(loaded->GetModelSpace()->Count(), 0);
        EXPECT_EQ(loaded->GetBlocks()->Count(), 2);
    }
}

// A drawing written by ezdxf (the fixture's JSON lists what it holds).
TEST_F(DxfRoundTripTest, LoadDxfReadsADrawingOfOtherSoftware) {
    doc.LoadDxf(std::string(UMBRANT_TEST_DATA) + "/dxf/building_r2000.dxf");
    auto ms = doc.GetModelSpace();
    const std::pair<CadEntityKind, std::size_t> counts[] = {
        {CadEntityKind::kLine, 6},       {CadEntityKind::kCircle, 2},         {CadEntityKind::kArc, 2},
        {CadEntityKind::kLwPolyline, 3}, {CadEntityKind::kPolyline3d, 1},     {CadEntityKind::kText, 4},
        {CadEntityKind::kEllipse, 2},    {CadEntityKind::kBlockReference, 2},
    };
    // The counts are of direct members of model space: what stands inside a block is not included,
    // merely the two references.
    for (auto [kind, count] : counts) EXPECT_EQ(OfKind(*ms, kind).size(), count) << DxfEntityName(kind);
    EXPECT_EQ(doc.GetLayers()->Item("建物")->GetColor(), 3);
    auto window = doc.GetBlocks()->Item("窓");
    EXPECT_EQ(window->GetOrigin(), (CadPoint{100, 50, 0}));
    // This number comes back at the end of the test, where the reference is exploded.
    EXPECT_EQ(window->Count(), 7);

    auto wall = CadAs<CadLine>(OfKind(*ms, CadEntityKind::kLine).at(0));
    EXPECT_EQ(wall->GetLayer(), "WALL");
    EXPECT_EQ(wall->GetColor(), kCadColorByLayer);
    EXPECT_DOUBLE_EQ(wall->GetThickness(), 6000);
    // The second polyline of its kind: indices count within a kind, in the order in which the
    // loader keeps them.
    auto raised = CadAs<CadLwPolyline>(OfKind(*ms, CadEntityKind::kLwPolyline).at(1));
    EXPECT_TRUE(raised->GetClosed());
    EXPECT_DOUBLE_EQ(raised->GetElevation(), 1500);
    EXPECT_DOUBLE_EQ(raised->GetThickness(), 4500);
    EXPECT_DOUBLE_EQ(raised->GetBulge(0), 0.5);
    auto sloped = CadAs<CadPolyline3d>(OfKind(*ms, CadEntityKind::kPolyline3d).at(0));
    EXPECT_EQ(sloped->GetCoordinate(1), (CadPoint{4000, -2000, 1000}));
    auto label = CadAs<CadText>(OfKind(*ms, CadEntityKind::kText).at(0));
    EXPECT_EQ(label->GetTextString(), "建物A 高さ9m");
    EXPECT_NEAR(label->GetRotation(), kPi / 6, 1e-12);
    auto ref = CadAs<CadBlockReference>(OfKind(*ms, CadEntityKind::kBlockReference).at(0));
    EXPECT_EQ(ref->GetName(), "窓");
    // The factors differ by axis, so a loader that applied one factor to all three would fail
    // here.
    EXPECT_EQ(ref->GetScaleFactors(), (CadPoint{2, 2, 1}));
    EXPECT_NEAR(ref->GetRotation(), kPi / 4, 1e-12);
    // Exploding gives one entity for each of the seven in the definition.
    EXPECT_EQ(ref->Explode().size(), 7u);
}

// Entities marked as paper space (group 67 = 1) stay out of model space, whatever their kind, so a
// drawing with a layout never lends its paper-space lines to a building.
TEST_F(DxfRoundTripTest, PaperSpaceEntitiesStayOutOfModelSpace) {
    // Each row holds an entity name and the groups that follow its layer, as code and value on
    // alternating lines. The same groups are used for both copies, so group 67 is the sole
    // difference between them.
    const std::string kinds[][2] = {
        {"LINE", "10\n0\n20\n0\n30\n0\n11\n100\n21\n0\n31\n0\n"},
        {"CIRCLE", "10\n0\n20\n0\n30\n0\n40\n50\n"},
        {"ARC", "10\n0\n20\n0\n30\n0\n40\n50\n50\n0\n51\n90\n"},
        {"ELLIPSE", "10\n0\n20\n0\n30\n0\n11\n100\n21\n0\n31\n0\n40\n0.5\n41\n0\n42\n6.283185307179586\n"},
        {"TEXT", "10\n0\n20\n0\n30\n0\n40\n10\n1\nnote\n"},
    };
    std::string text = "0\nSECTION\n2\nENTITIES\n";
    for (const auto& [kind, groups] : kinds) {
        // No group 67 here: in DXF its absence means model space.
        text += "0\n" + kind + "\n8\n0\n" + groups;         // model space
        text += "0\n" + kind + "\n8\n0\n67\n1\n" + groups;  // paper space
    }
    text += "0\nENDSEC\n0\nEOF\n";
    const std::string path = (dir / "spaces.dxf").string();
    std::ofstream(path, std::ios::binary) << text;
    doc.LoadDxf(path);
    auto ms = doc.GetModelSpace();
    // Ten entities are in the file and one of each pair may arrive. ASSERT, because the names
    // below are read up to this count.
    ASSERT_EQ(ms->Count(), 5);
    std::vector<std::string> names;
    for (int i = 0; i < ms->Count(); ++i) names.push_back(ms->Item(i)->GetObjectName());
    std::sort(names.begin(), names.end());  // the loader groups entities by kind
    EXPECT_EQ(names,
              (std::vector<std::string>{"AcDbArc", "AcDbCircle", "AcDbEllipse", "AcDbLine", "AcDbText"}));
}

// An ellipse written with a ratio a little above 1 (the longer axis given as the minor one) is read
// with its axes swapped, as CAD systems read it, instead of being dropped: a full one stays full,
// and a half one keeps its ends (parameters turned back by a quarter turn).
TEST_F(DxfRoundTripTest, EllipseWithRatioAboveOneIsReadWithItsAxesSwapped) {
    // Writes one ellipse with a major axis of 1000 along x and the ratio 1.0095. The parameters
    // are printed with 17 significant digits, enough for a double to be read back unchanged.
    auto ellipse = [](double from, double to) {
        char params[64];
        std::snprintf(params, sizeof params, "41\n%.17g\n42\n%.17g\n", from, to);
        return "0\nELLIPSE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1000\n21\n0\n31\n0\n40\n1.0095\n" +
               std::string(params);
    };
    const std::string text =
        "0\nSECTION\n2\nENTITIES\n" + ellipse(0, 2 * kPi) + ellipse(0, kPi) + "0\nENDSEC\n0\nEOF\n";
    const std::string path = (dir / "ratio.dxf").string();
    std::ofstream(path, std::ios::binary) << text;
    doc.LoadDxf(path);
    auto ms = doc.GetModelSpace();
    ASSERT_EQ(ms->Count(), 2);
    for (int i = 0; i < 2; ++i) {
        auto e = CadAs<CadEllipse>(ms->Item(i));
        ASSERT_TRUE(e);
        // The former minor axis, (0,0,1) x (1000,0,0) scaled by 1.0095, is the major axis now.
        EXPECT_NEAR(e->GetMajorAxis().x, 0, 1e-9);
        EXPECT_NEAR(e->GetMajorAxis().y, 1009.5, 1e-9);
        // With the axes exchanged the ratio turns into its reciprocal, about 0.9906, which is
        // within the range up to 1 that DXF allows.
        EXPECT_NEAR(e->GetRadiusRatio(), 1 / 1.0095, 1e-12);
    }
    auto full = CadAs<CadEllipse>(ms->Item(0));
    // The span is checked and not the ends, because the quarter turn may leave a full ellipse
    // starting somewhere other than 0.
    EXPECT_NEAR(full->GetEndParameter() - full->GetStartParameter(), 2 * kPi, 1e-9);
    // The half from (1000, 0) through (0, 1009.5) to (-1000, 0): parameters 3/2 pi to 1/2 pi.
    auto half = CadAs<CadEllipse>(ms->Item(1));
    // The new minor axis is (-1000, 0), so 3/2 pi gives (1000, 0) and 1/2 pi gives (-1000, 0), the
    // ends as written. The end is smaller than the start because the arc runs through 2 pi, at (0,
    // 1009.5).
    EXPECT_NEAR(half->GetStartParameter(), 1.5 * kPi, 1e-6);
    EXPECT_NEAR(half->GetEndParameter(), 0.5 * kPi, 1e-6);
}

template <class T>
std::shared_ptr<T> FirstOf(CadBlock& block) {
    // Returns the first entity that casts to T, or null if the block has none. Callers that cannot
    // be sure of the kind have to test the result.
    for (int i = 0; i < block.Count(); ++i)
        if (auto e = std::dynamic_pointer_cast<T>(block.Item(i))) return e;
    return nullptr;
}

// A drawing in metres ($INSUNITS 6) is held in millimetres, every length of every kind ×1000 and
// nothing else (normals, bulges, ratios, scale factors, angles); saved, it is in metres again.
TEST_F(DxfRoundTripTest, LengthsOfADrawingInMetresAreMillimetresInsideAndMetresInTheFile) {
    // The values are chosen so that a wrongly scaled one stands out: bulge 0.5, ratio 0.5 and
    // scale factor 2 must come through as they are, while lengths such as 0.25 or 0.75 must not.
    // The block has its own base point and line, to cover lengths outside model space.
    const std::string text =
        "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n6\n0\nENDSEC\n"
        "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n10\n1\n20\n2\n30\n0\n"
        "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n0.5\n21\n0\n31\n0\n0\nENDBLK\n0\nENDSEC\n"
        "0\nSECTION\n2\nENTITIES\n"
        "0\nLINE\n8\n0\n10\n1\n20\n2\n30\n0.25\n11\n4\n21\n6\n31\n0.25\n39\n2.5\n"
        "0\nARC\n8\n0\n10\n1\n20\n1\n30\n0.5\n40\n0.75\n50\n0\n51\n90\n"
        "0\nLWPOLYLINE\n8\n0\n90\n2\n70\n0\n38\n1.2\n39\n3\n10\n0\n20\n0\n42\n0.5\n10\n1.5\n20\n0\n"
        "0\nTEXT\n8\n0\n10\n1\n20\n1\n30\n0\n40\n0.3\n1\nA\n72\n1\n11\n2\n21\n2\n31\n0\n"
        "0\nELLIPSE\n8\n0\n10\n5\n20\n5\n30\n0\n11\n2\n21\n0\n31\n0\n40\n0.5\n41\n0\n42\n3.14\n"
        "0\nINSERT\n8\n0\n2\nB\n10\n3\n20\n4\n30\n0\n41\n2\n42\n2\n43\n2\n"
        "0\nENDSEC\n0\nEOF\n";
    const std::string path = (dir / "metres.dxf").string();
    std::ofstream(path, std::ios::binary) << text;
    doc.LoadDxf(path);
    EXPECT_EQ(doc.LoadNotes(),
              std::vector<std::string>{"the drawing's units are metres ($INSUNITS 6): lengths "
                                       "are read ×1000 as millimetres, and written back in metres"});
    auto ms = doc.ModelSpace();
    auto line = FirstOf<MemLine>(*ms);
    auto arc = FirstOf<MemArc>(*ms);
    auto lwp = FirstOf<MemLwPolyline>(*ms);
    auto textE = FirstOf<MemText>(*ms);
    auto ellipse = FirstOf<MemEllipse>(*ms);
    auto insert = FirstOf<MemBlockReference>(*ms);
    // Stops the test if a kind is missing, since the lines below dereference all six pointers.
    ASSERT_TRUE(line && arc && lwp && textE && ellipse && insert);
    // The end point (4, 6) in metres becomes (4000, 6000).
    EXPECT_DOUBLE_EQ(line->end.y, 6000);
    EXPECT_DOUBLE_EQ(line->start.z, 250);
    EXPECT_DOUBLE_EQ(line->thickness, 2500);
    EXPECT_DOUBLE_EQ(arc->center.z, 500);
    EXPECT_DOUBLE_EQ(arc->radius, 750);
    // 90 degrees in the file is pi/2 here: converted to radians, but left out of the scaling by
    // 1000.
    EXPECT_DOUBLE_EQ(arc->endAngle, kPi / 2);
    EXPECT_DOUBLE_EQ(lwp->elevation, 1200);
    EXPECT_DOUBLE_EQ(lwp->thickness, 3000);
    EXPECT_DOUBLE_EQ(lwp->vertices[1].x, 1500);
    // A bulge is a ratio and has no unit, so scaling it would change the shape of the arc.
    EXPECT_DOUBLE_EQ(lwp->bulges[0], 0.5);
    EXPECT_DOUBLE_EQ(textE->height, 300);
    EXPECT_DOUBLE_EQ(textE->alignment.x, 2000);
    EXPECT_DOUBLE_EQ(ellipse->major.x, 2000);
    EXPECT_DOUBLE_EQ(ellipse->ratio, 0.5);
    EXPECT_DOUBLE_EQ(insert->insertion.y, 4000);
    // The insertion point is a length and grows to 4000, but the factor stays 2. The block's own
    // contents are scaled already, and a larger factor would enlarge them a second time.
    EXPECT_DOUBLE_EQ(insert->scales.x, 2);
    EXPECT_DOUBLE_EQ(doc.FindBlock("B")->origin.y, 2000);

    const std::string saved = (dir / "metres_saved.dxf").string();
    doc.SaveDxf(saved);
    DxfDrawing back;
    // Reads the saved file with the plain reader and not with LoadDxf, which would turn the metres
    // into millimetres again and hide a file saved in the wrong unit.
    ASSERT_TRUE(ReadDxfFile(saved, back, nullptr).Complete());
    EXPECT_EQ(back.insunits, 6);
    // One line, although the file has two: the other belongs to block B and is kept with the block
    // contents.
    ASSERT_EQ(back.entities.lines.size(), 1u);
    EXPECT_DOUBLE_EQ(back.entities.lines[0].ed.y, 6);
    EXPECT_DOUBLE_EQ(back.entities.lines[0].atsumi, 2.5);
    ASSERT_EQ(back.entities.arcs.size(), 1u);
    EXPECT_DOUBLE_EQ(back.entities.arcs[0].hankei, 0.75);
    ASSERT_EQ(back.entities.lwps.size(), 1u);
    EXPECT_DOUBLE_EQ(back.entities.lwps[0].Koudo, 1.2);
    EXPECT_DOUBLE_EQ(back.entities.lwps[0].atsumi, 3);
    ASSERT_EQ(back.entities.texts.size(), 1u);
    EXPECT_DOUBLE_EQ(back.entities.texts[0].code40, 0.3);
    ASSERT_EQ(back.entities.ellipses.size(), 1u);
    EXPECT_DOUBLE_EQ(back.entities.ellipses[0].endpoint.x, 2);
    ASSERT_EQ(back.inserts.size(), 1u);
    EXPECT_DOUBLE_EQ(back.inserts[0].base.x, 3);
    EXPECT_DOUBLE_EQ(back.inserts[0].scale.x, 2);
    // Looked up by name, because the position of B among the blocks of the saved file is not fixed
    // by this test.
    const auto block = std::find_if(back.blocks.begin(), back.blocks.end(),
                                    [](const TBlockBlk& b) { return b.name == "B"; });
    ASSERT_NE(block, back.blocks.end());
    EXPECT_DOUBLE_EQ(block->base.y, 2);
}

// Without units, a drawing a few units across is most likely not in millimetres: the loader says so
// and reads it unchanged; a drawing of building size says nothing.
TEST_F(DxfRoundTripTest, UnitlessDrawingOfFewUnitsIsNamedInTheNotes) {
    // Writes a drawing of a single line from the origin to (size, 5) and without a header, so no
    // unit is given. For the sizes used here x is the longer extent, which makes size the number
    // expected in the note.
    auto file = [&](const std::string& name, double size) {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary)
            << "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n"
            << size << "\n21\n5\n31\n0\n0\nENDSEC\n0\nEOF\n";
        return path;
    };
    doc.LoadDxf(file("small.dxf", 40));
    ASSERT_EQ(doc.LoadNotes().size(), 1u);
    // Looks for the part of the note that carries the facts, the missing unit and the 40 units,
    // and leaves the rest of the wording free.
    EXPECT_NE(doc.LoadNotes()[0].find("gives no units ($INSUNITS 0) and is only 40 units across"),
              std::string::npos);
    EXPECT_DOUBLE_EQ(FirstOf<MemLine>(*doc.ModelSpace())->end.x, 40);
    // A second connection brings its own empty document, so the absence of notes is not measured
    // on one that has already loaded the small file.
    MemoryConnection other;
    other.Document().LoadDxf(file("large.dxf", 24000));
    EXPECT_TRUE(other.Document().LoadNotes().empty());
}

// The groups of a DXF text, as the reader keeps them.
std::vector<DxfGroup> GroupsOf(const std::string& path) {
    DxfDrawing d;
    // The last argument is what makes this call keep the raw groups; the other calls of
    // ReadDxfFile in these tests leave it out and use the parsed entities.
    EXPECT_TRUE(ReadDxfFile(path, d, nullptr, true).Complete()) << path;
    return d.groups;
}

// Saved without a version, a loaded drawing is its file again, every group in order, with the
// additions spliced in; once a loaded entity is gone, the file cannot be written so: saving refuses
// with the reason and writes nothing, and only a version asked for writes what the document holds.
TEST_F(DxfRoundTripTest, SavingALoadedDrawingKeepsItsFileAndAddsTheNewEntities) {
    const std::string input = std::string(UMBRANT_TEST_DATA) + "/dxf_rich/rich_r2010.dxf";
    doc.LoadDxf(input);
    // Added after loading, so this line is not part of the source file and has to be spliced in.
    auto added = doc.GetModelSpace()->AddLine({0, 0, 0}, {1000, 0, 0});
    const std::string saved = (dir / "kept.dxf").string();
    doc.SaveDxf(saved);
    EXPECT_TRUE(doc.LastSaveKeptSource());
    const std::vector<DxfGroup> in = GroupsOf(input), out = GroupsOf(saved);
    // Every input group, in order, save the value of $HANDSEED, which is raised.
    std::size_t k = 0, extra = 0;
    std::string previous;
    // Walks through the output with k at the next input group still to be found. A group that
    // matches moves k on, any other counts as an addition. If k reaches the end, the whole input
    // is in the output in its old order. An added group that happens to equal the awaited one does
    // no harm: the later original is then counted as extra, and the sum is the same.
    for (const DxfGroup& g : out) {
        if (k < in.size() && g.code == in[k].code && (g.value == in[k].value || previous == "$HANDSEED")) {
            if (previous == "$HANDSEED") {
                // Handles are hexadecimal, hence base 16. The seed is the next free handle, so it
                // must be higher than before now that the new line has taken one.
                EXPECT_GT(std::stoull(g.value, nullptr, 16), std::stoull(in[k].value, nullptr, 16));
            }
            ++k;
        } else {
            ++extra;
        }
        // Needed after matches and additions alike, because the test for $HANDSEED looks at the
        // group directly before the value.
        previous = g.value;
    }
    // A lost or reordered input group would leave k short of the end.
    EXPECT_EQ(k, in.size());
    // The line: 0 LINE, handle, owner, two subclass markers, layer, two points of three groups.
    EXPECT_EQ(extra, 12u);
    // Group 5 holds an entity's handle and comes right after the group 0 with its type, so one
    // step back from the match must be LINE.
    const auto line = std::find_if(out.begin(), out.end(), [&](const DxfGroup& g) {
        return g.code == 5 && g.value == added->GetHandle();
    });
    ASSERT_NE(line, out.end());
    EXPECT_EQ((line - 1)->value, "LINE");

    // A loaded entity deleted: the file can no longer be written as it was.
    doc.GetModelSpace()->Item(0)->Delete();
    const std::string refused = (dir / "refused.dxf").string();
    try {
        doc.SaveDxf(refused);
        // Reached when the save does not throw. Without it the test would pass even if nothing was
        // refused.
        ADD_FAILURE() << "saved";
    } catch (const CadError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "the drawing's own file cannot be written back: entities, layers or blocks it was "
                  "loaded with were changed or deleted since");
    }
    // The refusal has to come before the output is opened, so not even an empty file may be left.
    EXPECT_FALSE(std::filesystem::exists(refused));
    EXPECT_FALSE(doc.SourceRefusal().has_value());  // the file itself could take additions
    // Naming a version asks for a new file written from what the document holds, so the deleted
    // entity is no obstacle. It replaces the kept copy saved earlier under this path.
    doc.SaveDxf(saved, "AC1015");
    EXPECT_FALSE(doc.LastSaveKeptSource());
    DxfDrawing back;
    const DxfReadResult read = ReadDxfFile(saved, back, nullptr);
    ASSERT_TRUE(read.Complete());
    EXPECT_EQ(read.version, "AC1015");
}

// A block, a layer and a reference added to a loaded drawing of each kind of file go into its tables
// and sections; ezdxf's audit finds nothing to mend (but its own repair of R12 polyline ends).
TEST_F(DxfRoundTripTest, AddedBlocksAndLayersAreSplicedIntoTheFile) {
    // The three formats differ in what an added entry needs: R12, for one, has no subclass
    // markers, and R2018 stores its text as UTF-8.
    for (const char* name : {"rich_r12", "rich_r2000", "rich_r2018"}) {
        SCOPED_TRACE(name);
        MemoryConnection fresh;
        MemoryDocument& d = fresh.Document();
        d.LoadDxf(std::string(UMBRANT_TEST_DATA) + "/dxf_rich/" + name + ".dxf");
        // A name outside ASCII, so it has to be written in the encoding of the particular file to
        // be found again below. The layer comes before the circle that uses it, and the block
        // before its reference.
        d.GetLayers()->AddLayer("影");
        auto block = d.GetBlocks()->AddBlock({0, 0, 0}, "UMBRANT_9");
        block->AddCircle({0, 0, 0}, 500)->SetLayer("影");
        d.GetModelSpace()->InsertBlock({1000, 2000, 0}, "UMBRANT_9", 1, 1, 1, 0);
        const std::string saved = (dir / (std::string(name) + ".dxf")).string();
        d.SaveDxf(saved);
        EXPECT_TRUE(d.LastSaveKeptSource());
        DxfDrawing back;
        ASSERT_TRUE(ReadDxfFile(saved, back, nullptr).Complete());
        EXPECT_TRUE(std::any_of(back.layers.begin(), back.layers.end(),
                                [](const TLayer& l) { return l.Name == "影"; }));
        // Exactly one circle with both names: this fails if the block's contents are lost, are
        // written twice or end up on another layer.
        ASSERT_EQ(
            std::count_if(back.blockContents.circles.begin(), back.blockContents.circles.end(),
                          [](const TCircleBlk& c) { return c.bname == "UMBRANT_9" && c.layer == "影"; }),
            1);
        EXPECT_EQ(std::count_if(back.inserts.begin(), back.inserts.end(),
                                [](const TInsertBlk& r) { return r.name == "UMBRANT_9"; }),
                  1);
        // Only the audit needs Python. The checks above have run by then, so the loop goes on
        // without marking the test as skipped.
        if (!HaveEzdxf()) continue;
        const std::string audit =
            std::string(kPython) +
            " -c \"import sys, ezdxf.recover; d, a = ezdxf.recover.readfile(sys.argv[1]); "
            "sys.exit(a.has_errors or any(not f.message.startswith('Deleted SEQEND') "
            "for f in a.fixes))\" " +
            saved;
        EXPECT_EQ(std::system(audit.c_str()), 0);
    }
}

TEST_F(DxfRoundTripTest, LoadDxfRaisesTheReadersErrorAndAddsNothing) {
    std::string path = (dir / "broken.dxf").string();
    // A line entity whose x coordinate is not a number. Its section and the file are closed
    // properly, so the bad value is the one thing to report.
    std::ofstream(path, std::ios::binary)
        << "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\nabc\n0\nENDSEC\n0\nEOF\n";
    try {
        doc.LoadDxf(path);
        ADD_FAILURE() << "no error";
    } catch (const CadError& e) {
        // The value "abc" stands on line 10, under group code 10 on line 9.
        EXPECT_EQ(std::string(e.what()), "line 10: group code 10 does not take the value 'abc'");
    }
    // A failed load must leave the document as it was, without the part read before the error.
    EXPECT_EQ(doc.GetModelSpace()->Count(), 0);
    EXPECT_THROW(doc.LoadDxf((dir / "missing.dxf").string()), CadError);
}

TEST_F(DxfRoundTripTest, UnknownVersionAndUnwritablePathRaise) {
    // R12 is not offered as a version to convert to, although a loaded R12 drawing can be saved
    // back in its own format, as the splicing test does.
    EXPECT_THROW(doc.SaveDxf((dir / "a.dxf").string(), "AC1009"), CadError);
    // The missing directory is not created on the way; the save fails instead.
    EXPECT_THROW(doc.SaveDxf((dir / "no_such_dir" / "a.dxf").string(), "AC1015"), CadError);
}

}  // namespace
}  // namespace umbrant
