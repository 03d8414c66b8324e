// Drawing the hourly shadow outlines and their time labels into the drawing.
#include "hourly/hourly_command.h"

#include <cmath>

#include "base/app_texts.h"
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
                         double t, double A, double planeHeight) {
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
    if (t - std::trunc(t) > 0) drawn.polyline->SetLinetype(kDashedLinetype);

    const CadPoint at{static_cast<double>(outline.labelAnchor.x), static_cast<double>(outline.labelAnchor.y),
                      planeHeight};
    drawn.label = modelSpace.AddText(HourlyLabel(t, A, s.timeOnly), at, s.textHeight);
    drawn.label->SetScaleFactor(kLabelWidthFactor);
    drawn.label->SetLayer(s.layer);
    return drawn;
}
}  // namespace

HourlyRunResult DrawShadowLine(const HourlySettings& s, CadConnection& cad, Shell& shell,
                               const BuildingModel& model, bool animate) {
    HourlyRunResult result;
    if (model.empty() || !cad.CadIsRunning()) return result;
    if (const std::string refusal = CheckHourlySettings(s); !refusal.empty()) {
        shell.ShowMessage(refusal, kAppTitle);
        return result;
    }
    result.ran = true;

    std::shared_ptr<CadApplication> app = cad.Application();
    std::shared_ptr<CadDocument> doc = app->GetActiveDocument();
    std::shared_ptr<CadBlock> modelSpace = doc->GetModelSpace();
    doc->StartUndoMark();
    const std::vector<double> times = HourlyTimes(s.start, s.end, s.interval);
    const int progressMax = static_cast<int>(std::trunc((s.end - s.start) / s.interval)) + 1;
    try {
        shell.BringToFront(app->GetMainWindowHandle());
        EnsureLinetype(*doc, kDashedLinetype, kDashedLinetypeFile);
        EnsureLayer(*doc, s.layer);
        shell.SetRunFlag(true);

        SolarContext ctx;
        ctx.RadioGroup1Click(s.season);
        result.latitude = ctx.SetLatitude(s.latDegrees, s.latMinutes, s.latSeconds);
        ctx.SetNorth(s.north);
        const double planeHeight = s.planeHeight * 1000;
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
                DrawnOutline drawn = DrawOutline(*modelSpace, s, outline, t, step.A, planeHeight);
                if (animate) {
                    doc->Regen(0);
                    shell.Sleep(kAnimationMilliseconds);
                    drawn.polyline->Delete();
                    drawn.label->Delete();
                }
                return true;
            };
            HourlyStep step = ComputeHourlyStep(engine, model, ctx, t, planeHeight, s.north, keepGoing, draw);
            if (step.failed && shell.RunFlag())
                shell.ShowMessage(FormatTimeHMS(t) + " 日影作成に失敗しました．", kAppTitle);
            result.steps.push_back(std::move(step));
        }
        result.stopped = !shell.RunFlag();
    } catch (...) {
        doc->EndUndoMark();
        shell.SetRunFlag(false);
        shell.SetProgressPosition(0);
        throw;
    }
    shell.SetProgressPosition(progressMax);
    doc->EndUndoMark();
    doc->Regen(0);
    shell.SetRunFlag(false);
    shell.SetProgressPosition(0);
    return result;
}

HourlyRunResult Button3Click(const HourlySettings& settings, CadConnection& cad, Shell& shell,
                             const BuildingModel& model) {
    return DrawShadowLine(settings, cad, shell, model, false);
}

HourlyRunResult Button17Click(const HourlySettings& settings, CadConnection& cad, Shell& shell,
                              const BuildingModel& model) {
    return DrawShadowLine(settings, cad, shell, model, true);
}

void Button10Click(Shell& shell) {
    shell.SetRunFlag(false);
}

}  // namespace umbrant
