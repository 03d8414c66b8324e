// The list choices of the window.
#include "model/list_choices.h"

#include "solar/evaluation_steps.h"

namespace umbrant {

namespace {
// The coarse item of the shared evaluation table.
constexpr std::size_t kCoarseEvalItem = 3;
}  // namespace

int EvalSecondsOfIndex(int index) {
    // The range test comes before the cast, so a negative index never turns into a huge table
    // position: -1 and 7 both take item 3.
    const std::size_t item = index >= 0 && index < 3 ? static_cast<std::size_t>(index) : kCoarseEvalItem;
    return EvalStepTable[item];
}

int IndexOfEvalSeconds(int seconds) {
    // An empty result becomes -1, which EvalSecondsOfIndex turns into the coarse time, so going
    // there and back need not return the same seconds.
    return EvalIndexOfSeconds(seconds).value_or(-1);
}

SkyMapType SkyMapTypeOfIndex(int index) {
    return index == 0 ? SkyMapType::kA : SkyMapType::kB;
}

int IndexOfSkyMapType(SkyMapType type) {
    return type == SkyMapType::kA ? 0 : 1;
}

SkyMethod SkyMethodOfIndex(int index) {
    switch (index) {
        case 0:
            return SkyMethod::kArea;
        case 2:
            return SkyMethod::kConforming;
        // Index 1 shares this branch with indexes outside the list, such as -1.
        default:
            return SkyMethod::kPlanned;
    }
}

int IndexOfSkyMethod(SkyMethod method) {
    switch (method) {
        case SkyMethod::kArea:
            return 0;
        case SkyMethod::kPlanned:
            return 1;
        case SkyMethod::kConforming:
            return 2;
    }
    // Reached only by a value that none of the cases names; it gets the planned item, in line with
    // the default of SkyMethodOfIndex.
    return 1;
}

}  // namespace umbrant
