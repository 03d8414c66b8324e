// The instant loop of the shadow times at points.
#include "points/shadow_times.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "geometry/coordinate_range.h"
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
// Returns how many instants were worked out: fewer than `count` when a stop was requested.
int ShadeBlock(const ShadowCaster& caster, const SolarContext& ctx, double startHours, double stepMinutes,
               int first, int count, std::span<const PlanXY> points, std::span<const unsigned char> inside,
               std::vector<ShadowQuad>& quads, std::vector<unsigned char>& out, const RunControl* run) {
    const std::size_t n = points.size();
    out.assign(static_cast<std::size_t>(count) * n, 0);
    for (int i = 0; i < count; ++i) {
        if (run && run->StopRequested()) return i;
        double A = 0, R = 1;
        const bool placed = ctx.SunPosition(InstantHours(startHours, first + i, stepMinutes), A, R);
        if (!CastsShadows(placed, R)) continue;
        caster.Quads(R, ctx.ShadowDirection(A), quads);
        unsigned char* row = out.data() + static_cast<std::size_t>(i) * n;
        for (std::size_t p = 0; p < n; ++p)
            row[p] = inside[p] || PointShaded(quads, points[p].x, points[p].y) ? 1 : 0;
    }
    return count;
}

}  // namespace

int EvalStepSeconds(int evalSeconds) {
    return EvalIndexOfSeconds(evalSeconds) ? evalSeconds : EvalStepTable[kCoarseEvalIndex];
}

double EvalStepMinutes(int evalSeconds, bool fine) {
    double q = EvalStepSeconds(evalSeconds) / 60.0;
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
                      const std::function<bool(int, std::span<const unsigned char>)>& onInstant, int threads,
                      const RunControl* run) {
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
    std::vector<int> done(lanes, 0);
    std::vector<std::vector<ShadowQuad>> quads(lanes);
    const std::size_t n = points.size();

    for (int first = 0; first < instants; first += kBlockInstants * threads) {
        // One block per lane; lane 0 on this thread.
        std::vector<std::thread> workers;
        auto work = [&](std::size_t lane) {
            const int from = first + static_cast<int>(lane) * kBlockInstants;
            const int count = std::clamp(instants - from, 0, kBlockInstants);
            done[lane] = ShadeBlock(caster, ctx, startHours, stepMinutes, from, count, points, inside,
                                    quads[lane], blocks[lane], run);
        };
        for (std::size_t lane = 1; lane < lanes; ++lane) workers.emplace_back(work, lane);
        work(0);
        for (std::thread& t : workers) t.join();

        for (std::size_t lane = 0; lane < lanes; ++lane) {
            const int from = first + static_cast<int>(lane) * kBlockInstants;
            const int count = std::clamp(instants - from, 0, kBlockInstants);
            // A block cut short by a stop ends the walk where its answers end.
            if (done[lane] < count) return;
            for (int i = 0; i < count; ++i) {
                const std::span<const unsigned char> shaded(
                    blocks[lane].data() + static_cast<std::size_t>(i) * n, n);
                if (!onInstant(from + i, shaded)) return;
            }
        }
    }
}

std::optional<Refusal> CheckShadowTimesPoints(const BuildingModel& building,
                                              std::span<const MeasurementPoint> points) {
    if (building.empty()) return Refusal{kNoBuildingMessage};
    if (points.empty()) return Refusal{kNoPointsMessage};
    for (const MeasurementPoint& p : points)
        if (!IsServed(MakeAcadPoint(p.x, p.y, 0)))
            return OutOfRangeRefusal("測定点 " + p.name, MakeAcadPoint(p.x, p.y, 0));
    return std::nullopt;
}

namespace {

// The points of one measurement plane, by their places in the input.
struct PlaneGroup {
    double planeHeightMm = 0;
    std::vector<std::size_t> members;
};

std::vector<PlaneGroup> GroupByPlane(std::span<const MeasurementPoint> points) {
    std::vector<PlaneGroup> groups;
    for (std::size_t i = 0; i < points.size(); ++i) {
        auto g = std::find_if(groups.begin(), groups.end(), [&](const PlaneGroup& group) {
            return group.planeHeightMm == points[i].planeHeightMm;
        });
        if (g == groups.end()) g = groups.insert(groups.end(), PlaneGroup{points[i].planeHeightMm, {}});
        g->members.push_back(i);
    }
    return groups;
}

}  // namespace

ShadowTimesResult ComputeShadowTimes(const ShadowTimesInput& input, RunControl& run) {
    ShadowTimesResult result;
    const ShadowTimesSettings& s = input.settings;
    std::optional<Refusal> refusal = CheckShadowTimesPoints(input.building, input.points);
    if (!refusal) {
        // A plane at or above the whole building (millimetres typed for metres) shades no point.
        double lowest = input.points.front().planeHeightMm;
        for (const MeasurementPoint& p : input.points) lowest = std::min(lowest, p.planeHeightMm);
        refusal = CheckStandsAbovePlane(input.building, lowest);
    }
    if (refusal) {
        result.Refuse(std::move(*refusal));
        return result;
    }
    const SolarContext ctx(s.season, s.latitude, s.northDeg);
    const double q = EvalStepMinutes(s.evalSeconds, s.fine);
    const int K = InstantCount(s.startHours, s.endHours, q);
    result.startHours = s.startHours;
    result.stepMinutes = q;
    result.instants = K;
    for (const MeasurementPoint& p : input.points) result.points.push_back(PointShadowTimes{p, 0, {}});

    const std::vector<PlaneGroup> groups = GroupByPlane(input.points);
    const std::string phase = "shadow times of " + std::to_string(input.points.size()) + " points";
    run.BeginPhase(phase, K);
    for (const PlaneGroup& group : groups) {
        std::vector<PlanXY> xy;
        for (std::size_t i : group.members) xy.push_back({input.points[i].x, input.points[i].y});
        std::vector<char> open(group.members.size(), 0);
        int sampled = 0;
        auto onInstant = [&](int k, std::span<const unsigned char> shaded) {
            run.SetPosition(k);
            if (!run.KeepGoing()) {
                result.status = StudyStatus::Stopped;
                return false;
            }
            ++sampled;
            const double t = InstantHours(s.startHours, k, q);
            for (std::size_t m = 0; m < group.members.size(); ++m) {
                PointShadowTimes& row = result.points[group.members[m]];
                if (shaded[m]) {
                    ++row.shadedInstants;
                    if (!open[m] && row.intervals.size() < 3) {
                        row.intervals.push_back({k, t, std::nullopt, std::nullopt});
                        open[m] = 1;
                    }
                } else if (open[m]) {
                    row.intervals.back().outInstant = k;
                    row.intervals.back().outHours = t;
                    open[m] = 0;
                }
                if (k == K - 1 && open[m]) {
                    // One step after the last instant: the end of the day.
                    row.intervals.back().outInstant = K;
                    row.intervals.back().outHours = InstantHours(s.startHours, K, q);
                    open[m] = 0;
                }
            }
            return true;
        };
        WalkInstantShade(input.building, ctx, group.planeHeightMm, s.startHours, q, K, xy, onInstant,
                         input.threads, &run);
        if (sampled < K) {
            result.status = StudyStatus::Stopped;
            break;
        }
    }
    return result;
}

}  // namespace umbrant
