// The triangle area table and the building position table of a sky map, drawn into numbered blocks
// and placed by the user.
#include "sky/sky_tables_command.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/text_utils.h"

namespace umbrant {

namespace {

// Width factor of the tables' texts, and the narrower one of the texts that would crowd their cell.
constexpr double kTextWidthFactor = 0.8;
constexpr double kNarrowTextWidthFactor = 0.75;
// The tables are placed as drawn: the rotation typed for the insertion.
constexpr const char* kTableRotationText = "0";

// The heading line both tables share.
std::string PlaneHeightLine(const SkySettings& settings) {
    return "正射影　測定面高さ = " + FormatFixed("%.3f m", settings.planeHeightMm / 1000);
}

std::string ScaleStepLine(const SkySettings& settings, SkyMapType typ) {
    return "目盛間隔 " + settings.Type(typ).scaleStepText + "%%d";
}

// One text of a table: on its layer, narrowed, aligned vertically on its middle and horizontally
// as given (0 left, 1 centre, 2 right) at its point.
void AddTableText(CadBlock& block, const std::string& layer, const std::string& text, double x, double y,
                  double heightMm, int horizontal, double widthFactor = kTextWidthFactor) {
    const CadPoint p{x, y, 0};
    std::shared_ptr<CadText> t = block.AddText(text, p, heightMm);
    t->SetLayer(layer);
    t->SetScaleFactor(widthFactor);
    t->SetHorizontalAlignment(horizontal);
    t->SetVerticalAlignment(kAlignVMiddle);
    t->SetTextAlignmentPoint(p);
}

void AddTableLine(CadBlock& block, const std::string& layer, double x1, double y1, double x2, double y2) {
    block.AddLine(CadPoint{x1, y1, 0}, CadPoint{x2, y2, 0})->SetLayer(layer);
}

// The numbered records in list order, then ordered by number with the exchange sort.
std::vector<TTateiti> ListedRecords(const std::vector<TTateiti>& records) {
    std::vector<TTateiti> listed;
    for (const TTateiti& r : records)
        if (r.no >= 1) listed.push_back(r);
    for (std::size_t h = 0; h < listed.size(); ++h)
        for (std::size_t o = h + 1; o < listed.size(); ++o)
            if (listed[o].no < listed[h].no) std::swap(listed[h], listed[o]);
    return listed;
}

// The position table in block coordinates, its top-left corner at the origin; D is the row height.
void FillTateitiTable(CadBlock& block, const SkySettings& settings, SkyMapType typ,
                      const std::vector<TTateiti>& listed) {
    const std::string& layer = settings.positionLayer;
    const double s = settings.drawingScale;
    const double R = settings.RadiusMm(typ);
    const double D = 2 * settings.TextMm(typ);
    const double h = 0.5 * D;
    const int n = static_cast<int>(listed.size());
    const double bottom = -(n + 3) * D;

    // Row lines; the line below the group headings spares the "No." cell, and none runs between
    // the two rows of each column heading.
    for (int i = 0; i <= n + 3; ++i) {
        if (i == 2) continue;
        AddTableLine(block, layer, i == 1 ? 3 * D : 0, -i * D, 18 * D, -i * D);
    }
    // Column lines; those inside a group start below its heading.
    for (int i = 0; i <= 6; ++i) {
        const bool insideGroup = i == 2 || i == 4 || i == 5;
        AddTableLine(block, layer, 3 * i * D, insideGroup ? -D : 0, 3 * i * D, bottom);
    }

    const auto text = [&](const std::string& str, double xD, double yD, int horizontal,
                          double widthFactor = kTextWidthFactor) {
        AddTableText(block, layer, str, xD * D, yD * D, h, horizontal, widthFactor);
    };
    text(ScaleStepLine(settings, typ), 4, 3.5, kAlignLeft);
    text(PlaneHeightLine(settings), 4, 2.5, kAlignLeft);
    text("天空図半径(R) = " + FormatFixed("%.3f (図寸mm)", R / s), 4, 1.5, kAlignLeft);
    text("建物位置確認表", 4, 0.5, kAlignLeft);
    text("位置", 1.5, -1, kAlignCenter);
    text("No.", 1.5, -2, kAlignCenter);
    text("配置図", 6, -0.5, kAlignCenter);
    text("距離", 4.5, -1.5, kAlignCenter);
    text("高さ", 7.5, -1.5, kAlignCenter);
    text("(実寸m)", 4.5, -2.5, kAlignCenter);
    text("(実寸m)", 7.5, -2.5, kAlignCenter);
    text("天空図", 13.5, -0.5, kAlignCenter);
    text("方位角", 10.5, -1.5, kAlignCenter);
    text("仰角:h", 13.5, -1.5, kAlignCenter);
    text("R*cos(h)", 16.5, -1.5, kAlignCenter, kNarrowTextWidthFactor);
    text("(%%d)", 10.5, -2.5, kAlignCenter);
    text("(%%d)", 13.5, -2.5, kAlignCenter);
    text("(図寸mm)", 16.5, -2.5, kAlignCenter);

    for (int k = 1; k <= n; ++k) {
        const TTateiti& r = listed[static_cast<std::size_t>(k - 1)];
        const double y = -(k + 2.5);
        text("[" + std::to_string(r.no) + "]", 1.5, y, kAlignCenter);
        text(FormatFixed("%.3f", r.kyori / 1000), 5.75, y, kAlignRight);
        text(FormatFixed("%.3f", r.takasa / 1000), 8.75, y, kAlignRight);
        text(FormatFixed("%.3f", ListedAzimuthDeg(r.houido, settings.northDeg)), 11.75, y, kAlignRight,
             kNarrowTextWidthFactor);
        text(FormatFixed("%.3f", r.miagedo), 14.75, y, kAlignRight);
        text(FormatFixed("%.3f", r.rcosh / s), 17.75, y, kAlignRight);
    }
}

// The triangle table in block coordinates, its top-left corner at the origin; U is the row height.
void FillSansyaTable(CadBlock& block, const SkySettings& settings, SkyMapType typ,
                     std::span<const SkyTriangle> triangles, const SkySector& sector,
                     const SkyTriangleAreas& areas) {
    const std::string& layer = settings.triangleLayer;
    const double s = settings.drawingScale;
    const double R = settings.RadiusMm(typ);
    const double T = settings.TextMm(typ);
    const double U = 2 * T;
    const int n = static_cast<int>(triangles.size());

    for (int c = 0; c <= n + 2; ++c) AddTableLine(block, layer, 0, -c * U, 16 * U, -c * U);
    // The total row spans the first three columns: the two lines between them stop above it.
    for (int i = 0; i <= 4; ++i) {
        const int rows = (i == 1 || i == 2) ? n + 1 : n + 2;
        AddTableLine(block, layer, 4 * U * i, 0, 4 * U * i, -rows * U);
    }

    const auto text = [&](const std::string& str, double xU, double yU, int horizontal) {
        AddTableText(block, layer, str, xU * U, yU * U, T, horizontal);
    };
    text(ScaleStepLine(settings, typ), 1, 3.5, kAlignLeft);
    text(PlaneHeightLine(settings), 1, 2.5, kAlignLeft);
    text("天空図半径(R) = " + FormatFixed("%.3f(図寸mm)", R / s), 1, 1.5, kAlignLeft);
    text("三斜計算　最大分割角 = 10%%d", 1, 0.5, kAlignLeft);
    text("三角形No.", 2, -0.5, kAlignCenter);
    text("底辺(mm)", 7, -0.5, kAlignRight);
    text("高さ(mm)", 11, -0.5, kAlignRight);
    text("面積(mm2)", 15.5, -0.5, kAlignRight);

    for (int g = 0; g < n; ++g) {
        const TSansya& row = triangles[static_cast<std::size_t>(g)].row;
        const double y = -(g + 1.5);
        text(std::to_string(row.no), 2, y, kAlignCenter);
        text(FormatFixed("%.5f", row.teihen / s), 7.5, y, kAlignRight);
        text(FormatFixed("%.5f", row.takasa / s), 11.5, y, kAlignRight);
        text(FormatFixed("%.3f", row.menseki), 15.5, y, kAlignRight);
    }
    text("三斜面積合計", 1, -(n + 1.5), kAlignLeft);
    text(FormatFixed("%.3f", areas.sum), 15.5, -(n + 1.5), kAlignRight);

    const double projected = sector.sectorArea - areas.sum;
    text("扇形面積 (扇形中心角 = " + FormatFixed("%.3f", sector.thetaDeg) + "%%d)", 0.5, -(n + 2.5),
         kAlignLeft);
    text(FormatFixed("%.3f", sector.sectorArea), 15.5, -(n + 2.5), kAlignRight);
    text("扇形面積 - 三斜面積合計 = 水平円射影面積", 0.5, -(n + 3.5), kAlignLeft);
    text(FormatFixed("%.3f", projected), 15.5, -(n + 3.5), kAlignRight);
    text("天空図円面積", 0.5, -(n + 4.5), kAlignLeft);
    text(FormatFixed("%.3f", sector.circle), 15.5, -(n + 4.5), kAlignRight);
    text("三斜計算　　天空率", 0.5, -(n + 5.5), kAlignLeft);
    char formula[256];
    std::snprintf(formula, sizeof formula, "(%.3f - %.3f ) / %.3f * 100 = %.3f", sector.circle, projected,
                  sector.circle, areas.factor);
    text(std::string(formula) + "%", 0.5, -(n + 6.5), kAlignLeft);
}

}  // namespace

// The azimuth the position table lists: counter-clockwise from true east, in (-90, 270].
double ListedAzimuthDeg(double houidoDeg, double northDeg) {
    double a = 90 - northDeg + houidoDeg;
    while (a > 360) a -= 360;
    while (a < 0) a += 360;
    if (a > 270) a -= 360;
    return a;
}

InsertResult DrawTateiti(const SkySettings& settings, SkyMapType typ, CadConnection& cad, Shell& shell,
                         std::vector<TTateiti>& records) {
    InsertResult result;
    if (!cad.CadIsRunning()) return result;
    std::shared_ptr<CadApplication> app = cad.Application();
    shell.BringToFront(app->GetMainWindowHandle());
    std::shared_ptr<CadDocument> doc = app->GetActiveDocument();
    std::shared_ptr<CadBlock> block = AddNumberedBlock(*doc, kTenkuBlockPrefix);
    result.blockName = block->GetName();
    std::vector<TTateiti> listed = ListedRecords(records);
    if (listed.empty()) return result;
    records.clear();
    EnsureLayer(*doc, settings.positionLayer);
    FillTateitiTable(*block, settings, typ, listed);
    PlaceBlockInteractively(*app, *doc, shell, result.blockName, true, result, kTableRotationText);
    return result;
}

InsertResult DrawSansyaTable(const SkySettings& settings, SkyMapType typ, CadConnection& cad, Shell& shell,
                             std::span<const SkyTriangle> triangles, const SkySector& sector,
                             const SkyTriangleAreas& areas) {
    InsertResult result;
    if (!cad.CadIsRunning()) return result;
    std::shared_ptr<CadApplication> app = cad.Application();
    std::shared_ptr<CadDocument> doc = app->GetActiveDocument();
    EnsureLayer(*doc, settings.triangleLayer);
    std::shared_ptr<CadBlock> block = AddNumberedBlock(*doc, kTenkuBlockPrefix);
    result.blockName = block->GetName();
    FillSansyaTable(*block, settings, typ, triangles, sector, areas);
    PlaceBlockInteractively(*app, *doc, shell, result.blockName, true, result, kTableRotationText);
    return result;
}

}  // namespace umbrant
