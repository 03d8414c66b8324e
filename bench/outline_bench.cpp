// Speed of the outline engine's standard build on the hourly shadow figure of a building (stepped
// and rounded plans from 100 to 25 600 edges, and a district of 400 separate boxes), beside the
// quadratic build it replaced and GEOS's union of the same shadow quadrilaterals. At the end of the
// run a table gives each size's time, the growth exponent from the size before (beside that of
// n log n) and the ratio of GEOS's time to it. With --benchmark_repetitions the table takes the
// least time of the repetitions, the one least disturbed by the rest of the machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include <geos_c.h>

#include "base/memory_reuse.h"
#include "hourly/hourly_shadow.h"
#include "outline/outline.h"
#include "outline/support/reference_outline_engine.h"
#include "solar/solar_context.h"

namespace umbrant {
namespace {

// The engine runs with the allocator setting of umbrant-cli, before the first benchmark (GEOS's
// unions run under it too).
const bool kMemoryKept = (KeepFreedMemoryForReuse(), true);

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

// Any number of outlines is right.
constexpr std::size_t kAnyCount = static_cast<std::size_t>(-1);

// The library's build, as the quadratic engine is called.
struct FastBuild {
    OutlineOptions options;
    std::vector<std::vector<TLineEnt>> TraceAllOutlines(std::span<const TLineEnt> figure) const {
        return TraceOutlines(figure, options).outlines;
    }
};

// threads: the build's threads (0: one per core).
template <class Engine>
void RunBuild(benchmark::State& state, const std::vector<TLineEnt>& model, std::size_t expectedOutlines = 1,
              std::size_t groupedFrom = 0, unsigned threads = 0) {
    const std::vector<TLineEnt> figure = HourlyFigure(model);
    Engine engine;
    if constexpr (std::is_same_v<Engine, FastBuild>) {
        if (groupedFrom > 0) engine.options.groupedBuildFrom = groupedFrom;
        engine.options.threads = threads;
    }
    std::size_t outlines = 0;
    std::size_t vertices = 0;
    for (auto _ : state) {
        const auto result = engine.TraceAllOutlines(figure);
        outlines = result.size();
        vertices = result.empty() ? 0 : result.front().size();
        benchmark::DoNotOptimize(result.data());
    }
    if (expectedOutlines != kAnyCount && outlines != expectedOutlines)
        state.SkipWithError("wrong number of outlines");
    state.counters["outlines"] = static_cast<double>(outlines);
    state.counters["edges"] = static_cast<double>(model.size());
    state.counters["segments"] = static_cast<double>(figure.size());
    state.counters["outline_vertices"] = static_cast<double>(vertices);
}

// GEOS's union of the same figure: every edge's shadow quadrilateral (plan ends and shadow ends)
// and the plan rings, unioned; what a user would otherwise compute the shadow with.
void RunGeos(benchmark::State& state, const std::vector<TLineEnt>& model) {
    const SolarContext ctx(Season::Winter, {36, 0, 0}, 90);
    double A = 0, R = 1;
    ctx.SunPosition(10.0, A, R);
    const double theta = ctx.ShadowDirection(A);
    GEOSContextHandle_t g = GEOS_init_r();
    std::size_t parts = 0;
    for (auto _ : state) {
        std::vector<GEOSGeometry*> quads;
        for (const TLineEnt& e : model) {
            const TAcadPoint a = ShadowOfPoint(e.st, kPlane, R, theta);
            const TAcadPoint b = ShadowOfPoint(e.ed, kPlane, R, theta);
            const TAcadPoint ring[5] = {MakeAcadPoint(e.st.x, e.st.y, 0), MakeAcadPoint(e.ed.x, e.ed.y, 0), b,
                                        a, MakeAcadPoint(e.st.x, e.st.y, 0)};
            GEOSCoordSequence* seq = GEOSCoordSeq_create_r(g, 5, 2);
            for (unsigned i = 0; i < 5; ++i)
                GEOSCoordSeq_setXY_r(g, seq, i, static_cast<double>(ring[i].x),
                                     static_cast<double>(ring[i].y));
            GEOSGeometry* quad = GEOSGeom_createPolygon_r(g, GEOSGeom_createLinearRing_r(g, seq), nullptr, 0);
            // Quadrilaterals of edges seen end on are lines: buffer(0) makes each a valid area.
            GEOSGeometry* valid = GEOSBuffer_r(g, quad, 0, 8);
            GEOSGeom_destroy_r(g, quad);
            quads.push_back(valid);
        }
        GEOSGeometry* all = GEOSGeom_createCollection_r(g, GEOS_GEOMETRYCOLLECTION, quads.data(),
                                                        static_cast<unsigned>(quads.size()));
        GEOSGeometry* u = GEOSUnaryUnion_r(g, all);
        parts = static_cast<std::size_t>(GEOSGetNumGeometries_r(g, u));
        GEOSGeom_destroy_r(g, u);
        GEOSGeom_destroy_r(g, all);
    }
    GEOS_finish_r(g);
    state.counters["edges"] = static_cast<double>(model.size());
    state.counters["parts"] = static_cast<double>(parts);
}

// A district: 400 separate boxes of 12 m x 8 m, 6 to 24 m tall, on a 40 m grid.
std::vector<TLineEnt> District() {
    std::vector<TLineEnt> model;
    for (int i = 0; i < 400; ++i) {
        const double x = 40000.0 * (i % 20), y = 80000.0 * (i / 20);
        const std::vector<TAcadPoint> plan{MakeAcadPoint(x, y, 0), MakeAcadPoint(x + 12000, y, 0),
                                           MakeAcadPoint(x + 12000, y + 8000, 0),
                                           MakeAcadPoint(x, y + 8000, 0)};
        const auto box = Extrude(plan, 6000.0 + 1000.0 * (i % 19));
        model.insert(model.end(), box.begin(), box.end());
    }
    return model;
}

// A dense district as a site plan of thin walls gives it: `count` walls (thick lines: bottom, top and
// two verticals) 1 to 8 m long and 6 to 30 m tall, at random on a square of 250 m a side per 2 500
// walls. Their shadows cross each other many times over.
std::vector<TLineEnt> ThinWalls(int count) {
    std::mt19937_64 rng(20261216);
    const double side = 250000.0 * std::sqrt(count / 2500.0);
    std::uniform_real_distribution<double> at(0, side), length(1000, 8000), turn(0, 2 * std::numbers::pi),
        height(6000, 30000);
    std::vector<TLineEnt> model;
    auto edge = [&](double x1, double y1, double z1, double x2, double y2, double z2) {
        TLineEnt e;
        e.st = MakeAcadPoint(x1, y1, z1);
        e.ed = MakeAcadPoint(x2, y2, z2);
        model.push_back(e);
    };
    for (int i = 0; i < count; ++i) {
        const double x = at(rng), y = at(rng), len = length(rng), a = turn(rng), h = height(rng);
        const double x2 = x + len * std::cos(a), y2 = y + len * std::sin(a);
        edge(x, y, 0, x2, y2, 0);
        edge(x, y, h, x2, y2, h);
        edge(x, y, 0, x, y, h);
        edge(x2, y2, 0, x2, y2, h);
    }
    return model;
}

// Corners of the plans: 3 edges a corner, so 33, 133, 533, 2133 and 8533 corners give 99, 399,
// 1 599, 6 399 and 25 599 edges (the stepped plan has 2 * steps + 3 corners); the round plan of
// 6 400 corners has 19 200 edges, the size of a detailed plan with round parts.
// Times in milliseconds, and the least of the repetitions among their statistics.
void InMilliseconds(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond);
    b->ComputeStatistics("min",
                         [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

// The buildings of the plan benchmarks, of the size the benchmark's argument gives: the stepped
// plan (steps) 20 m tall, the round plan (corners) 30 m tall.
std::vector<TLineEnt> SteppedBuilding(const benchmark::State& state) {
    return Extrude(SteppedFootprint(static_cast<int>(state.range(0))), 20000);
}
std::vector<TLineEnt> RoundBuilding(const benchmark::State& state) {
    return Extrude(RoundFootprint(static_cast<int>(state.range(0))), 30000);
}

// The sizes of the stepped plans, in steps.
void SteppedPlans(benchmark::internal::Benchmark* b) {
    for (int steps : {15, 65, 265, 1065, 4265}) b->Arg(steps);
    InMilliseconds(b);
}

// The sizes of the round plans, in corners.
void RoundPlans(benchmark::internal::Benchmark* b) {
    for (int corners : {33, 133, 533, 2133, 6400, 8533}) b->Arg(corners);
    InMilliseconds(b);
}

void BM_SteppedBuilding(benchmark::State& state) {
    RunBuild<FastBuild>(state, SteppedBuilding(state));
}
BENCHMARK(BM_SteppedBuilding)->Apply(SteppedPlans);

void BM_RoundBuilding(benchmark::State& state) {
    RunBuild<FastBuild>(state, RoundBuilding(state));
}
BENCHMARK(BM_RoundBuilding)->Apply(RoundPlans);

// The largest plans with the engine on one thread (the builds above cut large graphs on every core).
void BM_SteppedBuildingOneThread(benchmark::State& state) {
    RunBuild<FastBuild>(state, SteppedBuilding(state), 1, 0, 1);
}
BENCHMARK(BM_SteppedBuildingOneThread)->Arg(1065)->Arg(4265)->Apply(InMilliseconds);

void BM_RoundBuildingOneThread(benchmark::State& state) {
    RunBuild<FastBuild>(state, RoundBuilding(state), 1, 0, 1);
}
BENCHMARK(BM_RoundBuildingOneThread)->Arg(2133)->Arg(6400)->Arg(8533)->Apply(InMilliseconds);

void BM_District(benchmark::State& state) {
    RunBuild<FastBuild>(state, District(), 400);
}
BENCHMARK(BM_District)->Apply(InMilliseconds);

// Walls: 2 500 and 10 000 (10 000 and 40 000 edges; figures of 40 000 and 160 000 segments), built
// in groups as the engine does; and the same figures cut into one graph, the straightforward way.
void BM_ThinWalls(benchmark::State& state) {
    RunBuild<FastBuild>(state, ThinWalls(static_cast<int>(state.range(0))), kAnyCount);
}
BENCHMARK(BM_ThinWalls)->Arg(2500)->Arg(10000)->Arg(50000)->Apply(InMilliseconds);

void BM_ThinWallsInOneGraph(benchmark::State& state) {
    RunBuild<FastBuild>(state, ThinWalls(static_cast<int>(state.range(0))), kAnyCount,
                        static_cast<std::size_t>(-1));
}
BENCHMARK(BM_ThinWallsInOneGraph)->Arg(2500)->Arg(10000)->Apply(InMilliseconds);
// One instant (10:00) of the hourly run on a model, figure and outlines, as umbrant-cli hourly works
// it out.
void RunHourlyStep(benchmark::State& state, const std::vector<TLineEnt>& model) {
    const SolarContext ctx(Season::Winter, {36, 0, 0}, 90);
    const OutlineOptions outline;
    std::size_t outlines = 0;
    for (auto _ : state) {
        const HourlyStep step = ComputeHourlyStep(outline, model, ctx, 10.0, kPlane, 90);
        if (step.failed || step.overlap) state.SkipWithError("the instant failed");
        outlines = step.outlines.size();
    }
    state.counters["outlines"] = static_cast<double>(outlines);
    state.counters["edges"] = static_cast<double>(model.size());
}
// The hourly run's instant on the walls: the figure without the edges whose shadows lie deep inside
// others, then the engine. Beside it, BM_ThinWalls builds the whole figure, and BM_ThinWallsGeos
// unions every quadrilateral. 50 000 walls are 200 000 edges, the thick lines of a large site plan.
void BM_ThinWallsHourly(benchmark::State& state) {
    RunHourlyStep(state, ThinWalls(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ThinWallsHourly)->Arg(2500)->Arg(10000)->Arg(50000)->Apply(InMilliseconds);
// The hourly run's instant on the round and stepped plans: the lean figure (without the segments
// the grouped build leaves out first), then the engine.
void BM_RoundBuildingHourly(benchmark::State& state) {
    RunHourlyStep(state, RoundBuilding(state));
}
BENCHMARK(BM_RoundBuildingHourly)->Apply(RoundPlans);
void BM_SteppedBuildingHourly(benchmark::State& state) {
    RunHourlyStep(state, SteppedBuilding(state));
}
BENCHMARK(BM_SteppedBuildingHourly)->Apply(SteppedPlans);

// The quadratic build, where it still runs in reasonable time.
void BM_RoundBuildingQuadratic(benchmark::State& state) {
    RunBuild<testing::ReferenceOutlineEngine>(state, RoundBuilding(state));
}
BENCHMARK(BM_RoundBuildingQuadratic)->Arg(33)->Arg(133)->Arg(533)->Apply(InMilliseconds);

void BM_RoundBuildingGeos(benchmark::State& state) {
    RunGeos(state, RoundBuilding(state));
}
BENCHMARK(BM_RoundBuildingGeos)->Apply(RoundPlans);

void BM_SteppedBuildingGeos(benchmark::State& state) {
    RunGeos(state, SteppedBuilding(state));
}
BENCHMARK(BM_SteppedBuildingGeos)->Apply(SteppedPlans);

void BM_ThinWallsGeos(benchmark::State& state) {
    RunGeos(state, ThinWalls(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ThinWallsGeos)->Arg(2500)->Arg(10000)->Arg(50000)->Apply(InMilliseconds);

void BM_DistrictGeos(benchmark::State& state) {
    RunGeos(state, District());
}
BENCHMARK(BM_DistrictGeos)->Apply(InMilliseconds);

// The table at the end of the run: per benchmark and size, the time (the least of the repetitions
// when repeated) and the model's edges; each benchmark beside its GEOS counterpart (the name without
// Hourly, OneThread or InOneGraph, with Geos).
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    SummaryReporter() : ConsoleReporter(OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const bool aggregate = r.run_type == Run::RT_Aggregate;
            if (aggregate ? r.aggregate_name != "min" : r.repetitions > 1) continue;
            Entry& e = results_[r.run_name.function_name][r.run_name.args];
            e.ms = r.GetAdjustedRealTime();
            if (const auto it = r.counters.find("edges"); it != r.counters.end()) e.edges = it->second.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-30s %8s %10s %9s %9s %10s %7s\n", "benchmark", "edges", "ms", "growth", "n log n",
                    "GEOS ms", "ratio");
        for (const auto& [name, sizes] : results_) {
            if (name.size() >= 4 && name.compare(name.size() - 4, 4, "Geos") == 0) continue;
            const auto geos = results_.find(GeosName(name));
            std::vector<std::pair<double, const Entry*>> bySize;  // edges, entry
            for (const auto& [args, e] : sizes) bySize.emplace_back(e.edges, &e);
            std::sort(bySize.begin(), bySize.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            const Entry* before = nullptr;
            for (const auto& [edges, e] : bySize) {
                std::printf("%-30s %8.0f %10.2f", name.c_str(), edges, e->ms);
                if (before && before->edges > 1 && edges > before->edges) {
                    const double n0 = before->edges, n1 = edges;
                    std::printf(" %9.2f %9.2f", std::log(e->ms / before->ms) / std::log(n1 / n0),
                                std::log(n1 * std::log(n1) / (n0 * std::log(n0))) / std::log(n1 / n0));
                } else {
                    std::printf(" %9s %9s", "", "");
                }
                const Entry* g = nullptr;
                if (geos != results_.end())
                    for (const auto& [args, ge] : geos->second)
                        if (ge.edges == edges) g = &ge;
                if (g)
                    std::printf(" %10.2f %7.2f\n", g->ms, g->ms / e->ms);
                else
                    std::printf("\n");
                before = e;
            }
        }
    }

  private:
    struct Entry {
        double ms = 0;
        double edges = 0;
    };
    static std::string GeosName(std::string name) {
        for (const char* suffix : {"Hourly", "OneThread", "InOneGraph", "Quadratic"}) {
            const std::string s = suffix;
            if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0) {
                name.resize(name.size() - s.size());
                break;
            }
        }
        return name + "Geos";
    }
    std::map<std::string, std::map<std::string, Entry>> results_;
};

}  // namespace
}  // namespace umbrant

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    umbrant::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
