// The entities of the built-in drawing: properties and undo steps, placement under a block
// reference, and the plan paths that stand for them in selections.
#include "cad/memory/memory_entities.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "cad/memory/memory_document.h"
#include "cad/memory/memory_geometry.h"
#include "cad/memory/memory_tables.h"
#include "geometry/vector.h"

namespace umbrant {

namespace {

// Carries out edits, placement and outlines for the drawing's entities. Setters check or convert
// their argument, then pass it to MemEntityCore::Assign, which refuses a deleted entity and
// records an undo step with the document. Explode clones the entities of a block definition, moves
// each clone with its Place and appends them to the block that holds the reference. Place writes
// fields directly and records nothing, so it suits copies that are not in the drawing yet.
// PlanPaths turns a shape into polylines, which a block reference gathers from its definition and
// places in turn.
constexpr double kTwoPi = 2 * std::numbers::pi;

// Brings normals to unit length before they are stored: (0, 0, 5) becomes (0, 0, 1). A zero vector
// throws instead of dividing by zero.
CadPoint Unit(const CadPoint& a) {
    double len = Length(a);
    if (len == 0) throw CadError("zero-length direction vector");
    return Scale(a, 1 / len);
}

// The new extrusion of an entity: the thickness vector follows the placement.
void PlaceExtrusion(const Placement& placement, CadPoint& normal, double& thickness) {
    // The normal comes in at unit length, so the length of its image is the stretch along the
    // extrusion: at a stretch of 2 a thickness of 3 becomes 6, and the normal is brought back to
    // length 1.
    CadPoint w = placement.ApplyVector(normal);
    double len = Length(w);
    normal = Scale(w, 1 / len);
    thickness *= len;
}

// A circle stretched unequally in its plane would no longer fit a single radius. Callers run this
// check before they change a field, so a throw leaves the entity as it was.
void RequireConformal(const Placement& placement, const CadPoint& normal, const char* what) {
    if (!placement.Conformal(normal)) {
        throw CadError(std::string("cannot explode ") + what + " under unequal scale factors");
    }
}

// Counts characters by their lead bytes and resets wide first. A Latin letter followed by a kanji
// with lead byte 0xE6 gives a count of 2 and a wide of 1.
std::size_t CodePoints(const std::string& utf8, std::size_t& wide) {
    std::size_t count = 0;
    wide = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        auto c = static_cast<unsigned char>(utf8[i]);
        if ((c & 0xC0) == 0x80) continue;
        ++count;
        if (c >= 0xE1) ++wide;  // U+1100 and above: full-width characters
    }
    return count;
}

}  // namespace

// ---- entity core ----

void MemEntityCore::CheckLive() const {
    if (erased) throw CadError("the entity has been deleted");
}

std::shared_ptr<MemoryDocument> MemEntityCore::Document() const {
    auto d = doc.lock();
    if (!d) throw CadError("the drawing of the entity is closed");
    return d;
}

// An entity without a living document changes without an undo step and without an error, unlike in
// Document().
void MemEntityCore::Record(std::function<void()> undo) const {
    if (auto d = doc.lock()) d->RecordUndo(std::move(undo));
}

bool MemEntityCore::BornInOpenUndoGroup() const {
    // 0 marks an entity added with no group open; its changes must keep their undo steps.
    if (bornInGroup == 0 || erased) return false;
    const auto d = doc.lock();
    return d && d->OpenUndoGroup() == bornInGroup;
}

// The core and the CadEntity interface are separate bases of one object, so the way across takes a
// dynamic_cast.
MemEntityCore& Core(CadEntity& entity) {
    auto* core = dynamic_cast<MemEntityCore*>(&entity);
    if (!core) throw CadError("the entity belongs to another host");
    return *core;
}

const MemEntityCore& Core(const CadEntity& entity) {
    auto* core = dynamic_cast<const MemEntityCore*>(&entity);
    if (!core) throw CadError("the entity belongs to another host");
    return *core;
}

