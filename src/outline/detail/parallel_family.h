// The largest family of segments of one direction in a list (the long sides of a shadow figure),
// indexed by their offset across that direction, for the searches that would otherwise meet all of
// a member's neighbours.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "geometry/line_ent.h"

namespace umbrant::outline_detail {

// The largest group of segments of one direction (within kFamilyAngle), when it is large enough to
// slow the searches down, with each member's offset across that direction and its extent along it.
constexpr long double kFamilyAngle = 1e-9L;
// Two members can only cross when their lines lie this close, plus how far two directions within
// the family can part over the members' lengths.
constexpr long double kFamilyReach = 1e-3L;
// How far past a member's extent along the direction a crossing with a segment of another direction
// is looked for: far beyond the rounding of the crossing of two nearly parallel segments.
constexpr long double kAlongReach = 1.0L;

struct ParallelFamily {
    bool used = false;
    std::vector<char> member;
    long double ux = 1, uy = 0;  // the direction
    long double longest = 0;
    struct Entry {
        long double across = 0;
        long double from = 0, to = 0;  // extent along the direction
        std::uint32_t index = 0;
    };
    std::vector<Entry> byAcross;    // members sorted by their offset across the direction
    std::vector<std::size_t> slot;  // per member: its entry

    // Calls visit(j) for every member j whose line may meet member i's within both extents (the
    // reach is the same for every pair, so j finds i whenever i finds j).
    template <class Visit>
    void ForNearlySameLine(std::size_t i, Visit visit) const {
        const Entry& e = byAcross[slot[i]];
        const long double reach = kFamilyReach + 8 * kFamilyAngle * longest;
        auto it = std::lower_bound(byAcross.begin(), byAcross.end(), e.across - reach,
                                   [](const Entry& a, long double v) { return a.across < v; });
        for (; it != byAcross.end() && it->across <= e.across + reach; ++it) {
            if (it->to < e.from - kFamilyReach || it->from > e.to + kFamilyReach) continue;
            visit(it->index);
        }
    }

    // Calls visit(j) for every member j that may cross the segment s of another direction: its
    // offset lies within s's span across the direction and its extent along it meets s's. A
    // crossing lies on both, and a member's offset changes along it by no more than the family's
    // width of directions allows over its length.
    template <class Visit>
    void ForCrossingSpan(const TLineEnt& s, Visit visit) const {
        const long double c0 = s.st.y * ux - s.st.x * uy, c1 = s.ed.y * ux - s.ed.x * uy;
        const long double a0 = s.st.x * ux + s.st.y * uy, a1 = s.ed.x * ux + s.ed.y * uy;
        const long double reach = kFamilyReach + 8 * kFamilyAngle * longest;
        const long double lo = std::min(c0, c1) - reach, hi = std::max(c0, c1) + reach;
        const long double from = std::min(a0, a1) - kAlongReach, to = std::max(a0, a1) + kAlongReach;
        auto it = std::lower_bound(byAcross.begin(), byAcross.end(), lo,
                                   [](const Entry& a, long double v) { return a.across < v; });
        for (; it != byAcross.end() && it->across <= hi; ++it) {
            if (it->to < from || it->from > to) continue;
            visit(it->index);
        }
    }
};

// The direction of the largest group of segments of one direction (within kFamilyAngle, folded to
// [0, pi)), when at least a fifth of the segments share it; each segment's folded direction (-1
// when too short to have one) goes to angle. Which segments share the direction only decides which
// search finds a segment's neighbours (each search finds them all), so the directions are worked
// out in double precision.
std::optional<long double> FamilyDirection(const std::vector<TLineEnt>& segs, std::vector<double>& angle);

// The family of the segments (unused when no direction is shared by enough of them).
ParallelFamily FindParallelFamily(const std::vector<TLineEnt>& segs);

}  // namespace umbrant::outline_detail
