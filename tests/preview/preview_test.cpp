// The preview projection and its command, worked by hand.
#include "preview/preview_command.h"

#include "model/preview_state.h"

#include "cad/memory/memory_host.h"

#include <gtest/gtest.h>

#include <cmath>

namespace umbrant {
namespace {

TLineEnt Edge(double x1, double y1, double z1, double x2, double y2, double z2) {
    TLineEnt e;
    e.st = MakeAcadPoint(x1, y1, z1);
    e.ed = MakeAcadPoint(x2, y2, z2);
    return e;
}

TEST(ProjectPreview, TurnedAndTilted) {
    PreviewState s;
    ResetPreviewAfterAcquisition(s);  // H = 45 degrees, V = 60 degrees
    const std::vector<TLineEnt> model = {Edge(1000, 0, 0, 0, 0, 3000), Edge(-1000, 0, 0, 0, 0, 0)};
    const auto segs = ProjectPreview(model, s);
    ASSERT_EQ(segs.size(), 2u);
    const double r2 = std::sqrt(0.5);
    EXPECT_NEAR(segs[0].x1, 1000 * r2, 1e-9);         // turned back by 45 degrees
    EXPECT_NEAR(segs[0].y1, -1000 * r2 * 0.5, 1e-9);  // and tilted: cos 60 = 0.5
    EXPECT_NEAR(segs[0].x2, 0, 1e-9);
    EXPECT_NEAR(segs[0].y2, 3000 * std::sqrt(3) / 2, 1e-9);  // height seen at sin 60
    // Negative x is turned like everything else, not folded.
    EXPECT_NEAR(segs[1].x1, -1000 * r2, 1e-9);
    EXPECT_NEAR(segs[1].y1, 1000 * r2 * 0.5, 1e-9);
}

TEST(ProjectPreview, GroundCopiesAndDropLines) {
    PreviewState s;
    const std::vector<TLineEnt> tall = {Edge(0, 0, 5000, 1000, 0, 5000), Edge(0, 0, 0, 0, 1000, 0)};
    EXPECT_EQ(ProjectPreview(tall, s).size(), 2u);  // only the edges
    s.ground = true;
    const auto segs = ProjectPreview(tall, s);
    // 2 edges, 2 ground copies, 2 drop lines (both ends of the high edge).
    ASSERT_EQ(segs.size(), 6u);
    const int kinds[] = {0, 0, 1, 1, 2, 2};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(segs[i].kind, kinds[i]);
    const std::vector<TLineEnt> flat = {Edge(0, 0, 0, 1000, 0, 0)};
    EXPECT_EQ(ProjectPreview(flat, s).size(), 2u);  // drawn twice, no drops
}

// A model large enough to be projected on several threads comes out in the model's order: the
// edges, their ground copies, then the drops of the raised ends, each where the rotation by H and
// the tilt by V put it (x' = x cos H + y sin H, y' = (y cos H - x sin H) cos V + z sin V).
TEST(ProjectPreview, LargeModelInTheModelsOrder) {
    PreviewState s;
    ResetPreviewAfterAcquisition(s);  // H = 45 degrees, V = 60 degrees
    s.ground = true;
    std::vector<TLineEnt> model;
    for (int i = 0; i < 50000; ++i)
        model.push_back(Edge(10.0 * (i % 97), 10.0 * (i % 89), i % 3 == 0 ? 3000 : 0, 5.0 * (i % 31) - 70,
                             -7.0 * (i % 53), i % 5 == 0 ? 2000 : 0));
    const auto segs = ProjectPreview(model, s);
    const double c = std::cos(3.14159265358979323846 / 4), sn = c;
    auto px = [&](const TAcadPoint& p) {
        return static_cast<double>(p.x) * c + static_cast<double>(p.y) * sn;
    };
    auto py = [&](const TAcadPoint& p, bool onGround) {
        return (static_cast<double>(p.y) * c - static_cast<double>(p.x) * sn) * 0.5 +
               (onGround ? 0.0 : static_cast<double>(p.z) * std::sqrt(3) / 2);
    };
    std::size_t drops = 0;
    for (const TLineEnt& e : model) drops += (e.st.z > 0) + (e.ed.z > 0);
    ASSERT_EQ(segs.size(), 2 * model.size() + drops);
    auto expect = [&](std::size_t k, int kind, const TAcadPoint& a, bool aGround, const TAcadPoint& b,
                      bool bGround) {
        ASSERT_EQ(segs[k].kind, kind) << k;
        ASSERT_NEAR(segs[k].x1, px(a), 1e-6) << k;
        ASSERT_NEAR(segs[k].y1, py(a, aGround), 1e-6) << k;
        ASSERT_NEAR(segs[k].x2, px(b), 1e-6) << k;
        ASSERT_NEAR(segs[k].y2, py(b, bGround), 1e-6) << k;
    };
    const std::size_t n = model.size();
    std::size_t d = 2 * n;
    for (std::size_t i = 0; i < n; ++i) {
        const TLineEnt& e = model[i];
        expect(i, kPreviewEdge, e.st, false, e.ed, false);
        expect(n + i, kPreviewGround, e.st, true, e.ed, true);
        if (e.st.z > 0) expect(d++, kPreviewDrop, e.st, false, e.st, true);
        if (e.ed.z > 0) expect(d++, kPreviewDrop, e.ed, false, e.ed, true);
    }
}

}  // namespace
}  // namespace umbrant

