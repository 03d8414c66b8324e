// The sky map drawn into the drawing, and its annotation.
#include "sky/sky_map_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

#include "base/text_utils.h"
#include "cad/command_scope.h"
#include "sky/sky_tables_command.h"

namespace umbrant {

namespace {

// Draws a sky map into the CAD drawing: first as a block definition, then, once that block is
// placed, as hatch, triangles, corner marks, texts and tables in model space. MakeTenkuzu computes
// the map for the measurement point state.IDPOINT1 and keeps it in state.map; TenkuRinkaku and
// InsertLineEnt annotate it around the placed centre state.IDPOINT2, so both points must be set by
// then. Block contents are north-up around the origin, while model space entities are turned and
// shifted to the placed map. Annotating empties state.map.parts, so a second annotation needs a
// newly computed map.
const TAcadPoint kCentre{};
// Text width factor of every text of the map and its annotation.
constexpr double kWidthFactor = 0.8;

// A text that is not a number gives 0, which DrawMapFrame takes as a map without scale lines.
double StepOf(const std::string& text) {
    double v = 0;
    return ReadNumber(text, v) ? v : 0;
}

// Where a north-up map point lies in the drawing: turned counter-clockwise by the map's rotation
// (when maps are rotated), then moved to the map's centre.
struct MapPlacement {
    long double rotationRad = 0;
    TAcadPoint centre;
    // The rotation comes before the shift because p is relative to the map centre; the other way
    // round would swing the point about the drawing's origin. An unrotated map skips the rotation,
    // so its coordinates are only shifted, and z is dropped to 0.
    CadPoint operator()(const TAcadPoint& p) const {
        const TAcadPoint q = rotationRad != 0 ? RotateXY(p, -rotationRad) : p;
        return CadPoint{static_cast<double>(q.x + centre.x), static_cast<double>(q.y + centre.y), 0};
    }
};

// Reads IDPOINT2 at the time of the call, so it must be called after the block has been placed.
MapPlacement PlacementOf(const SkySettings& settings, const SkyMapState& state) {
    return MapPlacement{settings.MapRotationDeg() * kDegToRadL, state.IDPOINT2};
}

CadPoint Cad(const TAcadPoint& p) {
    return CadPoint{static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z)};
}

// A text placed by its alignment point: layer, width factor, horizontal alignment and middle.
void AlignedText(CadBlock& block, const std::string& text, const CadPoint& at, double height, int horizontal,
                 const std::string& layer) {
    auto t = block.AddText(text, at, height);
    t->SetLayer(layer);
    t->SetScaleFactor(kWidthFactor);
    t->SetHorizontalAlignment(horizontal);
    t->SetVerticalAlignment(kAlignVMiddle);
    // AutoCAD positions a text that is not left-and-baseline aligned by its alignment point
    // instead of its insertion point. The point is therefore set last, after both alignments; the
    // middle vertical alignment makes this hold for kAlignLeft as well.
    t->SetTextAlignmentPoint(at);
}

// Returns the line so that the caller can still change it, as DrawMapFrame does with the linetype.
std::shared_ptr<CadLine> LineOn(CadBlock& block, const CadPoint& a, const CadPoint& b,
                                const std::string& layer) {
    auto line = block.AddLine(a, b);
    line->SetLayer(layer);
    return line;
}

// The map block's drawing before the projection: circle, compass ticks and letters, scale.
void DrawMapFrame(CadBlock& block, const SkySettings& settings, SkyMapType typ) {
    const double r = settings.RadiusMm(typ);
    const double t = settings.TextMm(typ);
    block.AddCircle({0, 0, 0}, r)->SetLayer(settings.skyLayer);
    const double tick = 0.8 * t;
    LineOn(block, {0, r, 0}, {0, r + tick, 0}, settings.skyLayer);
    LineOn(block, {0, -r, 0}, {0, -r - tick, 0}, settings.skyLayer);
    LineOn(block, {r, 0, 0}, {r + tick, 0, 0}, settings.skyLayer);
    LineOn(block, {-r, 0, 0}, {-r - tick, 0, 0}, settings.skyLayer);
    // Each letter's baseline starts at r + t, 0.2 t beyond the end of its tick, and its rotation
    // turns the top of the letter away from the centre. W, for example, is turned 90 degrees, so
    // its upward direction becomes -X.
    struct Letter {
        const char* text;
        CadPoint at;
        double rotationRad;
    } letters[] = {{"N", {0, r + t, 0}, 0},
                   {"W", {-r - t, 0, 0}, kPiL / 2},
                   {"E", {r + t, 0, 0}, 3 * kPiL / 2},
                   {"S", {0, -r - t, 0}, kPiL}};
    for (const Letter& l : letters) {
        auto text = block.AddText(l.text, l.at, 0.8 * t);
        text->SetScaleFactor(kWidthFactor);
        text->SetHorizontalAlignment(kAlignCenter);
        text->SetVerticalAlignment(kAlignBottom);
        text->SetTextAlignmentPoint(l.at);
        text->SetRotation(l.rotationRad);
        text->SetLayer(settings.skyLayer);
    }
    const double step = StepOf(settings.Type(typ).scaleStepText);
    if (!(step > 0)) return;
    // Dividing 359 instead of 360 keeps the last radial from falling on the first. A step of 10
    // gives trunc(35.9) = 35, so radials run from 0 to 350 degrees, 36 in all.
    const int radials = static_cast<int>(std::trunc(359 / step));
    for (int c = 0; c <= radials; ++c) {
        const TAcadPoint end = PolarPoint(kCentre, r, c * step * kDegToRad);
        auto line = LineOn(block, {0, 0, 0}, Cad(end), settings.scaleLayer);
        // Every third radial stays solid: with a step of 10, those at 0, 30, 60 degrees and so on.
        if (c % 3 != 0) line->SetLinetype(kDashedLinetype);
    }
    // Circle i marks the elevation 90 - i * step, at the orthographic radius r * cos(elevation). A
    // step of 10 gives trunc(8.9) - 1 = 7 circles, from 80 degrees (0.174 r) down to 20 degrees
    // (0.940 r); the 10 degree circle, at 0.985 r and close to the rim, is not drawn. A step above
    // 44.5 gives no circles.
    const int circles = static_cast<int>(std::trunc(89 / step)) - 1;
    for (int i = 1; i <= circles; ++i) {
        auto circle = block.AddCircle({0, 0, 0}, r * std::cos((90 - i * step) * kDegToRad));
        circle->SetLayer(settings.scaleLayer);
        if (i % 3 != 0) circle->SetLinetype(kDashedLinetype);
    }
}

// Lays one open polyline along the chain. The coordinates go in as a flat x, y, x, y list, and a
// chain of fewer than two points, such as an empty horizon arc, is skipped because it has no
// segment to draw.
void AddChain(CadBlock& block, const std::vector<TAcadPoint>& chain, const std::string& layer) {
    if (chain.size() < 2) return;
    std::vector<double> xy;
    xy.reserve(chain.size() * 2);
    for (const TAcadPoint& p : chain) {
        xy.push_back(static_cast<double>(p.x));
        xy.push_back(static_cast<double>(p.y));
    }
    block.AddLightWeightPolyline(xy)->SetLayer(layer);
}

// The texts under the map; `projected` and `factor` as the method gives them.
void DrawMapTexts(CadBlock& ms, const SkySettings& settings, SkyMapType typ, const TAcadPoint& centre,
                  double circle, double projected, double factor) {
    // The texts are placed from the centre alone and do not turn with the map, so they stay
    // horizontal under a rotated one.
    const double r = settings.RadiusMm(typ);
    const double t = settings.TextMm(typ);
    const double u = 2 * t;
    const double gx = static_cast<double>(centre.x), gy = static_cast<double>(centre.y);
    // The lines sit at 0.5, 1.25, 2, 2.75, 3.5 and 4.25 u below y0, which is 1.5 text heights
    // apart. The calls are not in that order: the point name is written before the two result
    // lines but stands lowest.
    const double y0 = gy - 1.25 * r;
    const std::string& layer = settings.skyLayer;
    AlignedText(ms, SkyMethodLabel(settings.method), {gx - r, gy + 1.25 * r, 0}, 0.75 * t, kAlignLeft, layer);
    // %%d is AutoCAD's control code for the degree sign.
    AlignedText(ms, "目盛間隔 " + settings.Type(typ).scaleStepText + "%%d", {gx, y0 - 0.5 * u, 0}, t,
                kAlignCenter, layer);
    AlignedText(ms,
                "緯度 = " + settings.latitudeDegText + "%%d" + settings.latitudeMinText + "'" +
                    settings.latitudeSecText + "\"",
                {gx, y0 - 1.25 * u, 0}, t, kAlignCenter, layer);
    AlignedText(ms, "正射影 測定面高さ = " + FormatFixed("%.3f", settings.planeHeightMm / 1000) + " m",
                {gx, y0 - 2 * u, 0}, t, kAlignCenter, layer);
    AlignedText(ms, "測定点 " + settings.Type(typ).pointName, {gx, y0 - 4.25 * u, 0}, t, kAlignCenter, layer);
    AlignedText(ms, "水平円射影面積 " + FormatFixed("%.3f", circle) + " , " + FormatFixed("%.3f", projected),
                {gx, y0 - 2.75 * u, 0}, t, kAlignCenter, layer);
    AlignedText(ms, "天空率 = " + FormatFixed("%.3f", factor) + "%", {gx, y0 - 3.5 * u, 0}, t, kAlignCenter,
                layer);
}

// Radial hatch from the outline out to the circle, every hatch step from the map's +X axis.
void DrawHatch(CadBlock& ms, const SkySettings& settings, SkyMapType typ, std::span<const TLineEnt> outline,
               const MapPlacement& place, const SkyMapFrame& frame) {
    // A step of 0 or less switches the hatch off; it would also make the division below
    // meaningless.
    const double eta = settings.Type(typ).hatchStepDeg;
    if (!(eta > 0)) return;
    const double r = frame.radiusMm;
    // The outline can run along the horizon arc, on the circle itself. A crossing there leaves no
    // sky between outline and rim to hatch, so only crossings nearer the centre than the circle's
    // tolerance count; for R = 25000 that tolerance is 0.125 mm.
    const long double inside = r - frame.Tol();
    const int directions = static_cast<int>(std::trunc(359 / eta));
    for (int c = 0; c <= directions; ++c) {
        // The angle is measured in north-up map coordinates, and both line ends go through place
        // afterwards, so the hatch turns with the map. A step of 5 gives trunc(71.8) = 71, hence
        // directions 0 to 355.
        const double psi = c * eta * kDegToRad;
        const TAcadPoint end = PolarPoint(kCentre, r - 1, psi);
        for (const TLineEnt& e : outline) {
            TAcadPoint x;
            if (!SegmentIntersection(kCentre, end, e.st, e.ed, true, x) || !(Distance2D(kCentre, x) < inside))
                continue;
            LineOn(ms, place(x), place(PolarPoint(kCentre, r, psi)), settings.hatchLayer);
            // One hatch line per direction and outline: the search ends at the first segment in
            // chain order that gives a usable crossing.
            break;
        }
    }
}

// The drawn triangle of a row: its number in a circle, the height, the outer side and the rays.
void DrawTriangle(CadBlock& ms, const SkySettings& settings, const SkyTriangle& t, const MapPlacement& place,
                  double r) {
    const TAcadPoint mid = ScalePoint(AddPoints(t.near, t.foot), 0.5L);
    // The label is moved from the middle of the height line towards the map centre by the
    // triangle's height, which keeps the number off the line. This is worked out in map
    // coordinates and only then placed.
    const TAcadPoint label = PolarPoint(mid, t.row.takasa, static_cast<double>(LineAngle(mid, kCentre)));
    const std::string& layer = settings.triangleLayer;
    ms.AddCircle(place(label), 0.02 * r)->SetLayer(layer);
    AlignedText(ms, std::to_string(t.row.no), place(label), 0.02 * r, kAlignCenter, layer);
    LineOn(ms, place(t.near), place(t.foot), layer);
    LineOn(ms, place(t.near), place(t.far), layer);
    LineOn(ms, place(kCentre), place(t.far), layer);
    LineOn(ms, place(kCentre), place(t.near), layer);
}

// Marks each numbered record at its corner. The number is a 1-based index into corners, so records
// and corners must come from the same ComputeSkyTables result; a list from another map could index
// past the end. Records with number 0, including repeats of a point already numbered, are passed
// over.
void MarkCorners(CadBlock& ms, const SkySettings& settings, const std::vector<TTateiti>& records,
                 const std::vector<TTempPoint>& corners, const MapPlacement& place, double r) {
    for (const TTateiti& rec : records) {
        if (rec.no < 1) continue;
        const CadPoint p = place(corners[static_cast<std::size_t>(rec.no - 1)].pt);
        ms.AddCircle(p, 0.01 * r)->SetLayer(settings.positionLayer);
        // The offset is added after placement, so the number stands to the right of its mark in
        // the drawing however the map is turned.
        auto text = ms.AddText("[" + std::to_string(rec.no) + "]", {p.x + 0.02 * r, p.y, 0}, 0.03 * r);
        text->SetLayer(settings.positionLayer);
        text->SetScaleFactor(kWidthFactor);
    }
}

}  // namespace

