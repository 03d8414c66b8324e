// The point tables and their operations.
#include "model/point_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "base/text_utils.h"

namespace umbrant {

namespace {
// Picks closer than this in x and in y are one point.
constexpr long double kSamePickTolerance = 0.00001L;
constexpr char32_t kBackspace = 8;
}  // namespace

PointTable::PointTable(std::vector<std::string> headers) {
    if (headers.empty()) throw std::invalid_argument("a point table needs at least one column");
    // The header's length fixes the column count. ColumnCount and SetRowCount read rows_[0]
    // without a check, so this row has to exist from here on.
    rows_.push_back(std::move(headers));
}

void PointTable::SetRowCount(int rows) {
    // The clamp keeps rows_[0] alive when the count is 0 or negative, and the fill value gives
    // each added row as many cells as the header.
    rows_.resize(static_cast<std::size_t>(std::max(rows, 1)), std::vector<std::string>(rows_[0].size()));
}

const std::string& PointTable::Cell(int row, int column) const {
    // Both indexes are checked by at(): one outside the table throws std::out_of_range, and so
    // does a negative one, which the cast makes huge.
    return rows_.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
}

void PointTable::SetCell(int row, int column, std::string text) {
    rows_.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column)) = std::move(text);
}

void PointTable::ReverseRows() {
    if (RowCount() < 3) return;
    // Starting at 1 leaves the header in place. With data rows 1 to 5 the swaps are 1 with 5 and 2
    // with 4, and row 3 stays.
    std::size_t lo = 1, hi = rows_.size() - 1;
    while (lo < hi) std::swap(rows_[lo++], rows_[hi--]);
}

std::string PointTable::ClipboardText() const {
    std::string text;
    for (const auto& row : rows_) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) text += '\t';
            text += row[c];
        }
        text += "\r\n";
    }
    return text;
}

PointTable MakeTokuteiTable() {
    return PointTable({"番号", " X座標", " Y座標", " 測定点", " 日影時間", " 入時刻 1", " 出時刻 1",
                       " 入時刻 2", " 出時刻 2", " 入時刻 3", " 出時刻 3"});
}

std::string FloatText(long double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15Lg", value);
    std::string text = buf;
    // The exponent as the table has always shown it: "1E20", "1.5E-5".
    const std::size_t e = text.find('e');
    // Without an exponent the text is final; this also covers "inf" and "nan", which hold no 'e'.
    if (e == std::string::npos) return text;
    std::string mantissa = text.substr(0, e);
    // The printf exponent is a sign followed by at least two digits, so the sign is at e + 1 and
    // the digits start at e + 2. A plus sign is dropped.
    std::string sign = text[e + 1] == '-' ? "-" : "";
    std::string digits = text.substr(e + 2);
    // Strips leading zeros but keeps at least one digit: "1.5e-05" leaves "05", one zero goes, and
    // the result is "1.5E-5".
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    return mantissa + "E" + sign + digits;
}

// Works in three passes over the points: repeats are marked with id -1, all points are sorted with
// the marked ones still among them, and the unmarked ones are written out.
void TempPointsToSG(std::vector<TTempPoint>& points, PointTable& table) {
    const std::size_t n = points.size();
    // Of picks repeated at one place under one name and plane height only the last stays; points
    // that share x and y but differ in name or plane are measured each.
    for (TTempPoint& p : points) p.id = 0;
    // The bound is written i + 1 < n because n - 1 would wrap round for an empty list.
    for (std::size_t i = 0; i + 1 < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (SamePoint2D(points[i].pt, points[j].pt, kSamePickTolerance) &&
                std::fabs(points[i].pt.z - points[j].pt.z) < kSamePickTolerance &&
                points[i].Name == points[j].Name) {
                // A point is dropped as soon as one later twin is found, even if that twin is
                // dropped in its turn: in a chain A, B, C where only neighbours are within the
                // tolerance, just C stays.
                points[i].id = -1;
                break;
            }

    // Order along the wider side of the plan box (dropped points included).
    if (n > 0) {
        long double xmin = points[0].pt.x, xmax = xmin, ymin = points[0].pt.y, ymax = ymin;
        for (const TTempPoint& p : points) {
            xmin = std::min(xmin, p.pt.x);
            xmax = std::max(xmax, p.pt.x);
            ymin = std::min(ymin, p.pt.y);
            ymax = std::max(ymax, p.pt.y);
        }
        // Equal extents, a single point included, sort by y.
        const bool byX = xmax - xmin > ymax - ymin;
        auto key = [byX](const TTempPoint& p) { return byX ? p.pt.x : p.pt.y; };
        // An exchange sort, as the table has always ordered equal keys.
        for (std::size_t l = 0; l + 1 < n; ++l)
            for (std::size_t u = l + 1; u < n; ++u)
                if (key(points[l]) > key(points[u])) std::swap(points[l], points[u]);
    }

    // Room for every point first, so that the writes below stay in range; the call after the loop
    // cuts off the rows that dropped points left over.
    table.SetRowCount(static_cast<int>(n) + 1);
    int r = 0;
    for (const TTempPoint& p : points) {
        if (p.id < 0) continue;
        ++r;
        // Numbers count the kept points only: five picks with one dropped are numbered 1 to 4
        // without a gap.
        const std::string number = std::to_string(r);
        table.SetCell(r, kColNumber, number);
        table.SetCell(r, kColX, FloatText(p.pt.x));
        table.SetCell(r, kColY, FloatText(p.pt.y));
        // Dividing by 1000 gives metres, so a z of 4000 is shown as "4".
        table.SetCell(r, kColTotal, FloatText(p.pt.z / 1000));
        table.SetCell(r, kColName, p.Name.empty() ? number : p.Name);
        // SetRowCount keeps the texts of existing rows, so times from an earlier computation would
        // otherwise stand beside the new points.
        for (int c = kColTotal + 1; c < table.ColumnCount(); ++c) table.SetCell(r, c, "");
    }
    table.SetRowCount(r + 1);
    points.clear();
}

TablePoints PointsOfTable(const PointTable& table, double planeHeightMm) {
    TablePoints out;
    for (int r = 1; r < table.RowCount(); ++r) {
        MeasurementPoint p;
        // An unreadable row is skipped and does not end the list, which is why the row numbers are
        // returned too: if row 2 is blank, points 0 and 1 come from rows 1 and 3.
        if (!ReadNumber(table.Cell(r, kColX), p.x) || !ReadNumber(table.Cell(r, kColY), p.y)) continue;
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        p.name = table.Cell(r, kColName);
        p.planeHeightMm = planeHeightMm;
        out.points.push_back(std::move(p));
        out.rows.push_back(r);
    }
    return out;
}

std::optional<std::string> RowNameForEdit(const PointTable& table, int row) {
    // The bounds are tested first because Cell throws outside the table. Any text in the X cell is
    // enough here, even one that PointsOfTable cannot read as a number.
    if (row < 1 || row >= table.RowCount() || table.Cell(row, kColX).empty()) return std::nullopt;
    return table.Cell(row, kColName);
}

bool RenameRow(PointTable& table, int row, const std::string& name) {
    if (row < 1 || row >= table.RowCount() || table.Cell(row, kColX).empty()) return false;
    table.SetCell(row, kColName, name);
    return true;
}

bool PlaneHeightKeyAccepted(char32_t key) {
    // Each key is judged alone, so a text such as "1.2.3" can still be typed and has to be dealt
    // with where the field is read.
    return (key >= U'0' && key <= U'9') || key == U'.' || key == kBackspace;
}

}  // namespace umbrant
