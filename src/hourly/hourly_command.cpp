// Drawing the hourly shadow outlines and their time labels into the drawing.
#include "hourly/hourly_command.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "base/app_texts.h"
#include "base/parallel.h"
#include "cad/command_scope.h"
#include "cad/drawing.h"

namespace umbrant {

namespace {
// How long each outline of an animation stays visible.
constexpr int kAnimationMilliseconds = 500;
// Width factor of the time labels.
constexpr double kLabelWidthFactor = 0.8;

struct DrawnOutline {
    std::shared_ptr<CadLwPolyline> polyline;
    std::shared_ptr<CadText> label;
};

DrawnOutline DrawOutline(CadBlock& modelSpace, const HourlySettings& s, const HourlyOutline& outline,
                         double hours, double A, double planeHeightMm) {
    std::vector<double> xy;
    xy.reserve(outline.chain.size() * 2);
    for (const TLineEnt& seg : outline.chain) {
        xy.push_back(static_cast<double>(seg.st.x));
        xy.push_back(static_cast<double>(seg.st.y));
    }
    DrawnOutline drawn;
    drawn.polyline = modelSpace.AddLightWeightPolyline(xy);
    drawn.polyline->SetClosed(true);
    drawn.polyline->SetLayer(s.layer);
    // Whole hours keep the layer's linetype; the times between them are dashed.
    if (hours - std::trunc(hours) > 0) drawn.polyline->SetLinetype(kDashedLinetype);

    const CadPoint at{static_cast<double>(outline.labelAnchor.x), static_cast<double>(outline.labelAnchor.y),
                      planeHeightMm};
    drawn.label = modelSpace.AddText(HourlyLabel(hours, A, s.timeOnly), at, s.textHeightMm);
    drawn.label->SetScaleFactor(kLabelWidthFactor);
    drawn.label->SetLayer(s.layer);
    return drawn;
}
// Buildings of this many edges and more have their instants worked out on several cores at once,
// ahead of the drawing; up to kParallelUpTo edges, above which each instant's own build already
// uses the cores and several figures at once would cost too much memory.
constexpr std::size_t kParallelFrom = 1000;
constexpr std::size_t kParallelUpTo = 100000;

// The steps of a run worked out ahead on worker threads and handed to the drawing in time order.
class StepsAhead {
  public:
    StepsAhead(std::span<const TLineEnt> model, const SolarContext& ctx, const std::vector<double>& times,
               double planeHeightMm, double northDeg, unsigned workers)
        : done_(times.size()) {
        for (unsigned k = 0; k < workers; ++k)
            threads_.emplace_back([this, model, &ctx, &times, planeHeightMm, northDeg] {
                OutlineOptions outline;
                outline.threads = 1;  // the instants keep the cores busy
                const std::function<bool()> keepGoing = [this] { return !stop_; };
                for (;;) {
                    const std::size_t i = next_++;
                    if (i >= times.size() || stop_) return;
                    Done done;
                    try {
                        done.step = ComputeHourlyStep(outline, model, ctx, times[i], planeHeightMm, northDeg,
                                                      keepGoing);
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
        stop_ = true;
        for (std::thread& t : threads_) t.join();
    }
    StepsAhead(const StepsAhead&) = delete;
    StepsAhead& operator=(const StepsAhead&) = delete;

    // Step i once it is worked out (what went wrong working it out is thrown here); while waiting,
    // stillWanted is asked every 20 ms, and when it answers false the workers stop and nothing is
    // returned.
    std::optional<HourlyStep> Take(std::size_t i, const std::function<bool()>& stillWanted) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!done_[i]) {
            if (ready_.wait_for(lock, std::chrono::milliseconds(20)) == std::cv_status::timeout) {
                lock.unlock();
                const bool wanted = stillWanted();
                lock.lock();
                if (!wanted) {
                    stop_ = true;
                    return std::nullopt;
                }
            }
        }
        Done done = std::move(*done_[i]);
        done_[i].reset();
        if (done.error) {
            stop_ = true;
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
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};
}  // namespace

HourlyRunResult DrawShadowLine(const HourlySettings& s, CadConnection& cad, Shell& shell,
                               const BuildingModel& model, bool animate) {
    HourlyRunResult result;
    if (model.empty() || !cad.CadIsRunning()) return result;
    if (std::optional<Refusal> refusal = CheckHourlySettings(s)) {
        shell.ShowMessage(refusal->message, refusal->caption);
        result.refusal = std::move(refusal);
        return result;
    }
    if (std::optional<Refusal> refusal = CheckStandsAbovePlane(model, s.planeHeightM * 1000)) {
        shell.ShowMessage(refusal->message, refusal->caption);
        result.refusal = std::move(refusal);
        return result;
    }
    const SolarContext ctx(s.season, s.latitude, s.northDeg);
    const std::vector<double> times = HourlyTimes(s.startHours, s.endHours, s.intervalHours);
    if (std::none_of(times.begin(), times.end(), [&](double t) { return SunIsUp(ctx, t); })) {
        result.refusal = Refusal{"指定した日の時刻の範囲では太陽が地平線より上に出ません．"};
        shell.ShowMessage(result.refusal->message, result.refusal->caption);
        return result;
    }
    result.ran = true;

    std::shared_ptr<CadApplication> app = cad.Application();
    std::shared_ptr<CadDocument> doc = app->GetActiveDocument();
    std::shared_ptr<CadBlock> modelSpace = doc->GetModelSpace();
    ProgressScope progress(shell);
    UndoGroup undo(*doc);
    const int progressMax = static_cast<int>(std::trunc((s.endHours - s.startHours) / s.intervalHours)) + 1;
    shell.BringToFront(app->GetMainWindowHandle());
    EnsureLinetype(*doc, kDashedLinetype, kDashedLinetypeFile);
    EnsureLayer(*doc, s.layer);
    RunFlagScope running(shell);

    result.latitudeDeg = ctx.LatitudeDeg;
    const double planeHeightMm = s.planeHeightM * 1000;
    shell.SetProgressMax(progressMax);
    shell.SetProgressPosition(0);

    const OutlineOptions outlineOptions;
    auto keepGoing = [&] {
        if (!shell.RunFlag()) return false;
        shell.ProcessPendingEvents();
        return true;
    };
    std::optional<StepsAhead> ahead;
    const unsigned cores = Cores();
    if (cores > 1 && times.size() > 1 && model.size() >= kParallelFrom && model.size() <= kParallelUpTo)
        ahead.emplace(model, ctx, times, planeHeightMm, s.northDeg,
                      std::min<unsigned>(cores, static_cast<unsigned>(times.size())));
    for (std::size_t i = 0; i < times.size(); ++i) {
        const double t = times[i];
        shell.SetProgressPosition(shell.ProgressPosition() + 1);
        if (!shell.RunFlag()) break;
        shell.ProcessPendingEvents();
        auto draw = [&](const HourlyStep& step, const HourlyOutline& outline) {
            DrawnOutline drawn = DrawOutline(*modelSpace, s, outline, t, step.A, planeHeightMm);
            if (animate) {
                doc->Regen(0);
                shell.Sleep(kAnimationMilliseconds);
                drawn.polyline->Delete();
                drawn.label->Delete();
            }
            return true;
        };
        HourlyStep step;
        if (ahead) {
            std::optional<HourlyStep> got = ahead->Take(i, keepGoing);
            if (!got) break;
            step = std::move(*got);
            for (const HourlyOutline& outline : step.outlines) draw(step, outline);
        } else {
            step =
                ComputeHourlyStep(outlineOptions, model, ctx, t, planeHeightMm, s.northDeg, keepGoing, draw);
        }
        if (step.failed && shell.RunFlag())
            shell.ShowMessage(FormatTimeHMS(t) + " 日影作成に失敗しました．", kAppTitle);
        if (step.overlap && shell.RunFlag())
            shell.ShowMessage(FormatTimeHMS(t) + " 日影の輪郭が重なっています．", kAppTitle);
        if (step.sunDown)
            shell.ShowMessage(FormatTimeHMS(t) + " 太陽が地平線より下にあるため日影はありません．",
                              kAppTitle);
        result.steps.push_back(std::move(step));
    }
    result.stopped = !shell.RunFlag();
    shell.SetProgressPosition(progressMax);
    undo.Close();
    doc->Regen(0);
    return result;
}

HourlyRunResult DrawHourlyShadows(const HourlySettings& settings, CadConnection& cad, Shell& shell,
                                  const BuildingModel& model) {
    return DrawShadowLine(settings, cad, shell, model, false);
}

HourlyRunResult AnimateHourlyShadows(const HourlySettings& settings, CadConnection& cad, Shell& shell,
                                     const BuildingModel& model) {
    return DrawShadowLine(settings, cad, shell, model, true);
}

void StopRun(Shell& shell) {
    shell.SetRunFlag(false);
}

}  // namespace umbrant
