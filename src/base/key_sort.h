// Stable sorts by a numeric key in linear passes over the items (a radix sort of the key's bits),
// for the long lists of points and segments that the outline engine orders by one coordinate:
// there a sort by comparisons spends most of its time in mispredicted branches.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

namespace umbrant {

// The bits of v as an unsigned number that orders as the values do (-0 as +0; no NaN).
inline std::uint64_t OrderedBits(double v) {
    v += 0.0;
    std::uint64_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    return (u >> 63) != 0 ? ~u : (u | (std::uint64_t{1} << 63));
}

// The places of the keys in ascending order; equal keys in the order they are given.
inline std::vector<std::uint32_t> StableOrder(std::span<const std::uint64_t> keys) {
    const std::size_t n = keys.size();
    struct Entry {
        std::uint64_t key;
        std::uint32_t place;
    };
    std::vector<Entry> from(n), to(n);
    for (std::size_t k = 0; k < n; ++k) from[k] = {keys[k], static_cast<std::uint32_t>(k)};
    constexpr int kBits = 11;
    constexpr std::uint64_t kMask = (std::uint64_t{1} << kBits) - 1;
    std::vector<std::uint32_t> count(std::size_t{1} << kBits);
    for (int shift = 0; shift < 64; shift += kBits) {
        std::fill(count.begin(), count.end(), 0u);
        for (const Entry& e : from) ++count[(e.key >> shift) & kMask];
        // A digit that all keys share leaves the order as it is.
        if (count[(from.empty() ? 0 : from[0].key >> shift) & kMask] == n) continue;
        std::uint32_t sum = 0;
        for (std::uint32_t& c : count) sum += std::exchange(c, sum);
        for (const Entry& e : from) to[count[(e.key >> shift) & kMask]++] = e;
        from.swap(to);
    }
    std::vector<std::uint32_t> order(n);
    for (std::size_t k = 0; k < n; ++k) order[k] = from[k].place;
    return order;
}

// Sorts items by key(item) (a double), stably.
template <class T, class Key>
void StableSortByKey(std::vector<T>& items, Key key) {
    std::vector<std::uint64_t> keys(items.size());
    for (std::size_t k = 0; k < items.size(); ++k) keys[k] = OrderedBits(static_cast<double>(key(items[k])));
    const std::vector<std::uint32_t> order = StableOrder(keys);
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (std::uint32_t k : order) sorted.push_back(std::move(items[k]));
    items = std::move(sorted);
}

// Sorts items by a long double key(item), stably: by the key rounded to a double first (rounding
// keeps the order), then each run of equal rounded keys by the key itself.
template <class T, class Key>
void StableSortByLongKey(std::vector<T>& items, Key key) {
    StableSortByKey(items, [&](const T& item) { return static_cast<double>(key(item)); });
    for (std::size_t k = 1; k < items.size(); ++k) {
        if (!(key(items[k]) < key(items[k - 1]))) continue;
        T moved = std::move(items[k]);
        std::size_t j = k;
        for (; j > 0 && key(moved) < key(items[j - 1]); --j) items[j] = std::move(items[j - 1]);
        items[j] = std::move(moved);
    }
}

}  // namespace umbrant
