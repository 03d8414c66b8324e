// The objects of the built-in drawing: entities of every kind, blocks, layers, linetypes and
// selection sets, with the geometry the host needs (placement, plan outline, area).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cad/cad_host.h"
#include "dxf/text_encoding.h"
#include "geometry/acad_point.h"

namespace umbrant {

// Models a drawing in memory behind the host's CAD interfaces. A concrete entity joins two bases,
// the host interface for its kind and a common core that holds the properties, and Self() and
// Core() cross between the two. Blocks own entities through shared pointers, while entities point
// back to their block and document through weak ones, so no ownership cycle forms. Simple setters
// go through Assign, which checks that the entity is live, records an undo step and only then
// writes. Geometry follows a block placement through Clone and Place, and PlanPaths reduces each
// shape to outlines that the box tests of a selection can use.
class MemoryDocument;
class MemoryBlock;

// Symbol names are equal when they differ only in the case of ASCII letters (UpperAscii).
bool SameName(const std::string& a, const std::string& b);

// The placement of a block reference: p -> insertion + M * (p - base), M = rotation about Z times
// the scale factors.
struct Placement {
    // The scales and rotation below are separate fields from this matrix. Changing one of them
    // alone leaves m as it was, so a placement with new factors has to be built as a whole.
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    CadPoint base;
    CadPoint insertion;
    CadPoint scales{1, 1, 1};
    double rotation = 0;

    // The base point is the one input that comes from the block definition; the other three are
    // what a block reference stores.
    static Placement Of(const CadPoint& base, const CadPoint& insertion, const CadPoint& scales,
                        double rotation);
    // With base (1,0,0), insertion (10,5,0), scales (2,2,2) and rotation pi/2, the point (2,0,0)
    // becomes (1,0,0) relative to the base, (2,0,0) after scaling, (0,2,0) after rotation and
    // (10,7,0) at the end. Scaling comes before rotation; with unequal factors the other order
    // would give another shape.
    CadPoint Apply(const CadPoint& p) const;
    // Uses M without base or insertion, because a direction has no position. In the example for
    // Apply, the vector (1,0,0) gives (0,2,0).
    CadPoint ApplyVector(const CadPoint& v) const;
    // Rotation contributes 1, so this equals the product of the three scale factors. A negative
    // value means a mirrored placement: scales (1,-1,1) give -1. Mirroring in plan turns
    // counter-clockwise into clockwise, which matters for arc directions and the signs of bulges.
    double Determinant() const;
    // True when M keeps shapes in planes of this normal: equal scales in that plane.
    bool Conformal(const CadPoint& normal) const;
    // The factor lengths change by in the plane of the normal (valid when Conformal).
    double PlaneScale(const CadPoint& normal) const;
};

// Axes of the object coordinate system of a normal (the DXF arbitrary-axis algorithm).
void OcsAxes(const CadPoint& normal, CadPoint& ax, CadPoint& ay, CadPoint& az);
// For the normal (0,0,1) the axes are the world axes and the point is unchanged. For (0,0,-1) they
// are (-1,0,0), (0,1,0) and (0,0,-1), so (3,2,5) becomes (-3,2,-5): x and z change sign, y does
// not.
CadPoint OcsToWorld(const CadPoint& p, const CadPoint& normal);
// Inverse of OcsToWorld, provided the same normal is passed: with (0,0,-1), the point (-3,2,-5)
// goes back to (3,2,5).
CadPoint WorldToOcs(const CadPoint& p, const CadPoint& normal);

// Signed area enclosed by a ring of plan vertices with bulges (positive counter-clockwise); the
// segment after the last vertex runs back to the first.
double BulgeRingArea(const std::vector<CadPoint>& vertices, const std::vector<double>& bulges);

// What every memory entity keeps besides its geometry.
class MemEntityCore : public std::enable_shared_from_this<MemEntityCore> {
  public:
    virtual ~MemEntityCore() = default;
    // The core does not derive from CadEntity, so it cannot convert itself. Only the derived class
    // knows both bases, hence the virtual call.
    virtual CadEntity& Self() = 0;
    virtual const CadEntity& Self() const = 0;
    // Uses the aliasing constructor: the result points at the CadEntity base but shares the
    // reference count of the core. A new shared_ptr made from &Self() alone would start a second
    // count and delete the object twice. The entity must already be held by a shared_ptr,
    // otherwise shared_from_this has nothing to share.
    std::shared_ptr<CadEntity> SelfPtr() { return std::shared_ptr<CadEntity>(shared_from_this(), &Self()); }
    // A detached copy with the same properties and no id.
    virtual std::shared_ptr<MemEntityCore> Clone() const = 0;
    // Moves the geometry by a block placement; CadError when the shape cannot follow it.
    virtual void Place(const Placement& placement) = 0;
    // Plan paths (world x, y) that stand for the entity in window and crossing selections.
    virtual std::vector<std::vector<CadPoint>> PlanPaths() const = 0;

