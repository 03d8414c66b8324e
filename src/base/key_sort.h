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

// The places of the keys in ascending order; equal keys in the order they are given. Short lists
// are sorted by comparisons; long ones by the key's bits, 11 at a time, leaving out the passes over
// bits that all keys share (counted for all passes in one go).
inline std::vector<std::uint32_t> StableOrder(std::span<const std::uint64_t> keys) {
    const std::size_t n = keys.size();
    struct Entry {
        std::uint64_t key;
        std::uint32_t place;
    };
    std::vector<Entry> from(n);
    for (std::size_t k = 0; k < n; ++k) from[k] = {keys[k], static_cast<std::uint32_t>(k)};
    if (n < 1024) {
        std::stable_sort(from.begin(), from.end(),
                         [](const Entry& a, const Entry& b) { return a.key < b.key; });
    } else {
        constexpr int kBits = 11, kPasses = (64 + kBits - 1) / kBits;
        constexpr std::size_t kBuckets = std::size_t{1} << kBits;
        std::vector<std::uint32_t> count(kPasses * kBuckets, 0);
        for (const Entry& e : from)
            for (int p = 0; p < kPasses; ++p)
                ++count[p * kBuckets + ((e.key >> (p * kBits)) & (kBuckets - 1))];
        std::vector<Entry> to(n);
        for (int p = 0; p < kPasses; ++p) {
            std::uint32_t* c = count.data() + p * kBuckets;
            // A digit that all keys share leaves the order as it is.
            if (c[(from[0].key >> (p * kBits)) & (kBuckets - 1)] == n) continue;
            std::uint32_t sum = 0;
            for (std::size_t b = 0; b < kBuckets; ++b) sum += std::exchange(c[b], sum);
            for (const Entry& e : from) to[c[(e.key >> (p * kBits)) & (kBuckets - 1)]++] = e;
            from.swap(to);
        }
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
