// Speed of turning acquired polylines into building edges, at the size of a detailed site plan
// (thousands of closed thick polylines), beside the straightforward way of finding each polyline's
// vertices by searching all vertices for its handle.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "geometry/building.h"

namespace umbrant {
namespace {

// `count` closed light-weight polylines of four vertices, 3 m thick, in a grid.
acq::RawEntities Squares(int count) {
    acq::RawEntities raw;
    for (int i = 0; i < count; ++i) {
        acq::TLwpEnt h;
        h.hand = std::to_string(0x1000 + i);
        h.code70 = 1;
        h.atumi = 3000;
        raw.polylines.push_back(h);
        const double x = 12000.0 * (i % 200), y = 12000.0 * (i / 200);
        for (auto [dx, dy] : {std::pair{0.0, 0.0}, {10000.0, 0.0}, {10000.0, 8000.0}, {0.0, 8000.0}})
            raw.vertices.push_back({h.hand, MakeAcadPoint(x + dx, y + dy, 0), 0});
    }
    return raw;
}

void BM_PolylinesToLines(benchmark::State& state) {
    const acq::RawEntities source = Squares(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        acq::RawEntities raw = source;
        std::vector<TLineEnt> edges;
        PolylinesToLines(raw, edges);
        benchmark::DoNotOptimize(edges.data());
    }
    state.counters["polylines"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_PolylinesToLines)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The straightforward lookup: every header searches all vertices for its own (the conversion of
// the straight edges is left out, so this is a lower bound of that way).
void BM_StraightforwardVertexSearch(benchmark::State& state) {
    const acq::RawEntities raw = Squares(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::size_t found = 0;
        for (const acq::TLwpEnt& header : raw.polylines)
            for (const acq::TLwpEle& v : raw.vertices) found += v.hand == header.hand;
        benchmark::DoNotOptimize(found);
    }
    state.counters["polylines"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_StraightforwardVertexSearch)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace umbrant
