// The tables of picked points: rows of text cells under a header row, as the window's grids show
// them, and the operations on them that do not need a drawing (filling from picks, reversing,
// renaming, the clipboard text).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "geometry/line_ent.h"

namespace umbrant {

// Rows of text cells; row 0 is the header row and never moves. Every row has the same number of
// cells. The table is the only store of the points: a computation is handed the points the rows
// hold (PointsOfTable), in row order, so a renamed or reordered row is what counts.
class PointTable {
  public:
    explicit PointTable(std::vector<std::string> headers);

    int ColumnCount() const { return static_cast<int>(rows_[0].size()); }
    // Header row included.
    int RowCount() const { return static_cast<int>(rows_.size()); }
    // Keeps the header and the first rows; new rows are empty. At least the header row stays.
    void SetRowCount(int rows);

    const std::string& Cell(int row, int column) const;
    void SetCell(int row, int column, std::string text);
    const std::vector<std::string>& Row(int row) const { return rows_.at(static_cast<std::size_t>(row)); }

    // Puts the data rows in reverse order by swapping whole rows from both ends toward the middle
    // (the number column moves with its row). Fewer than two data rows: nothing changes.
    void ReverseRows();
    // Every row, header included: cells joined by a tab, each row ended by CR LF (the last one too).
    std::string ClipboardText() const;

  private:
    std::vector<std::vector<std::string>> rows_;
};

// The columns of the shadow-times table.
enum TokuteiColumn {
    kColNumber = 0,
    kColX = 1,
    kColY = 2,
    kColName = 3,
    kColTotal = 4,  // the picks write the point's height in metres here; a computation replaces it
    kColIn1 = 5,    // in and out of the three listed shadow intervals: 5/6, 7/8, 9/10
    kColOut3 = 10,
};
inline constexpr int kTokuteiColumnCount = 11;

// The empty shadow-times table with its header row.
PointTable MakeTokuteiTable();

// A number as the table writes it: general format with up to 15 significant digits ("1234.5",
// "-20", "1E20").
std::string FloatText(long double value);

// Turns picked points into the table's data rows and empties `points`. Of points that coincide in
// plan (within 0.00001) only the last stays. The rows follow x when the points spread wider than
// high, y otherwise. Each row: number, x, y, name (the number when the name is empty), height in
// metres; the cells after it are emptied.
void TempPointsToSG(std::vector<TTempPoint>& points, PointTable& table);

// The points the data rows hold, in row order, and the rows they came from.
struct TablePoints {
    std::vector<MeasurementPoint> points;
    std::vector<int> rows;  // rows[i] holds points[i]
};
// Every data row whose X and Y cells read as numbers is a point, named by its name cell and
// measured on the given plane.
TablePoints PointsOfTable(const PointTable& table, double planeHeightMm);

// The name of a data row that holds a point (an x value), for the rename field; none otherwise.
std::optional<std::string> RowNameForEdit(const PointTable& table, int row);
// Gives a data row that holds a point the new name; false (and nothing changed) otherwise.
bool RenameRow(PointTable& table, int row, const std::string& name);

// The key filter of the plane-height field: digits, the full stop and Backspace pass, every other
// key (the minus sign and Enter included) is dropped.
bool PlaneHeightKeyAccepted(char32_t key);

}  // namespace umbrant
