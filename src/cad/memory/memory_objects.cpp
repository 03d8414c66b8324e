// Geometry and properties of the built-in drawing's entities, blocks, layers and selection sets.
#include "cad/memory/memory_objects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "cad/memory/memory_host.h"

namespace umbrant {

namespace {

// Gives the entities, blocks, layers and selection sets of a drawing in memory their behaviour.
// Blocks hold the entity lists, and adding to or removing from a list pairs the change with a
// closure that reverses it, handed to the document. Each entity can move itself through a
// Placement and flatten itself into world point paths. Exploding a block reference clones the
// definition's entities, places the clones and only then appends them; window and crossing
// selections test the flattened paths against a box. Objects reach their document through weak
// links, so work that needs the drawing first checks that it is still open.
constexpr double kTwoPi = 2 * std::numbers::pi;
// Relative tolerance of the scale comparisons that decide whether a placement keeps circles round.
constexpr double kScaleTolerance = 1e-9;
// Plan segments per full turn when curves stand in selections by polygons.
constexpr int kSegmentsPerTurn = 360;

CadPoint Add(const CadPoint& a, const CadPoint& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
CadPoint Sub(const CadPoint& a, const CadPoint& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
CadPoint Mul(const CadPoint& a, double k) {
    return {a.x * k, a.y * k, a.z * k};
}
double Dot(const CadPoint& a, const CadPoint& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
CadPoint Cross(const CadPoint& a, const CadPoint& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(const CadPoint& a) {
    return std::sqrt(Dot(a, a));
}
CadPoint Unit(const CadPoint& a) {
    double len = Length(a);
    // Stops a zero vector before the division below would fill the result with NaN. (0, 0, 5)
    // comes back as (0, 0, 1).
    if (len == 0) throw CadError("zero-length direction vector");
    return Mul(a, 1 / len);
}

// Angle folded into [0, 2*pi).
double Fold(double a) {
    double r = std::fmod(a, kTwoPi);
    if (r < 0) r += kTwoPi;
    // Adding 2*pi to a tiny negative remainder such as -1e-20 rounds to exactly 2*pi, which lies
    // outside the half-open range, so it becomes 0.
    if (r >= kTwoPi) r = 0;
    return r;
}

bool Near(double a, double b) {
    // The allowance grows with the larger value: 1000 and 1000.0000005 agree, as their gap of 5e-7
    // is under 1e-6, while 0 agrees with nothing but 0.
    return std::fabs(a - b) <= kScaleTolerance * std::max(std::fabs(a), std::fabs(b));
}

// The new extrusion of an entity: the thickness vector follows the placement.
void PlaceExtrusion(const Placement& placement, CadPoint& normal, double& thickness) {
    // The normal must come in at unit length, so that the length of its image is the stretch along
    // it. With a Z scale of 2, normal (0, 0, 1) and thickness 3 become the same normal and
    // thickness 6; a Z scale of -1 flips the normal and leaves the thickness alone. The placement
    // must not flatten the normal to zero length, or the division fails.
    CadPoint w = placement.ApplyVector(normal);
    double len = Length(w);
    normal = Mul(w, 1 / len);
    thickness *= len;
}

void RequireConformal(const Placement& placement, const CadPoint& normal, const char* what) {
    // Callers run this before they change a field, so a refused placement leaves the entity as it
    // was.
    if (!placement.Conformal(normal)) {
        throw CadError(std::string("cannot explode ") + what + " under unequal scale factors");
    }
}

// Points of an arc about a world centre in the plane of normal, from a0 through a positive sweep.
void AppendArc(std::vector<CadPoint>& path, const CadPoint& center, double radius, const CadPoint& normal,
               double a0, double sweep) {
    int n = std::max(2, static_cast<int>(std::ceil(sweep / kTwoPi * kSegmentsPerTurn)));
    // Both ends are included, so n segments give n + 1 points and a full circle ends on its first
    // point, up to rounding.
    for (int k = 0; k <= n; ++k) {
        double a = a0 + sweep * k / n;
        path.push_back(Add(center, OcsToWorld({radius * std::cos(a), radius * std::sin(a), 0}, normal)));
    }
}

double Sweep(double start, double end) {
    double s = end - start;
    while (s <= 0) s += kTwoPi;
    return s;
}

std::size_t CodePoints(const std::string& utf8, std::size_t& wide) {
    std::size_t count = 0;
    wide = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        auto c = static_cast<unsigned char>(utf8[i]);
        // Continuation bytes have the bits 10xxxxxx and belong to a character already counted. The
        // two bytes C3 A9 thus count once, at C3.
        if ((c & 0xC0) == 0x80) continue;
        ++count;
        if (c >= 0xE1) ++wide;  // U+1100 and above: full-width characters
    }
    return count;
}

bool SegmentsMeet(const CadPoint& a, const CadPoint& b, const CadPoint& c, const CadPoint& d) {
    auto orient = [](const CadPoint& p, const CadPoint& q, const CadPoint& r) {
        // Twice the signed area of triangle p, q, r: positive when r lies left of the line from p
        // to q, negative on the right, zero on the line. Only x and y enter, so segments are
        // compared in plan.
        return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    };
    auto onSegment = [](const CadPoint& p, const CadPoint& q, const CadPoint& r) {
        return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
               r.y <= std::max(p.y, q.y);
    };
    double d1 = orient(c, d, a), d2 = orient(c, d, b), d3 = orient(a, b, c), d4 = orient(a, b, d);
    // A proper crossing needs the ends of each segment on opposite sides of the other. For
    // (0,0)-(2,2) and (0,2)-(2,0) the values are -4, 4, 4 and -4, so both halves hold.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    // The remaining cases have an end exactly on the other segment's line. The comparison with 0
    // is exact, so an end that misses by rounding counts only if the segments properly cross.
    if (d1 == 0 && onSegment(c, d, a)) return true;
    if (d2 == 0 && onSegment(c, d, b)) return true;
    if (d3 == 0 && onSegment(a, b, c)) return true;
    if (d4 == 0 && onSegment(a, b, d)) return true;
    return false;
}

}  // namespace

bool SameName(const std::string& a, const std::string& b) {
    // Both sides are folded, so table look-ups and reference checks treat names that differ only
    // in ASCII case as one.
    return UpperAscii(a) == UpperAscii(b);
}

// ---- placement and coordinate systems ----

Placement Placement::Of(const CadPoint& base, const CadPoint& insertion, const CadPoint& scales,
                        double rotation) {
    Placement p;
    // The rotation is in radians. Scaling comes first and rotation second, which is why each scale
    // factor multiplies a whole column and not a row.
    double c = std::cos(rotation), s = std::sin(rotation);
    p.m[0][0] = c * scales.x;
    p.m[0][1] = -s * scales.y;
    p.m[0][2] = 0;
    p.m[1][0] = s * scales.x;
    p.m[1][1] = c * scales.y;
    p.m[1][2] = 0;
    p.m[2][0] = 0;
    p.m[2][1] = 0;
    p.m[2][2] = scales.z;
    p.base = base;
    p.insertion = insertion;
    p.scales = scales;
    p.rotation = rotation;
    return p;
}

CadPoint Placement::ApplyVector(const CadPoint& v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

CadPoint Placement::Apply(const CadPoint& p) const {
    // The base is taken off first, so the base point itself lands exactly on the insertion point
    // whatever the scales and rotation are.
    return Add(insertion, ApplyVector(Sub(p, base)));
}

double Placement::Determinant() const {
    // For a matrix built by Of this is the product of the three scale factors. Its sign tells
    // mirroring: scales (-1, 1, 1) give -1, while (-1, -1, 1) give 1 because that is only a half
    // turn.
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

bool Placement::Conformal(const CadPoint& normal) const {
    CadPoint ax, ay, az;
    OcsAxes(normal, ax, ay, az);
    CadPoint u = ApplyVector(ax), v = ApplyVector(ay), w = ApplyVector(az);
    double lu = Length(u), lv = Length(v), lw = Length(w);
    // The tolerance is a length taken from the largest stretch. Multiplied by another length
    // below, it has the unit of a dot product, so the test works the same for tiny and for huge
    // scales.
    double tol = kScaleTolerance * std::max({lu, lv, lw});
    return Near(lu, lv) && std::fabs(Dot(u, v)) <= tol * lu && std::fabs(Dot(u, w)) <= tol * lw &&
           std::fabs(Dot(v, w)) <= tol * lw;
}

double Placement::PlaneScale(const CadPoint& normal) const {
    CadPoint ax, ay, az;
    OcsAxes(normal, ax, ay, az);
    // Measuring one in-plane axis is enough once Conformal has held, because the other is then
    // stretched equally.
    return Length(ApplyVector(ax));
}

void OcsAxes(const CadPoint& normal, CadPoint& ax, CadPoint& ay, CadPoint& az) {
    if (Length(normal) == 0) throw CadError("zero-length direction vector");
    TAcadPoint x, y, z;
    // The TAcadPoint overload does the calculation. The outputs are written only after it returns,
    // so a caller may pass the same object as normal and as an output.
    OcsAxes(MakeAcadPoint(normal.x, normal.y, normal.z), x, y, z);
    auto toCad = [](const TAcadPoint& v) {
        return CadPoint{static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z)};
    };
    ax = toCad(x);
    ay = toCad(y);
    az = toCad(z);
}

CadPoint OcsToWorld(const CadPoint& p, const CadPoint& normal) {
    // Only an upward normal may skip the axes. A downward one mirrors X: with normal (0, 0, -1)
    // the point (1, 2, 3) becomes (-1, 2, -3).
    if (normal.x == 0 && normal.y == 0 && normal.z > 0) return p;
    CadPoint ax, ay, az;
    OcsAxes(normal, ax, ay, az);
    return Add(Add(Mul(ax, p.x), Mul(ay, p.y)), Mul(az, p.z));
}

CadPoint WorldToOcs(const CadPoint& p, const CadPoint& normal) {
    if (normal.x == 0 && normal.y == 0 && normal.z > 0) return p;
    CadPoint ax, ay, az;
    OcsAxes(normal, ax, ay, az);
    // The axes are perpendicular unit vectors, so the dot products undo the sum in OcsToWorld.
    return {Dot(p, ax), Dot(p, ay), Dot(p, az)};
}

double BulgeRingArea(const std::vector<CadPoint>& vertices, const std::vector<double>& bulges) {
    std::size_t n = vertices.size();
    double area = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const CadPoint& a = vertices[i];
        const CadPoint& b = vertices[(i + 1) % n];
        area += (a.x * b.y - b.x * a.y) / 2;  // shoelace term of the chord
        // Bulges missing at the end of the list count as straight segments. Bulge i belongs to the
        // segment that leaves vertex i.
        double bulge = i < bulges.size() ? bulges[i] : 0;
        double chord = std::hypot(b.x - a.x, b.y - a.y);
        if (bulge == 0 || chord == 0) continue;
        // Circular segment between chord and arc: r^2/2 * (theta - sin theta), theta = 4 atan|bulge|;
        // a positive bulge turns counter-clockwise and adds it.
        double theta = 4 * std::atan(std::fabs(bulge));
        // theta / 2 lies between 0 and pi, so the sine and the radius stay positive even for arcs
        // larger than a half circle.
        double radius = chord / (2 * std::sin(theta / 2));
        double segment = radius * radius / 2 * (theta - std::sin(theta));
        area += bulge > 0 ? segment : -segment;
    }
    return area;
}

// ---- entity core ----

void MemEntityCore::CheckLive() const {
    // Callers can hold a pointer to an entity after it left its block, since undo records keep it
    // alive; this flag is what turns such use into an error.
    if (erased) throw CadError("the entity has been deleted");
}

std::shared_ptr<MemoryDocument> MemEntityCore::Document() const {
    // The link is weak, so an entity held by a caller does not keep the drawing open; the returned
    // pointer does so while the caller uses it.
    auto d = doc.lock();
    if (!d) throw CadError("the drawing of the entity is closed");
    return d;
}

void MemEntityCore::Record(std::function<void()> undo) const {
    // Without a document there is no undo list to write to, so the closure is dropped without an
    // error. Document() is the variant that throws.
    if (auto d = doc.lock()) d->RecordUndo(std::move(undo));
}

MemEntityCore& Core(CadEntity& entity) {
    // A cross cast from the public interface to the shared core. It fails for an entity
    // implemented elsewhere, and the error is raised before such an object can enter this host's
    // lists.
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
    // The name must exist in the layer table, and the table's spelling is stored rather than the
    // caller's.
    auto found = Document()->FindLayer(name);
    if (!found) throw CadError("no layer named " + name);
    Assign(layer, found->name);
}

template <class Iface>
void MemEntity<Iface>::SetLinetype(const std::string& name) {
    CheckLive();
    // As for layers, the linetype must already be in the drawing's table; this does not load one.
    auto found = Document()->FindLinetype(name);
    if (!found) throw CadError("linetype not loaded: " + name);
    Assign(linetype, found->name);
}

template <class Iface>
void MemEntity<Iface>::SetColor(int value) {
    // Both 0 and 256 are accepted here, whereas a layer's own colour must lie in 1 to 255.
    if (value < 0 || value > 256) throw CadError("colour number out of range");
    Assign(color, value);
}

template <class Iface>
void MemEntity<Iface>::Delete() {
    CheckLive();
    // The block does the removal, because it holds the list and records the undo step; the entity
    // only finds its owner.
    auto block = owner.lock();
    if (!block) throw CadError("the entity has no block");
    block->Remove(*this);
}

const char* DxfEntityName(CadEntityKind kind) {
    // PassesFilter compares entity type filters with these names, so they must stay upper case.
    // Both old-style polyline kinds share one name, and a filter on POLYLINE therefore finds 2-D
    // and 3-D ones alike.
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
    // Stored at unit length because PlaceExtrusion reads the stretch of the thickness from the
    // normal's image.
    Assign(normal, Unit(n));
}

void MemLine::Place(const Placement& placement) {
    // The ends are world points, so no trip through the object system is needed and unequal scales
    // are accepted.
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
    // PlaneScale must see the old normal, so PlaceExtrusion, which overwrites it, comes last.
    // Scales (2, 2, 1) turn radius 3 into 6.
    radius *= placement.PlaneScale(normal);
    center = placement.Apply(center);
    PlaceExtrusion(placement, normal, thickness);
}

std::vector<std::vector<CadPoint>> MemCircle::PlanPaths() const {
    std::vector<CadPoint> path;
    // The points are world points, so a tilted circle shows in plan as the ellipse it projects to.
    AppendArc(path, center, radius, normal, 0, kTwoPi);
    return {path};
}

void MemArc::Place(const Placement& placement) {
    RequireConformal(placement, normal, "an arc");
    // Captures by reference, so it reads the centre, radius and normal as they are when called. It
    // must run before those fields change below.
    auto ends = [&](double a) {
        return placement.Apply(
            Add(center, OcsToWorld({radius * std::cos(a), radius * std::sin(a), 0}, normal)));
    };
    CadPoint p0 = ends(startAngle), p1 = ends(endAngle);
    radius *= placement.PlaneScale(normal);
    center = placement.Apply(center);
    PlaceExtrusion(placement, normal, thickness);
    // The counterpart reads the new centre and normal, so it may run only after they are set.
    auto angleOf = [&](const CadPoint& p) {
        CadPoint v = WorldToOcs(Sub(p, center), normal);
        return Fold(std::atan2(v.y, v.x));
    };
    // Arc from 0 to pi/2 with scales (-1, 1, 1): the ends land at angles pi and pi/2, and after
    // the swap the arc runs from pi/2 to pi, still counter-clockwise.
    double a0 = angleOf(p0), a1 = angleOf(p1);
    // A mirroring placement turns the arc's direction: its ends swap.
    if (placement.Determinant() < 0) std::swap(a0, a1);
    startAngle = a0;
    endAngle = a1;
}

std::vector<std::vector<CadPoint>> MemArc::PlanPaths() const {
    std::vector<CadPoint> path;
    AppendArc(path, center, radius, normal, startAngle, Sweep(startAngle, endAngle));
    return {path};
}

// ---- ellipses ----

double MemEllipse::GetStartAngle() const {
    // In the ellipse's own axes the point at parameter p is (cos p, ratio * sin p), and the angle
    // is that of this point. With ratio 0.5, parameter 45 degrees gives atan2(0.5, 1), about 26.57
    // degrees.
    return Fold(std::atan2(ratio * std::sin(startParam), std::cos(startParam)));
}

double MemEllipse::GetEndAngle() const {
    // Folding means that a full ellipse, with its end parameter at 2*pi, reports an end angle of
    // 0.
    return Fold(std::atan2(ratio * std::sin(endParam), std::cos(endParam)));
}

void MemEllipse::SetStartAngle(double angle) {
    // Inverse of the getter: dividing the ratio out of the sine is written as multiplying the
    // cosine, which keeps the quadrant and avoids a division. About 26.57 degrees at ratio 0.5
    // returns to 45.
    Assign(startParam, Fold(std::atan2(std::sin(angle), ratio * std::cos(angle))));
}

void MemEllipse::SetEndAngle(double angle) {
    double p = Fold(std::atan2(std::sin(angle), ratio * std::cos(angle)));
    // An end that falls on the start means the whole ellipse, so it moves one turn on. With start
    // 0 and angle 0 the end parameter becomes 2*pi. The start parameter must therefore be set
    // before the end.
    if (p <= startParam && Near(p, startParam)) p = startParam + kTwoPi;
    Assign(endParam, p);
}

CadPoint MemEllipse::PointAt(double parameter) const {
    // The minor axis is not stored but derived: with normal Z, major (4, 0, 0) and ratio 0.5 it is
    // (0, 2, 0). The order of the cross product makes the parameter run counter-clockwise about
    // the normal.
    CadPoint minor = Mul(Cross(Unit(normal), major), ratio);
    return Add(center, Add(Mul(major, std::cos(parameter)), Mul(minor, std::sin(parameter))));
}

void MemEllipse::Place(const Placement& placement) {
    RequireConformal(placement, normal, "an ellipse");
    center = placement.Apply(center);
    // The major axis is a direction with length, so it takes no translation. The ratio needs no
    // update, because a conformal placement stretches both axes equally.
    major = placement.ApplyVector(major);
    normal = Unit(placement.ApplyVector(normal));
    // A mirroring placement runs the parameter backwards: p becomes -p and the ends swap.
    if (placement.Determinant() < 0) {
        // A full ellipse is handled apart, since folding -2*pi and 0 would make both ends 0. A
        // partial one from 0 to pi/2 becomes 3*pi/2 to 0, which PlanPaths reads as a sweep of
        // pi/2.
        bool full = Near(endParam - startParam, kTwoPi);
        double s = -endParam, e = -startParam;
        if (full) {
            s = 0;
            e = kTwoPi;
        } else {
            s = Fold(s);
            e = Fold(e);
        }
        startParam = s;
        endParam = e;
    }
}

std::vector<std::vector<CadPoint>> MemEllipse::PlanPaths() const {
    // The end may be smaller than the start after folding, so the sweep is brought above 0 first.
    // The points are evenly spaced in the parameter, not along the curve.
    double sweep = endParam - startParam;
    while (sweep <= 0) sweep += kTwoPi;
    int n = std::max(2, static_cast<int>(std::ceil(sweep / kTwoPi * kSegmentsPerTurn)));
    std::vector<CadPoint> path;
    for (int k = 0; k <= n; ++k) path.push_back(PointAt(startParam + sweep * k / n));
    return {path};
}

// ---- light-weight and 2-D polylines ----

template <class Iface>
CadPoint MemPlanarPolyline<Iface>::GetCoordinate(int index) const {
    // The result is in the object system of the normal, not in world coordinates, and the one
    // elevation serves as z for each vertex.
    if (index < 0 || index >= static_cast<int>(vertices.size())) throw CadError("vertex index out of range");
    return {vertices[index].x, vertices[index].y, elevation};
}

template <class Iface>
double MemPlanarPolyline<Iface>::GetBulge(int index) const {
    // There is one bulge per vertex, describing the segment that starts there. For an open
    // polyline the last one has no segment to bend, yet its index is valid.
    if (index < 0 || index >= static_cast<int>(bulges.size())) throw CadError("vertex index out of range");
    return bulges[index];
}

template <class Iface>
void MemPlanarPolyline<Iface>::SetBulge(int index, double bulge) {
    if (index < 0 || index >= static_cast<int>(bulges.size())) throw CadError("vertex index out of range");
    this->Assign(bulges[index], bulge);
}

template <class Iface>
void MemPlanarPolyline<Iface>::SetNormal(const CadPoint& n) {
    this->Assign(normal, Unit(n));
}

template <class Iface>
void MemPlanarPolyline<Iface>::Place(const Placement& placement) {
    bool curved = std::any_of(bulges.begin(), bulges.end(), [](double b) { return b != 0; });
    bool flat = normal.x == 0 && normal.y == 0;
    // Arcs would turn into elliptic pieces under unequal scales, and a tilted plane might shear,
    // so both need a conformal placement. A straight polyline in a horizontal plane just has its
    // vertices moved, and scales (2, 1, 1) are fine for it.
    if (curved || !flat) RequireConformal(placement, normal, "a curved polyline");
    // The old normal is still needed to bring each vertex to world in the loop, so the new one
    // waits in a local until the end.
    CadPoint newNormal = normal;
    double newThickness = thickness;
    PlaceExtrusion(placement, newNormal, newThickness);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        // Out to world through the old plane, through the placement, then back into the new plane.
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
    // An open polyline has one segment fewer than vertices. At least one vertex must exist,
    // because the first is read next; the block's add methods insist on two.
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
        // Coincident ends define no arc, and the chord is a divisor below.
        if (chord == 0) continue;
        // The half angle is taken without its sign, so the radius is positive for either turning
        // direction.
        double radius = chord / (2 * std::sin(std::fabs(theta) / 2));
        double mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
        double h = radius * std::cos(theta / 2);  // signed distance of the centre from the chord
        // The chord direction turned a quarter turn to the left. The centre lies on that side for
        // a positive bulge below 1; beyond 1 the cosine, and with it h, turns negative and moves
        // it across.
        double ux = -(b.y - a.y) / chord, uy = (b.x - a.x) / chord;
        double sign = theta > 0 ? 1 : -1;
        // From (0,0) to (2,0) with bulge 1, theta is pi, the radius 1 and h about 0, so the centre
        // is (1,0). The path starts at angle pi and passes (1,-1), on the right of the chord.
        double cx = mx + sign * h * ux, cy = my + sign * h * uy;
        double a0 = std::atan2(a.y - cy, a.x - cx);
        int steps = std::max(2, static_cast<int>(std::ceil(std::fabs(theta) / kTwoPi * kSegmentsPerTurn)));
        // Starts at 1 because the segment's first point is already the last one in the path.
        for (int k = 1; k <= steps; ++k) {
            double t = a0 + theta * k / steps;
            path.push_back(world({cx + radius * std::cos(t), cy + radius * std::sin(t), 0}));
        }
    }
    return {path};
}

std::vector<double> MemLwPolyline::GetCoordinates() const {
    // Pairs of x and y in the object system; elevation and bulges are left out, so three vertices
    // give six numbers.
    std::vector<double> out;
    for (const CadPoint& v : vertices) {
        out.push_back(v.x);
        out.push_back(v.y);
    }
    return out;
}

double MemLwPolyline::GetArea() const {
    // Works on a copy, since clearing the closing bulge must not change the polyline itself.
    std::vector<double> b = bulges;
    // An open polyline is measured as if closed by a straight segment.
    if (!closed && !b.empty()) b.back() = 0;
    // The ring area is signed by direction; the absolute value makes clockwise and
    // counter-clockwise outlines report the same.
    return std::fabs(BulgeRingArea(vertices, b));
}

std::vector<double> MemPolyline2d::GetCoordinates() const {
    std::vector<double> out;
    for (const CadPoint& v : vertices) {
        out.push_back(v.x);
        out.push_back(v.y);
        // Repeats the common elevation so that the list has the x, y, z layout AddPolyline takes.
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
    // Straight edges between world points survive a linear map, so no scale check is needed.
    for (CadPoint& v : vertices) v = placement.Apply(v);
}

std::vector<std::vector<CadPoint>> MemPolyline3d::PlanPaths() const {
    std::vector<CadPoint> path = vertices;
    // Repeats the first vertex so that the closing edge takes part in the selection tests.
    if (closed && !path.empty()) path.push_back(path.front());
    return {path};
}

// ---- texts ----

void MemText::SetScaleFactor(double factor) {
    // Written as a negated comparison so that NaN is refused together with zero and negative
    // values.
    if (!(factor > 0)) throw CadError("width factor must be positive");
    Assign(widthFactor, factor);
}

void MemText::SetHorizontalAlignment(int value) {
    // PlanPaths reads this value: 3 and 5 place the text box from the insertion point, the others
    // can use the alignment point.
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
    // Both directions must be taken before the rotation is overwritten. One follows the baseline,
    // the other the height of the letters.
    CadPoint along = placement.ApplyVector({std::cos(rotation), std::sin(rotation), 0});
    CadPoint up = placement.ApplyVector({-std::sin(rotation), std::cos(rotation), 0});
    rotation = Fold(std::atan2(along.y, along.x));
    height *= Length(up);
    // With scales (2, 1, 1) on unrotated text, along has length 2 and up length 1: the height
    // stays and the width factor doubles, so the text gets twice as wide.
    widthFactor *= Length(along) / Length(up);
}

std::vector<std::vector<CadPoint>> MemText::PlanPaths() const {
    // The text box is estimated: 0.6 of the height per narrow character, the full height per
    // full-width one, times the width factor; no font is at hand.
    std::size_t wide = 0;
    std::size_t count = CodePoints(text, wide);
    // Two narrow characters and one full-width one at height 10 and width factor 1 give (0.6 * 2 +
    // 1) * 10 = 22.
    double w = (0.6 * static_cast<double>(count - wide) + static_cast<double>(wide)) * height * widthFactor;
    double h = height;
    double dx = 0, dy = 0;
    // Decides which of the two stored points anchors the box. The offsets below then shift the box
    // relative to the alignment point.
    bool fromInsertion = (hAlign == 0 && vAlign == 0) || hAlign == 3 || hAlign == 5;
    if (!fromInsertion) {
        if (hAlign == 1 || hAlign == 4) dx = -w / 2;
        if (hAlign == 2) dx = -w;
        // For w = 22 and h = 10, horizontal 2 with vertical 3 gives the offset (-22, -10), so the
        // alignment point is the upper right corner of the box.
        if (vAlign == 2 || hAlign == 4) dy = -h / 2;
        if (vAlign == 3) dy = -h;
    }
    CadPoint anchor = fromInsertion ? insertion : alignment;
    double c = std::cos(rotation), s = std::sin(rotation);
    std::vector<CadPoint> path;
    const std::pair<double, double> corners[] = {{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}};
    for (auto [x, y] : corners) {
        // The offset is applied before the rotation, so the box turns about the anchor and not
        // about its own corner.
        double lx = x + dx, ly = y + dy;
        path.push_back({anchor.x + lx * c - ly * s, anchor.y + lx * s + ly * c, anchor.z});
    }
    return {path};
}

// ---- block references ----

std::vector<std::shared_ptr<CadEntity>> MemBlockReference::Explode() {
    // Expands one level: nested block references are cloned as references. The exploded reference
    // itself is not removed here.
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
        // A clone starts from the definition's entity, whose state flags must not carry over to a
        // new one.
        copy->erased = false;
        copy->highlighted = false;
        copy->Place(placement);
        copies.push_back(copy);
    }
    std::vector<std::shared_ptr<CadEntity>> result;
    for (auto& copy : copies) {
        block->Append(copy, false);
        result.push_back(copy->SelfPtr());
    }
    return result;
}

void MemBlockReference::Place(const Placement& placement) {
    insertion = placement.Apply(insertion);
    CadPoint along = placement.ApplyVector({std::cos(rotation), std::sin(rotation), 0});
    rotation = Fold(std::atan2(along.y, along.x));
    scales = {scales.x * placement.scales.x, scales.y * placement.scales.y, scales.z * placement.scales.z};
}

std::vector<std::vector<CadPoint>> MemBlockReference::PlanPaths() const {
    // A reference without its drawing or definition has no outline, so window and crossing
    // selections pass over it instead of failing.
    auto document = doc.lock();
    if (!document) return {};
    auto definition = document->FindBlock(name);
    if (!definition) return {};
    Placement placement = Placement::Of(definition->origin, insertion, scales, rotation);
    std::vector<std::vector<CadPoint>> paths;
    for (const auto& entity : definition->entities) {
        // Nested references recurse through this call. That ends because InsertBlock refuses
        // cycles between definitions.
        for (auto path : Core(*entity).PlanPaths()) {
            // The placement acts on points already flattened, so a circle in a block with unequal
            // scales can still be selected although it cannot be exploded.
            for (CadPoint& p : path) p = placement.Apply(p);
            paths.push_back(std::move(path));
        }
    }
    return paths;
}

// ---- blocks ----

std::shared_ptr<MemoryDocument> MemoryBlock::Document() const {
    // Every change to a block's list starts here, so a closed drawing or deleted definition is
    // noticed before something is altered.
    auto d = doc.lock();
    if (!d) throw CadError("the drawing of the block is closed");
    if (erased) throw CadError("the block definition has been deleted");
    return d;
}

std::shared_ptr<CadEntity> MemoryBlock::Item(int index) const {
    if (index < 0 || index >= Count()) throw CadError("entity index out of range");
    return entities[index];
}

void MemoryBlock::Append(const std::shared_ptr<MemEntityCore>& entity, bool currentProperties) {
    auto document = Document();
    // The links are set before Register runs, so the entity already knows its document and block
    // at that point.
    entity->doc = document;
    entity->owner = weak_from_this();
    entity->erased = false;
    document->Register(entity->Self(), currentProperties);
    entities.push_back(entity->SelfPtr());
    auto self = shared_from_this();
    // The closure holds the block and the entity by shared pointer, so both outlive the caller's
    // own. It finds the entity by identity rather than by position.
    document->RecordUndo([self, entity] {
        auto& list = self->entities;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const auto& e) { return &Core(*e) == entity.get(); }),
                   list.end());
        entity->erased = true;
    });
}

