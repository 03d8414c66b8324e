// Reading the selected entities through the CAD host and turning them into the building model.
#include "cad/acquisition.h"

#include <utility>

#include "cad/command_scope.h"
#include "geometry/coordinate_range.h"

namespace umbrant {

namespace {

// Appends one header to raw.polylines and its vertices to the flat raw.vertices list, where the
// header's handle is the only link back to it. valuesPerVertex is the stride of GetCoordinates: 12
// values are 6 vertices of a light-weight polyline (2) but 4 of a 2-D one (3).
void ReadPlanarPolyline(const CadPlanarPolyline& pl, int valuesPerVertex, acq::RawEntities& raw) {
    acq::TLwpEnt h;
    h.hand = pl.GetHandle();
    h.code210 = VariantToPoint(pl.GetNormal());
    h.code38 = pl.GetElevation();
    h.code39 = h.atumi = pl.GetThickness();
    h.code70 = pl.GetClosed() ? 1 : 0;
    raw.polylines.push_back(h);
    const int count = static_cast<int>(pl.GetCoordinates().size()) / valuesPerVertex;
    for (int k = 0; k < count; ++k) {
        const CadPoint c = pl.GetCoordinate(k);
        // The x and y stay in the polyline's own plane, so code210 is needed to place them in the
        // world. The bulge belongs to the segment that starts at vertex k.
        raw.vertices.push_back({h.hand, MakeAcadPoint(c.x, c.y, h.code38), pl.GetBulge(k)});
    }
}
}  // namespace

TAcadPoint VariantToPoint(const CadPoint& p) {
    return MakeAcadPoint(p.x, p.y, p.z);
}

// Handles each entity in two steps: its object name selects the branch that stores it, then the
// stored values are range-checked. Other kinds are skipped. Arcs and ellipses are stored but not
// counted, so a return of 0 does not mean that nothing was read.
int ReadSelectionEntities(CadSelectionSet& set, acq::RawEntities& raw, std::vector<TLineEnt>& workSegs) {
    raw = acq::RawEntities{};
    workSegs.clear();
    workSegs.reserve(static_cast<std::size_t>(set.Count()));
    int count = 0;
    // The values of one entity against the served range: the first entity beyond it is named with
    // its position. Lengths (radii, thicknesses, elevations) are told at the entity's own point.
    auto served = [&](const CadEntity& e, const TAcadPoint& at, std::initializer_list<double> lengths) {
        // Keeps the first refusal; later entities are still read and counted, but no longer
        // checked.
        if (raw.outOfRange) return;
        bool ok = IsServed(at);
        for (double v : lengths) ok = ok && IsServed(v);
        if (!ok)
            raw.outOfRange = OutOfRangeRefusal(
                e.GetObjectName() + "（ハンドル " + e.GetHandle() + "，画層 " + e.GetLayer() + "）", at);
    };
    for (int i = 0; i < set.Count(); ++i) {
        const std::shared_ptr<CadEntity> e = set.Item(i);
        const std::string name = e->GetObjectName();
        // The sizes before reading mark where this entity's own items begin, so the check below
        // can find them.
        const std::size_t lines = workSegs.size(), vertices = raw.vertices.size();
        if (name == "AcDbLine") {
            const auto line = CadAs<CadLine>(e);
            TLineEnt s;
            s.st = VariantToPoint(line->GetStartPoint());
            s.ed = VariantToPoint(line->GetEndPoint());
            s.atumi = line->GetThickness();
            s.code210 = VariantToPoint(line->GetNormal());
            workSegs.push_back(s);
            ++count;
        } else if (name == "AcDbCircle") {
            // CadArc derives from CadCircle, so this cast would accept an arc too; the exact
            // object name is what keeps arcs out of this branch.
            const auto c = CadAs<CadCircle>(e);
            raw.circles.push_back({VariantToPoint(c->GetCenter()), c->GetRadius(), c->GetThickness(),
                                   VariantToPoint(c->GetNormal())});
            ++count;
        } else if (name == "AcDbArc") {
            const auto a = CadAs<CadArc>(e);
            acq::TArcEnt arc;
            arc.center = VariantToPoint(a->GetCenter());
            arc.hankei = a->GetRadius();
            arc.atumi = a->GetThickness();
            arc.code210 = VariantToPoint(a->GetNormal());
            // The host gives radians and the raw arc holds degrees: a start angle of pi/2 is
            // stored as 90.
            arc.stdeg = a->GetStartAngle() * kRadToDeg;
            arc.eddeg = a->GetEndAngle() * kRadToDeg;
            raw.arcs.push_back(arc);
        } else if (name == "AcDbEllipse") {
            const auto el = CadAs<CadEllipse>(e);
            acq::TEllipseEnt x;
            x.center = VariantToPoint(el->GetCenter());
            x.henpei = el->GetRadiusRatio();
            // This is the vector from the centre to the end of the major axis, not a position in
            // the drawing.
            x.endpoint = VariantToPoint(el->GetMajorAxis());
            x.code210 = VariantToPoint(el->GetNormal());
            // The chords are placed by the ellipse's parameter, so its ends are taken as parameters.
            x.kaisi = el->GetStartParameter() * kRadToDeg;
            x.owari = el->GetEndParameter() * kRadToDeg;
            raw.ellipses.push_back(x);
        } else if (name == "AcDbPolyline") {
            ReadPlanarPolyline(*CadAs<CadLwPolyline>(e), 2, raw);
            ++count;
        } else if (name == "AcDb2dPolyline") {
            ReadPlanarPolyline(*CadAs<CadPolyline2d>(e), 3, raw);
            ++count;
        } else if (name == "AcDb3dPolyline") {
            const auto pl = CadAs<CadPolyline3d>(e);
            // Elevation, thickness and normal keep their defaults here, because each vertex
            // carries its own world z. The bulge of 0 makes every segment straight.
            acq::TLwpEnt h;
            h.hand = pl->GetHandle();
            h.code70 = pl->GetClosed() ? 1 : 0;
            raw.polylines.push_back(h);
            const int n = static_cast<int>(pl->GetCoordinates().size()) / 3;
            for (int k = 0; k < n; ++k)
                raw.vertices.push_back({h.hand, VariantToPoint(pl->GetCoordinate(k)), 0});
            ++count;
        }
        if (name == "AcDbLine") {
            // The thickness is checked once, with the start point; the end point needs only its
            // own coordinates checked.
            served(*e, workSegs[lines].st, {workSegs[lines].atumi});
            served(*e, workSegs[lines].ed, {});
        } else if (name == "AcDbCircle") {
            served(*e, raw.circles.back().center, {raw.circles.back().hankei, raw.circles.back().atumi});
        } else if (name == "AcDbArc") {
            served(*e, raw.arcs.back().center, {raw.arcs.back().hankei, raw.arcs.back().atumi});
        } else if (name == "AcDbEllipse") {
            served(*e, raw.ellipses.back().center, {});
            served(*e, raw.ellipses.back().endpoint, {});
        } else if (name == "AcDbPolyline" || name == "AcDb2dPolyline" || name == "AcDb3dPolyline") {
            // Starts at the first vertex this polyline added, so vertices of earlier polylines are
            // not checked again under the wrong entity.
            for (std::size_t k = vertices; k < raw.vertices.size(); ++k)
                served(*e, raw.vertices[k].code10,
                       {raw.polylines.back().code38, raw.polylines.back().code39});
        }
    }
    return count;
}

// The model is assigned only after a non-empty selection has passed the range check; on the other
// paths it keeps its content. Without a running CAD system the result stays at its defaults.
AcquireResult AcquireBuilding(CadConnection& cad, Shell& shell, BuildingModel& model) {
    AcquireResult result;
    if (!cad.CadIsRunning()) return result;
    result.ran = true;
    std::shared_ptr<CadApplication> app = cad.Application();
    shell.BringToFront(app->GetMainWindowHandle());
    std::shared_ptr<CadDocument> doc = app->GetActiveDocument();
    TemporarySelectionSet set(GetNamedSelectionSet(*doc, kUmbrantSelectionSet));
    std::shared_ptr<CadUtility> utility = doc->GetUtility();
    MinimizedWindow minimized(shell);
    utility->Prompt("建物図形を選択して下さい.\r\n");
    set->SelectOnScreen();
    minimized.Restore();
    // Esc and Enter are not reported by SelectOnScreen, which just leaves the set as it was, so
    // the count decides.
    if (set->Count() == 0) {
        utility->Prompt("何も選択されませんでした.\r\n");
    } else {
        utility->Prompt("図形が選択されました.\r\n");
        acq::RawEntities raw;
        std::vector<TLineEnt> workSegs;
        result.entitiesRead = ReadSelectionEntities(*set, raw, workSegs);
        if (raw.outOfRange) {
            shell.ShowMessage(raw.outOfRange->message, raw.outOfRange->caption);
            // Moved only after the message is shown, since the move may empty the texts.
            result.refusal = std::move(raw.outOfRange);
        } else {
            ConvertAcquiredEntities(raw, workSegs);
            model = std::move(workSegs);
            // Does not depend on entitiesRead: a selection of three arcs gives 0 there and still
            // replaces the model.
            result.selected = true;
        }
    }
    set.Delete();
    return result;
}

}  // namespace umbrant
