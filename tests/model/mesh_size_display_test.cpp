// The mesh-size label of the equal-time tab.
#include "model/mesh_size_display.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/scenes.h"

namespace umbrant {
namespace {

TEST(MeshSizeDisplay, TheLabelIsRecomputedOnlyWhenItsInputsChange) {
    const BuildingModel model = testing::Box(0, 0, 20000, 10000, 20000);
    EqualTimeSettings settings;
    settings.evalSeconds = 60;
    ShadeCounts counts;
    MeshSizeDisplay display;
    std::optional<double> m = ShowMeshSize(display, settings, model, true, counts);
    ASSERT_TRUE(m);
    char expected[64];
    std::snprintf(expected, sizeof expected, "ﾒｯｼｭｻｲｽﾞ : %.1f", *m);
    EXPECT_EQ(MeshSizeLabel(*m), expected);
    EXPECT_EQ(display.GB_toujiidx, std::optional<int>(0));
    EXPECT_EQ(display.GB_hyoukaidx, 60);  // the evaluation time it was shown for
    EXPECT_FALSE(ShowMeshSize(display, settings, model, true, counts));  // nothing changed
    settings.evalSeconds = 10;
    const std::optional<double> fine = ShowMeshSize(display, settings, model, true, counts);
    ASSERT_TRUE(fine);
    EXPECT_NEAR(*fine * 2000, *m * 1200, 1e-6);  // the same extent over 2000 cells instead of 1200
    EXPECT_FALSE(ShowMeshSize(display, settings, model, false, counts));  // the run button is off
    settings.levels.fill(false);
    EXPECT_TRUE(ShowMeshSize(display, settings, model, true, counts));
    EXPECT_FALSE(display.GB_toujiidx.has_value());  // no level checked
    ResetMeshSizeDisplay(display);
    EXPECT_FALSE(display.shown);
    EXPECT_TRUE(ShowMeshSize(display, settings, model, true, counts));
}

}  // namespace
}  // namespace umbrant