template <class Iface>
void MemEntity<Iface>::SetLayer(const std::string& name) {
    CheckLive();
    auto found = Document()->FindLayer(name);
    if (!found) throw CadError("no layer named " + name);
    // Stored as the layer table spells it, not as the caller passed it.
    Assign(layer, found->name);
}

template <class Iface>
void MemEntity<Iface>::SetLinetype(const std::string& name) {
    CheckLive();
    auto found = Document()->FindLinetype(name);
    if (!found) throw CadError("linetype not loaded: " + name);
    Assign(linetype, found->name);
}

template <class Iface>
void MemEntity<Iface>::SetColor(int value) {
    // 0 and 256 are accepted, -1 and 257 are not.
    if (value < 0 || value > 256) throw CadError("colour number out of range");
    Assign(color, value);
}

template <class Iface>
void MemEntity<Iface>::Delete() {
    CheckLive();
    auto block = owner.lock();
    if (!block) throw CadError("the entity has no block");
    block->Remove(*this);
}

// 2-D and 3-D polylines share one name, so the name alone does not give back the kind. The empty
// string is left for a value outside the listed cases.
const char* DxfEntityName(CadEntityKind kind) {
    switch (kind) {
        case CadEntityKind::kLine:
            return "LINE";
        case CadEntityKind::kCircle:
            return "CIRCLE";
        case CadEntityKind::kArc:
            return "ARC";
        case CadEntityKind::kEllipse:
            return "ELLIPSE";
        case CadEntityKind::kLwPolyline:
            return "LWPOLYLINE";
        case CadEntityKind::kPolyline2d:
            return "POLYLINE";
        case CadEntityKind::kPolyline3d:
            return "POLYLINE";
        case CadEntityKind::kText:
            return "TEXT";
        case CadEntityKind::kBlockReference:
            return "INSERT";
    }
    return "";
}

// ---- lines ----

void MemLine::SetNormal(const CadPoint& n) {
    Assign(normal, Unit(n));
}

void MemLine::Place(const Placement& placement) {
    start = placement.Apply(start);
    end = placement.Apply(end);
    PlaceExtrusion(placement, normal, thickness);
}

std::vector<std::vector<CadPoint>> MemLine::PlanPaths() const {
    return {{start, end}};
}

// ---- circles and arcs ----

template <class Iface>
void MemCircleLike<Iface>::SetNormal(const CadPoint& n) {
    this->Assign(normal, Unit(n));
}

void MemCircle::Place(const Placement& placement) {
    RequireConformal(placement, normal, "a circle");
    // Must come before PlaceExtrusion, which replaces the normal the plane scale is measured
    // against.
    radius *= placement.PlaneScale(normal);
    center = placement.Apply(center);
    PlaceExtrusion(placement, normal, thickness);
}

std::vector<std::vector<CadPoint>> MemCircle::PlanPaths() const {
    std::vector<CadPoint> path;
    AppendArcPoints(path, center, radius, normal, 0, kTwoPi);
    return {path};
}

void MemArc::Place(const Placement& placement) {
    RequireConformal(placement, normal, "an arc");
    // Gives a world point on the arc from the fields as they stand, so both ends must be taken
    // before radius, centre and normal change below.
    auto ends = [&](double a) {
        return placement.Apply(
            Add(center, OcsToWorld({radius * std::cos(a), radius * std::sin(a), 0}, normal)));
    };
    CadPoint p0 = ends(startAngle), p1 = ends(endAngle);
    radius *= placement.PlaneScale(normal);
    center = placement.Apply(center);
    PlaceExtrusion(placement, normal, thickness);
    // Arc angles count from an object x axis that depends on the normal, so they are measured
    // again from the placed ends rather than turned by the placement's rotation.
    auto angleOf = [&](const CadPoint& p) {
        CadPoint v = WorldToOcs(Sub(p, center), normal);
        return FoldAngle(std::atan2(v.y, v.x));
    };
    double a0 = angleOf(p0), a1 = angleOf(p1);
    // A mirroring placement turns the arc's direction: its ends swap.
    if (placement.Determinant() < 0) std::swap(a0, a1);
    // Example: an arc from 0 to pi/2 mirrored in x has its ends at pi and pi/2. Swapped, it runs
    // from pi/2 to pi; unswapped, it would cover the other three quarters.
    startAngle = a0;
    endAngle = a1;
}

