// Shadow figures and their outlines at the times of an hourly run.
#include "hourly/hourly_shadow.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "base/parallel.h"
#include "solar/outline_overlap.h"

namespace umbrant {

namespace {
// A model's shadow figure is made on several threads only when each has at least this many edges.
constexpr std::size_t kLeastEdgesPerThread = 20000;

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

std::vector<TLineEnt> ShadowFigure(std::span<const TLineEnt> model, double planeHeightMm, double R,
                                   double thetaRad, const std::function<bool()>& keepGoing) {
    // Every edge's plan, then for each edge its shadow and the two sides from the shadow's ends to
    // the plan's. A large model's figure is made on every core, a run of edges on each; only this
    // thread asks whether to go on.
    const std::size_t n = model.size();
    const PlaneShadow cast(planeHeightMm, R, thetaRad);
    std::vector<TLineEnt> figure(4 * n);
    std::atomic<bool> stop{false};
    const unsigned parts = PartsFor(n, kLeastEdgesPerThread, 0);
    RunInParts(parts, [&](unsigned part) {
        for (std::size_t i = n * part / parts; i < n * (part + 1) / parts; ++i) {
            if (part == 0 && keepGoing && !keepGoing()) stop = true;
            if (stop) return;
            const TLineEnt& e = model[i];
            const TAcadPoint st = cast(e.st);
            const TAcadPoint ed = cast(e.ed);
            figure[i] = Seg(Plan(e.st), Plan(e.ed));
            figure[n + 3 * i] = Seg(st, ed);
            figure[n + 3 * i + 1] = Seg(st, Plan(e.st));
            figure[n + 3 * i + 2] = Seg(ed, Plan(e.ed));
        }
    });
    if (stop) return {};
    return figure;
}

std::string HourlyLabel(double hours, double A, bool timeOnly) {
    std::string label = FormatTimeHM(hours);
    if (timeOnly) return label;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", A * kRadToDeg);
    return label + " " + buf + "%%d";
}

HourlyStep ComputeHourlyStep(OutlineEngine& engine, std::span<const TLineEnt> model, const SolarContext& ctx,
                             double hours, double planeHeightMm, double northDeg,
                             const std::function<bool()>& keepGoing,
                             const std::function<bool(const HourlyStep&, const HourlyOutline&)>& onOutline) {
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
    const std::vector<TLineEnt> figure = ShadowFigure(model, planeHeightMm, step.R, theta, keepGoing);
    if (figure.empty()) return step;

    const OutlineEngine::BuildResult built = engine.StandardBuild(
        figure,
        [&](const OutlineEngine& e) {
            HourlyOutline outline;
            outline.chain.assign(e.TracedChain().begin(), e.TracedChain().end());
            e.NorthmostVertex(northDeg * kDegToRad, outline.labelAnchor);
            step.outlines.push_back(std::move(outline));
            return !onOutline || onOutline(step, step.outlines.back());
        },
        keepGoing);
    step.failed = built.traceFailed;
    if (!built.stopped && step.outlines.size() > 1) {
        std::vector<std::span<const TLineEnt>> chains;
        chains.reserve(step.outlines.size());
        for (const HourlyOutline& o : step.outlines) chains.emplace_back(o.chain);
        step.overlap = AnyOutlinesOverlap(chains);
    }
    return step;
}

}  // namespace umbrant
