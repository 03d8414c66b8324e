// Speed of the wall study at its finest equal-time setting (10-second steps, 2000 x 2000 mesh) on
// the study scene with a 40 m wall north of it, beside the ground equal-time run on the same scene.
#include <benchmark/benchmark.h>

#include <chrono>

#include "equaltime/equal_time.h"
#include "support/scenes.h"
#include "wall/wall_shadow.h"

namespace umbrant {
namespace {

using Clock = std::chrono::steady_clock;

// Both benchmarks compute into this one object, built on the first call and kept until the program
// ends, so each run is handed whatever the previous one left in it.
ShadeCounts& Grid() {
    static ShadeCounts counts;
    return counts;
}

// Runs along y = 60000 from x = -5000 to 35000, which is 40000 mm; the caller still has to orient
// it and set its heights.
TLineEnt Wall() {
    TLineEnt w;
    w.st = MakeAcadPoint(-5000, 60000, 0);
    w.ed = MakeAcadPoint(35000, 60000, 0);
    return w;
}

// Stays 0 when a filter leaves out the ground benchmark, which is registered first so that the
// wall benchmark can read its time.
double groundSeconds = 0;

void BM_GroundEqualTime(benchmark::State& state) {
    const BuildingModel model = testing::StudyScene();
    EqualTimeSettings s;
    s.evalSeconds = 10;
    int lines = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        RunControl run;
        lines = ComputeEqualTime({model, s}, Grid(), run).contours;
        // Overwritten in each iteration, so the last of the three is what remains.
        groundSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    }
    state.counters["lines"] = lines;
}
BENCHMARK(BM_GroundEqualTime)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WallEqualTime(benchmark::State& state) {
    const BuildingModel model = testing::StudyScene();
    TLineEnt wall = Wall();
    // Preparing the wall before the loop keeps it out of the measured time.
    OrientWall(wall, model);
    SetWallHeights(wall);
    WallSettings settings;
    settings.evalSeconds = 10;
    int lines = 0;
    double seconds = 0, m = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        RunControl run;
        const WallResult r = ComputeWall({model, wall, settings}, Grid(), run);
        lines = r.equalTimeLines;
        m = r.frame.m;
        seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    }
    state.counters["lines"] = lines;
    state.counters["mm_per_cell"] = m;
    // Compares the last iteration of each benchmark: 3 s against 2 s gives 1.5.
    if (groundSeconds > 0) state.counters["ratio_to_ground_run"] = seconds / groundSeconds;
}
BENCHMARK(BM_WallEqualTime)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace umbrant
