// The entities of the built-in drawing: lines, circles, arcs, ellipses, polylines, texts and block
// references, with the properties, undo steps and placement every kind shares.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cad/cad_host.h"

namespace umbrant {

// Holds the state of the drawing's entities and the rules for changing it. An entity is one object
// with two sides: the CadEntity interface that callers see, and MemEntityCore with the links to
// document and block, the common properties and the undo logic. Property setters pass through
// Assign, which refuses deleted entities and records the old value; getters make no such check.
// Clone, Place and PlanPaths are implemented per kind, and a block reference relies on them to
// explode or outline its definition.
class MemoryBlock;
class MemoryDocument;
struct Placement;

// What every memory entity keeps besides its geometry.
class MemEntityCore : public std::enable_shared_from_this<MemEntityCore> {
  public:
    virtual ~MemEntityCore() = default;
    // Leads from the core back to the public interface, which the core itself does not derive
    // from.
    virtual CadEntity& Self() = 0;
    virtual const CadEntity& Self() const = 0;
    // Shares ownership with the core but points at its CadEntity side, so either pointer keeps the
    // one object alive. The entity must already be owned by a shared_ptr, else shared_from_this
    // throws.
    std::shared_ptr<CadEntity> SelfPtr() { return std::shared_ptr<CadEntity>(shared_from_this(), &Self()); }
    // A detached copy with the same properties and no id.
    virtual std::shared_ptr<MemEntityCore> Clone() const = 0;
    // Moves the geometry by a block placement; CadError when the shape cannot follow it.
    virtual void Place(const Placement& placement) = 0;
    // Plan paths (world x, y) that stand for the entity in window and crossing selections.
    virtual std::vector<std::vector<CadPoint>> PlanPaths() const = 0;

    void CheckLive() const;
    std::shared_ptr<MemoryDocument> Document() const;
    void Record(std::function<void()> undo) const;
    // The field must be a member of this entity, or an element inside one that will not move,
    // since the undo step writes back through its address.
    template <class T>
    void Assign(T& field, const T& value) {
        CheckLive();
        // Setting the value already held leaves no undo step behind.
        if (field == value) return;
        // An entity added in the undo group still open disappears when the group is undone:
        // what it was before is of no use.
        if (!BornInOpenUndoGroup()) {
            // The step owns a share of the entity, so the field it points at outlives even a
            // removal from the block.
            auto self = shared_from_this();
            T* target = &field;
            // The old value is copied when the step is made, so this has to precede the assignment
            // below: changing colour 3 to 1 leaves a step that writes 3.
            Record([self, target, old = field] { *target = old; });
        }
        field = value;
    }
    bool BornInOpenUndoGroup() const;

    // Weak, because the document's undo steps hold the entities; a shared pointer here would close
    // a circle of owners and keep them all from being freed.
    std::weak_ptr<MemoryDocument> doc;
    // Weak for a like reason: the block holds shared pointers to its entities.
    std::weak_ptr<MemoryBlock> owner;
    // Ids above DxfSource::lastLoadedId mark entities added after loading, which is how saving
    // tells them from the file's own.
    std::int64_t id = 0;
    std::uint64_t bornInGroup = 0;  // the undo group it was added in (0: none was open)
    std::string handle;
    std::string layer = "0";
    std::string linetype = "ByLayer";
    int color = kCadColorByLayer;
    bool highlighted = false;
    bool erased = false;
};

// Core of an entity of kind interface Iface.
template <class Iface>
class MemEntity : public Iface, public MemEntityCore {
  public:
    CadEntity& Self() override { return *this; }
    const CadEntity& Self() const override { return *this; }
    std::int64_t GetObjectId() const override { return id; }
    std::string GetHandle() const override { return handle; }
    std::string GetLayer() const override { return layer; }
    void SetLayer(const std::string& name) override;
    std::string GetLinetype() const override { return linetype; }
    void SetLinetype(const std::string& name) override;
    int GetColor() const override { return color; }
    void SetColor(int value) override;
    // Highlighting goes through Assign too, so it is refused on a deleted entity and can leave an
    // undo step.
    void Highlight(bool on) override { Assign(highlighted, on); }
    bool IsHighlighted() const override { return highlighted; }
    // Nothing is redrawn here; the call only reports a deleted entity.
    void Update() override { CheckLive(); }
    void Delete() override;
};

// The ends are world points; the normal serves only as the direction of the thickness.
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
    // The copy constructor takes over the fields, but enable_shared_from_this does not copy its
    // link to the owning pointer. The clone gets its own from make_shared, so its undo steps refer
    // to the clone and not to the original.
    std::shared_ptr<MemEntityCore> Clone() const override { return std::make_shared<MemLine>(*this); }
    void Place(const Placement& placement) override;
    std::vector<std::vector<CadPoint>> PlanPaths() const override;

