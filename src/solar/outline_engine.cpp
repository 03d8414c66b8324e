// The outline engine's routines and its standard build.
#include "solar/outline_engine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <span>
#include <utility>

#include "base/checked_int.h"
#include "base/key_sort.h"
#include "base/parallel.h"
#include "solar/plan_grid.h"

namespace umbrant {

namespace {
// Two points closer than this in x and in y are the same vertex; also the zero-length limit.
constexpr long double kSame = 1e-5L;
// Step of the ray directions tried by the inside test: half a degree.
constexpr double kRayStep = 0.008726646259971648;
constexpr long double kTwoPiL = 2 * kPiL;

bool Same(const TAcadPoint& a, const TAcadPoint& b) {
    return SamePoint2D(a, b, kSame);
}

// Grids of the searches. A segment that merges into another has its ends within the point
// tolerance of it; the margin of the segment grids covers the rounding of the cell walk.
constexpr long double kMergeReach = 1e-3L;
// The collinearity tolerance of PointsOnLine, mm.
constexpr long double kLineTolerance = 0.01L;
constexpr long double kGridMargin = 1e-3L;
// A graph is cut on several threads only when each has at least this many segments to cut: below
// that, starting a thread costs more than it saves.
constexpr std::size_t kLeastPerThread = 2048;

// Where a loop runs in parts, the first part reports progress for all: each of its items stands
// for one of every part.
void ItemOfPart(ItemProgress& progress, unsigned part, unsigned parts) {
    if (part == 0)
        for (unsigned k = 0; k < parts; ++k) progress.Item();
}

// Cells of the end point grids: many times the point tolerance, so that the points the same as a
// given one lie in its cell or the next.
constexpr long double kEndCell = 1e-3L;

// The end points of a list by the cells of a fine grid, filed by a hash of the cell in one array
// (eight bytes a point: the segment's number and a second hash of the cell, which tells the cells
// that share a slot apart), to find the segments with an end the same as a point.
class EndIndex {
  public:
    explicit EndIndex(std::span<const TLineEnt> segs) {
        const std::size_t n = 2 * segs.size();
        while ((std::size_t{1} << bits_) < 2 * n) ++bits_;
        start_.assign((std::size_t{1} << bits_) + 1, 0);
        std::vector<Entry> entries(n);
        std::vector<std::uint32_t> slot(n);
        for (std::size_t i = 0; i < segs.size(); ++i)
            for (std::size_t e = 0; e < 2; ++e) {
                const TAcadPoint& q = e == 0 ? segs[i].st : segs[i].ed;
                const std::uint64_t h = Hash(CellOf(q.x), CellOf(q.y));
                slot[2 * i + e] = Slot(h);
                ++start_[slot[2 * i + e] + 1];
                entries[2 * i + e] = {Check(h), static_cast<std::uint32_t>(i)};
            }
        for (std::size_t k = 1; k < start_.size(); ++k) start_[k] += start_[k - 1];
        // Filed by slot, each slot in list order.
        entries_.resize(n);
        std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
        for (std::size_t k = 0; k < n; ++k) entries_[fill[slot[k]]++] = entries[k];
    }
    // The segments with an end that may be the same as p, in list order, each once (and now and
    // then one more whose cell hashes alike).
    const std::vector<std::uint32_t>& Near(const TAcadPoint& p) { return Near(p, found_); }
    // The same into found, which the caller keeps: threads with their own may ask at once.
    const std::vector<std::uint32_t>& Near(const TAcadPoint& p, std::vector<std::uint32_t>& found) const {
        found.clear();
        const long long x0 = CellOf(p.x - 2 * kSame), x1 = CellOf(p.x + 2 * kSame);
        const long long y0 = CellOf(p.y - 2 * kSame), y1 = CellOf(p.y + 2 * kSame);
        for (long long cx = x0; cx <= x1; ++cx)
            for (long long cy = y0; cy <= y1; ++cy) {
                const std::uint64_t h = Hash(cx, cy);
                const std::uint32_t s = Slot(h), check = Check(h);
                for (std::uint32_t k = start_[s]; k < start_[s + 1]; ++k)
                    if (entries_[k].check == check) found.push_back(entries_[k].item);
            }
        if (found.size() > 1) {
            std::sort(found.begin(), found.end());
            found.erase(std::unique(found.begin(), found.end()), found.end());
        }
        return found;
    }

  private:
    struct Entry {
        std::uint32_t check, item;
    };
    static long long CellOf(long double v) {
        const double c = static_cast<double>(v) / static_cast<double>(kEndCell);
        const long long i = CheckedInteger(std::trunc(c));
        return c < static_cast<double>(i) ? i - 1 : i;
    }
    static std::uint64_t Hash(long long cx, long long cy) {
        std::uint64_t h = static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^
                          (static_cast<std::uint64_t>(cy) + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ull;
        return h ^ (h >> 32);
    }
    std::uint32_t Slot(std::uint64_t h) const {
        return static_cast<std::uint32_t>(h & ((std::uint64_t{1} << bits_) - 1));
    }
    static std::uint32_t Check(std::uint64_t h) { return static_cast<std::uint32_t>(h >> 32); }
    int bits_ = 1;
    std::vector<std::uint32_t> start_;  // per slot: its first entry; one more at the end
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> found_;
};
}  // namespace

// The graph's end points filed by the segments' numbers in the graph as cut. The removals only
// take segments out and keep the order of the rest, so the numbers of the segments left ascend
// with their places in the list.
struct OutlineEngine::GraphEnds {
    EndIndex ends;
    std::vector<std::uint32_t> number;  // per place in the list: the segment's number
    std::vector<std::int64_t> place;    // per number: its place in the list, -1 once taken out
    std::vector<std::uint32_t> found;
    // Every segment left that ends at a dangling segment's end lies at the end of a segment
    // taken out since the last removal of dangling edges: those ends.
    bool tracked = false;
    std::vector<TAcadPoint> takenOutEnds;

    // Every end's x and y, each list ascending and, among equal values, in the order of a walk
    // through the list (by number, the start before the end): the lowest end left is the first
    // one not taken out, which a pointer that only moves forward finds. They are sorted for the
    // second trace: a figure of one outline is walked through once.
    struct Coordinate {
        long double v;
        std::uint32_t number;
        std::uint32_t isEnd;  // 0: the segment's st, 1: its ed
    };
    std::vector<Coordinate> byX, byY;
    std::size_t lowestX = 0, lowestY = 0;
    bool sorted = false;
    int corners = 0;  // the lowest corners found so far

