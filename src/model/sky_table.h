// The grid of the sky factor's measurement points: its columns, the points its rows hand the
// recompute and the maps, the figures written back, and the edits of a row's name and plane.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/refusal.h"
#include "model/point_table.h"
#include "sky/sky_recompute.h"

namespace umbrant {

// The columns of the measurement-point grid.
enum SokuteiColumn {
    kSkyColNumber = 0,
    kSkyColX = 1,
    kSkyColY = 2,
    kSkyColName = 3,
    kSkyColPlane = 4,  // the measurement-plane height, metres
    kSkyColPlanned = 5,
    kSkyColConforming = 6,
    kSkyColArea = 7,
};
inline constexpr int kSokuteiColumnCount = 8;
// The empty grid: "番号", " X座標", " Y座標", " 測定点", " 測定面", " 内接", " 外接" and a column for the
// AREA figure that the first recompute heads.
PointTable MakeSokuteiTable();

// The points of the grid's rows from row 1 on, as far as they hold one (X and Y given): each named by
// its name cell and measured on the plane of its plane cell, read in metres (a cell that is not a
// number, a time left there, counts 0); an empty plane cell keeps the plane of the row before it,
// the first the tab's plane. A row that holds no point ends the list, with the refusal the window
// shows for it.
struct SkyTablePoints {
    std::vector<MeasurementPoint> points;
    std::vector<int> rows;  // rows[i] holds points[i]
    std::optional<Refusal> gap;
};
SkyTablePoints SkyPointsOfTable(const PointTable& table, double planeHeightMm);
// The point of one row, on the plane of its plane cell or, when that is empty, the tab's plane; none
// for a row that holds no point.
std::optional<MeasurementPoint> SkyPointOfRow(const PointTable& table, int row, double planeHeightMm);

// Writes a recompute's figures into the rows the points came from, as "%.3f" under the headings
// " 計画", " 適合" and " AREA"; a point without both triangle figures gets empty cells. A time left in
// a plane cell of those rows becomes "0". A refused recompute leaves the grid as it was.
void WriteSkyFactors(PointTable& table, const std::vector<int>& rows, const SkyFactorsResult& result);

// The row after `row`, from the last back to row 1: where "作図" moves the current row.
int NextSkyRow(const PointTable& table, int row);

// The grid edits: the name and height fields show the selected row's cells; editing them writes the
// row (only a row holding a point). SetRowPlaneHeight returns true when the row changed, which
// disables the draw buttons until the next recompute.
struct SkyRowFields {
    std::string name;
    std::string planeHeight;
};
std::optional<SkyRowFields> SkyRowForEdit(const PointTable& table, int row);
bool SetRowPlaneHeight(PointTable& table, int row, const std::string& height);
// The height field's keys: digits, ".", "-", Enter and Backspace.
bool SkyHeightKeyAccepted(char32_t key);
// Enter in the height field: writes a non-empty (trimmed) height into the row and returns the row
// to select next (one down, from the last back to 1); the row itself when it holds no point.
int EnterRowPlaneHeight(PointTable& table, int row, const std::string& height);

}  // namespace umbrant
