// Drawing the hourly shadow outlines and their time labels into the drawing.
#include "hourly/hourly_command.h"

#include <algorithm>
#include <cmath>

#include "base/app_texts.h"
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

    OutlineEngine engine;
    auto keepGoing = [&] {
        if (!shell.RunFlag()) return false;
        shell.ProcessPendingEvents();
        return true;
    };
    for (double t : times) {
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
        HourlyStep step =
            ComputeHourlyStep(engine, model, ctx, t, planeHeightMm, s.northDeg, keepGoing, draw);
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
