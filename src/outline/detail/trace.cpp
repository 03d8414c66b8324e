// The outline engine's trace: the lowest left corner of the graph, the start vertex, and the walk
// that keeps to the outside, with the loops of the chain it walked.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

#include "base/parallel.h"
#include "outline/detail/end_index.h"
#include "outline/detail/graph_ends.h"
#include "outline/detail/outline_engine.h"
#include "outline/detail/progress.h"
#include "outline/detail/tolerances.h"

namespace umbrant {

using outline_detail::EndIndex;
using outline_detail::GraphEnds;
using outline_detail::kLeastPerThread;
using outline_detail::kSame;
using outline_detail::kTwoPiL;
using outline_detail::LetEventsThrough;
using outline_detail::Same;

namespace {
// Writes seg at index k of list, growing it when k is past the end.
void WriteAt(std::vector<TLineEnt>& list, std::size_t k, const TLineEnt& seg) {
    if (k < list.size())
        list[k] = seg;
    else
        list.push_back(seg);
}

TLineEnt Segment(const TAcadPoint& st, const TAcadPoint& ed) {
    TLineEnt s;
    s.st = st;
    s.ed = ed;
    return s;
}
}  // namespace

void OutlineEngine::FindMinCorner() {
    if (OutlineSegs.empty()) return;
    MinCorner = OutlineSegs[0].st;
    if (GraphEnds* g = graphEnds_.get(); g && (g->sorted || ++g->corners > 1)) {
        if (!g->sorted)
            g->SortEnds(OutlineSegs, PartsFor(2 * OutlineSegs.size(), kLeastPerThread, options_.threads));
        MinCorner.x = g->LowestX();
        MinCorner.y = g->LowestY();
        return;
    }
    for (const TLineEnt& s : OutlineSegs) {
        MinCorner.x = std::min({MinCorner.x, s.st.x, s.ed.x});
        MinCorner.y = std::min({MinCorner.y, s.st.y, s.ed.y});
    }
}

void OutlineEngine::FindStartVertex(TAcadPoint& p) const {
    long double best = -100;  // negative: nothing found yet
    if (GraphEnds* g = graphEnds_.get(); g && g->sorted && !OutlineSegs.empty()) {
        // The ends within the tolerance of the lowest x lead the list of x; the nearest wins and,
        // of equally near ones, the first in a walk through the list.
        std::uint64_t bestKey = 0;
        for (std::size_t k = g->lowestX; k < g->byX.size(); ++k) {
            const GraphEnds::Coordinate& c = g->byX[k];
            if (!(std::fabs(c.v - MinCorner.x) < kSame)) break;
            if (!g->Left(c)) continue;
            const TLineEnt& s = OutlineSegs[static_cast<std::size_t>(g->place[c.number])];
            const TAcadPoint& q = c.isEnd ? s.ed : s.st;
            const long double d = Distance2D(MinCorner, q);
            const std::uint64_t key = 2 * static_cast<std::uint64_t>(c.number) + c.isEnd;
            if (best < 0 || d < best || (d == best && key < bestKey)) {
                p = q;
                best = d;
                bestKey = key;
            }
        }
        return;
    }
    for (const TLineEnt& s : OutlineSegs) {
        for (const TAcadPoint* q : {&s.st, &s.ed}) {
            if (!(std::fabs(q->x - MinCorner.x) < kSame)) continue;
            const long double d = Distance2D(MinCorner, *q);
            if (best < 0 || d < best) {
                p = *q;
                best = d;
            }
        }
    }
}

long double OutlineEngine::TurnAngle(const TAcadPoint& prev, const TAcadPoint& cur, const TAcadPoint& cand,
                                     bool reverse) {
    return reverse ? umbrant::TurnAngle(cand, cur, prev) : umbrant::TurnAngle(prev, cur, cand);
}

// The trace: from StartVertex, arriving from TraceFrom, take at every vertex the segment with the
// smallest counter-clockwise turn from the way back. A dead end (only the way back) makes the walk
// turn round and unwrites the last segment, so spurs leave no trace in the chain. A stop asked of
// the run ends the walk unclosed.
bool OutlineEngine::TraceOutline(bool simplify) {
    WorkSegs.clear();
    walked_.clear();
    std::size_t k = 0;
    TAcadPoint cur = StartVertex;
    TAcadPoint prev = TraceFrom;
    const std::size_t n = OutlineSegs.size();
    if (n == 0) return false;
    std::optional<EndIndex> ownEnds;
    if (!graphEnds_) ownEnds.emplace(OutlineSegs);
    auto endsNear = [&](const TAcadPoint& p) -> const std::vector<std::uint32_t>& {
        return graphEnds_ ? graphEnds_->Near(p) : ownEnds->Near(p);
    };

    // The walk's progress counts its steps up to the most it may take; it lets the events through
    // at every step, and ends back at 0.
    RunControl* progress = Progress();
    if (progress) progress->BeginPhase("tracing an outline", static_cast<std::int64_t>(2 * n + 1));

    bool closed = false;
    // Around a graph that is not a single loop the walk takes some segments both ways (spurs, and
    // bridges between loops), so it may need up to two steps a segment to come back.
    for (std::size_t step = 0; step < 2 * n + 1; ++step) {
        if (progress) {
            progress->Advance();
            LetEventsThrough(*progress);
        }
        if (StopAsked()) break;  // the walk ends unclosed
        long double best = kTwoPiL;
        TAcadPoint next = prev;
        TAcadPoint back = cur;
        std::uint32_t taken = 0;
        for (std::uint32_t candidate : endsNear(cur)) {
            const TLineEnt& s = OutlineSegs[candidate];
            const TAcadPoint* cand = nullptr;
            const TAcadPoint* at = nullptr;
            if (Same(s.st, cur) && !Same(s.ed, prev)) {
                cand = &s.ed;
                at = &s.st;
            } else if (Same(s.ed, cur) && !Same(s.st, prev)) {
                cand = &s.st;
                at = &s.ed;
            } else {
                continue;
            }
            const long double a = TurnAngle(prev, cur, *cand, false);
            if (a < best) {
                best = a;
                next = *cand;
                back = *at;
                taken = candidate;
            }
        }
        if (Same(next, cur)) break;
        if (Same(back, cur) && Same(next, prev)) {
            if (k > 0) --k;  // dead end: take back the segment that led here
        } else {
            WriteAt(WorkSegs, k, Segment(cur, next));
            if (k < walked_.size())
                walked_[k] = taken;
            else
                walked_.push_back(taken);
            ++k;
        }
        prev = back;
        cur = next;
        if (Same(cur, StartVertex)) {
            closed = true;
            break;
        }
    }
    if (progress) progress->SetPosition(0);

    WorkSegs.resize(k);
    walked_.resize(k);
    if (!closed) return false;
    if (k >= 2) {
        const TLineEnt& first = WorkSegs.front();
        const TLineEnt& last = WorkSegs.back();
        if (Same(first.st, last.ed) && Same(first.ed, last.st)) {
            WorkSegs.pop_back();
            WorkSegs.erase(WorkSegs.begin());
            walked_.pop_back();
            walked_.erase(walked_.begin());
        }
    }
    // A walk around a tree of segments comes back having taken each of them both ways: it
    // encloses nothing and is no outline.
    const std::vector<char> once = TakenOnce();
    if (!once.empty() && std::find(once.begin(), once.end(), 1) == once.end()) return false;
    if (simplify) {
        JoinCollinearRuns();
        walked_.clear();
    }
    return WorkSegs.size() >= 3;
}

void OutlineEngine::JoinCollinearRuns() {
    if (WorkSegs.size() < 2) return;
    for (std::size_t k = WorkSegs.size() - 1; k-- > 0;) {
        if (PointsOnLine(WorkSegs[k].st, WorkSegs[k].ed, WorkSegs[k + 1].st, WorkSegs[k + 1].ed)) {
            WorkSegs[k].ed = WorkSegs[k + 1].ed;
            WorkSegs.erase(WorkSegs.begin() + static_cast<std::ptrdiff_t>(k + 1));
        }
    }
}

std::vector<char> OutlineEngine::TakenOnce() const {
    if (walked_.size() != WorkSegs.size()) return {};
    std::vector<std::uint32_t> sorted(walked_);
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) return {};
    std::vector<char> once(walked_.size());
    for (std::size_t k = 0; k < walked_.size(); ++k) {
        const auto [from, to] = std::equal_range(sorted.begin(), sorted.end(), walked_[k]);
        once[k] = to - from == 1;
    }
    return once;
}

