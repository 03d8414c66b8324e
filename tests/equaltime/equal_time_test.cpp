// The equal-time computation as a value, without a drawing or a window.
#include "equaltime/equal_time.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/scenes.h"

namespace umbrant {
namespace {

// A 20 m block shades its own footprint all day: every level holds one region around it, and at
// 60-second steps the day from 8:00 to 16:00 samples 479 instants on a 1200-cell mesh, so the
// "8.0Hr" level needs all 479 counts.
TEST(ComputeEqualTime, EveryLevelGoesRoundTheFootprint) {
    EqualTimeInput input{testing::Box(0, 0, 20000, 10000, 20000), {}};
    input.settings.evalSeconds = 60;
    ShadeCounts counts;
    RunControl run;
    const EqualTimeResult r = ComputeEqualTime(input, counts, run);
    EXPECT_EQ(r.status, StudyStatus::Done);
    EXPECT_EQ(r.count.frame.N, 1200);
    EXPECT_EQ(r.count.instants.Count(), 479u);
    ASSERT_EQ(r.levels.size(), 14u);
    EXPECT_EQ(r.levels.front().item, 13);  // from "8.0Hr" down
    EXPECT_EQ(r.levels.front().threshold, 479);
    EXPECT_EQ(r.contours, 14);
    const double m = r.count.frame.m;
    for (const EqualTimeLevelLines& level : r.levels) {
        ASSERT_EQ(level.contours.size(), 1u) << level.hours;
        ASSERT_EQ(level.labelAnchors.size(), 1u) << level.hours;
        double xmin = 1e300, xmax = -1e300, ymin = 1e300;
        for (const TAcadPoint& p : level.contours[0]) {
            xmin = std::min(xmin, static_cast<double>(p.x));
            xmax = std::max(xmax, static_cast<double>(p.x));
            ymin = std::min(ymin, static_cast<double>(p.y));
        }
        EXPECT_LE(xmin, m) << level.hours;
        EXPECT_GE(xmax, 20000 - m) << level.hours;
        EXPECT_LE(ymin, m) << level.hours;
    }
}

TEST(ComputeEqualTime, APlanWithoutHeightsIsRefused) {
    EqualTimeInput input{testing::Box(0, 0, 20000, 10000, 0), {}};
    ShadeCounts counts;
    RunControl run;
    const EqualTimeResult r = ComputeEqualTime(input, counts, run);
    EXPECT_EQ(r.status, StudyStatus::Refused);
    ASSERT_TRUE(r.refusal);
    EXPECT_NE(r.refusal->message.find("4.000 m"), std::string::npos);
    EXPECT_TRUE(r.levels.empty());
}

}  // namespace
}  // namespace umbrant
