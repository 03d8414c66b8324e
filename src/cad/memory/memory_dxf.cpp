// DXF save and load of the built-in drawing.
#include <cmath>
#include <fstream>
#include <numbers>

#include "cad/command_scope.h"
#include "cad/memory/memory_document.h"
#include "cad/memory/memory_dxf_writer.h"
#include "cad/memory/memory_entities.h"
#include "cad/memory/memory_geometry.h"
#include "cad/memory/memory_tables.h"
#include "dxf/dxf_reader.h"
#include "geometry/vector.h"

namespace umbrant {

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180;

// POLYLINE flags (group 70): closed, 3-D polyline, polygon mesh, polyface mesh.
constexpr int kPolylineClosed = 1;
constexpr int kPolyline3d = 8;
constexpr int kPolygonMesh = 16;
constexpr int kPolyfaceMesh = 64;

CadPoint ToCad(const TAcadPoint& p) {
    return {static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z)};
}

// Builds the records of one DXF drawing into a memory document.
class Loader {
  public:
    explicit Loader(MemoryDocument& doc) : doc_(doc) {}

    void Load(const DxfDrawing& drawing) {
        for (const TLayer& layer : drawing.layers) AddLayer(layer);
        for (const TBlockBlk& block : drawing.blocks) {
            // Model space, paper space and anonymous blocks (names with '*') are not definitions
            // that a program could insert.
            if (block.name.empty() || block.name[0] == '*') continue;
            try {
                doc_.AddBlockDefinition(ToCad(block.base), block.name);
            } catch (const CadError&) {
            }
        }
        AddEntities(drawing.blockContents, true);
        AddEntities(drawing.entities, false);
        for (const TInsertBlk& insert : drawing.inserts) AddInsert(insert);
    }

  private:
    void AddLayer(const TLayer& record) {
        std::shared_ptr<MemoryLayer> layer;
        try {
            layer = doc_.AddLayerRecord(record.Name);
        } catch (const CadError&) {
            return;  // a name the drawing cannot hold; its entities go to layer 0
        }
        int color = std::abs(static_cast<int>(record.color));  // negative: the layer is off
        if (color >= 1 && color <= 255) layer->color = color;
        if (auto linetype = Linetype(record.ltype);
            !linetype.empty() && !SameName(linetype, "ByLayer") && !SameName(linetype, "ByBlock")) {
            layer->linetype = linetype;
        }
    }

    // The drawing's spelling of a linetype, loading it from the metric linetype file when it is
    // one of its definitions; "" when unknown.
    std::string Linetype(const std::string& name) {
        if (name.empty()) return "";
        if (auto found = doc_.FindLinetype(name)) return found->name;
        try {
            doc_.LoadLinetypeRecord(name, "iso.lin");
        } catch (const CadError&) {
            return "";
        }
        return doc_.FindLinetype(name)->name;
    }

    std::shared_ptr<MemoryBlock> Target(const std::string& blockName, bool inBlock, int code67) {
        if (!inBlock) return code67 == 1 ? doc_.Blocks()[1] : doc_.ModelSpace();
        auto block = doc_.FindBlock(blockName);
        if (!block || block->modelSpace || block->paperSpace) return nullptr;
        return block;
    }

    // Layer, colour and linetype of a loaded entity. The reader gives a colour "by layer" as the
    // layer's colour; such a colour is kept as "by layer".
    void Properties(MemEntityCore& core, const std::string& layerName, int color, const std::string& ltype) {
        auto layer = doc_.FindLayer(layerName);
        if (!layer) {
            try {
                layer = doc_.AddLayerRecord(layerName);
            } catch (const CadError&) {
                layer = doc_.FindLayer("0");
            }
        }
        core.layer = layer->name;
        core.color = (color == layer->color || color < 0 || color > 256) ? kCadColorByLayer : color;
        std::string linetype = Linetype(ltype);
        core.linetype = linetype.empty() ? "ByLayer" : linetype;
    }

    template <class T>
    void Add(const std::shared_ptr<MemoryBlock>& block, std::shared_ptr<T> entity) {
        block->Append(entity, false);
    }