// Lets the CAD system measure the outline by drawing a temporary polyline through the start points
// of its segments. In a closed chain each end is the next start, so the starts alone describe the
// shape. The result is in drawing units squared; the map's rotation is left out because turning a
// shape does not change its area.
double MeasureOutlineArea(CadBlock& ms, const std::string& layer, std::span<const TLineEnt> outline,
                          const TAcadPoint& shift) {
    std::vector<double> xy;
    xy.reserve(outline.size() * 2);
    for (const TLineEnt& s : outline) {
        xy.push_back(static_cast<double>(s.st.x + shift.x));
        xy.push_back(static_cast<double>(s.st.y + shift.y));
    }
    auto polyline = ms.AddLightWeightPolyline(xy);
    polyline->SetLayer(layer);
    // The area has to be read before the polyline is deleted; the deletion leaves no trace of the
    // measurement in the drawing.
    const double area = polyline->GetArea();
    polyline->Delete();
    return area;
}

std::string SkyMethodLabel(SkyMethod method) {
    switch (method) {
        case SkyMethod::kArea:
            return "求積:AREA";
        case SkyMethod::kPlanned:
            return "求積:計画";
        case SkyMethod::kConforming:
            return "求積:適合";
    }
    return {};
}

std::string SkyRotationText(const SkySettings& settings) {
    char text[64];
    // Twelve decimals keep the block in step with the annotation, which MapPlacement turns by the
    // unrounded angle: a rounding of 5e-13 degrees moves a point at R = 25000 mm by about 2e-10
    // mm.
    std::snprintf(text, sizeof text, "%.12f", settings.MapRotationDeg());
    return text;
}

