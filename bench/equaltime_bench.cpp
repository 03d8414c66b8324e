// Speed of the equal-time diagram at its finest setting (10-second steps, 2000 x 2000 mesh): the
// whole run (extent pre-pass, counting, tracing and smoothing every level) on the study scene of
// about 100 edges and on the sample drawing, beside the straightforward counting (a white mask per
// instant, every quadrilateral filled, one added per black cell) and the byte-wise scan of the mask.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "cad/acquisition.h"
#include "cad/memory/memory_host.h"
#include "equaltime/equal_time.h"
#include "support/scenes.h"

namespace umbrant {
namespace {

using Clock = std::chrono::steady_clock;

BuildingModel SampleBuilding() {
    MemoryConnection cad;
    RecordingShell shell;
    cad.Document().LoadDxf(UMBRANT_SAMPLE_DXF);
    cad.Document().PushInput(ScriptedInput::SelectLayer("BUILDING"));
    BuildingModel model;
    AcquireBuilding(cad, shell, model);
    return model;
}

EqualTimeSettings Finest() {
    EqualTimeSettings s;
    s.evalSeconds = 10;  // "10秒": 2879 instants on 2000 x 2000 cells
    return s;
}

ShadeCounts& Grid() {
    static ShadeCounts counts;
    return counts;
}

double referenceSeconds = 0;

void BM_StraightforwardCounting(benchmark::State& state, const BuildingModel* (*scene)()) {
    const BuildingModel& model = *scene();
    const EqualTimeSettings s = Finest();
    const SolarContext ctx(s.season, s.latitude, s.northDeg);
    ShadeCounts& counts = Grid();
    const ToujiExtent e =
        GetToujiHani(model, ctx, s.startHours, s.endHours, s.planeHeightM * 1000, LevelHours(0), counts);
    const MeshFrame frame = MeshOfExtent(e, MeshSideOf(s.evalSeconds));
    const InstantRange instants = EvaluationInstants(s.startHours, s.endHours, EvalStepOf(s.evalSeconds));
    const bool byteScan = state.range(0) == 1;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        counts.Clear();
        ShadowMask mask(frame.N);
        for (std::size_t i = 0; i < instants.Count(); ++i) {
            mask.ClearWhite();
            const CellBox box = DrawShadowMask(mask, model, ctx, frame, s.planeHeightM * 1000, instants.At(i))
                                    .value_or(CellBox{});
            if (byteScan) {
                CountMask(mask, box, counts);
            } else {
                for (int r = 0; r < frame.N; ++r)
                    for (int c = 0; c < frame.N; ++c)
                        if (mask.IsBlack(r, c)) ++counts.At(r, c);
            }
        }
        benchmark::DoNotOptimize(counts.At(frame.N / 2, frame.N / 2));
        if (!byteScan) referenceSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    }
    state.counters["instants"] = static_cast<double>(instants.Count());
    state.counters["edges"] = static_cast<double>(model.size());
}

void BM_EqualTimeRun(benchmark::State& state, const BuildingModel* (*scene)()) {
    const BuildingModel& model = *scene();
    const EqualTimeSettings s = Finest();
    int lines = 0;
    double seconds = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        RunControl run;
        lines = ComputeEqualTime({model, s, static_cast<int>(state.range(0))}, Grid(), run).contours;
        seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    }
    state.counters["lines"] = lines;
    state.counters["edges"] = static_cast<double>(model.size());
    state.counters["grid_MB"] = static_cast<double>(Grid().Bytes()) / 1e6;
    if (referenceSeconds > 0) state.counters["x_faster_than_straightforward"] = referenceSeconds / seconds;
}

const BuildingModel* StudyScene() {
    static const BuildingModel m = testing::StudyScene();
    return &m;
}
const BuildingModel* Sample() {
    static const BuildingModel m = SampleBuilding();
    return &m;
}

// Arg: 0 one add per black cell of the whole mask, 1 the byte-wise scan of the drawn box.
BENCHMARK_CAPTURE(BM_StraightforwardCounting, study_scene, StudyScene)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
// Arg: threads of the counting pass (0: as many as the machine has, at most two).
BENCHMARK_CAPTURE(BM_EqualTimeRun, study_scene, StudyScene)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StraightforwardCounting, sample_drawing, Sample)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EqualTimeRun, sample_drawing, Sample)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace umbrant
