// The wall command: the pick, the elevation with its grid and hourly wall shadows, the wall
// equal-time lines, and the placement of the block.
#include "wall/wall_command.h"

#include <chrono>
#include <cmath>

#include "base/app_texts.h"
#include "cad/command_scope.h"
#include "equaltime/equaltime_command.h"
#include "geometry/coordinate_range.h"

namespace umbrant {

namespace {

constexpr int kGridColor = 251;
// Cosine of a label's direction below which it reads upside down; nearer to zero it stands upright.
constexpr double kUprightTolerance = 1e-9;
constexpr double kMetre = 1000.0;
constexpr double kGridStep = 5000.0;
// The caption of the wall equal-time refusal.
constexpr const char* kWallToujiCaption = "Umbrant.exe";

using Clock = std::chrono::steady_clock;

CadPoint Flat(const TAcadPoint& p) {
    return {static_cast<double>(p.x), static_cast<double>(p.y), 0};
}

std::shared_ptr<CadLwPolyline> AddRun(CadBlock& block, const WallRun& run) {
    std::vector<double> xy;
    for (const auto& [x, y] : run.Points()) {
        xy.push_back(x);
        xy.push_back(y);
    }
    return block.AddLightWeightPolyline(xy);
}

void DrawGrid(CadBlock& block, const WallSettings& s, double length, double height) {
    auto line = [&](double x1, double y1, double x2, double y2) {
        std::shared_ptr<CadLine> l = block.AddLine({x1, y1, 0}, {x2, y2, 0});
        l->SetColor(kGridColor);
        l->SetLayer(s.frameLayer);
        return l;
    };
    // The metre lines, dashed at odd metres; the ground line only when the block stands apart.
    for (int i = s.onWall ? 1 : 0; i <= static_cast<int>(std::trunc(height / kMetre)); ++i) {
        std::shared_ptr<CadLine> l = line(0, i * kMetre, length, i * kMetre);
        if (i % 2 == 1) l->SetLinetype(kDashedLinetype);
    }
    for (int g = 0; g <= static_cast<int>(std::trunc(length / kGridStep)); ++g)
        line(g * kGridStep, 0, g * kGridStep, height);
    line(length, 0, length, height);
}

// One time's runs with their labels: each label hangs below and right of its anchor, the start of
// the run, except the chain's first run, labelled at its end.
void DrawTimeRuns(CadBlock& block, const WallSettings& s, double t, const std::vector<WallRun>& runs) {
    std::shared_ptr<CadText> last;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const WallRun& run = runs[i];
        std::shared_ptr<CadLwPolyline> pl = AddRun(block, run);
        pl->SetLayer(s.wallLayer);
        if (t - std::trunc(t) > 0) pl->SetLinetype(kDashedLinetype);
        const TAcadPoint anchor = i == 0 ? run.pieces.back().ed : run.pieces.front().st;
        TAcadPoint at = PolarPoint(anchor, 0.2 * s.textHeightMm, static_cast<double>(-kPiL / 4));
        at.z = 0;
        last = block.AddText(FormatTimeHM(t), Flat(at), s.textHeightMm);
        last->SetLayer(s.wallLayer);
        last->SetHorizontalAlignment(0);
        last->SetVerticalAlignment(3);
        last->SetTextAlignmentPoint(Flat(at));
    }
    if (last) last->Update();
}

// One contour's runs with their level labels, turned along the line; the runs of a hole's line go
// unlabelled, as on the ground.
void DrawLevelRuns(CadBlock& block, const WallSettings& s, int w, const std::vector<WallRun>& runs,
                   bool hole) {
    const int color = kWallLevelColors[static_cast<std::size_t>(w)];
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const WallRun& run = runs[i];
        std::shared_ptr<CadLwPolyline> pl = AddRun(block, run);
        pl->SetColor(color);
        pl->SetLayer(s.wallLayer);
        if (hole) continue;
        TAcadPoint anchor;
        double a = 0;
        if (i == 0) {
            anchor = run.pieces.back().ed;
            a = static_cast<double>(LineAngle(anchor, run.pieces.back().st));
        } else {
            anchor = run.pieces.front().st;
            a = static_cast<double>(LineAngle(anchor, run.pieces.front().ed));
        }
        TAcadPoint at = PolarPoint(anchor, 0.2 * s.textHeightMm, a + static_cast<double>(kPiL / 4));
        at.z = 0;
        std::shared_ptr<CadText> label = block.AddText(WallLevelText(w), Flat(at), s.textHeightMm);
        label->SetColor(color);
        label->SetLayer(s.wallLayer);
        if (std::cos(a) < -kUprightTolerance ||
            (std::fabs(std::cos(a)) <= kUprightTolerance && std::sin(a) < 0)) {
            // A line running leftwards (or down) would give an upside-down label: it is turned a
            // half turn and hangs from its top right corner, so that it covers the same strip
            // beside the line and reads from the left.
            label->SetRotation(std::fmod(a + static_cast<double>(3 * kPiL), static_cast<double>(2 * kPiL)));
            label->SetHorizontalAlignment(kAlignRight);
            label->SetVerticalAlignment(kAlignTop);
            label->SetTextAlignmentPoint(Flat(at));
        } else {
            label->SetRotation(a);
        }
    }
}

}  // namespace

