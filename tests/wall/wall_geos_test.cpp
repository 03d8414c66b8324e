// The hourly wall shadows against the exact projection of a box onto the wall plane (GEOS).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/geos_context.h"
#include "support/scenes.h"
#include "wall/wall_shadow.h"

namespace umbrant {
namespace {

// Compares the drawn wall shadows with areas worked out by a second route: the box's corners are
// carried onto the wall plane, their hull is clipped to the wall's rectangle by GEOS, and the
// outlines are clipped to the same rectangle.
class WallGeos : public ::testing::Test, public testing::GeosContext {
  protected:
    // Takes the ring by value because it appends the first corner again: GEOS accepts a linear
    // ring only when closed. The ring must hold at least one point for front().
    Geom Polygon(std::vector<std::pair<double, double>> ring) const {
        ring.push_back(ring.front());
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h_, static_cast<unsigned>(ring.size()), 2);
        for (std::size_t i = 0; i < ring.size(); ++i) {
            GEOSCoordSeq_setX_r(h_, seq, static_cast<unsigned>(i), ring[i].first);
            GEOSCoordSeq_setY_r(h_, seq, static_cast<unsigned>(i), ring[i].second);
        }
        // The linear ring takes over the sequence and the polygon takes over the ring, so only the
        // polygon is left to own.
        return Own(GEOSGeom_createPolygon_r(h_, GEOSGeom_createLinearRing_r(h_, seq), nullptr, 0));
    }
    double Area(const GEOSGeometry* g) const {
        double a = 0;
        GEOSArea_r(h_, g, &a);
        return a;
    }
};

TEST_F(WallGeos, EachHourlyWallShadowIsTheBoxsProjectionOnTheWall) {
    struct Scene {
        double x0, y0, x1, y1, height;
        double wallY, wallFrom, wallTo;
        Season season;
    };
    const Scene scenes[] = {
        {0, 0, 20000, 10000, 25000, 25000, -10000, 30000, Season::Winter},   // a wide wall behind
        {-5000, 0, 8000, 10000, 22000, 15000, 0, 20000, Season::Winter},     // past the wall's end
        {0, 0, 12000, 12000, 40000, 30000, -20000, 40000, Season::Equinox},  // over the top
    };
    for (const Scene& sc : scenes) {
        const BuildingModel model = testing::Box(sc.x0, sc.y0, sc.x1, sc.y1, sc.height);
        TLineEnt wall;
        wall.st = MakeAcadPoint(sc.wallFrom, sc.wallY, 0);
        wall.ed = MakeAcadPoint(sc.wallTo, sc.wallY, 0);
        ASSERT_TRUE(OrientWall(wall, model));
        SetWallHeights(wall);
        const double length = WallLength(wall), height = WallHeight(wall);
        const SolarContext ctx(sc.season, {36, 0, 0}, 90);
        const OutlineOptions outline;
        // Wall coordinates: x runs along the wall from its start, y up from the ground.
        Geom rect = Polygon({{0, 0}, {length, 0}, {length, height}, {0, height}});
        int compared = 0;
        for (double t : HourlyTimes(8, 16, 1)) {
            const WallTime time = ComputeWallTime(outline, model, wall, ctx, t);
            double A = 0, R = 1;
            ctx.SunPosition(t, A, R);
            const double theta = ctx.ShadowDirection(A);
            // The box's corners carried along the sun's rays onto the wall plane (y = wallY here):
            // the plan distance to the wall along the shadow direction, the height lost on the way.
            std::vector<std::pair<double, double>> projected;
            for (double x : {sc.x0, sc.x1})
                for (double y : {sc.y0, sc.y1})
                    for (double z : {0.0, sc.height}) {
                        // Travel until y reaches wallY, so sin(theta) must not be 0. In the first
                        // scene with theta at 90 degrees and R = 1, the top corner (20000, 10000,
                        // 25000) has d = 15000 and lands at x = 30000, height 10000. Ground
                        // corners land below 0 and the rectangle cuts that part off.
                        const double d = (sc.wallY - y) / std::sin(theta);
                        projected.emplace_back(x + d * std::cos(theta) - sc.wallFrom, z - d / R);
                    }
            // Their convex hull.
            std::sort(projected.begin(), projected.end());
            // Monotone chain over the sorted points: the first pass builds the lower side, the
            // second, over the reversed points, the upper. A box is convex, so the hull of its
            // projected corners is its whole projection.
            std::vector<std::pair<double, double>> hull;
            for (int pass = 0; pass < 2; ++pass) {
                const std::size_t base = hull.size();
                for (const auto& p : projected) {
                    // Keeping base + 2 points stops the second pass from eating into the first
                    // one's chain. Only a left turn survives, so collinear and repeated points
                    // drop out.
                    while (hull.size() >= base + 2) {
                        const auto& o = hull[hull.size() - 2];
                        const auto& a = hull.back();
                        if ((a.first - o.first) * (p.second - o.second) -
                                (a.second - o.second) * (p.first - o.first) >
                            0)
                            break;
                        hull.pop_back();
                    }
                    hull.push_back(p);
                }
                // The last point of each pass is the first of the other.
                hull.pop_back();
                std::reverse(projected.begin(), projected.end());
            }
            Geom exact = Own(GEOSIntersection_r(h_, Polygon(hull).get(), rect.get()));
            const double exactArea = Area(exact.get());

            double drawnArea = 0;
            for (const auto& outline : time.outlines) {
                // Only the segments' starts are taken, which relies on each segment beginning
                // where the one before ends; Polygon closes the ring.
                std::vector<std::pair<double, double>> ring;
                for (const TLineEnt& s : outline)
                    ring.emplace_back(static_cast<double>(s.st.x), static_cast<double>(s.st.y));
                Geom clipped = Own(GEOSIntersection_r(h_, Polygon(ring).get(), rect.get()));
                // Areas are summed, not united, so overlapping outlines would count twice and show
                // as an excess.
                drawnArea += Area(clipped.get());
            }
            // The relative tolerance below would be zero here. Outlines may still exist, provided
            // they cover none of the rectangle.
            if (exactArea == 0) {
                EXPECT_EQ(drawnArea, 0) << t;
                continue;
            }
            EXPECT_NEAR(drawnArea, exactArea, 1e-6 * exactArea)
                << "scene at y " << sc.wallY << ", " << t << " h";
            EXPECT_EQ(time.outlines.size(), 1u);
            ++compared;
        }
        // Each scene must have at least four hours with shadow on the wall, or the comparison
        // could pass having checked almost nothing.
        EXPECT_GT(compared, 3);
    }
}

}  // namespace
}  // namespace umbrant
