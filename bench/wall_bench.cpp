// Speed of the wall equal-time stage at its finest setting (10-second steps, 2000 x 2000 mesh) on
// the study scene with a 40 m wall north of it, beside the ground equal-time run on the same scene.
#include <benchmark/benchmark.h>

#include <chrono>

#include "equal_time_run.h"
#include "support/scenes.h"
#include "wall/wall_shadow.h"

namespace umbrant {
namespace {

using Clock = std::chrono::steady_clock;

ShadeCounts& Grid() {
    return BenchGrid();
}

TLineEnt Wall() {
    TLineEnt w;
    w.st = MakeAcadPoint(-5000, 60000, 0);
    w.ed = MakeAcadPoint(35000, 60000, 0);
    return w;
}

double groundSeconds = 0;

void BM_GroundEqualTime(benchmark::State& state) {
    const BuildingModel model = testing::StudyScene();
    EqualTimeSettings s;
    s.evalIndex = 0;
    int lines = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        lines = RunEqualTime(model, s);
        groundSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    }
    state.counters["lines"] = lines;
}
BENCHMARK(BM_GroundEqualTime)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WallEqualTime(benchmark::State& state) {
    const BuildingModel model = testing::StudyScene();
    TLineEnt wall = Wall();
    OrientWall(wall, model);
    SetWallHeights(wall);
    const SolarContext ctx(Season::Winter, {36, 0, 0}, 90);
    int lines = 0;
    double seconds = 0, m = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        const ToujiExtent e = GetKabeToujiHani(model, wall, ctx, 8, 16, Grid());
        const MeshFrame frame = MeshOfExtent(e, MeshSizeOf(0));
        m = frame.m;
        const InstantRange instants = EvaluationInstants(8, 16, EvalStepSecondsOf(0));
        CountInstantsWith(WallQuadMaker(model, wall, ctx), frame, instants, Grid());
        ShadowMask mask(frame.N);
        lines = 0;
        for (int w = 0; w < kWallLevelCount; ++w) {
            LevelSearch search;
            search.n = frame.N;
            search.threshold = std::llround(WallLevelHours(w) * 3600 / EvalStepSecondsOf(0));
            search.smoothWindow = 4;
            search.toPoint = [&](const GridCell& c) {
                return MakeAcadPoint(frame.X(c.column), frame.Y(c.row), 0);
            };
            lines += static_cast<int>(TraceLevel(Grid(), mask, search).contours.size());
        }
        seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    }
    state.counters["lines"] = lines;
    state.counters["mm_per_cell"] = m;
    if (groundSeconds > 0) state.counters["ratio_to_ground_run"] = seconds / groundSeconds;
}
BENCHMARK(BM_WallEqualTime)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace umbrant
