// The ground the edges' shadows cover, and the figure without the edges deep inside it.
#include "hourly/shadow_cover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "hourly/hourly_shadow.h"
#include "support/scenes.h"

namespace umbrant {
namespace {

using testing::Edge;

TAcadPoint P(double x, double y) {
    return MakeAcadPoint(x, y, 0);
}

// One top edge 10 m up, the plane at 4 m and R = 2: its shadow lies 12 m along the direction. With
// the shadow along +Y the quadrilateral is the rectangle (0, 0)-(10000, 12000); along 30 degrees it
// is the parallelogram (0, 0), (10000, 0), (20392.3, 6000), (10392.3, 6000) whose middle is
// (10196.2, 3000). Each segment starts deep inside; where it ends decides.
TEST(ShadowCover, OneEdgesQuadrilateral) {
    const std::vector<TLineEnt> model = {Edge(0, 0, 10000, 10000, 0, 10000)};
    struct Case {
        const char* what;
        double theta;
        TAcadPoint a, b;
        bool covered;
    };
    const double up = std::acos(-1.0) / 2, thirty = std::acos(-1.0) / 6;
    const Case cases[] = {
        {"to 1.5 mm from a corner", up, P(5000, 6000), P(1.5, 11998.5), true},
        {"to 0.5 mm from a side", up, P(5000, 6000), P(0.5, 6000), false},
        {"onto the plan", up, P(5000, 6000), P(5000, 0), false},
        {"past the shadow", up, P(5000, 6000), P(5000, 12000.5), false},
        {"out of the side", up, P(5000, 6000), P(10001, 6000), false},
        // (5000, 1000) is 1000 mm above the plan and 1634 mm right of the left side.
        {"slanting, well inside", thirty, P(10196.2, 3000), P(5000, 1000), true},
        {"slanting, 0.5 mm from the plan", thirty, P(10196.2, 3000), P(10000, 0.5), false},
        {"slanting, left of the left side", thirty, P(10196.2, 3000), P(1000, 3000), false},
    };
    for (const Case& c : cases) {
        const ShadowCover cover(model, 4000, 2, c.theta);
        EXPECT_EQ(cover.Quads(), 1u);
        EXPECT_EQ(cover.Covers(c.a, c.b), c.covered) << c.what;
        EXPECT_EQ(cover.Covers(c.b, c.a), c.covered) << c.what << ", the other way round";
    }
    // Edges whose shadow is a line (verticals, and edges at or below the plane) cover nothing.
    const std::vector<TLineEnt> lines = {Edge(0, 0, 0, 0, 0, 10000), Edge(0, 0, 3000, 10000, 0, 3000)};
    const ShadowCover flat(lines, 4000, 2, up);
    EXPECT_EQ(flat.Quads(), 0u);
    EXPECT_FALSE(flat.Covers(P(1, 1), P(2, 2)));
}

// Random walls; random segments, half of them from inside a quadrilateral to within a few
// millimetres of one of its sides. Every segment said to be covered is checked point by point
// against the quadrilaterals worked out here, each point at least the margin inside one of them.
TEST(ShadowCover, CoversOnlyWhatLiesDeepInside) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> place(0, 40000), length(-8000, 8000), height(6000, 16000);
    const double plane = 4000, R = 1.6;
    for (const double theta : {0.4, 2.0, 4.5}) {
        std::vector<TLineEnt> model;
        struct Quad {
            double x[4], y[4];
        };
        std::vector<Quad> quads;
        for (int i = 0; i < 400; ++i) {
            const double x = place(rng), y = place(rng), h = height(rng);
            const double x2 = x + length(rng), y2 = y + length(rng);
            model.push_back(Edge(x, y, h, x2, y2, h));
            const double dx = (h - plane) * R * std::cos(theta), dy = (h - plane) * R * std::sin(theta);
            quads.push_back({{x, x2, x2 + dx, x + dx}, {y, y2, y2 + dy, y + dy}});
        }
        // How far inside the quadrilateral a point lies (negative outside).
        auto depth = [](const Quad& q, double px, double py) {
            double twice = 0;
            for (int k = 0; k < 4; ++k) twice += q.x[k] * q.y[(k + 1) % 4] - q.x[(k + 1) % 4] * q.y[k];
            const double turn = twice > 0 ? 1 : -1;
            double least = 1e300;
            for (int k = 0; k < 4; ++k) {
                const double ex = q.x[(k + 1) % 4] - q.x[k], ey = q.y[(k + 1) % 4] - q.y[k];
                const double len = std::hypot(ex, ey);
                if (len == 0) continue;
                least = std::min(least, turn * (ex * (py - q.y[k]) - ey * (px - q.x[k])) / len);
            }
            return least;
        };
        const ShadowCover cover(model, plane, R, theta);
        std::uniform_real_distribution<double> step(-3000, 3000), unit(0, 1), offset(-3, 3);
        std::uniform_int_distribution<std::size_t> pick(0, quads.size() - 1);
        int covered = 0;
        for (int i = 0; i < 1200; ++i) {
            double ax = place(rng), ay = place(rng), bx = ax + step(rng), by = ay + step(rng);
            if (i % 2 == 1) {
                // From inside a quadrilateral to a few millimetres either side of one of its sides.
                const Quad& q = quads[pick(rng)];
                const double u = unit(rng), v = unit(rng);
                ax = (1 - v) * ((1 - u) * q.x[0] + u * q.x[1]) + v * ((1 - u) * q.x[3] + u * q.x[2]);
                ay = (1 - v) * ((1 - u) * q.y[0] + u * q.y[1]) + v * ((1 - u) * q.y[3] + u * q.y[2]);
                const int k = static_cast<int>(4 * unit(rng)) % 4;
                const double t = unit(rng), ex = q.x[(k + 1) % 4] - q.x[k], ey = q.y[(k + 1) % 4] - q.y[k];
                const double len = std::hypot(ex, ey), d = offset(rng);
                bx = q.x[k] + t * ex + d * ey / len;
                by = q.y[k] + t * ey - d * ex / len;
            }
            if (!cover.Covers(P(ax, ay), P(bx, by))) continue;
            ++covered;
            for (int k = 0; k <= 32; ++k) {
                const double t = k / 32.0, px = ax + (bx - ax) * t, py = ay + (by - ay) * t;
                double deepest = -1e300;
                for (const Quad& q : quads) deepest = std::max(deepest, depth(q, px, py));
                ASSERT_GE(deepest, ShadowCover::kMarginMm - 1e-6) << "theta " << theta << ", segment " << i;
            }
        }
        // Most of the ground is under several shadows: many segments are covered.
        EXPECT_GT(covered, 300) << "theta " << theta;
    }
}

// Distance from a point to a closed chain.
double DistanceToChain(const TAcadPoint& p, const std::vector<TLineEnt>& chain) {
    double best = 1e300;
    for (const TLineEnt& s : chain) {
        const double ax = static_cast<double>(s.st.x), ay = static_cast<double>(s.st.y);
        const double ex = static_cast<double>(s.ed.x) - ax, ey = static_cast<double>(s.ed.y) - ay;
        const double px = static_cast<double>(p.x) - ax, py = static_cast<double>(p.y) - ay;
        const double len2 = ex * ex + ey * ey;
        const double t = len2 > 0 ? std::clamp((px * ex + py * ey) / len2, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(px - t * ex, py - t * ey));
    }
    return best;
}

double Area(const std::vector<TLineEnt>& chain) {
    long double a = 0;
    for (const TLineEnt& s : chain) a += s.st.x * s.ed.y - s.ed.x * s.st.y;
    return static_cast<double>(a / 2);
}

// Thick lines (3 000 walls, 12 000 edges), most of them crowded together and the rest far apart, at
// three times of a winter day: the lean figure without the covered edges is far smaller and has
// the lean figure's outlines, the same in number, order and area, with every vertex on the other's
// outline.
TEST(ShadowFigure, WithoutCoveredEdgesTheOutlinesAreTheSame) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> dense(-80000, 80000), sparse(-500000, 500000), length(-6000, 6000);
    std::uniform_int_distribution<int> storeys(2, 9);
    std::vector<TLineEnt> model;
    for (int i = 0; i < 3000; ++i) {
        auto& place = i < 2500 ? dense : sparse;
        const double x = place(rng), y = place(rng), x2 = x + length(rng), y2 = y + length(rng);
        const double h = 3000.0 * storeys(rng);
        model.push_back(Edge(x, y, 0, x2, y2, 0));
        model.push_back(Edge(x, y, h, x2, y2, h));
        model.push_back(Edge(x, y, 0, x, y, h));
        model.push_back(Edge(x2, y2, 0, x2, y2, h));
    }
    const SolarContext ctx(Season::Winter, {36, 0, 0}, 90);
    for (const double hours : {8.0, 12.0, 15.0}) {
        double A = 0, R = 1;
        ctx.SunPosition(hours, A, R);
        const double theta = ctx.ShadowDirection(A);
        const ShadowCover cover(model, 4000, R, theta);
        const std::vector<TLineEnt> lean = LeanShadowFigure(model, 4000, R, theta);
        const std::vector<TLineEnt> fewer = LeanShadowFigure(model, 4000, R, theta, nullptr, &cover);
        EXPECT_LT(2 * fewer.size(), lean.size()) << hours;

        const auto want = TraceOutlines(lean).outlines;
        const auto got = TraceOutlines(fewer).outlines;
        ASSERT_GE(want.size(), 100u);

        ASSERT_EQ(got.size(), want.size()) << hours;
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_NEAR(Area(got[k]), Area(want[k]), 1e-9 * std::fabs(Area(want[k]))) << hours << " " << k;
            for (const TLineEnt& s : got[k])
                ASSERT_LT(DistanceToChain(s.st, want[k]), 1e-6) << hours << " " << k;
            for (const TLineEnt& s : want[k])
                ASSERT_LT(DistanceToChain(s.st, got[k]), 1e-6) << hours << " " << k;
        }
    }
}

}  // namespace
}  // namespace umbrant