void MemoryBlock::Remove(MemEntityCore& entity) {
    auto document = Document();
    auto it =
        std::find_if(entities.begin(), entities.end(), [&](const auto& e) { return &Core(*e) == &entity; });
    if (it == entities.end()) throw CadError("the entity is not in this block");
    // The position is kept so that undo returns the entity to its old place in the list. It fits
    // only if later changes to the list have been undone first.
    auto index = it - entities.begin();
    // Keeps the entity alive once the list lets go of it; the reference passed in could dangle
    // otherwise, and the undo step needs the object.
    auto held = *it;
    entities.erase(it);
    entity.erased = true;
    auto self = shared_from_this();
    document->RecordUndo([self, held, index] {
        self->entities.insert(self->entities.begin() + index, held);
        Core(*held).erased = false;
    });
}

std::shared_ptr<CadLine> MemoryBlock::AddLine(const CadPoint& start, const CadPoint& end) {
    auto e = std::make_shared<MemLine>();
    e->start = start;
    e->end = end;
    return Add(e);
}

std::shared_ptr<CadCircle> MemoryBlock::AddCircle(const CadPoint& center, double radius) {
    if (!(radius > 0)) throw CadError("radius must be positive");
    auto e = std::make_shared<MemCircle>();
    e->center = center;
    e->radius = radius;
    return Add(e);
}

