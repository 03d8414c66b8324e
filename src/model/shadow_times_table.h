// The shadow-times table and its computation: the points of the table handed to ComputeShadowTimes,
// the figures written back into the rows, and the lines the table is written into the drawing as.
#pragma once

#include <string>
#include <vector>

#include "base/run_control.h"
#include "model/point_table.h"
#include "points/shadow_times.h"

namespace umbrant {

// Writes the figures into columns 4 to 10 of the rows the points came from, after emptying those
// columns of every data row (a refused run leaves the table as it was): the total shadow time (only when the
// run was done) and up to three intervals as FormatTimeHMS texts. An interval open at the end of the day ends
// one step after the last instant; one still open when the run stopped has no out time.
void WriteShadowTimes(PointTable& table, const std::vector<int>& rows, const ShadowTimesResult& result);

// GetTokuteiJikan: the shadow times of every data row that holds a point, each measured on the
// tab's plane, written into the table.
ShadowTimesResult GetTokuteiJikan(PointTable& table, const BuildingModel& building,
                                  const ShadowTimesSettings& settings, double planeHeightMm, RunControl& run,
                                  int threads = 0);

// The lines the table is written as: the heading "測定面の高さ= 4.0 メートル /評価時間= 30 秒" (the
// plane as typed), then one line per data row, "name total [in-out]  [in-out] ...". A row without
// a name gets its number, in the table too.
std::vector<std::string> NiniTextLines(PointTable& table, const std::string& planeHeightText,
                                       int evalSeconds);

}  // namespace umbrant
