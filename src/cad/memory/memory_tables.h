// The tables of the built-in drawing: blocks with their entities, layers and linetypes, and the
// collections through which the CAD host interface reaches them.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cad/cad_host.h"

namespace umbrant {

class MemEntityCore;
class MemoryDocument;

// Symbol names are equal when they differ only in the case of ASCII letters (UpperAscii).
bool SameName(const std::string& a, const std::string& b);
// The key under which the document files a symbol name: its UpperAscii, so that two names are the
// same key exactly when SameName holds.
std::string NameKey(const std::string& name);

class MemoryBlock final : public CadBlock, public std::enable_shared_from_this<MemoryBlock> {
  public:
    std::string GetName() const override { return name_; }
    const std::string& Name() const { return name_; }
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
    CadPoint origin;
    bool modelSpace = false;
    bool paperSpace = false;
    bool erased = false;
    std::vector<std::shared_ptr<CadEntity>> entities;

  private:
    // Set only by the document, which files its blocks by name (AddBlockDefinition,
    // RenameBlockDefinition).
    friend class MemoryDocument;
    std::string name_;

    template <class T>
    std::shared_ptr<T> Add(std::shared_ptr<T> entity) {
        Append(entity, true);
        return entity;
    }
};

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

// The block, layer and linetype collections of a drawing.
class MemBlocks final : public CadBlocks {
  public:
    explicit MemBlocks(std::shared_ptr<MemoryDocument> doc) : doc_(std::move(doc)) {}
    int Count() const override;
    std::shared_ptr<CadBlock> Item(int index) const override;
    std::shared_ptr<CadBlock> Item(const std::string& name) const override;
    std::shared_ptr<CadBlock> AddBlock(const CadPoint& origin, const std::string& name) override;

  private:
    std::shared_ptr<MemoryDocument> doc_;
};

class MemLayers final : public CadLayers {
  public:
    explicit MemLayers(std::shared_ptr<MemoryDocument> doc) : doc_(std::move(doc)) {}
    int Count() const override;
    std::shared_ptr<CadLayer> Item(int index) const override;
    std::shared_ptr<CadLayer> Item(const std::string& name) const override;
    std::shared_ptr<CadLayer> AddLayer(const std::string& name) override;

  private:
    std::shared_ptr<MemoryDocument> doc_;
};

class MemLinetypes final : public CadLinetypes {
  public:
    explicit MemLinetypes(std::shared_ptr<MemoryDocument> doc) : doc_(std::move(doc)) {}
    int Count() const override;
    std::shared_ptr<CadLinetype> Item(int index) const override;
    std::shared_ptr<CadLinetype> Item(const std::string& name) const override;
    void LoadLinetype(const std::string& name, const std::string& file) override;

  private:
    std::shared_ptr<MemoryDocument> doc_;
};

}  // namespace umbrant
