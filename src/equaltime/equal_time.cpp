// The equal-time diagram's instants, extent pre-pass and counting pass.
#include "equaltime/equal_time.h"

#include <chrono>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "solar/evaluation_steps.h"
#include "solar/shadow_extent.h"

namespace umbrant {

namespace {
constexpr int kCoarseSide = 480;
constexpr double kCoarseStepSeconds = 120;
constexpr int kCoarseMargin = 10;
// Caps the recounts in `CountEqualTime`. Each widening makes the larger side 1.5 times as long, so
// four of them reach about 5.1 times the pre-pass extent.
constexpr int kMaxWidenings = 4;
}  // namespace

// Steps of a half are exact in binary, so item 13 gives exactly 8.0 and the comparison with a span
// of 8 hours in `LevelThreshold` holds without a tolerance.
double LevelHours(int item) {
    return 1.5 + 0.5 * item;
}

std::string LevelText(int item) {
    return HoursLabel(LevelHours(item));
}

std::string HoursLabel(double hours) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1fHr", hours);
    return buffer;
}

int FirstCheckedLevel(const EqualTimeSettings& s) {
    // The levels rise with the index, so the first one checked is also the lowest. Its region
    // contains those of the higher levels, which is why the extent is sized for it.
    for (int i = 0; i < kLevelCount; ++i)
        if (s.levels[static_cast<std::size_t>(i)]) return i;
    return -1;
}

int MeshSideOf(int evalSeconds) {
    const std::optional<int> item = EvalIndexOfSeconds(evalSeconds);
    // Falls back under the same condition as `EvalStepOf`, so the mesh side and the time step of a
    // run stay matched.
    return item ? MeshSizeTable[static_cast<std::size_t>(*item)] : kMeshSizeWithoutEvalTime;
}

int EvalStepOf(int evalSeconds) {
    return EvalIndexOfSeconds(evalSeconds) ? evalSeconds : EvalStepTable[3];
}

InstantRange EvaluationInstants(double startHours, double endHours, double stepSeconds) {
    InstantRange r;
    r.startHours = startHours;
    r.stepSeconds = stepSeconds;
    // The whole number of steps in the span; a span that is a whole number of steps but reads a
    // hair short in binary still counts them all.
    const long long k =
        static_cast<long long>(std::floor((endHours - startHours) * 3600.0 / stepSeconds + 1e-9));
    // Instants are numbered from the start time, which would be number 0. From 8 to 16 hours at 30
    // s, k is 960 and instants 1 to 959 are sampled. With fewer than two whole steps, `last` falls
    // below `first`.
    r.first = 1;
    r.last = k - 1;
    return r;
}

long long LevelThreshold(double hours, double stepSeconds, double startHours, double endHours) {
    // At 30 s, 3.0 hours needs 360 counts. For 8.0 hours in a span of 8 the 960 drops to 959,
    // exactly the number of instants `EvaluationInstants` samples; without that, a cell in shade
    // all day would miss the level.
    const long long t = static_cast<long long>(std::llround(hours * 3600.0 / stepSeconds));
    return hours >= endHours - startHours ? t - 1 : t;
}

MeshFrame MeshOfExtent(const ToujiExtent& e, int n) {
    MeshFrame f;
    f.N = n;
    // Cells are square and the mesh starts at the south-west corner, so along the shorter side it
    // runs on past the extent to the north or east.
    f.m = std::max(e.tymax - e.tymin, e.txmax - e.txmin) / n;
    f.x0 = e.txmin;
    f.y0 = e.tymin;
    return f;
}