std::vector<std::vector<CadPoint>> MemArc::PlanPaths() const {
    std::vector<CadPoint> path;
    AppendArcPoints(path, center, radius, normal, startAngle, PositiveSweep(startAngle, endAngle));
    return {path};
}

// ---- ellipses ----

double MemEllipse::GetStartAngle() const {
    // The angle from the major axis follows from scaling the sine by the ratio. With ratio 0.5,
    // parameter pi/4 gives atan2(0.354, 0.707), about 26.6 degrees.
    return FoldAngle(std::atan2(ratio * std::sin(startParam), std::cos(startParam)));
}

double MemEllipse::GetEndAngle() const {
    return FoldAngle(std::atan2(ratio * std::sin(endParam), std::cos(endParam)));
}

void MemEllipse::SetStartAngle(double angle) {
    // Inverse of GetStartAngle: the cosine is scaled instead, so with ratio 0.5 an angle of 26.6
    // degrees gives back pi/4.
    Assign(startParam, FoldAngle(std::atan2(std::sin(angle), ratio * std::cos(angle))));
}

void MemEllipse::SetEndAngle(double angle) {
    double p = FoldAngle(std::atan2(std::sin(angle), ratio * std::cos(angle)));
    // An end that lands on the start means a full turn, not an empty one: with startParam 0, angle
    // 0 stores 2*pi. The test reads startParam, so the start has to be set before the end.
    if (p <= startParam && NearlyEqual(p, startParam)) p = startParam + kTwoPi;
    Assign(endParam, p);
}

CadPoint MemEllipse::PointAt(double parameter) const {
    // The minor axis is derived, not stored: major (2, 0, 0), normal (0, 0, 1) and ratio 0.5 give
    // (0, 1, 0), which is where parameter pi/2 lies from the centre.
    CadPoint minor = Scale(Cross(Unit(normal), major), ratio);
    return Add(center, Add(Scale(major, std::cos(parameter)), Scale(minor, std::sin(parameter))));
}

void MemEllipse::Place(const Placement& placement) {
    RequireConformal(placement, normal, "an ellipse");
    center = placement.Apply(center);
    major = placement.ApplyVector(major);
    normal = Unit(placement.ApplyVector(normal));
    // A mirroring placement runs the parameter backwards: p becomes -p and the ends swap.
    if (placement.Determinant() < 0) {
        // Tested before the ends change, because folding would bring both ends of a full ellipse
        // to the same angle.
        bool full = NearlyEqual(endParam - startParam, kTwoPi);
        double s = -endParam, e = -startParam;
        if (full) {
            s = 0;
            e = kTwoPi;
        } else {
            // Example: 0 to pi/2 becomes -pi/2 to 0, folded to 3*pi/2 and 0, again a quarter.
            s = FoldAngle(s);
            e = FoldAngle(e);
        }
        startParam = s;
        endParam = e;
    }
}

std::vector<std::vector<CadPoint>> MemEllipse::PlanPaths() const {
    double sweep = PositiveSweep(startParam, endParam);
    int n = ArcSegments(sweep);
    std::vector<CadPoint> path;
    for (int k = 0; k <= n; ++k) path.push_back(PointAt(startParam + sweep * k / n));
    return {path};
}

// ---- light-weight and 2-D polylines ----

template <class Iface>
CadPoint MemPlanarPolyline<Iface>::GetCoordinate(int index) const {
    if (index < 0 || index >= static_cast<int>(vertices.size())) throw CadError("vertex index out of range");
    return {vertices[index].x, vertices[index].y, elevation};
}

