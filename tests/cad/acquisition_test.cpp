// The "取得" command end to end on the built-in host with a scripted selection.
#include "cad/acquisition.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cad/memory/memory_host.h"

namespace umbrant {
namespace {

class AcquisitionTest : public ::testing::Test {
  protected:
    MemoryConnection cad;
    RecordingShell shell;
    BuildingModel model;
    MemoryDocument& doc() { return cad.Document(); }
    std::shared_ptr<CadBlock> ms() { return doc().GetModelSpace(); }
};

TEST_F(AcquisitionTest, ThickShapesBecomeEdges) {
    auto line = ms()->AddLine({0, 0, 0}, {10000, 0, 0});
    line->SetThickness(3000);
    auto square = ms()->AddLightWeightPolyline({20000, 0, 30000, 0, 30000, 10000, 20000, 10000});
    square->SetClosed(true);
    square->SetThickness(3000);
    auto tower = ms()->AddCircle({50000, 0, 0}, 2000);
    tower->SetThickness(9000);
    ms()->AddText("note", {0, 0, 0}, 100);  // not part of a building
    doc().PushInput(ScriptedInput::SelectAll());

    const AcquireResult r = AcquireBuilding(cad, shell, model);
    EXPECT_TRUE(r.selected);
    EXPECT_EQ(r.entitiesRead, 3);  // a line edge, a polyline header, a circle
    // Line: 4 edges; square: 4 bottom + 4 top + 8 vertical; tower: base ring, top ring, verticals.
    ASSERT_EQ(model.size(), 4u + 16u + 108u);
    double top = 0;
    for (const auto& e : model) top = std::max(top, static_cast<double>(std::max(e.st.z, e.ed.z)));
    EXPECT_DOUBLE_EQ(top, 9000);  // the tower casts a shadow from its top
    for (const auto& e : model) {
        EXPECT_EQ(e.atumi, 0);
        EXPECT_EQ(e.id, 0);
    }
    // Prompts on the command line, and the selection set is gone afterwards.
    const std::string log = doc().CommandLogText();
    EXPECT_NE(log.find("建物図形を選択して下さい.\r\n"), std::string::npos);
    EXPECT_NE(log.find("図形が選択されました.\r\n"), std::string::npos);
    for (int i = 0; i < doc().GetSelectionSets()->Count(); ++i)
        EXPECT_NE(doc().GetSelectionSets()->Item(i)->GetName(), kUmbrantSelectionSet);
    EXPECT_EQ(shell.events, (std::vector<std::string>{"front", "minimize", "restore"}));
}

TEST_F(AcquisitionTest, NothingSelectedKeepsTheModel) {
    model = {TLineEnt{}};
    ms()->AddLine({0, 0, 0}, {1, 0, 0});
    // The queue is empty: the selection is cancelled.
    const AcquireResult r = AcquireBuilding(cad, shell, model);
    EXPECT_TRUE(r.ran);
    EXPECT_FALSE(r.selected);
    EXPECT_EQ(model.size(), 1u);
    EXPECT_NE(doc().CommandLogText().find("何も選択されませんでした.\r\n"), std::string::npos);
}

TEST_F(AcquisitionTest, OnlyTextsGiveAnEmptyModel) {
    model = {TLineEnt{}};
    ms()->AddText("A", {0, 0, 0}, 100);
    doc().PushInput(ScriptedInput::SelectAll());
    const AcquireResult r = AcquireBuilding(cad, shell, model);
    EXPECT_TRUE(r.selected);
    EXPECT_TRUE(model.empty());
}

TEST_F(AcquisitionTest, NoCadSystemDoesNothing) {
    cad.SetRunning(false);
    const AcquireResult r = AcquireBuilding(cad, shell, model);
    EXPECT_FALSE(r.ran);
    EXPECT_TRUE(shell.events.empty());
}

TEST_F(AcquisitionTest, PolylineKindsAndCurves) {
    auto lw = ms()->AddLightWeightPolyline({0, 0, 10000, 0});
    lw->SetBulge(0, 1.0);  // a half circle: 18 chords and a zero-length one
    lw->SetElevation(500);
    auto p3 = ms()->Add3DPoly({0, 0, 0, 0, 0, 7000, 100, 0, 7000});
    (void)p3;
    auto arc = ms()->AddArc({0, 0, 0}, 1000, 0, 3.14159265358979323846 / 2);
    (void)arc;
    doc().PushInput(ScriptedInput::SelectAll());
    const AcquireResult r = AcquireBuilding(cad, shell, model);
    EXPECT_EQ(r.entitiesRead, 2);  // arcs are not counted
    // 3-D polyline: 2 edges; then the entity arc (9 + 1 chords) before the bulge arc (18 + 1).
    ASSERT_EQ(model.size(), 2u + 10u + 19u);
    EXPECT_EQ(model[1].ed.z, 7000);
    EXPECT_NEAR(static_cast<double>(model[2].st.x), 1000, 1e-9);
    EXPECT_NEAR(static_cast<double>(model[12].st.z), 500, 1e-9);  // the bulge arc at the elevation
}

}  // namespace
}  // namespace umbrant

namespace umbrant {
namespace {

// An arc written by other software with its normal pointing down (centre (-5000, 12000) and angles
// 30..120 degrees in its own coordinates, radius 1500, thickness 800): in the world its centre is
// (5000, 12000), it starts at (5000 - 1500 cos 30, 12000 + 1500 sin 30) and it rises... downward,
// along its normal.
TEST(AcquisitionFromDxf, ArcWithDownwardNormalIsNotMirrored) {
    MemoryConnection cad;
    cad.Document().LoadDxf(std::string(UMBRANT_TEST_DATA) + "/dxf/building_r2000.dxf");
    cad.Document().PushInput(ScriptedInput::SelectWhere([](const CadEntity& e) {
        auto arc = dynamic_cast<const CadArc*>(&e);
        return arc && arc->GetNormal().z < 0;
    }));
    RecordingShell shell;
    BuildingModel model;
    ASSERT_TRUE(AcquireBuilding(cad, shell, model).selected);
    // 90 degrees in 10-degree chords (whether a zero-length closing chord follows depends on the
    // rounding of the angles), their copies 800 below and the vertical edges.
    std::size_t base = 0;
    while (base < model.size() && model[base].st.z == 0 && model[base].ed.z == 0) ++base;
    ASSERT_GE(base, 9u);
    ASSERT_EQ(model.size(), base + base + base + 1);
    const double pi = 3.14159265358979323846;
    EXPECT_NEAR(static_cast<double>(model[0].st.x), 5000 - 1500 * std::cos(pi / 6), 1e-6);
    EXPECT_NEAR(static_cast<double>(model[0].st.y), 12000 + 1500 * std::sin(pi / 6), 1e-6);
    EXPECT_NEAR(static_cast<double>(model[8].ed.x), 5000 - 1500 * std::cos(2 * pi / 3), 1e-6);
    EXPECT_NEAR(static_cast<double>(model[8].ed.y), 12000 + 1500 * std::sin(2 * pi / 3), 1e-6);
    EXPECT_NEAR(static_cast<double>(model[base].st.z), -800, 1e-9);
}

}  // namespace
}  // namespace umbrant
