// An index of the end points of a list of segments: which segments have an end the same as a point.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "base/checked_int.h"
#include "geometry/line_ent.h"
#include "outline/detail/tolerances.h"

namespace umbrant::outline_detail {

// Cells of the end point grids: many times the point tolerance, so that the points the same as a
// given one lie in its cell or the next.
constexpr long double kEndCell = 1e-3L;

// The end points of a list by the cells of a fine grid, filed by a hash of the cell in one array
// (eight bytes a point: the segment's number and a second hash of the cell, which tells the cells
// that share a slot apart), to find the segments with an end the same as a point.
class EndIndex {
  public:
    explicit EndIndex(std::span<const TLineEnt> segs) {
        const std::size_t n = 2 * segs.size();
        while ((std::size_t{1} << bits_) < 2 * n) ++bits_;
        start_.assign((std::size_t{1} << bits_) + 1, 0);
        std::vector<Entry> entries(n);
        std::vector<std::uint32_t> slot(n);
        for (std::size_t i = 0; i < segs.size(); ++i)
            for (std::size_t e = 0; e < 2; ++e) {
                const TAcadPoint& q = e == 0 ? segs[i].st : segs[i].ed;
                const std::uint64_t h = Hash(CellOf(q.x), CellOf(q.y));
                slot[2 * i + e] = Slot(h);
                ++start_[slot[2 * i + e] + 1];
                entries[2 * i + e] = {Check(h), static_cast<std::uint32_t>(i)};
            }
        for (std::size_t k = 1; k < start_.size(); ++k) start_[k] += start_[k - 1];
        // Filed by slot, each slot in list order.
        entries_.resize(n);
        std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
        for (std::size_t k = 0; k < n; ++k) entries_[fill[slot[k]]++] = entries[k];
    }
    // The segments with an end that may be the same as p, in list order, each once (and now and
    // then one more whose cell hashes alike).
    const std::vector<std::uint32_t>& Near(const TAcadPoint& p) { return Near(p, found_); }
    // The same into found, which the caller keeps: threads with their own may ask at once.
    const std::vector<std::uint32_t>& Near(const TAcadPoint& p, std::vector<std::uint32_t>& found) const {
        found.clear();
        const long long x0 = CellOf(p.x - 2 * kSame), x1 = CellOf(p.x + 2 * kSame);
        const long long y0 = CellOf(p.y - 2 * kSame), y1 = CellOf(p.y + 2 * kSame);
        for (long long cx = x0; cx <= x1; ++cx)
            for (long long cy = y0; cy <= y1; ++cy) {
                const std::uint64_t h = Hash(cx, cy);
                const std::uint32_t s = Slot(h), check = Check(h);
                for (std::uint32_t k = start_[s]; k < start_[s + 1]; ++k)
                    if (entries_[k].check == check) found.push_back(entries_[k].item);
            }
        if (found.size() > 1) {
            std::sort(found.begin(), found.end());
            found.erase(std::unique(found.begin(), found.end()), found.end());
        }
        return found;
    }

  private:
    struct Entry {
        std::uint32_t check, item;
    };
    static long long CellOf(long double v) {
        const double c = static_cast<double>(v) / static_cast<double>(kEndCell);
        const long long i = CheckedInteger(std::trunc(c));
        return c < static_cast<double>(i) ? i - 1 : i;
    }
    static std::uint64_t Hash(long long cx, long long cy) {
        std::uint64_t h = static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^
                          (static_cast<std::uint64_t>(cy) + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ull;
        return h ^ (h >> 32);
    }
    std::uint32_t Slot(std::uint64_t h) const {
        return static_cast<std::uint32_t>(h & ((std::uint64_t{1} << bits_) - 1));
    }
    static std::uint32_t Check(std::uint64_t h) { return static_cast<std::uint32_t>(h >> 32); }
    int bits_ = 1;
    std::vector<std::uint32_t> start_;  // per slot: its first entry; one more at the end
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> found_;
};

}  // namespace umbrant::outline_detail
