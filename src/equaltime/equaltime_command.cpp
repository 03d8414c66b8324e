// Drawing the equal-time shadow lines and their labels into the drawing.
#include "equaltime/equaltime_command.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "base/app_texts.h"
#include "cad/command_scope.h"
#include "cad/drawing.h"

namespace umbrant {

namespace {
constexpr double kLabelWidthFactor = 0.8;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}
}  // namespace

// The level's colour, an AutoCAD colour index of its own for each of the fourteen levels: the
// first five keep the colours 2 to 6 (yellow, green, cyan, blue, magenta); from "4.0Hr" on red,
// orange, dark green, azure, violet, brown, teal, plum and dark grey. None is 7, which shows white
// on a dark background and black on a light one.
int LevelColor(int item) {
    return kLevelColors[static_cast<std::size_t>(item)];
}

std::string MeshSizeText(double m) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", m);
    return buffer;
}

std::string ElapsedText(double seconds) {
    const long long s = static_cast<long long>(std::floor(std::max(seconds, 0.0)));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return buffer;
}

void RunEsc(Shell& shell) {
    shell.SetRunFlag(false);
}

bool ShowCountedInstant(Shell& shell, std::size_t i, double hours) {
    shell.ShowStatus(StatusLabel::Progress, "時刻：" + FormatTimeHM(hours));
    shell.SetProgressPosition(static_cast<int>(i) + 2);
    shell.ProcessPendingEvents();
    if (shell.RunFlag()) return true;
    RunEsc(shell);
    return false;
}

EqualTimeRunResult DrawEqualTimeLines(const EqualTimeSettings& settings, CadConnection& cad, Shell& shell,
                                      const BuildingModel& model, ShadeCounts& counts) {
    shell.ShowStatus(StatusLabel::Progress, "");
    if (model.empty()) {
        shell.ShowMessage("基準データが作成されていません．", kAppTitle);
        return {};
    }
    if (!cad.CadIsRunning()) {
        shell.ShowMessage("有効な BricsCAD が見つかりません．", kAppTitle);
        return {};
    }
    if (std::optional<Refusal> refusal = CheckStandsAbovePlane(model, settings.planeHeightM * 1000)) {
        shell.ShowMessage(refusal->message, refusal->caption);
        EqualTimeRunResult refused;
        refused.refusal = std::move(refusal);
        return refused;
    }
    RunFlagScope running(shell);
    return DrawToujikan5A(settings, cad, shell, model, counts);
}

