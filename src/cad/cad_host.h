// The CAD host interface: the drawing operations every command uses, by object kind.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace umbrant {

// A point or a vector of the CAD host, in drawing units (millimetres).
struct CadPoint {
    double x = 0;
    double y = 0;
    double z = 0;

    friend bool operator==(const CadPoint&, const CadPoint&) = default;
};

// Why a host operation failed. kCancelled: the user pressed Esc (or the scripted input ran out);
// kNoInput: the user answered with Enter alone or picked nothing; kFailed: any other error.
enum class CadErrorCode { kFailed, kCancelled, kNoInput };

// The one exception type of every CAD host.
class CadError : public std::runtime_error {
  public:
    explicit CadError(const std::string& message, CadErrorCode code = CadErrorCode::kFailed)
        : std::runtime_error(message), code_(code) {}
    CadErrorCode Code() const { return code_; }
    // True for Esc and for Enter alone: the user did not give what was asked.
    bool Cancelled() const { return code_ != CadErrorCode::kFailed; }

  private:
    CadErrorCode code_;
};

// The value of a system variable.
using CadValue = std::variant<int, double, std::string, CadPoint>;

// Colour numbers with a meaning of their own.
inline constexpr int kCadColorByBlock = 0;
inline constexpr int kCadColorByLayer = 256;

// The entity kinds the program reads and writes.
enum class CadEntityKind {
    kLine,
    kCircle,
    kArc,
    kEllipse,
    kLwPolyline,
    kPolyline2d,
    kPolyline3d,
    kText,
    kBlockReference,
};

// Any entity of a block or of model space.
class CadEntity {
  public:
    virtual ~CadEntity() = default;
    virtual CadEntityKind Kind() const = 0;
    // "AcDbLine", "AcDbCircle", "AcDbArc", "AcDbEllipse", "AcDbPolyline", "AcDb2dPolyline",
    // "AcDb3dPolyline", "AcDbText" or "AcDbBlockReference".
    virtual std::string GetObjectName() const = 0;
    // Identifier of the entity for ObjectIdToObject; never reused within a drawing.
    virtual std::int64_t GetObjectId() const = 0;
    // Handle as upper-case hexadecimal text, as in DXF group 5.
    virtual std::string GetHandle() const = 0;
    virtual std::string GetLayer() const = 0;
    // The layer must exist.
    virtual void SetLayer(const std::string& layer) = 0;
    virtual std::string GetLinetype() const = 0;
    // The linetype must be loaded ("BYLAYER", "BYBLOCK" and "CONTINUOUS" always are).
    virtual void SetLinetype(const std::string& linetype) = 0;
    // Colour number 1..255, kCadColorByLayer or kCadColorByBlock.
    virtual int GetColor() const = 0;
    virtual void SetColor(int color) = 0;
    // Shows the entity highlighted (true) or normally (false).
    virtual void Highlight(bool on) = 0;
    virtual bool IsHighlighted() const = 0;
    // Redraws the entity on screen.
    virtual void Update() = 0;
    // Removes the entity from its block; later calls on it raise CadError.
    virtual void Delete() = 0;
};

class CadLine : public CadEntity {
  public:
    virtual CadPoint GetStartPoint() const = 0;
    virtual CadPoint GetEndPoint() const = 0;
    // Extrusion direction (unit vector).
    virtual CadPoint GetNormal() const = 0;
    virtual void SetNormal(const CadPoint& normal) = 0;
    virtual double GetThickness() const = 0;
    virtual void SetThickness(double thicknessMm) = 0;
};

class CadCircle : public CadEntity {
  public:
    // Centre in world coordinates.
    virtual CadPoint GetCenter() const = 0;
    virtual double GetRadius() const = 0;
    virtual CadPoint GetNormal() const = 0;
    virtual void SetNormal(const CadPoint& normal) = 0;
    virtual double GetThickness() const = 0;
    virtual void SetThickness(double thicknessMm) = 0;
};

// An arc runs counter-clockwise (about its normal) from the start to the end angle.
class CadArc : public CadCircle {
  public:
    // Radians, in the plane of the arc.
    virtual double GetStartAngle() const = 0;
    virtual double GetEndAngle() const = 0;
};