template <class Iface>
double MemPlanarPolyline<Iface>::GetBulge(int index) const {
    if (index < 0 || index >= static_cast<int>(bulges.size())) throw CadError("vertex index out of range");
    return bulges[index];
}

template <class Iface>
void MemPlanarPolyline<Iface>::SetBulge(int index, double bulge) {
    if (index < 0 || index >= static_cast<int>(bulges.size())) throw CadError("vertex index out of range");
    // The undo step keeps the address of this element, so bulges must not be resized while such a
    // step exists.
    this->Assign(bulges[index], bulge);
}

template <class Iface>
void MemPlanarPolyline<Iface>::SetNormal(const CadPoint& n) {
    this->Assign(normal, Unit(n));
}

template <class Iface>
void MemPlanarPolyline<Iface>::Place(const Placement& placement) {
    // A straight polyline parallel to the world xy plane is the one case let through under unequal
    // scales; a bulge describes a circular arc, which they would distort.
    bool curved = std::any_of(bulges.begin(), bulges.end(), [](double b) { return b != 0; });
    bool flat = normal.x == 0 && normal.y == 0;
    if (curved || !flat) RequireConformal(placement, normal, "a curved polyline");
    // Kept apart until the loop ends, because the vertices still have to be read through the old
    // normal.
    CadPoint newNormal = normal;
    double newThickness = thickness;
    PlaceExtrusion(placement, newNormal, newThickness);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        CadPoint world = placement.Apply(OcsToWorld({vertices[i].x, vertices[i].y, elevation}, normal));
        CadPoint ocs = WorldToOcs(world, newNormal);
        vertices[i] = {ocs.x, ocs.y, 0};
        if (i == 0) elevation = ocs.z;
    }
    // A mirroring placement turns every arc segment the other way.
    if (placement.Determinant() < 0) {
        for (double& b : bulges) b = -b;
    }
    normal = newNormal;
    thickness = newThickness;
}

template <class Iface>
std::vector<std::vector<CadPoint>> MemPlanarPolyline<Iface>::PlanPaths() const {
    std::vector<CadPoint> path;
    std::size_t n = vertices.size();
    // Closing adds the segment from the last vertex back to the first: 4 vertices give 4 segments
    // closed and 3 open.
    std::size_t segments = closed ? n : n - 1;
    auto world = [&](const CadPoint& v) { return OcsToWorld({v.x, v.y, elevation}, normal); };
    path.push_back(world(vertices[0]));
    for (std::size_t i = 0; i < segments; ++i) {
        const CadPoint& a = vertices[i];
        const CadPoint& b = vertices[(i + 1) % n];
        if (bulges[i] == 0) {
            path.push_back(world(b));
            continue;
        }
        // Arc of the segment: included angle 4 atan(bulge), centre on the chord's bisector.
        double theta = 4 * std::atan(bulges[i]);
        double chord = std::hypot(b.x - a.x, b.y - a.y);
        // Coinciding ends have no bisector, and the direction below would divide by zero.
        if (chord == 0) continue;
        // Example: from (0, 0) to (2, 0) with bulge 0.4142, theta is pi/2 and the radius 1.414.
        // Then h is 1, the centre (1, 1), and the arc runs from -135 to -45 degrees, below the
        // chord.
        double radius = chord / (2 * std::sin(std::fabs(theta) / 2));
        double mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
        // Negative once the arc exceeds a half circle, which moves the centre to the other side of
        // the chord.
        double h = radius * std::cos(theta / 2);  // signed distance of the centre from the chord
        double ux = -(b.y - a.y) / chord, uy = (b.x - a.x) / chord;
        double sign = theta > 0 ? 1 : -1;
        double cx = mx + sign * h * ux, cy = my + sign * h * uy;
        double a0 = std::atan2(a.y - cy, a.x - cx);
        int steps = ArcSegments(std::fabs(theta));
        for (int k = 1; k <= steps; ++k) {
            double t = a0 + theta * k / steps;
            path.push_back(world({cx + radius * std::cos(t), cy + radius * std::sin(t), 0}));
        }
    }
    return {path};
}

