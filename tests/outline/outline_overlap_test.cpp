// The overlap check of traced outlines on pairs of rectangles whose overlap is plain to see.
#include "outline/outline_overlap.h"

#include <gtest/gtest.h>

#include <vector>

namespace umbrant {
namespace {

// The counter-clockwise chain of the rectangle [x0, x1] x [y0, y1].
std::vector<TLineEnt> Rect(double x0, double y0, double x1, double y1) {
    const TAcadPoint p[4] = {MakeAcadPoint(x0, y0, 0), MakeAcadPoint(x1, y0, 0), MakeAcadPoint(x1, y1, 0),
                             MakeAcadPoint(x0, y1, 0)};
    std::vector<TLineEnt> chain(4);
    for (int i = 0; i < 4; ++i) {
        chain[i].st = p[i];
        chain[i].ed = p[(i + 1) % 4];
    }
    return chain;
}

struct PairCase {
    const char* name;
    std::vector<TLineEnt> a, b;
    bool overlap;
};

TEST(OutlinesOverlap, RectanglePairs) {
    const PairCase cases[] = {
        {"overlapping corners", Rect(0, 0, 10000, 10000), Rect(5000, 5000, 15000, 15000), true},
        {"one inside the other", Rect(0, 0, 10000, 10000), Rect(2000, 2000, 8000, 8000), true},
        {"a cross: no vertex inside the other", Rect(0, 10000, 30000, 20000), Rect(10000, 0, 20000, 30000),
         true},
        {"a 1 mm strip along shared edges", Rect(0, 0, 10000, 10000), Rect(9999, 0, 20000, 10000), true},
        {"touching at a corner", Rect(0, 0, 10000, 10000), Rect(10000, 10000, 20000, 20000), false},
        {"sharing an edge", Rect(0, 0, 10000, 10000), Rect(10000, 0, 20000, 10000), false},
        {"sharing part of an edge", Rect(0, 0, 10000, 10000), Rect(10000, 5000, 20000, 15000), false},
        {"apart", Rect(0, 0, 10000, 10000), Rect(20000, 0, 30000, 10000), false},
        {"apart by less than the boxes' overlap", Rect(0, 0, 10000, 10000), Rect(10000.5, 0, 20000, 10000),
         false},
    };
    for (const PairCase& c : cases) {
        EXPECT_EQ(OutlinesOverlap(c.a, c.b), c.overlap) << c.name;
        EXPECT_EQ(OutlinesOverlap(c.b, c.a), c.overlap) << c.name << " (reversed)";
    }
}

TEST(OutlinesOverlap, AnyPairOfASet) {
    const std::vector<TLineEnt> a = Rect(0, 0, 10000, 10000), b = Rect(20000, 0, 30000, 10000),
                                c = Rect(8000, 2000, 12000, 4000), d = Rect(10000, 2000, 20000, 4000);
    // c reaches into a, past b's start in x order; d only touches a and b.
    EXPECT_TRUE(AnyOutlinesOverlap({a, b, c}));
    EXPECT_TRUE(AnyOutlinesOverlap({b, c, a}));
    EXPECT_FALSE(AnyOutlinesOverlap({a, b, d}));
    EXPECT_FALSE(AnyOutlinesOverlap({a}));
    EXPECT_FALSE(AnyOutlinesOverlap({}));
}

}  // namespace
}  // namespace umbrant
