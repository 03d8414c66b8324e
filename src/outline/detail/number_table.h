// An open hash table of numbers, for the exact matches of the grouped build (ends at the same
// place, repeats of a segment).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace umbrant::outline_detail {

// An open hash table of numbers, four bytes a slot, at most half full with `count` numbers filed.
class NumberTable {
  public:
    explicit NumberTable(std::size_t count) {
        int bits = 4;
        while ((std::size_t{1} << bits) < 2 * count) ++bits;
        mask_ = (std::uint64_t{1} << bits) - 1;
        slots_.assign(mask_ + 1, kEmpty);
    }
    // The number filed under hash h for which same(number) holds; when there is none, number is
    // filed there and returned.
    template <class Same>
    std::uint32_t FindOrFile(std::uint64_t h, std::uint32_t number, Same same) {
        for (h = (h ^ (h >> 31)) & mask_;; h = (h + 1) & mask_) {
            std::uint32_t& slot = slots_[h];
            if (slot == kEmpty) return slot = number;
            if (same(slot)) return slot;
        }
    }

  private:
    static constexpr std::uint32_t kEmpty = UINT32_MAX;
    std::uint64_t mask_ = 0;
    std::vector<std::uint32_t> slots_;
};

}  // namespace umbrant::outline_detail
