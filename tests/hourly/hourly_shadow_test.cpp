// The hourly computation as a value, without a drawing or a window.
#include "hourly/hourly_shadow.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/scenes.h"

namespace umbrant {
namespace {

using testing::Box;

TEST(ComputeHourly, ABoxAtEveryHourWithItsNoonShadowDueNorth) {
    HourlyInput input{Box(0, 0, 10000, 10000, 10000), {}};
    RunControl run;
    const HourlyResult r = ComputeHourly(input, run);
    EXPECT_EQ(r.status, StudyStatus::Done);
    EXPECT_TRUE(r.notes.empty());
    EXPECT_DOUBLE_EQ(r.latitudeDeg, 36.0);
    ASSERT_EQ(r.steps.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_DOUBLE_EQ(r.steps[i].t, 8.0 + static_cast<double>(i));
        EXPECT_EQ(r.steps[i].outlines.size(), 1u);
    }
    // At noon the top, 6 m above the plane, throws its shadow 6000 R due north: the outline's
    // northernmost vertex, where its label goes, lies at y = 10000 + 6000 R.
    const HourlyStep& noon = r.steps[4];
    EXPECT_NEAR(static_cast<double>(noon.outlines[0].labelAnchor.y), 10000 + 6000 * noon.R, 1e-6);
    EXPECT_NEAR(noon.A, 0, 1e-12);
    // Progress: one step per time, all done.
    const RunControl::Progress p = run.Snapshot();
    EXPECT_EQ(p.maximum, 9);
    EXPECT_EQ(p.position, 9);
}

// Refusals come back in the result, with nothing computed; hours without sun are notes of a
// partial run (at 60 degrees north in winter the sun rises after 9:00 and sets before 15:00).
TEST(ComputeHourly, RefusalsAndNotesAreValues) {
    struct Case {
        const char* name;
        double planeM, latitudeDeg, intervalHours;
        StudyStatus status;
        std::size_t steps, notes;
    };
    const Case cases[] = {
        {"plane above the building", 12, 36, 1, StudyStatus::Refused, 0, 0},
        {"no interval", 4, 36, 0, StudyStatus::Refused, 0, 0},
        {"sun never up", 4, 70, 1, StudyStatus::Refused, 0, 0},
        {"dark hours", 4, 60, 1, StudyStatus::Partial, 9, 4},
    };
    for (const Case& c : cases) {
        HourlyInput input{Box(0, 0, 10000, 10000, 10000), {}};
        input.settings.planeHeightM = c.planeM;
        input.settings.latitude = {c.latitudeDeg, 0, 0};
        input.settings.intervalHours = c.intervalHours;
        RunControl run;
        const HourlyResult r = ComputeHourly(input, run);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.refusal.has_value(), c.status == StudyStatus::Refused) << c.name;
        EXPECT_EQ(r.steps.size(), c.steps) << c.name;
        EXPECT_EQ(r.notes.size(), c.notes) << c.name;
    }
}

}  // namespace
}  // namespace umbrant