    explicit GraphEnds(std::span<const TLineEnt> segs) : ends(segs) {
        number.resize(segs.size());
        place.resize(segs.size());
        for (std::size_t i = 0; i < segs.size(); ++i) {
            number[i] = static_cast<std::uint32_t>(i);
            place[i] = static_cast<std::int64_t>(i);
        }
    }
    // Sorts the ends of the segments left (segs: the list as it is now); the two lists on two
    // threads when parts > 1.
    void SortEnds(std::span<const TLineEnt> segs, unsigned parts) {
        byX.reserve(2 * segs.size());
        byY.reserve(2 * segs.size());
        for (std::size_t i = 0; i < segs.size(); ++i)
            for (std::uint32_t e = 0; e < 2; ++e) {
                const TAcadPoint& q = e == 0 ? segs[i].st : segs[i].ed;
                byX.push_back({q.x, number[i], e});
                byY.push_back({q.y, number[i], e});
            }
        auto value = [](const Coordinate& c) { return c.v; };
        if (parts > 1) {
            RunInParts(2, [&](unsigned part) { StableSortByLongKey(part == 0 ? byX : byY, value); });
        } else {
            StableSortByLongKey(byX, value);
            StableSortByLongKey(byY, value);
        }
        sorted = true;
    }
    bool Left(const Coordinate& c) const { return place[c.number] >= 0; }
    // The lowest x (or y) of the ends left, the first in the walk among equal ones; the lists
    // must hold one left.
    long double LowestX() {
        while (!Left(byX[lowestX])) ++lowestX;
        return byX[lowestX].v;
    }
    long double LowestY() {
        while (!Left(byY[lowestY])) ++lowestY;
        return byY[lowestY].v;
    }
    // The places of the segments with an end that may be the same as p, ascending.
    const std::vector<std::uint32_t>& Near(const TAcadPoint& p) {
        found.clear();
        for (std::uint32_t k : ends.Near(p))
            if (place[k] >= 0) found.push_back(static_cast<std::uint32_t>(place[k]));
        return found;
    }
};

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

namespace {
// Whether p lies within the coincidence tolerance of the infinite line through b (exact distance).
// Merging moves the inner end points of the merged pair onto the merged segment; other segments
// that end there stay joined to it only if they move by no more than that tolerance, which is
// how far the cut at crossings reaches past a segment's end.
bool WithinPointToleranceOfLine(const TLineEnt& b, long double len, const TAcadPoint& p) {
    const long double dx = b.ed.x - b.st.x;
    const long double dy = b.ed.y - b.st.y;
    const long double cross = dx * (p.y - b.st.y) - dy * (p.x - b.st.x);
    return std::fabs(cross) / len <= kSame;
}
}  // namespace

namespace {
// End points in a k-d tree: the points near a segment are found by descending only into the boxes
// the widened segment meets, however unevenly the points lie (the ends of a building's figure
// crowd along its rings, where a uniform grid's cells would hold hundreds).
class EndPointTree {
  public:
    void Add(std::uint32_t item, const TAcadPoint& p) {
        points_.push_back({static_cast<double>(p.x), static_cast<double>(p.y), item});
    }
    // Builds the tree, the two halves below the root on two threads when parts > 1.
    void Build(unsigned parts = 1) {
        nodes_.clear();
        if (points_.empty()) return;
        // Every node's place follows from the sizes alone: a node's two children lie side by side,
        // followed by the left child's descendants and then the right child's.
        const std::size_t n = points_.size();
        nodes_.resize(CountNodes(n));
        if (parts < 2 || n <= kLeaf) {
            BuildNode(0, 0, n, 1);
            return;
        }
        const std::size_t mid = Split(0, n, nodes_[0]);
        RunInParts(2, [&](unsigned part) {
            if (part == 0)
                BuildNode(1, 0, mid, 3);
            else
                BuildNode(2, mid, n, 3 + NodesFor(mid) - 1);
        });
    }
    // Calls visit(item) for every point within reach of the segment a-b (and some others a little
    // farther, never fewer).
    template <class Visit>
    void NearSegment(const TAcadPoint& a, const TAcadPoint& b, double reach, Visit visit) const {
        if (nodes_.empty()) return;
        const double ax = static_cast<double>(a.x), ay = static_cast<double>(a.y);
        const double bx = static_cast<double>(b.x), by = static_cast<double>(b.y);
        const double x0 = std::min(ax, bx) - reach, x1 = std::max(ax, bx) + reach;
        const double y0 = std::min(ay, by) - reach, y1 = std::max(ay, by) + reach;
        // The unit normal of the segment: a box lies clear of the widened segment when all its
        // corners lie farther than reach on one side of the segment's line.
        double nx = ay - by, ny = bx - ax;
        const double len = std::sqrt(nx * nx + ny * ny);
        const bool line = len > 0;
        if (line) {
            nx /= len;
            ny /= len;
        }
        const double c = nx * ax + ny * ay;
        std::uint32_t stack[128];
        int top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const Node& node = nodes_[stack[--top]];
            if (node.x0 > x1 || node.x1 < x0 || node.y0 > y1 || node.y1 < y0) continue;
            if (line) {
                const double d00 = nx * node.x0 + ny * node.y0 - c, d10 = nx * node.x1 + ny * node.y0 - c;
                const double d01 = nx * node.x0 + ny * node.y1 - c, d11 = nx * node.x1 + ny * node.y1 - c;
                if (std::min({d00, d10, d01, d11}) > reach || std::max({d00, d10, d01, d11}) < -reach)
                    continue;
            }
            if (node.left == 0) {
                for (std::uint32_t k = node.begin; k < node.end; ++k) {
                    const Point& p = points_[k];
                    if (p.x < x0 || p.x > x1 || p.y < y0 || p.y > y1) continue;
                    if (line && std::fabs(nx * p.x + ny * p.y - c) > reach) continue;
                    visit(p.item);
                }
                continue;
            }
            stack[top++] = node.left;
            stack[top++] = node.left + 1;
        }
    }

  private:
    static constexpr std::size_t kLeaf = 8;
    struct Point {
        double x, y;
        std::uint32_t item;
    };
    struct Node {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        std::uint32_t begin = 0, end = 0;
        std::uint32_t left = 0;  // the first of two children stored side by side; 0 for a leaf
    };
    // The nodes of a tree of n points. The halvings of one size give at most two sizes a level:
    // each is counted once, before the threads start, and only read after.
    std::size_t NodesFor(std::size_t n) const { return nodesFor_.at(n); }
    std::size_t CountNodes(std::size_t n) {
        if (const auto it = nodesFor_.find(n); it != nodesFor_.end()) return it->second;
        const std::size_t count = n <= kLeaf ? 1 : 1 + CountNodes(n / 2) + CountNodes(n - n / 2);
        nodesFor_.emplace(n, count);
        return count;
    }
    // Fills node with the box of points [b, e); when they are more than a leaf holds, splits them
    // at the middle along the box's longer side and returns where (else e).
    std::size_t Split(std::size_t b, std::size_t e, Node& node) {
        node = {points_[b].x,
                points_[b].y,
                points_[b].x,
                points_[b].y,
                static_cast<std::uint32_t>(b),
                static_cast<std::uint32_t>(e),
                0};
        for (std::size_t k = b; k < e; ++k) {
            node.x0 = std::min(node.x0, points_[k].x);
            node.x1 = std::max(node.x1, points_[k].x);
            node.y0 = std::min(node.y0, points_[k].y);
            node.y1 = std::max(node.y1, points_[k].y);
        }
        if (e - b <= kLeaf) return e;
        const std::size_t mid = b + (e - b) / 2;
        const bool byX = node.x1 - node.x0 >= node.y1 - node.y0;
        std::nth_element(points_.begin() + static_cast<std::ptrdiff_t>(b),
                         points_.begin() + static_cast<std::ptrdiff_t>(mid),
                         points_.begin() + static_cast<std::ptrdiff_t>(e),
                         [byX](const Point& p, const Point& q) { return byX ? p.x < q.x : p.y < q.y; });
        node.left = 1;  // set by the caller
        return mid;
    }
    // Fills nodes_[slot] with the node of points [b, e) and its descendants from nodes_[free] on.
    void BuildNode(std::size_t slot, std::size_t b, std::size_t e, std::size_t free) {
        Node& node = nodes_[slot];
        const std::size_t mid = Split(b, e, node);
        if (mid == e) return;
        node.left = static_cast<std::uint32_t>(free);
        BuildNode(free, b, mid, free + 2);
        BuildNode(free + 1, mid, e, free + 2 + NodesFor(mid - b) - 1);
    }

    std::vector<Point> points_;
    std::vector<Node> nodes_;
    std::map<std::size_t, std::size_t> nodesFor_;
};
}  // namespace

namespace {
// The largest group of segments of one direction (within kFamilyAngle), when it is large enough to
// slow the searches down, with each member's offset across that direction and its extent along it.
constexpr long double kFamilyAngle = 1e-9L;
// Two members can only cross when their lines lie this close, plus how far two directions within
// the family can part over the members' lengths.
constexpr long double kFamilyReach = 1e-3L;
// How far past a member's extent along the direction a crossing with a segment of another direction
// is looked for: far beyond the rounding of the crossing of two nearly parallel segments.
constexpr long double kAlongReach = 1.0L;

struct ParallelFamily {
    bool used = false;
    std::vector<char> member;
    long double ux = 1, uy = 0;  // the direction
    long double longest = 0;
    struct Entry {
        long double across = 0;
        long double from = 0, to = 0;  // extent along the direction
        std::uint32_t index = 0;
    };
    std::vector<Entry> byAcross;    // members sorted by their offset across the direction
    std::vector<std::size_t> slot;  // per member: its entry

    // Calls visit(j) for every member j whose line may meet member i's within both extents (the
    // reach is the same for every pair, so j finds i whenever i finds j).
    template <class Visit>
    void ForNearlySameLine(std::size_t i, Visit visit) const {
        const Entry& e = byAcross[slot[i]];
        const long double reach = kFamilyReach + 8 * kFamilyAngle * longest;
        auto it = std::lower_bound(byAcross.begin(), byAcross.end(), e.across - reach,
                                   [](const Entry& a, long double v) { return a.across < v; });
        for (; it != byAcross.end() && it->across <= e.across + reach; ++it) {
            if (it->to < e.from - kFamilyReach || it->from > e.to + kFamilyReach) continue;
            visit(it->index);
        }
    }