// Returns the name of the new block, or an empty string when the CAD system is not running, there
// is no building or the point is refused. Without insertFlag only the definition is made, and
// IDPOINT2 and the annotation are left alone.
std::string MakeTenkuzu(const SkySettings& settings, SkyMapType typ, bool insertFlag, CadConnection& cad,
                        Shell& shell, const BuildingModel& model, SkyMapState& state,
                        SkyMapOutcome& outcome) {
    if (!cad.CadIsRunning()) return {};
    std::shared_ptr<CadApplication> app = cad.Application();
    std::shared_ptr<CadDocument> doc = app->GetActiveDocument();
    shell.BringToFront(app->GetMainWindowHandle());
    // AutoCAD rejects a linetype or layer name the drawing does not have, so these are created
    // before any entity is assigned to them.
    EnsureLinetype(*doc, kDashedLinetype, kDashedLinetypeFile);
    for (const std::string* layer : {&settings.skyLayer, &settings.scaleLayer, &settings.hatchLayer,
                                     &settings.triangleLayer, &settings.positionLayer})
        EnsureLayer(*doc, *layer);
    // The previous map is dropped before the early returns below, so that a later annotation
    // cannot pick up results belonging to another building or point.
    state.TateitiList.clear();
    state.map = SkyMapResult{};
    if (model.empty()) return {};

    // Computed before the block is added, so a refused point leaves no empty definition in the
    // drawing.
    state.map = ComputeSkyMap(SkyMapInput{model, settings, typ, state.IDPOINT1}, shell.Run());
    if (state.map.Refused()) {
        // The refusal is copied to the outcome first, because resetting state.map on the next line
        // discards the original; the message is then taken from the copy.
        outcome.refusal = state.map.refusal;
        state.map = SkyMapResult{};
        shell.RestoreMainWindow();
        shell.ShowMessage(outcome.refusal->message, kAppTitle);
        return {};
    }
    // The records still carry number 0 here; InsertLineEnt replaces them with the numbered ones
    // when the position table is wanted.
    state.TateitiList = state.map.records;

    std::shared_ptr<CadBlock> block = AddNumberedBlock(*doc, kTenkuBlockPrefix);
    const std::string name = block->GetName();
    outcome.blockName = name;
    // Drawn around the origin, so the point where the block is inserted is the map centre. The
    // frame and edges are drawn whatever the trace gave, so a map whose outline did not close
    // still gets its block.
    DrawMapFrame(*block, settings, typ);
    for (const SkyMapPartGeometry& part : state.map.parts) {
        for (const auto& chain : part.edgeChains) AddChain(*block, chain, settings.skyLayer);
        AddChain(*block, part.horizonArc, settings.skyLayer);
    }

    if (insertFlag) {
        // The calling command holds the undo group; a cancelled placement leaves the definition.
        InsertResult placed;
        PlaceBlockInteractively(*app, *doc, shell, name, true, placed, SkyRotationText(settings));
        if (placed.placed) {
            outcome.placed = true;
            // Must be set before TenkuRinkaku, which places the whole annotation around this
            // point.
            state.IDPOINT2 = MakeAcadPoint(placed.insertionPoint.x, placed.insertionPoint.y, 0);
            TenkuRinkaku(settings, typ, true, cad, shell, state, outcome);
        }
    }
    return name;
}