    // Assign goes straight on to write after this call, so a refusal has to leave by exception.
    void CheckLive() const;
    std::shared_ptr<MemoryDocument> Document() const;
    // The closure may run long after the call, so it must own whatever it writes to, as the one in
    // Assign does by holding a shared pointer to the entity.
    void Record(std::function<void()> undo) const;
    template <class T>
    void Assign(T& field, const T& value) {
        // The live check comes before the comparison, so an erased entity is refused even when the
        // new value equals the old one.
        CheckLive();
        // An equal value leaves no undo step. With thickness 0, assigning 2.5 records one step
        // that restores 0; assigning 2.5 again records nothing.
        if (field == value) return;
        // The field has to be a member of this same entity: the raw pointer to it stays valid only
        // because the closure also holds self. The undo step thus keeps the entity in memory even
        // after its block has let go of it.
        auto self = shared_from_this();
        T* target = &field;
        // The old value is copied into the closure before the write below; recording afterwards
        // would capture the new value and undo nothing. If Record throws, the field is still
        // unchanged. The closure writes the field directly, so running it does not pass through
        // Assign and record a further step.
        Record([self, target, old = field] { *target = old; });
        field = value;
    }

    // Weak, because the document side holds the blocks and the entities' undo steps; a strong
    // pointer here could keep the whole drawing alive through its own contents.
    std::weak_ptr<MemoryDocument> doc;
    std::weak_ptr<MemoryBlock> owner;
    std::int64_t id = 0;
    std::string handle;
    std::string layer = "0";
    std::string linetype = "ByLayer";
    int color = kCadColorByLayer;
    bool highlighted = false;
    // An entity can outlive its removal, since selection sets, undo steps and callers may still
    // hold it. This flag, not the lifetime of the object, tells whether it is still part of the
    // drawing.
    bool erased = false;
};

// Core of an entity of kind interface Iface.
template <class Iface>
class MemEntity : public Iface, public MemEntityCore {
  public:
    // The conversion goes through Iface, the only one of the two bases that leads to CadEntity.
    CadEntity& Self() override { return *this; }
    const CadEntity& Self() const override { return *this; }
    // The getters from here on read fields without a live check, so they still answer for an
    // erased entity.
    std::int64_t GetObjectId() const override { return id; }
    std::string GetHandle() const override { return handle; }
    std::string GetLayer() const override { return layer; }
    void SetLayer(const std::string& name) override;
    std::string GetLinetype() const override { return linetype; }
    void SetLinetype(const std::string& name) override;
    int GetColor() const override { return color; }
    void SetColor(int value) override;
    // Highlighting goes through Assign like any property, so it needs a live entity and takes part
    // in undo.
    void Highlight(bool on) override { Assign(highlighted, on); }
    bool IsHighlighted() const override { return highlighted; }
    // Nothing is redrawn here; the call only insists that the entity is live.
    void Update() override { CheckLive(); }
    void Delete() override;
};

class MemLine final : public MemEntity<CadLine> {
  public:
    CadEntityKind Kind() const override { return CadEntityKind::kLine; }
    std::string GetObjectName() const override { return "AcDbLine"; }
    CadPoint GetStartPoint() const override { return start; }
    CadPoint GetEndPoint() const override { return end; }
    CadPoint GetNormal() const override { return normal; }
    void SetNormal(const CadPoint& n) override;
    double GetThickness() const override { return thickness; }
    void SetThickness(double t) override { Assign(thickness, t); }
    // The copy constructor of enable_shared_from_this does not carry over its link to the source's
    // reference count. The clone therefore gets its own count from make_shared, and later undo
    // steps on it hold the clone, not the source. The same holds for the other Clone methods.
    std::shared_ptr<MemEntityCore> Clone() const override { return std::make_shared<MemLine>(*this); }
    void Place(const Placement& placement) override;
    std::vector<std::vector<CadPoint>> PlanPaths() const override;