class CadEllipse : public CadEntity {
  public:
    virtual CadPoint GetCenter() const = 0;
    // The vector from the centre to the end of the major axis.
    virtual CadPoint GetMajorAxis() const = 0;
    // Minor axis length over major axis length, in (0, 1].
    virtual double GetRadiusRatio() const = 0;
    // Angles in radians from the major axis, counter-clockwise about the normal.
    virtual double GetStartAngle() const = 0;
    virtual double GetEndAngle() const = 0;
    virtual void SetStartAngle(double angleRad) = 0;
    virtual void SetEndAngle(double angleRad) = 0;
    // The same ends as parameters p of centre + cos(p)*major + sin(p)*minor (DXF groups 41, 42).
    virtual double GetStartParameter() const = 0;
    virtual double GetEndParameter() const = 0;
    virtual CadPoint GetNormal() const = 0;
};

// What light-weight and 2-D polylines share: vertices in the plane of the normal at an elevation.
class CadPlanarPolyline : public CadEntity {
  public:
    // Light-weight: x, y pairs; 2-D: x, y, elevation triples (object coordinates).
    virtual std::vector<double> GetCoordinates() const = 0;
    // Vertex index (0-based) as a point whose z is the elevation.
    virtual CadPoint GetCoordinate(int index) const = 0;
    // Bulge of the segment that starts at the vertex: tan(included angle / 4), positive
    // counter-clockwise.
    virtual double GetBulge(int index) const = 0;
    virtual void SetBulge(int index, double bulge) = 0;
    virtual bool GetClosed() const = 0;
    virtual void SetClosed(bool closed) = 0;
    virtual double GetElevation() const = 0;
    virtual void SetElevation(double elevationMm) = 0;
    virtual double GetThickness() const = 0;
    virtual void SetThickness(double thicknessMm) = 0;
    virtual CadPoint GetNormal() const = 0;
    virtual void SetNormal(const CadPoint& normal) = 0;
};

class CadLwPolyline : public CadPlanarPolyline {
  public:
    // Enclosed area; an open polyline is measured as if closed by a straight segment.
    virtual double GetArea() const = 0;
};

class CadPolyline2d : public CadPlanarPolyline {};

class CadPolyline3d : public CadEntity {
  public:
    // x, y, z triples in world coordinates.
    virtual std::vector<double> GetCoordinates() const = 0;
    virtual CadPoint GetCoordinate(int index) const = 0;
    virtual bool GetClosed() const = 0;
    virtual void SetClosed(bool closed) = 0;
};

// Horizontal alignment of a text (DXF group 72).
enum CadHorizontalAlignment {
    kAlignLeft = 0,
    kAlignCenter = 1,
    kAlignRight = 2,
    kAlignAligned = 3,
    kAlignMiddle = 4,
    kAlignFit = 5
};
// Vertical alignment of a text (DXF group 73).
enum CadVerticalAlignment { kAlignBaseline = 0, kAlignBottom = 1, kAlignVMiddle = 2, kAlignTop = 3 };

class CadText : public CadEntity {
  public:
    // UTF-8.
    virtual std::string GetTextString() const = 0;
    virtual CadPoint GetInsertionPoint() const = 0;
    virtual double GetHeight() const = 0;
    // Width factor.
    virtual double GetScaleFactor() const = 0;
    virtual void SetScaleFactor(double factor) = 0;
    virtual int GetHorizontalAlignment() const = 0;
    // 0 left, 1 centre, 2 right (3 aligned, 4 middle, 5 fit).
    virtual void SetHorizontalAlignment(int alignment) = 0;
    virtual int GetVerticalAlignment() const = 0;
    // 0 baseline, 1 bottom, 2 middle, 3 top.
    virtual void SetVerticalAlignment(int alignment) = 0;
    // The point that an alignment other than left/baseline refers to.
    virtual CadPoint GetTextAlignmentPoint() const = 0;
    virtual void SetTextAlignmentPoint(const CadPoint& point) = 0;
    // Radians counter-clockwise from +X.
    virtual double GetRotation() const = 0;
    virtual void SetRotation(double rotationRad) = 0;
};

class CadBlockReference : public CadEntity {
  public:
    virtual CadPoint GetInsertionPoint() const = 0;
    // Name of the referenced block definition.
    virtual std::string GetName() const = 0;
    virtual CadPoint GetScaleFactors() const = 0;
    // Radians.
    virtual double GetRotation() const = 0;
    // Copies the block's entities, placed by insertion point, scales and rotation, into the
    // block that holds the reference, and returns them. The reference itself stays; the caller
    // deletes it.
    virtual std::vector<std::shared_ptr<CadEntity>> Explode() = 0;
};

// Model space or a block definition.
class CadBlock {
  public:
    virtual ~CadBlock() = default;
    virtual std::string GetName() const = 0;
    // Base point of the block definition.
    virtual CadPoint GetOrigin() const = 0;
    virtual bool IsModelSpace() const = 0;
    // Entities in the order they were added.
    virtual int Count() const = 0;
    virtual std::shared_ptr<CadEntity> Item(int index) const = 0;

