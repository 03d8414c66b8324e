// Float-to-integer conversions that refuse what does not fit.
#include "base/checked_int.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "dxf/dxf_out.h"

namespace umbrant {
namespace {

// Runs the four checked conversions from double to integer over a table of values that fit. Floor
// and round then get values that must throw std::range_error. The last test gives NaN and infinity
// to DxfOut::Num, which must throw the same error and leave the text written so far as it was.
TEST(CheckedIntTest, WholesFloorsAndRoundingsOfValuesThatFit) {
    struct Case {
        double v;
        long long floor, ceil, trunc, round;
    } cases[] = {
        {2.5, 2, 3, 2, 3},
        {-2.5, -3, -2, -2, -3},
        {-0.0, 0, 0, 0, 0},
        {1e13 + 0.75, 10000000000000, 10000000000001, 10000000000000, 10000000000001},
        {-4.6e18, -4600000000000000000LL, -4600000000000000000LL, -4600000000000000000LL,
         -4600000000000000000LL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckedFloor(c.v), c.floor) << c.v;
        EXPECT_EQ(CheckedCeil(c.v), c.ceil) << c.v;
        EXPECT_EQ(CheckedTrunc(c.v), c.trunc) << c.v;
        EXPECT_EQ(CheckedRound(c.v), c.round) << c.v;
    }
}

TEST(CheckedIntTest, NotANumberInfinityAndBeyondTwoToThe62AreErrors) {
    // 2^62 is about 4.61e18, so 4.7e18 is refused although a 64-bit integer could hold it, while
    // -4.6e18 in the table above still fits.
    for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(), 1e20, -1e308, 4.7e18}) {
        EXPECT_THROW(CheckedFloor(v), std::range_error) << v;
        EXPECT_THROW(CheckedRound(v), std::range_error) << v;
    }
}

TEST(DxfOutTest, ANonFiniteValueIsNeverWritten) {
    DxfOut out(DxfOut::Text::kUtf8, 1);
    out.Num(10, 1e308);
    EXPECT_EQ(out.Written(), " 10\n1e+308\n");
    for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_THROW(out.Num(20, v), std::range_error);
    // The refused calls left nothing behind, not even the group code 20.
    EXPECT_EQ(out.Written(), " 10\n1e+308\n");
}

}  // namespace
}  // namespace umbrant
