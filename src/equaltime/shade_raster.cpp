// The counter grid, the shadow mask and the fill of shadow quadrilaterals.
#include "equaltime/shade_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "base/checked_int.h"
#include "geometry/footprint.h"

namespace umbrant {

ShadeCounts::ShadeCounts() : cells_(static_cast<std::size_t>(kShadeGridSide) * kShadeGridSide, 0) {}

void ShadeCounts::Clear() {
    std::fill(cells_.begin(), cells_.end(), std::uint16_t{0});
}

ShadowMask::ShadowMask(int side)
    : side_(std::max(side, 0)),
      rowBytes_((side_ + 7) / 8),
      bytes_(static_cast<std::size_t>(side_) * static_cast<std::size_t>(rowBytes_), 0xFF) {}

void ShadowMask::ClearWhite() {
    std::fill(bytes_.begin(), bytes_.end(), std::uint8_t{0xFF});
}

void ShadowMask::BlackenRun(int row, int first, int last) {
    std::uint8_t* data = bytes_.data() + static_cast<std::size_t>(row) * rowBytes_;
    int c = first;
    while (c <= last && (c & 7) != 0) {
        data[c >> 3] &= static_cast<std::uint8_t>(~(0x80u >> (c & 7)));
        ++c;
    }
    if (c + 8 <= last + 1) {
        const int whole = (last + 1 - c) / 8;
        std::memset(data + (c >> 3), 0, static_cast<std::size_t>(whole));
        c += whole * 8;
    }
    for (; c <= last; ++c) data[c >> 3] &= static_cast<std::uint8_t>(~(0x80u >> (c & 7)));
}

long long MeshFrame::Column(double x) const {
    return RoundHalfAway((x - x0) / m);
}

long long MeshFrame::Row(double y) const {
    return N - RoundHalfAway((y - y0) / m);
}

CellQuad MakeCellQuad(const std::array<long long, 4>& columns, const std::array<long long, 4>& rows) {
    CellQuad q;
    q.column = columns;
    q.row = rows;
    q.topRow = *std::min_element(rows.begin(), rows.end());
    q.bottomRow = *std::max_element(rows.begin(), rows.end());
    return q;
}

// The x range of the quadrilateral's outline within the band of the row (row - 1/2 to row + 1/2).
// For a convex figure this is the x range of the whole figure within the band, so the covered
// cells are those whose centre lies within half a cell of it.
void QuadRowRun(const CellQuad& q, long long row, long long& first, long long& last) {
    const double lo = static_cast<double>(row) - 0.5;
    const double hi = static_cast<double>(row) + 0.5;
    double xmin = HUGE_VAL, xmax = -HUGE_VAL;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) & 3;
        const double xa = static_cast<double>(q.column[i]), ya = static_cast<double>(q.row[i]);
        const double xb = static_cast<double>(q.column[j]), yb = static_cast<double>(q.row[j]);
        if (ya == yb) {
            if (ya < lo || ya > hi) continue;
            xmin = std::min({xmin, xa, xb});
            xmax = std::max({xmax, xa, xb});
            continue;
        }
        const double y1 = std::max(std::min(ya, yb), lo);
        const double y2 = std::min(std::max(ya, yb), hi);
        if (y1 > y2) continue;
        // Products first: the band's ends are half-integers, so a crossing that lies exactly on a
        // cell's side comes out exactly, and any other lies farther from one than rounding reaches.
        const double x1 = xa + (y1 - ya) * (xb - xa) / (yb - ya);
        const double x2 = xa + (y2 - ya) * (xb - xa) / (yb - ya);
        xmin = std::min({xmin, x1, x2});
        xmax = std::max({xmax, x1, x2});
    }
    if (xmin > xmax) {
        first = 1;
        last = 0;
        return;
    }
    first = CheckedCeil(xmin - 0.5);
    last = CheckedFloor(xmax + 0.5);
}