    // Calls visit(j) for every member j that may cross the segment s of another direction: its
    // offset lies within s's span across the direction and its extent along it meets s's. A
    // crossing lies on both, and a member's offset changes along it by no more than the family's
    // width of directions allows over its length.
    template <class Visit>
    void ForCrossingSpan(const TLineEnt& s, Visit visit) const {
        const long double c0 = s.st.y * ux - s.st.x * uy, c1 = s.ed.y * ux - s.ed.x * uy;
        const long double a0 = s.st.x * ux + s.st.y * uy, a1 = s.ed.x * ux + s.ed.y * uy;
        const long double reach = kFamilyReach + 8 * kFamilyAngle * longest;
        const long double lo = std::min(c0, c1) - reach, hi = std::max(c0, c1) + reach;
        const long double from = std::min(a0, a1) - kAlongReach, to = std::max(a0, a1) + kAlongReach;
        auto it = std::lower_bound(byAcross.begin(), byAcross.end(), lo,
                                   [](const Entry& a, long double v) { return a.across < v; });
        for (; it != byAcross.end() && it->across <= hi; ++it) {
            if (it->to < from || it->from > to) continue;
            visit(it->index);
        }
    }
};

// The direction of the largest group of segments of one direction (within kFamilyAngle, folded to
// [0, pi)), when at least a fifth of the segments share it; each segment's folded direction (-1
// when too short to have one) goes to angle. Which segments share the direction only decides which
// search finds a segment's neighbours (each search finds them all), so the directions are worked
// out in double precision.
std::optional<long double> FamilyDirection(const std::vector<TLineEnt>& segs, std::vector<double>& angle) {
    const std::size_t n = segs.size();
    if (n < 256) return std::nullopt;
    angle.assign(n, -1);
    std::vector<std::uint64_t> bins;  // each a direction's bin, not below 0
    bins.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double dx = static_cast<double>(segs[i].ed.x - segs[i].st.x);
        const double dy = static_cast<double>(segs[i].ed.y - segs[i].st.y);
        if (dx * dx + dy * dy < 1e-6) continue;  // shorter than 1e-3: no direction worth a family
        double a = std::atan2(dy, dx);
        if (a < 0) a += std::numbers::pi;
        if (a >= std::numbers::pi) a -= std::numbers::pi;
        angle[i] = a;
        bins.push_back(static_cast<std::uint64_t>(std::floor(a / static_cast<double>(kFamilyAngle))));
    }
    // The fullest bin, the lowest of equally full ones.
    {
        std::vector<std::uint64_t> sorted;
        sorted.reserve(bins.size());
        for (std::uint32_t k : StableOrder(bins)) sorted.push_back(bins[k]);
        bins = std::move(sorted);
    }
    std::uint64_t bin = 0;
    std::size_t most = 0;
    for (std::size_t k = 0; k < bins.size();) {
        std::size_t e = k;
        while (e < bins.size() && bins[e] == bins[k]) ++e;
        if (e - k > most) {
            most = e - k;
            bin = bins[k];
        }
        k = e;
    }
    if (most * 5 < n) return std::nullopt;
    return (static_cast<long double>(bin) + 0.5L) * kFamilyAngle;
}

ParallelFamily FindParallelFamily(const std::vector<TLineEnt>& segs) {
    ParallelFamily f;
    const std::size_t n = segs.size();
    std::vector<double> angle;
    const std::optional<long double> direction = FamilyDirection(segs, angle);
    if (!direction) return f;
    const long double centre = *direction;
    f.used = true;
    f.ux = std::cos(centre);
    f.uy = std::sin(centre);
    f.member.assign(n, 0);
    f.slot.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (angle[i] < 0 || std::fabs(angle[i] - centre) > 1.5L * kFamilyAngle) continue;
        f.member[i] = 1;
        const TLineEnt& s = segs[i];
        const long double a0 = s.st.x * f.ux + s.st.y * f.uy, a1 = s.ed.x * f.ux + s.ed.y * f.uy;
        f.byAcross.push_back({s.st.y * f.ux - s.st.x * f.uy, std::min(a0, a1), std::max(a0, a1),
                              static_cast<std::uint32_t>(i)});
        f.longest = std::max(f.longest, std::fabs(a1 - a0));
    }
    StableSortByLongKey(f.byAcross, [](const ParallelFamily::Entry& e) { return e.across; });
    for (std::size_t k = 0; k < f.byAcross.size(); ++k) f.slot[f.byAcross[k].index] = k;
    return f;
}
}  // namespace

namespace {
// End points in the frame of a direction, sorted by their offset across it. The points near a
// segment of nearly that direction lie in a narrow band of offsets; the tree would be walked along
// the segment's whole length, past the crowded rings of a shadow figure that its long sides join.
class EndPointBand {
  public:
    EndPointBand(const std::vector<TLineEnt>& segs, long double direction)
        : ux_(static_cast<double>(std::cos(direction))), uy_(static_cast<double>(std::sin(direction))) {
        points_.reserve(2 * segs.size());
        for (std::size_t j = 0; j < segs.size(); ++j)
            for (const TAcadPoint* q : {&segs[j].st, &segs[j].ed}) {
                const double x = static_cast<double>(q->x), y = static_cast<double>(q->y);
                points_.push_back({Across(x, y), Along(x, y), static_cast<std::uint32_t>(j)});
            }
        StableSortByKey(points_, [](const Point& p) { return p.across; });
    }
    // Calls visit(item) for every point within reach of the segment a-b (and some others a little
    // farther) and returns true, when the segment strays across the direction by no more than
    // kBandDrift; otherwise returns false without visiting any.
    template <class Visit>
    bool NearSegment(const TAcadPoint& a, const TAcadPoint& b, double reach, Visit visit) const {
        const double ax = static_cast<double>(a.x), ay = static_cast<double>(a.y);
        const double bx = static_cast<double>(b.x), by = static_cast<double>(b.y);
        const double c0 = Across(ax, ay), c1 = Across(bx, by);
        const double drift = std::fabs(c1 - c0);
        if (!(drift <= kBandDrift)) return false;
        // A point within reach of the segment lies within reach of a point of it, whose offset
        // lies between those of the ends; its place along lies between theirs likewise.
        const double lo = std::min(c0, c1) - 2 * reach, hi = std::max(c0, c1) + 2 * reach;
        const double a0 = Along(ax, ay), a1 = Along(bx, by);
        const double from = std::min(a0, a1) - 2 * reach, to = std::max(a0, a1) + 2 * reach;
        auto it = std::lower_bound(points_.begin(), points_.end(), lo,
                                   [](const Point& p, double v) { return p.across < v; });
        for (; it != points_.end() && it->across <= hi; ++it)
            if (it->along >= from && it->along <= to) visit(it->item);
        return true;
    }

  private:
    // Segments that stray more than this across the direction (mm) are left to the tree.
    static constexpr double kBandDrift = 0.01;
    struct Point {
        double across, along;
        std::uint32_t item;
    };
    double Across(double x, double y) const { return y * ux_ - x * uy_; }
    double Along(double x, double y) const { return x * ux_ + y * uy_; }
    double ux_, uy_;
    std::vector<Point> points_;
};
}  // namespace

void OutlineEngine::MergeCollinearEdges() {
    const std::size_t n = WorkSegs.size();
    if (n == 0) return;
    ItemProgress progress(Sink(), static_cast<long long>(n));
    // A segment that merges into b has an end on b, within the point tolerance of b's line: the
    // ends are filed in a tree and only those near b are looked at, in list order as the rule
    // asks. When b merges into j, b's entries stand for j from then on (the ends of the merged j are
    // among the four ends of b and j), so the candidates found are always the present segments.
    EndPointTree ends;
    for (std::size_t j = 0; j < n; ++j) {
        ends.Add(static_cast<std::uint32_t>(j), WorkSegs[j].st);
        ends.Add(static_cast<std::uint32_t>(j), WorkSegs[j].ed);
    }
    ends.Build(PartsFor(2 * n, kLeastPerThread, Threads));
    // The long sides of a shadow figure share one direction: their ends are also filed across it.
    std::optional<EndPointBand> band;
    {
        std::vector<double> angle;
        if (const std::optional<long double> direction = FamilyDirection(WorkSegs, angle))
            band.emplace(WorkSegs, *direction);
    }
    // The searches of the segments as they are before any merge go first, on several threads:
    // they only read the filed ends. A segment that grows by a merge before its turn is searched
    // again then.
    auto search = [&](const TLineEnt& sb, auto&& visit) {
        if (!band || !band->NearSegment(sb.st, sb.ed, static_cast<double>(kMergeReach), visit))
            ends.NearSegment(sb.st, sb.ed, static_cast<double>(kMergeReach), visit);
    };
    std::vector<std::uint32_t> foundFrom(n + 1, 0);  // per segment: where its candidates begin
    std::vector<std::uint32_t> found;
    {
        const unsigned parts = PartsFor(n, kLeastPerThread, Threads);
        std::vector<std::vector<std::uint32_t>> foundIn(parts);
        RunOverRuns(n - 1, parts, [&](unsigned part, std::size_t begin, std::size_t end) {
            std::vector<std::uint32_t>& mine = foundIn[part];
            for (std::size_t b = begin; b < end; ++b) {
                const std::size_t before = mine.size();
                search(WorkSegs[b], [&](std::uint32_t item) {
                    if (item != b) mine.push_back(item);
                });
                foundFrom[b + 1] = static_cast<std::uint32_t>(mine.size() - before);
            }
        });
        // The parts' runs follow each other in the list's order: the counts add up to the places.
        for (std::size_t b = 0; b < n; ++b) foundFrom[b + 1] += foundFrom[b];
        found.reserve(foundFrom[n]);
        for (auto& mine : foundIn) {
            found.insert(found.end(), mine.begin(), mine.end());
            std::vector<std::uint32_t>().swap(mine);
        }
    }
    std::vector<char> grown(n, 0);
    std::vector<std::uint32_t> holder(n);
    for (std::size_t j = 0; j < n; ++j) holder[j] = static_cast<std::uint32_t>(j);
    auto current = [&](std::uint32_t item) {
        std::uint32_t r = item;
        while (holder[r] != r) r = holder[r];
        while (holder[item] != r) item = std::exchange(holder[item], r);
        return r;
    };
    std::vector<std::uint32_t> tested(n, 0);
    std::vector<TLineEnt> kept;
    kept.reserve(n);
    for (std::size_t b = 0; b + 1 < n; ++b) {
        progress.Item();
        const TLineEnt& sb = WorkSegs[b];
        const long double len = Distance2D(sb.st, sb.ed);
        if (len <= kSame) continue;  // zero length: dropped
        // The rule takes the first later segment that qualifies: every candidate is tested and the
        // one earliest in the list wins.
        std::size_t first = n;
        const std::uint32_t mark = static_cast<std::uint32_t>(b + 1);
        // PointsOnLine(sb.st, sb.ed, p, q) is onLineOfB(p) && onLineOfB(q), with sb's direction
        // worked out once. Its offset of p is the distance from sb.st times the sine of the angle
        // between the directions: zero without the sine at sb.st itself, and at sb.ed, whose
        // direction is sb's to the last bit.
        long double direction = -1;
        auto onLineOfB = [&](const TAcadPoint& p) {
            const long double d = Distance2D(sb.st, p);
            if (d == 0) return true;
            if (direction < 0) direction = LineAngle(sb.st, sb.ed);
            if (p.x == sb.ed.x && p.y == sb.ed.y) return true;
            return std::fabs(d * std::sin(direction - LineAngle(sb.st, p))) < kLineTolerance;
        };
        auto candidate = [&](std::uint32_t item) {
            const std::size_t j = current(item);
            if (j <= b || j >= first || tested[j] == mark) return;
            tested[j] = mark;
            const TLineEnt& sj = WorkSegs[j];
            // The exact distance test first: it is cheap and rejects almost every candidate.
            if (!WithinPointToleranceOfLine(sb, len, sj.st) || !WithinPointToleranceOfLine(sb, len, sj.ed))
                return;
            if (!onLineOfB(sj.st) || !onLineOfB(sj.ed)) return;
            const bool stOn = std::fabs(Distance2D(sb.st, sj.st) + Distance2D(sb.ed, sj.st) - len) < kSame;
            const bool edOn =
                !stOn && std::fabs(Distance2D(sb.st, sj.ed) + Distance2D(sb.ed, sj.ed) - len) < kSame;
            if (stOn || edOn) first = j;
        };
        // The earliest qualifying segment is kept whatever the order of the candidates.
        if (grown[b]) {
            search(sb, candidate);
        } else {
            for (std::uint32_t k = foundFrom[b]; k < foundFrom[b + 1]; ++k) candidate(found[k]);
        }
        const bool merged = first < n;
        if (merged) {
            grown[first] = 1;
            TLineEnt& sj = WorkSegs[first];
            TAcadPoint a = sj.st;
            TAcadPoint e = sj.ed;
            FarthestPair(sb.st, sb.ed, sj.st, sj.ed, a, e);
            sj.st = a;
            sj.ed = e;
            holder[b] = static_cast<std::uint32_t>(first);
        }
        if (!merged) kept.push_back(sb);
    }
    kept.push_back(WorkSegs[n - 1]);
    WorkSegs = std::move(kept);
}

