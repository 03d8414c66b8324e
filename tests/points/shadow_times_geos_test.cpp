// Shadow times at points of the sample drawing against GEOS: at every sampled instant, a point is in
// shadow when the union of the edges' shadow quadrilaterals, built by GEOS, covers it.
#include <geos_c.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cad/acquisition.h"
#include "cad/memory/memory_host.h"
#include "model/shadow_times_table.h"
#include "points/shadow_times.h"

#include "support/geos_context.h"

namespace umbrant {
namespace {

using Geom = testing::GeosContext::Geom;

struct XY {
    double x, y;
};

// Points every 5 m along the lines 5 m and 10 m outside the site (0..40 m by 0..35 m), and their
// corners. None lies on the line of a wall: at noon a north-south wall's shadow runs along its own
// line, and a point there sits on the shadow's boundary, where the exact answer is a matter of the
// last bit (the program counts it shaded).
std::vector<XY> PointsOnTheMeasurementLines() {
    std::vector<XY> points;
    for (double d : {5000.0, 10000.0}) {
        const double x0 = -d, y0 = -d, x1 = 40000 + d, y1 = 35000 + d;
        for (double x = x0 + 1250; x < x1; x += 5000) points.push_back({x, y0}), points.push_back({x, y1});
        for (double y = y0 + 1250; y < y1; y += 5000) points.push_back({x0, y}), points.push_back({x1, y});
        for (double x : {x0, x1})
            for (double y : {y0, y1}) points.push_back({x, y});
    }
    return points;
}

class ShadowTimesGeos : public ::testing::Test, protected testing::GeosContext {
  protected:
    BuildingModel model;
    void SetUp() override {
        MemoryConnection cad;
        cad.Document().LoadDxf(std::string(UMBRANT_TEST_DATA) + "/../../examples/sample_site.dxf");
        cad.Document().PushInput(ScriptedInput::SelectLayer("BUILDING"));
        RecordingShell shell;
        ASSERT_TRUE(AcquireBuilding(cad, shell, model).selected);
    }

    GEOSGeometry* Shape(const std::vector<XY>& corners) {
        double twiceArea = 0;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const XY& a = corners[i];
            const XY& b = corners[(i + 1) % corners.size()];
            twiceArea += a.x * b.y - b.x * a.y;
        }
        const bool flat = twiceArea == 0;
        const unsigned n = static_cast<unsigned>(corners.size()) + (flat ? 0 : 1);
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h_, n, 2);
        for (unsigned i = 0; i < n; ++i) {
            GEOSCoordSeq_setX_r(h_, seq, i, corners[i % corners.size()].x);
            GEOSCoordSeq_setY_r(h_, seq, i, corners[i % corners.size()].y);
        }
        if (flat) return GEOSGeom_createLineString_r(h_, seq);
        return GEOSGeom_createPolygon_r(h_, GEOSGeom_createLinearRing_r(h_, seq), nullptr, 0);
    }

    // The shadow on the plane at one instant: the union of the quadrilaterals of the edges that
    // stand above the plane. Empty when the sun casts none.
    Geom Shadow(const SolarContext& ctx, double hours, double planeHeightMm) {
        double A = 0, R = 1;
        const bool placed = ctx.SunPosition(hours, A, R);
        std::vector<GEOSGeometry*> parts;
        if (placed && R > 0 && std::isfinite(R)) {
            const double theta = ctx.ShadowDirection(A);
            for (const TLineEnt& e : model) {
                if (!(e.st.z > planeHeightMm && e.ed.z > planeHeightMm)) continue;
                const TAcadPoint st = ShadowOfPoint(e.st, planeHeightMm, R, theta);
                const TAcadPoint ed = ShadowOfPoint(e.ed, planeHeightMm, R, theta);
                auto d = [](long double v) { return static_cast<double>(v); };
                parts.push_back(Shape({{d(e.st.x), d(e.st.y)},
                                       {d(e.ed.x), d(e.ed.y)},
                                       {d(ed.x), d(ed.y)},
                                       {d(st.x), d(st.y)}}));
            }
        }
        Geom all = Own(GEOSGeom_createCollection_r(h_, GEOS_GEOMETRYCOLLECTION, parts.data(),
                                                   static_cast<unsigned>(parts.size())));
        return Own(GEOSUnaryUnion_r(h_, all.get()));
    }

