// Picking the points, computing their shadow times and writing the table into the drawing.
#include "points/points_command.h"

#include "base/app_texts.h"
#include "base/text_utils.h"
#include "cad/acquisition.h"
#include "cad/command_scope.h"
#include "geometry/coordinate_range.h"

namespace umbrant {

namespace {
// Width factor of the table's texts.
constexpr double kTableWidthFactor = 0.8;
constexpr const char* kBlipMode = "BLIPMODE";
const CadSelectionFilter kMarkFilter = {{0, "CIRCLE,TEXT"}};

}  // namespace

// The destructor writes 0 whatever the value was before. If this call throws, the object never
// exists and its destructor does not run.
BlipsWhilePicking::BlipsWhilePicking(CadDocument& doc) : doc_(doc) {
    doc_.SetSystemVariable(kBlipMode, 1);
}

BlipsWhilePicking::~BlipsWhilePicking() {
    try {
        // A destructor that lets an exception out ends the program, so a CadError raised while
        // switching off is swallowed.
        doc_.SetSystemVariable(kBlipMode, 0);
    } catch (const CadError&) {  // the command's own error is already on its way
    }
}

// The box is given by its upper left and lower right corners: around (5000, 3000) they are (4000,
// 4000) and (6000, 2000). A text needs only to cross the box, so its insertion point may lie
// outside; PickPointMarks is stricter and tests the insertion point itself.
std::optional<std::string> LabelNear(CadDocument& doc, const CadPoint& p, const std::string& setName) {
    static const CadSelectionFilter kTextFilter = {{0, "TEXT"}};
    TemporarySelectionSet set(GetNamedSelectionSet(doc, setName));
    set->Select(kSelectCrossing, CadPoint{p.x - kLabelSearchMm, p.y + kLabelSearchMm, p.z},
                CadPoint{p.x + kLabelSearchMm, p.y - kLabelSearchMm, p.z}, kTextFilter);
    std::optional<std::string> name;
    // Stops at the first text that yields a string, even an empty one, which then counts as the
    // name.
    for (int i = 0; i < set->Count() && !name; ++i) {
        std::shared_ptr<CadEntity> e = set->Item(i);
        if (e->GetObjectName() != "AcDbText") continue;
        if (auto text = CadAs<CadText>(e)) name = text->GetTextString();
    }
    set.Delete();
    return name;
}

// Only an error from GetPoint ends the picking normally, and the points picked so far are kept. A
// CadError from any other call, such as the prompt or the label search, leaves this function and
// the picks are lost with it.
std::vector<TTempPoint> PickPointsInteractively(CadConnection& cad, Shell& shell, const std::string& prompt) {
    std::vector<TTempPoint> points;
    if (shell.Run().Running() || !cad.CadIsRunning()) return points;
    std::shared_ptr<CadApplication> app = cad.Application();
    std::shared_ptr<CadDocument> doc = app->GetActiveDocument();
    std::shared_ptr<CadUtility> utility = doc->GetUtility();
    shell.BringToFront(app->GetMainWindowHandle());
    // Made before the window is minimized, so on leaving the function it is destroyed after the
    // minimized window's object.
    BlipsWhilePicking blips(*doc);
    MinimizedWindow minimized(shell);
    for (;;) {
        CadPoint p;
        try {
            p = utility->GetPoint(std::nullopt, prompt);
        } catch (const CadError&) {  // Enter or Esc: the normal end of the picking
            break;
        }
        utility->Prompt("座標が指示されました.\r\n");
        // The ordinal counts every pick, named or not: if the first two picks took their names
        // from texts, a third without one is called "3".
        TTempPoint point{0, VariantToPoint(p), std::to_string(points.size() + 1)};
        if (std::optional<std::string> label = LabelNear(*doc, p)) point.Name = *label;
        points.push_back(std::move(point));
    }
    minimized.Restore();
    return points;
}

// The work runs in two passes over one selection: the circles become points with ordinals as
// names, then texts nearby replace those names. The circles can thus be named by texts selected
// before or after them.
std::vector<TTempPoint> PickPointMarks(CadConnection& cad, Shell& shell) {
    std::vector<TTempPoint> points;
    if (shell.Run().Running() || !cad.CadIsRunning()) return points;
    try {
        std::shared_ptr<CadApplication> app = cad.Application();
        shell.BringToFront(app->GetMainWindowHandle());
        std::shared_ptr<CadDocument> doc = app->GetActiveDocument();
        // The set stays in the drawing afterwards.
        std::shared_ptr<CadSelectionSet> set = GetNamedSelectionSet(*doc, kUmbrantSelectionSet);
        {
            MinimizedWindow minimized(shell);
            doc->GetUtility()->Prompt("測定点の円、文字を選択して下さい.\r\n");
            set->SelectOnScreen(kMarkFilter);
            minimized.Restore();
        }
        std::vector<std::shared_ptr<CadEntity>> selected;
        // Copied out once, as the second pass goes through the whole selection again for each
        // point.
        for (int i = 0; i < set->Count(); ++i) selected.push_back(set->Item(i));
        for (const auto& e : selected) {
            if (e->GetObjectName() != "AcDbCircle") continue;
            // The number is taken from the points so far, so texts between the circles do not use
            // up ordinals: circle, text, circle gives "1" and "2".
            if (auto circle = CadAs<CadCircle>(e))
                points.push_back(
                    TTempPoint{0, VariantToPoint(circle->GetCenter()), std::to_string(points.size() + 1)});
        }
        // Each mark takes the first selected text beside it; a text may name several marks.
        for (TTempPoint& p : points) {
            for (const auto& e : selected) {
                if (e->GetObjectName() != "AcDbText") continue;
                auto text = CadAs<CadText>(e);
                if (!text) continue;
                const CadPoint at = text->GetInsertionPoint();
                const double cx = static_cast<double>(p.pt.x), cy = static_cast<double>(p.pt.y);
                // The limits are included and form a square, not a circle: for a centre at x 5000
                // an insertion point from 4000 to 6000 fits. The first fit in selection order
                // wins, even when a later text is closer.
                if (cx - kLabelSearchMm <= at.x && at.x <= cx + kLabelSearchMm &&
                    cy - kLabelSearchMm <= at.y && at.y <= cy + kLabelSearchMm) {
                    p.Name = text->GetTextString();
                    break;
                }
            }
        }
    } catch (const CadError&) {  // a failed batch pick ends without a word
        // Points gathered before the failure are dropped too, so the caller never gets part of a
        // selection.
        points.clear();
    }
    return points;
}

// A refusal is both shown and returned, so the caller must test Refused() before it uses the
// times.
ShadowTimesResult RecomputeShadowTimes(const ShadowTimesSettings& settings, Shell& shell,
                                       const BuildingModel& model, std::vector<MeasurementPoint> points) {
    const ShadowTimesInput input{model, settings, std::move(points), 0};
    ShadowTimesResult result;
    {
        // The inner block ends the run scope before the message box opens, so the scope does not
        // last while the user reads the refusal.
        const RunScope running(shell.Run());
        result = ComputeShadowTimes(input, shell.Run());
    }
    if (result.Refused()) shell.ShowMessage(result.refusal->message, result.refusal->caption);
    return result;
}

void StopShadowTimes(Shell& shell) {
    shell.Run().RequestStop();
}

// lines must hold at least the heading: the row loop passes over an empty list, but lines.at(0)
// then throws std::out_of_range. Without a running CAD system nothing is drawn and ran stays
// false.
ShadowTimesDrawResult DrawNiniText(const std::vector<std::string>& lines, double textHeightMm,
                                   CadConnection& cad, Shell& shell) {
    ShadowTimesDrawResult result;
    if (!cad.CadIsRunning()) return result;
    result.ran = true;
    const double H = textHeightMm;
    std::shared_ptr<CadApplication> app = cad.Application();
    shell.BringToFront(app->GetMainWindowHandle());
    std::shared_ptr<CadDocument> doc = app->GetActiveDocument();
    // The layer has to exist before the texts in the block are assigned to it.
    EnsureLayer(*doc, kTokuteiLayer);
    // The lambda holds lines and H by reference, so it may only be called while this function is
    // still running.
    result.insert = InsertBlockInteractively(*app, *doc, shell, kUmbrantBlockPrefix, [&](CadBlock& block) {
        // The rows first, then the heading.
        for (std::size_t r = 1; r < lines.size(); ++r) {
            // Rows go downward in steps of twice the text height: with H = 200, row 3 lies at y =
            // -1200.
            auto text = block.AddText(lines[r], CadPoint{0, -2 * H * static_cast<double>(r), 0}, H);
            text->SetScaleFactor(kTableWidthFactor);
            text->SetLayer(kTokuteiLayer);
        }
        auto heading = block.AddText(lines.at(0), CadPoint{0, 0, 0}, H);
        heading->SetScaleFactor(kTableWidthFactor);
        heading->SetLayer(kTokuteiLayer);
    });
    return result;
}

// The points are checked before the CAD system is asked for, so a refusal is shown even when none
// is running. The caller tells the outcomes apart by refusal and ran: a refused table has ran
// false and nothing inserted.
ShadowTimesDrawResult DrawShadowTimesTable(const std::vector<std::string>& lines, double textHeightMm,
                                           CadConnection& cad, Shell& shell, const BuildingModel& model,
                                           std::span<const MeasurementPoint> points) {
    ShadowTimesDrawResult result;
    if (std::optional<Refusal> refusal = CheckShadowTimesPoints(model, points)) {
        shell.ShowMessage(refusal->message, refusal->caption);
        // Moved only after the message box has read its texts.
        result.refusal = std::move(refusal);
        return result;
    }
    return DrawNiniText(lines, textHeightMm, cad, shell);
}
}  // namespace umbrant
