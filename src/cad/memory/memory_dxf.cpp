// DXF save and load of the built-in drawing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>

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

// A unit of $INSUNITS: millimetres per unit and its name.
struct LengthUnit {
    double mmPerUnit;
    const char* name;
};

// The units of $INSUNITS 1..24; the US survey units by their definition (1200/3937 m per foot).
std::optional<LengthUnit> UnitOf(int insunits) {
    constexpr double kSurveyFootMm = 1200.0 / 3937.0 * 1000;
    switch (insunits) {
        case 1:
            return LengthUnit{25.4, "inches"};
        case 2:
            return LengthUnit{304.8, "feet"};
        case 3:
            return LengthUnit{1609344, "miles"};
        case 4:
            return LengthUnit{1, "millimetres"};
        case 5:
            return LengthUnit{10, "centimetres"};
        case 6:
            return LengthUnit{1000, "metres"};
        case 7:
            return LengthUnit{1e6, "kilometres"};
        case 8:
            return LengthUnit{25.4e-6, "microinches"};
        case 9:
            return LengthUnit{0.0254, "mils"};
        case 10:
            return LengthUnit{914.4, "yards"};
        case 11:
            return LengthUnit{1e-7, "angstroms"};
        case 12:
            return LengthUnit{1e-6, "nanometres"};
        case 13:
            return LengthUnit{1e-3, "micrometres"};
        case 14:
            return LengthUnit{100, "decimetres"};
        case 15:
            return LengthUnit{1e4, "decametres"};
        case 16:
            return LengthUnit{1e5, "hectometres"};
        case 17:
            return LengthUnit{1e12, "gigametres"};
        case 18:
            return LengthUnit{1.495978707e14, "astronomical units"};
        case 19:
            return LengthUnit{9.4607304725808e18, "light years"};
        case 20:
            return LengthUnit{3.0856775814913673e19, "parsecs"};
        case 21:
            return LengthUnit{kSurveyFootMm, "US survey feet"};
        case 22:
            return LengthUnit{kSurveyFootMm / 12, "US survey inches"};
        case 23:
            return LengthUnit{kSurveyFootMm * 3, "US survey yards"};
        case 24:
            return LengthUnit{kSurveyFootMm * 5280, "US survey miles"};
        default:
            return std::nullopt;
    }
}

// A factor as the messages print it: "1000", "25.4", "0.001".
std::string FactorText(double f) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.10g", f);
    return buffer;
}

// A drawing without units that is smaller than this many units across (1 m if they were
// millimetres) is most likely drawn in metres or feet: a building is tens of metres across.
constexpr double kSmallExtentUnits = 1000;
// A drawing wider than 10 km or narrower than 1 m in its named unit is probably not in that unit.
constexpr double kLargestSiteMm = 1e7;
constexpr double kSmallestSiteMm = 1000;

// The widest side of the box around the model-space records, in the file's units; 0 when empty.
double ModelExtent(const DxfDrawing& drawing) {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    bool any = false;
    auto add = [&](double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        if (!any) {
            xmin = xmax = x;
            ymin = ymax = y;
            any = true;
        }
        xmin = std::min(xmin, x), xmax = std::max(xmax, x);
        ymin = std::min(ymin, y), ymax = std::max(ymax, y);
    };
    auto addRound = [&](const TAcadPoint& c, double r) {
        add(static_cast<double>(c.x) - r, static_cast<double>(c.y) - r);
        add(static_cast<double>(c.x) + r, static_cast<double>(c.y) + r);
    };
    const DxfEntities& e = drawing.entities;
    for (const auto& r : e.lines) {
        if (r.code67 != 0) continue;
        add(static_cast<double>(r.st.x), static_cast<double>(r.st.y));
        add(static_cast<double>(r.ed.x), static_cast<double>(r.ed.y));
    }
    for (const auto& r : e.circles)
        if (r.code67 == 0) addRound(r.center, r.hankei);
    for (const auto& r : e.arcs)
        if (r.code67 == 0) addRound(r.center, r.hankei);
    for (const auto& r : e.ellipses)
        if (r.code67 == 0)
            addRound(r.center,
                     std::hypot(static_cast<double>(r.endpoint.x), static_cast<double>(r.endpoint.y)));
    for (const auto& v : e.lwpEles)
        if (v.ihand >= 0 && v.ihand < static_cast<int>(e.lwps.size()) && e.lwps[v.ihand].code67 == 0)
            add(static_cast<double>(v.code10.x), static_cast<double>(v.code10.y));
    return any ? std::max(xmax - xmin, ymax - ymin) : 0;
}

// Builds the records of one DXF drawing into a memory document.
class Loader {
  public:
    Loader(MemoryDocument& doc, double mmPerUnit) : doc_(doc), s_(mmPerUnit) {}

