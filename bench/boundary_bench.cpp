// Speed of the deemed boundary lines on wavy sites of 1 000 to 8 000 corners, beside the line built by
// comparing every pair of its elements; a table at the end of the run gives both times and their ratio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "boundary/boundary_lines.h"
#include "outline/outline.h"
#include "support/reference_boundary_lines.h"

namespace umbrant {
namespace {

// A round site whose edge waves 2 m in and out, 10 corners to a wave 4 m long, its radius growing
// with the corners: the waves are narrower than the lines' distances, so both lines run into
// themselves at every wave and are cut back to their outer boundary, and every part of the site
// has as much near it whatever its size.
std::vector<TLineEnt> WavySite(int corners) {
    std::vector<TAcadPoint> c;
    const int waves = corners / 10;
    const double radius = waves * 4000 / (2 * std::numbers::pi);
    for (int i = 0; i < corners; ++i) {
        const double a = 2 * std::numbers::pi * i / corners;
        const double r = radius + 2000 * std::sin(waves * a);
        c.push_back(MakeAcadPoint(r * std::cos(a), r * std::sin(a), 0));
    }
    std::vector<TLineEnt> sides;
    for (std::size_t i = 0; i < c.size(); ++i) {
        TLineEnt s;
        s.st = c[i];
        s.ed = c[(i + 1) % c.size()];
        sides.push_back(s);
    }
    return sides;
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);
}

// Both lines of a site as the command builds them: the site outline traced, then offset.
void BM_Boundary(benchmark::State& state) {
    const std::vector<TLineEnt> site = WavySite(static_cast<int>(state.range(0)));
    std::size_t vertices = 0;
    for (auto _ : state) {
        const BoundaryBuild build = MakeKyoukaisen(site);
        if (!build.traced) state.SkipWithError("the site was not traced");
        vertices = build.offsets[0].vertices.size() + build.offsets[1].vertices.size();
    }
    state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_Boundary)->Apply(Sizes);

// The same with the lines built pair by pair.
void BM_BoundaryQuadratic(benchmark::State& state) {
    const std::vector<TLineEnt> site = WavySite(static_cast<int>(state.range(0)));
    std::size_t vertices = 0;
    for (auto _ : state) {
        const SiteOutline outline = TraceSiteOutline(site);
        if (!outline.traced) state.SkipWithError("the site was not traced");
        vertices = 0;
        for (int i = 1; i <= 2; ++i)
            vertices += testing::ReferenceOffsetOutline(outline.outline, i * kBoundaryStepMm).vertices.size();
    }
    state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_BoundaryQuadratic)->Apply(Sizes);

// The table at the end of the run: per size, both processor times (steadier than the clock on a
// shared machine; the least of the repetitions when repeated) and the pair-by-pair time over the indexed one.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const bool aggregate = r.run_type == Run::RT_Aggregate;
            if (aggregate ? r.aggregate_name != "min" : r.repetitions > 1) continue;
            const int corners = std::stoi(r.run_name.args);
            (r.run_name.function_name == "BM_Boundary" ? indexed_ : quadratic_)[corners] =
                r.GetAdjustedCPUTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%8s %12s %14s %8s\n", "corners", "indexed ms", "pair-wise ms", "ratio");
        for (const auto& [corners, ms] : indexed_) {
            const auto q = quadratic_.find(corners);
            if (q == quadratic_.end()) {
                std::printf("%8d %12.2f\n", corners, ms);
                continue;
            }
            std::printf("%8d %12.2f %14.2f %8.1f\n", corners, ms, q->second, q->second / ms);
        }
    }

  private:
    std::map<int, double> indexed_, quadratic_;  // ms by corners
};

}  // namespace
}  // namespace umbrant

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    umbrant::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