std::shared_ptr<CadArc> MemoryBlock::AddArc(const CadPoint& center, double radius, double startAngle,
                                            double endAngle) {
    if (!(radius > 0)) throw CadError("radius must be positive");
    auto e = std::make_shared<MemArc>();
    e->center = center;
    e->radius = radius;
    // Folding makes 0 and 2*pi equal, and equal ends are read as a full turn, so that request
    // draws a whole circle. A start of -pi/2 is stored as 3*pi/2.
    e->startAngle = Fold(startAngle);
    e->endAngle = Fold(endAngle);
    return Add(e);
}

std::shared_ptr<CadEllipse> MemoryBlock::AddEllipse(const CadPoint& center, const CadPoint& majorAxis,
                                                    double radiusRatio) {
    // A ratio above 1 would make the minor axis the longer one; the caller has to swap the axes
    // instead.
    if (!(radiusRatio > 0 && radiusRatio <= 1)) throw CadError("radius ratio must lie in (0, 1]");
    if (Length(majorAxis) == 0) throw CadError("major axis of zero length");
    auto e = std::make_shared<MemEllipse>();
    e->center = center;
    e->major = majorAxis;
    e->ratio = radiusRatio;
    // A new ellipse is complete; SetStartAngle and SetEndAngle cut it down afterwards.
    e->startParam = 0;
    e->endParam = kTwoPi;
    return Add(e);
}