EqualTimeRunResult DrawToujikan5A(const EqualTimeSettings& s, CadConnection& cad, Shell& shell,
                                  const BuildingModel& model, ShadeCounts& counts) {
    EqualTimeRunResult result;
    if (!cad.CadIsRunning() || model.empty()) return result;
    result.ran = true;
    std::shared_ptr<CadApplication> app = cad.Application();
    std::shared_ptr<CadDocument> doc = app->GetActiveDocument();
    ProgressScope progress(shell);
    UndoGroup undo(*doc);
    std::shared_ptr<CadBlock> modelSpace = doc->GetModelSpace();
    shell.BringToFront(app->GetMainWindowHandle());
    EnsureLayer(*doc, s.layer);
    const SolarContext ctx(s.season, s.latitude, s.northDeg);
    const double planeHeightMm = s.planeHeightM * 1000;
    const Clock::time_point started = Clock::now();

    // Counting pass: one progress step and one look at the stop button per instant.
    const InstantRange instants =
        EvaluationInstants(s.startHours, s.endHours, EvalStepSecondsOf(s.evalIndex));
    result.count = CountEqualTime(model, ctx, s, counts, &shell, [&](std::size_t i, double t) {
        if (i == 0) shell.SetProgressMax(static_cast<int>(instants.last + 1));
        return ShowCountedInstant(shell, i, t);
    });
    shell.SetProgressPosition(0);
    shell.ShowStatus(StatusLabel::Progress, "経過時間：" + ElapsedText(SecondsSince(started)));
    if (result.count.stopped) {
        result.stopped = true;
        undo.Close();
        doc->Regen(0);
        return result;
    }

    const MeshFrame frame = result.count.frame;
    ShadowMask mask(frame.N);
    const double northRad = s.northDeg * kDegToRad;
    auto keepGoing = [&] {
        if (!shell.RunFlag()) return false;
        shell.ProcessPendingEvents();
        if (shell.RunFlag()) return true;
        RunEsc(shell);
        return false;
    };
    shell.SetProgressMax(kLevelCount);
    for (int u = 0; u < kLevelCount; ++u) {
        const int item = kLevelCount - 1 - u;
        shell.SetProgressPosition(shell.ProgressPosition() + 1);
        if (!shell.RunFlag()) {
            RunEsc(shell);
            break;
        }
        if (!s.levels[static_cast<std::size_t>(item)]) continue;
        const std::string text = LevelText(item);
        shell.ShowStatus(StatusLabel::Progress, "等時間：" + text);
        shell.ProcessPendingEvents();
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
        search.keepGoing = keepGoing;
        const LevelResult found = TraceLevel(counts, mask, search, [&](const LevelContour& contour) {
            if (!shell.RunFlag()) return;
            const std::vector<TAcadPoint>& points = contour.points;
            std::vector<double> xy;
            xy.reserve(points.size() * 2);
            for (const TAcadPoint& p : points) {
                xy.push_back(static_cast<double>(p.x));
                xy.push_back(static_cast<double>(p.y));
            }
            std::shared_ptr<CadLwPolyline> line = modelSpace->AddLightWeightPolyline(xy);
            line->SetClosed(true);
            line->SetColor(LevelColor(item));
            line->SetLayer(s.layer);
            level.contours.push_back(points);
            level.holes.push_back(contour.hole);
            ++result.contoursDrawn;
            // A hole's line goes unlabelled: it lies inside its region's labelled line, in the same
            // colour, and its northmost vertex lies on the region's side.
            if (contour.hole) return;
            const TAcadPoint anchor = NorthmostPoint(points, northRad);
            std::shared_ptr<CadText> label = modelSpace->AddText(
                text, {static_cast<double>(anchor.x), static_cast<double>(anchor.y), planeHeightMm},
                s.textHeightMm);
            label->SetScaleFactor(kLabelWidthFactor);
            label->SetColor(LevelColor(item));
            label->SetLayer(s.layer);
            level.labelAnchors.push_back(anchor);
        });
        result.runaway = result.runaway || found.runaway;
        if (found.edgeReached) {
            level.edgeReached = true;
            const bool withinSpan = level.hours <= s.endHours - s.startHours;
            shell.ShowMessage("等時間：" + text +
                                  (withinSpan ? " 時刻範囲を超えているため、作成しません．(1) "
                                              : " 継続不能のため、処理を中止します．(1) "),
                              kAppTitle);
        }
        result.levels.push_back(std::move(level));
        if (found.stopped) break;
        shell.ShowStatus(StatusLabel::Progress, "経過時間：" + ElapsedText(SecondsSince(started)));
    }
    result.stopped = !shell.RunFlag();

    shell.SetProgressPosition(0);
    if (shell.RunFlag() && result.contoursDrawn > 0) {
        shell.ShowStatus(StatusLabel::Progress, "所要時間 : " + ElapsedText(SecondsSince(started)));
        shell.ShowStatus(StatusLabel::MeshSize, "ﾒｯｼｭｻｲｽﾞ : " + MeshSizeText(frame.m));
        std::shared_ptr<CadText> note =
            modelSpace->AddText(MeshSizeText(frame.m) + " mm/mesh",
                                {result.count.extent.txmin, result.count.extent.tymin, 0}, s.textHeightMm);
        note->SetScaleFactor(kLabelWidthFactor);
        note->SetLayer(s.layer);
    }
    undo.Close();
    doc->Regen(0);
    return result;
}

void ResetMeshSizeDisplay(MeshSizeDisplay& display) {
    display.GB_toujiidx = -1;
    display.GB_hyoukaidx = -1;
}

std::optional<double> ShowMeshSize(MeshSizeDisplay& display, const EqualTimeSettings& s,
                                   const BuildingModel& model, bool runEnabled, Shell& shell,
                                   ShadeCounts& counts) {
    if (!runEnabled) return std::nullopt;
    const int first = FirstCheckedLevel(s);
    const int levelIndex = first >= 0 ? first : -2;
    if (levelIndex == display.GB_toujiidx && s.evalIndex == display.GB_hyoukaidx) return std::nullopt;
    shell.ShowStatus(StatusLabel::MeshSize, "");
    shell.ShowStatus(StatusLabel::Progress, "");
    display.GB_toujiidx = levelIndex;
    display.GB_hyoukaidx = s.evalIndex;
    const SolarContext ctx(s.season, s.latitude, s.northDeg);
    const ToujiExtent e = GetToujiHani(model, ctx, s.startHours, s.endHours, s.planeHeightM * 1000,
                                       first >= 0 ? LevelHours(first) : LevelHours(0), counts, &shell);
    const double m = std::max(e.tymax - e.tymin, e.txmax - e.txmin) / MeshSizeOf(s.evalIndex);
    shell.ShowStatus(StatusLabel::MeshSize, "ﾒｯｼｭｻｲｽﾞ : " + MeshSizeText(m));
    return m;
}

}  // namespace umbrant