std::vector<double> MemLwPolyline::GetCoordinates() const {
    std::vector<double> out;
    for (const CadPoint& v : vertices) {
        out.push_back(v.x);
        out.push_back(v.y);
    }
    return out;
}

double MemLwPolyline::GetArea() const {
    // Works on a copy, so a bulge stored for the closing segment is kept and counts again once the
    // polyline is closed.
    std::vector<double> b = bulges;
    // An open polyline is measured as if closed by a straight segment.
    if (!closed && !b.empty()) b.back() = 0;
    // The absolute value makes the drawing direction irrelevant: an open polyline through (0, 0),
    // (4, 0), (4, 3) measures 6 either way.
    return std::fabs(BulgeRingArea(vertices, b));
}

// Gives triples, each repeating the one elevation: 3 vertices make 9 numbers, where the
// light-weight kind gives 6.
std::vector<double> MemPolyline2d::GetCoordinates() const {
    std::vector<double> out;
    for (const CadPoint& v : vertices) {
        out.push_back(v.x);
        out.push_back(v.y);
        out.push_back(elevation);
    }
    return out;
}

// ---- 3-D polylines ----

std::vector<double> MemPolyline3d::GetCoordinates() const {
    std::vector<double> out;
    for (const CadPoint& v : vertices) {
        out.push_back(v.x);
        out.push_back(v.y);
        out.push_back(v.z);
    }
    return out;
}

CadPoint MemPolyline3d::GetCoordinate(int index) const {
    if (index < 0 || index >= static_cast<int>(vertices.size())) throw CadError("vertex index out of range");
    return vertices[index];
}

void MemPolyline3d::Place(const Placement& placement) {
    for (CadPoint& v : vertices) v = placement.Apply(v);
}

std::vector<std::vector<CadPoint>> MemPolyline3d::PlanPaths() const {
    std::vector<CadPoint> path = vertices;
    // The closing segment comes from repeating the first vertex; front() may not be called on an
    // empty vector.
    if (closed && !path.empty()) path.push_back(path.front());
    return {path};
}

// ---- texts ----

void MemText::SetScaleFactor(double factor) {
    // Written as a negation so that NaN is refused along with zero and negative factors.
    if (!(factor > 0)) throw CadError("width factor must be positive");
    Assign(widthFactor, factor);
}

void MemText::SetHorizontalAlignment(int value) {
    if (value < 0 || value > 5) throw CadError("horizontal alignment out of range");
    Assign(hAlign, value);
}

void MemText::SetVerticalAlignment(int value) {
    if (value < 0 || value > 3) throw CadError("vertical alignment out of range");
    Assign(vAlign, value);
}

void MemText::Place(const Placement& placement) {
    insertion = placement.Apply(insertion);
    alignment = placement.Apply(alignment);
    // Both directions are taken before rotation changes: along gives the new rotation, up the
    // growth of the height.
    CadPoint along = placement.ApplyVector({std::cos(rotation), std::sin(rotation), 0});
    CadPoint up = placement.ApplyVector({-std::sin(rotation), std::cos(rotation), 0});
    rotation = FoldAngle(std::atan2(along.y, along.x));
    height *= Length(up);
    // The height has already grown by the length of up, so only the extra stretch goes into the
    // factor. At rotation 0, scales of 2 in x and 1 in y keep the height and double the factor; 2
    // in both double the height and keep the factor.
    widthFactor *= Length(along) / Length(up);
}

