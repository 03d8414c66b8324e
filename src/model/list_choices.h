// The window's list choices and the typed values the computations take: the list index of an item
// and the value it stands for, both ways.
#pragma once

#include "sky/sky_factor.h"

namespace umbrant {

// "評価時間": items 0 to 2 are "10秒", "30秒" and "60秒"; any other index (none chosen) takes the
// coarse 120 s.
int EvalSecondsOfIndex(int index);
// The item of an evaluation time; -1 (nothing chosen) for any time not listed.
int IndexOfEvalSeconds(int seconds);

// The sky map type of its radio item: 0 type A, any other type B.
SkyMapType SkyMapTypeOfIndex(int index);
int IndexOfSkyMapType(SkyMapType type);

// "求積対象": 0 AREA, 1 計画 (planned building), 2 適合 (conforming building); any other index the
// planned building.
SkyMethod SkyMethodOfIndex(int index);
int IndexOfSkyMethod(SkyMethod method);

}  // namespace umbrant