    // New entities take the current layer, colour and linetype of the document.
    virtual std::shared_ptr<CadLine> AddLine(const CadPoint& start, const CadPoint& end) = 0;
    virtual std::shared_ptr<CadCircle> AddCircle(const CadPoint& center, double radiusMm) = 0;
    virtual std::shared_ptr<CadArc> AddArc(const CadPoint& center, double radiusMm, double startAngleRad,
                                           double endAngleRad) = 0;
    // A full ellipse; majorAxis is the vector from the centre to the end of the major axis.
    virtual std::shared_ptr<CadEllipse> AddEllipse(const CadPoint& center, const CadPoint& majorAxis,
                                                   double radiusRatio) = 0;
    // x, y pairs; at least two vertices.
    virtual std::shared_ptr<CadLwPolyline> AddLightWeightPolyline(const std::vector<double>& xy) = 0;
    // x, y, z triples; the z of the first vertex is the elevation.
    virtual std::shared_ptr<CadPolyline2d> AddPolyline(const std::vector<double>& xyz) = 0;
    // x, y, z triples.
    virtual std::shared_ptr<CadPolyline3d> Add3DPoly(const std::vector<double>& xyz) = 0;
    // Left and baseline aligned at the point.
    virtual std::shared_ptr<CadText> AddText(const std::string& text, const CadPoint& point,
                                             double heightMm) = 0;
    // A reference to the named block definition.
    virtual std::shared_ptr<CadBlockReference> InsertBlock(const CadPoint& point, const std::string& name,
                                                           double xScale, double yScale, double zScale,
                                                           double rotationRad) = 0;
    // Deletes the block definition (not model space, nor a block still referenced).
    virtual void Delete() = 0;
};

class CadLayer {
  public:
    virtual ~CadLayer() = default;
    virtual std::string GetName() const = 0;
    virtual int GetColor() const = 0;
    virtual void SetColor(int color) = 0;
    virtual std::string GetLinetype() const = 0;
    virtual void SetLinetype(const std::string& linetype) = 0;
};

class CadLinetype {
  public:
    virtual ~CadLinetype() = default;
    virtual std::string GetName() const = 0;
    virtual std::string GetDescription() const = 0;
};

class CadSelectionSet;

// Collections: Item(int) by position, Item(name) by name ignoring letter case; both raise
// CadError when there is no such item.
class CadBlocks {
  public:
    virtual ~CadBlocks() = default;
    virtual int Count() const = 0;
    virtual std::shared_ptr<CadBlock> Item(int index) const = 0;
    virtual std::shared_ptr<CadBlock> Item(const std::string& name) const = 0;
    // A new block definition; an existing one of that name is returned as it is.
    virtual std::shared_ptr<CadBlock> AddBlock(const CadPoint& origin, const std::string& name) = 0;
};

class CadLayers {
  public:
    virtual ~CadLayers() = default;
    virtual int Count() const = 0;
    virtual std::shared_ptr<CadLayer> Item(int index) const = 0;
    virtual std::shared_ptr<CadLayer> Item(const std::string& name) const = 0;
    // A new layer (colour 7, CONTINUOUS); an existing one of that name is returned unchanged.
    virtual std::shared_ptr<CadLayer> AddLayer(const std::string& name) = 0;
};

class CadLinetypes {
  public:
    virtual ~CadLinetypes() = default;
    virtual int Count() const = 0;
    virtual std::shared_ptr<CadLinetype> Item(int index) const = 0;
    virtual std::shared_ptr<CadLinetype> Item(const std::string& name) const = 0;
    // Loads the named linetype from a linetype file ("iso.lin"); raises CadError when the file or
    // the name is unknown, or the linetype is loaded already.
    virtual void LoadLinetype(const std::string& name, const std::string& file) = 0;
};

class CadSelectionSets {
  public:
    virtual ~CadSelectionSets() = default;
    virtual int Count() const = 0;
    virtual std::shared_ptr<CadSelectionSet> Item(int index) const = 0;
    virtual std::shared_ptr<CadSelectionSet> Item(const std::string& name) const = 0;
    // A new, empty selection set; raises CadError when the name is taken.
    virtual std::shared_ptr<CadSelectionSet> AddSelectionSet(const std::string& name) = 0;
};

