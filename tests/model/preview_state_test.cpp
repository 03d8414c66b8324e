// The preview image's view controls and pixel mapping, worked by hand.
#include "model/preview_state.h"

#include <gtest/gtest.h>

#include <cmath>

namespace umbrant {
namespace {

TEST(PreviewState, ArrowsWrapAtZeroAnd360) {
    PreviewState s;
    ResetPreviewAfterAcquisition(s);
    EXPECT_EQ(s.GB_Draw3dHdeg, 315);
    EXPECT_EQ(s.GB_Draw3dVdeg, 60);
    s.GB_Draw3dHdeg = 360;
    TurnPreview(s, true);
    EXPECT_EQ(s.GB_Draw3dHdeg, 0);
    TurnPreview(s, false);
    EXPECT_EQ(s.GB_Draw3dHdeg, 360);
    TurnPreview(s, false);
    EXPECT_EQ(s.GB_Draw3dHdeg, 355);
    s.GB_Draw3dVdeg = 0;
    TiltPreview(s, false);
    EXPECT_EQ(s.GB_Draw3dVdeg, 360);
    s.GB_cvsc = 12;
    SetPreviewGround(s, true);
    EXPECT_EQ(s.GB_cvsc, 0);
    EXPECT_TRUE(s.ground);
}

TEST(PreviewPixels, ScaleAndCentre) {
    PreviewState s;
    // Extent 0..1000 in x, 0..500 in y: the scale is 1.2 * 1000 / 100 = 12 units per pixel.
    const std::vector<PreviewSegment> projected = {{0, 0, 0, 1000, 500}};
    const auto px = PreviewPixels(projected, s, 100, 100);
    ASSERT_EQ(px.size(), 1u);
    EXPECT_DOUBLE_EQ(s.GB_cvsc, 12);
    EXPECT_DOUBLE_EQ(s.GB_xcen, 500);
    EXPECT_DOUBLE_EQ(s.GB_ycen, 250);
    // x: (0 - 500) / 12 + 50 = 8.33 -> 8; y: 100 - round((0 - 250) / 12 + 50 = 29.17) = 71.
    EXPECT_EQ(px[0].x1, 8);
    EXPECT_EQ(px[0].y1, 71);
    EXPECT_EQ(px[0].x2, 92);  // 41.67 + 50 = 91.67 -> 92
    EXPECT_EQ(px[0].y2, 29);  // 100 - round(70.83)
    // The scale stays while the view turns.
    const std::vector<PreviewSegment> bigger = {{0, 0, 0, 5000, 0}};
    PreviewPixels(bigger, s, 100, 100);
    EXPECT_DOUBLE_EQ(s.GB_cvsc, 12);
    // Halves round to even: (x - 0) / 1 + 50 with x = 0.5 gives 50, with 1.5 gives 52.
    PreviewState unit;
    unit.GB_cvsc = 1;
    const std::vector<PreviewSegment> halves = {{0, -0.5, 0, 0.5, 0}};  // centre 0
    const auto hp = PreviewPixels(halves, unit, 100, 100);
    EXPECT_EQ(hp[0].x1, 50);  // 49.5 -> 50
    EXPECT_EQ(hp[0].x2, 50);  // 50.5 -> 50
    // Nothing to draw when every point coincides.
    PreviewState fresh;
    const std::vector<PreviewSegment> point = {{0, 3, 3, 3, 3}};
    EXPECT_TRUE(PreviewPixels(point, fresh, 100, 100).empty());
}

}  // namespace
}  // namespace umbrant