std::vector<std::vector<CadPoint>> MemText::PlanPaths() const {
    // The text box is estimated: 0.6 of the height per narrow character, the full height per
    // full-width one, times the width factor; no font is at hand.
    std::size_t wide = 0;
    std::size_t count = CodePoints(text, wide);
    // One narrow and one full-width character at height 2 and width factor 1 give (0.6 + 1) * 2 =
    // 3.2.
    double w = (0.6 * static_cast<double>(count - wide) + static_cast<double>(wide)) * height * widthFactor;
    double h = height;
    double dx = 0, dy = 0;
    // These alignments hang on the insertion point with no shift; the others hang on the alignment
    // point and move the box about it.
    bool fromInsertion = (hAlign == 0 && vAlign == 0) || hAlign == 3 || hAlign == 5;
    if (!fromInsertion) {
        if (hAlign == 1 || hAlign == 4) dx = -w / 2;
        if (hAlign == 2) dx = -w;
        if (vAlign == 2 || hAlign == 4) dy = -h / 2;
        if (vAlign == 3) dy = -h;
    }
    CadPoint anchor = fromInsertion ? insertion : alignment;
    double c = std::cos(rotation), s = std::sin(rotation);
    std::vector<CadPoint> path;
    const std::pair<double, double> corners[] = {{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}};
    for (auto [x, y] : corners) {
        double lx = x + dx, ly = y + dy;
        path.push_back({anchor.x + lx * c - ly * s, anchor.y + lx * s + ly * c, anchor.z});
    }
    return {path};
}

// ---- block references ----

std::vector<std::shared_ptr<CadEntity>> MemBlockReference::Explode() {
    CheckLive();
    auto document = Document();
    auto definition = document->FindBlock(name);
    if (!definition) throw CadError("no block named " + name);
    auto block = owner.lock();
    if (!block) throw CadError("the block reference has no block");
    Placement placement = Placement::Of(definition->origin, insertion, scales, rotation);
    // Place every copy first, so that a shape that cannot follow leaves the drawing unchanged.
    std::vector<std::shared_ptr<MemEntityCore>> copies;
    for (const auto& entity : definition->entities) {
        auto copy = Core(*entity).Clone();
        copy->erased = false;
        copy->highlighted = false;
        copy->Place(placement);
        copies.push_back(copy);
    }
    std::vector<std::shared_ptr<CadEntity>> result;
    for (auto& copy : copies) {
        // Runs after the cloning loop, so the definition's list is not changed while it is being
        // read. The reference itself stays in its block.
        block->Append(copy, false);
        result.push_back(copy->SelfPtr());
    }
    return result;
}

void MemBlockReference::Place(const Placement& placement) {
    insertion = placement.Apply(insertion);
    CadPoint along = placement.ApplyVector({std::cos(rotation), std::sin(rotation), 0});
    rotation = FoldAngle(std::atan2(along.y, along.x));
    scales = {scales.x * placement.scales.x, scales.y * placement.scales.y, scales.z * placement.scales.z};
}

std::vector<std::vector<CadPoint>> MemBlockReference::PlanPaths() const {
    auto document = doc.lock();
    // A closed document or an unknown block gives no paths, where Explode throws.
    if (!document) return {};
    auto definition = document->FindBlock(name);
    if (!definition) return {};
    Placement placement = Placement::Of(definition->origin, insertion, scales, rotation);
    std::vector<std::vector<CadPoint>> paths;
    for (const auto& entity : definition->entities) {
        for (auto path : Core(*entity).PlanPaths()) {
            // Curves are already broken into points here, so unequal scales need no conformity
            // check: a circle simply comes out as an ellipse.
            for (CadPoint& p : path) p = placement.Apply(p);
            paths.push_back(std::move(path));
        }
    }
    return paths;
}

// The template members are defined in this file, so other files can link to them only for the
// kinds instantiated here. A new entity kind needs its own line.
template class MemEntity<CadLine>;
template class MemEntity<CadCircle>;
template class MemEntity<CadArc>;
template class MemEntity<CadEllipse>;
template class MemEntity<CadLwPolyline>;
template class MemEntity<CadPolyline2d>;
template class MemEntity<CadPolyline3d>;
template class MemEntity<CadText>;
template class MemEntity<CadBlockReference>;
template class MemCircleLike<CadCircle>;
template class MemCircleLike<CadArc>;
template class MemPlanarPolyline<CadLwPolyline>;
template class MemPlanarPolyline<CadPolyline2d>;

}  // namespace umbrant