std::shared_ptr<CadLwPolyline> MemoryBlock::AddLightWeightPolyline(const std::vector<double>& xy) {
    if (xy.size() < 4 || xy.size() % 2 != 0)
        throw CadError("a polyline needs x, y pairs of two vertices or more");
    auto e = std::make_shared<MemLwPolyline>();
    for (std::size_t i = 0; i < xy.size(); i += 2) e->vertices.push_back({xy[i], xy[i + 1], 0});
    // PlanPaths reads the bulge list by vertex index without a check, so it must always be as long
    // as the vertex list.
    e->bulges.assign(e->vertices.size(), 0);
    return Add(e);
}

std::shared_ptr<CadPolyline2d> MemoryBlock::AddPolyline(const std::vector<double>& xyz) {
    if (xyz.size() < 6 || xyz.size() % 3 != 0)
        throw CadError("a polyline needs x, y, z triples of two vertices or more");
    auto e = std::make_shared<MemPolyline2d>();
    for (std::size_t i = 0; i < xyz.size(); i += 3) e->vertices.push_back({xyz[i], xyz[i + 1], 0});
    // A 2-D polyline has one elevation, taken from the first vertex. For (0, 0, 5) and (10, 0, 7)
    // it is 5 and the 7 is dropped.
    e->elevation = xyz[2];
    e->bulges.assign(e->vertices.size(), 0);
    return Add(e);
}

