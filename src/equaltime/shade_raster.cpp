// The counter grid, the shadow mask and the fill of shadow quadrilaterals.
#include "equaltime/shade_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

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
    first = static_cast<long long>(std::ceil(xmin - 0.5));
    last = static_cast<long long>(std::floor(xmax + 0.5));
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

bool DrawShadowMask(ShadowMask& mask, std::span<const TLineEnt> model, const SolarContext& ctx,
                    const MeshFrame& frame, double planeHeightMm, double hours, CellBox& box) {
    if (model.empty() || !(frame.m > 0)) return false;
    std::vector<CellQuad> quads;
    InstantQuads(model, ctx, frame, planeHeightMm, hours, quads, box);
    const long long n = std::min<long long>(frame.N, mask.Side());
    for (const CellQuad& q : quads) {
        const long long r0 = std::max(q.topRow, 0LL), r1 = std::min(q.bottomRow, n - 1);
        for (long long r = r0; r <= r1; ++r) {
            long long first = 0, last = 0;
            QuadRowRun(q, r, first, last);
            first = std::max(first, 0LL);
            last = std::min(last, n - 1);
            if (first <= last)
                mask.BlackenRun(static_cast<int>(r), static_cast<int>(first), static_cast<int>(last));
        }
    }
    return true;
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

// Adds the instant's merged runs of the given rows to the difference rows.
void AddInstantRows(const std::vector<CellQuad>& quads, int n, long long rowFrom, long long rowTo,
                    ShadeCounts& counts, std::vector<Run>& runs) {
    for (long long r = rowFrom; r < rowTo; ++r) {
        runs.clear();
        for (const CellQuad& q : quads) {
            if (r < q.topRow || r > q.bottomRow) continue;
            long long first = 0, last = 0;
            QuadRowRun(q, r, first, last);
            first = std::max(first, 0LL);
            last = std::min(last, static_cast<long long>(n) - 1);
            if (first > last) continue;
            // Insertion keeps the few runs of a row sorted by their first column.
            std::size_t i = runs.size();
            runs.push_back({first, last});
            while (i > 0 && runs[i - 1].first > first) {
                runs[i] = runs[i - 1];
                --i;
            }
            runs[i] = {first, last};
        }
        if (runs.empty()) continue;
        std::uint16_t* row = counts.Row(static_cast<int>(r));
        long long a = runs[0].first, b = runs[0].last;
        auto emit = [&] {
            ++row[a];
            if (b + 1 < n) --row[b + 1];
        };
        for (std::size_t i = 1; i < runs.size(); ++i) {
            if (runs[i].first <= b + 1) {
                b = std::max(b, runs[i].last);
            } else {
                emit();
                a = runs[i].first;
                b = runs[i].last;
            }
        }
        emit();
    }
}

// Rows are dealt out in bands of this many, alternately to the threads.
constexpr int kBandRows = 16;
// Instants whose quadrilaterals are made before the threads take them.
constexpr std::size_t kInstantsPerBatch = 32;

}  // namespace

bool CountInstants(std::span<const TLineEnt> model, const SolarContext& ctx, const MeshFrame& frame,
                   double planeHeightMm, const InstantRange& instants, ShadeCounts& counts,
                   const std::function<bool(std::size_t)>& keepGoing, int threads) {
    counts.Clear();
    const int n = std::min(frame.N, kShadeGridSide);
    if (model.empty() || !(frame.m > 0) || n <= 0) return true;
    if (threads <= 0)
        threads = static_cast<int>(std::max(1u, std::min(2u, std::thread::hardware_concurrency())));
    std::vector<std::vector<CellQuad>> batch(kInstantsPerBatch);
    const int bands = (n + kBandRows - 1) / kBandRows;
    auto work = [&](int part, std::size_t count) {
        std::vector<Run> runs;
        for (int band = part; band < bands; band += threads) {
            const long long r0 = static_cast<long long>(band) * kBandRows;
            const long long r1 = std::min<long long>(r0 + kBandRows, n);
            for (std::size_t i = 0; i < count; ++i) AddInstantRows(batch[i], n, r0, r1, counts, runs);
        }
    };
    const std::size_t total = instants.Count();
    for (std::size_t start = 0; start < total; start += kInstantsPerBatch) {
        const std::size_t count = std::min(kInstantsPerBatch, total - start);
        for (std::size_t i = 0; i < count; ++i) {
            if (keepGoing && !keepGoing(start + i)) return false;
            CellBox box;
            InstantQuads(model, ctx, frame, planeHeightMm, instants.At(start + i), batch[i], box);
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