    void AddEntities(const DxfEntities& records, bool inBlock) {
        for (const TAcadLineBlk& r : records.lines) {
            auto block = Target(r.bname, inBlock, r.code67);
            if (!block) continue;
            auto e = std::make_shared<MemLine>();
            e->start = ToCad(r.st);
            e->end = ToCad(r.ed);
            e->normal = ToCad(r.code210);
            e->thickness = r.atsumi;
            Properties(*e, r.layer, r.color, r.ltype);
            Add(block, e);
        }
        for (const TCircleBlk& r : records.circles) {
            auto block = Target(r.bname, inBlock, r.code67);
            if (!block || !(r.hankei > 0)) continue;
            auto e = std::make_shared<MemCircle>();
            e->normal = ToCad(r.code210);
            e->center = OcsToWorld(ToCad(r.center), e->normal);  // DXF keeps the centre in object coordinates
            e->radius = r.hankei;
            e->thickness = r.atsumi;
            Properties(*e, r.layer, r.color, r.ltype);
            Add(block, e);
        }
        for (const TArcBlk& r : records.arcs) {
            auto block = Target(r.bname, inBlock, r.code67);
            if (!block || !(r.hankei > 0)) continue;
            auto e = std::make_shared<MemArc>();
            e->normal = ToCad(r.code210);
            e->center = OcsToWorld(ToCad(r.center), e->normal);
            e->radius = r.hankei;
            e->thickness = r.atsumi;
            e->startAngle = FoldAngle(r.st * kRadiansPerDegree);
            e->endAngle = FoldAngle(r.ed * kRadiansPerDegree);
            Properties(*e, r.layer, r.color, r.ltype);
            Add(block, e);
        }
        AddPolylines(records, inBlock);
        for (const TTextBlk& r : records.texts) {
            auto block = Target(r.bname, inBlock, r.code67);
            if (!block) continue;
            auto e = std::make_shared<MemText>();
            e->text = r.str;
            e->insertion = ToCad(r.pt10);
            e->hAlign = r.code72 >= 0 && r.code72 <= 5 ? r.code72 : 0;
            e->vAlign = r.code73 >= 0 && r.code73 <= 3 ? r.code73 : 0;
            e->alignment = (e->hAlign != 0 || e->vAlign != 0) ? ToCad(r.pt11) : e->insertion;
            e->height = r.code40 > 0 ? r.code40 : 1;
            e->widthFactor = r.code41 > 0 ? r.code41 : 1;
            e->rotation = FoldAngle(r.code50 * kRadiansPerDegree);
            Properties(*e, r.layer, r.color, "");
            Add(block, e);
        }
        for (const TEllipseBlk& r : records.ellipses) {
            auto block = Target(r.bname, inBlock, r.code67);
            CadPoint major = ToCad(r.endpoint);
            const CadPoint normal = ToCad(r.code210);
            double ratio = r.henpei;
            double start = r.kaisi, end = r.owari;
            if (ratio > 1 && std::isfinite(ratio) && Length(normal) > 0) {
                // Some programs write the longer axis as the minor one (a ratio a little above 1);
                // CAD systems read it with the axes swapped: the major axis is then the former
                // minor one, and the parameters turn back by a quarter.
                const bool full = end - start >= 2 * std::numbers::pi - 1e-12;
                major = Scale(Cross(Scale(normal, 1 / Length(normal)), major), ratio);
                ratio = 1 / ratio;
                start = full ? 0 : FoldAngle(start - std::numbers::pi / 2);
                end = full ? 2 * std::numbers::pi : FoldAngle(end - std::numbers::pi / 2);
            }
            if (!block || !(ratio > 0 && ratio <= 1) || (major.x == 0 && major.y == 0 && major.z == 0))
                continue;
            auto e = std::make_shared<MemEllipse>();
            e->center = ToCad(r.center);
            e->major = major;
            e->normal = normal;
            e->ratio = ratio;
            e->startParam = start;
            e->endParam = end;
            Properties(*e, r.layer, r.color, r.ltype);
            Add(block, e);
        }
    }

    void AddPolylines(const DxfEntities& records, bool inBlock) {
        std::vector<std::vector<const TLwpEle*>> vertices(records.lwps.size());
        for (const TLwpEle& v : records.lwpEles) {
            if (v.ihand >= 0 && v.ihand < static_cast<int>(vertices.size())) vertices[v.ihand].push_back(&v);
        }
        for (std::size_t i = 0; i < records.lwps.size(); ++i) {
            const TLwpBlk& r = records.lwps[i];
            const auto& points = vertices[i];
            auto block = Target(r.bname, inBlock, r.code67);
            if (!block || points.size() < 2 || (r.code70 & (kPolygonMesh | kPolyfaceMesh))) continue;
            bool closed = (r.code70 & kPolylineClosed) != 0;
            if (r.code70 & kPolyline3d) {
                auto e = std::make_shared<MemPolyline3d>();
                for (const TLwpEle* v : points) e->vertices.push_back(ToCad(v->code10));
                e->closed = closed;
                Properties(*e, r.layer, r.color, r.ltype);
                Add(block, e);
                continue;
            }
            auto e = std::make_shared<MemLwPolyline>();
            for (const TLwpEle* v : points) {
                e->vertices.push_back(
                    {static_cast<double>(v->code10.x), static_cast<double>(v->code10.y), 0});
                e->bulges.push_back(v->code42);
            }
            // A 2-D POLYLINE keeps its elevation in its vertices' z as well.
            e->elevation = r.Koudo != 0 ? r.Koudo : static_cast<double>(points.front()->code10.z);
            e->thickness = r.atsumi;
            e->normal = ToCad(r.code210);
            e->closed = closed;
            Properties(*e, r.layer, r.color, r.ltype);
            Add(block, e);
        }
    }

    void AddInsert(const TInsertBlk& r) {
        auto definition = doc_.FindBlock(r.name);
        CadPoint scales = ToCad(r.scale);
        if (!definition || definition->modelSpace || definition->paperSpace) return;
        if (scales.x == 0 || scales.y == 0 || scales.z == 0) return;
        auto e = std::make_shared<MemBlockReference>();
        e->name = definition->name;
        e->insertion = ToCad(r.base);
        e->scales = scales;
        e->rotation = FoldAngle(r.rotate * kRadiansPerDegree);
        Properties(*e, r.layer, r.color, r.ltype);
        Add(Target("", false, r.code67), e);
    }

    MemoryDocument& doc_;
};

}  // namespace

void MemoryDocument::SaveDxf(const std::string& path, const std::string& version) {
    std::string text = WriteDxf(*this, version);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) throw CadError("cannot open " + path + " for writing");
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    if (!file) throw CadError("cannot write " + path);
}

void MemoryDocument::LoadDxf(const std::string& path) {
    DxfDrawing drawing;
    const DxfReadResult read = ReadDxfFile(path, drawing, nullptr);
    if (!read.Complete()) throw CadError(read.PlainText());
    // One undo group: Undo takes the whole file out again.
    umbrant::UndoGroup undo(*this);
    Loader(*this).Load(drawing);
    undo.Close();
}

}  // namespace umbrant