std::shared_ptr<CadPolyline3d> MemoryBlock::Add3DPoly(const std::vector<double>& xyz) {
    if (xyz.size() < 6 || xyz.size() % 3 != 0)
        throw CadError("a polyline needs x, y, z triples of two vertices or more");
    auto e = std::make_shared<MemPolyline3d>();
    // Here each vertex keeps its own z, unlike in AddPolyline.
    for (std::size_t i = 0; i < xyz.size(); i += 3) e->vertices.push_back({xyz[i], xyz[i + 1], xyz[i + 2]});
    return Add(e);
}

std::shared_ptr<CadText> MemoryBlock::AddText(const std::string& text, const CadPoint& point, double height) {
    if (!(height > 0)) throw CadError("text height must be positive");
    auto e = std::make_shared<MemText>();
    e->text = text;
    e->insertion = point;
    // Starts at the insertion point so that changing the alignment later does not throw the text
    // to the origin.
    e->alignment = point;
    e->height = height;
    return Add(e);
}

namespace {

// True when block (by name) refers, directly or through other blocks, to the target block.
bool RefersTo(const MemoryDocument& document, const std::string& block, const std::string& target,
              int depth) {
    // The name test comes first, so a block inserted directly into itself is caught at depth 0.
    // Putting A into B while A already holds a reference to B is caught one level down.
    if (SameName(block, target)) return true;
    if (depth > 64) return true;  // deeper nesting than any drawing uses: treat as a cycle
    auto definition = document.FindBlock(block);
    if (!definition) return false;
    for (const auto& e : definition->entities) {
        if (auto ref = std::dynamic_pointer_cast<MemBlockReference>(e)) {
            if (RefersTo(document, ref->name, target, depth + 1)) return true;
        }
    }
    return false;
}

}  // namespace