// Acts on how the trace ended: without a trace the map stays bare and no message is shown, a
// failed trace is reported, and a closed one is annotated by InsertLineEnt. Each of these ways
// empties the parts, unless the CAD system is not running.
void TenkuRinkaku(const SkySettings& settings, SkyMapType Sw, bool insertFlag, CadConnection& cad,
                  Shell& shell, SkyMapState& state, SkyMapOutcome& outcome) {
    if (state.map.trace == SkyTrace::kNone) {
        state.map.parts.clear();
        shell.RestoreMainWindow();
        return;
    }
    if (state.map.trace == SkyTrace::kFailed) {
        state.map.parts.clear();
        outcome.traceFailed = true;
        shell.RestoreMainWindow();
        shell.ShowMessage(kSkyTraceFailedMessage, kAppTitle);
        return;
    }
    // The summed outline area for the AREA method; the triangle methods return 0 and put their
    // factor in the outcome themselves.
    const double v = InsertLineEnt(settings, Sw, insertFlag, cad, shell, state, outcome);
    if (settings.method == SkyMethod::kArea) {
        // A zero area means that nothing was measured, and writing it out would show a sky factor
        // of 100 per cent.
        if (v > 0) DrawTenkuText(settings, Sw, v, cad, state);
        if (v > 0) outcome.factor = AreaSkyFactor(v, settings.Frame(Sw, state.IDPOINT1));
        shell.RestoreMainWindow();
        return;
    }
    const SkyTypeSettings& t = settings.Type(Sw);
    if (!t.triangleTable && !t.positionTable) shell.RestoreMainWindow();
}

