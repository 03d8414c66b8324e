// Speed of the shadow times at points at the finest setting (1-second steps, 28 800 instants) for
// 20 points around the study scene of the equal-time benchmark (about 100 edges; blocks of 10 to
// 40 m, one with a courtyard). Beside it, the straightforward test of every edge's quadrilateral at every
// point and instant, and the ratio of the two in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

#include "points/shadow_quads.h"
#include "points/shadow_times.h"
#include "support/scenes.h"

namespace umbrant {
namespace {

// Twenty points north of the buildings, two in the courtyard.
std::vector<std::pair<double, double>> Points() {
    std::vector<std::pair<double, double>> p;
    for (int i = 0; i < 18; ++i) p.push_back({-20000 + 7000.0 * i, 50000 + 4000.0 * (i % 3)});
    p.push_back({60000, 12000});
    p.push_back({60000, 16000});
    return p;
}

ShadowTimesSettings Finest() {
    ShadowTimesSettings s;
    s.evalSeconds = 10;
    s.fine = true;
    return s;
}

std::vector<MeasurementPoint> MeasurementPoints(const std::vector<std::pair<double, double>>& points) {
    std::vector<MeasurementPoint> out;
    for (const auto& [x, y] : points) out.push_back({x, y, std::to_string(out.size() + 1), 0});
    return out;
}

// Every edge's quadrilateral tested at every point and instant, the corners from ShadowOfPoint.
long long Straightforward(const std::vector<TLineEnt>& model, const ShadowTimesSettings& s,
                          const std::vector<std::pair<double, double>>& points) {
    const SolarContext ctx(s.season, s.latitude, s.northDeg);
    const double q = EvalStepMinutes(s.evalSeconds, s.fine);
    const int K = InstantCount(s.startHours, s.endHours, q);
    const double hp = 0;
    long long shaded = 0;
    for (int k = 0; k < K; ++k) {
        double A = 0, R = 1;
        ctx.SunPosition(InstantHours(s.startHours, k, q), A, R);
        const double theta = ctx.ShadowDirection(A);
        for (const auto& [x, y] : points) {
            bool in = false;
            for (const TLineEnt& e : model) {
                if (!EdgeCastsShadow(e, hp)) continue;
                const TAcadPoint st = ShadowOfPoint(e.st, hp, R, theta);
                const TAcadPoint ed = ShadowOfPoint(e.ed, hp, R, theta);
                const ShadowQuad quad = MakeShadowQuad(
                    static_cast<double>(e.st.x), static_cast<double>(e.st.y), static_cast<double>(e.ed.x),
                    static_cast<double>(e.ed.y), static_cast<double>(ed.x), static_cast<double>(ed.y),
                    static_cast<double>(st.x), static_cast<double>(st.y));
                in = QuadCovers(quad, x, y) || in;
            }
            shaded += in ? 1 : 0;
        }
    }
    return shaded;
}

double referenceSeconds = 0;

void BM_Straightforward(benchmark::State& state) {
    const auto model = testing::StudyScene();
    const auto points = Points();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(Straightforward(model, Finest(), points));
        referenceSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["edges"] = static_cast<double>(model.size());
}
BENCHMARK(BM_Straightforward)->Unit(benchmark::kMillisecond)->Iterations(1);

// The whole computation of the points, on `threads` threads (0: all the machine has).
void BM_ShadowTimesFinest(benchmark::State& state) {
    const auto model = testing::StudyScene();
    const auto points = Points();
    const int threads = static_cast<int>(state.range(0));
    double seconds = 0;
    long long shaded = 0;
    const ShadowTimesInput input{model, Finest(), MeasurementPoints(points), threads};
    for (auto _ : state) {
        RunControl run;
        const auto t0 = std::chrono::steady_clock::now();
        const ShadowTimesResult result = ComputeShadowTimes(input, run);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        shaded = 0;
        for (const auto& row : result.points) shaded += row.shadedInstants;
        benchmark::DoNotOptimize(shaded);
    }
    const double perRun = seconds / static_cast<double>(state.iterations());
    state.counters["instants"] = 28800;
    state.counters["shaded_point_instants"] = static_cast<double>(shaded);
    if (referenceSeconds > 0) state.counters["x_faster_than_straightforward"] = referenceSeconds / perRun;
}
BENCHMARK(BM_ShadowTimesFinest)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace umbrant