std::shared_ptr<CadBlockReference> MemoryBlock::InsertBlock(const CadPoint& point,
                                                            const std::string& blockName, double xScale,
                                                            double yScale, double zScale, double rotation) {
    auto document = Document();
    auto definition = document->FindBlock(blockName);
    // Model space and paper space are blocks as well, but they cannot be inserted. That also means
    // no chain of references can lead back to them.
    if (!definition || definition->modelSpace || definition->paperSpace) {
        throw CadError("no block definition named " + blockName);
    }
    // A zero factor would flatten the placement, and PlaceExtrusion could then divide by a zero
    // length.
    if (xScale == 0 || yScale == 0 || zScale == 0) throw CadError("scale factors must not be 0");
    // Runs before the reference exists, because PlanPaths would recurse without end through a
    // cycle. The two spaces skip it, as nothing can refer to them.
    if (!modelSpace && !paperSpace && RefersTo(*document, definition->name, name, 0)) {
        throw CadError("a block cannot refer to itself");
    }
    auto e = std::make_shared<MemBlockReference>();
    // Stores the definition's spelling of the name, not the caller's.
    e->name = definition->name;
    e->insertion = point;
    e->scales = {xScale, yScale, zScale};
    e->rotation = Fold(rotation);
    return Add(e);
}