// Annotates the placed map and fills the outcome. Hatch and, for the AREA method, measurement go
// part by part; sector, corners and triangles come from the joined tables. The return value is the
// parts' area in drawing units squared, which can be added because the parts meet only along their
// dividing rays.
double InsertLineEnt(const SkySettings& settings, SkyMapType typ, bool insertFlag, CadConnection& cad,
                     Shell& shell, SkyMapState& state, SkyMapOutcome& outcome) {
    if (!cad.CadIsRunning()) return 0;
    std::shared_ptr<CadApplication> app = cad.Application();
    std::shared_ptr<CadDocument> doc = app->GetActiveDocument();
    std::shared_ptr<CadBlock> ms = doc->GetModelSpace();
    shell.BringToFront(app->GetMainWindowHandle());
    const SkyMapFrame frame = settings.Frame(typ, state.IDPOINT1);
    const SkyTypeSettings& type = settings.Type(typ);
    const MapPlacement place = PlacementOf(settings, state);
    // Needs state.map.parts, so it has to come before they are cleared at the end. For the AREA
    // method it finds no sector, and the whole block under tables.sector is skipped.
    const SkyTables tables = ComputeSkyTables(state.map, settings.method);
    double value = 0;
    for (const SkyMapPartGeometry& part : state.map.parts) {
        if (part.outline.size() < 3) continue;
        DrawHatch(*ms, settings, typ, part.outline, place, frame);
        if (settings.method == SkyMethod::kArea) {
            // Measured on the walk, as the recompute measures it: the outline without its
            // opposite pairs is broken where parts of the building meet along the horizon.
            value += MeasureOutlineArea(*ms, settings.skyLayer, part.walk, state.IDPOINT2);
            outcome.areaMm2 = value;
        }
    }
    if (tables.sector) {
        const SkySector& sector = *tables.sector;
        outcome.sector = sector;
        const bool wantPositions = insertFlag && type.positionTable;
        const bool wantTriangles = insertFlag && type.triangleTable;
        if (wantPositions) {
            // The numbered records must replace the unnumbered ones before the corners are marked
            // and the position table is drawn, since both go by the numbers.
            state.TateitiList = tables.records;
            MarkCorners(*ms, settings, state.TateitiList, tables.corners, place, frame.radiusMm);
        }
        outcome.positions = tables.positions;
        if (wantTriangles)
            for (const SkyTriangle& t : tables.triangles)
                DrawTriangle(*ms, settings, t, place, frame.radiusMm);
        // A view into the local tables, valid only within this call. It stays empty when some part
        // gave no triangles, and then no map texts and no triangle table are drawn.
        std::span<const SkyTriangle> triangles;
        if (tables.areas) {
            triangles = tables.triangles;
            outcome.areas = *tables.areas;
            outcome.factor = outcome.areas.factor;
            for (const SkyTriangle& t : triangles) outcome.rows.push_back(t.row);
            // The circle is the sector's rounded one, and the projected area is S - Σ on paper, so
            // all three figures are in the units of the triangle table.
            DrawMapTexts(*ms, settings, typ, state.IDPOINT2, sector.circle,
                         sector.sectorArea - outcome.areas.sum, outcome.areas.factor);
        }
        // With the triangle table switched off, the position table is drawn on its own; emptying
        // the view keeps the next branch from drawing it a second time.
        if (insertFlag && !type.triangleTable) {
            triangles = {};
            if (type.positionTable && !state.TateitiList.empty())
                outcome.positionTable = DrawTateiti(settings, typ, cad, shell, state.TateitiList);
        }
        if (insertFlag && !triangles.empty()) {
            outcome.triangleTable =
                DrawSansyaTable(settings, typ, cad, shell, triangles, sector, outcome.areas);
            if (type.positionTable)
                outcome.positionTable = DrawTateiti(settings, typ, cad, shell, state.TateitiList);
            else
                state.TateitiList.clear();
        }
    }
    // The records and the trace state stay, but without parts a repeated call finds no outline and
    // no sector and draws nothing.
    state.map.parts.clear();
    return value;
}

// Writes the texts for the AREA method from the raw area in drawing units squared, which is
// divided by the scale squared to give paper area. At scale 100, 500,000,000 becomes 50,000 square
// mm; with R = 25000 the circle is 196,349.541, giving 74.535 per cent. The circle is left
// unrounded, as in AreaSkyFactor, which supplies the outcome's factor, so the two formulas must
// stay alike.
void DrawTenkuText(const SkySettings& settings, SkyMapType typ, double menseki, CadConnection& cad,
                   SkyMapState& state) {
    if (!cad.CadIsRunning()) return;
    std::shared_ptr<CadBlock> ms = cad.Application()->GetActiveDocument()->GetModelSpace();
    const SkyMapFrame frame = settings.Frame(typ, state.IDPOINT1);
    const double s = settings.drawingScale;
    const double o = menseki / (s * s);
    const double c0 = SkyCircleArea(frame);
    DrawMapTexts(*ms, settings, typ, state.IDPOINT2, c0, o, (c0 - o) / c0 * 100);
}

}  // namespace umbrant