ToujiExtent GetToujiHani(std::span<const TLineEnt> model, const SolarContext& ctx, double startHours,
                         double endHours, double planeHeightMm, double levelHours, ShadeCounts& counts,
                         RunControl* run) {
    // Cleared ahead of the early return, so that counts of an earlier run do not remain when no
    // plan extent is found.
    counts.Clear();
    const std::optional<PlanExtent> hourly = GetShadowHani(model, ctx, startHours, endHours, planeHeightMm);
    if (!hourly) return {};
    PlanExtent e = *hourly;
    // The shadows at the end of the day reach farthest, also when the span is not whole hours.
    for (double t : {startHours, endHours}) {
        double A = 0, R = 1;
        ctx.SunPosition(t, A, R);
        for (const TLineEnt& edge : model)
            for (const TAcadPoint* p : {&edge.st, &edge.ed}) {
                // Points at or below the plane cast no shadow on it and must not stretch the box.
                if (!(p->z > planeHeightMm)) continue;
                const TAcadPoint s = ShadowOfPoint(*p, planeHeightMm, R, ctx.ShadowDirection(A));
                e.xmin = std::min(e.xmin, static_cast<double>(s.x));
                e.xmax = std::max(e.xmax, static_cast<double>(s.x));
                e.ymin = std::min(e.ymin, static_cast<double>(s.y));
                e.ymax = std::max(e.ymax, static_cast<double>(s.y));
            }
    }
    // The order matters: the minimum moves first and the maximum then grows by a share of the
    // already widened span. A span of 1000 gains 25 below, then 1025 * 0.0244, about 25, above, so
    // the box stays nearly centred.
    e.xmin -= (e.xmax - e.xmin) * 0.025;
    e.ymin -= (e.ymax - e.ymin) * 0.025;
    e.xmax += (e.xmax - e.xmin) * 0.0244;
    e.ymax += (e.ymax - e.ymin) * 0.0244;
    // The threshold is counted in coarse steps, not in the run's own: 1.5 hours is 45 counts of
    // 120 s.
    return CoarseExtent(e, GroundQuadMaker(model, ctx, planeHeightMm), startHours, endHours,
                        LevelThreshold(levelHours, kCoarseStepSeconds, startHours, endHours), counts, run);
}

ToujiExtent CoarseExtent(const PlanExtent& e, const QuadMaker& makeQuads, double startHours, double endHours,
                         long long threshold, ShadeCounts& counts, RunControl* run) {
    ToujiExtent result;
    MeshFrame coarse;
    coarse.N = kCoarseSide;
    coarse.m = std::max(e.xmax - e.xmin, e.ymax - e.ymin) / kCoarseSide;
    coarse.x0 = e.xmin;
    coarse.y0 = e.ymin;

    const InstantRange instants = EvaluationInstants(startHours, endHours, kCoarseStepSeconds);
    if (run) run->BeginPhase("pre-pass", static_cast<std::int64_t>(instants.Count()));
    const bool counted = CountInstantsWith(makeQuads, coarse, instants, counts, run);
    // A stop and a level nobody reaches both come back with `found` false; the caller has to ask
    // the run control to tell them apart.
    if (!counted) return result;  // stopped: nothing found

    // Each minimum starts at the far end and each maximum at the near end, so the first cell at
    // the level sets all four.
    int minColumn = kCoarseSide - 1, maxColumn = 0, minRow = kCoarseSide - 1, maxRow = 0;
    for (int r = 0; r < kCoarseSide; ++r) {
        const std::uint16_t* row = counts.Row(r);
        for (int c = 0; c < kCoarseSide; ++c) {
            if (row[c] < threshold) continue;
            result.found = true;
            minColumn = std::min(minColumn, c);
            maxColumn = std::max(maxColumn, c);
            minRow = std::min(minRow, r);
            maxRow = std::max(maxRow, r);
        }
    }
    // The margin is not clamped to the mesh, so the extent may reach beyond the seed box.
    result.txmin = e.xmin + (minColumn - kCoarseMargin) * coarse.m;
    result.txmax = e.xmin + (maxColumn + kCoarseMargin) * coarse.m;
    // Rows count from the north while y grows northward, so the largest row gives the southern
    // side. Rows 100 to 300 give 479 - 300 - 10 = 169 cells above `e.ymin` for `tymin` and 479 -
    // 100 + 10 = 389 for `tymax`.
    result.tymin = e.ymin + (kCoarseSide - 1 - maxRow - kCoarseMargin) * coarse.m;
    result.tymax = e.ymin + (kCoarseSide - 1 - minRow + kCoarseMargin) * coarse.m;
    return result;
}

