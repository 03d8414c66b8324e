// The sky map of one point computed without a drawing: the parts of a building seen over more than
// half a circle, their outlines, and the sector, triangles and numbered corners of the tables.
#include "sky/sky_map.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/scenes.h"

namespace umbrant {
namespace {

using testing::Box;

constexpr double kPi = 3.141592653589793;

// Two 20 m blocks 10 m long either side of a 4 m street, the point in its middle.
SkyMapInput Street(SkyMethod method) {
    SkyMapInput input;
    input.building = Box(-12000, -5000, -2000, 5000, 20000);
    const BuildingModel second = Box(2000, -5000, 12000, 5000, 20000);
    input.building.insert(input.building.end(), second.begin(), second.end());
    input.settings.method = method;
    input.point = MakeAcadPoint(0, 0, 0);
    return input;
}

// The exact sky factor there is 25.768 % (within the tenth the map's tests allow the triangles); the
// sectors of the parts add up to all directions but the street's two gaps, each 2 atan(2 / 5) wide.
TEST(ComputeSkyMap, AStreetBetweenTwoBlocksInParts) {
    for (SkyMethod method : {SkyMethod::kPlanned, SkyMethod::kConforming}) {
        SCOPED_TRACE(static_cast<int>(method));
        RunControl run;
        const SkyMapInput input = Street(method);
        const SkyMapResult map = ComputeSkyMap(input, run);
        ASSERT_EQ(map.status, StudyStatus::Done);
        ASSERT_EQ(map.trace, SkyTrace::kClosed);
        ASSERT_GT(map.parts.size(), 1u);
        for (const SkyMapPartGeometry& part : map.parts) {
            EXPECT_FALSE(part.edgeChains.empty());
            EXPECT_GE(part.outline.size(), 3u);
        }
        const SkyTables tables = ComputeSkyTables(map, method);
        ASSERT_TRUE(tables.sector && tables.areas);
        EXPECT_NEAR(tables.sector->thetaDeg, 360 - 4 * std::atan(2.0 / 5.0) * 180 / kPi, 0.01);
        EXPECT_NEAR(tables.areas->factor, 25.768, 0.1);
        for (std::size_t k = 0; k < tables.triangles.size(); ++k)
            EXPECT_EQ(tables.triangles[k].row.no, static_cast<int>(k) + 1);
        // The near corners of both blocks are listed, each number once, in order.
        ASSERT_GE(tables.positions.size(), 4u);
        for (std::size_t k = 1; k < tables.positions.size(); ++k)
            EXPECT_LT(tables.positions[k - 1].no, tables.positions[k].no);
    }
}

TEST(ComputeSkyMap, NoMapForAPointInsideTheBuildingOrOnItsWall) {
    struct Case {
        double x, y;
        const char* message;
    } cases[] = {{-7000, 0, kSkyPointInsideMessage}, {-2000, 0, kSkyPointOnFaceMessage}};
    for (const Case& c : cases) {
        SkyMapInput input = Street(SkyMethod::kPlanned);
        input.point = MakeAcadPoint(c.x, c.y, 0);
        RunControl run;
        const SkyMapResult map = ComputeSkyMap(input, run);
        ASSERT_TRUE(map.Refused());
        EXPECT_EQ(map.refusal->message, c.message);
        EXPECT_TRUE(map.parts.empty());
    }
}

// Above the blocks' tops the map is bare: nothing to trace, no tables; the AREA method finds no
// corners and leaves the tables empty too.
TEST(ComputeSkyMap, ABareMapAndTheAreaMethodHaveNoTables) {
    SkyMapInput above = Street(SkyMethod::kPlanned);
    above.settings.planeHeightMm = 25000;
    RunControl run;
    const SkyMapResult bare = ComputeSkyMap(above, run);
    EXPECT_EQ(bare.status, StudyStatus::Done);
    EXPECT_EQ(bare.trace, SkyTrace::kNone);
    EXPECT_FALSE(ComputeSkyTables(bare, SkyMethod::kPlanned).sector);

    const SkyMapResult map = ComputeSkyMap(Street(SkyMethod::kArea), run);
    ASSERT_EQ(map.trace, SkyTrace::kClosed);
    const SkyTables tables = ComputeSkyTables(map, SkyMethod::kArea);
    EXPECT_FALSE(tables.sector);
    EXPECT_TRUE(tables.triangles.empty() && tables.positions.empty());
}

}  // namespace
}  // namespace umbrant