namespace {
// The copy of s lengthened by the coincidence tolerance at both ends, as PolarPoint moves each end
// along the segment's direction. The long sides of a shadow figure share a few directions, to the
// last bit of the double that PolarPoint takes: the cosine and sine of the directions seen are kept.
class Lengthener {
  public:
    TLineEnt Copy(const TLineEnt& s) {
        constexpr double kStretch = 1e-5;
        TLineEnt e;
        e.st = s.st;
        e.ed = s.ed;
        const double dir = static_cast<double>(LineAngle(s.st, s.ed));
        if (dir == 0.0) {
            e.st.x = s.st.x + -kStretch;
            e.ed.x = s.ed.x + kStretch;
            return e;
        }
        const Direction& d = DirectionOf(dir);
        e.st.x = s.st.x + static_cast<long double>(-kStretch) * d.c;
        e.st.y = s.st.y + static_cast<long double>(-kStretch) * d.s;
        e.ed.x = s.ed.x + static_cast<long double>(kStretch) * d.c;
        e.ed.y = s.ed.y + static_cast<long double>(kStretch) * d.s;
        return e;
    }

  private:
    struct Direction {
        double dir = 0;  // 0: empty (that direction is never looked up)
        long double c = 1, s = 0;
    };
    const Direction& DirectionOf(double dir) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &dir, sizeof bits);
        Direction& d = cache_[(bits ^ (bits >> 21) ^ (bits >> 42)) % kSlots];
        if (d.dir != dir) {
            const long double la = dir;
            d = {dir, std::cos(la), std::sin(la)};
        }
        return d;
    }
    static constexpr std::size_t kSlots = 1024;
    std::vector<Direction> cache_ = std::vector<Direction>(kSlots);
};

// The crossing test of SegmentIntersection (segments only) on a and b, giving the crossing as it
// is found from each side. Swapping the pair negates the denominator and both numerators exactly
// and swaps the two parameters, so one test of a pair answers both: onA is what
// SegmentIntersection(a, b) writes, onB what SegmentIntersection(b, a) writes.
bool CrossingOfPair(const TLineEnt& a, const TLineEnt& b, TAcadPoint& onA, TAcadPoint& onB) {
    constexpr long double kCrossingLimit = 1e-12L;  // as in SegmentIntersection
    const TAcadPoint &p1 = a.st, &p2 = a.ed, &p3 = b.st, &p4 = b.ed;
    const long double den = (p4.x - p3.x) * (p2.y - p1.y) - (p2.x - p1.x) * (p4.y - p3.y);
    if (std::fabs(den) <= kCrossingLimit) return false;
    const long double u = ((p3.y - p1.y) * (p4.x - p3.x) - (p3.x - p1.x) * (p4.y - p3.y)) / den;
    const long double v = ((p3.y - p1.y) * (p2.x - p1.x) - (p3.x - p1.x) * (p2.y - p1.y)) / den;
    if (!(kCrossingLimit <= v && v <= 1 && kCrossingLimit <= u && u <= 1)) return false;
    onA.x = p1.x + u * (p2.x - p1.x);
    onA.y = p1.y + u * (p2.y - p1.y);
    onA.z = p1.z;
    onB.x = p3.x + v * (p4.x - p3.x);
    onB.y = p3.y + v * (p4.y - p3.y);
    onB.z = p3.z;
    return true;
}
}  // namespace

namespace {
// Orders key (a distance from a point and the place of the point at that distance) by distance.
// Short lists are sorted by the rule's own exchanges; long ones (a segment crossed many times) by
// a stable sort, which differs from the exchanges only in the order of points at exactly the same
// distance, i.e. of the same point on the segment, which the cut then takes as one.
//
// Where no two distances are equal every sort gives the one order, and where the only equal
// distances are those of the very same point (given the points), any order of those gives the same
// pieces: a list of more than a few is sorted fast into scratch, and the exchanges are left for
// lists where the order of equally distant points could show.
void SortByDistance(std::vector<std::pair<long double, std::uint32_t>>& key,
                    std::vector<std::pair<long double, std::uint32_t>>& scratch,
                    const std::vector<TAcadPoint>* points = nullptr) {
    const std::size_t n = key.size();
    auto nearer = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (n > 64) {
        std::stable_sort(key.begin(), key.end(), nearer);
        return;
    }
    if (n > 4) {
        scratch.assign(key.begin(), key.end());
        std::sort(scratch.begin(), scratch.end(), nearer);
        auto unlikeAtSameDistance = [&](const auto& a, const auto& b) {
            if (a.first != b.first) return false;
            if (!points) return true;
            const TAcadPoint &p = (*points)[a.second], &q = (*points)[b.second];
            return !(p.x == q.x && p.y == q.y && p.z == q.z);
        };
        if (std::adjacent_find(scratch.begin(), scratch.end(), unlikeAtSameDistance) == scratch.end()) {
            key.swap(scratch);
            return;
        }
    }
    for (std::size_t b = 0; b + 1 < n; ++b)
        for (std::size_t g = b + 1; g < n; ++g)
            if (key[g].first < key[b].first) std::swap(key[b], key[g]);
}
}  // namespace

