// Shadow figures and their outlines at the times of an hourly run.
#include "hourly/hourly_shadow.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <iterator>
#include <mutex>
#include <thread>

#include "base/parallel.h"
#include "hourly/shadow_cover.h"
#include "outline/outline_overlap.h"

namespace umbrant {

namespace {
// A model's shadow figure is made on several threads only when each has at least this many edges.
constexpr std::size_t kLeastEdgesPerThread = 4096;

TAcadPoint Plan(const TAcadPoint& p) {
    return MakeAcadPoint(p.x, p.y, 0);
}

TLineEnt Seg(const TAcadPoint& st, const TAcadPoint& ed) {
    TLineEnt s;
    s.st = st;
    s.ed = ed;
    return s;
}
}  // namespace

std::optional<Refusal> CheckHourlySettings(const HourlySettings& s) {
    auto outside = [](double t) { return !(t >= 8 && t <= 16); };
    if (outside(s.startHours) || outside(s.endHours))
        return Refusal{"時刻は 8.0 から 16.0 の範囲で指定して下さい．"};
    if (!(s.intervalHours > 0)) return Refusal{"時間間隔には 0 より大きい値を指定して下さい．"};
    if (s.startHours > s.endHours) return Refusal{"開始時刻が終了時刻より後になっています．"};
    return std::nullopt;
}

namespace {
// The sun throws shadows when the model places it (it cannot where azimuth and altitude are
// undefined, at the pole) with a positive, finite shadow ratio, i.e. above the horizon.
bool CastsShadows(bool placed, double R) {
    return placed && R > 0 && std::isfinite(R);
}
}  // namespace

bool SunIsUp(const SolarContext& ctx, double hours) {
    double A = 0, R = 1;
    const bool placed = ctx.SunPosition(hours, A, R);
    return CastsShadows(placed, R);
}

namespace {
// The figure of the edges, made on every core for a large model, a run of edges on each; only this
// thread (the first run's) asks the run whether to go on. lean: without segments whose ends are the same
// point and without an edge's shadow where it is the edge's plan; each part then counts what it keeps first,
// so that the parts write their runs in place. cover (lean only): without the edges all of whose segments it
// holds; leanSegments, when given, is set to the size of the lean figure with them.
std::vector<TLineEnt> MakeFigure(std::span<const TLineEnt> model, double planeHeightMm, double R,
                                 double thetaRad, RunControl* run, bool lean,
                                 const ShadowCover* cover = nullptr, std::size_t* leanSegments = nullptr) {
    const std::size_t n = model.size();
    const PlaneShadow cast(planeHeightMm, R, thetaRad);
    const unsigned parts = PartsFor(n, kLeastEdgesPerThread, 0);
    std::atomic<bool> stop{false};
    auto point = [](const TAcadPoint& a, const TAcadPoint& b) { return a.x == b.x && a.y == b.y; };
    // Calls plan(segment) and shadow(segment) for what edge i adds to either block.
    auto segments = [&](std::size_t i, auto&& plan, auto&& shadow) {
        const TLineEnt& e = model[i];
        const TAcadPoint st = cast(e.st), ed = cast(e.ed);
        const TAcadPoint p0 = Plan(e.st), p1 = Plan(e.ed);
        if (!lean) {
            plan(Seg(p0, p1));
            shadow(Seg(st, ed));
            shadow(Seg(st, p0));
            shadow(Seg(ed, p1));
            return;
        }
        if (!point(p0, p1)) plan(Seg(p0, p1));
        if (!point(st, ed) && !(point(st, p0) && point(ed, p1))) shadow(Seg(st, ed));
        if (!point(st, p0)) shadow(Seg(st, p0));
        if (!point(ed, p1)) shadow(Seg(ed, p1));
    };
    // Edges left out whole: every segment of theirs lies deep inside the shadow.
    std::vector<std::uint8_t> covered(cover ? n : 0, 0);
    std::atomic<std::size_t> coveredSegments{0};
    // Where each part's plans and shadows begin.
    std::vector<std::size_t> planAt(parts + 1, 0), shadowAt(parts + 1, 0);
    if (lean) {
        RunOverRuns(n, parts, [&](unsigned part, std::size_t begin, std::size_t end) {
            std::size_t plans = 0, shadows = 0, left = 0;
            for (std::size_t i = begin; i < end; ++i) {
                if (part == 0 && run && (i - begin) % 1024 == 0 && !run->KeepGoing()) stop = true;
                if (stop) return;
                std::size_t edgePlans = 0, edgeShadows = 0;
                bool held = cover != nullptr;
                auto test = [&](const TLineEnt& s) { held = held && cover->Covers(s.st, s.ed); };
                segments(
                    i,
                    [&](const TLineEnt& s) {
                        ++edgePlans;
                        test(s);
                    },
                    [&](const TLineEnt& s) {
                        ++edgeShadows;
                        test(s);
                    });
                if (held && edgePlans + edgeShadows > 0) {
                    covered[i] = 1;
                    left += edgePlans + edgeShadows;
                    continue;
                }
                plans += edgePlans;
                shadows += edgeShadows;
            }
            planAt[part + 1] = plans;
            shadowAt[part + 1] = shadows;
            coveredSegments += left;
        });
        if (stop) return {};
    } else {
        for (unsigned part = 0; part < parts; ++part) {
            planAt[part + 1] = n * (part + 1) / parts - n * part / parts;
            shadowAt[part + 1] = 3 * planAt[part + 1];
        }
    }
    for (unsigned part = 0; part < parts; ++part) {
        planAt[part + 1] += planAt[part];
        shadowAt[part + 1] += shadowAt[part];
    }
    if (leanSegments) *leanSegments = planAt[parts] + shadowAt[parts] + coveredSegments;
    std::vector<TLineEnt> figure(planAt[parts] + shadowAt[parts]);
    RunOverRuns(n, parts, [&](unsigned part, std::size_t begin, std::size_t end) {
        TLineEnt* plans = figure.data() + planAt[part];
        TLineEnt* shadows = figure.data() + planAt[parts] + shadowAt[part];
        for (std::size_t i = begin; i < end; ++i) {
            if (part == 0 && run && !run->KeepGoing()) stop = true;
            if (stop) return;
            if (cover && covered[i]) continue;
            segments(
                i, [&](const TLineEnt& s) { *plans++ = s; }, [&](const TLineEnt& s) { *shadows++ = s; });
        }
    });
    if (stop) return {};
    return figure;
}
}  // namespace

std::vector<TLineEnt> ShadowFigure(std::span<const TLineEnt> model, double planeHeightMm, double R,
                                   double thetaRad, RunControl* run) {
    return MakeFigure(model, planeHeightMm, R, thetaRad, run, false);
}

std::vector<TLineEnt> LeanShadowFigure(std::span<const TLineEnt> model, double planeHeightMm, double R,
                                       double thetaRad, RunControl* run, const ShadowCover* cover) {
    return MakeFigure(model, planeHeightMm, R, thetaRad, run, true, cover);
}

std::string HourlyLabel(double hours, double A, bool timeOnly) {
    std::string label = FormatTimeHM(hours);
    if (timeOnly) return label;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", A * kRadToDeg);
    return label + " " + buf + "%%d";
}

HourlyStep ComputeHourlyStep(const OutlineOptions& outlineOptions, std::span<const TLineEnt> model,
                             const SolarContext& ctx, double hours, double planeHeightMm, double northDeg,
                             RunControl* run) {
    HourlyStep step;
    step.t = hours;
    // Outside 8 to 16 hours the sun model answers A = 0, R = 1; callers refuse such times first.
    const bool placed = ctx.SunPosition(hours, step.A, step.R);
    // With the sun at or below the horizon the ratio is negative or infinite, and where the model
    // cannot place the sun at all it answers R = 1: either way there is no shadow picture to draw
    // (shadows cast toward the sun would be nonsense).
    if (!CastsShadows(placed, step.R)) {
        step.sunDown = true;
        return step;
    }
    const double theta = ctx.ShadowDirection(step.A);
    // An edge that stands no higher than the plane casts no shadow and encloses nothing: its plan
    // would close regions of sunlit plane with the shadows beside it (two plain lines crossing
    // beside a block). The plan of what stands above the plane comes with its own edges.
    std::vector<TLineEnt> standing;
    const auto low = [&](const TLineEnt& e) {
        return !(e.st.z > planeHeightMm) && !(e.ed.z > planeHeightMm);
    };
    if (std::any_of(model.begin(), model.end(), low)) {
        standing.reserve(model.size());
        std::copy_if(model.begin(), model.end(), std::back_inserter(standing),
                     [&](const TLineEnt& e) { return !low(e); });
        model = standing;
    }
    if (model.empty()) return step;
    // A figure the engine builds without its points and repeats is made without the points and
    // the shadows that repeat their plans at once, and without the edges whose shadows lie deep
    // inside others: the same outlines from far less work and memory.
    std::vector<TLineEnt> figure;
    if (outlineOptions.ReducesInGroups(4 * model.size())) {
        const ShadowCover cover(model, planeHeightMm, step.R, theta);
        std::size_t leanSegments = 0;
        figure = MakeFigure(model, planeHeightMm, step.R, theta, run, true,
                            cover.HoldsNothing() ? nullptr : &cover, &leanSegments);
        if (leanSegments > 0 && !outlineOptions.ReducesInGroups(leanSegments))
            figure = ShadowFigure(model, planeHeightMm, step.R, theta, run);
    } else {
        figure = ShadowFigure(model, planeHeightMm, step.R, theta, run);
    }
    if (figure.empty()) return step;

    OutlineOptions options = outlineOptions;
    options.onOutline = [&](std::span<const TLineEnt> chain) {
        HourlyOutline traced;
        traced.chain.assign(chain.begin(), chain.end());
        traced.labelAnchor = NorthmostVertex(chain, northDeg * kDegToRad);
        step.outlines.push_back(std::move(traced));
        return true;
    };
    const TracedOutlines built = run ? TraceOutlines(figure, options, *run) : TraceOutlines(figure, options);
    step.failed = built.traceFailed;
    if (!built.stopped && step.outlines.size() > 1) {
        std::vector<std::span<const TLineEnt>> chains;
        chains.reserve(step.outlines.size());
        for (const HourlyOutline& o : step.outlines) chains.emplace_back(o.chain);
        step.overlap = AnyOutlinesOverlap(chains);
    }
    return step;
}

namespace {
// Buildings of this many edges and more have their instants worked out on several cores at once;
// up to kParallelUpTo edges, above which each instant's own build already uses the cores and
// several figures at once would cost too much memory.
constexpr std::size_t kParallelFrom = 1000;
constexpr std::size_t kParallelUpTo = 100000;

// The steps of a run worked out ahead on worker threads and handed out in time order.
class StepsAhead {
  public:
    StepsAhead(std::span<const TLineEnt> model, const SolarContext& ctx, const std::vector<double>& times,
               double planeHeightMm, double northDeg, unsigned workers)
        : done_(times.size()) {
        for (unsigned k = 0; k < workers; ++k)
            threads_.emplace_back([this, model, &ctx, &times, planeHeightMm, northDeg] {
                OutlineOptions outlineOptions;
                outlineOptions.threads = 1;  // the instants keep the cores busy
                for (;;) {
                    const std::size_t i = next_++;
                    if (i >= times.size() || stop_.StopRequested()) return;
                    Done done;
                    try {
                        done.step = ComputeHourlyStep(outlineOptions, model, ctx, times[i], planeHeightMm,
                                                      northDeg, &stop_);
                    } catch (...) {
                        done.error = std::current_exception();
                    }
                    const std::lock_guard<std::mutex> lock(mutex_);
                    done_[i] = std::move(done);
                    ready_.notify_all();
                }
            });
    }
    ~StepsAhead() {
        stop_.RequestStop();
        for (std::thread& t : threads_) t.join();
    }
    StepsAhead(const StepsAhead&) = delete;
    StepsAhead& operator=(const StepsAhead&) = delete;