    // The day at the given step, the shade of every point decided by GEOS, and the result of the
    // program: counts and intervals must agree instant for instant. Returns how often a point's
    // shade changed from one instant to the next.
    int Compare(const ShadowTimesSettings& s, const std::vector<XY>& points, double planeHeightMm = 0) {
        const SolarContext ctx(s.season, s.latitude, s.northDeg);
        const double q = EvalStepMinutes(s.evalSeconds, s.fine);
        const int K = InstantCount(s.startHours, s.endHours, q);
        const double hp = planeHeightMm;

        struct Expected {
            long long shaded = 0;
            std::vector<std::pair<double, double>> intervals;
            bool open = false;
        };
        std::vector<Expected> expected(points.size());
        std::vector<Geom> probes;
        for (const XY& p : points) probes.push_back(Own(GEOSGeom_createPointFromXY_r(h_, p.x, p.y)));
        long long anyShade = 0;
        int changes = 0;
        for (int k = 0; k < K; ++k) {
            const double t = InstantHours(s.startHours, k, q);
            const Geom shadow = Shadow(ctx, t, hp);
            const GEOSPreparedGeometry* prepared = GEOSPrepare_r(h_, shadow.get());
            for (std::size_t i = 0; i < points.size(); ++i) {
                Expected& e = expected[i];
                const bool shaded = GEOSPreparedCovers_r(h_, prepared, probes[i].get()) == 1;
                if (k > 0 && shaded != e.open) ++changes;
                if (shaded) {
                    ++e.shaded;
                    if (!e.open) e.intervals.push_back({t, -1});
                } else if (e.open) {
                    e.intervals.back().second = t;
                }
                e.open = shaded;
                if (k == K - 1 && e.open) e.intervals.back().second = InstantHours(s.startHours, K, q);
            }
            GEOSPreparedGeom_destroy_r(h_, prepared);
        }

        std::vector<TTempPoint> picks;
        for (const XY& p : points) picks.push_back(TTempPoint{0, MakeAcadPoint(p.x, p.y, 0), {}});
        PointTable table = MakeTokuteiTable();
        TempPointsToSG(picks, table);
        RunControl control;
        const ShadowTimesResult run = GetTokuteiJikan(table, model, s, planeHeightMm, control);
        EXPECT_EQ(run.instants, K);
        EXPECT_EQ(run.points.size(), points.size());
        for (std::size_t r = 0; r < run.points.size(); ++r) {
            const PointShadowTimes& row = run.points[r];
            std::size_t i = 0;
            while (points[i].x != row.point.x || points[i].y != row.point.y) ++i;
            const Expected& e = expected[i];
            SCOPED_TRACE(::testing::Message() << "point " << row.point.x << ", " << row.point.y);
            anyShade += e.shaded;
            EXPECT_EQ(row.shadedInstants, e.shaded);
            EXPECT_EQ(row.intervals.size(), std::min<std::size_t>(3, e.intervals.size()));
            for (std::size_t j = 0; j < std::min(row.intervals.size(), e.intervals.size()); ++j) {
                EXPECT_EQ(row.intervals[j].inHours, e.intervals[j].first);
                EXPECT_EQ(row.intervals[j].outHours, e.intervals[j].second);
            }
            // The rows follow the points' order.
            EXPECT_EQ(table.Cell(static_cast<int>(r) + 1, 4),
                      FormatTimeHMS(static_cast<double>(e.shaded) * q / 60));
        }
        EXPECT_GT(anyShade, 0) << "the points see some shadow";
        return changes;
    }
};

TEST_F(ShadowTimesGeos, MeasurementLinesAtSixtySecondSteps) {
    ShadowTimesSettings s;
    s.evalSeconds = 60;
    EXPECT_GT(Compare(s, PointsOnTheMeasurementLines(), 4000), 0);
}

TEST_F(ShadowTimesGeos, NorthLinesAtOneSecondSteps) {
    std::vector<XY> north;
    std::vector<TTempPoint> picks;
    for (const XY& p : PointsOnTheMeasurementLines())
        if (p.y > 35000) north.push_back(p), picks.push_back(TTempPoint{0, MakeAcadPoint(p.x, p.y, 0), {}});
    // Five minutes around the first two instants at which a shadow's edge passes one of the points.
    ShadowTimesSettings s;
    s.evalSeconds = 60;
    PointTable coarse = MakeTokuteiTable();
    TempPointsToSG(picks, coarse);
    std::vector<double> passes;
    RunControl control;
    for (const PointShadowTimes& row : GetTokuteiJikan(coarse, model, s, 0, control).points)
        for (const ShadowInterval& i : row.intervals)
            for (double t : {i.inHours, *i.outHours})
                if (t > 8.1 && t < 15.9 && passes.size() < 2 &&
                    (passes.empty() || std::abs(t - passes[0]) > 0.5))
                    passes.push_back(t);
    ASSERT_EQ(passes.size(), 2u);

    s.evalSeconds = 10;
    s.fine = true;
    for (double t : passes) {
        s.startHours = t - 2.5 / 60;
        s.endHours = t + 2.5 / 60;
        EXPECT_GT(Compare(s, north), 0) << "the shadow's edge passes a point within the minutes";
    }
}

}  // namespace
}  // namespace umbrant