    CadPoint start, end, normal{0, 0, 1};
    double thickness = 0;
};

// Common part of circles and arcs. The base class depends on the template parameter, so its
// members are reached through this->.
template <class Iface>
class MemCircleLike : public MemEntity<Iface> {
  public:
    CadPoint GetCenter() const override { return center; }
    double GetRadius() const override { return radius; }
    CadPoint GetNormal() const override { return normal; }
    void SetNormal(const CadPoint& n) override;
    double GetThickness() const override { return thickness; }
    void SetThickness(double t) override { this->Assign(thickness, t); }

    // The centre is a world point, whereas the planar polylines keep their vertices in object
    // coordinates.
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

    double startAngle = 0, endAngle = 0;  // radians in [0, 2*pi)
};

// Keeps its ends as parameters, which PointAt feeds straight into cosine and sine, and converts to
// and from true angles in the accessors. The two agree at multiples of pi/2, and everywhere when
// the ratio is 1.
class MemEllipse final : public MemEntity<CadEllipse> {
  public:
    CadEntityKind Kind() const override { return CadEntityKind::kEllipse; }
    std::string GetObjectName() const override { return "AcDbEllipse"; }
    CadPoint GetCenter() const override { return center; }
    CadPoint GetMajorAxis() const override { return major; }
    double GetRadiusRatio() const override { return ratio; }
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
    CadPoint PointAt(double parameter) const;

    // The major vector runs from the centre to the end of the major axis, so its length is half
    // that axis.
    CadPoint center, major{1, 0, 0}, normal{0, 0, 1};
    double ratio = 1;
    // SetEndAngle stores startParam + 2*pi for a full ellipse, so endParam can lie above 2*pi.
    double startParam = 0, endParam = 0;  // radians; equal ends make a full ellipse
};

// A flat outline whose vertices, elevation and bulges are all relative to the plane given by the
// normal, so changing the normal alone moves it in the world.
template <class Iface>
class MemPlanarPolyline : public MemEntity<Iface> {
  public:
    CadPoint GetCoordinate(int index) const override;
    double GetBulge(int index) const override;
    void SetBulge(int index, double bulge) override;
    bool GetClosed() const override { return closed; }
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
    // One per vertex: bulges[i] bends the segment from vertex i to the next, the last one the
    // closing segment. The value is the tangent of a quarter of the included angle: 0 is straight,
    // 1 a half circle, and a negative one runs clockwise.
    std::vector<double> bulges;
    bool closed = false;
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

// Vertices are world points with their own z, so there is no normal, elevation or bulge to keep in
// step when it is placed.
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

// Has no normal, unlike the other flat kinds: its rotation is measured in the world xy plane.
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
    void SetTextAlignmentPoint(const CadPoint& point) override { Assign(alignment, point); }
    double GetRotation() const override { return rotation; }
    void SetRotation(double value) override { Assign(rotation, value); }
    std::shared_ptr<MemEntityCore> Clone() const override { return std::make_shared<MemText>(*this); }
    void Place(const Placement& placement) override;
    std::vector<std::vector<CadPoint>> PlanPaths() const override;

    std::string text;  // UTF-8
    // The alignments decide which point anchors the text: insertion when both are 0 or hAlign is 3
    // or 5, alignment otherwise.
    CadPoint insertion, alignment;
    double height = 1;
    double widthFactor = 1;
    double rotation = 0;
    int hAlign = 0, vAlign = 0;
    std::string style = "Standard";
    // An MTEXT read from a drawing: its paragraphs hang on the insertion point by the attachment
    // point (1 to 9: top left, top centre, top right, middle left, ..., bottom right), `lineSpacing`
    // times 5/3 of the height apart. Alignments stay left and baseline, the width factor 1.
    bool multiline = false;
    int attachment = 1;
    // At a height of 3 and a spacing of 1 the distance is 1 * 5/3 * 3 = 5.
    double lineSpacing = 1;
};

// Holds no geometry of its own: Explode and PlanPaths look the definition up by name at each call,
// so they follow its current contents. Explode opens one level, and nested references stay
// references.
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

    std::string name;
    CadPoint insertion, scales{1, 1, 1};
    double rotation = 0;
};

// The memory core of an entity of this host; CadError for an entity of another host.
MemEntityCore& Core(CadEntity& entity);
const MemEntityCore& Core(const CadEntity& entity);

// DXF entity name of a kind: LINE, CIRCLE, ARC, ELLIPSE, LWPOLYLINE, POLYLINE, TEXT, INSERT.
const char* DxfEntityName(CadEntityKind kind);

}  // namespace umbrant