void OutlineEngine::SplitEdgesAtCrossings() {
    const std::size_t n = WorkSegs.size();
    // Each loop below is shared among the threads in parts; every part writes only its own
    // entries, and what the parts find is put together in the order of the list, so the graph is
    // the one a single thread cuts.
    const unsigned parts = PartsFor(n, kLeastPerThread, Threads);
    // Copies lengthened by the coincidence tolerance at both ends, so that crossings exactly at
    // end points are found by the crossing test (which excludes a segment's first end), and their
    // boxes, a little widened (a crossing lies on both copies).
    std::vector<TLineEnt> extended(n);
    struct Box {
        double x0, y0, x1, y1;
    };
    std::vector<Box> box(n);
    RunOverRuns(n, parts, [&](unsigned, std::size_t begin, std::size_t end) {
        Lengthener lengthener;
        for (std::size_t i = begin; i < end; ++i) {
            const TLineEnt& e = extended[i] = lengthener.Copy(WorkSegs[i]);
            const double slack =
                1e-6 + 1e-12 * static_cast<double>(std::max({std::fabs(e.st.x), std::fabs(e.st.y),
                                                             std::fabs(e.ed.x), std::fabs(e.ed.y)}));
            box[i] = {static_cast<double>(std::min(e.st.x, e.ed.x)) - slack,
                      static_cast<double>(std::min(e.st.y, e.ed.y)) - slack,
                      static_cast<double>(std::max(e.st.x, e.ed.x)) + slack,
                      static_cast<double>(std::max(e.st.y, e.ed.y)) + slack};
        }
    });
    OutlineSegs.clear();
    // Every pair that may cross is tested once and gives each of its two segments the crossing as
    // seen from that segment; the crossings of a segment are then taken in the order of the other
    // segments in the list, as a search of every pair would find them.
    struct Crossing {
        std::uint32_t owner, other;
        TAcadPoint x;
    };
    // The sides of a shadow figure that run along the shadows are many, long and parallel, so a
    // search along one of them meets all its neighbours. Segments of that one direction are kept
    // apart: among themselves only those on nearly the same line can cross, and those are found by
    // their offset across the direction; a segment of another direction meets only the members
    // whose offsets lie within its own span across the direction. The others are filed in a grid:
    // two segments can only cross where their lengthened copies share a cell.
    const ParallelFamily family = FindParallelFamily(extended);
    const long double cell = PlanGrid::CellFor(WorkSegs, 1);
    PlanGrid grid(cell, WorkSegs, 2 * kGridMargin);
    for (std::size_t j = 0; j < n; ++j)
        if (!family.used || !family.member[j])
            grid.AddSegment(static_cast<std::uint32_t>(j), extended[j].st, extended[j].ed, kGridMargin);
    ItemProgress progress(Sink(), static_cast<long long>(2 * n));
    // The segments are handed out in blocks: the work of one differs widely from another's.
    constexpr std::size_t kBlock = 256;
    std::atomic<std::size_t> nextBlock{0};
    std::vector<std::vector<Crossing>> foundIn(parts);
    RunInParts(parts, [&](unsigned part) {
        std::vector<Crossing>& found = foundIn[part];
        PlanGrid::Search search;
        auto test = [&](std::size_t i, std::size_t j) {
            // Segments whose boxes lie apart cannot cross.
            if (box[j].x0 > box[i].x1 || box[i].x0 > box[j].x1 || box[j].y0 > box[i].y1 ||
                box[i].y0 > box[j].y1)
                return;
            TAcadPoint onI, onJ;
            if (!CrossingOfPair(extended[i], extended[j], onI, onJ)) return;
            found.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j), onI});
            found.push_back({static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(i), onJ});
        };
        for (std::size_t from; (from = nextBlock.fetch_add(kBlock)) < n;) {
            for (std::size_t i = from; i < std::min(n, from + kBlock); ++i) {
                ItemOfPart(progress, part, parts);
                if (family.used && family.member[i]) {
                    family.ForNearlySameLine(i, [&](std::size_t j) {
                        if (j > i) test(i, j);
                    });
                    continue;
                }
                for (std::uint32_t j :
                     grid.NearSegment(search, extended[i].st, extended[i].ed, kGridMargin, false))
                    if (j > i) test(i, j);
                if (family.used) family.ForCrossingSpan(extended[i], [&](std::size_t j) { test(i, j); });
            }
        }
    });
    std::vector<Crossing> found = std::move(foundIn[0]);
    for (unsigned part = 1; part < parts; ++part) {
        found.insert(found.end(), foundIn[part].begin(), foundIn[part].end());
        std::vector<Crossing>().swap(foundIn[part]);
    }
    // The crossings grouped by segment (a stable counting sort), each group by the other segment
    // (a pair is tested once, so no segment meets the same other segment twice).
    std::vector<std::uint32_t> start(n + 1, 0);
    for (const Crossing& c : found) ++start[c.owner + 1];
    for (std::size_t i = 0; i < n; ++i) start[i + 1] += start[i];
    std::vector<std::uint32_t> order(found.size());
    {
        std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
        for (std::size_t k = 0; k < found.size(); ++k)
            order[fill[found[k].owner]++] = static_cast<std::uint32_t>(k);
    }
    // Each part cuts a run of the list whose segments and crossings are about a part's share.
    std::vector<std::size_t> runStart(parts + 1, n);
    runStart[0] = 0;
    {
        const std::size_t total = n + found.size();
        unsigned part = 1;
        for (std::size_t i = 0; i < n && part < parts; ++i)
            if (i + start[i] >= total * part / parts) runStart[part++] = i;
    }
    OutlineSegs.reserve(n + found.size() / 2);
    std::vector<std::vector<TLineEnt>> piecesIn(parts);
    RunInParts(parts, [&](unsigned part) {
        std::vector<TLineEnt>& pieces = part == 0 ? OutlineSegs : piecesIn[part];
        std::vector<TAcadPoint> points;
        std::vector<std::pair<long double, std::uint32_t>> key, scratch;
        for (std::size_t i = runStart[part]; i < runStart[part + 1]; ++i) {
            ItemOfPart(progress, part, parts);
            const TLineEnt& si = WorkSegs[i];
            const auto first = order.begin() + start[i], last = order.begin() + start[i + 1];
            if (first == last) {
                // Not crossed: the segment itself, unless it is as short as a point.
                if (!Same(si.st, si.ed)) pieces.push_back(si);
                continue;
            }
            std::sort(first, last,
                      [&](std::uint32_t a, std::uint32_t b) { return found[a].other < found[b].other; });
            // Its end points and crossings ordered by their distance from its start.
            points.clear();
            points.push_back(si.st);
            for (auto it = first; it != last; ++it) points.push_back(found[*it].x);
            points.push_back(si.ed);
            key.resize(points.size());
            for (std::size_t k = 0; k < points.size(); ++k)
                key[k] = {Distance2D(si.st, points[k]), static_cast<std::uint32_t>(k)};
            SortByDistance(key, scratch, &points);
            for (std::size_t k = 0; k + 1 < key.size(); ++k) {
                const TAcadPoint& a = points[key[k].second];
                const TAcadPoint& b = points[key[k + 1].second];
                if (Same(a, b)) continue;
                TLineEnt piece = si;
                piece.st = a;
                piece.ed = b;
                pieces.push_back(piece);
            }
        }
    });
    for (unsigned part = 1; part < parts; ++part) {
        OutlineSegs.insert(OutlineSegs.end(), piecesIn[part].begin(), piecesIn[part].end());
        std::vector<TLineEnt>().swap(piecesIn[part]);
    }
}

void OutlineEngine::SortPointsByDistance(const TAcadPoint& p) {
    const std::size_t n = TempPoints.size();
    if (n < 2) return;
    // Each distance is worked out once.
    std::vector<std::pair<long double, std::uint32_t>> key(n);
    for (std::size_t k = 0; k < n; ++k)
        key[k] = {Distance2D(p, TempPoints[k].pt), static_cast<std::uint32_t>(k)};
    std::vector<std::pair<long double, std::uint32_t>> scratch;
    SortByDistance(key, scratch);
    std::vector<TTempPoint> sorted;
    sorted.reserve(n);
    for (const auto& [d, k] : key) sorted.push_back(std::move(TempPoints[k]));
    TempPoints = std::move(sorted);
}

void OutlineEngine::RemoveDuplicateEdges() {
    if (OutlineSegs.empty()) return;
    const std::size_t n = OutlineSegs.size();
    ItemProgress progress(Sink(), static_cast<long long>(n));
    // A repeat of segment i has an end the same as st_i: only the segments with an end in the grid
    // cells around st_i are candidates, and each gets the full test.
    auto filed = std::make_shared<GraphEnds>(OutlineSegs);
    const EndIndex& ends = filed->ends;
    // Each segment is tested on its own (a large graph in parts on several threads; the first part
    // reports progress for all), and the list is then taken in order.
    std::vector<char> repeated(n, 0);
    const unsigned parts = PartsFor(n, kLeastPerThread, Threads);
    RunOverRuns(n - 1, parts, [&](unsigned part, std::size_t begin, std::size_t end) {
        std::vector<std::uint32_t> found;
        for (std::size_t i = begin; i < end; ++i) {
            ItemOfPart(progress, part, parts);
            const TLineEnt& si = OutlineSegs[i];
            for (std::uint32_t candidate : ends.Near(si.st, found)) {
                if (candidate <= i) continue;
                const TLineEnt& sj = OutlineSegs[candidate];
                if ((Same(si.st, sj.st) && Same(si.ed, sj.ed)) ||
                    (Same(si.st, sj.ed) && Same(si.ed, sj.st))) {
                    repeated[i] = 1;
                    break;
                }
            }
        }
    });
    WorkSegs.clear();
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (!repeated[i]) WorkSegs.push_back(OutlineSegs[i]);
    WorkSegs.push_back(OutlineSegs[n - 1]);
    // Without repeats (as is usual once collinear segments are merged) the ends filed here are
    // those of the graph as it now stands, and the build takes them over.
    if (WorkSegs.size() == n) preparedEnds_ = std::move(filed);
    OutlineSegs = std::move(WorkSegs);
    WorkSegs.clear();
}