// One condition of a selection filter. Group code 0: a comma list of DXF entity names
// ("LINE,LWPOLYLINE"); group code 8: a comma list of layer names. Conditions combine with "and".
struct CadFilterItem {
    int groupCode = 0;
    std::string value;
};
using CadSelectionFilter = std::vector<CadFilterItem>;

// Selection modes of Select.
enum CadSelectMode { kSelectWindow = 0, kSelectCrossing = 1, kSelectLast = 4, kSelectAll = 5 };

class CadSelectionSet {
  public:
    virtual ~CadSelectionSet() = default;
    virtual std::string GetName() const = 0;
    virtual int Count() const = 0;
    virtual std::shared_ptr<CadEntity> Item(int index) const = 0;
    // Empties the set; the entities stay in the drawing.
    virtual void Clear() = 0;
    // Adds the model-space entities chosen by mode: window (inside the plan box of corner1 and
    // corner2), crossing (inside or crossing the box), last (the last entity added), all.
    virtual void Select(int mode, const CadPoint& corner1, const CadPoint& corner2,
                        const CadSelectionFilter& filter = {}) = 0;
    // Lets the user select in the drawing; Esc or Enter leave the set as it was.
    virtual void SelectOnScreen(const CadSelectionFilter& filter = {}) = 0;
    // Removes the set from the document.
    virtual void Delete() = 0;
};

// Asking the user: a cancelled request raises CadError with Cancelled() true.
class CadUtility {
  public:
    virtual ~CadUtility() = default;
    // Writes text to the command line.
    virtual void Prompt(const std::string& text) = 0;
    virtual CadPoint GetPoint(const std::optional<CadPoint>& base, const std::string& prompt) = 0;
    // Radians counter-clockwise from +X: shown by two points (or one, from the base point) or typed.
    virtual double GetAngle(const std::optional<CadPoint>& base, const std::string& prompt) = 0;
    struct PickedEntity {
        std::shared_ptr<CadEntity> entity;
        CadPoint pickedPoint;
    };
    virtual PickedEntity GetEntity(const std::string& prompt) = 0;
};

class CadDocument {
  public:
    virtual ~CadDocument() = default;
    virtual std::string GetName() const = 0;
    virtual std::shared_ptr<CadBlock> GetModelSpace() = 0;
    virtual std::shared_ptr<CadBlocks> GetBlocks() = 0;
    virtual std::shared_ptr<CadLayers> GetLayers() = 0;
    virtual std::shared_ptr<CadLinetypes> GetLinetypes() = 0;
    virtual std::shared_ptr<CadSelectionSets> GetSelectionSets() = 0;
    virtual std::shared_ptr<CadUtility> GetUtility() = 0;
    // The live entity of that id in any block; raises CadError when there is none.
    virtual std::shared_ptr<CadEntity> ObjectIdToObject(std::int64_t id) = 0;
    // Names ignore letter case; an unknown name raises CadError.
    virtual CadValue GetSystemVariable(const std::string& name) = 0;
    virtual void SetSystemVariable(const std::string& name, const CadValue& value) = 0;
    // Types the text on the command line ("\r" Enter, "\x03" cancel) and returns at once; the
    // command runs until the application is quiescent again.
    virtual void SendCommand(const std::string& text) = 0;
    // Everything between the two marks is undone as one step.
    virtual void StartUndoMark() = 0;
    virtual void EndUndoMark() = 0;
    // Regenerates the drawing; 0 the active viewport, 1 all viewports.
    virtual void Regen(int which) = 0;
};

class CadState {
  public:
    explicit CadState(bool quiescent) : quiescent_(quiescent) {}
    // True when no command is running in the CAD system.
    bool IsQuiescent() const { return quiescent_; }

  private:
    bool quiescent_;
};

class CadApplication {
  public:
    virtual ~CadApplication() = default;
    virtual std::shared_ptr<CadDocument> GetActiveDocument() = 0;
    // Native handle of the CAD main window; 0 when there is none.
    virtual std::intptr_t GetMainWindowHandle() = 0;
    virtual CadState GetState() = 0;
};

// How a command finds the running CAD system.
class CadConnection {
  public:
    virtual ~CadConnection() = default;
    // True when a CAD application is running and reachable.
    virtual bool CadIsRunning() = 0;
    // The running application; raises CadError when there is none.
    virtual std::shared_ptr<CadApplication> Application() = 0;
};

// Typed view of an entity, or nullptr when it is of another kind.
template <class T>
std::shared_ptr<T> CadAs(const std::shared_ptr<CadEntity>& entity) {
    return std::dynamic_pointer_cast<T>(entity);
}

}  // namespace umbrant