    CadPoint start, end, normal{0, 0, 1};
    double thickness = 0;
};

// Shares the state and accessors of circles and arcs, but leaves Clone, Place and PlanPaths to the
// final classes. The base depends on a template parameter, so inherited members must be reached
// through this->, as with Assign; a bare name would not be looked up there.
template <class Iface>
class MemCircleLike : public MemEntity<Iface> {
  public:
    CadPoint GetCenter() const override { return center; }
    double GetRadius() const override { return radius; }
    CadPoint GetNormal() const override { return normal; }
    void SetNormal(const CadPoint& n) override;
    double GetThickness() const override { return thickness; }
    void SetThickness(double t) override { this->Assign(thickness, t); }

    CadPoint center, normal{0, 0, 1};
    double radius = 0;
    double thickness = 0;
};

class MemCircle final : public MemCircleLike<CadCircle> {
  public:
    CadEntityKind Kind() const override { return CadEntityKind::kCircle; }
    std::string GetObjectName() const override { return "AcDbCircle"; }
    std::shared_ptr<MemEntityCore> Clone() const override { return std::make_shared<MemCircle>(*this); }
    void Place(const Placement& placement) override;
    std::vector<std::vector<CadPoint>> PlanPaths() const override;
};

class MemArc final : public MemCircleLike<CadArc> {
  public:
    CadEntityKind Kind() const override { return CadEntityKind::kArc; }
    std::string GetObjectName() const override { return "AcDbArc"; }
    double GetStartAngle() const override { return startAngle; }
    double GetEndAngle() const override { return endAngle; }
    std::shared_ptr<MemEntityCore> Clone() const override { return std::make_shared<MemArc>(*this); }
    void Place(const Placement& placement) override;
    std::vector<std::vector<CadPoint>> PlanPaths() const override;

    // With both values below 2*pi, an arc that crosses the zero direction has its end below its
    // start. From 6.0 to 0.5 the counter-clockwise sweep is 0.5 - 6.0 + 2*pi, about 0.78, so a
    // plain difference needs a full turn added when it is negative.
    double startAngle = 0, endAngle = 0;  // radians in [0, 2*pi)
};

class MemEllipse final : public MemEntity<CadEllipse> {
  public:
    CadEntityKind Kind() const override { return CadEntityKind::kEllipse; }
    std::string GetObjectName() const override { return "AcDbEllipse"; }
    CadPoint GetCenter() const override { return center; }
    CadPoint GetMajorAxis() const override { return major; }
    double GetRadiusRatio() const override { return ratio; }
    // Angles are derived, since the fields hold parameters. The two agree at quarter turns but
    // otherwise differ unless the ratio is 1: with ratio 0.5, parameter pi/4 (45 degrees) lies at
    // an angle of atan(0.5), about 26.6 degrees.
    double GetStartAngle() const override;
    double GetEndAngle() const override;
    void SetStartAngle(double angle) override;
    void SetEndAngle(double angle) override;
    double GetStartParameter() const override { return startParam; }
    double GetEndParameter() const override { return endParam; }
    CadPoint GetNormal() const override { return normal; }
    std::shared_ptr<MemEntityCore> Clone() const override { return std::make_shared<MemEllipse>(*this); }
    void Place(const Placement& placement) override;
    std::vector<std::vector<CadPoint>> PlanPaths() const override;
    // Takes an ellipse parameter, not an angle; passing the result of GetStartAngle would give a
    // different point on any ellipse that is not a circle, except at quarter turns.
    CadPoint PointAt(double parameter) const;