namespace umbrant {
namespace {

TEST(DrawWaku3D, PlacedBlockIsExplodedIntoColouredLines) {
    MemoryConnection cad;
    RecordingShell shell;
    cad.Document().GetBlocks()->AddBlock(CadPoint{}, "UMBRANT_3");  // the next free number is 4
    PreviewState s;
    ResetPreviewAfterAcquisition(s);
    s.ground = true;
    const std::vector<TLineEnt> model = {Edge(0, 0, 3000, 1000, 0, 3000)};
    cad.Document().PushInput(ScriptedInput::Point({500, 600, 0}));
    const PreviewDrawResult r = DrawWaku3D(model, s, cad, shell);
    ASSERT_TRUE(r.ran);
    EXPECT_EQ(r.insert.blockName, "UMBRANT_4");
    EXPECT_TRUE(r.insert.placed);
    EXPECT_THROW(cad.Document().GetBlocks()->Item("UMBRANT_4"), CadError);  // definition removed
    auto ms = cad.Document().GetModelSpace();
    ASSERT_EQ(ms->Count(), 4);  // the edge, its ground copy and two drop lines
    const int colors[] = {1, 9, 8, 8};
    double xmin = 1e300, ymin = 1e300;
    for (int i = 0; i < 4; ++i) {
        auto line = CadAs<CadLine>(ms->Item(i));
        ASSERT_TRUE(line);
        EXPECT_EQ(line->GetColor(), colors[i]);
        xmin = std::min({xmin, line->GetStartPoint().x, line->GetEndPoint().x});
        ymin = std::min({ymin, line->GetStartPoint().y, line->GetEndPoint().y});
    }
    // The projection's lower left corner lands on the picked point.
    EXPECT_NEAR(xmin, 500, 1e-9);
    EXPECT_NEAR(ymin, 600, 1e-9);
}

TEST(DrawWaku3D, NothingWithoutBuildingOrCad) {
    MemoryConnection cad;
    RecordingShell shell;
    PreviewState s;
    EXPECT_FALSE(DrawWaku3D({}, s, cad, shell).ran);
    cad.SetRunning(false);
    const std::vector<TLineEnt> model = {Edge(0, 0, 0, 1, 0, 0)};
    EXPECT_FALSE(DrawWaku3D(model, s, cad, shell).ran);
    EXPECT_EQ(cad.Document().GetModelSpace()->Count(), 0);
}

}  // namespace
}  // namespace umbrant
