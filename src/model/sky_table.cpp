// The measurement-point grid of the sky factor.
#include "model/sky_table.h"

#include "base/text_utils.h"

namespace umbrant {

namespace {

bool RowHoldsPoint(const PointTable& table, int row) {
    // The range test must come first, as Cell throws outside the table. X and Y only have to be
    // non-empty; whether they read as numbers is not tested here.
    return row >= 1 && row < table.RowCount() && !table.Cell(row, kSkyColX).empty() &&
           !table.Cell(row, kSkyColY).empty();
}

// The row's point as the CAD command line would read "X,Y,0", on the given plane.
MeasurementPoint RowPoint(const PointTable& table, int row, double planeHeightMm) {
    TAcadPoint p;
    ParsePoint(table.Cell(row, kSkyColX) + "," + table.Cell(row, kSkyColY) + ",0", p);
    return MeasurementPoint{static_cast<double>(p.x), static_cast<double>(p.y), table.Cell(row, kSkyColName),
                            planeHeightMm};
}

// The plane the row's cell gives, or the one carried from the rows before it.
double RowPlaneMm(const PointTable& table, int row, double carriedMm) {
    const std::string& cell = table.Cell(row, kSkyColPlane);
    // Only a truly empty cell takes the carried plane; one that holds just a blank is read as a
    // height.
    return cell.empty() ? carriedMm : PlaneHeightMmOfText(cell);
}

std::string Figure(double v) {
    return FormatFixed("%.3f", v);
}

}  // namespace

PointTable MakeSokuteiTable() {
    // The last heading is blank but has to be there: it makes the eighth column, into which
    // WriteSkyFactors puts the AREA heading and figures.
    return PointTable({"番号", " X座標", " Y座標", " 測定点", " 測定面", " 内接", " 外接", ""});
}

SkyTablePoints SkyPointsOfTable(const PointTable& table, double planeHeightMm) {
    SkyTablePoints out;
    // Carried from row to row: with the tab's plane at 4000 and plane cells "", "1.5" and "", the
    // three points are measured at 4000, 1500 and 1500.
    double plane = planeHeightMm;
    for (int k = 1; k < table.RowCount(); ++k) {
        // The points before the gap are still returned, so a caller has to look at gap as well. A
        // grid with only its header gives neither points nor a gap.
        if (!RowHoldsPoint(table, k)) {
            out.gap = Refusal{kSkyNoPointsMessage};
            break;
        }
        plane = RowPlaneMm(table, k, plane);
        out.points.push_back(RowPoint(table, k, plane));
        out.rows.push_back(k);
    }
    return out;
}

std::optional<MeasurementPoint> SkyPointOfRow(const PointTable& table, int row, double planeHeightMm) {
    if (!RowHoldsPoint(table, row)) return std::nullopt;
    // Nothing is carried in from the rows above, so a row with an empty plane cell can be on
    // another plane here than in SkyPointsOfTable.
    return RowPoint(table, row, RowPlaneMm(table, row, planeHeightMm));
}

void WriteSkyFactors(PointTable& table, const std::vector<int>& rows, const SkyFactorsResult& result) {
    if (result.Refused()) return;
    table.SetCell(0, kSkyColPlanned, " 計画");
    table.SetCell(0, kSkyColConforming, " 適合");
    table.SetCell(0, kSkyColArea, " AREA");
    for (int row : rows) {
        table.SetCell(row, kSkyColPlanned, "");
        table.SetCell(row, kSkyColConforming, "");
        // Any colon marks the text as a time, so "1:30" becomes "0". An empty cell stays empty and
        // goes on taking the plane of the row before it.
        if (table.Cell(row, kSkyColPlane).find(':') != std::string::npos)
            table.SetCell(row, kSkyColPlane, "0");
    }
    for (std::size_t i = 0; i < result.points.size() && i < rows.size(); ++i) {
        const SkyFactors& f = result.points[i].factors;
        // Must be tested before planned and conforming are dereferenced below; for a point that is
        // not ok those two cells stay blank from the loop above.
        if (!f.ok) continue;
        table.SetCell(rows[i], kSkyColPlanned, Figure(*f.planned));
        table.SetCell(rows[i], kSkyColConforming, Figure(*f.conforming));
        // The area can be missing although the point is ok; the cell is then emptied so that no
        // earlier figure stays.
        table.SetCell(rows[i], kSkyColArea, f.area ? Figure(*f.area) : "");
    }
}

int NextSkyRow(const PointTable& table, int row) {
    // With three data rows RowCount is 4, so row 2 leads to 3 and row 3 to 1. A grid without data
    // rows also gives 1, which the other row functions reject as out of range.
    return row + 1 < table.RowCount() ? row + 1 : 1;
}

std::optional<SkyRowFields> SkyRowForEdit(const PointTable& table, int row) {
    // X alone is enough to show the fields, while writing a plane height needs Y as well.
    if (row < 1 || row >= table.RowCount() || table.Cell(row, kSkyColX).empty()) return std::nullopt;
    return SkyRowFields{table.Cell(row, kSkyColName), table.Cell(row, kSkyColPlane)};
}

bool SetRowPlaneHeight(PointTable& table, int row, const std::string& height) {
    if (!RowHoldsPoint(table, row)) return false;
    // An empty height is written too, which puts the row back on the carried plane;
    // EnterRowPlaneHeight skips blank text instead.
    table.SetCell(row, kSkyColPlane, height);
    return true;
}

bool SkyHeightKeyAccepted(char32_t key) {
    constexpr char32_t kBackspace = 8, kEnter = 13;
    // Lets through the minus sign and Enter, which PlaneHeightKeyAccepted drops.
    return (key >= U'0' && key <= U'9') || key == U'.' || key == U'-' || key == kEnter || key == kBackspace;
}

int EnterRowPlaneHeight(PointTable& table, int row, const std::string& height) {
    if (!RowHoldsPoint(table, row)) return row;
    // Trimming serves only the test: the height is stored as typed, and blank text leaves the cell
    // as it was while the selection still moves on.
    if (!TrimText(height).empty()) table.SetCell(row, kSkyColPlane, height);
    return NextSkyRow(table, row);
}

}  // namespace umbrant
