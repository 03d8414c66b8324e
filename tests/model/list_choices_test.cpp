// The window's list indexes and the values the computations take.
#include "model/list_choices.h"

#include <gtest/gtest.h>

namespace umbrant {
namespace {

// For the three listed times the two functions undo each other; outside the list each has its own
// fallback, 120 seconds for an index and -1 for a time.
TEST(ListChoices, EvaluationTimes) {
    const int seconds[] = {10, 30, 60};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(EvalSecondsOfIndex(i), seconds[i]);
        EXPECT_EQ(IndexOfEvalSeconds(seconds[i]), i);
    }
    // Nothing chosen: the coarse two minutes.
    EXPECT_EQ(EvalSecondsOfIndex(-1), 120);
    EXPECT_EQ(EvalSecondsOfIndex(3), 120);
    // A time has to match an entry exactly: 45 lies between 30 and 60 but is not rounded to
    // either.
    EXPECT_EQ(IndexOfEvalSeconds(45), -1);
}

TEST(ListChoices, SkyMapTypesAndMethods) {
    EXPECT_EQ(SkyMapTypeOfIndex(0), SkyMapType::kA);
    EXPECT_EQ(SkyMapTypeOfIndex(1), SkyMapType::kB);
    EXPECT_EQ(IndexOfSkyMapType(SkyMapType::kA), 0);
    EXPECT_EQ(IndexOfSkyMapType(SkyMapType::kB), 1);
    const SkyMethod methods[] = {SkyMethod::kArea, SkyMethod::kPlanned, SkyMethod::kConforming};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(SkyMethodOfIndex(i), methods[i]);
        EXPECT_EQ(IndexOfSkyMethod(methods[i]), i);
    }
    // Index 1 gives this method too, so the result alone does not tell a missing choice from a
    // real one.
    EXPECT_EQ(SkyMethodOfIndex(-1), SkyMethod::kPlanned);
}

}  // namespace
}  // namespace umbrant
