// The equal-time lines against the ground shaded at least that long, worked out exactly with GEOS
// from the shadow polygons of the sampled instants.
#include <gtest/gtest.h>

#include <cmath>

#include "cad/memory/memory_host.h"
#include "equaltime/equaltime_command.h"
#include "support/geos_context.h"
#include "support/scenes.h"

namespace umbrant {
namespace {

class EqualTimeGeos : public ::testing::Test, public testing::GeosContext {
  protected:
    Geom Polygon(const std::vector<std::pair<double, double>>& ring) const {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h_, static_cast<unsigned>(ring.size() + 1), 2);
        for (std::size_t i = 0; i <= ring.size(); ++i) {
            const auto& [x, y] = ring[i % ring.size()];
            GEOSCoordSeq_setX_r(h_, seq, static_cast<unsigned>(i), x);
            GEOSCoordSeq_setY_r(h_, seq, static_cast<unsigned>(i), y);
        }
        return Own(GEOSGeom_createPolygon_r(h_, GEOSGeom_createLinearRing_r(h_, seq), nullptr, 0));
    }
};

double RingArea(const std::vector<TAcadPoint>& p, double& length) {
    double a = 0;
    length = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const TAcadPoint& q = p[(i + 1) % p.size()];
        a += static_cast<double>(p[i].x * q.y - q.x * p[i].y);
        length += std::hypot(static_cast<double>(q.x - p[i].x), static_cast<double>(q.y - p[i].y));
    }
    return std::fabs(a) / 2;
}

// A box's shadow on the plane at one instant: its footprint swept along the shadow of its roof, the
// convex hull of the footprint and the footprint moved by the roof's shadow offset.
std::vector<std::pair<double, double>> BoxShadow(double x0, double y0, double x1, double y1, double sx,
                                                 double sy) {
    std::vector<std::pair<double, double>> pts = {{x0, y0},           {x1, y0},           {x1, y1},
                                                  {x0, y1},           {x0 + sx, y0 + sy}, {x1 + sx, y0 + sy},
                                                  {x1 + sx, y1 + sy}, {x0 + sx, y1 + sy}};
    // Gift wrapping of eight points.
    std::sort(pts.begin(), pts.end());
    std::vector<std::pair<double, double>> hull;
    auto cross = [](auto o, auto a, auto b) {
        return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
    };
    for (int pass = 0; pass < 2; ++pass) {
        const std::size_t base = hull.size();
        for (const auto& p : pts) {
            while (hull.size() >= base + 2 && cross(hull[hull.size() - 2], hull.back(), p) <= 0)
                hull.pop_back();
            hull.push_back(p);
        }
        hull.pop_back();
        std::reverse(pts.begin(), pts.end());
    }
    return hull;
}

TEST_F(EqualTimeGeos, LevelLinesEncloseTheGroundShadedThatLong) {
    const double x0 = 0, y0 = 0, x1 = 30000, y1 = 15000, height = 25000;
    const BuildingModel model = testing::Box(x0, y0, x1, y1, height);
    for (bool smoothing : {false, true}) {
        MemoryConnection cad;
        RecordingShell shell;
        ShadeCounts counts;
        EqualTimeSettings s;
        s.evalSeconds = 60;  // 60 s
        s.smoothing = smoothing;
        const std::optional<EqualTimeResult> ran = DrawToujikan5A(s, cad, shell, model, counts);
        ASSERT_TRUE(ran && !ran->Refused());
        const EqualTimeResult& run = *ran;
        const SolarContext ctx(s.season, s.latitude, s.northDeg);
        const double lift = height - s.planeHeightM * 1000;

        // The shadow polygon of every sampled instant.
        const InstantRange instants = run.count.instants;
        std::vector<Geom> shadows;
        std::vector<std::vector<std::pair<double, double>>> rings;
        for (std::size_t i = 0; i < instants.Count(); ++i) {
            double A = 0, R = 1;
            ctx.SunPosition(instants.At(i), A, R);
            const double theta = ctx.ShadowDirection(A);
            rings.push_back(
                BoxShadow(x0, y0, x1, y1, lift * R * std::cos(theta), lift * R * std::sin(theta)));
            shadows.push_back(Polygon(rings.back()));
        }
        for (const EqualTimeLevelLines& level : run.levels) {
            ASSERT_FALSE(level.contours.empty()) << LevelText(level.item);
            // Seen from a point on the ground, the box covers one arc of the sun's path, so a point is
            // shaded at T or more instants exactly when it is shaded at instants k and k + T - 1 for
            // some k: the union of those pairwise intersections.
            const std::size_t t = static_cast<std::size_t>(level.threshold);
            std::vector<GEOSGeometry*> parts;
            for (std::size_t k = 0; k + t - 1 < shadows.size(); ++k)
                parts.push_back(GEOSIntersection_r(h_, shadows[k].get(), shadows[k + t - 1].get()));
            Geom all = Own(GEOSGeom_createCollection_r(h_, GEOS_GEOMETRYCOLLECTION, parts.data(),
                                                       static_cast<unsigned>(parts.size())));
            Geom region = Own(GEOSUnaryUnion_r(h_, all.get()));
            double exact = 0;
            GEOSArea_r(h_, region.get(), &exact);

            // The outer lines enclose the ground, less what the lines of their holes enclose.
            double drawn = 0, length = 0;
            for (std::size_t i = 0; i < level.contours.size(); ++i) {
                double l = 0;
                drawn += RingArea(level.contours[i], l) * (level.holes[i] ? -1 : 1);
                length += l;
            }
            const double cells = smoothing ? 3 : 2;
            EXPECT_LE(std::fabs(drawn - exact), length * cells * run.count.frame.m)
                << LevelText(level.item) << (smoothing ? " smoothed" : "") << ": drawn " << drawn << " exact "
                << exact << " length " << length << " cell " << run.count.frame.m;
            // A check of the one-arc argument on sample points: the count of shading instants
            // reaches the threshold exactly inside the region.
            for (int sample = 0; sample < 40; ++sample) {
                const double px = -20000 + 1700.0 * sample, py = -5000 + 2100.0 * (sample % 17);
                std::size_t shaded = 0;
                for (const auto& ring : rings) {
                    bool inside = true;
                    for (std::size_t i = 0; i < ring.size() && inside; ++i) {
                        const auto& a = ring[i];
                        const auto& b = ring[(i + 1) % ring.size()];
                        inside =
                            (b.first - a.first) * (py - a.second) - (b.second - a.second) * (px - a.first) >=
                            0;
                    }
                    shaded += inside;
                }
                Geom p = Own(GEOSGeom_createPointFromXY_r(h_, px, py));
                EXPECT_EQ(shaded >= t, GEOSIntersects_r(h_, region.get(), p.get()) == 1) << px << "," << py;
            }
        }
    }
}

}  // namespace
}  // namespace umbrant