    CadPoint center, major{1, 0, 0}, normal{0, 0, 1};
    double ratio = 1;
    // A plain end minus start gives 0 for a full ellipse, so code that walks the curve must treat
    // equality as a whole turn.
    double startParam = 0, endParam = 0;  // radians; equal ends make a full ellipse
};

template <class Iface>
class MemPlanarPolyline : public MemEntity<Iface> {
  public:
    CadPoint GetCoordinate(int index) const override;
    double GetBulge(int index) const override;
    void SetBulge(int index, double bulge) override;
    bool GetClosed() const override { return closed; }
    // Closing adds no vertex. The segment from the last vertex back to the first is implied, and
    // the last bulge shapes it.
    void SetClosed(bool value) override { this->Assign(closed, value); }
    double GetElevation() const override { return elevation; }
    void SetElevation(double value) override { this->Assign(elevation, value); }
    double GetThickness() const override { return thickness; }
    void SetThickness(double value) override { this->Assign(thickness, value); }
    CadPoint GetNormal() const override { return normal; }
    void SetNormal(const CadPoint& n) override;
    void Place(const Placement& placement) override;
    std::vector<std::vector<CadPoint>> PlanPaths() const override;

    std::vector<CadPoint> vertices;  // object coordinates x, y (z unused)
    // Matched to vertices by index: entry i shapes the segment that leaves vertex i, so inserting
    // or removing a vertex must do the same here. A bulge is the tangent of a quarter of the arc's
    // included angle, 0 for a straight segment. Vertices (0,0) and (2,0) with bulges 1 and 1 are
    // two half circles, enclosing a circle of radius 1 and area pi.
    std::vector<double> bulges;
    bool closed = false;
    // The single height of all vertices along the normal, in object coordinates; it equals world z
    // only when the normal is (0,0,1).
    double elevation = 0;
    double thickness = 0;
    CadPoint normal{0, 0, 1};
};

class MemLwPolyline final : public MemPlanarPolyline<CadLwPolyline> {
  public:
    CadEntityKind Kind() const override { return CadEntityKind::kLwPolyline; }
    std::string GetObjectName() const override { return "AcDbPolyline"; }
    std::vector<double> GetCoordinates() const override;
    double GetArea() const override;
    std::shared_ptr<MemEntityCore> Clone() const override { return std::make_shared<MemLwPolyline>(*this); }
};

class MemPolyline2d final : public MemPlanarPolyline<CadPolyline2d> {
  public:
    CadEntityKind Kind() const override { return CadEntityKind::kPolyline2d; }
    std::string GetObjectName() const override { return "AcDb2dPolyline"; }
    std::vector<double> GetCoordinates() const override;
    std::shared_ptr<MemEntityCore> Clone() const override { return std::make_shared<MemPolyline2d>(*this); }
};

// Does not share the planar base: each vertex carries its own z, and there are no bulges,
// elevation, thickness or normal to keep in step.
class MemPolyline3d final : public MemEntity<CadPolyline3d> {
  public:
    CadEntityKind Kind() const override { return CadEntityKind::kPolyline3d; }
    std::string GetObjectName() const override { return "AcDb3dPolyline"; }
    std::vector<double> GetCoordinates() const override;
    CadPoint GetCoordinate(int index) const override;
    bool GetClosed() const override { return closed; }
    void SetClosed(bool value) override { Assign(closed, value); }
    std::shared_ptr<MemEntityCore> Clone() const override { return std::make_shared<MemPolyline3d>(*this); }
    void Place(const Placement& placement) override;
    std::vector<std::vector<CadPoint>> PlanPaths() const override;