    void Load(const DxfDrawing& drawing) {
        for (const TLayer& layer : drawing.layers) AddLayer(layer);
        for (const TBlockBlk& block : drawing.blocks) {
            // Model space, paper space and anonymous blocks (names with '*') are not definitions
            // that a program could insert.
            if (block.name.empty() || block.name[0] == '*') continue;
            try {
                doc_.AddBlockDefinition(P(block.base), block.name);
            } catch (const CadError&) {
            }
        }
        AddEntities(drawing.blockContents, true);
        AddEntities(drawing.entities, false);
        for (const TInsertBlk& insert : drawing.inserts) AddInsert(insert);
        doc_.SetUnreadEntities(drawing.otherEntities);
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
            e->start = P(r.st);
            e->end = P(r.ed);
            e->normal = ToCad(r.code210);
            e->thickness = r.atsumi * s_;
            Properties(*e, r.layer, r.color, r.ltype);
            Add(block, e);
        }
        for (const TCircleBlk& r : records.circles) {
            auto block = Target(r.bname, inBlock, r.code67);
            if (!block || !(r.hankei > 0)) continue;
            auto e = std::make_shared<MemCircle>();
            e->normal = ToCad(r.code210);
            e->center = OcsToWorld(P(r.center), e->normal);  // DXF keeps the centre in object coordinates
            e->radius = r.hankei * s_;
            e->thickness = r.atsumi * s_;
            Properties(*e, r.layer, r.color, r.ltype);
            Add(block, e);
        }
        for (const TArcBlk& r : records.arcs) {
            auto block = Target(r.bname, inBlock, r.code67);
            if (!block || !(r.hankei > 0)) continue;
            auto e = std::make_shared<MemArc>();
            e->normal = ToCad(r.code210);
            e->center = OcsToWorld(P(r.center), e->normal);
            e->radius = r.hankei * s_;
            e->thickness = r.atsumi * s_;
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
            e->insertion = P(r.pt10);
            e->hAlign = r.code72 >= 0 && r.code72 <= 5 ? r.code72 : 0;
            e->vAlign = r.code73 >= 0 && r.code73 <= 3 ? r.code73 : 0;
            e->alignment = (e->hAlign != 0 || e->vAlign != 0) ? P(r.pt11) : e->insertion;
            e->height = (r.code40 > 0 ? r.code40 : 1) * s_;
            e->widthFactor = r.code41 > 0 ? r.code41 : 1;
            e->rotation = FoldAngle(r.code50 * kRadiansPerDegree);
            if (r.mtflag) {
                // MTEXT: 71 is the attachment point, 41 the width of its box, 44 the line spacing,
                // 11 the direction of its lines (before the rotation 50, in degrees, when given);
                // 72 and 73 are its writing direction and spacing style, not alignments.
                e->multiline = true;
                e->attachment = r.code71 >= 1 && r.code71 <= 9 ? r.code71 : 1;
                e->lineSpacing = r.code44 > 0 && std::isfinite(r.code44) ? r.code44 : 1;
                e->hAlign = e->vAlign = 0;
                e->alignment = e->insertion;
                e->widthFactor = 1;
                if (r.pt11.x != 0 || r.pt11.y != 0)
                    e->rotation =
                        FoldAngle(std::atan2(static_cast<double>(r.pt11.y), static_cast<double>(r.pt11.x)));
            }
            Properties(*e, r.layer, r.color, "");
            Add(block, e);
        }
        for (const TEllipseBlk& r : records.ellipses) {
            auto block = Target(r.bname, inBlock, r.code67);
            CadPoint major = P(r.endpoint);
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
            e->center = P(r.center);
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
                for (const TLwpEle* v : points) e->vertices.push_back(P(v->code10));
                e->closed = closed;
                Properties(*e, r.layer, r.color, r.ltype);
                Add(block, e);
                continue;
            }
            auto e = std::make_shared<MemLwPolyline>();
            for (const TLwpEle* v : points) {
                const CadPoint p = P(v->code10);
                e->vertices.push_back({p.x, p.y, 0});
                e->bulges.push_back(v->code42);
            }
            // A 2-D POLYLINE keeps its elevation in its vertices' z as well.
            e->elevation = (r.Koudo != 0 ? r.Koudo : static_cast<double>(points.front()->code10.z)) * s_;
            e->thickness = r.atsumi * s_;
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
        e->name = definition->Name();
        e->insertion = P(r.base);
        e->scales = scales;
        e->rotation = FoldAngle(r.rotate * kRadiansPerDegree);
        Properties(*e, r.layer, r.color, r.ltype);
        Add(Target("", false, r.code67), e);
    }

    // A position or a length vector of the file in millimetres.
    CadPoint P(const TAcadPoint& p) const {
        const CadPoint c = ToCad(p);
        return {c.x * s_, c.y * s_, c.z * s_};
    }

    MemoryDocument& doc_;
    double s_;  // millimetres per unit of the file
};

}  // namespace

void MemoryDocument::SaveDxf(const std::string& path, const std::string& version) {
    std::optional<std::string> spliced;
    if (version.empty() && source_) {
        std::string whyNot;
        spliced = WriteDxfOverSource(*this, *source_, &whyNot);
        // Writing only what the document models would lose the rest of the file.
        if (!spliced) throw CadError("the drawing's own file cannot be written back: " + whyNot);
    }
    lastSaveKeptSource_ = spliced.has_value();
    std::string text = spliced ? std::move(*spliced) : WriteDxf(*this, version.empty() ? "AC1015" : version);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) throw CadError("cannot open " + path + " for writing");
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    if (!file) throw CadError("cannot write " + path);
}

