// The wall command: the pick, the elevation with its grid and hourly wall shadows, the wall
// equal-time lines, and the placement of the block.
#include "wall/wall_command.h"

#include <cmath>

#include "base/app_texts.h"
#include "cad/command_scope.h"
#include "equaltime/equaltime_command.h"
#include "geometry/coordinate_range.h"

namespace umbrant {

namespace {

// Drives one run of the wall study inside the CAD program, from the pick to the placed block.
// DrawWallShadows picks the line, turns it with OrientWall, gives it heights with SetWallHeights
// and hands it to ComputeWall; DrawKabeLine and DrawKabeTouji then draw the result. Everything
// drawn is in the wall frame, x along the wall from its start and y the height, in millimetres, so
// the block needs only an insertion point and a rotation to lie on the wall. The layers and the
// linetype are ensured before entities use them.
constexpr int kGridColor = 251;
// Cosine of a label's direction below which it reads upside down; nearer to zero it stands upright.
constexpr double kUprightTolerance = 1e-9;
constexpr double kMetre = 1000.0;
constexpr double kGridStep = 5000.0;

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

// A wall 12000 long and 7500 high gets level lines up to 7000 and uprights at 0, 5000, 10000 and
// the far end, 12000.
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
        // Whole hours are solid and times between them dashed: 9 is solid, 9.5 dashed.
        if (t - std::trunc(t) > 0) pl->SetLinetype(kDashedLinetype);
        // Neither end access can fail, since ClipToWall puts a piece into each run it opens.
        const TAcadPoint anchor = i == 0 ? run.pieces.back().ed : run.pieces.front().st;
        TAcadPoint at = PolarPoint(anchor, 0.2 * s.textHeightMm, static_cast<double>(-kPiL / 4));
        at.z = 0;
        last = block.AddText(FormatTimeHM(t), Flat(at), s.textHeightMm);
        last->SetLayer(s.wallLayer);
        last->SetHorizontalAlignment(0);
        last->SetVerticalAlignment(3);
        // In AutoCAD the alignment point can be set only after the alignment has left its default,
        // so this comes last.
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
        // In both cases a points from the anchor into the run, so the label lies along the line it
        // names and not beyond its end.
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
        // For a = pi the offset goes down and left, the rotation becomes 4 pi mod 2 pi = 0, and
        // the text extends left from its top right corner, under the line.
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

void DrawKabeLine(const WallSettings& s, CadDocument& doc, CadBlock& block, const WallResult& result) {
    EnsureLinetype(doc, kDashedLinetype, kDashedLinetypeFile);
    EnsureLayer(doc, s.frameLayer);
    EnsureLayer(doc, s.wallLayer);
    DrawGrid(block, s, result.length, result.height);
    for (const WallTime& time : result.times)
        for (const std::vector<WallRun>& runs : time.runs)
            if (!runs.empty()) DrawTimeRuns(block, s, time.t, runs);
}

void DrawKabeTouji(const WallSettings& s, CadDocument& doc, CadBlock& block, const WallResult& result) {
    EnsureLinetype(doc, kDashedLinetype, kDashedLinetypeFile);
    EnsureLayer(doc, s.wallLayer);
    // contours and holes are parallel lists, filled together in ComputeWallLevels, so one index
    // serves both.
    for (const WallLevelLines& level : result.levels)
        for (std::size_t k = 0; k < level.contours.size(); ++k)
            DrawLevelRuns(block, s, level.w, level.contours[k], level.holes[k]);
}

// The flags of the result tell how far the command came: picked, isLine, drawn and placed are set
// in that order, and a step that fails leaves the later ones false.
WallRunResult DrawWallShadows(const WallSettings& s, CadConnection& cad, Shell& shell,
                              const BuildingModel& model, ShadeCounts& counts) {
    WallRunResult result;
    if (!cad.CadIsRunning()) return result;
    std::shared_ptr<CadApplication> app = cad.Application();
    std::shared_ptr<CadDocument> doc = app->GetActiveDocument();
    UndoGroup undo(*doc);
    shell.BringToFront(app->GetMainWindowHandle());
    // Restore is called right after the pick and again at the end, so the window also comes back
    // when an error cuts the steps short.
    MinimizedWindow minimized(shell);
    try {
        CadUtility::PickedEntity picked;
        {
            // With snap on, AutoCAD would move the pick to a snap grid point, possibly off the
            // line. The braces end the life of the saved value as soon as the pick is over.
            SavedSystemVariable snap(*doc, "SNAPMODE");
            doc->SetSystemVariable("SNAPMODE", CadValue(0));
            try {
                picked = doc->GetUtility()->GetEntity("壁面の線分を選択して下さい : ");
            } catch (const CadError&) {
                // An error from the pick ends up as a null entity and takes the short way out
                // below instead of the outer catch.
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
            // Both ends and the thickness are checked before any geometry uses them; the refusal
            // quotes the start if that is out of range, otherwise the end.
            if (!IsServed(w.st) || !IsServed(w.ed) || !IsServed(w.atumi)) {
                result.Refuse(OutOfRangeRefusal("壁面の線分", IsServed(w.st) ? w.ed : w.st));
                shell.ShowMessage(result.refusal->message, kAppTitle);
            } else if (!model.empty() && OrientWall(w, model)) {
                // Follows OrientWall, which may have swapped the ends, and precedes ComputeWall,
                // which reads the wall's height from them.
                SetWallHeights(w);
                {
                    const RunScope running(shell.Run());
                    // Only the WallResult part is assigned, so picked, isLine and blockName set
                    // above survive.
                    static_cast<WallResult&>(result) = ComputeWall({model, w, s}, counts, shell.Run());
                }
                result.drawn = true;
                DrawKabeLine(s, *doc, *block, result);
                picked.entity->Highlight(false);
                DrawKabeTouji(s, *doc, *block, result);
                for (const StudyNote& note : result.notes) shell.ShowMessage(note.message, note.caption);
                if (result.frame.m > 0) {
                    shell.ShowStatus(StatusLabel::Progress, "所要時間 : " + ElapsedText(result.seconds));
                    shell.ShowStatus(StatusLabel::MeshSize, "ﾒｯｼｭｻｲｽﾞ : " + MeshSizeText(result.frame.m));
                } else {
                    shell.ShowStatus(StatusLabel::MeshSize, "ﾒｯｼｭｻｲｽﾞ :" + MeshSizeText(result.frame.m));
                    shell.ShowStatus(StatusLabel::Progress, "");
                }
                // Without an equal-time line, or after a stop, the drawn block stays in the
                // drawing as a definition that is not inserted.
                const bool place = !result.Stopped() && result.equalTimeLines > 0;
                if (place && s.onWall) {
                    // Block x runs along the wall from w.st, so the block is inserted there and
                    // turned by the wall's angle: a wall from (1000, 2000) to (1000, 8000) gives a
                    // quarter turn.
                    std::shared_ptr<CadBlockReference> ref = doc->GetModelSpace()->InsertBlock(
                        {static_cast<double>(w.st.x), static_cast<double>(w.st.y), 0}, result.blockName, 1.0,
                        1.0, 1.0, static_cast<double>(LineAngle(w.st, w.ed)));
                    result.placed = true;
                    result.insertionPoint = ref->GetInsertionPoint();
                    // AutoCAD leaves the reference in place when it is exploded and refuses to
                    // delete a definition still in use, so the reference goes before the
                    // definition. The insertion point is read before all this.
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
