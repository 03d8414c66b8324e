// The instant loop of the shadow times at points.
#include "points/shadow_times.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "geometry/footprint.h"
#include "points/shadow_quads.h"
#include "solar/evaluation_steps.h"

namespace umbrant {

namespace {
// Instants worked out together by one thread before the answers are handed on in order.
constexpr int kBlockInstants = 512;
// Fewer instants than this are not worth a second thread.
constexpr int kThreadedInstants = 2 * kBlockInstants;
// The coarse item of the shared evaluation table, taken when no evaluation time is chosen.
constexpr int kCoarseEvalIndex = 3;

// The sun throws shadows when the model places it with a positive, finite shadow ratio.
bool CastsShadows(bool placed, double R) {
    return placed && R > 0 && std::isfinite(R);
}

// Shade of every point at the instants first .. first + count - 1, one byte per point and instant.
void ShadeBlock(const ShadowCaster& caster, const SolarContext& ctx, double startHours, double stepMinutes,
                int first, int count, std::span<const PlanXY> points, std::span<const unsigned char> inside,
                std::vector<ShadowQuad>& quads, std::vector<unsigned char>& out) {
    const std::size_t n = points.size();
    out.assign(static_cast<std::size_t>(count) * n, 0);
    for (int i = 0; i < count; ++i) {
        double A = 0, R = 1;
        const bool placed = ctx.SunPosition(InstantHours(startHours, first + i, stepMinutes), A, R);
        if (!CastsShadows(placed, R)) continue;
        caster.Quads(R, ctx.ShadowDirection(A), quads);
        unsigned char* row = out.data() + static_cast<std::size_t>(i) * n;
        for (std::size_t p = 0; p < n; ++p)
            row[p] = inside[p] || PointShaded(quads, points[p].x, points[p].y) ? 1 : 0;
    }
}

bool ReadNumber(const std::string& text, double& v) {
    if (text.empty()) return false;
    char* end = nullptr;
    v = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(v);
}
}  // namespace

double EvalStepMinutes(int evalIndex, bool fine) {
    const int index = evalIndex >= 0 && evalIndex < 3 ? evalIndex : kCoarseEvalIndex;
    double q = EvalStepTable[static_cast<std::size_t>(index)] / 60.0;
    if (fine) q = q / 10;
    return q;
}

int InstantCount(double startHours, double endHours, double stepMinutes) {
    const double k = std::trunc((endHours - startHours) * 60 / stepMinutes);
    return k > 0 ? static_cast<int>(k) : 0;
}

double InstantHours(double startHours, int k, double stepMinutes) {
    return startHours + k * stepMinutes / 60;
}

void WalkInstantShade(std::span<const TLineEnt> model, const SolarContext& ctx, double planeHeightMm,
                      double startHours, double stepMinutes, int instants, std::span<const PlanXY> points,
                      const std::function<bool(int, std::span<const unsigned char>)>& onInstant,
                      int threads) {
    if (instants <= 0) return;
    const ShadowCaster caster(model, planeHeightMm);
    // A point inside the footprint of what stands above the plane lies in the building: shaded
    // whenever the sun casts shadows, as the hourly outlines take the footprint in.
    const Footprint footprint(model, planeHeightMm);
    std::vector<unsigned char> inside(points.size(), 0);
    if (!footprint.Empty())
        for (std::size_t p = 0; p < points.size(); ++p)
            inside[p] = footprint.Contains(points[p].x, points[p].y);
    if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (instants < kThreadedInstants || points.empty()) threads = 1;
    const std::size_t lanes = static_cast<std::size_t>(threads);
    std::vector<std::vector<unsigned char>> blocks(lanes);
    std::vector<std::vector<ShadowQuad>> quads(lanes);
    const std::size_t n = points.size();

    for (int first = 0; first < instants; first += kBlockInstants * threads) {
        // One block per lane; lane 0 on this thread.
        std::vector<std::thread> workers;
        auto work = [&](std::size_t lane) {
            const int from = first + static_cast<int>(lane) * kBlockInstants;
            const int count = std::clamp(instants - from, 0, kBlockInstants);
            ShadeBlock(caster, ctx, startHours, stepMinutes, from, count, points, inside, quads[lane],
                       blocks[lane]);
        };
        for (std::size_t lane = 1; lane < lanes; ++lane) workers.emplace_back(work, lane);
        work(0);
        for (std::thread& t : workers) t.join();

        for (std::size_t lane = 0; lane < lanes; ++lane) {
            const int from = first + static_cast<int>(lane) * kBlockInstants;
            const int count = std::clamp(instants - from, 0, kBlockInstants);
            for (int i = 0; i < count; ++i) {
                const std::span<const unsigned char> shaded(
                    blocks[lane].data() + static_cast<std::size_t>(i) * n, n);
                if (!onInstant(from + i, shaded)) return;
            }
        }
    }
}

ShadowTimesRun GetTokuteiJikan(PointTable& table, std::span<const TLineEnt> model,
                               const ShadowTimesSettings& s, ProgressSink* progress,
                               const std::function<bool()>& keepGoing, int threads) {
    ShadowTimesRun run;
    if (model.empty()) return run;
    const SolarContext ctx(s.season, s.latitude, s.northDeg);
    const double q = EvalStepMinutes(s.evalIndex, s.fine);
    const double planeHeightMm = s.planeHeightM * 1000;
    const int K = InstantCount(s.startHours, s.endHours, q);
    run.stepMinutes = q;
    run.instants = K;
    if (progress) progress->SetProgressMax(K);

    // The rows that hold a point; their results are emptied first.
    std::vector<PlanXY> points;
    for (int r = 1; r < table.RowCount(); ++r) {
        for (int c = kColTotal; c <= kColOut3 && c < table.ColumnCount(); ++c) table.SetCell(r, c, "");
        PlanXY p;
        if (!ReadNumber(table.Cell(r, kColX), p.x) || !ReadNumber(table.Cell(r, kColY), p.y)) continue;
        PointShadowTimes row;
        row.row = r;
        row.x = p.x;
        row.y = p.y;
        run.rows.push_back(row);
        points.push_back(p);
    }
    run.ran = true;

    // Columns of the in and out times of interval i (0, 1, 2).
    auto inColumn = [](std::size_t i) { return kColIn1 + 2 * static_cast<int>(i); };
    std::vector<char> open(run.rows.size(), 0);
    auto onInstant = [&](int k, std::span<const unsigned char> shaded) {
        if (progress) progress->SetProgressPosition(k);
        if (keepGoing && !keepGoing()) {
            run.stopped = true;
            return false;
        }
        const double t = InstantHours(s.startHours, k, q);
        for (std::size_t i = 0; i < run.rows.size(); ++i) {
            PointShadowTimes& row = run.rows[i];
            if (shaded[i]) {
                ++row.shadedInstants;
                if (!open[i] && row.intervals.size() < 3) {
                    row.intervals.push_back({t, std::nullopt});
                    table.SetCell(row.row, inColumn(row.intervals.size() - 1), FormatTimeHMS(t));
                    open[i] = 1;
                }
            } else if (open[i]) {
                row.intervals.back().outHours = t;
                table.SetCell(row.row, inColumn(row.intervals.size() - 1) + 1, FormatTimeHMS(t));
                open[i] = 0;
            }
            if (k == K - 1) {
                table.SetCell(row.row, kColTotal, FormatTimeHMS(row.shadedInstants * q / 60));
                row.complete = true;
                if (open[i]) {
                    // One step after the last instant: the end of the day.
                    row.intervals.back().outHours = InstantHours(s.startHours, K, q);
                    table.SetCell(row.row, inColumn(row.intervals.size() - 1) + 1, FormatTimeHMS(t + q / 60));
                    open[i] = 0;
                }
            }
        }
        return true;
    };
    WalkInstantShade(model, ctx, planeHeightMm, s.startHours, q, K, points, onInstant, threads);
    if (progress) progress->SetProgressPosition(0);
    return run;
}

}  // namespace umbrant
