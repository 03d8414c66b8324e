// The outline engine's removals: what a traced outline encloses, the dangling segments and open
// pieces left behind, and the pairs of a chain that run both ways.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "base/parallel.h"
#include "outline/detail/end_index.h"
#include "outline/detail/graph_ends.h"
#include "outline/detail/outline_engine.h"
#include "outline/detail/outline_inside.h"
#include "outline/detail/point_in_outline.h"
#include "outline/detail/tolerances.h"

namespace umbrant {

using outline_detail::BoxOf;
using outline_detail::EndIndex;
using outline_detail::GraphEnds;
using outline_detail::kLeastPerThread;
using outline_detail::kOutsideBox;
using outline_detail::OutlineBox;
using outline_detail::OutlineInside;
using outline_detail::PerpendicularSteps;
using outline_detail::PointInSegments;
using outline_detail::Same;
using outline_detail::UsedSegments;

void OutlineEngine::RemoveGraphSegments(const std::vector<std::uint32_t>& gone) {
    if (gone.empty()) return;
    GraphEnds* g = graphEnds_.get();
    // The segments before the first to go stay where they are.
    std::size_t k = gone.front(), next = 0;
    for (std::size_t i = gone.front(); i < OutlineSegs.size(); ++i) {
        if (next < gone.size() && gone[next] == i) {
            ++next;
            if (g) {
                g->place[g->number[i]] = -1;
                g->takenOutEnds.push_back(OutlineSegs[i].st);
                g->takenOutEnds.push_back(OutlineSegs[i].ed);
            }
            continue;
        }
        OutlineSegs[k] = OutlineSegs[i];
        if (g) {
            g->number[k] = g->number[i];
            g->place[g->number[k]] = static_cast<std::int64_t>(k);
        }
        ++k;
    }
    OutlineSegs.resize(k);
    if (g) g->number.resize(k);
}

bool OutlineEngine::PointInOutline(const TAcadPoint& p, std::span<const TLineEnt> segs, long long last,
                                   double farMm) {
    (void)farMm;  // the ray's length now follows from the outline itself
    const std::span<const TLineEnt> used = UsedSegments(segs, last);
    return PointInSegments(p, used, BoxOf(used), PerpendicularSteps(used));
}

// A graph segment goes when it lies on or inside the traced outline. The graph is cut at every
// crossing, so a segment with an end on or inside the outline is inside unless it only touches the
// outline at that end: its midpoint tells. Without that check a second figure that touches the
// outline only at the start vertex (where the walk never enters it) would be thrown away.
void OutlineEngine::RemoveEnclosedEdges() {
    std::vector<TLineEnt> loopsScratch;
    const std::span<const TLineEnt> loops = EnclosingLoops(loopsScratch);
    OutlineInside inside(loops, options_.threads);
    // The segments at these places (all when null; ascending) are tested, in parts on several
    // threads when there are many, each part asking its own copy of the inside test. Gives the
    // places of those inside, ascending.
    auto testAll = [&](const std::vector<std::uint32_t>* places) {
        const std::size_t count = places ? places->size() : OutlineSegs.size();
        const unsigned parts = PartsFor(count, kLeastPerThread, options_.threads);
        std::vector<std::vector<std::uint32_t>> goneIn(parts);
        RunOverRuns(count, parts, [&](unsigned part, std::size_t begin, std::size_t end) {
            std::optional<OutlineInside> copy;
            if (part > 0) copy.emplace(inside);
            OutlineInside& ask = part > 0 ? *copy : inside;
            for (std::size_t k = begin; k < end; ++k) {
                const std::size_t i = places ? (*places)[k] : k;
                const TLineEnt& s = OutlineSegs[i];
                bool enclosed = ask(s.st) || ask(s.ed);
                if (enclosed)
                    enclosed = ask(MakeAcadPoint((s.st.x + s.ed.x) / 2, (s.st.y + s.ed.y) / 2, s.st.z));
                if (enclosed) goneIn[part].push_back(static_cast<std::uint32_t>(i));
            }
        });
        std::vector<std::uint32_t> gone = std::move(goneIn[0]);
        for (unsigned part = 1; part < parts; ++part)
            gone.insert(gone.end(), goneIn[part].begin(), goneIn[part].end());
        return gone;
    };
    if (GraphEnds* g = graphEnds_.get(); g && g->sorted && !loops.empty()) {
        // A segment with neither end in the outline's box (as widened by the inside test) is not
        // inside: only the segments with an end whose x lies within the box are tested.
        const OutlineBox box = BoxOf(loops);
        const long double x0 = box.xmin - kOutsideBox, x1 = box.xmax + kOutsideBox;
        const long double y0 = box.ymin - kOutsideBox, y1 = box.ymax + kOutsideBox;
        std::vector<std::uint32_t> places;
        auto it = std::lower_bound(g->byX.begin(), g->byX.end(), x0,
                                   [](const GraphEnds::Coordinate& c, long double v) { return c.v < v; });
        for (; it != g->byX.end() && !(it->v > x1); ++it) {
            if (!g->Left(*it)) continue;
            const std::size_t i = static_cast<std::size_t>(g->place[it->number]);
            const TAcadPoint& q = it->isEnd ? OutlineSegs[i].ed : OutlineSegs[i].st;
            if (q.y < y0 || q.y > y1) continue;
            places.push_back(static_cast<std::uint32_t>(i));
        }
        std::sort(places.begin(), places.end());
        places.erase(std::unique(places.begin(), places.end()), places.end());
        RemoveGraphSegments(testAll(&places));
    } else {
        RemoveGraphSegments(testAll(nullptr));
    }
}

bool OutlineEngine::RemoveDanglingEdges() {
    const std::size_t n = OutlineSegs.size();
    GraphEnds* g = graphEnds_.get();
    std::optional<EndIndex> ownEnds;
    if (!g) ownEnds.emplace(OutlineSegs);
    auto shared = [&](std::size_t self, const TAcadPoint& p) {
        for (std::uint32_t o : g ? g->Near(p) : ownEnds->Near(p)) {
            if (o == self) continue;
            if (Same(p, OutlineSegs[o].st) || Same(p, OutlineSegs[o].ed)) return true;
        }
        return false;
    };
    auto dangles = [&](std::size_t i) {
        return !shared(i, OutlineSegs[i].st) || !shared(i, OutlineSegs[i].ed);
    };
    std::vector<std::uint32_t> gone;  // ascending
    if (g && g->tracked) {
        // Only the segments at the ends of those taken out since the last pass can dangle now.
        std::vector<std::uint32_t> look;
        for (const TAcadPoint& p : g->takenOutEnds)
            for (std::uint32_t o : g->Near(p)) look.push_back(o);
        std::sort(look.begin(), look.end());
        look.erase(std::unique(look.begin(), look.end()), look.end());
        for (std::uint32_t o : look)
            if (dangles(o)) gone.push_back(o);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            if (dangles(i)) gone.push_back(static_cast<std::uint32_t>(i));
    }
    if (g) {
        g->takenOutEnds.clear();
        g->tracked = true;
    }
    if (loosePieces_)
        for (std::uint32_t i : gone) loosePieces_->push_back(OutlineSegs[i]);
    RemoveGraphSegments(gone);
    return !gone.empty();
}

bool OutlineEngine::RemoveOpenPieces() {
    bool removed = false;
    while (!OutlineSegs.empty() && RemoveDanglingEdges()) removed = true;
    return removed;
}

void OutlineEngine::RemoveOppositePairs() {
    if (WorkSegs.size() < 2) return;
    for (TLineEnt& s : WorkSegs) s.id = 0;
    bool marked = false;
    for (std::size_t k = 0; k < WorkSegs.size(); ++k) {
        for (std::size_t l = k + 1; l < WorkSegs.size(); ++l) {
            if (Same(WorkSegs[k].st, WorkSegs[l].ed) && Same(WorkSegs[k].ed, WorkSegs[l].st)) {
                WorkSegs[k].id = 1;
                WorkSegs[l].id = 1;
                marked = true;
                break;
            }
        }
    }
    if (!marked) return;
    std::erase_if(WorkSegs, [](const TLineEnt& s) { return s.id != 0; });
}

}  // namespace umbrant