bool ReachesMeshEdge(const ShadeCounts& counts, int n, long long threshold) {
    // Keeps `n - 2` from becoming a negative row index on a tiny mesh.
    if (n < 4) return false;
    const int edgeRows[3] = {0, n - 2, n - 1};
    for (int r : edgeRows) {
        const std::uint16_t* row = counts.Row(r);
        for (int c = 0; c < n; ++c)
            if (row[c] >= threshold) return true;
    }
    // Rows 0, n - 2 and n - 1 were read in full above, so only the edge columns of the rows
    // between them are left.
    for (int r = 1; r < n - 2; ++r) {
        const std::uint16_t* row = counts.Row(r);
        if (row[0] >= threshold || row[n - 2] >= threshold || row[n - 1] >= threshold) return true;
    }
    return false;
}

std::optional<EqualTimeCount> CountEqualTime(std::span<const TLineEnt> model, const SolarContext& ctx,
                                             const EqualTimeSettings& s, ShadeCounts& counts, RunControl& run,
                                             int threads) {
    EqualTimeCount result;
    const double planeHeightMm = s.planeHeightM * 1000;
    const int first = FirstCheckedLevel(s);
    const double levelHours = first >= 0 ? LevelHours(first) : LevelHours(0);
    result.extent =
        GetToujiHani(model, ctx, s.startHours, s.endHours, planeHeightMm, levelHours, counts, &run);
    // Must come before the extent is used, because a stopped pre-pass returns an empty one.
    if (run.StopRequested()) return std::nullopt;
    result.stepSeconds = EvalStepOf(s.evalSeconds);
    result.instants = EvaluationInstants(s.startHours, s.endHours, result.stepSeconds);
    const int n = MeshSideOf(s.evalSeconds);
    // The same level as in the pre-pass, but in counts of the run's step: 1.5 hours is 180 counts
    // at 30 s against 45 there.
    const long long threshold = LevelThreshold(levelHours, result.stepSeconds, s.startHours, s.endHours);
    for (;;) {
        // Rebuilt on every round. The number of cells stays n, so a wider extent means larger
        // cells, not more of them.
        result.frame = MeshOfExtent(result.extent, n);
        run.BeginPhase("counting", static_cast<std::int64_t>(result.instants.Count()));
        const bool done =
            CountInstants(model, ctx, result.frame, planeHeightMm, result.instants, counts, &run, threads);
        if (!done) return std::nullopt;
        // An extent that was not found is not widened. After the last widening the counts are
        // returned even if the edge is still reached, and the level pass then reports it through
        // `edgeReached`.
        if (!result.extent.found || result.widenings >= kMaxWidenings ||
            !ReachesMeshEdge(counts, n, threshold))
            return result;
        // Widen by a quarter of the extent on every side and count again.
        ToujiExtent& e = result.extent;
        // Taken once from the larger side and applied to all four, so the centre stays put: a
        // larger side of 100 m grows by 25 m at each end to 150 m.
        const double grow = std::max(e.txmax - e.txmin, e.tymax - e.tymin) * 0.25;
        e.txmin -= grow;
        e.tymin -= grow;
        e.txmax += grow;
        e.tymax += grow;
        ++result.widenings;
    }
}

