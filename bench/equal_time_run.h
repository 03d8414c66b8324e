// The whole ground equal-time run without a drawing, as the benchmarks time it: the pre-pass, the
// count and every level traced and smoothed.
#pragma once

#include "equaltime/equal_time.h"
#include "geometry/building.h"

namespace umbrant {

inline ShadeCounts& BenchGrid() {
    static ShadeCounts counts;
    return counts;
}

// The number of lines traced; threads as the counting pass takes them.
inline int RunEqualTime(const BuildingModel& model, const EqualTimeSettings& s, int threads = 0) {
    const SolarContext ctx(s.season, s.latitude, s.northDeg);
    ShadeCounts& counts = BenchGrid();
    const EqualTimeCount count = CountEqualTime(model, ctx, s, counts, nullptr, {}, threads);
    ShadowMask mask(count.frame.N);
    int lines = 0;
    for (int item = kLevelCount - 1; item >= 0; --item) {
        LevelSearch search;
        search.n = count.frame.N;
        search.threshold = LevelThreshold(LevelHours(item), count.stepSeconds, s.startHours, s.endHours);
        search.smoothWindow = s.smoothWindow;
        search.toPoint = [&](const GridCell& c) {
            return MakeAcadPoint(count.frame.X(c.column), count.frame.Y(c.row), 0);
        };
        lines += static_cast<int>(TraceLevel(counts, mask, search).contours.size());
    }
    return lines;
}

}  // namespace umbrant
