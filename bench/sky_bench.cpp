// Speed of the sky-factor recompute ("再計算", ComputeSkyFactors: the figures of every measurement
// point, nothing drawn) with the type B map (radius 250 mm at scale 100): 200 points round the study scene of
// the equal-time benchmark (about 100 edges) and 50 points round a round building of 2001 edges. Beside it,
// what a user would otherwise use: the projected area of the building's faces united by GEOS (the exact
// reference of the tests, every face edge sampled every 0.03 degrees as seen from the point), per point, and
// the ratio of the two in the same run. The per-point cost is printed against the number of projected edges.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "sky/sky_recompute.h"
#include "support/scenes.h"
#include "support/sky_reference.h"

namespace umbrant {
namespace {

struct Scene {
    std::vector<testing::Prism> prisms;
    BuildingModel model;
    std::vector<std::pair<double, double>> points;
};

std::vector<std::pair<double, double>> Ring(double cx, double cy, double r, int n) {
    std::vector<std::pair<double, double>> p;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * (i + 0.5) / n;
        p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return p;
}

// The study scene with two rings of 100 points, 75 m and 95 m from its middle.
Scene StudySceneWithPoints() {
    Scene s;
    s.prisms = testing::StudyScenePrisms();
    s.model = testing::StudyScene();
    s.points = Ring(38500, 2500, 75000, 100);
    const auto outer = Ring(38500, 2500, 95000, 100);
    s.points.insert(s.points.end(), outer.begin(), outer.end());
    return s;
}

// A round building of 667 plan vertices (2001 edges), radius 20 m, 30 m high; 50 points 40 m away.
Scene RoundBuildingWithPoints() {
    Scene s;
    s.prisms.push_back({Ring(0, 0, 20000, 667), 30000});
    testing::AddPrism(s.model, s.prisms[0].ring, s.prisms[0].heightMm);
    s.points = Ring(0, 0, 40000, 50);
    return s;
}

std::vector<MeasurementPoint> MeasurementPoints(const std::vector<std::pair<double, double>>& points) {
    std::vector<MeasurementPoint> out;
    for (const auto& [x, y] : points) out.push_back({x, y, std::to_string(out.size() + 1), 0});
    return out;
}

double geosSecondsPerPoint[2] = {0, 0};
std::vector<double> singleThreadFigures[2];

Scene SceneOf(int index) {
    return index == 0 ? StudySceneWithPoints() : RoundBuildingWithPoints();
}

// The exact projected area of every face, united by GEOS, for the first 20 points.
void BM_GeosReference(benchmark::State& state) {
    const int index = static_cast<int>(state.range(0));
    const Scene scene = SceneOf(index);
    std::vector<testing::Face3> faces;
    for (const testing::Prism& p : scene.prisms) {
        const auto f = testing::PrismFaces(p.ring, p.heightMm);
        faces.insert(faces.end(), f.begin(), f.end());
    }
    GEOSContextHandle_t g = GEOS_init_r();
    const int points = index == 0 ? 20 : 2;  // the round building takes seconds a point
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < points; ++i) {
            const testing::SkyMapGeometry map{scene.points[static_cast<std::size_t>(i)].first,
                                              scene.points[static_cast<std::size_t>(i)].second, 0, 25000};
            benchmark::DoNotOptimize(testing::ProjectedAreaMm2(g, faces, map, 2));
        }
        geosSecondsPerPoint[index] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / points;
    }
    GEOS_finish_r(g);
    state.counters["ms_per_point"] = geosSecondsPerPoint[index] * 1000;
}
BENCHMARK(BM_GeosReference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The recompute of every point on `threads` threads; the figures must equal the single thread's.
void BM_Recompute(benchmark::State& state) {
    const int index = static_cast<int>(state.range(0));
    const unsigned threads = static_cast<unsigned>(state.range(1));
    const Scene scene = SceneOf(index);
    const SkySettings settings;  // type B, radius 250 mm, scale 100
    const SkyFactorsInput input{scene.model, MeasurementPoints(scene.points), settings, SkyMapType::kB, false,
                                threads};
    double seconds = 0;
    std::vector<double> figures;
    for (auto _ : state) {
        RunControl run;
        const auto t0 = std::chrono::steady_clock::now();
        const SkyFactorsResult r = ComputeSkyFactors(input, run);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        figures.clear();
        for (const SkyPointResult& row : r.points) {
            figures.push_back(row.factors.planned.value_or(-1));
            figures.push_back(row.factors.conforming.value_or(-1));
        }
    }
    if (threads == 1) singleThreadFigures[index] = figures;
    if (figures != singleThreadFigures[index])
        state.SkipWithError("figures differ from the single-threaded run");
    // The projected edges of a point: the subdivided edges and the horizon arc.
    double projected = 0;
    for (const auto& [x, y] : scene.points) {
        SkyMapFrame f = settings.Frame(SkyMapType::kB, MakeAcadPoint(x, y, 0));
        projected += static_cast<double>(ProjectSky(scene.model, f, false).segs.size());
    }
    const double perPoint =
        seconds / static_cast<double>(state.iterations()) / static_cast<double>(scene.points.size());
    state.counters["points"] = static_cast<double>(scene.points.size());
    state.counters["edges"] = static_cast<double>(scene.model.size());
    state.counters["projected_edges_per_point"] = projected / static_cast<double>(scene.points.size());
    state.counters["ms_per_point"] = perPoint * 1000;
    state.counters["us_per_projected_edge"] =
        perPoint * 1e6 / (projected / static_cast<double>(scene.points.size()));
    if (geosSecondsPerPoint[index] > 0)
        state.counters["x_faster_than_geos"] = geosSecondsPerPoint[index] / perPoint;
}
BENCHMARK(BM_Recompute)
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace umbrant
