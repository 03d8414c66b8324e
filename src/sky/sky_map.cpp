// The sky map's geometry and the figures of its tables.
#include "sky/sky_map.h"

#include <algorithm>

namespace umbrant {

namespace {

// The corners of each part, in its counter-clockwise order, and the sector each opens.
struct PartCorners {
    std::vector<TTempPoint> corners;
    SkySector sector;
};

// The sector of the parts together: their angles and areas added (one part is its own sector).
SkySector JoinedSector(const std::vector<PartCorners>& parts) {
    SkySector all = parts.front().sector;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        all.b = parts[i].sector.b;
        all.thetaDeg += parts[i].sector.thetaDeg;
        all.sectorArea += parts[i].sector.sectorArea;
    }
    return all;
}

// Numbers the position records of each part by that part's corners; the numbers run on over the
// parts, as the corners do in `all`.
void NumberPositions(std::vector<TTateiti>& records, const std::vector<SkyMapPartGeometry>& mapParts,
                     std::vector<PartCorners>& parts, const SkyMapFrame& frame,
                     std::vector<TTempPoint>& all) {
    all.clear();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const SkyMapPartGeometry& mp = mapParts[i];
        std::vector<TTateiti> own(records.begin() + static_cast<std::ptrdiff_t>(mp.firstRecord),
                                  records.begin() + static_cast<std::ptrdiff_t>(mp.endRecord));
        MatchSkyPositions(own, parts[i].corners, frame);
        const int before = static_cast<int>(all.size());
        for (std::size_t r = 0; r < own.size(); ++r) {
            if (own[r].no >= 1) own[r].no += before;
            records[mp.firstRecord + r] = own[r];
        }
        all.insert(all.end(), parts[i].corners.begin(), parts[i].corners.end());
    }
    if (parts.size() < 2) return;
    // A point where two parts meet is a corner of both: of records alike in every value only the
    // first keeps its number, as within one part.
    for (std::size_t g = 0; g < records.size(); ++g)
        for (std::size_t i = g + 1; i < records.size(); ++i)
            if (records[g].no >= 1 && records[i].no >= 1 && SamePositionRecord(records[g], records[i]))
                records[i].no = 0;
}

}  // namespace

SkyMapResult ComputeSkyMap(const SkyMapInput& input, RunControl& run) {
    SkyMapResult result;
    const SkyMapFrame frame = input.settings.Frame(input.type, input.point);
    result.frame = frame;
    if (input.building.empty()) {
        result.Refuse(Refusal{kSkyNoBuildingMessage});
        return result;
    }
    if (std::optional<Refusal> far = CheckSkyPointServed(frame)) {
        result.Refuse(std::move(*far));
        return result;
    }
    if (const SkyPointPlace where = PlaceOfSkyPoint(input.building, frame);
        where != SkyPointPlace::kOutside) {
        result.Refuse(
            Refusal{where == SkyPointPlace::kInside ? kSkyPointInsideMessage : kSkyPointOnFaceMessage});
        return result;
    }

    std::vector<std::vector<TLineEnt>> projected;
    for (const BuildingModel& part : SkySectorParts(input.building, frame)) {
        SkyProjection projection = ProjectSky(part, frame, true, &run);
        SkyMapPartGeometry& geometry = result.parts.emplace_back();
        geometry.edgeChains = std::move(projection.edgeChains);
        geometry.horizonArc = std::move(projection.horizonArc);
        geometry.projectedSegs = projection.segs.size();
        geometry.firstRecord = result.records.size();
        result.records.insert(result.records.end(), projection.records.begin(), projection.records.end());
        geometry.endRecord = result.records.size();
        projected.push_back(std::move(projection.segs));
    }

    const bool tooFew = std::any_of(projected.begin(), projected.end(),
                                    [](const std::vector<TLineEnt>& segs) { return segs.size() < 3; });
    if (result.parts.empty() || tooFew) return result;
    // Traced at the size of the larger map, so that both maps of a point show the same outline.
    const SkySettings& s = input.settings;
    const double k = SkyTraceMagnification(input.type, s.typeA.radiusPaperMm, s.typeB.radiusPaperMm);
    for (std::size_t i = 0; i < result.parts.size(); ++i) {
        SkyOutlineEngine engine;
        if (!engine.TraceSky(std::move(projected[i]), k, true)) {
            result.trace = SkyTrace::kFailed;
            result.Note(s.Type(input.type).pointName, kSkyTraceFailedMessage);
            return result;
        }
        result.parts[i].outline.assign(engine.Outline().begin(), engine.Outline().end());
        result.parts[i].walk.assign(engine.Walk().begin(), engine.Walk().end());
    }
    result.trace = SkyTrace::kClosed;
    return result;
}

SkyTables ComputeSkyTables(const SkyMapResult& map, SkyMethod method) {
    SkyTables tables;
    tables.records = map.records;
    if (map.trace != SkyTrace::kClosed) return tables;
    const SkyMapFrame& frame = map.frame;
    // Each part's corners and sector; the triangle methods run only when every part opens one.
    std::vector<PartCorners> parts;
    bool everyPart = !map.parts.empty();
    for (const SkyMapPartGeometry& part : map.parts) {
        std::vector<TTempPoint> corners;
        if (part.outline.size() >= 3 && method != SkyMethod::kArea)
            corners = FindSkyCorners(part.walk, frame, true);
        std::optional<SkySector> sector;
        if (corners.size() >= 2) sector = OrderSkyCorners(corners, frame);
        if (!sector) everyPart = false;
        if (everyPart) parts.push_back(PartCorners{std::move(corners), *sector});
    }
    if (!everyPart) return tables;
    const SkySector sector = JoinedSector(parts);
    tables.sector = sector;
    NumberPositions(tables.records, map.parts, parts, frame, tables.corners);
    for (const TTateiti& r : tables.records)
        if (r.no >= 1) tables.positions.push_back(r);
    std::stable_sort(tables.positions.begin(), tables.positions.end(),
                     [](const TTateiti& a, const TTateiti& b) { return a.no < b.no; });

    // The triangles of every part, numbered on over the parts; each part's areas from its own
    // sector, added up.
    bool everyPartCounted = true;
    SkyTriangleAreas areas;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::vector<TLineEnt>& outline = map.parts[i].outline;
        const std::vector<TAcadPoint> polygon = SkyPolygonPoints(parts[i].corners, outline, frame);
        std::vector<SkyTriangle> own =
            SkyTriangles(polygon, outline, frame, method == SkyMethod::kConforming);
        if (own.empty()) {
            everyPartCounted = false;
            continue;
        }
        const SkyTriangleAreas a = SkyFactorOfTriangles(own, parts[i].sector, frame);
        areas.sum += a.sum;
        areas.projected += a.projected;
        areas.factor = a.factor;
        const int before = static_cast<int>(tables.triangles.size());
        for (SkyTriangle& t : own) {
            t.row.no += before;
            tables.triangles.push_back(t);
        }
    }
    if (parts.size() > 1) areas.factor = (sector.circle - areas.projected) / sector.circle * 100;
    if (everyPartCounted && !tables.triangles.empty()) tables.areas = areas;
    return tables;
}

}  // namespace umbrant
