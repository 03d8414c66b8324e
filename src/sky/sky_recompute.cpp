// The recompute of the sky factors: every point's figures on worker threads.
#include "sky/sky_recompute.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace umbrant {

namespace {

// How often the calling thread lets the pump run and reads the stop request while it waits.
constexpr std::chrono::milliseconds kPumpInterval{50};

// The figures of one point; a point that cannot be measured gets its refusal.
std::optional<Refusal> MeasurePoint(const BuildingModel& building, bool keepOutlines, SkyPointResult& out,
                                    RunControl& run) {
    if (std::optional<Refusal> far = CheckSkyPointServed(out.frame)) return far;
    SkyPointFigures figures = MeasureSkyPoint(building, out.frame, &run);
    if (run.StopRequested()) return std::nullopt;  // cut short: no figures
    if (figures.place == SkyPointPlace::kInside) return Refusal{kSkyPointInsideMessage};
    if (figures.place == SkyPointPlace::kOnFace) return Refusal{kSkyPointOnFaceMessage};
    out.trace = figures.traced ? SkyTrace::kClosed : figures.projected ? SkyTrace::kFailed : SkyTrace::kNone;
    out.factors = figures.factors;
    if (keepOutlines) out.outlines = std::move(figures.outlines);
    return std::nullopt;
}

}  // namespace

SkyFactorsResult ComputeSkyFactors(const SkyFactorsInput& input, RunControl& run) {
    SkyFactorsResult result;
    result.type = input.type;
    if (input.building.empty()) {
        result.Refuse(Refusal{kSkyNoBuildingMessage});
        return result;
    }
    if (std::optional<Refusal> r = CheckSkySettings(input.settings, input.type)) {
        result.Refuse(std::move(*r));
        return result;
    }
    // A building of which nothing stands above the lowest point's plane (a plan drawn without
    // heights, a plane typed in millimetres) leaves every point the whole sky: refused by name.
    if (!input.points.empty()) {
        double lowest = input.points.front().planeHeightMm;
        for (const MeasurementPoint& p : input.points) lowest = std::min(lowest, p.planeHeightMm);
        if (std::optional<Refusal> r = CheckStandsAbovePlane(input.building, lowest)) {
            result.Refuse(std::move(*r));
            return result;
        }
    }
    for (const MeasurementPoint& p : input.points) {
        SkyPointResult& out = result.points.emplace_back();
        out.point = p;
        SkySettings settings = input.settings;
        settings.planeHeightMm = p.planeHeightMm;
        out.frame = settings.Frame(input.type, MakeAcadPoint(p.x, p.y, 0));
    }

    const std::size_t n = result.points.size();
    std::vector<std::optional<Refusal>> refusals(n);
    unsigned threads = input.threads;
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = std::min<unsigned>(threads, static_cast<unsigned>(std::max<std::size_t>(n, 1)));
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::mutex mutex;
    std::condition_variable finished;
    auto worker = [&] {
        for (;;) {
            if (run.StopRequested()) break;
            const std::size_t i = next.fetch_add(1);
            if (i >= n) break;
            refusals[i] = MeasurePoint(input.building, input.keepOutlines, result.points[i], run);
            // A point whose trace the stop cut short has no figures: it is not counted as done.
            if (run.StopRequested()) break;
            {
                std::lock_guard<std::mutex> lock(mutex);
                done.fetch_add(1);
            }
            finished.notify_one();
        }
    };
    run.BeginPhase("sky factors of " + std::to_string(n) + " points", static_cast<std::int64_t>(n));
    bool stopped = false;
    {
        std::vector<std::jthread> pool;
        for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
        std::size_t shown = 0;
        while (shown < n) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                finished.wait_for(lock, kPumpInterval, [&] { return done.load() > shown; });
            }
            const std::size_t now = done.load();
            run.SetPosition(static_cast<std::int64_t>(now));
            shown = now;
            if (!run.KeepGoing()) {
                stopped = true;  // the workers finish the points under way and take no more
                break;
            }
        }
    }
    // A stop that came after the last point was begun still leaves every figure.
    stopped = stopped && done.load() < n;

    for (std::size_t i = 0; i < n; ++i) {
        const SkyPointResult& p = result.points[i];
        if (refusals[i])
            result.Note(p.point.name, refusals[i]->message);
        else if (p.trace == SkyTrace::kFailed || (p.trace == SkyTrace::kClosed && !p.factors.ok))
            result.Note(p.point.name, kSkyTraceFailedMessage);
    }
    if (stopped) result.status = StudyStatus::Stopped;
    return result;
}

}  // namespace umbrant
