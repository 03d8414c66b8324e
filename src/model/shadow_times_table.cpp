// The shadow-times table filled from the computation.
#include "model/shadow_times_table.h"

namespace umbrant {

namespace {
// The columns of the in and out times of interval i (0, 1, 2).
int InColumn(std::size_t i) {
    // Each interval takes two neighbouring columns: i = 2 gives 5 + 4 = 9, and its out time goes
    // into column 10.
    return kColIn1 + 2 * static_cast<int>(i);
}
}  // namespace

void WriteShadowTimes(PointTable& table, const std::vector<int>& rows, const ShadowTimesResult& result) {
    if (result.Refused()) return;
    // Goes over every data row, not just those in rows, so a row that gave no point keeps no old
    // figures. The height that TempPointsToSG put into the total column goes too.
    for (int r = 1; r < table.RowCount(); ++r)
        for (int c = kColTotal; c <= kColOut3 && c < table.ColumnCount(); ++c) table.SetCell(r, c, "");
    const double q = result.stepMinutes;
    const int K = result.instants;
    // Results and rows are matched by position alone, so result.points must be in the order of the
    // points that were handed in.
    for (std::size_t i = 0; i < result.points.size() && i < rows.size(); ++i) {
        const PointShadowTimes& p = result.points[i];
        const int row = rows[i];
        // At most three intervals are expected: a fourth would need column 11, which an
        // eleven-column table lacks, and SetCell would throw.
        for (std::size_t k = 0; k < p.intervals.size(); ++k) {
            const ShadowInterval& interval = p.intervals[k];
            table.SetCell(row, InColumn(k), FormatTimeHMS(interval.inHours));
            if (!interval.outInstant) continue;
            // The end of the day is shown as one step after the last instant.
            const double out = *interval.outInstant == K ? InstantHours(result.startHours, K - 1, q) + q / 60
                                                         : *interval.outHours;
            table.SetCell(row, InColumn(k) + 1, FormatTimeHMS(out));
        }
        // Shaded instants times the step in minutes, over 60, gives hours: 9 instants of 10
        // minutes are 1.5 hours. With another status, or no instants, the cell stays empty from
        // the clearing above.
        if (K > 0 && (result.status == StudyStatus::Done || result.status == StudyStatus::Partial))
            table.SetCell(row, kColTotal, FormatTimeHMS(p.shadedInstants * q / 60));
    }
}

ShadowTimesResult GetTokuteiJikan(PointTable& table, const BuildingModel& building,
                                  const ShadowTimesSettings& settings, double planeHeightMm, RunControl& run,
                                  int threads) {
    // The row numbers taken here stay valid until the results are written, as the table is not
    // resized in between. Writing leaves columns 0 to 3 alone, so the same points can be computed
    // again.
    const TablePoints points = PointsOfTable(table, planeHeightMm);
    ShadowTimesInput input{building, settings, points.points, threads};
    const ShadowTimesResult result = ComputeShadowTimes(input, run);
    WriteShadowTimes(table, points.rows, result);
    return result;
}

std::vector<std::string> NiniTextLines(PointTable& table, const std::string& planeHeightText,
                                       int evalSeconds) {
    std::vector<std::string> lines;
    lines.push_back("測定面の高さ= " + planeHeightText +
                    " メートル /評価時間= " + std::to_string(EvalStepSeconds(evalSeconds)) + " 秒");
    for (int r = 1; r < table.RowCount(); ++r) {
        // Has to come before the line is put together, so that the line and the table show the
        // same name.
        if (table.Cell(r, kColName).empty()) table.SetCell(r, kColName, std::to_string(r));
        auto cell = [&](int c) { return table.Cell(r, c); };
        // The first pair of brackets is written even when there is no interval, giving "[-]"; the
        // second and third appear only if their in time has text.
        std::string line = cell(3) + " " + cell(4) + " [" + cell(5) + "-" + cell(6) + "] ";
        if (!cell(7).empty()) line += " [" + cell(7) + "-" + cell(8) + "] ";
        if (!cell(9).empty()) line += " [" + cell(9) + "-" + cell(10) + "] ";
        lines.push_back(line);
    }
    return lines;
}

}  // namespace umbrant
