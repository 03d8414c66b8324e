// The family of parallel segments of a list.
#include "outline/detail/parallel_family.h"

#include <cmath>
#include <numbers>

#include "base/key_sort.h"

namespace umbrant::outline_detail {

// Each long enough segment's angle, folded so that both ways along a line agree, falls into a bin
// kFamilyAngle wide. Sorting the bins turns the fullest into the longest run, whose middle is the
// direction returned. FindParallelFamily then picks the members from the same angles.
std::optional<long double> FamilyDirection(const std::vector<TLineEnt>& segs, std::vector<double>& angle) {
    const std::size_t n = segs.size();
    if (n < 256) return std::nullopt;
    angle.assign(n, -1);
    std::vector<std::uint64_t> bins;  // each a direction's bin, not below 0
    bins.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double dx = static_cast<double>(segs[i].ed.x - segs[i].st.x);
        const double dy = static_cast<double>(segs[i].ed.y - segs[i].st.y);
        if (dx * dx + dy * dy < 1e-6) continue;  // shorter than 1e-3: no direction worth a family
        double a = std::atan2(dy, dx);
        if (a < 0) a += std::numbers::pi;
        // A tiny negative angle plus pi can round to pi itself, which must become 0 to stay in the
        // half-open range.
        if (a >= std::numbers::pi) a -= std::numbers::pi;
        angle[i] = a;
        bins.push_back(static_cast<std::uint64_t>(std::floor(a / static_cast<double>(kFamilyAngle))));
    }
    // The fullest bin, the lowest of equally full ones.
    {
        std::vector<std::uint64_t> sorted;
        sorted.reserve(bins.size());
        for (std::uint32_t k : StableOrder(bins)) sorted.push_back(bins[k]);
        bins = std::move(sorted);
    }
    std::uint64_t bin = 0;
    std::size_t most = 0;
    for (std::size_t k = 0; k < bins.size();) {
        std::size_t e = k;
        while (e < bins.size() && bins[e] == bins[k]) ++e;
        if (e - k > most) {
            most = e - k;
            bin = bins[k];
        }
        k = e;
    }
    // The fifth is of all segments, short ones included: 1000 segments need a run of 200.
    if (most * 5 < n) return std::nullopt;
    return (static_cast<long double>(bin) + 0.5L) * kFamilyAngle;
}

ParallelFamily FindParallelFamily(const std::vector<TLineEnt>& segs) {
    ParallelFamily f;
    const std::size_t n = segs.size();
    std::vector<double> angle;
    const std::optional<long double> direction = FamilyDirection(segs, angle);
    if (!direction) return f;
    const long double centre = *direction;
    f.used = true;
    f.ux = std::cos(centre);
    f.uy = std::sin(centre);
    f.member.assign(n, 0);
    f.slot.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        // One and a half widths take in the bin and its neighbours, so a direction straddling a
        // bin's edge is not split: bin 3 has its centre at 3.5e-9 and takes 2e-9 to 5e-9.
        if (angle[i] < 0 || std::fabs(angle[i] - centre) > 1.5L * kFamilyAngle) continue;
        f.member[i] = 1;
        const TLineEnt& s = segs[i];
        const long double a0 = s.st.x * f.ux + s.st.y * f.uy, a1 = s.ed.x * f.ux + s.ed.y * f.uy;
        // With direction (1, 0), a segment from (5, 2) to (1, 2) gets across 2 and extent 1 to 5.
        f.byAcross.push_back({s.st.y * f.ux - s.st.x * f.uy, std::min(a0, a1), std::max(a0, a1),
                              static_cast<std::uint32_t>(i)});
        f.longest = std::max(f.longest, std::fabs(a1 - a0));
    }
    StableSortByLongKey(f.byAcross, [](const ParallelFamily::Entry& e) { return e.across; });
    // Non-members keep slot 0, also a real entry, so check member before using slot.
    for (std::size_t k = 0; k < f.byAcross.size(); ++k) f.slot[f.byAcross[k].index] = k;
    return f;
}

}  // namespace umbrant::outline_detail