std::optional<std::string> MemoryDocument::SourceRefusal() const {
    if (!source_) return std::nullopt;
    std::string why = DxfSourceRefusal(*source_);
    if (why.empty()) return std::nullopt;
    return "the drawing's own file cannot be written back: " + why;
}

std::string MemoryDocument::DrawingUnitName() const {
    const auto unit = UnitOf(units_.insunits);
    return unit ? unit->name : "millimetres";
}

std::optional<int> InsunitsOfName(const std::string& name) {
    static const std::pair<const char*, int> kNames[] = {
        {"mm", 4}, {"cm", 5}, {"m", 6}, {"in", 1}, {"ft", 2}};
    for (const auto& [n, code] : kNames)
        if (name == n) return code;
    return std::nullopt;
}

void MemoryDocument::LoadDxf(const std::string& path, std::optional<int> insunitsOverride) {
    // A file loaded into an empty document is kept, to be written back with the additions.
    bool empty = true;
    for (const auto& block : Blocks()) empty = empty && block->entities.empty();
    DxfDrawing drawing;
    const DxfReadResult read = ReadDxfFile(path, drawing, nullptr, empty);
    if (!read.Complete()) throw CadError(read.PlainText());
    loadNotes_.clear();
    const int fileUnits = drawing.insunits;
    if (insunitsOverride) {
        const auto given = UnitOf(*insunitsOverride);
        if (!given) throw CadError("unknown drawing unit code " + std::to_string(*insunitsOverride));
        if (*insunitsOverride != fileUnits)
            loadNotes_.push_back("the drawing's lengths are taken as " + std::string(given->name) +
                                 " as asked (its $INSUNITS is " + std::to_string(std::max(fileUnits, 0)) +
                                 ")");
        drawing.insunits = static_cast<std::int16_t>(*insunitsOverride);
    }
    units_ = Units{drawing.insunits, 1};
    const auto unit = UnitOf(drawing.insunits);
    // A named unit that makes the drawing implausibly large or small for a site (scripts often
    // write metres by default for drawings drawn in millimetres) is told, with the way round it.
    if (unit && !insunitsOverride) {
        const double extentMm = ModelExtent(drawing) * unit->mmPerUnit;
        if (extentMm > kLargestSiteMm)
            loadNotes_.push_back("the drawing is " + FactorText(extentMm / 1e6) + " km across in " +
                                 unit->name + " ($INSUNITS " + std::to_string(drawing.insunits) +
                                 "); if it is drawn in another unit, give --units (mm, cm, m, in or ft)");
        else if (extentMm > 0 && extentMm < kSmallestSiteMm)
            loadNotes_.push_back("the drawing is only " + FactorText(extentMm) + " mm across in " +
                                 unit->name + " ($INSUNITS " + std::to_string(drawing.insunits) +
                                 "); if it is drawn in another unit, give --units (mm, cm, m, in or ft)");
    }
    if (unit && unit->mmPerUnit != 1) {
        units_.mmPerUnit = unit->mmPerUnit;
        loadNotes_.push_back("the drawing's units are " + std::string(unit->name) + " ($INSUNITS " +
                             std::to_string(drawing.insunits) + "): lengths are read \u00D7" +
                             FactorText(unit->mmPerUnit) + " as millimetres, and written back in " +
                             unit->name);
    } else if (!unit) {
        // Unitless, not given, or a code this program does not know: lengths are millimetres.
        const double extent = ModelExtent(drawing);
        if (extent > 0 && extent < kSmallExtentUnits)
            loadNotes_.push_back(
                "the drawing gives no units ($INSUNITS " +
                std::to_string(std::max<int>(drawing.insunits, 0)) + ") and is only " + FactorText(extent) +
                " units across: its lengths are read as millimetres; if it is drawn in metres "
                "or feet, set its units ($INSUNITS) in the CAD program and save it again");
    }
    // One undo group: Undo takes the whole file out again.
    umbrant::UndoGroup undo(*this);
    Loader(*this, units_.mmPerUnit).Load(drawing);
    undo.Close();
    source_.reset();
    if (empty) {
        auto source = std::make_shared<DxfSource>();
        source->groups = std::move(drawing.groups);
        for (const auto& block : Blocks())
            for (const auto& entity : block->entities)
                source->lastLoadedId = std::max(source->lastLoadedId, entity->GetObjectId());
        source->loadedLayers = Layers().size();
        source->loadedBlocks = Blocks().size();
        source->fingerprint = DxfSourceFingerprint(*this, *source);
        // What is added from now on is numbered above the file's handles, so that the file written
        // over it keeps the handles the document reports.
        nextHandle_ = std::max(nextHandle_, DxfSourceFirstFreeHandle(*source));
        source_ = std::move(source);
    }
}

}  // namespace umbrant
