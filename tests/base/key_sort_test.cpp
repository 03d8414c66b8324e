// Stable sorts by a numeric key.
#include "base/key_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace umbrant {
namespace {

struct Item {
    long double key;
    int tag;  // the place it was given at
};

TEST(KeySort, OrderOfValuesAndOfEqualKeys) {
    const double inf = std::numeric_limits<double>::infinity();
    // Keys with their expected places after the sort; equal keys (including -0 and +0) keep the
    // order they came in.
    struct Case {
        const char* what;
        std::vector<double> keys;
        std::vector<int> order;
    };
    const Case cases[] = {
        {"signs and magnitudes", {3.5, -2, 0.25, -1e300, 1e-300, -1e-300}, {3, 1, 5, 4, 2, 0}},
        {"infinities", {1, -inf, inf, 0}, {1, 3, 0, 2}},
        {"zeros of both signs are equal", {0.0, -0.0, 1, -0.0, 0.0}, {0, 1, 3, 4, 2}},
        {"runs of equal keys", {2, 1, 2, 1, 2, 1}, {1, 3, 5, 0, 2, 4}},
        {"one item", {7}, {0}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Item> items;
        for (std::size_t k = 0; k < c.keys.size(); ++k)
            items.push_back({static_cast<long double>(c.keys[k]), static_cast<int>(k)});
        StableSortByKey(items, [](const Item& i) { return static_cast<double>(i.key); });
        ASSERT_EQ(items.size(), c.order.size());
        for (std::size_t k = 0; k < items.size(); ++k) EXPECT_EQ(items[k].tag, c.order[k]) << k;
    }
}

// Long double keys that round to the same double are told apart, equal ones keep their order,
// and every order agrees with a stable sort by comparisons.
TEST(KeySort, LongKeysAsAStableSortByComparisons) {
    const long double base = 12345.678L;
    const long double tiny = base * std::numeric_limits<long double>::epsilon();
    // Steps far below a double's resolution around base: all round to one or two doubles.
    std::vector<Item> items;
    std::mt19937_64 rng(5);
    std::uniform_int_distribution<int> step(-6, 6), wide(-1000000, 1000000);
    for (int k = 0; k < 5000; ++k) {
        const long double key = k % 3 == 0 ? base + wide(rng) * 1e-3L : base + step(rng) * tiny;
        items.push_back({key, k});
    }
    std::vector<Item> expected = items;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Item& a, const Item& b) { return a.key < b.key; });
    StableSortByLongKey(items, [](const Item& i) { return i.key; });
    for (std::size_t k = 0; k < items.size(); ++k) {
        ASSERT_EQ(items[k].tag, expected[k].tag) << k;
    }
}

}  // namespace
}  // namespace umbrant
