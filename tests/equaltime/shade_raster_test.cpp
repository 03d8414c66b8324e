// The shade raster: the cells a quadrilateral covers, the instants and thresholds of a day, and the
// fast counting against the straightforward one.
#include "equaltime/shade_raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "equaltime/equal_time.h"
#include "geometry/footprint.h"
#include "support/scenes.h"

namespace umbrant {
namespace {

// Whether the closed unit square centred on (c, r) meets the closed convex polygon: no separating
// axis among the square's two axes and the polygon's edge normals.
bool SquareMeetsPolygon(double c, double r, const std::vector<std::pair<double, double>>& poly) {
    const double sq[4][2] = {{c - 0.5, r - 0.5}, {c + 0.5, r - 0.5}, {c + 0.5, r + 0.5}, {c - 0.5, r + 0.5}};
    std::vector<std::pair<double, double>> axes = {{1, 0}, {0, 1}};
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const auto [x1, y1] = poly[i];
        const auto [x2, y2] = poly[(i + 1) % poly.size()];
        if (x1 != x2 || y1 != y2) axes.emplace_back(y1 - y2, x2 - x1);
    }
    for (const auto& [ax, ay] : axes) {
        double a0 = HUGE_VAL, a1 = -HUGE_VAL, b0 = HUGE_VAL, b1 = -HUGE_VAL;
        for (const auto& p : sq) {
            a0 = std::min(a0, p[0] * ax + p[1] * ay);
            a1 = std::max(a1, p[0] * ax + p[1] * ay);
        }
        for (const auto& [x, y] : poly) {
            b0 = std::min(b0, x * ax + y * ay);
            b1 = std::max(b1, x * ax + y * ay);
        }
        if (a1 < b0 - 1e-9 || b1 < a0 - 1e-9) return false;
    }
    return true;
}

TEST(ShadeRaster, QuadrilateralCoversTheCellsItsClosedFigureMeets) {
    // Trapezoids as shadows make them (two sides parallel), triangles and segments.
    const std::vector<std::array<long long, 8>> figures = {
        {10, 10, 30, 12, 36, 40, 16, 38},  // c0 r0 c1 r1 c2 r2 c3 r3
        {5, 5, 25, 5, 25, 5, 5, 5},        // a horizontal segment
        {7, 3, 7, 30, 7, 30, 7, 3},        // a vertical segment
        {3, 3, 40, 17, 40, 17, 3, 3},      // a sloping segment
        {20, 2, 38, 30, 2, 30, 20, 2},     // a triangle
        {0, 0, 1, 0, 1, 1, 0, 1},          // one cell's corners
    };
    std::mt19937 rng(7);
    std::vector<std::array<long long, 8>> all = figures;
    std::uniform_int_distribution<long long> coord(0, 45), len(0, 20);
    for (int i = 0; i < 200; ++i) {
        // A segment and its offset along one direction by two lengths: a trapezoid.
        const long long x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
        const long long dx = len(rng) - 10, dy = len(rng) - 10;
        const long long a = len(rng) % 3, b = len(rng) % 3;
        all.push_back({x1, y1, x2, y2, x2 + b * dx, y2 + b * dy, x1 + a * dx, y1 + a * dy});
    }
    for (const auto& f : all) {
        const CellQuad q = MakeCellQuad({f[0], f[2], f[4], f[6]}, {f[1], f[3], f[5], f[7]});
        std::vector<std::pair<double, double>> poly;
        for (int i = 0; i < 4; ++i)
            poly.emplace_back(static_cast<double>(f[2 * i]), static_cast<double>(f[2 * i + 1]));
        // Row by row in floating point, and all rows at once in integers.
        std::vector<long long> firsts, lasts;
        QuadRuns(q, q.topRow - 2, q.bottomRow + 2, firsts, lasts);
        for (long long r = q.topRow - 2; r <= q.bottomRow + 2; ++r) {
            long long first = 1, last = 0;
            if (r >= q.topRow && r <= q.bottomRow) QuadRowRun(q, r, first, last);
            const std::size_t at = static_cast<std::size_t>(r - (q.topRow - 2));
            for (long long c = -45; c <= 100; ++c) {
                const bool covered = c >= first && c <= last;
                ASSERT_EQ(c >= firsts[at] && c <= lasts[at], covered) << "cell " << c << "," << r;
                ASSERT_EQ(covered, SquareMeetsPolygon(static_cast<double>(c), static_cast<double>(r), poly))
                    << "cell " << c << "," << r << " of figure " << f[0] << "," << f[1] << " " << f[2] << ","
                    << f[3] << " " << f[4] << "," << f[5] << " " << f[6] << "," << f[7];
            }
        }
    }
}

TEST(ShadeRaster, InstantsAndThresholdsOfTheDay) {
    struct Case {
        double start, end, step;
        long long count;
        double firstHours, lastHours;
    };
    const Case cases[] = {
        {8, 16, 60, 479, 8 + 1 / 60.0, 16 - 1 / 60.0},
        {8, 16, 10, 2879, 8 + 10 / 3600.0, 16 - 10 / 3600.0},
        {8, 16, 30, 959, 8 + 30 / 3600.0, 16 - 30 / 3600.0},
        {8, 16, 120, 239, 8 + 2 / 60.0, 16 - 2 / 60.0},
        {9.5, 14.25, 60, 284, 9.5 + 1 / 60.0, 14.25 - 1 / 60.0},
    };
    for (const Case& c : cases) {
        const InstantRange r = EvaluationInstants(c.start, c.end, c.step);
        EXPECT_EQ(static_cast<long long>(r.Count()), c.count) << c.step;
        EXPECT_NEAR(r.At(0), c.firstHours, 1e-12);
        EXPECT_NEAR(r.At(r.Count() - 1), c.lastHours, 1e-12);
    }
    // h * 3600 / step, one less when the level covers the whole span.
    EXPECT_EQ(LevelThreshold(8.0, 60, 8, 16), 479);
    EXPECT_EQ(LevelThreshold(1.5, 60, 8, 16), 90);
    EXPECT_EQ(LevelThreshold(7.5, 60, 8, 16), 450);
    EXPECT_EQ(LevelThreshold(4.0, 10, 8, 16), 1440);
    EXPECT_EQ(LevelThreshold(8.0, 10, 8, 16), 2879);
    EXPECT_EQ(LevelThreshold(8.0, 60, 9, 16), 479);  // above the span: more than the 419 instants give
    EXPECT_EQ(LevelText(0), "1.5Hr");
    EXPECT_EQ(LevelText(13), "8.0Hr");
}

// The straightforward counting: per instant, a white mask, every quadrilateral filled, one added
// per black cell or per cell whose centre lies in the footprint (the sun is up at every instant of
// these scenes).
void ReferenceCount(const BuildingModel& model, const SolarContext& ctx, const MeshFrame& frame,
                    double planeMm, const InstantRange& instants, ShadeCounts& counts,
                    bool withFootprint = true) {
    counts.Clear();
    const Footprint footprint(withFootprint ? model : BuildingModel{}, planeMm);
    ShadowMask mask(frame.N);
    for (std::size_t i = 0; i < instants.Count(); ++i) {
        mask.ClearWhite();
        if (!DrawShadowMask(mask, model, ctx, frame, planeMm, instants.At(i))) continue;
        for (int r = 0; r < frame.N; ++r)
            for (int c = 0; c < frame.N; ++c)
                if (mask.IsBlack(r, c) ||
                    footprint.Contains(frame.x0 + c * frame.m, frame.y0 + (frame.N - r) * frame.m))
                    ++counts.At(r, c);
    }
}

// A 60 m square block 6 m high in summer: the walls' shadows reach only a few metres into its plan,
// yet every cell of the footprint counts every instant, as the hourly outlines take it in; the
// court of a ring of one height is not in the footprint.
TEST(ShadeRaster, TheFootprintCountsEveryInstant) {
    BuildingModel model = testing::Box(0, 0, 60000, 60000, 6000);
    testing::AddPrism(model, {{100000, 0}, {160000, 0}, {160000, 60000}, {100000, 60000}}, 6000);
    testing::AddPrism(model, {{110000, 10000}, {150000, 10000}, {150000, 50000}, {110000, 50000}}, 6000);
    const SolarContext ctx(Season::Summer, {36, 0, 0}, 90);
    const MeshFrame frame{.N = 200, .m = 1000, .x0 = -20000, .y0 = -70000};
    const InstantRange instants = EvaluationInstants(8, 16, 600);
    ShadeCounts counts;
    ASSERT_TRUE(CountInstants(model, ctx, frame, 1500, instants, counts));
    auto at = [&](double x, double y) -> std::size_t {
        return counts.At(static_cast<int>(frame.Row(y)), static_cast<int>(frame.Column(x)));
    };
    EXPECT_EQ(at(30000, 30000), instants.Count());   // the block's middle
    EXPECT_EQ(at(59500, 500), instants.Count());     // a corner cell inside
    EXPECT_EQ(at(105000, 30000), instants.Count());  // the ring's west wing
    EXPECT_LT(at(130000, 30000), instants.Count());  // the court's middle: in the sun at noon
    EXPECT_EQ(at(30000, 30000 + 60000), 0u);         // far north of the block
    ASSERT_TRUE(CountInstants(model, ctx, frame, 6500, instants, counts));
    EXPECT_EQ(at(30000, 30000), 0u);  // the plane above the block
}

TEST(ShadeRaster, FastCountingEqualsTheStraightforwardOne) {
    std::mt19937 rng(2024);
    ShadeCounts fast, byteScan, reference;
    for (int scene = 0; scene < 6; ++scene) {
        const BuildingModel model = testing::RandomScene(rng, 1 + scene);
        const SolarContext ctx(static_cast<Season>(scene % 3), {30.0 + scene * 3, 0, 0}, 60.0 + scene * 20);
        MeshFrame frame;
        frame.N = scene % 2 ? 203 : 256;  // a side that is not a whole number of bytes, too
        frame.m = 600.0 + 100 * scene;
        frame.x0 = -60000;
        frame.y0 = -70000;
        const InstantRange instants = EvaluationInstants(8, 16, 600);
        ReferenceCount(model, ctx, frame, 4000, instants, reference);
        ShadeCounts quadsOnly;
        ReferenceCount(model, ctx, frame, 4000, instants, quadsOnly, false);

        // The byte-wise scan of the mask within the drawn box: the quadrilaterals only.
        byteScan.Clear();
        ShadowMask mask(frame.N);
        for (std::size_t i = 0; i < instants.Count(); ++i) {
            mask.ClearWhite();
            const std::optional<CellBox> box = DrawShadowMask(mask, model, ctx, frame, 4000, instants.At(i));
            ASSERT_TRUE(box);
            CountMask(mask, *box, byteScan);
        }
        for (int threads : {1, 2, 3}) {
            ASSERT_TRUE(CountInstants(model, ctx, frame, 4000, instants, fast, nullptr, threads));
            long long shaded = 0;
            for (int r = 0; r < frame.N; ++r)
                for (int c = 0; c < frame.N; ++c) {
                    ASSERT_EQ(fast.At(r, c), reference.At(r, c))
                        << "scene " << scene << " cell " << c << "," << r;
                    ASSERT_EQ(byteScan.At(r, c), quadsOnly.At(r, c)) << "scene " << scene;
                    shaded += reference.At(r, c) > 0;
                }
            EXPECT_GT(shaded, 0) << "scene " << scene;
        }
    }
}

// The footprint is what closed loops of level top edges enclose: an open chain (a free-standing
// wall's top, a stray line) encloses nothing, beside a closed block of the same height or alone.
TEST(ShadeRaster, OnlyClosedLoopsHaveAFootprint) {
    BuildingModel wall;
    const std::vector<std::pair<double, double>> line = {
        {-25000, 0}, {-10000, 6000}, {0, 2000}, {9000, 9000}};
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        wall.push_back(testing::Edge(line[i].first, line[i].second, 12000, line[i + 1].first,
                                     line[i + 1].second, 12000));
    BuildingModel both = wall;
    const BuildingModel block = testing::Box(30000, -5000, 40000, 15000, 12000);
    both.insert(both.end(), block.begin(), block.end());
    struct Case {
        const BuildingModel* model;
        double x, y;
        bool inside;
    } cases[] = {
        {&wall, -40000, 3000, false},  // west of the wall, on its y-range
        {&wall, 0, 4000, false},       // between its bends
        {&both, -40000, 3000, false}, {&both, 35000, 5000, true},
        {&both, 45000, 5000, false},  {&both, 20000, 5000, false},  // between the wall and the block
    };
    for (const Case& c : cases) {
        const Footprint f(*c.model, 4000);
        EXPECT_EQ(f.Contains(c.x, c.y), c.inside) << c.x << "," << c.y;
        bool inSpan = false;
        for (const auto& [a, b] : f.SpansAt(c.y)) inSpan = inSpan || (a <= c.x && c.x <= b);
        EXPECT_EQ(inSpan, c.inside) << c.x << "," << c.y;
    }
}

// Buildings whose top edges run on one after another (a round tower, a ring with its court, a
// thick open polyline, a stepped block): their shadows' middle rows, away from the edges and from
// the shadows' ends, are counted from the chains of quadrilaterals at once. The counts are those of
// filling every quadrilateral, at every season and several mesh sizes.
TEST(ShadeRaster, ChainsOfEdgesCountAsEveryQuadrilateralDoes) {
    auto ring = [](double cx, double cy, double r, int n) {
        std::vector<std::pair<double, double>> p;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * 3.141592653589793 * i / n;
            p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
        return p;
    };
    struct Scene {
        const char* name;
        BuildingModel model;
    };
    std::vector<Scene> scenes;
    {
        BuildingModel m;
        testing::AddPrism(m, ring(0, 0, 12000, 240), 30000);
        scenes.push_back({"round tower", m});
    }
    {
        BuildingModel m;
        testing::AddPrism(m, {{-20000, -15000}, {20000, -15000}, {20000, 15000}, {-20000, 15000}}, 18000);
        testing::AddPrism(m, {{-8000, -5000}, {8000, -5000}, {8000, 5000}, {-8000, 5000}}, 18000);
        scenes.push_back({"ring with a court", m});
    }
    {
        // An open polyline 12 m thick: its top edges in a row, its ends open.
        BuildingModel m;
        const std::vector<std::pair<double, double>> line = {
            {-25000, 0}, {-10000, 6000}, {0, 2000}, {9000, 9000}, {22000, 4000}};
        for (std::size_t i = 0; i + 1 < line.size(); ++i) {
            const auto [x, y] = line[i];
            const auto [x2, y2] = line[i + 1];
            m.push_back(testing::Edge(x, y, 0, x2, y2, 0));
            m.push_back(testing::Edge(x, y, 12000, x2, y2, 12000));
            m.push_back(testing::Edge(x, y, 0, x, y, 12000));
        }
        scenes.push_back({"thick open polyline", m});
    }
    {
        BuildingModel m = testing::Box(-20000, -10000, 20000, 10000, 9000);
        testing::AddPrism(m, ring(5000, 0, 7000, 90), 27000);
        scenes.push_back({"stepped", m});
    }
    ShadeCounts fast, reference;
    int run = 0;
    for (const Scene& scene : scenes)
        for (int season = 0; season < 3; ++season) {
            ++run;
            const SolarContext ctx(static_cast<Season>(season), {26.0 + 7 * season, 0, 0},
                                   70.0 + 40 * season);
            MeshFrame frame;
            frame.N = run % 2 ? 331 : 256;
            frame.m = 300.0 + 170 * (run % 3);
            frame.x0 = -frame.N * frame.m / 2;
            frame.y0 = -frame.N * frame.m / 2;
            const InstantRange instants = EvaluationInstants(8, 16, 900);
            ReferenceCount(scene.model, ctx, frame, 4000, instants, reference);
            ASSERT_TRUE(CountInstants(scene.model, ctx, frame, 4000, instants, fast, nullptr, 2));
            long long shaded = 0;
            for (int r = 0; r < frame.N; ++r)
                for (int c = 0; c < frame.N; ++c) {
                    ASSERT_EQ(fast.At(r, c), reference.At(r, c))
                        << scene.name << ", season " << season << ", cell " << c << "," << r;
                    shaded += reference.At(r, c) > 0;
                }
            EXPECT_GT(shaded, 100) << scene.name;
        }
}

TEST(ShadeRaster, CountingStopsWhenAskedAndDrawsNothingWithoutACellSize) {
    const BuildingModel model = testing::Box(0, 0, 10000, 10000, 20000);
    const SolarContext ctx(Season::Winter, {36, 0, 0}, 90);
    MeshFrame frame{.N = 100, .m = 500, .x0 = -20000, .y0 = -10000};
    ShadeCounts counts;
    // The stop button is pressed while the 41st instant's turn comes up.
    int asked = 0;
    RunControl* self = nullptr;
    RunControl run([&] {
        if (++asked == 41) self->RequestStop();
    });
    self = &run;
    EXPECT_FALSE(CountInstants(model, ctx, frame, 0, EvaluationInstants(8, 16, 60), counts, &run));
    EXPECT_EQ(asked, 41);
    EXPECT_EQ(run.Snapshot().position, 40);  // forty instants counted

    ShadowMask mask(100);
    frame.m = -5;
    EXPECT_FALSE(DrawShadowMask(mask, model, ctx, frame, 0, 12));
    EXPECT_FALSE(DrawShadowMask(mask, {}, ctx, {.N = 100, .m = 500}, 0, 12));
}

}  // namespace
}  // namespace umbrant