EqualTimeResult ComputeEqualTime(const EqualTimeInput& input, ShadeCounts& counts, RunControl& run) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    EqualTimeResult result;
    const EqualTimeSettings& s = input.settings;
    const BuildingModel& model = input.building;
    if (std::optional<Refusal> refusal = CheckStandsAbovePlane(model, s.planeHeightM * 1000)) {
        result.Refuse(std::move(*refusal));
        return result;
    }
    const SolarContext ctx(s.season, s.latitude, s.northDeg);
    std::optional<EqualTimeCount> count = CountEqualTime(model, ctx, s, counts, run, input.threads);
    // The run's time and whether it was stopped, on every way out.
    const auto finish = [&] {
        result.seconds = std::chrono::duration<double>(Clock::now() - started).count();
        if (run.StopRequested()) result.status = StudyStatus::Stopped;
    };
    if (!count) {
        finish();
        return result;
    }
    result.count = *count;

    // The level pass: from "8.0Hr" down, each checked level's regions traced on the counts and
    // lowered below the level once traced.
    const MeshFrame frame = result.count.frame;
    // One mask, sized to the final mesh, serves all levels in turn.
    ShadowMask mask(frame.N);
    const double northRad = s.northDeg * kDegToRad;
    run.BeginPhase("levels", kLevelCount);
    for (int u = 0; u < kLevelCount; ++u) {
        // Descending order is required. Tracing lowers a region below its level, so a region
        // already removed at 1.5 hours could no longer be found at 2.0.
        const int item = kLevelCount - 1 - u;
        // Advances before the check box is looked at, so unchecked levels count toward the phase's
        // total too.
        run.Advance();
        if (!run.KeepGoing()) break;
        if (!s.levels[static_cast<std::size_t>(item)]) continue;
        const std::string text = LevelText(item);
        run.SetPhaseText("等時間：" + text);
        EqualTimeLevelLines level;
        level.item = item;
        level.hours = LevelHours(item);
        level.threshold = LevelThreshold(level.hours, result.count.stepSeconds, s.startHours, s.endHours);

        LevelSearch search;
        search.n = frame.N;
        search.threshold = level.threshold;
        search.toPoint = [&](const GridCell& c) {
            return MakeAcadPoint(frame.X(c.column), frame.Y(c.row), 0);
        };
        search.smoothWindow = s.smoothing ? s.smoothWindow : 0;
        search.run = &run;
        const LevelResult found = TraceLevel(counts, mask, search, [&](const LevelContour& contour) {
            // Once a stop is requested, later lines are dropped and only those delivered before it
            // are kept.
            if (run.StopRequested()) return;
            // `contours` and `holes` grow together and share an index; `labelAnchors` does not. A
            // region with two holes adds three contours but one anchor.
            level.contours.push_back(contour.points);
            level.holes.push_back(contour.hole);
            ++result.contours;
            // A hole's line goes unlabelled: it lies inside its region's labelled line, in the same
            // colour, and its northmost vertex lies on the region's side.
            if (!contour.hole) level.labelAnchors.push_back(NorthmostPoint(contour.points, northRad));
        });
        result.runaway = result.runaway || found.runaway;
        if (found.edgeReached) {
            level.edgeReached = true;
            const bool withinSpan = level.hours <= s.endHours - s.startHours;
            result.Note(text, "等時間：" + text +
                                  (withinSpan ? " 時刻範囲を超えているため、作成しません．(1) "
                                              : " 継続不能のため、処理を中止します．(1) "));
        }
        // Stored before the stop is examined, so an interrupted level keeps the lines it already
        // has. `level` is moved from here and must not be read afterwards.
        result.levels.push_back(std::move(level));
        if (found.stopped) break;
    }
    // A region whose trace lost its way is missing from its level.
    if (result.runaway && result.status == StudyStatus::Done) result.status = StudyStatus::Partial;
    // Runs after the runaway check, so a stopped run ends as `Stopped` even if a trace also lost
    // its way.
    finish();
    return result;
}

double MeshCellSize(std::span<const TLineEnt> model, const EqualTimeSettings& s, ShadeCounts& counts,
                    RunControl* run) {
    const int first = FirstCheckedLevel(s);
    const SolarContext ctx(s.season, s.latitude, s.northDeg);
    const ToujiExtent e = GetToujiHani(model, ctx, s.startHours, s.endHours, s.planeHeightM * 1000,
                                       first >= 0 ? LevelHours(first) : LevelHours(0), counts, run);
    // Rests on the pre-pass alone. If `CountEqualTime` has to widen the extent, the run's real
    // cells are larger than this.
    return std::max(e.tymax - e.tymin, e.txmax - e.txmin) / MeshSideOf(s.evalSeconds);
}

std::string MeshSizeText(double m) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", m);
    return buffer;
}

std::string ElapsedText(double seconds) {
    // Negative times show as zero and fractions are cut off, not rounded: 3725.9 s gives
    // "1:02:05". The hours are not wrapped at 24.
    const long long s = static_cast<long long>(std::floor(std::max(seconds, 0.0)));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return buffer;
}

}  // namespace umbrant