std::vector<std::vector<TLineEnt>> OutlineEngine::LoopsOfChain(const std::vector<char>& once) const {
    // The walk goes out along what it takes both ways and comes back the same way, the last way
    // out first: the loops it meets out there lie between the two.
    std::vector<std::uint32_t> open;              // what the walk went out along
    std::vector<std::vector<TLineEnt>> loops(1);  // in the order the walk enters them
    std::vector<std::size_t> current{0};
    for (std::size_t k = 0; k < WorkSegs.size(); ++k) {
        if (once[k]) {
            loops[current.back()].push_back(WorkSegs[k]);
        } else if (!open.empty() && open.back() == walked_[k]) {
            open.pop_back();
            current.pop_back();
        } else {
            open.push_back(walked_[k]);
            current.push_back(loops.size());
            loops.emplace_back();
        }
    }
    if (!open.empty()) return {WorkSegs};  // not a walk out and back: kept as walked
    std::vector<std::vector<TLineEnt>> closed;
    for (std::vector<TLineEnt>& loop : loops)
        if (loop.size() >= 3) closed.push_back(std::move(loop));
    return closed;
}

std::span<const TLineEnt> OutlineEngine::EnclosingLoops(std::vector<TLineEnt>& scratch) const {
    const std::vector<char> once = TakenOnce();
    if (once.empty()) return WorkSegs;
    scratch.clear();
    for (std::size_t k = 0; k < WorkSegs.size(); ++k)
        if (once[k]) scratch.push_back(WorkSegs[k]);
    return scratch;
}

}  // namespace umbrant
