// The standard build of a large figure of many pieces, a group of neighbouring pieces at a time.
//
// The figure encloses what its pieces enclose together. Whatever lies on or inside the outlines
// of a group of pieces lies on or inside the outlines of the whole figure, so a group can be
// replaced by its outlines; the segments the group's build throws away as loose (they enclose
// nothing within the group) may still enclose something with another group's segments, so they
// go on as they are. Groups are joined four at a time and built again, until a join would not
// shrink the figure any more or few groups are left: the standard build of what is left then
// traces the same outlines as the build of the whole figure in one graph, without ever holding
// the crossings deep inside the shadow of a dense district.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "base/key_sort.h"
#include "base/parallel.h"
#include "outline/detail/number_table.h"
#include "outline/detail/outline_engine.h"

namespace umbrant {

namespace {

using outline_detail::NumberTable;

// Fewer groups than this are built in one graph.
constexpr std::size_t kMinGroups = 4;
// Groups joined into one at each round.
constexpr std::size_t kJoined = 4;
// A round that leaves more than this share of its segments is the last one.
constexpr double kWorthAnotherRound = 0.8;

// The bits of a coordinate as a double, -0 taken as 0: a key for exact matches.
std::uint64_t BitsOf(long double v) {
    const double d = static_cast<double>(v) + 0.0;
    std::uint64_t u = 0;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// The pieces of the segments at the given places of a figure: segments joined by ends at exactly the
// same place in the plan (the ends are filed by their coordinates in an open hash table, so a
// figure of one piece costs one pass). Gives each place's piece.
std::vector<std::uint32_t> PieceOfEachSegment(std::span<const TLineEnt> figure,
                                              const std::vector<std::uint32_t>& places,
                                              std::uint32_t& pieces) {
    const std::size_t n = places.size();
    std::vector<std::uint32_t> parent(n);
    std::iota(parent.begin(), parent.end(), 0u);
    auto root = [&](std::uint32_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    // The table holds ends: 2 * place + 0 for st, 1 for ed.
    NumberTable table(2 * n);
    auto endOf = [&](std::uint32_t end) -> const TAcadPoint& {
        const TLineEnt& s = figure[places[end / 2]];
        return end % 2 == 0 ? s.st : s.ed;
    };
    for (std::uint32_t end = 0; end < 2 * n; ++end) {
        const TAcadPoint& p = endOf(end);
        const std::uint64_t h = BitsOf(p.x) * 0x9E3779B97F4A7C15ull ^ BitsOf(p.y) * 0xC2B2AE3D27D4EB4Full;
        const std::uint32_t first = table.FindOrFile(h, end, [&](std::uint32_t other) {
            const TAcadPoint& q = endOf(other);
            return BitsOf(q.x) == BitsOf(p.x) && BitsOf(q.y) == BitsOf(p.y);
        });
        if (first == end) continue;
        const std::uint32_t a = root(first / 2), b = root(end / 2);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
    std::vector<std::uint32_t> piece(n);
    std::vector<std::uint32_t> number(n, UINT32_MAX);
    pieces = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t r = root(static_cast<std::uint32_t>(i));
        if (number[r] == UINT32_MAX) number[r] = pieces++;
        piece[i] = number[r];
    }
    return piece;
}

// Spreads the low 16 bits of v to the even bits.
std::uint32_t Spread(std::uint32_t v) {
    v &= 0xffff;
    v = (v | (v << 8)) & 0x00ff00ff;
    v = (v | (v << 4)) & 0x0f0f0f0f;
    v = (v | (v << 2)) & 0x33333333;
    v = (v | (v << 1)) & 0x55555555;
    return v;
}

// The places of the figure's segments by groups of neighbouring pieces (pieces in the order of a
// Z-curve through their boxes' centres, gathered until a group holds at least groupSegments
// segments), of the segments at the given places; within a group the segments keep the figure's
// order.
std::vector<std::vector<std::uint32_t>> GroupsOfPieces(std::span<const TLineEnt> figure,
                                                       const std::vector<std::uint32_t>& places,
                                                       std::size_t groupSegments) {
    std::uint32_t pieces = 0;
    const std::vector<std::uint32_t> piece = PieceOfEachSegment(figure, places, pieces);
    if (pieces < kMinGroups) return {};
    struct Box {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        std::size_t segments = 0;
    };
    std::vector<Box> box(pieces);
    for (std::size_t k = 0; k < places.size(); ++k) {
        Box& b = box[piece[k]];
        const TLineEnt& s = figure[places[k]];
        const double xs[] = {static_cast<double>(s.st.x), static_cast<double>(s.ed.x)};
        const double ys[] = {static_cast<double>(s.st.y), static_cast<double>(s.ed.y)};
        if (b.segments == 0) {
            b.x0 = b.x1 = xs[0];
            b.y0 = b.y1 = ys[0];
        }
        b.x0 = std::min({b.x0, xs[0], xs[1]});
        b.x1 = std::max({b.x1, xs[0], xs[1]});
        b.y0 = std::min({b.y0, ys[0], ys[1]});
        b.y1 = std::max({b.y1, ys[0], ys[1]});
        ++b.segments;
    }
    double x0 = box[0].x0, x1 = box[0].x1, y0 = box[0].y0, y1 = box[0].y1;
    for (const Box& b : box) {
        x0 = std::min(x0, b.x0);
        x1 = std::max(x1, b.x1);
        y0 = std::min(y0, b.y0);
        y1 = std::max(y1, b.y1);
    }
    const double span = std::max({x1 - x0, y1 - y0, 1e-9});
    std::vector<std::pair<std::uint32_t, std::uint32_t>> order(pieces);  // Z-curve key, piece
    for (std::uint32_t p = 0; p < pieces; ++p) {
        const double cx = (box[p].x0 + box[p].x1) / 2, cy = (box[p].y0 + box[p].y1) / 2;
        const auto qx = static_cast<std::uint32_t>(std::clamp((cx - x0) / span * 65535.0, 0.0, 65535.0));
        const auto qy = static_cast<std::uint32_t>(std::clamp((cy - y0) / span * 65535.0, 0.0, 65535.0));
        order[p] = {Spread(qx) | (Spread(qy) << 1), p};
    }
    std::sort(order.begin(), order.end());
    std::vector<std::uint32_t> groupOf(pieces);
    std::uint32_t groups = 0;
    std::size_t filled = 0;
    for (const auto& [key, p] : order) {
        groupOf[p] = groups;
        filled += box[p].segments;
        if (filled >= groupSegments) {
            ++groups;
            filled = 0;
        }
    }
    if (filled > 0) ++groups;
    std::vector<std::vector<std::uint32_t>> grouped(groups);
    for (std::size_t k = 0; k < places.size(); ++k) grouped[groupOf[piece[k]]].push_back(places[k]);
    return grouped;
}

// The places of the figure's segments, in order, without those whose ends are the same point and
// without exact repeats of a segment met before (either way round). The figure of a wall repeats
// most of its sides: the plan of its foot, its top and its verticals, and the shadow sides of its
// verticals and its top all lie on the same four lines. The engine would merge them into one each;
// the build is spared that work, and the search for pieces looks at each segment once.
std::vector<std::uint32_t> PlacesWithoutRepeats(std::span<const TLineEnt> figure) {
    // The segments met so far, filed by a hash of their ends (the lower end, by x then y, first).
    NumberTable table(figure.size());
    auto ordered = [](const TLineEnt& s) {
        const bool stFirst = s.st.x < s.ed.x || (s.st.x == s.ed.x && s.st.y < s.ed.y);
        return stFirst ? std::pair<const TAcadPoint*, const TAcadPoint*>{&s.st, &s.ed}
                       : std::pair<const TAcadPoint*, const TAcadPoint*>{&s.ed, &s.st};
    };
    std::vector<std::uint32_t> kept;
    kept.reserve(figure.size());
    for (std::uint32_t i = 0; i < figure.size(); ++i) {
        const TLineEnt& s = figure[i];
        if (s.st.x == s.ed.x && s.st.y == s.ed.y) continue;
        const TAcadPoint* a = ordered(s).first;
        const TAcadPoint* b = ordered(s).second;
        const std::uint64_t h = BitsOf(a->x) * 0x9E3779B97F4A7C15ull ^ BitsOf(a->y) * 0xC2B2AE3D27D4EB4Full ^
                                BitsOf(b->x) * 0x165667B19E3779F9ull ^ BitsOf(b->y) * 0x27D4EB2F165667C5ull;
        const bool repeat = table.FindOrFile(h, i, [&](std::uint32_t other) {
            const auto [c, d] = ordered(figure[other]);
            return a->x == c->x && a->y == c->y && b->x == d->x && b->y == d->y;
        }) != i;
        if (!repeat) kept.push_back(i);
    }
    return kept;
}

// The segments at the given places of the figure, in that order.
std::vector<TLineEnt> SegmentsAt(std::span<const TLineEnt> figure, const std::vector<std::uint32_t>& places) {
    std::vector<TLineEnt> segments;
    segments.reserve(places.size());
    for (std::uint32_t i : places) segments.push_back(figure[i]);
    return segments;
}

std::size_t TotalSize(const std::vector<std::vector<TLineEnt>>& lists) {
    std::size_t total = 0;
    for (const auto& l : lists) total += l.size();
    return total;
}

}  // namespace

bool OutlineEngine::ReduceInGroups(std::span<const TLineEnt> figure, std::vector<TLineEnt>& reduced) const {
    reduced.clear();
    std::vector<std::vector<std::uint32_t>> places;
    {
        const std::vector<std::uint32_t> kept = PlacesWithoutRepeats(figure);
        places = GroupsOfPieces(figure, kept, std::max<std::size_t>(options_.groupSegments, 1));
        if (places.size() < kMinGroups) {
            // Too few groups to gain anything: the figure goes to one graph, spared its repeats.
            reduced = SegmentsAt(figure, kept);
            return true;
        }
    }
    // The groups of the first round are copied from the figure one at a time, as they are built.
    std::vector<std::vector<TLineEnt>> groups(places.size());
    bool firstRound = true;
    for (;;) {
        std::size_t before = 0;
        for (std::size_t g = 0; g < groups.size(); ++g)
            before += firstRound ? places[g].size() : groups[g].size();
        // Each group is replaced by its outlines and its loose pieces; the groups are shared out
        // among the cores, and only this thread asks whether to go on.
        std::atomic<std::size_t> next{0};
        std::atomic<bool> stop{false};
        auto work = [&](bool asks) {
            for (;;) {
                if (asks && !KeepGoing()) stop = true;
                if (stop) return;
                const std::size_t g = next++;
                if (g >= groups.size()) return;
                if (firstRound) {
                    groups[g] = SegmentsAt(figure, places[g]);
                    std::vector<std::uint32_t>().swap(places[g]);
                }
                std::vector<TLineEnt> left;
                OutlineOptions one;
                one.threads = 1;  // the groups keep the cores busy
                OutlineEngine engine(one);
                engine.loosePieces_ = &left;
                engine.BuildInOneGraph(groups[g], [&](const OutlineEngine& e) {
                    left.insert(left.end(), e.WorkSegs.begin(), e.WorkSegs.end());
                    return true;
                });
                groups[g] = std::move(left);
            }
        };
        RunInParts(PartsFor(groups.size(), 1, 0), [&](unsigned part) { work(part == 0); });
        if (stop) return false;
        firstRound = false;
        const std::size_t after = TotalSize(groups);
        if (groups.size() <= kJoined ||
            static_cast<double>(after) > kWorthAnotherRound * static_cast<double>(before))
            break;
        std::vector<std::vector<TLineEnt>> joined((groups.size() + kJoined - 1) / kJoined);
        for (std::size_t g = 0; g < groups.size(); ++g) {
            std::vector<TLineEnt>& into = joined[g / kJoined];
            into.insert(into.end(), groups[g].begin(), groups[g].end());
            std::vector<TLineEnt>().swap(groups[g]);
        }
        groups = std::move(joined);
    }
    // What is left goes to one graph with its segments from right to left: the build traces the
    // leftmost outline first and takes it out of the list with what it encloses, and a list whose
    // last segments go first closes its gaps by moving few others. (Many groups may leave many
    // separate outlines, each traced and taken out in turn.)
    reduced.reserve(TotalSize(groups));
    for (auto& group : groups) {
        reduced.insert(reduced.end(), group.begin(), group.end());
        std::vector<TLineEnt>().swap(group);
    }
    StableSortByKey(reduced,
                    [](const TLineEnt& s) { return -static_cast<double>(std::min(s.st.x, s.ed.x)); });
    return true;
}

}  // namespace umbrant
