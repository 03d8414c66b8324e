// The evaluation settings shared by the equal-time lines and the shadow times at points: the mesh
// size and the time step of each item of the "評価時間" choice.
#pragma once

#include <array>
#include <optional>

namespace umbrant {

// Items 0 to 2 are the window's "10秒", "30秒" and "60秒"; item 3 is the coarse setting.
inline constexpr std::array<int, 4> MeshSizeTable = {2000, 1600, 1200, 640};
inline constexpr std::array<int, 4> EvalStepTable = {10, 30, 60, 120};  // seconds

// The mesh size when no evaluation time is chosen (a stored index outside the three items).
inline constexpr int kMeshSizeWithoutEvalTime = 640;

// The item of an evaluation time in seconds (10, 30 or 60); none for any other value.
inline std::optional<int> EvalIndexOfSeconds(int seconds) {
    for (int i = 0; i < 3; ++i)
        if (EvalStepTable[static_cast<std::size_t>(i)] == seconds) return i;
    return std::nullopt;
}

}  // namespace umbrant