void MemoryBlock::Delete() {
    auto document = Document();
    if (modelSpace || paperSpace) throw CadError("model space and paper space cannot be deleted");
    // The search covers the lists of all blocks, so a reference nested in an unused definition
    // also prevents the deletion.
    for (const auto& block : document->Blocks()) {
        for (const auto& e : block->entities) {
            auto ref = std::dynamic_pointer_cast<MemBlockReference>(e);
            if (ref && SameName(ref->name, name)) throw CadError("the block " + name + " is referenced");
        }
    }
    document->RemoveBlockDefinition(shared_from_this());
}

// ---- layers and linetypes ----

void MemoryLayer::SetColor(int value) {
    if (value < 1 || value > 255) throw CadError("layer colour out of range");
    auto document = doc.lock();
    if (!document) throw CadError("the drawing of the layer is closed");
    // Setting the same colour again leaves no undo step behind.
    if (value == color) return;
    auto self = shared_from_this();
    // The old colour is copied into the closure now, before the assignment below replaces it.
    document->RecordUndo([self, old = color] { self->color = old; });
    color = value;
}

void MemoryLayer::SetLinetype(const std::string& value) {
    auto document = doc.lock();
    if (!document) throw CadError("the drawing of the layer is closed");
    auto found = document->FindLinetype(value);
    // These two names defer to the layer or the block, which a layer cannot do for itself, so they
    // are refused even when the table has them.
    if (!found || SameName(value, "ByLayer") || SameName(value, "ByBlock")) {
        throw CadError("linetype not loaded: " + value);
    }
    auto self = shared_from_this();
    document->RecordUndo([self, old = linetype] { self->linetype = old; });
    linetype = found->name;
}

bool LookUpLinetype(const std::string& name, const std::string& file, MemoryLinetype& out) {
    // The metric linetype file's definitions (millimetre dashes, DXF sign convention).
    struct Definition {
        const char* name;
        const char* description;
        // Positive lengths are dashes, negative ones gaps and 0 a dot: DASHDOT is a 12.7 dash, a
        // 6.35 gap, a dot and another gap.
        std::vector<double> pattern;
    };
    static const std::vector<Definition> kIsoLinetypes = {
        {"DASHED", "Dashed __ __ __ __ __ __ __ __ __ __ __ __ __ _", {12.7, -6.35}},
        {"DASHED2", "Dashed (.5x) _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _", {6.35, -3.175}},
        {"DASHEDX2", "Dashed (2x) ____  ____  ____  ____  ____  ___", {25.4, -12.7}},
        {"HIDDEN", "Hidden __ __ __ __ __ __ __ __ __ __ __ __ __ __", {6.35, -3.175}},
        {"HIDDEN2", "Hidden (.5x) _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _", {3.175, -1.5875}},
        {"HIDDENX2", "Hidden (2x) ____ ____ ____ ____ ____ ____ ____", {12.7, -6.35}},
        {"CENTER", "Center ____ _ ____ _ ____ _ ____ _ ____ _ ____", {31.75, -6.35, 6.35, -6.35}},
        {"CENTER2", "Center (.5x) ___ _ ___ _ ___ _ ___ _ ___ _ ___", {19.05, -3.175, 3.175, -3.175}},
        {"PHANTOM",
         "Phantom ______  __  __  ______  __  __  ______",
         {31.75, -6.35, 6.35, -6.35, 6.35, -6.35}},
        {"DOT", "Dot . . . . . . . . . . . . . . . . . . . . . . . .", {0, -6.35}},
        {"DASHDOT", "Dash dot __ . __ . __ . __ . __ . __ . __ . __", {12.7, -6.35, 0, -6.35}},
    };
    // The comparison is with the bare file name, so a name with a folder in front is not
    // recognised. When nothing matches, out stays untouched.
    std::string f = UpperAscii(file);
    if (f != "ISO.LIN" && f != "ACADISO.LIN") return false;
    for (const auto& d : kIsoLinetypes) {
        if (SameName(name, d.name)) {
            out.name = d.name;
            out.description = d.description;
            out.pattern = d.pattern;
            return true;
        }
    }
    return false;
}

// ---- selection ----

bool PassesFilter(const CadEntity& entity, const CadSelectionFilter& filter) {
    // Items combine with "and", the comma-separated parts within one item with "or". An empty
    // filter lets each entity through.
    for (const auto& item : filter) {
        std::string wanted;
        if (item.groupCode == 0) {
            wanted = DxfEntityName(entity.Kind());
        } else if (item.groupCode == 8) {
            wanted = UpperAscii(entity.GetLayer());
        } else {
            throw CadError("selection filters of group code " + std::to_string(item.groupCode) +
                           " are not supported");
        }
        bool any = false;
        std::size_t pos = 0;
        while (pos <= item.value.size()) {
            std::size_t comma = item.value.find(',', pos);
            if (comma == std::string::npos) comma = item.value.size();
            std::string part = item.value.substr(pos, comma - pos);
            // For a part made of blanks the search finds nothing, and erasing up to npos empties
            // it. In "LINE, ARC" the second part loses its leading blank and matches an arc.
            part.erase(0, part.find_first_not_of(' '));
            part.erase(part.find_last_not_of(' ') + 1);
            // The star counts only when it is the whole part; "WALL*" is compared letter by letter
            // and is no pattern.
            if (part == "*" || UpperAscii(part) == wanted) any = true;
            pos = comma + 1;
        }
        if (!any) return false;
    }
    return true;
}

