// Speed of the outline engine's standard build on the hourly shadow figure of one building.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "hourly/hourly_shadow.h"
#include "solar/outline_engine.h"
#include "solar/solar_context.h"

namespace umbrant {
namespace {

// Measurement plane height, mm.
constexpr double kPlane = 4000;

// An L-shaped plan, 40 m by 40 m, whose inner side is a staircase of `steps` steps from (40 m, 10 m)
// to (10 m, 40 m); it has 2 * steps + 3 corners, counter-clockwise.
std::vector<TAcadPoint> SteppedFootprint(int steps) {
    std::vector<TAcadPoint> r{MakeAcadPoint(0, 0, 0), MakeAcadPoint(40000, 0, 0)};
    const double step = 30000.0 / steps;
    for (int i = 0; i < steps; ++i) {
        r.push_back(MakeAcadPoint(40000 - i * step, 10000 + (i + 1) * step, 0));
        r.push_back(MakeAcadPoint(40000 - (i + 1) * step, 10000 + (i + 1) * step, 0));
    }
    r.push_back(MakeAcadPoint(0, 40000, 0));
    return r;
}

// A rounded plan: `corners` chords of an ellipse of 36 m by 22 m.
std::vector<TAcadPoint> RoundFootprint(int corners) {
    std::vector<TAcadPoint> r;
    for (int i = 0; i < corners; ++i) {
        const double a = 2 * std::numbers::pi * i / corners;
        r.push_back(MakeAcadPoint(20000 + 18000 * std::cos(a), 15000 + 11000 * std::sin(a), 0));
    }
    return r;
}

// The building model of the plan extruded to `height`: bottom ring, top ring, vertical edges.
std::vector<TLineEnt> Extrude(const std::vector<TAcadPoint>& plan, double height) {
    auto edge = [](TAcadPoint a, double za, TAcadPoint b, double zb) {
        TLineEnt e;
        e.st = MakeAcadPoint(a.x, a.y, za);
        e.ed = MakeAcadPoint(b.x, b.y, zb);
        return e;
    };
    std::vector<TLineEnt> model;
    const std::size_t n = plan.size();
    for (std::size_t i = 0; i < n; ++i) model.push_back(edge(plan[i], 0, plan[(i + 1) % n], 0));
    for (std::size_t i = 0; i < n; ++i) model.push_back(edge(plan[i], height, plan[(i + 1) % n], height));
    for (std::size_t i = 0; i < n; ++i) model.push_back(edge(plan[i], 0, plan[i], height));
    return model;
}

// The figure of one instant as the hourly diagram builds it: every edge's plan, then for each edge
// its shadow (st', ed') and the two sides (st', plan st), (ed', plan ed). Winter at latitude 36,
// north at 90 degrees, 10:00.
std::vector<TLineEnt> HourlyFigure(const std::vector<TLineEnt>& model) {
    const SolarContext ctx(Season::Winter, {36, 0, 0}, 90);
    double A = 0;
    double R = 1;
    ctx.SunPosition(10.0, A, R);
    const double theta = ctx.ShadowDirection(A);

    return ShadowFigure(model, kPlane, R, theta);
}

void RunBuild(benchmark::State& state, const std::vector<TLineEnt>& model) {
    const std::vector<TLineEnt> figure = HourlyFigure(model);
    OutlineEngine engine;
    std::size_t outlines = 0;
    std::size_t vertices = 0;
    for (auto _ : state) {
        const auto result = engine.TraceAllOutlines(figure);
        outlines = result.size();
        vertices = result.empty() ? 0 : result.front().size();
        benchmark::DoNotOptimize(result.data());
    }
    if (outlines != 1) state.SkipWithError("the shadow of one building must be one outline");
    state.counters["edges"] = static_cast<double>(model.size());
    state.counters["segments"] = static_cast<double>(figure.size());
    state.counters["outline_vertices"] = static_cast<double>(vertices);
}

// 20 m high stepped L: 15 steps give 33 corners and 99 edges, 65 steps 133 corners and 399 edges.
void BM_SteppedBuilding(benchmark::State& state) {
    RunBuild(state, Extrude(SteppedFootprint(static_cast<int>(state.range(0))), 20000));
}
BENCHMARK(BM_SteppedBuilding)->Arg(15)->Arg(65)->Unit(benchmark::kMillisecond);

// 30 m high rounded plan: 33 corners give 99 edges, 133 corners 399 edges.
void BM_RoundBuilding(benchmark::State& state) {
    RunBuild(state, Extrude(RoundFootprint(static_cast<int>(state.range(0))), 30000));
}
BENCHMARK(BM_RoundBuilding)->Arg(33)->Arg(133)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace umbrant