    std::vector<CadPoint> vertices;
    bool closed = false;
};

class MemText final : public MemEntity<CadText> {
  public:
    CadEntityKind Kind() const override { return CadEntityKind::kText; }
    std::string GetObjectName() const override { return "AcDbText"; }
    std::string GetTextString() const override { return text; }
    CadPoint GetInsertionPoint() const override { return insertion; }
    double GetHeight() const override { return height; }
    double GetScaleFactor() const override { return widthFactor; }
    void SetScaleFactor(double factor) override;
    int GetHorizontalAlignment() const override { return hAlign; }
    void SetHorizontalAlignment(int alignment) override;
    int GetVerticalAlignment() const override { return vAlign; }
    void SetVerticalAlignment(int alignment) override;
    CadPoint GetTextAlignmentPoint() const override { return alignment; }
    // Changes this point alone; the insertion point is separate state and keeps its value.
    void SetTextAlignmentPoint(const CadPoint& point) override { Assign(alignment, point); }
    double GetRotation() const override { return rotation; }
    void SetRotation(double value) override { Assign(rotation, value); }
    std::shared_ptr<MemEntityCore> Clone() const override { return std::make_shared<MemText>(*this); }
    void Place(const Placement& placement) override;
    std::vector<std::vector<CadPoint>> PlanPaths() const override;

    // The size of this string counts bytes, not characters: an accented letter such as é takes
    // two.
    std::string text;  // UTF-8
    CadPoint insertion, alignment;
    double height = 1;
    double widthFactor = 1;
    double rotation = 0;
    int hAlign = 0, vAlign = 0;
    std::string style = "Standard";
};

class MemBlockReference final : public MemEntity<CadBlockReference> {
  public:
    CadEntityKind Kind() const override { return CadEntityKind::kBlockReference; }
    std::string GetObjectName() const override { return "AcDbBlockReference"; }
    CadPoint GetInsertionPoint() const override { return insertion; }
    std::string GetName() const override { return name; }
    CadPoint GetScaleFactors() const override { return scales; }
    double GetRotation() const override { return rotation; }
    std::vector<std::shared_ptr<CadEntity>> Explode() override;
    std::shared_ptr<MemEntityCore> Clone() const override {
        return std::make_shared<MemBlockReference>(*this);
    }
    void Place(const Placement& placement) override;
    std::vector<std::vector<CadPoint>> PlanPaths() const override;

    // The block is held by name, not by pointer, so its contents are not reachable from this
    // object without a lookup.
    std::string name;
    CadPoint insertion, scales{1, 1, 1};
    double rotation = 0;
};

// Goes the opposite way to Self(), from the host interface to the core. It suits only entities
// built on MemEntity, as another implementation of CadEntity has no core to return.
MemEntityCore& Core(CadEntity& entity);
const MemEntityCore& Core(const CadEntity& entity);

// DXF entity name of a kind: LINE, CIRCLE, ARC, ELLIPSE, LWPOLYLINE, POLYLINE, TEXT, INSERT.
const char* DxfEntityName(CadEntityKind kind);

class MemoryBlock final : public CadBlock, public std::enable_shared_from_this<MemoryBlock> {
  public:
    std::string GetName() const override { return name; }
    CadPoint GetOrigin() const override { return origin; }
    bool IsModelSpace() const override { return modelSpace; }
    int Count() const override { return static_cast<int>(entities.size()); }
    std::shared_ptr<CadEntity> Item(int index) const override;
    std::shared_ptr<CadLine> AddLine(const CadPoint& start, const CadPoint& end) override;
    std::shared_ptr<CadCircle> AddCircle(const CadPoint& center, double radius) override;
    std::shared_ptr<CadArc> AddArc(const CadPoint& center, double radius, double startAngle,
                                   double endAngle) override;
    std::shared_ptr<CadEllipse> AddEllipse(const CadPoint& center, const CadPoint& majorAxis,
                                           double radiusRatio) override;
    // The flat list holds two numbers per vertex, while AddPolyline and Add3DPoly take three: six
    // numbers make three vertices here but two there.
    std::shared_ptr<CadLwPolyline> AddLightWeightPolyline(const std::vector<double>& xy) override;
    std::shared_ptr<CadPolyline2d> AddPolyline(const std::vector<double>& xyz) override;
    std::shared_ptr<CadPolyline3d> Add3DPoly(const std::vector<double>& xyz) override;
    std::shared_ptr<CadText> AddText(const std::string& text, const CadPoint& point, double height) override;
    std::shared_ptr<CadBlockReference> InsertBlock(const CadPoint& point, const std::string& name,
                                                   double xScale, double yScale, double zScale,
                                                   double rotation) override;
    void Delete() override;