bool DrawKabeLine(const WallSettings& s, CadDocument& doc, CadBlock& block, Shell& shell,
                  const BuildingModel& model, WallRunResult& result) {
    if (model.empty()) return false;
    EnsureLinetype(doc, kDashedLinetype, kDashedLinetypeFile);
    EnsureLayer(doc, s.frameLayer);
    EnsureLayer(doc, s.wallLayer);
    const SolarContext ctx(s.season, s.latitude, s.northDeg);
    result.length = WallLength(result.kabeSen);
    result.height = WallHeight(result.kabeSen);
    DrawGrid(block, s, result.length, result.height);
    const OutlineOptions outline;
    for (double t : HourlyTimes(s.startHours, s.endHours, s.intervalHours)) {
        shell.ProcessPendingEvents();
        WallTime time = ComputeWallTime(outline, model, result.kabeSen, ctx, t);
        for (const std::vector<WallRun>& runs : time.runs)
            if (!runs.empty()) DrawTimeRuns(block, s, t, runs);
        result.times.push_back(std::move(time));
    }
    return true;
}

bool DrawKabeTouji(const WallSettings& s, CadDocument& doc, CadBlock& block, Shell& shell,
                   const BuildingModel& model, ShadeCounts& counts, WallRunResult& result) {
    if (model.empty()) return false;
    EnsureLinetype(doc, kDashedLinetype, kDashedLinetypeFile);
    EnsureLayer(doc, s.wallLayer);
    const TLineEnt& wall = result.kabeSen;
    const double length = WallLength(wall), height = WallHeight(wall);
    const SolarContext ctx(s.season, s.latitude, s.northDeg);
    const ToujiExtent extent = GetKabeToujiHani(model, wall, ctx, s.startHours, s.endHours, counts, &shell);
    const int n = MeshSizeOf(s.evalIndex);
    const double stepSeconds = EvalStepSecondsOf(s.evalIndex);
    result.frame = MeshOfExtent(extent, n);
    shell.ShowStatus(StatusLabel::MeshSize, "ﾒｯｼｭｻｲｽﾞ :" + MeshSizeText(result.frame.m));
    shell.ShowStatus(StatusLabel::Progress, "");
    if (!(result.frame.m > 0)) {
        shell.ShowMessage("壁面等時間は作成できません．", kWallToujiCaption);
        return false;
    }
    const Clock::time_point started = Clock::now();
    const InstantRange instants = EvaluationInstants(s.startHours, s.endHours, stepSeconds);
    shell.SetProgressMax(static_cast<int>(instants.last + 1));
    const bool counted =
        CountInstantsWith(WallQuadMaker(model, wall, ctx), result.frame, instants, counts,
                          [&](std::size_t i) { return ShowCountedInstant(shell, i, instants.At(i)); });
    shell.SetProgressPosition(0);
    if (!counted) {
        result.stopped = true;
        return false;
    }
    ShadowMask mask(n);
    int drawn = 0;
    for (int w = 0; w < kWallLevelCount; ++w) {
        const double h = WallLevelHours(w);
        shell.ShowStatus(StatusLabel::Progress, "時間：" + WallLevelText(w));
        shell.ProcessPendingEvents();
        if (!shell.RunFlag()) break;
        WallLevelLines level;
        level.w = w;
        level.hours = h;
        LevelSearch search;
        search.n = n;
        search.threshold = std::llround(h * 3600 / stepSeconds);  // not lowered at the span's end
        search.smoothWindow = s.smoothWindow;
        const MeshFrame frame = result.frame;
        search.toPoint = [frame](const GridCell& c) {
            return MakeAcadPoint(frame.X(c.column), frame.Y(c.row), 0);
        };
        search.keepGoing = [&] {
            if (!shell.RunFlag()) return false;
            shell.ProcessPendingEvents();
            return shell.RunFlag();
        };
        TraceLevel(counts, mask, search, [&](const LevelContour& contour) {
            if (!shell.RunFlag()) return;
            const std::vector<TAcadPoint>& points = contour.points;
            std::vector<TLineEnt> chain;
            for (std::size_t i = 0; i < points.size(); ++i) {
                TLineEnt seg;
                seg.st = points[i];
                seg.ed = points[(i + 1) % points.size()];
                chain.push_back(seg);
            }
            std::vector<WallRun> runs = ClipToWall(chain, length, height);
            if (runs.empty()) return;
            DrawLevelRuns(block, s, w, runs, contour.hole);
            level.contours.push_back(std::move(runs));
            level.holes.push_back(contour.hole);
            ++drawn;
        });
        result.levels.push_back(std::move(level));
    }
    result.stopped = !shell.RunFlag();
    shell.ShowStatus(
        StatusLabel::Progress,
        "所要時間 : " + ElapsedText(std::chrono::duration<double>(Clock::now() - started).count()));
    shell.ShowStatus(StatusLabel::MeshSize, "ﾒｯｼｭｻｲｽﾞ : " + MeshSizeText(result.frame.m));
    result.equalTimeDrawn = drawn > 0;
    return shell.RunFlag() && drawn > 0;
}