    // Step i once it is worked out (what went wrong working it out is thrown here); while waiting,
    // the run is asked every 20 ms whether to go on, and when it answers no the workers stop and
    // nothing is returned.
    std::optional<HourlyStep> Take(std::size_t i, RunControl& run) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!done_[i]) {
            if (ready_.wait_for(lock, std::chrono::milliseconds(20)) == std::cv_status::timeout) {
                lock.unlock();
                const bool wanted = run.KeepGoing();
                lock.lock();
                if (!wanted) {
                    stop_.RequestStop();
                    return std::nullopt;
                }
            }
        }
        Done done = std::move(*done_[i]);
        done_[i].reset();
        if (done.error) {
            stop_.RequestStop();
            std::rethrow_exception(done.error);
        }
        return std::move(done.step);
    }

  private:
    struct Done {
        HourlyStep step;
        std::exception_ptr error;
    };
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::optional<Done>> done_;
    std::atomic<std::size_t> next_{0};
    // The workers' own stop, asked of them all at once (it has no pump: no window runs on them).
    RunControl stop_;
    std::vector<std::thread> threads_;
};
}  // namespace

HourlyResult ComputeHourly(const HourlyInput& input, RunControl& run) {
    HourlyResult result;
    const HourlySettings& s = input.settings;
    const BuildingModel& model = input.building;
    if (std::optional<Refusal> refusal = CheckHourlySettings(s)) {
        result.Refuse(std::move(*refusal));
        return result;
    }
    const double planeHeightMm = s.planeHeightM * 1000;
    if (std::optional<Refusal> refusal = CheckStandsAbovePlane(model, planeHeightMm)) {
        result.Refuse(std::move(*refusal));
        return result;
    }
    const SolarContext ctx(s.season, s.latitude, s.northDeg);
    const std::vector<double> times = HourlyTimes(s.startHours, s.endHours, s.intervalHours);
    if (std::none_of(times.begin(), times.end(), [&](double t) { return SunIsUp(ctx, t); })) {
        result.Refuse(Refusal{"指定した日の時刻の範囲では太陽が地平線より上に出ません．"});
        return result;
    }
    result.latitudeDeg = ctx.LatitudeDeg;
    run.BeginPhase("時刻", static_cast<std::int64_t>(times.size()));

    const OutlineOptions outlineOptions;
    std::optional<StepsAhead> ahead;
    const unsigned cores = Cores();
    if (cores > 1 && times.size() > 1 && model.size() >= kParallelFrom && model.size() <= kParallelUpTo)
        ahead.emplace(model, ctx, times, planeHeightMm, s.northDeg,
                      std::min<unsigned>(cores, static_cast<unsigned>(times.size())));
    for (std::size_t i = 0; i < times.size(); ++i) {
        const double t = times[i];
        if (!run.KeepGoing()) break;
        run.SetPhaseText("時刻：" + FormatTimeHM(t));
        HourlyStep step;
        if (ahead) {
            std::optional<HourlyStep> got = ahead->Take(i, run);
            if (!got) break;
            step = std::move(*got);
        } else {
            step = ComputeHourlyStep(outlineOptions, model, ctx, t, planeHeightMm, s.northDeg, &run);
        }
        // A step cut short by the stop is no failure of its own.
        const bool stopped = run.StopRequested();
        if (step.failed && !stopped)
            result.Note(FormatTimeHMS(t), FormatTimeHMS(t) + " 日影作成に失敗しました．");
        if (step.overlap && !stopped)
            result.Note(FormatTimeHMS(t), FormatTimeHMS(t) + " 日影の輪郭が重なっています．");
        if (step.sunDown)
            result.Note(FormatTimeHMS(t),
                        FormatTimeHMS(t) + " 太陽が地平線より下にあるため日影はありません．");
        result.steps.push_back(std::move(step));
        run.Advance();
    }
    if (run.StopRequested()) result.status = StudyStatus::Stopped;
    return result;
}

}  // namespace umbrant
