// "境界線作成" on the built-in host: selection, drawing, messages and undo.
#include "boundary/boundary_command.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cad/memory/memory_host.h"

namespace umbrant {
namespace {

// Runs DrawBoundaryLines against an in-memory CAD document and looks at what it leaves in model
// space, in the command log and in the shell's events. Each test adds the site lines first, then
// queues the selection, then runs the command, which takes its selection from that queue. Three
// outcomes are covered: two offset outlines drawn, a refusal with a message, and a silent return
// with nothing drawn.
class BoundaryCommandTest : public ::testing::Test {
  protected:
    MemoryConnection cad;
    RecordingShell shell;
    MemoryDocument& doc() { return cad.Document(); }
    std::shared_ptr<CadBlock> ms() { return doc().GetModelSpace(); }
    std::vector<std::shared_ptr<CadLwPolyline>> Polylines() {
        std::vector<std::shared_ptr<CadLwPolyline>> out;
        for (int i = 0; i < ms()->Count(); ++i)
            if (auto p = CadAs<CadLwPolyline>(ms()->Item(i))) out.push_back(p);
        return out;
    }
};

TEST_F(BoundaryCommandTest, SiteOfLinesGivesTwoRoundedRectangles) {
    const double xs[] = {0, 20000, 20000, 0};
    const double ys[] = {0, 0, 30000, 30000};
    // The modulo closes the ring: the fourth line runs from (0, 30000) back to (0, 0).
    for (int i = 0; i < 4; ++i) ms()->AddLine({xs[i], ys[i], 0}, {xs[(i + 1) % 4], ys[(i + 1) % 4], 0});
    doc().PushInput(ScriptedInput::SelectAll());
    const std::optional<BoundaryRunResult> r = DrawBoundaryLines(cad, shell);
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->build.traced);
    const auto lines = Polylines();
    ASSERT_EQ(lines.size(), 2u);
    const double pi = 3.14159265358979323846;
    for (int k = 0; k < 2; ++k) {
        // The offsets are 5000 and 10000; for 5000 the expected area is 600000000 + 500000000 +
        // about 78539816 = 1178539816.
        const double d = 5000.0 * (k + 1);
        EXPECT_TRUE(lines[k]->GetClosed());
        // Rectangle grown by d with quarter-circle corners: area = 20*30 m2 + 2 d (20 + 30) m + pi d^2.
        EXPECT_NEAR(lines[k]->GetArea(), 20000.0 * 30000 + 2 * d * 50000 + pi * d * d, 1e-3);
        int bulges = 0;
        for (int i = 0; i < 8; ++i)
            if (lines[k]->GetBulge(i) != 0) {
                ++bulges;
                // A bulge is the tangent of a quarter of the arc's angle, so a 90 degree corner
                // gives tan(22.5 degrees), about 0.4142; the positive sign means the arc runs
                // counter-clockwise.
                EXPECT_NEAR(lines[k]->GetBulge(i), std::tan(pi / 8), 1e-12);
            }
        EXPECT_EQ(bulges, 4);
    }
    EXPECT_NE(doc().CommandLogText().find("敷地の線分、ポリラインを選択 : \r\n"), std::string::npos);
    EXPECT_TRUE(doc().Undo());  // one undo group holds both lines
    EXPECT_EQ(Polylines().size(), 0u);
}

TEST_F(BoundaryCommandTest, OpenOutlineFailsWithTheMessage) {
    ms()->AddLine({0, 0, 0}, {10000, 0, 0});
    ms()->AddLine({10000, 0, 0}, {10000, 10000, 0});
    // Ends 20000 away from the start of the first line, so the outline stays open.
    ms()->AddLine({10000, 10000, 0}, {0, 20000, 0});
    doc().PushInput(ScriptedInput::SelectAll());
    const std::optional<BoundaryRunResult> r = DrawBoundaryLines(cad, shell);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->Refused());
    EXPECT_TRUE(Polylines().empty());
    EXPECT_NE(doc().CommandLogText().find("\r\nみなし境界線の作成に失敗しました.\r\n"), std::string::npos);
}

TEST_F(BoundaryCommandTest, TwoSegmentsOrFewerDrawNothingSilently) {
    ms()->AddLine({0, 0, 0}, {10000, 0, 0});
    ms()->AddLine({10000, 0, 0}, {10000, 10000, 0});
    doc().PushInput(ScriptedInput::SelectAll());
    const std::optional<BoundaryRunResult> r = DrawBoundaryLines(cad, shell);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->Refused());
    // Only the two input lines remain.
    EXPECT_EQ(ms()->Count(), 2);
    EXPECT_EQ(doc().CommandLogText().find("失敗"), std::string::npos);
    EXPECT_EQ(shell.events.back(), "restore");
}

}  // namespace
}  // namespace umbrant