WallRunResult DrawWallShadows(const WallSettings& s, CadConnection& cad, Shell& shell,
                              const BuildingModel& model, ShadeCounts& counts) {
    WallRunResult result;
    if (!cad.CadIsRunning()) return result;
    std::shared_ptr<CadApplication> app = cad.Application();
    std::shared_ptr<CadDocument> doc = app->GetActiveDocument();
    UndoGroup undo(*doc);
    ProgressScope progress(shell);
    shell.BringToFront(app->GetMainWindowHandle());
    MinimizedWindow minimized(shell);
    try {
        CadUtility::PickedEntity picked;
        {
            SavedSystemVariable snap(*doc, "SNAPMODE");
            doc->SetSystemVariable("SNAPMODE", CadValue(0));
            try {
                picked = doc->GetUtility()->GetEntity("壁面の線分を選択して下さい : ");
            } catch (const CadError&) {
                picked = {};
            }
        }
        if (!picked.entity) {
            minimized.Restore();
            undo.Close();
            doc->Regen(0);
            return result;
        }
        result.picked = true;
        std::shared_ptr<CadBlock> block = AddNumberedBlock(*doc, kUmbrantBlockPrefix);
        result.blockName = block->GetName();
        minimized.Restore();
        picked.entity->Highlight(true);
        std::shared_ptr<CadLine> line = CadAs<CadLine>(picked.entity);
        if (line && picked.entity->GetObjectName() == "AcDbLine") {
            result.isLine = true;
            doc->GetUtility()->Prompt("線分が選択されました.\r\n");
            const CadPoint a = line->GetStartPoint(), b = line->GetEndPoint();
            TLineEnt w;
            w.st = MakeAcadPoint(a.x, a.y, a.z);
            w.ed = MakeAcadPoint(b.x, b.y, b.z);
            w.atumi = line->GetThickness();
            if (!IsServed(w.st) || !IsServed(w.ed) || !IsServed(w.atumi)) {
                result.refusal = OutOfRangeRefusal("壁面の線分", IsServed(w.st) ? w.ed : w.st);
                shell.ShowMessage(result.refusal->message, kAppTitle);
            } else if (!model.empty() && OrientWall(w, model)) {
                SetWallHeights(w);
                result.kabeSen = w;
                RunFlagScope running(shell);
                result.drawn = DrawKabeLine(s, *doc, *block, shell, model, result);
                picked.entity->Highlight(false);
                const bool place =
                    result.drawn && DrawKabeTouji(s, *doc, *block, shell, model, counts, result);
                if (place && s.onWall) {
                    std::shared_ptr<CadBlockReference> ref = doc->GetModelSpace()->InsertBlock(
                        {static_cast<double>(w.st.x), static_cast<double>(w.st.y), 0}, result.blockName, 1.0,
                        1.0, 1.0, static_cast<double>(LineAngle(w.st, w.ed)));
                    result.placed = true;
                    result.insertionPoint = ref->GetInsertionPoint();
                    if (!s.keepBlock) {
                        ref->Explode();
                        ref->Delete();
                        DeleteBlockDefinition(*doc, result.blockName);
                    }
                } else if (place) {
                    InsertResult insert;
                    try {
                        PlaceBlockInteractively(*app, *doc, shell, result.blockName, !s.keepBlock, insert);
                    } catch (const CadError&) {
                        shell.ShowMessage(result.blockName + " の分解、パージに失敗しました．", "");
                    }
                    result.placed = insert.placed;
                    result.insertionPoint = insert.insertionPoint;
                }
            }
        }
        if (picked.entity->IsHighlighted()) picked.entity->Highlight(false);
    } catch (const CadError&) {
        // The steps from the pick to the placement end here; the window and the undo group are
        // restored below.
    }
    minimized.Restore();
    undo.Close();
    doc->Regen(0);
    return result;
}

}  // namespace umbrant