void OutlineEngine::FindMinCorner() {
    if (OutlineSegs.empty()) return;
    MinCorner = OutlineSegs[0].st;
    if (GraphEnds* g = graphEnds_.get(); g && (g->sorted || ++g->corners > 1)) {
        if (!g->sorted) g->SortEnds(OutlineSegs, PartsFor(2 * OutlineSegs.size(), kLeastPerThread, Threads));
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
// turn round and unwrites the last segment, so spurs leave no trace in the chain.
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

    ProgressSink* sink = Sink();
    int progressMax = 0;
    if (sink) {
        progressMax = 30 * static_cast<int>(std::min<std::size_t>(n, 100));
        sink->SetProgressMax(progressMax);
    }

    bool closed = false;
    // Around a graph that is not a single loop the walk takes some segments both ways (spurs, and
    // bridges between loops), so it may need up to two steps a segment to come back.
    for (std::size_t step = 0; step < 2 * n + 1; ++step) {
        if (sink) {
            int pos = sink->ProgressPosition() + 1;
            if (pos >= progressMax) pos = 0;
            sink->SetProgressPosition(pos);
            sink->ProcessPendingEvents();
        }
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
    if (sink) sink->SetProgressPosition(0);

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

namespace {
// The step of 100 units perpendicular to a segment that the inside test uses to find the foot of
// the perpendicular from the tested point: PolarPoint(p, 100, direction + pi/2) is p plus this
// step, computed once per segment instead of once per tested point.
struct PerpendicularStep {
    long double dx = 0;
    long double dy = 0;
};

PerpendicularStep PerpendicularStepOf(const TLineEnt& s) {
    const TAcadPoint moved =
        PolarPoint(TAcadPoint{}, 100.0, static_cast<double>(LineAngle(s.st, s.ed) + kPiL / 2));
    return {moved.x, moved.y};
}

// The steps of all segments, in parts on several threads for a long outline (parts: as the
// engine's Threads).
std::vector<PerpendicularStep> PerpendicularSteps(std::span<const TLineEnt> segs, unsigned threads = 1) {
    std::vector<PerpendicularStep> steps(segs.size());
    RunOverRuns(segs.size(), PartsFor(segs.size(), kLeastPerThread, threads),
                [&](unsigned, std::size_t begin, std::size_t end) {
                    for (std::size_t i = begin; i < end; ++i) steps[i] = PerpendicularStepOf(segs[i]);
                });
    return steps;
}

std::span<const TLineEnt> UsedSegments(std::span<const TLineEnt> segs, long long last) {
    const std::size_t count = last < 0 ? 0 : std::min(segs.size(), static_cast<std::size_t>(last) + 1);
    return segs.first(count);
}

// Inside test by ray casting. The ray direction avoids every segment end seen from p, so that a
// ray through a vertex cannot count two crossings; points on the outline count as inside.
// The plan box of the outline's segments.
struct OutlineBox {
    long double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    // How far a ray from inside the box must run to leave it: twice the diagonal, at least 1.
    long double rayLength = 1;
};

OutlineBox BoxOf(std::span<const TLineEnt> used) {
    OutlineBox b;
    if (used.empty()) return b;
    b.xmin = b.xmax = used[0].st.x;
    b.ymin = b.ymax = used[0].st.y;
    for (const TLineEnt& s : used) {
        for (const TAcadPoint* q : {&s.st, &s.ed}) {
            b.xmin = std::min(b.xmin, q->x);
            b.xmax = std::max(b.xmax, q->x);
            b.ymin = std::min(b.ymin, q->y);
            b.ymax = std::max(b.ymax, q->y);
        }
    }
    b.rayLength = std::max(1.0L, 2 * std::hypot(b.xmax - b.xmin, b.ymax - b.ymin));
    return b;
}

// Farther than this outside the outline's box a point is neither on the outline nor inside it.
constexpr long double kOutsideBox = 1e-4L;

// The ray takes the first half-degree direction in which no segment end is seen (within the
// coincidence tolerance; the angles run from 0 to 2 pi without wrapping). With a grid of the
// outline's segments only those near the ray are looked at: no other segment can hold p, cross
// the ray or have an end seen within 1e-5 radians of its direction (ends seen at exact axis angles
// lie within 1e-5 of an axis line, which the margin covers too).
bool PointInSegments(const TAcadPoint& p, std::span<const TLineEnt> used, const OutlineBox& box,
                     std::span<const PerpendicularStep> steps, const PlanGrid* grid = nullptr,
                     PlanGrid::Search* search = nullptr) {
    if (used.empty()) return false;
    if (p.x < box.xmin - kOutsideBox || p.x > box.xmax + kOutsideBox || p.y < box.ymin - kOutsideBox ||
        p.y > box.ymax + kOutsideBox)
        return false;
    std::vector<std::uint32_t> all;
    auto everySegment = [&]() -> const std::vector<std::uint32_t>& {
        if (all.empty())
            for (std::size_t i = 0; i < used.size(); ++i) all.push_back(static_cast<std::uint32_t>(i));
        return all;
    };
    const long double margin = kSame + 1.0001e-5L * box.rayLength + kGridMargin;
    std::vector<std::uint32_t> order;
    double theta = 0;
    for (std::size_t step = 0;; ++step) {
        theta = static_cast<double>(step) * kRayStep;
        if (!(theta < kTwoPiL)) {
            // Every direction is blocked: the ray is cast at the angle reached.
            order = everySegment();
            break;
        }
        order = grid ? grid->NearSegment(*search, p, PolarPoint(p, static_cast<double>(box.rayLength), theta),
                                         margin, true)
                     : everySegment();
        const long double c = std::cos(static_cast<long double>(theta));
        const long double sn = std::sin(static_cast<long double>(theta));
        bool blocked = false;
        for (std::uint32_t i : order) {
            for (const TAcadPoint* q : {&used[i].st, &used[i].ed}) {
                const long double dx = q->x - p.x, dy = q->y - p.y;
                // Only an end close to the direction's line can be seen within 1e-5 of it.
                if (std::fabs(dx * sn - dy * c) > 1.0001e-5L * std::fabs(dx * c + dy * sn) + 2 * kSame)
                    continue;
                if (std::fabs(LineAngle(p, *q) - theta) < kSame) blocked = true;
            }
            if (blocked) break;
        }
        if (!blocked) break;
    }
    // The ray only has to leave the outline's box. (A ray as long as the whole drawing's span, as
    // the inside test once cast, loses the crossings near p: the crossing test's lower parameter
    // limit of 1e-12 then stands for centimetres on a drawing that reaches kilometres away.)
    const TAcadPoint farPoint = PolarPoint(p, static_cast<double>(box.rayLength), theta);

    std::vector<TAcadPoint> crossings;
    for (std::uint32_t i : order) {
        const TLineEnt& s = used[i];
        if (Same(p, s.st) || Same(p, s.ed)) return true;
        // p lies on s when the perpendicular through p meets s's line at p itself.
        const TAcadPoint q = MakeAcadPoint(p.x + steps[i].dx, p.y + steps[i].dy, p.z);
        TAcadPoint x;
        if (SegmentIntersection(p, q, s.st, s.ed, false, x) && Same(x, p) && PointOnSegment(p, s.st, s.ed))
            return true;
        if (SegmentIntersection(p, farPoint, s.st, s.ed, true, x)) {
            if (Same(x, p)) return true;
            const bool known = std::any_of(crossings.begin(), crossings.end(),
                                           [&](const TAcadPoint& c) { return Same(c, x); });
            if (!known) crossings.push_back(x);
        }
    }
    return crossings.size() % 2 == 1;
}
}  // namespace

bool OutlineEngine::PointInOutline(const TAcadPoint& p, std::span<const TLineEnt> segs, long long last,
                                   double farMm) {
    (void)farMm;  // the ray's length now follows from the outline itself
    const std::span<const TLineEnt> used = UsedSegments(segs, last);
    return PointInSegments(p, used, BoxOf(used), PerpendicularSteps(used));
}

namespace {
// The inside test of many points against one outline. A cell of the outline's grid that no
// outline segment touches lies wholly inside or wholly outside: its state is found once, by the
// full test at its centre. A point in such a cell takes that state; a point at least kClear from
// every outline segment counts the outline's crossings of the ray to its right up to the first
// such cell (a half-open count, so a vertex on the ray is counted once) and flips that cell's state
// by their parity. Points nearer the outline than that get the full test, whose tolerances decide
// on them.
constexpr double kClear = 1e-3;

// An outline segment in double precision, for the searches through the cells (the full test keeps
// the outline's own coordinates).
struct FlatSegment {
    double ax, ay, bx, by;
};

double SquaredDistanceToSegment(double px, double py, const FlatSegment& s) {
    const double dx = s.bx - s.ax, dy = s.by - s.ay;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - s.ax) * dx + (py - s.ay) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = px - (s.ax + t * dx), ey = py - (s.ay + t * dy);
    return ex * ex + ey * ey;
}

// The outline is a line through the plan, not an area: with one segment per cell of its box on
// average, the cells it passes would hold dozens where it runs in fine steps. Cells a quarter of
// that size (sixteen per segment) keep those few, as far as its steps are not much finer than that.
constexpr long double kInsideCellDivisor = 4;
// A cell that holds more outline segments than this (a staircase of steps far finer than the
// cells, whose number grows with the square root of the steps') files them again in a finer grid
// of its own, of at most kMostFiner cells a side and none smaller than kLeastFiner.
constexpr std::size_t kCrowded = 8;
constexpr int kMostFiner = 32;
constexpr double kLeastFiner = 8 * static_cast<double>(kGridMargin);

// The outline segments of a crowded cell, filed again by the cells of a k by k grid over it (a
// segment under every finer cell that it touches widened by the grid margin). Places just outside
// the cell, where rounding puts them, count as its border cells.
struct FinerGrid {
    double x0 = 0, y0 = 0, size = 0;
    int k = 0;
    std::size_t firstState = 0;        // where its cells' states begin among a copy's notes
    std::vector<std::uint32_t> start;  // per cell, row after row: its first item; one more at the end
    std::vector<std::uint32_t> items;  // ascending within a cell

    int Column(double x) const { return Index((x - x0) / size); }
    int Row(double y) const { return Index((y - y0) / size); }
    double ColumnX(int c) const { return x0 + c * size; }
    std::span<const std::uint32_t> At(int c, int r) const {
        const std::size_t cell = static_cast<std::size_t>(r) * static_cast<std::size_t>(k) + c;
        return {items.data() + start[cell], items.data() + start[cell + 1]};
    }
    // Calls visit(cell) for every cell the segment touches when widened by margin.
    template <class Visit>
    void ForCells(const FlatSegment& s, double margin, Visit visit) const {
        for (int r = Row(std::min(s.ay, s.by) - margin), r1 = Row(std::max(s.ay, s.by) + margin); r <= r1;
             ++r) {
            const auto [xlo, xhi] =
                RowSpanOfSegment(s.ax, s.ay, s.bx, s.by, margin, y0 + r * size, y0 + (r + 1) * size);
            for (int c = Column(xlo - margin), c1 = Column(xhi + margin); c <= c1; ++c)
                visit(static_cast<std::size_t>(r) * static_cast<std::size_t>(k) + c);
        }
    }

  private:
    int Index(double v) const {
        if (!(v > 0)) return 0;
        return v >= k ? k - 1 : static_cast<int>(v);
    }
};

// Whether points lie on or inside an outline. A copy shares the outline's grids and keeps its own
// notes of the searches, so that each thread may ask its own copy.
class OutlineInside {
  public:
    // threads: as the engine's Threads, for the work done once per outline.
    OutlineInside(std::span<const TLineEnt> outline, unsigned threads)
        : filed_(std::make_shared<Filed>(outline, threads)) {
        state_.assign(static_cast<std::size_t>(grid_.Columns() * grid_.Rows()), kUnknown);
        finerState_.assign(filed_->finerCells, kUnknown);
        seen_.assign(outline.size(), 0);
    }
    OutlineInside(const OutlineInside& other)
        : filed_(other.filed_),
          state_(other.state_.size(), kUnknown),
          finerState_(other.finerState_.size(), kUnknown),
          seen_(other.seen_.size(), 0) {}
    OutlineInside& operator=(const OutlineInside&) = delete;

    bool operator()(const TAcadPoint& p) {
        if (outline_.empty()) return false;
        if (p.x < box_.xmin - kOutsideBox || p.x > box_.xmax + kOutsideBox || p.y < box_.ymin - kOutsideBox ||
            p.y > box_.ymax + kOutsideBox)
            return false;
        long long ix = 0, iy = 0;
        if (!grid_.CellOf(p, ix, iy)) return FullTest(p);
        const double px = static_cast<double>(p.x), py = static_cast<double>(p.y);
        const FinerGrid* finer = FinerAt(ix, iy);
        int fx = 0;
        std::span<const std::uint32_t> here;
        if (finer) {
            fx = finer->Column(px);
            const int fy = finer->Row(py);
            here = finer->At(fx, fy);
            if (here.empty()) {
                const signed char known = finerState_[FinerSlot(*finer, fx, fy)];
                if (known != kUnknown) return known == 1;
            }
        } else {
            here = grid_.ItemsAt(ix, iy);
            if (here.empty()) return CellState(ix, iy);
        }
        // On the outline (the full test's own conditions, which do not depend on the ray), or
        // near it.
        bool near = false;
        for (std::uint32_t i : here) {
            if (SquaredDistanceToSegment(px, py, flat_[i]) > kClear * kClear) continue;
            near = true;
            const TLineEnt& s = outline_[i];
            if (Same(p, s.st) || Same(p, s.ed)) return true;
            const TAcadPoint q = MakeAcadPoint(p.x + steps_[i].dx, p.y + steps_[i].dy, p.z);
            TAcadPoint x;
            if (SegmentIntersection(p, q, s.st, s.ed, false, x) && Same(x, p) &&
                PointOnSegment(p, s.st, s.ed))
                return true;
        }
        if (near) return FullTest(p);
        if (++mark_ == 0) {
            std::fill(seen_.begin(), seen_.end(), 0);
            mark_ = 1;
        }
        // The ray to the right, cell by cell (the finer cells of a crowded one), up to the first
        // cell that no outline segment touches and whose state is known: an empty cell of the grid
        // (found by the full test when not yet known) or an empty finer cell already passed by an
        // earlier ray. The crossings of the segments in the cells passed are gathered.
        crossings_.clear();
        passed_.clear();
        auto gather = [&](std::span<const std::uint32_t> items) {
            for (std::uint32_t i : items) {
                if (seen_[i] == mark_) continue;
                seen_[i] = mark_;
                const FlatSegment& s = flat_[i];
                if ((s.ay > py) == (s.by > py)) continue;
                const double x = s.ax + (py - s.ay) * (s.bx - s.ax) / (s.by - s.ay);
                if (x > px) crossings_.push_back(x);
            }
        };
        double stopX = std::numeric_limits<double>::infinity();  // beyond the grid lies outside
        bool stopInside = false;
        for (long long c = ix; c < grid_.Columns(); ++c) {
            const FinerGrid* f = FinerAt(c, iy);
            if (!f) {
                const std::vector<std::uint32_t>& items = grid_.ItemsAt(c, iy);
                if (c > ix && items.empty()) {
                    stopX = grid_.ColumnX(c);
                    stopInside = CellState(c, iy);
                    break;
                }
                gather(items);
                continue;
            }
            const int row = f->Row(py);
            int col = c == ix ? fx : 0;
            for (; col < f->k; ++col) {
                const std::span<const std::uint32_t> items = f->At(col, row);
                if (!items.empty()) {
                    gather(items);
                    continue;
                }
                const std::size_t slot = FinerSlot(*f, col, row);
                if (finerState_[slot] != kUnknown) break;
                // A cell no segment touches is wholly inside or outside: its state follows from
                // the crossings between it and where the ray stops.
                passed_.push_back({slot, f->ColumnX(col)});
            }
            if (col < f->k) {
                stopX = f->ColumnX(col);
                stopInside = finerState_[FinerSlot(*f, col, row)] == 1;
                break;
            }
        }
        auto insideFrom = [&](double x) {
            const auto beyond = std::count_if(crossings_.begin(), crossings_.end(),
                                              [&](double c) { return c > x && c < stopX; });
            return (beyond % 2 == 1) != stopInside;
        };
        for (const auto& [slot, x] : passed_) finerState_[slot] = insideFrom(x) ? 1 : 0;
        return insideFrom(px);
    }

  private:
    static constexpr signed char kUnknown = -1;

    bool FullTest(const TAcadPoint& p) {
        return PointInSegments(p, outline_, box_, steps_, &grid_, &search_);
    }

    bool CellState(long long ix, long long iy) {
        signed char& state = state_[static_cast<std::size_t>(iy * grid_.Columns() + ix)];
        if (state == kUnknown) {
            const double half = grid_.CellSize() / 2;
            state = FullTest(MakeAcadPoint(grid_.ColumnX(ix) + half, grid_.RowY(iy) + half, 0)) ? 1 : 0;
        }
        return state == 1;
    }

    const FinerGrid* FinerAt(long long ix, long long iy) const {
        const std::int32_t f = filed_->finerOf[static_cast<std::size_t>(iy * grid_.Columns() + ix)];
        return f < 0 ? nullptr : &filed_->finer[static_cast<std::size_t>(f)];
    }
    static std::size_t FinerSlot(const FinerGrid& f, int c, int r) {
        return f.firstState + static_cast<std::size_t>(r) * static_cast<std::size_t>(f.k) + c;
    }

    // The outline and what is worked out of it once.
    struct Filed {
        Filed(std::span<const TLineEnt> o, unsigned threads)
            : outline(o),
              steps(PerpendicularSteps(o, threads)),
              box(BoxOf(o)),
              grid(PlanGrid::CellFor(o, 1) / kInsideCellDivisor, o, 2 * kGridMargin) {
            flat.reserve(o.size());
            for (const TLineEnt& s : o)
                flat.push_back({static_cast<double>(s.st.x), static_cast<double>(s.st.y),
                                static_cast<double>(s.ed.x), static_cast<double>(s.ed.y)});
            for (std::size_t i = 0; i < o.size(); ++i)
                grid.AddSegment(static_cast<std::uint32_t>(i), o[i].st, o[i].ed, kGridMargin);
            FileCrowdedCells();
        }
        void FileCrowdedCells() {
            finerOf.assign(static_cast<std::size_t>(grid.Columns() * grid.Rows()), -1);
            const double margin = static_cast<double>(kGridMargin);
            std::vector<std::pair<std::uint32_t, std::uint32_t>> filing;  // finer cell, item
            for (long long iy = 0; iy < grid.Rows(); ++iy)
                for (long long ix = 0; ix < grid.Columns(); ++ix) {
                    const std::vector<std::uint32_t>& items = grid.ItemsAt(ix, iy);
                    if (items.size() <= kCrowded) continue;
                    FinerGrid f;
                    const double most = std::min<double>(kMostFiner, grid.CellSize() / kLeastFiner);
                    f.k =
                        static_cast<int>(std::min<double>(static_cast<double>((items.size() + 1) / 2), most));
                    if (f.k < 2) continue;
                    f.x0 = grid.ColumnX(ix);
                    f.y0 = grid.RowY(iy);
                    f.size = grid.CellSize() / f.k;
                    f.firstState = finerCells;
                    const std::size_t cells = static_cast<std::size_t>(f.k) * static_cast<std::size_t>(f.k);
                    finerCells += cells;
                    filing.clear();
                    for (std::uint32_t i : items)
                        f.ForCells(flat[i], margin, [&](std::size_t cell) {
                            filing.emplace_back(static_cast<std::uint32_t>(cell), i);
                        });
                    // By cell, each cell's items in the order filed (ascending).
                    f.start.assign(cells + 1, 0);
                    for (const auto& [cell, i] : filing) ++f.start[cell + 1];
                    for (std::size_t c = 0; c < cells; ++c) f.start[c + 1] += f.start[c];
                    f.items.resize(filing.size());
                    std::vector<std::uint32_t> fill(f.start.begin(), f.start.end() - 1);
                    for (const auto& [cell, i] : filing) f.items[fill[cell]++] = i;
                    finerOf[static_cast<std::size_t>(iy * grid.Columns() + ix)] =
                        static_cast<std::int32_t>(finer.size());
                    finer.push_back(std::move(f));
                }
        }
        std::span<const TLineEnt> outline;
        std::vector<PerpendicularStep> steps;
        OutlineBox box;
        PlanGrid grid;
        std::vector<FlatSegment> flat;
        std::vector<std::int32_t> finerOf;  // per cell of the grid: its finer grid, -1 for none
        std::vector<FinerGrid> finer;
        std::size_t finerCells = 0;
    };
    std::shared_ptr<const Filed> filed_;
    const std::span<const TLineEnt>& outline_ = filed_->outline;
    const std::vector<PerpendicularStep>& steps_ = filed_->steps;
    const OutlineBox& box_ = filed_->box;
    const PlanGrid& grid_ = filed_->grid;
    const std::vector<FlatSegment>& flat_ = filed_->flat;
    // Notes of this copy's searches: the state of each empty cell (and empty finer cell) once
    // worked out, the outline segments met by the present query, the crossings of its ray and the
    // empty finer cells it passed, the grid search.
    std::vector<signed char> state_;
    std::vector<signed char> finerState_;
    std::vector<std::uint32_t> seen_;
    std::uint32_t mark_ = 0;
    std::vector<double> crossings_;
    std::vector<std::pair<std::size_t, double>> passed_;
    PlanGrid::Search search_;
};
}  // namespace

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

// A graph segment goes when it lies on or inside the traced outline. The graph is cut at every
// crossing, so a segment with an end on or inside the outline is inside unless it only touches the
// outline at that end: its midpoint tells. Without that check a second figure that touches the
// outline only at the start vertex (where the walk never enters it) would be thrown away.
void OutlineEngine::RemoveEnclosedEdges() {
    std::vector<TLineEnt> loopsScratch;
    const std::span<const TLineEnt> loops = EnclosingLoops(loopsScratch);
    OutlineInside inside(loops, Threads);
    // The segments at these places (all when null; ascending) are tested, in parts on several
    // threads when there are many, each part asking its own copy of the inside test. Gives the
    // places of those inside, ascending.
    auto testAll = [&](const std::vector<std::uint32_t>* places) {
        const std::size_t count = places ? places->size() : OutlineSegs.size();
        const unsigned parts = PartsFor(count, kLeastPerThread, Threads);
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

void OutlineEngine::NorthmostVertex(double northRad, TAcadPoint& p) const {
    if (WorkSegs.empty()) return;
    auto rotatedY = [&](const TAcadPoint& v) { return NorthwardY(v, northRad); };
    p = WorkSegs[0].st;
    long double best = rotatedY(p);
    for (const TLineEnt& s : WorkSegs) {
        const long double ys = rotatedY(s.st);
        if (ys >= best) {
            p = s.st;
            best = ys;
            continue;
        }
        const long double ye = rotatedY(s.ed);
        if (ye >= best) {
            p = s.ed;
            best = ye;
        }
    }
}

void OutlineEngine::PrepareGraph(std::span<const TLineEnt> figure) {
    WorkSegs.assign(figure.begin(), figure.end());
    for (TLineEnt& s : WorkSegs) {
        s.st.z = 0;
        s.ed.z = 0;
    }
    CutIntoGraph();
}

void OutlineEngine::CutIntoGraph() {
    preparedEnds_.reset();
    MergeCollinearEdges();
    OutlineSegs.clear();
    SplitEdgesAtCrossings();
    RemoveDuplicateEdges();
}

bool OutlineEngine::TraceFromLowerLeft() {
    FindMinCorner();
    TraceFrom = MinCorner;
    FindStartVertex(StartVertex);
    WorkSegs.clear();
    return TraceOutline(false);
}

void OutlineEngine::RemoveTracedOutline() {
    RemoveEnclosedEdges();
    bool removed = RemoveDanglingEdges();
    while (removed && OutlineSegs.size() > 3) removed = RemoveDanglingEdges();
}

OutlineEngine::BuildResult OutlineEngine::StandardBuild(std::span<const TLineEnt> figure,
                                                        const OutlineHandler& onOutline,
                                                        const KeepGoing& keepGoing) {
    if (figure.size() >= GroupedBuildFrom) {
        std::vector<TLineEnt> reduced;
        if (ReduceInGroups(figure, keepGoing, reduced)) return BuildInOneGraph(reduced, onOutline, keepGoing);
        BuildResult result;
        result.stopped = true;
        return result;
    }
    return BuildInOneGraph(figure, onOutline, keepGoing);
}

OutlineEngine::BuildResult OutlineEngine::BuildInOneGraph(std::span<const TLineEnt> figure,
                                                          const OutlineHandler& onOutline,
                                                          const KeepGoing& keepGoing) {
    BuildResult result;
    PrepareGraph(figure);
    if (preparedEnds_ && preparedEnds_->number.size() == OutlineSegs.size())
        graphEnds_ = std::move(preparedEnds_);
    else
        graphEnds_ = std::make_shared<GraphEnds>(OutlineSegs);
    preparedEnds_.reset();
    do {
        if (keepGoing && !keepGoing()) {
            result.stopped = true;
            break;
        }
        // Each loop of the walk is an outline of its own; what the walk took both ways (a fence
        // between two shadows, a spur) is in none of them.
        bool traced = TraceFromLowerLeft();
        std::vector<std::vector<TLineEnt>> loops;  // set when the walk took something both ways
        if (traced) {
            if (const std::vector<char> once = TakenOnce(); !once.empty()) {
                loops = LoopsOfChain(once);
                traced = !loops.empty();  // none but slivers within the tolerances
            }
        }
        if (!traced) {
            // The start vertex may lie on a piece that encloses nothing (a loose line, an open
            // polyline, a wall below the plane): such pieces have no outline. Without them the
            // next trace starts on a closed figure; with none left the build is complete.
            if (RemoveOpenPieces()) continue;
            result.traceFailed = OutlineSegs.size() > 3;
            result.segmentsLeft = OutlineSegs.size();
            break;
        }
        std::vector<TLineEnt> chain;  // the whole walk, which the removal goes by
        if (!loops.empty()) chain = std::move(WorkSegs);
        bool stop = false;
        for (std::size_t k = 0; k < std::max<std::size_t>(loops.size(), 1) && !stop; ++k) {
            if (!loops.empty()) WorkSegs = std::move(loops[k]);
            ++result.outlines;
            stop = onOutline && !onOutline(*this);
        }
        if (stop) {
            result.stopped = true;
            break;
        }
        if (!loops.empty()) WorkSegs = std::move(chain);
        RemoveTracedOutline();
    } while (OutlineSegs.size() >= 3);
    if (loosePieces_ && !result.stopped)
        loosePieces_->insert(loosePieces_->end(), OutlineSegs.begin(), OutlineSegs.end());
    graphEnds_.reset();
    return result;
}

std::vector<std::vector<TLineEnt>> OutlineEngine::TraceAllOutlines(std::span<const TLineEnt> figure,
                                                                   BuildResult* result) {
    std::vector<std::vector<TLineEnt>> outlines;
    const BuildResult r = StandardBuild(figure, [&](const OutlineEngine& e) {
        outlines.push_back(e.WorkSegs);
        return true;
    });
    if (result) *result = r;
    return outlines;
}

OutlineEngine::SiteBuild OutlineEngine::TraceSiteOutline(std::vector<TLineEnt> segments) {
    SiteBuild build;
    WorkSegs = std::move(segments);
    CutIntoGraph();
    bool ok = TraceFromLowerLeft();
    // As in the standard build: a loose piece at the far left encloses nothing.
    if (!ok && RemoveOpenPieces() && OutlineSegs.size() >= 3) ok = TraceFromLowerLeft();
    if (ok && WorkSegs.size() >= 3) {
        build.traced = true;
        build.outline = WorkSegs;
        // Whether the selection held more figures: remove what this outline encloses and see
        // what is left.
        RemoveTracedOutline();
        build.otherFiguresLeft = OutlineSegs.size() >= 3;
    }
    WorkSegs.clear();
    OutlineSegs.clear();
    return build;
}

}  // namespace umbrant