bool InsideBox(const std::vector<std::vector<CadPoint>>& paths, double x0, double y0, double x1, double y1) {
    bool anyPoint = false;
    for (const auto& path : paths) {
        for (const CadPoint& p : path) {
            // Points on the border count as inside. The corners must come in ascending order,
            // which Select takes care of.
            if (p.x < x0 || p.x > x1 || p.y < y0 || p.y > y1) return false;
            anyPoint = true;
        }
    }
    // An entity without points is not inside, although no point of it lies outside.
    return anyPoint;
}

bool TouchesBox(const std::vector<std::vector<CadPoint>>& paths, double x0, double y0, double x1, double y1) {
    // The first corner is repeated so that corner k and k + 1 form each of the four sides.
    const CadPoint corners[5] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}, {x0, y0, 0}};
    for (const auto& path : paths) {
        for (std::size_t i = 0; i < path.size(); ++i) {
            const CadPoint& p = path[i];
            if (p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1) return true;
            if (i == 0) continue;
            for (int k = 0; k < 4; ++k) {
                // Needed for a segment that passes through without a vertex inside, such as
                // (-1,1)-(5,1) across a box from (0,0) to (4,2). Only the outline counts: a circle
                // drawn wholly around the box does not touch it.
                if (SegmentsMeet(path[i - 1], p, corners[k], corners[k + 1])) return true;
            }
        }
    }
    return false;
}

void MemorySelectionSet::CheckLive() const {
    if (deleted) throw CadError("the selection set " + name + " has been deleted");
}

int MemorySelectionSet::Count() const {
    CheckLive();
    return static_cast<int>(items.size());
}

std::shared_ptr<CadEntity> MemorySelectionSet::Item(int index) const {
    CheckLive();
    if (index < 0 || index >= static_cast<int>(items.size())) throw CadError("selection index out of range");
    return items[index];
}

void MemorySelectionSet::Clear() {
    CheckLive();
    items.clear();
}

void MemorySelectionSet::Add(const std::shared_ptr<CadEntity>& entity) {
    // Compares pointers, so selecting the same entity twice keeps one entry at its first position.
    // Callers have already checked that the set is live.
    if (std::find(items.begin(), items.end(), entity) == items.end()) items.push_back(entity);
}

void MemorySelectionSet::Select(int mode, const CadPoint& corner1, const CadPoint& corner2,
                                const CadSelectionFilter& filter) {
    CheckLive();
    auto document = doc.lock();
    if (!document) throw CadError("the drawing of the selection set is closed");
    // The last entity is taken without a look at the corners, and the filter still applies. Like
    // the other modes, this adds to the set and does not clear it.
    if (mode == kSelectLast) {
        auto last = document->LastEntity();
        if (last && PassesFilter(*last, filter)) Add(last);
        return;
    }
    if (mode != kSelectWindow && mode != kSelectCrossing && mode != kSelectAll) {
        throw CadError("selection mode " + std::to_string(mode) + " is not supported");
    }
    // The corners may come in either order; (5,1) and (2,7) give x from 2 to 5 and y from 1 to 7.
    // Their z is ignored.
    double x0 = std::min(corner1.x, corner2.x), x1 = std::max(corner1.x, corner2.x);
    double y0 = std::min(corner1.y, corner2.y), y1 = std::max(corner1.y, corner2.y);
    for (const auto& entity : document->ModelSpace()->entities) {
        // Filtering first saves flattening the entities that would be dropped anyway.
        if (!PassesFilter(*entity, filter)) continue;
        bool take = mode == kSelectAll;
        if (!take) {
            auto paths = Core(*entity).PlanPaths();
            take =
                mode == kSelectWindow ? InsideBox(paths, x0, y0, x1, y1) : TouchesBox(paths, x0, y0, x1, y1);
        }
        if (take) Add(entity);
    }
}

void MemorySelectionSet::SelectOnScreen(const CadSelectionFilter& filter) {
    CheckLive();
    auto document = doc.lock();
    if (!document) throw CadError("the drawing of the selection set is closed");
    ScriptedInput input = document->NextInput();
    // Enter and cancel both end the prompt quietly and leave the set as it is; other input that is
    // not a selection is an error.
    if (input.kind == ScriptedInput::Kind::kEnter || input.kind == ScriptedInput::Kind::kCancel) return;
    if (input.kind != ScriptedInput::Kind::kSelection) {
        throw CadError("scripted input: a selection was expected");
    }
    for (const auto& entity : document->ScriptedSelection(input, filter)) Add(entity);
}

void MemorySelectionSet::Delete() {
    CheckLive();
    auto document = doc.lock();
    // A closed drawing is no obstacle here, unlike in Select: there is simply no list left to
    // leave.
    if (document) {
        auto& sets = document->SelectionSets();
        sets.erase(std::remove_if(sets.begin(), sets.end(), [&](const auto& s) { return s.get() == this; }),
                   sets.end());
    }
    deleted = true;
    items.clear();
}

// The template bodies stand in this source file, so other files can link to them only through
// these instantiations. A new entity interface needs its own line here.
template class MemEntity<CadLine>;
template class MemEntity<CadCircle>;
template class MemEntity<CadArc>;
template class MemEntity<CadEllipse>;
template class MemEntity<CadLwPolyline>;
template class MemEntity<CadPolyline2d>;
template class MemEntity<CadPolyline3d>;
template class MemEntity<CadText>;
template class MemEntity<CadBlockReference>;
// The shared middle classes define members of their own here and need instantiating for each
// interface as well.
template class MemCircleLike<CadCircle>;
template class MemCircleLike<CadArc>;
template class MemPlanarPolyline<CadLwPolyline>;
template class MemPlanarPolyline<CadPolyline2d>;

}  // namespace umbrant
