// The equal-time tab's mesh-size label.
#include "model/mesh_size_display.h"

namespace umbrant {

void ResetMeshSizeDisplay(MeshSizeDisplay& display) {
    display = {};
}

std::optional<double> ShowMeshSize(MeshSizeDisplay& display, const EqualTimeSettings& s,
                                   const BuildingModel& model, bool runEnabled, ShadeCounts& counts,
                                   RunControl* run) {
    // Leaves display untouched, so a change made while the button is disabled is still noticed by
    // the first call after it is enabled.
    if (!runEnabled) return std::nullopt;
    const int first = FirstCheckedLevel(s);
    // A negative result becomes an empty optional, so "no level checked" is a state of its own
    // that equals itself and is not recomputed at each click.
    const std::optional<int> level = first >= 0 ? std::optional<int>(first) : std::nullopt;
    if (display.shown && level == display.GB_toujiidx && s.evalSeconds == display.GB_hyoukaidx)
        return std::nullopt;
    display.shown = true;
    display.GB_toujiidx = level;
    display.GB_hyoukaidx = s.evalSeconds;
    return MeshCellSize(model, s, counts, run);
}

std::string MeshSizeLabel(double m) {
    return "ﾒｯｼｭｻｲｽﾞ : " + MeshSizeText(m);
}

}  // namespace umbrant