namespace {

// Cell coordinates up to this size keep the integer walk of QuadRuns within 64 bits.
constexpr long long kIntegerWalkLimit = 1LL << 26;

long long FloorDiv(long long a, long long b) {  // b > 0
    const long long q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// Whether every corner lies within the reach of the integer walk.
bool WithinIntegerWalk(const CellQuad& q) {
    for (std::size_t i = 0; i < 4; ++i)
        if (std::llabs(q.column[i]) >= kIntegerWalkLimit || std::llabs(q.row[i]) >= kIntegerWalkLimit)
            return false;
    return true;
}

// Where the side from (x1, y1) by (dx, dy), dy > 0, crosses band line k (y = k + 1/2), as the
// floor division of 2dy(x - 1/2) by 2dy: x - 1/2 = quotient + rest / 2dy. The covered columns there
// are quotient + (rest != 0) to quotient + 1.
void BandLineCrossing(long long x1, long long y1, long long dx, long long dy, long long k,
                      long long& quotient, long long& rest) {
    const long long d = 2 * dy;
    const long long n = 2 * dy * x1 + (2 * k + 1 - 2 * y1) * dx - dy;
    quotient = FloorDiv(n, d);
    rest = n - quotient * d;
}

}  // namespace

// The figure's extent within the band of row r is reached on the band's lines y = r - 1/2 and
// y = r + 1/2 or at a corner on the row itself. A corner lies on whole numbers; on a band line
// each side crossing it gives x = x1 + (k + 1/2 - y1) * dx / dy, whose covered columns
// ceil(x - 1/2) and floor(x + 1/2) follow from one floor division of 2dy(x - 1/2) by 2dy, carried
// from line to line by adding 2dx: exact, and without a division per row.
namespace {

// Rows one call of QuadRunsInto works out at most.
constexpr int kRunRows = 64;

// QuadRuns for at most kRunRows rows, into arrays of that many entries.
void QuadRunsInto(const CellQuad& q, long long r0, long long r1, long long* first, long long* last) {
    const int rows = static_cast<int>(r1 - r0 + 1);
    const long long a0 = std::max(r0, q.topRow), a1 = std::min(r1, q.bottomRow);
    const bool small = WithinIntegerWalk(q);
    if (a0 > a1 || !small) {
        for (int i = 0; i < rows; ++i) {
            first[i] = 1;
            last[i] = 0;
        }
        if (a0 <= a1)
            for (long long r = a0; r <= a1; ++r) QuadRowRun(q, r, first[r - r0], last[r - r0]);
        return;
    }
    constexpr long long kNone = std::numeric_limits<long long>::max();
    for (int i = 0; i < rows; ++i) {
        first[i] = kNone;
        last[i] = -kNone;
    }
    // Rows a0 .. a1 at offsets o0 .. o1 of the output.
    const long long o0 = a0 - r0, o1 = a1 - r0;
    for (int i = 0; i < 4; ++i) {
        const long long y = q.row[static_cast<std::size_t>(i)], x = q.column[static_cast<std::size_t>(i)];
        if (y < a0 || y > a1) continue;
        first[y - r0] = std::min(first[y - r0], x);
        last[y - r0] = std::max(last[y - r0], x);
    }
    for (int i = 0; i < 4; ++i) {
        const std::size_t j = static_cast<std::size_t>((i + 1) & 3);
        long long x1 = q.column[static_cast<std::size_t>(i)], y1 = q.row[static_cast<std::size_t>(i)];
        long long x2 = q.column[j], y2 = q.row[j];
        if (y1 == y2) continue;
        if (y1 > y2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        // Band line k (y = k + 1/2) bounds rows k and k + 1.
        const long long k0 = std::max(y1, a0 - 1), k1 = std::min(y2 - 1, a1);
        if (k0 > k1) continue;
        const long long dx = x2 - x1, dy = y2 - y1, d = 2 * dy;
        long long quotient = 0, rest = 0;
        BandLineCrossing(x1, y1, dx, dy, k0, quotient, rest);
        const long long stepQ = FloorDiv(2 * dx, d), stepR = 2 * dx - stepQ * d;
        for (long long k = k0; k <= k1; ++k) {
            const long long lo = quotient + (rest != 0 ? 1 : 0), hi = quotient + 1;
            const long long above = k - r0, below = above + 1;
            if (above >= o0) {
                first[above] = std::min(first[above], lo);
                last[above] = std::max(last[above], hi);
            }
            if (below <= o1) {
                first[below] = std::min(first[below], lo);
                last[below] = std::max(last[below], hi);
            }
            quotient += stepQ;
            rest += stepR;
            if (rest >= d) {
                rest -= d;
                ++quotient;
            }
        }
    }
    for (int i = 0; i < rows; ++i)
        if (first[i] > last[i]) {
            first[i] = 1;
            last[i] = 0;
        }
}

}  // namespace

void QuadRuns(const CellQuad& q, long long r0, long long r1, std::vector<long long>& first,
              std::vector<long long>& last) {
    const long long rows = std::max(r1 - r0 + 1, 0LL);
    first.assign(static_cast<std::size_t>(rows), 1);
    last.assign(static_cast<std::size_t>(rows), 0);
    for (long long from = std::max(r0, q.topRow); from <= std::min(r1, q.bottomRow); from += kRunRows) {
        const long long to = std::min({from + kRunRows - 1, r1, q.bottomRow});
        QuadRunsInto(q, from, to, first.data() + (from - r0), last.data() + (from - r0));
    }
}

void ShadowQuads(std::span<const TLineEnt> model, const MeshFrame& frame, double planeHeightMm, double R,
                 double thetaRad, std::vector<CellQuad>& quads, CellBox& box) {
    quads.clear();
    if (model.empty()) return;
    double xmin = static_cast<double>(model[0].st.x), xmax = xmin;
    double ymin = static_cast<double>(model[0].st.y), ymax = ymin;
    for (const TLineEnt& e : model) {
        if (!(e.st.z > planeHeightMm && e.ed.z > planeHeightMm)) continue;
        const TAcadPoint s2 = ShadowOfPoint(e.st, planeHeightMm, R, thetaRad);
        const TAcadPoint e2 = ShadowOfPoint(e.ed, planeHeightMm, R, thetaRad);
        const TAcadPoint* corners[4] = {&e.st, &e.ed, &e2, &s2};
        std::array<long long, 4> cols{}, rows{};
        for (int i = 0; i < 4; ++i) {
            const double x = static_cast<double>(corners[i]->x), y = static_cast<double>(corners[i]->y);
            xmin = std::min(xmin, x);
            xmax = std::max(xmax, x);
            ymin = std::min(ymin, y);
            ymax = std::max(ymax, y);
            cols[static_cast<std::size_t>(i)] = frame.Column(x);
            rows[static_cast<std::size_t>(i)] = frame.Row(y);
        }
        quads.push_back(MakeCellQuad(cols, rows));
    }
    const long long n = frame.N;
    long long minColumn = frame.Column(xmin), maxColumn = frame.Column(xmax);
    long long topRow = frame.Row(ymax), bottomRow = frame.Row(ymin);
    box.minColumn = static_cast<int>(minColumn < 1 ? 0 : std::min(minColumn, n - 1));
    box.maxColumn = static_cast<int>(maxColumn >= n ? n - 1 : std::max(maxColumn, 0LL));
    box.topRow = static_cast<int>(topRow < 1 ? 0 : std::min(topRow, n - 1));
    box.bottomRow = static_cast<int>(bottomRow >= n ? n - 1 : std::max(bottomRow, 0LL));
}

namespace {

// The quadrilaterals of one instant.
void InstantQuads(std::span<const TLineEnt> model, const SolarContext& ctx, const MeshFrame& frame,
                  double planeHeightMm, double hours, std::vector<CellQuad>& quads, CellBox& box) {
    double A = 0, R = 1;
    ctx.SunPosition(hours, A, R);  // outside its range the fallback azimuth and ratio are used
    ShadowQuads(model, frame, planeHeightMm, R, ctx.ShadowDirection(A), quads, box);
}

}  // namespace

void FillQuads(ShadowMask& mask, std::span<const CellQuad> quads, int n) {
    n = std::min(n, mask.Side());
    std::vector<long long> first, last;
    for (const CellQuad& q : quads) {
        const long long r0 = std::max(q.topRow, 0LL), r1 = std::min<long long>(q.bottomRow, n - 1);
        QuadRuns(q, r0, r1, first, last);
        for (long long r = r0; r <= r1; ++r) {
            const long long a = std::max(first[static_cast<std::size_t>(r - r0)], 0LL);
            const long long b = std::min<long long>(last[static_cast<std::size_t>(r - r0)], n - 1);
            if (a <= b) mask.BlackenRun(static_cast<int>(r), static_cast<int>(a), static_cast<int>(b));
        }
    }
}

std::optional<CellBox> DrawShadowMask(ShadowMask& mask, std::span<const TLineEnt> model,
                                      const SolarContext& ctx, const MeshFrame& frame, double planeHeightMm,
                                      double hours) {
    if (model.empty() || !(frame.m > 0)) return std::nullopt;
    std::vector<CellQuad> quads;
    CellBox box;
    InstantQuads(model, ctx, frame, planeHeightMm, hours, quads, box);
    FillQuads(mask, quads, std::min(frame.N, mask.Side()));
    return box;
}

void CountMask(const ShadowMask& mask, const CellBox& box, ShadeCounts& counts) {
    const int n = mask.Side();
    if (n <= 0) return;
    const int firstByte = box.minColumn >> 3;
    for (int r = box.topRow; r <= box.bottomRow; ++r) {
        const std::uint8_t* data = mask.RowData(r);
        std::uint16_t* row = counts.Row(r);
        for (int b = firstByte; b < mask.RowBytes(); ++b) {
            const int c0 = b * 8;
            const std::uint8_t v = data[b];
            if (v == 0) {
                for (int i = 0; i < 8 && c0 + i < n; ++i) ++row[c0 + i];
            } else if (v != 0xFF) {
                for (int i = 0; i < 8 && c0 + i < n; ++i)
                    if ((v & (0x80u >> i)) == 0) ++row[c0 + i];
            }
            if (c0 > box.maxColumn) break;  // the first byte beyond the box ends the row
        }
    }
}

namespace {

struct Run {
    long long first, last;
};

// A chain of shadow quadrilaterals st, ed, ed', st' in which each shares its side ed-ed' with the
// next one's st-st' (the edges of a polyline or a ring, one after the other). In a row that lies
// strictly between every corner of the chain's edges and every corner of their shadows, each
// quadrilateral meets the row's band only along its two sides, which cross the band from edge to
// edge; neighbours share a side, so the covered runs overlap and their union is one run, from the
// least to the greatest column any side covers there. The sides run from a corner a to its shadow
// b, and b - a is the rounded shadow vector rounded either way in each axis: at most four
// directions. Along one direction the side lying farthest west or east at every row is the one
// with the least or greatest key a.x dy - a.y dx (dy > 0), so each direction keeps two sides.
struct ChainRun {
    long long fromRow = 1, toRow = 0;             // the rows between edges and shadows
    std::vector<std::array<long long, 4>> sides;  // x1, y1, x2, y2 with y1 < y2
};

// The covered columns of the side at band line k (y = k + 1/2), as QuadRunsInto works them out.
void SideAtBandLine(const std::array<long long, 4>& side, long long k, long long& lo, long long& hi) {
    long long quotient = 0, rest = 0;
    BandLineCrossing(side[0], side[1], side[2] - side[0], side[3] - side[1], k, quotient, rest);
    lo = quotient + (rest != 0 ? 1 : 0);
    hi = quotient + 1;
}

// The chains of an instant's quadrilaterals, in the order they were made; marks each member's
// rows that its chain's run covers.
void FindChains(std::vector<CellQuad>& quads, std::vector<ChainRun>& chains) {
    chains.clear();
    std::size_t begin = 0;
    while (begin < quads.size()) {
        std::size_t end = begin + 1;
        while (end < quads.size() && quads[end].column[0] == quads[end - 1].column[1] &&
               quads[end].row[0] == quads[end - 1].row[1] &&
               quads[end].column[3] == quads[end - 1].column[2] && quads[end].row[3] == quads[end - 1].row[2])
            ++end;
        if (end - begin >= 2 && std::all_of(quads.begin() + static_cast<long>(begin),
                                            quads.begin() + static_cast<long>(end), WithinIntegerWalk)) {
            // Edges' rows (corners 0, 1) against shadows' rows (corners 2, 3).
            long long edgeLo = quads[begin].row[0], edgeHi = edgeLo, shadowLo = quads[begin].row[3],
                      shadowHi = shadowLo;
            for (std::size_t i = begin; i < end; ++i)
                for (int c = 0; c < 4; ++c) {
                    const long long r = quads[i].row[static_cast<std::size_t>(c)];
                    if (c < 2) {
                        edgeLo = std::min(edgeLo, r);
                        edgeHi = std::max(edgeHi, r);
                    } else {
                        shadowLo = std::min(shadowLo, r);
                        shadowHi = std::max(shadowHi, r);
                    }
                }
            ChainRun chain;
            if (edgeHi + 1 < shadowLo) {
                chain.fromRow = edgeHi + 1;
                chain.toRow = shadowLo - 1;
            } else if (shadowHi + 1 < edgeLo) {
                chain.fromRow = shadowHi + 1;
                chain.toRow = edgeLo - 1;
            }
            if (chain.fromRow <= chain.toRow) {
                // The sides: corner 0 of each and corner 1 of the last, from a to b, by direction.
                struct Extremes {
                    long long dx, dy;
                    long long minKey, maxKey;
                    std::array<long long, 4> west, east;
                };
                std::vector<Extremes> directions;
                auto take = [&](long long ax, long long ay, long long bx, long long by) {
                    std::array<long long, 4> side{ax, ay, bx, by};
                    if (side[1] > side[3]) side = {bx, by, ax, ay};
                    const long long dx = side[2] - side[0], dy = side[3] - side[1];
                    const long long key = side[0] * dy - side[1] * dx;
                    for (Extremes& e : directions)
                        if (e.dx == dx && e.dy == dy) {
                            if (key < e.minKey) e.minKey = key, e.west = side;
                            if (key > e.maxKey) e.maxKey = key, e.east = side;
                            return;
                        }
                    directions.push_back({dx, dy, key, key, side, side});
                };
                for (std::size_t i = begin; i < end; ++i)
                    take(quads[i].column[0], quads[i].row[0], quads[i].column[3], quads[i].row[3]);
                take(quads[end - 1].column[1], quads[end - 1].row[1], quads[end - 1].column[2],
                     quads[end - 1].row[2]);
                for (const Extremes& e : directions) {
                    chain.sides.push_back(e.west);
                    if (e.east != e.west) chain.sides.push_back(e.east);
                }
                for (std::size_t i = begin; i < end; ++i) {
                    quads[i].skipFrom = chain.fromRow;
                    quads[i].skipTo = chain.toRow;
                }
                chains.push_back(std::move(chain));
            }
        }
        begin = end;
    }
}

// Adds the instant's merged runs of the rows rowFrom .. rowTo - 1 (at most kRunRows) to the
// difference rows. `runs` holds room for one run per quadrilateral and row.
void AddInstantRows(const std::vector<CellQuad>& quads, const std::vector<ChainRun>& chains, int n,
                    long long rowFrom, long long rowTo, ShadeCounts& counts, std::vector<Run>& runs) {
    const int rows = static_cast<int>(rowTo - rowFrom);
    const std::size_t width = std::max<std::size_t>(quads.size() + chains.size(), 1);
    if (runs.size() < width * kRunRows) runs.resize(width * kRunRows);
    int used[kRunRows] = {};
    long long first[kRunRows], last[kRunRows];
    auto add = [&](int i, long long a, long long b) {
        a = std::max(a, 0LL);
        b = std::min(b, static_cast<long long>(n) - 1);
        if (a > b) return;
        // Insertion keeps the few runs of a row sorted by their first column.
        Run* row = runs.data() + static_cast<std::size_t>(i) * width;
        int k = used[i]++;
        while (k > 0 && row[k - 1].first > a) {
            row[k] = row[k - 1];
            --k;
        }
        row[k] = {a, b};
    };
    for (const CellQuad& q : quads) {
        if (q.bottomRow < rowFrom || q.topRow >= rowTo) continue;
        const int i0 = static_cast<int>(std::max(q.topRow, rowFrom) - rowFrom);
        const int i1 = static_cast<int>(std::min(q.bottomRow, rowTo - 1) - rowFrom);
        // The rows its chain's run covers are left out (when they lie inside the band's rows).
        const int s0 = static_cast<int>(std::max<long long>(q.skipFrom - rowFrom, i0));
        const int s1 = static_cast<int>(std::min<long long>(q.skipTo - rowFrom, i1));
        if (s0 <= s1) {
            if (i0 < s0) {
                QuadRunsInto(q, rowFrom + i0, rowFrom + s0 - 1, first + i0, last + i0);
                for (int i = i0; i < s0; ++i) add(i, first[i], last[i]);
            }
            if (s1 < i1) {
                QuadRunsInto(q, rowFrom + s1 + 1, rowFrom + i1, first + s1 + 1, last + s1 + 1);
                for (int i = s1 + 1; i <= i1; ++i) add(i, first[i], last[i]);
            }
            continue;
        }
        QuadRunsInto(q, rowFrom + i0, rowFrom + i1, first + i0, last + i0);
        for (int i = i0; i <= i1; ++i) add(i, first[i], last[i]);
    }
    for (const ChainRun& chain : chains) {
        const long long r0 = std::max(chain.fromRow, rowFrom), r1 = std::min(chain.toRow, rowTo - 1);
        for (long long r = r0; r <= r1; ++r) {
            long long a = std::numeric_limits<long long>::max(), b = std::numeric_limits<long long>::min();
            for (const auto& side : chain.sides)
                for (long long k : {r - 1, r}) {
                    long long lo = 0, hi = 0;
                    SideAtBandLine(side, k, lo, hi);
                    a = std::min(a, lo);
                    b = std::max(b, hi);
                }
            add(static_cast<int>(r - rowFrom), a, b);
        }
    }
    for (int i = 0; i < rows; ++i) {
        if (used[i] == 0) continue;
        const Run* row = runs.data() + static_cast<std::size_t>(i) * width;
        std::uint16_t* cells = counts.Row(static_cast<int>(rowFrom + i));
        long long a = row[0].first, b = row[0].last;
        for (int k = 1; k < used[i]; ++k) {
            if (row[k].first <= b + 1) {
                b = std::max(b, row[k].last);
                continue;
            }
            ++cells[a];
            if (b + 1 < n) --cells[b + 1];
            a = row[k].first;
            b = row[k].last;
        }
        ++cells[a];
        if (b + 1 < n) --cells[b + 1];
    }
}

// Rows are dealt out in bands of this many, alternately to the threads.
constexpr int kBandRows = kRunRows;
// Instants whose quadrilaterals are made before the threads take them.
constexpr std::size_t kInstantsPerBatch = 32;

}  // namespace

bool CountInstants(std::span<const TLineEnt> model, const SolarContext& ctx, const MeshFrame& frame,
                   double planeHeightMm, const InstantRange& instants, ShadeCounts& counts, RunControl* run,
                   int threads) {
    if (model.empty()) {
        counts.Clear();
        return true;
    }
    if (!CountInstantsWith(GroundQuadMaker(model, ctx, planeHeightMm), frame, instants, counts, run, threads))
        return false;
    // The building's footprint above the plane is in the building: shaded at every instant at which
    // the sun is up, as the hourly outlines take it in (a wide low block's middle lies in no wall's
    // shadow in summer).
    const Footprint footprint(model, planeHeightMm);
    if (footprint.Empty()) return true;
    std::uint16_t sunUp = 0;
    for (std::size_t i = 0; i < instants.Count(); ++i) {
        double A = 0, R = 1;
        if (ctx.SunPosition(instants.At(i), A, R) && R > 0 && std::isfinite(R)) ++sunUp;
    }
    const int n = std::min(frame.N, kShadeGridSide);
    for (int r = 0; r < n; ++r) {
        std::uint16_t* row = counts.Row(r);
        // The cells whose centres lie in the footprint.
        for (const auto& [from, to] : footprint.SpansAt(frame.y0 + (frame.N - r) * frame.m)) {
            const double c0 = std::max(std::ceil((from - frame.x0) / frame.m), 0.0);
            const double c1 = std::min(std::floor((to - frame.x0) / frame.m), n - 1.0);
            for (double c = c0; c <= c1; ++c) {
                std::uint16_t& cell = row[static_cast<int>(c)];
                cell = std::max(cell, sunUp);
            }
        }
    }
    return true;
}

QuadMaker GroundQuadMaker(std::span<const TLineEnt> model, const SolarContext& ctx, double planeHeightMm) {
    return [model, &ctx, planeHeightMm](const MeshFrame& frame, double hours, std::vector<CellQuad>& quads) {
        CellBox box;
        InstantQuads(model, ctx, frame, planeHeightMm, hours, quads, box);
    };
}

bool CountInstantsWith(const QuadMaker& makeQuads, const MeshFrame& frame, const InstantRange& instants,
                       ShadeCounts& counts, RunControl* run, int threads) {
    counts.Clear();
    const int n = std::min(frame.N, kShadeGridSide);
    if (!(frame.m > 0) || n <= 0) return true;
    if (threads <= 0)
        threads = static_cast<int>(std::max(1u, std::min(2u, std::thread::hardware_concurrency())));
    std::vector<std::vector<CellQuad>> batch(kInstantsPerBatch);
    std::vector<std::vector<ChainRun>> batchChains(kInstantsPerBatch);
    const int bands = (n + kBandRows - 1) / kBandRows;
    auto work = [&](int part, std::size_t count) {
        std::vector<Run> runs;
        for (int band = part; band < bands; band += threads) {
            const long long r0 = static_cast<long long>(band) * kBandRows;
            const long long r1 = std::min<long long>(r0 + kBandRows, n);
            for (std::size_t i = 0; i < count; ++i)
                AddInstantRows(batch[i], batchChains[i], n, r0, r1, counts, runs);
        }
    };
    const std::size_t total = instants.Count();
    for (std::size_t start = 0; start < total; start += kInstantsPerBatch) {
        const std::size_t count = std::min(kInstantsPerBatch, total - start);
        for (std::size_t i = 0; i < count; ++i) {
            if (run && !run->KeepGoing()) return false;
            makeQuads(frame, instants.At(start + i), batch[i]);
            if (run) run->Advance();
            FindChains(batch[i], batchChains[i]);
            // West to east, so that each row's runs mostly arrive in order.
            std::sort(batch[i].begin(), batch[i].end(), [](const CellQuad& a, const CellQuad& b) {
                return *std::min_element(a.column.begin(), a.column.end()) <
                       *std::min_element(b.column.begin(), b.column.end());
            });
        }
        if (threads == 1) {
            work(0, count);
        } else {
            std::vector<std::thread> pool;
            for (int part = 1; part < threads; ++part) pool.emplace_back(work, part, count);
            work(0, count);
            for (std::thread& t : pool) t.join();
        }
    }
    // The differences become counts; the arithmetic is modular, and every true count fits.
    for (int r = 0; r < n; ++r) {
        std::uint16_t* row = counts.Row(r);
        std::uint16_t sum = 0;
        for (int c = 0; c < n; ++c) {
            sum = static_cast<std::uint16_t>(sum + row[c]);
            row[c] = sum;
        }
    }
    return true;
}

}  // namespace umbrant