    // Adds an entity made elsewhere (explode, loading); currentProperties gives it the current
    // layer, colour and linetype.
    void Append(const std::shared_ptr<MemEntityCore>& entity, bool currentProperties);
    // Removes a live entity (undoable).
    void Remove(MemEntityCore& entity);
    std::shared_ptr<MemoryDocument> Document() const;

    std::weak_ptr<MemoryDocument> doc;
    std::string name;
    CadPoint origin;
    bool modelSpace = false;
    bool paperSpace = false;
    bool erased = false;
    // The list owns the entities. Count reports its size without looking at the erased flags, so
    // an entity that should no longer be counted has to leave the list.
    std::vector<std::shared_ptr<CadEntity>> entities;

  private:
    template <class T>
    std::shared_ptr<T> Add(std::shared_ptr<T> entity) {
        // The entity converts to its core here, so T must derive from both bases. Passing true
        // gives new entities the current properties; loaded ones, which bring their own, call
        // Append directly with false.
        Append(entity, true);
        return entity;
    }
};

// Layers are not built on MemEntityCore, so their setters cannot use its Assign and must handle
// any undo step themselves.
class MemoryLayer final : public CadLayer, public std::enable_shared_from_this<MemoryLayer> {
  public:
    std::string GetName() const override { return name; }
    int GetColor() const override { return color; }
    void SetColor(int value) override;
    std::string GetLinetype() const override { return linetype; }
    void SetLinetype(const std::string& value) override;

    std::weak_ptr<MemoryDocument> doc;
    std::string name;
    int color = 7;
    std::string linetype = "Continuous";
};

// Has no setters and no link to a document; LookUpLinetype fills it through its out parameter. A
// pattern of 0.5 and -0.25 draws 0.5, skips 0.25 and repeats every 0.75, so the repeat length is
// the sum of the absolute values.
class MemoryLinetype final : public CadLinetype {
  public:
    std::string GetName() const override { return name; }
    std::string GetDescription() const override { return description; }

    std::string name;
    std::string description;
    // Dash lengths: positive drawn, negative gap, 0 a dot (DXF group 49).
    std::vector<double> pattern;
};

// The linetype definitions a linetype file holds; false when the file or the name is unknown.
bool LookUpLinetype(const std::string& name, const std::string& file, MemoryLinetype& out);

class MemorySelectionSet final : public CadSelectionSet {
  public:
    std::string GetName() const override { return name; }
    int Count() const override;
    std::shared_ptr<CadEntity> Item(int index) const override;
    void Clear() override;
    void Select(int mode, const CadPoint& corner1, const CadPoint& corner2,
                const CadSelectionFilter& filter) override;
    void SelectOnScreen(const CadSelectionFilter& filter) override;
    void Delete() override;

    void Add(const std::shared_ptr<CadEntity>& entity);
    void CheckLive() const;

    std::weak_ptr<MemoryDocument> doc;
    std::string name;
    // Callers may still hold the set after Delete, so its end is marked by a flag instead of by
    // the lifetime of the object.
    bool deleted = false;
    // Shared pointers keep selected entities in memory even after they are erased from the
    // drawing, so presence here does not prove that an entity is live.
    std::vector<std::shared_ptr<CadEntity>> items;
};

// True when the entity passes every condition of the filter; CadError for conditions of group
// codes other than 0 and 8.
bool PassesFilter(const CadEntity& entity, const CadSelectionFilter& filter);

// Plan-box tests of selection: all paths inside the box (window) or any part inside or crossing it.
bool InsideBox(const std::vector<std::vector<CadPoint>>& paths, double x0, double y0, double x1, double y1);
// Checking vertices alone is not enough. A line from (-1,1) to (3,1) crosses the box (0,0)-(2,2)
// with both ends outside, so it touches the box without being inside it.
bool TouchesBox(const std::vector<std::vector<CadPoint>>& paths, double x0, double y0, double x1, double y1);

}  // namespace umbrant
