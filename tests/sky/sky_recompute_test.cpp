// The sky factors of measurement points computed on their own, without a drawing or a window: the
// figures against the exact value of a street between two blocks, the notes of points that cannot be
// measured, the refusals, and the stop of a long run.
#include "sky/sky_recompute.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/scenes.h"

namespace umbrant {
namespace {

using testing::Box;

// Two 20 m blocks 10 m long either side of a 4 m street.
BuildingModel Street() {
    BuildingModel model = Box(-12000, -5000, -2000, 5000, 20000);
    const BuildingModel second = Box(2000, -5000, 12000, 5000, 20000);
    model.insert(model.end(), second.begin(), second.end());
    return model;
}

SkyFactorsResult Compute(const BuildingModel& model, std::vector<MeasurementPoint> points,
                         SkySettings settings = {}) {
    RunControl run;
    return ComputeSkyFactors(SkyFactorsInput{model, std::move(points), settings, SkyMapType::kB, false, 2},
                             run);
}

// In the middle of the street the exact sky factor is 25.768 % (the figure the map's tests and the
// GEOS reference hold the triangle methods to, within a tenth); a point inside a block and one on a
// wall get no figures, only their notes, in the order of the points.
TEST(ComputeSkyFactors, FiguresOfAStreetAndNotesOfPointsInsideOrOnAWall) {
    const SkyFactorsResult r =
        Compute(Street(), {{0, 0, "街路", 0}, {-7000, 0, "中", 0}, {-2000, 0, "壁", 0}});
    EXPECT_EQ(r.status, StudyStatus::Partial);
    ASSERT_EQ(r.points.size(), 3u);
    const SkyPointResult& street = r.points[0];
    EXPECT_EQ(street.point.name, "街路");
    EXPECT_EQ(street.trace, SkyTrace::kClosed);
    ASSERT_TRUE(street.factors.ok);
    EXPECT_NEAR(*street.factors.planned, 25.768, 0.1);
    EXPECT_NEAR(*street.factors.conforming, 25.768, 0.1);
    EXPECT_LE(*street.factors.planned, *street.factors.conforming);
    EXPECT_FALSE(street.factors.area);
    EXPECT_TRUE(street.outlines.empty()) << "outlines are kept only when asked for";
    for (std::size_t k : {1u, 2u}) {
        EXPECT_EQ(r.points[k].trace, SkyTrace::kNone);
        EXPECT_FALSE(r.points[k].factors.planned || r.points[k].factors.conforming);
    }
    ASSERT_EQ(r.notes.size(), 2u);
    EXPECT_EQ(r.notes[0].item, "中");
    EXPECT_EQ(r.notes[0].message, kSkyPointInsideMessage);
    EXPECT_EQ(r.notes[1].item, "壁");
    EXPECT_EQ(r.notes[1].message, kSkyPointOnFaceMessage);
}

// Each point is measured on its own plane: above the blocks' tops a point sees nothing of them.
TEST(ComputeSkyFactors, EachPointOnItsOwnPlane) {
    const SkyFactorsResult r = Compute(Street(), {{0, 0, "1", 0}, {0, 0, "2", 25000}});
    ASSERT_EQ(r.status, StudyStatus::Done);
    EXPECT_EQ(r.points[0].trace, SkyTrace::kClosed);
    EXPECT_EQ(r.points[1].trace, SkyTrace::kNone);
    EXPECT_DOUBLE_EQ(r.points[1].frame.planeHeightMm, 25000);
}

TEST(ComputeSkyFactors, RefusesWhatCannotBeComputed) {
    SkySettings noRadius;
    noRadius.typeB.radiusPaperMm = 0;
    struct Case {
        const char* what;
        BuildingModel model;
        SkySettings settings;
        double planeMm;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no building", {}, {}, 0, kSkyNoBuildingMessage},
        {"no map radius", Street(), noRadius, 0, kSkySizeMessage},
        {"a plane above the whole building",
         Street(),
         {},
         21000,
         "測定面（21.000 m）より高い建物がありません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SkyFactorsResult r = Compute(c.model, {{0, 0, "1", c.planeMm}}, c.settings);
        ASSERT_TRUE(r.Refused());
        EXPECT_NE(r.refusal->message.find(c.message), std::string::npos) << r.refusal->message;
    }
}

// A long run: 3000 points round the study scene. A stop asked for from another thread once the run
// is under way ends it after the points under way; the points not begun have no figures.
TEST(ComputeSkyFactors, AStopFromAnotherThreadEndsALongRun) {
    SkyFactorsInput input;
    input.building = testing::StudyScene();
    for (int k = 0; k < 3000; ++k)
        input.points.push_back({-60000 + 60.0 * k, -60000 - 10.0 * (k % 11), std::to_string(k + 1), 0});
    input.threads = 2;
    RunControl run;
    std::thread stopper([&] {
        while (run.Snapshot().phase.empty()) std::this_thread::yield();
        run.RequestStop();
    });
    const SkyFactorsResult r = ComputeSkyFactors(input, run);
    stopper.join();
    EXPECT_EQ(r.status, StudyStatus::Stopped);
    ASSERT_EQ(r.points.size(), 3000u);
    EXPECT_FALSE(r.points.back().factors.planned);
}

}  // namespace
}  // namespace umbrant
