// The wall set-up, the projection of the building onto the wall plane, the hourly wall outlines and
// the wall equal-time counting.
#include "wall/wall_shadow.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <utility>

#include "base/checked_int.h"

namespace umbrant {

namespace {

// Projects the building's edges along the sun's rays onto the vertical plane of the wall and
// derives from that the shadow outlines at the listed times and the lines of equal shading time.
// ComputeWall is the entry and expects a wall already turned by OrientWall and given heights by
// SetWallHeights. Both halves rest on WallShadowQuads: ComputeWallTime traces its quads into
// outlines, while WallQuadMaker feeds them as mesh cells to the counting, first for the extent and
// then for the levels. Both sets of lines end in ClipToWall. The caller's ShadeCounts is handed to
// the pre-pass, the counting and the tracing in turn.
constexpr double kDefaultWallHeight = 20000.0;
constexpr double kSameTolerance = 1e-5;
// How far to each side of the wall line the building's footprint must reach for the line to run
// through it (mm).
constexpr double kSectionSideMm = 1.0;

// Plan frame of the wall. For a plan point p, (p - start) . n is its signed distance from the wall
// line, positive on the left, and (p - start) . a its position along the wall.
struct Frame {
    double x0, y0;  // the wall's start point
    double ax, ay;  // unit direction of the wall
    double nx, ny;  // its left normal
};

Frame FrameOf(const TLineEnt& w) {
    Frame f{};
    f.x0 = static_cast<double>(w.st.x);
    f.y0 = static_cast<double>(w.st.y);
    const double dx = static_cast<double>(w.ed.x - w.st.x), dy = static_cast<double>(w.ed.y - w.st.y);
    const double len = std::hypot(dx, dy);
    // A wall without length gets the +X direction instead of a division by zero.
    f.ax = len > 0 ? dx / len : 1;
    f.ay = len > 0 ? dy / len : 0;
    f.nx = -f.ay;
    f.ny = f.ax;
    return f;
}

bool Same(double x1, double y1, double x2, double y2) {
    return std::fabs(x1 - x2) <= kSameTolerance && std::fabs(y1 - y2) <= kSameTolerance;
}

TLineEnt Segment(double x1, double y1, double x2, double y2) {
    TLineEnt s;
    s.st = MakeAcadPoint(x1, y1, 0);
    s.ed = MakeAcadPoint(x2, y2, 0);
    return s;
}

bool SunCasts(double R) {
    return std::isfinite(R) && R > 0;
}

}  // namespace

// Walks once round the wall, along the top, down, back along the foot and up, each side starting
// where the one before ended.
KabeWaku MakeKabeWaku(const TLineEnt& w) {
    KabeWaku k;
    const TAcadPoint stTop = w.st, edTop = w.ed;
    const TAcadPoint stFoot = MakeAcadPoint(w.st.x, w.st.y, 0), edFoot = MakeAcadPoint(w.ed.x, w.ed.y, 0);
    k[0] = w;
    k[1].st = edTop;
    k[1].ed = edFoot;
    k[2].st = edFoot;
    k[2].ed = stFoot;
    k[3].st = stFoot;
    k[3].ed = stTop;
    return k;
}

// Weighs the building's edges by plan length on each side of the line and swaps the ends when the
// left weighs more. False means the wall has no length or no edge lies off its line, and the wall
// is then unchanged; equal weights keep the direction.
bool OrientWall(TLineEnt& wall, std::span<const TLineEnt> model) {
    const Frame f = FrameOf(wall);
    if (!(std::hypot(static_cast<double>(wall.ed.x - wall.st.x), static_cast<double>(wall.ed.y - wall.st.y)) >
          0))
        return false;
    double left = 0, right = 0;
    for (const TLineEnt& e : model) {
        const double s1 =
            (static_cast<double>(e.st.x) - f.x0) * f.nx + (static_cast<double>(e.st.y) - f.y0) * f.ny;
        const double s2 =
            (static_cast<double>(e.ed.x) - f.x0) * f.nx + (static_cast<double>(e.ed.y) - f.y0) * f.ny;
        const double len = static_cast<double>(Distance2D(e.st, e.ed));
        if (s1 == 0 && s2 == 0) continue;  // on the line: on neither side
        // A point off the line (a vertical edge) still shows its side.
        const double weight = len > 0 ? len : 1e-9;
        if (s1 >= 0 && s2 >= 0) {
            left += weight;
        } else if (s1 <= 0 && s2 <= 0) {
            right += weight;
        } else {
            // An edge across the line is shared out: s1 = 3000 and s2 = -1000 give t = 0.75, so
            // three quarters of its length count left and one quarter right.
            const double t = s1 / (s1 - s2);  // the part from st to the line lies on st's side
            (s1 > 0 ? left : right) += len * t;
            (s1 > 0 ? right : left) += len * (1 - t);
        }
    }
    if (left == 0 && right == 0) return false;
    // Seen from the building the wall must run from st on the left to ed on the right: the
    // building on the right of st -> ed.
    if (left > right) std::swap(wall.st, wall.ed);
    return true;
}

// The default comes first and the thickness then only raises an end: z = 3000 with a thickness of
// 8000 becomes 8000, while z = 0 with 12000 stays at the default 20000.
void SetWallHeights(TLineEnt& w) {
    if (w.st.z == 0) w.st.z = kDefaultWallHeight;
    if (w.ed.z == 0) w.ed.z = kDefaultWallHeight;
    if (w.atumi > w.st.z) w.st.z = w.atumi;
    if (w.atumi > w.ed.z) w.ed.z = w.atumi;
}

double WallLength(const TLineEnt& w) {
    return static_cast<double>(Distance2D(w.st, w.ed));
}

double WallHeight(const TLineEnt& w) {
    if (w.st.z > 0 || w.ed.z > 0) return static_cast<double>(std::max(w.st.z, w.ed.z));
    return kDefaultWallHeight;
}

// Cuts the wall line with the footprint at each height and returns, for each stretch inside, an
// upright rectangle from the ground to that height. These need no sun direction, so
// WallShadowQuads adds them whenever the sun casts a shadow.
std::vector<WallQuad> WallSections(std::span<const TLineEnt> model, const TLineEnt& kabeSen) {
    const Frame f = FrameOf(kabeSen);
    const double length = WallLength(kabeSen);
    // The level top edges by height (mm), in plan.
    std::map<long long, std::vector<std::array<double, 4>>> levels;
    for (const TLineEnt& e : model) {
        const double z = static_cast<double>(e.st.z);
        // Ground edges, uprights and sloping edges are left out, because only level edges above
        // the ground outline a footprint.
        if (!(z > 0) || std::fabs(static_cast<double>(e.ed.z) - z) > kSameTolerance) continue;
        levels[CheckedRound(z)].push_back({static_cast<double>(e.st.x), static_cast<double>(e.st.y),
                                           static_cast<double>(e.ed.x), static_cast<double>(e.ed.y)});
    }
    // Whether a plan point lies inside the footprint of one height: odd crossings of a ray to +x.
    auto inside = [](const std::vector<std::array<double, 4>>& edges, double px, double py) {
        bool in = false;
        for (const auto& e : edges) {
            // An edge counts only if its ends fall on different sides, with a y equal to py taken
            // as below. A shared corner then counts consistently, and edges along x never reach
            // the division by zero.
            if ((e[1] > py) == (e[3] > py)) continue;
            if (e[0] + (py - e[1]) * (e[2] - e[0]) / (e[3] - e[1]) > px) in = !in;
        }
        return in;
    };
    std::vector<WallQuad> sections;
    for (const auto& [height, edges] : levels) {
        // Where the wall line crosses the footprint's edges: x along the wall (half-open, so that a
        // corner on the line counts once).
        std::vector<double> xs;
        for (const auto& e : edges) {
            const double s0 = (e[0] - f.x0) * f.nx + (e[1] - f.y0) * f.ny;
            const double s1 = (e[2] - f.x0) * f.nx + (e[3] - f.y0) * f.ny;
            if ((s0 > 0) == (s1 > 0)) continue;
            const double t = s0 / (s0 - s1);
            xs.push_back((e[0] + t * (e[2] - e[0]) - f.x0) * f.ax + (e[1] + t * (e[3] - e[1]) - f.y0) * f.ay);
        }
        std::sort(xs.begin(), xs.end());
        // No edge crosses the line between two neighbouring crossings, so one test at the middle
        // decides the whole stretch. That needs xs sorted, as the edges come in model order.
        for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
            const double from = std::max(xs[i], 0.0), to = std::min(xs[i + 1], length);
            if (!(to > from)) continue;
            // Inside only where the footprint holds the line on both sides (kSectionSideMm off it):
            // a wall along a face of the building does not run through it.
            const double mid = (xs[i] + xs[i + 1]) / 2;
            const double mx = f.x0 + mid * f.ax, my = f.y0 + mid * f.ay;
            if (!inside(edges, mx + kSectionSideMm * f.nx, my + kSectionSideMm * f.ny) ||
                !inside(edges, mx - kSectionSideMm * f.nx, my - kSectionSideMm * f.ny))
                continue;
            const double z = static_cast<double>(height);
            // Corner order as in WallShadowQuads: 0 and 1 on top, 2 below 1 and 3 below 0;
            // ShadowReachesWall relies on it.
            sections.push_back(WallQuad{{from, to, to, from}, {z, z, 0, 0}});
        }
    }
    return sections;
}

// Each edge is taken as the top of an upright face that reaches down to the ground. Both ends are
// carried along the shadow ray to the wall plane, giving the top of a quad in wall coordinates,
// and the feet hang below them. Parts of a quad may lie below the ground or beyond the wall;
// cutting them is left to the callers.
std::vector<WallQuad> WallShadowQuads(std::span<const TLineEnt> model, const TLineEnt& kabeSen, double R,
                                      double thetaRad) {
    std::vector<WallQuad> quads;
    if (!SunCasts(R)) return quads;
    // Where the wall runs through the building it lies inside it: shaded at every instant.
    quads = WallSections(model, kabeSen);
    const Frame f = FrameOf(kabeSen);
    const double ux = std::cos(thetaRad), uy = std::sin(thetaRad);
    const double k = ux * f.nx + uy * f.ny;  // how fast a shadow ray closes in on the wall line
    if (std::fabs(k) < 1e-12) return quads;  // rays along the wall never meet it
    for (const TLineEnt& e : model) {
        double x[2] = {static_cast<double>(e.st.x), static_cast<double>(e.ed.x)};
        double y[2] = {static_cast<double>(e.st.y), static_cast<double>(e.ed.y)};
        double z[2] = {static_cast<double>(e.st.z), static_cast<double>(e.ed.z)};
        if (!(std::max(z[0], z[1]) > 0)) continue;
        double s[2];
        for (int i = 0; i < 2; ++i) s[i] = (x[i] - f.x0) * f.nx + (y[i] - f.y0) * f.ny;
        // A point shades the wall only from the sun's side of it: moving along the shadow ray
        // brings it to the line (s * k <= 0). Beyond the line the edge is cut away.
        const bool keep0 = s[0] * k <= 0, keep1 = s[1] * k <= 0;
        if (!keep0 && !keep1) continue;
        if (keep0 != keep1) {
            const int out = keep0 ? 1 : 0;
            // The end beyond the line moves back to it: with k > 0, s = -4000 and 1000 give t =
            // 0.8, so end 1 goes to four fifths of the edge and its height follows. Setting s to 0
            // makes its plan distance exactly zero.
            const double t = s[0] / (s[0] - s[1]);
            x[out] = x[0] + t * (x[1] - x[0]);
            y[out] = y[0] + t * (y[1] - y[0]);
            z[out] = z[0] + t * (z[1] - z[0]);
            s[out] = 0;
        }
        WallQuad q;
        for (int i = 0; i < 2; ++i) {
            const double d = -s[i] / k;  // plan distance to the wall along the shadow ray, >= 0
            const double hx = x[i] + d * ux, hy = y[i] + d * uy;
            q.x[static_cast<std::size_t>(i)] = (hx - f.x0) * f.ax + (hy - f.y0) * f.ay;
            // The ray drops 1 / R per unit of plan distance: z = 10000, d = 3000 and R = 1.5 give
            // 8000.
            q.y[static_cast<std::size_t>(i)] = z[i] - d / R;
        }
        // A foot lies the end's full height below its top, since the ray through a ground point
        // drops by the same d / R; in the example 8000 - 10000 = -2000, below the ground.
        q.x[2] = q.x[1];
        q.y[2] = q.y[1] - z[1];
        q.x[3] = q.x[0];
        q.y[3] = q.y[0] - z[0];
        quads.push_back(q);
    }
    return quads;
}

// Looks at the two top corners only: one must come from above the ground, land at or above it, and
// lie within 100 wall lengths beyond either end. For a 6000 wall, x runs from -600000 to 606000.
bool ShadowReachesWall(std::span<const WallQuad> quads, double wallLength) {
    for (const WallQuad& q : quads)
        for (int i = 0; i < 2; ++i) {
            const double x = q.x[static_cast<std::size_t>(i)], y = q.y[static_cast<std::size_t>(i)];
            const double z = y - q.y[static_cast<std::size_t>(3 - i)];  // the end's own height
            if (z > 0 && y >= 0 && x >= -100 * wallLength && x <= 101 * wallLength) return true;
        }
    return false;
}

// Takes the first start and then the ends alone, which works because each piece starts where the
// one before ended.
std::vector<PlanVec> WallRun::Points() const {
    std::vector<PlanVec> p;
    if (pieces.empty()) return p;
    p.push_back(PlanOf<double>(pieces.front().st));
    for (const TLineEnt& s : pieces) p.push_back(PlanOf<double>(s.ed));
    return p;
}

// Cuts a chain by the wall's rectangle piece by piece and starts a new run wherever the surviving
// pieces no longer join. Joins are tested only against the piece before, so a closed chain that
// starts inside the wall and leaves it comes back with its first and last runs separate.
std::vector<WallRun> ClipToWall(std::span<const TLineEnt> chain, double length, double height) {
    std::vector<WallRun> runs;
    for (const TLineEnt& seg : chain) {
        // p[end][axis]: axis 0 is x, 1 is y.
        double p[2][2] = {{static_cast<double>(seg.st.x), static_cast<double>(seg.st.y)},
                          {static_cast<double>(seg.ed.x), static_cast<double>(seg.ed.y)}};
        if (Same(p[0][0], p[0][1], p[1][0], p[1][1])) continue;
        // One boundary: drop a piece wholly outside, cut the one end that lies outside it.
        auto cut = [&](int axis, double limit, bool below) {
            const bool out0 = below ? p[0][axis] < limit : p[0][axis] > limit;
            const bool out1 = below ? p[1][axis] < limit : p[1][axis] > limit;
            if (out0 && out1) return false;
            if (out0 || out1) {
                const int other = 1 - axis;
                // One end in and one out means the two values on this axis differ, so the divisor
                // is not zero. A piece from (0, -1000) to (4000, 3000) cut at y = 0 gives x =
                // 1000.
                const double along = p[0][other] + (limit - p[0][axis]) * (p[1][other] - p[0][other]) /
                                                       (p[1][axis] - p[0][axis]);
                double* end = out0 ? p[0] : p[1];
                end[other] = along;
                end[axis] = limit;
            }
            return true;
        };
        if (!cut(1, 0, true) || !cut(1, height, false) || !cut(0, 0, true) || !cut(0, length, false))
            continue;
        const double x1 = p[0][0], y1 = p[0][1], x2 = p[1][0], y2 = p[1][1];
        // A piece that starts where the one before ended goes on with its run.
        const bool continues =
            !runs.empty() && Same(static_cast<double>(runs.back().pieces.back().ed.x),
                                  static_cast<double>(runs.back().pieces.back().ed.y), x1, y1);
        if (!continues) runs.emplace_back();
        runs.back().pieces.push_back(Segment(x1, y1, x2, y2));
    }
    return runs;
}

WallTime ComputeWallTime(const OutlineOptions& outlineOptions, std::span<const TLineEnt> model,
                         const TLineEnt& kabeSen, const SolarContext& ctx, double hours) {
    WallTime result;
    result.t = hours;
    double A = 0, R = 1;
    ctx.SunPosition(hours, A, R);
    const std::vector<WallQuad> quads = WallShadowQuads(model, kabeSen, R, ctx.ShadowDirection(A));
    const double length = WallLength(kabeSen), height = WallHeight(kabeSen);
    result.reaches = ShadowReachesWall(quads, length);
    if (!result.reaches) return result;
    std::vector<TLineEnt> figure;
    figure.reserve(quads.size() * 4);
    for (const WallQuad& q : quads) {
        figure.push_back(Segment(q.x[0], q.y[0], q.x[1], q.y[1]));
        figure.push_back(Segment(q.x[0], q.y[0], q.x[3], q.y[3]));
        figure.push_back(Segment(q.x[1], q.y[1], q.x[2], q.y[2]));
        figure.push_back(Segment(q.x[3], q.y[3], q.x[2], q.y[2]));
    }
    TracedOutlines built = TraceOutlines(figure, outlineOptions);
    result.outlines = std::move(built.outlines);
    result.failed = built.traceFailed;
    // One entry per outline, in the same order, even when the outline misses the wall and its
    // entry is empty.
    for (const auto& outline : result.outlines) result.runs.push_back(ClipToWall(outline, length, height));
    return result;
}

std::optional<PlanExtent> GetKabeHani(std::span<const TLineEnt> model, const TLineEnt& kabeSen,
                                      const SolarContext& ctx, double startHours, double endHours) {
    std::optional<PlanExtent> extent;
    const double length = WallLength(kabeSen);
    // Steps whole hours from the start: 8.5 to 16 looks at 8.5, 9.5 and so on up to 15.5.
    for (double t = startHours; t <= endHours; t += 1.0) {
        double A = 0, R = 1;
        ctx.SunPosition(t, A, R);
        const std::vector<WallQuad> quads = WallShadowQuads(model, kabeSen, R, ctx.ShadowDirection(A));
        if (!ShadowReachesWall(quads, length)) continue;
        for (const WallQuad& q : quads)
            for (std::size_t i = 0; i < 4; ++i) {
                // The first corner seeds the box; starting from the zero defaults would always
                // include the origin.
                if (!extent) extent = PlanExtent{q.x[i], q.y[i], q.x[i], q.y[i]};
                extent->xmin = std::min(extent->xmin, q.x[i]);
                extent->xmax = std::max(extent->xmax, q.x[i]);
                extent->ymin = std::min(extent->ymin, q.y[i]);
                extent->ymax = std::max(extent->ymax, q.y[i]);
            }
    }
    return extent;
}

// The maker keeps model as a span and ctx by reference, so both must outlive it; the wall is
// copied.
QuadMaker WallQuadMaker(std::span<const TLineEnt> model, const TLineEnt& kabeSen, const SolarContext& ctx) {
    return [model, kabeSen, &ctx](const MeshFrame& frame, double hours, std::vector<CellQuad>& cells) {
        cells.clear();
        double A = 0, R = 1;
        ctx.SunPosition(hours, A, R);
        for (const WallQuad& q : WallShadowQuads(model, kabeSen, R, ctx.ShadowDirection(A))) {
            // A face whose shadow falls wholly below the ground never reaches the wall.
            if (q.y[0] < 0 && q.y[1] < 0) continue;
            std::array<long long, 4> columns{}, rows{};
            for (std::size_t i = 0; i < 4; ++i) {
                columns[i] = frame.Column(q.x[i]);
                rows[i] = frame.Row(q.y[i]);
            }
            cells.push_back(MakeCellQuad(columns, rows));
        }
    };
}

std::optional<CellBox> DrawWallShadowMask(ShadowMask& mask, std::span<const TLineEnt> model,
                                          const TLineEnt& kabeSen, const SolarContext& ctx,
                                          const MeshFrame& frame, double hours) {
    if (model.empty() || !(frame.m > 0)) return std::nullopt;
    CellBox box;
    std::vector<CellQuad> quads;
    WallQuadMaker(model, kabeSen, ctx)(frame, hours, quads);
    FillQuads(mask, quads, frame.N);
    const long long n = frame.N;
    // Starting values beyond the mesh at the opposite ends. With no quads the clamp turns them
    // into minimum n - 1 and maximum 0, a box that holds nothing for n above 1.
    long long c0 = n, c1 = -1, r0 = n, r1 = -1;
    for (const CellQuad& q : quads)
        for (std::size_t i = 0; i < 4; ++i) {
            c0 = std::min(c0, q.column[i]);
            c1 = std::max(c1, q.column[i]);
            r0 = std::min(r0, q.row[i]);
            r1 = std::max(r1, q.row[i]);
        }
    box.minColumn = static_cast<int>(std::clamp(c0, 0LL, n - 1));
    box.maxColumn = static_cast<int>(std::clamp(c1, 0LL, n - 1));
    box.topRow = static_cast<int>(std::clamp(r0, 0LL, n - 1));
    box.bottomRow = static_cast<int>(std::clamp(r1, 0LL, n - 1));
    return box;
}

ToujiExtent GetKabeToujiHani(std::span<const TLineEnt> model, const TLineEnt& kabeSen,
                             const SolarContext& ctx, double startHours, double endHours, ShadeCounts& counts,
                             RunControl* run) {
    counts.Clear();
    std::optional<PlanExtent> e = GetKabeHani(model, kabeSen, ctx, startHours, endHours);
    if (!e) return {};
    // Taken before the box is widened, so both sides get the same margin: a width of 10000 adds
    // 250 on each side.
    const double w = e->xmax - e->xmin, h = e->ymax - e->ymin;
    e->xmin -= w * 0.025;
    e->xmax += w * 0.025;
    e->ymin -= h * 0.025;
    e->ymax += h * 0.025;
    // One hour at 2-minute steps.
    constexpr long long kOneHour = 30;
    return CoarseExtent(*e, WallQuadMaker(model, kabeSen, ctx), startHours, endHours, kOneHour, counts, run);
}

// Levels count down from 8 hours: w = 0 is 8, w = 3 is 5.
double WallLevelHours(int w) {
    return 8.0 - w;
}

std::string WallLevelText(int w) {
    return HoursLabel(WallLevelHours(w));
}

namespace {
// The caption of the wall equal-time refusal.
constexpr const char* kWallToujiCaption = "Umbrant.exe";

// The wall's equal-time levels: the pre-pass, the counting pass, then each level traced and
// clipped to the wall.
void ComputeWallLevels(const WallInput& input, ShadeCounts& counts, RunControl& run, WallResult& result) {
    using Clock = std::chrono::steady_clock;
    const WallSettings& s = input.settings;
    const BuildingModel& model = input.building;
    const TLineEnt& wall = input.kabeSen;
    const SolarContext ctx(s.season, s.latitude, s.northDeg);
    const ToujiExtent extent = GetKabeToujiHani(model, wall, ctx, s.startHours, s.endHours, counts, &run);
    if (run.StopRequested()) return;
    const int n = MeshSideOf(s.evalSeconds);
    const double stepSeconds = EvalStepOf(s.evalSeconds);
    result.frame = MeshOfExtent(extent, n);
    if (!(result.frame.m > 0)) {
        result.Note("", "壁面等時間は作成できません．");
        result.notes.back().caption = kWallToujiCaption;
        return;
    }
    // Starts after the pre-pass, so seconds covers the counting and the tracing of the levels.
    const Clock::time_point started = Clock::now();
    const InstantRange instants = EvaluationInstants(s.startHours, s.endHours, stepSeconds);
    run.BeginPhase("counting", static_cast<std::int64_t>(instants.Count()));
    const bool counted =
        CountInstantsWith(WallQuadMaker(model, wall, ctx), result.frame, instants, counts, &run);
    if (!counted) return;
    ShadowMask mask(n);
    run.BeginPhase("levels", kWallLevelCount);
    for (int w = 0; w < kWallLevelCount; ++w) {
        const double h = WallLevelHours(w);
        run.SetPhaseText("時間：" + WallLevelText(w));
        run.Advance();
        // A stop here keeps the levels already traced; ComputeWall sets the status.
        if (!run.KeepGoing()) break;
        WallLevelLines level;
        level.w = w;
        level.hours = h;
        LevelSearch search;
        search.n = n;
        // The hours as a number of steps: 5 hours at 120 seconds each are 150.
        search.threshold = std::llround(h * 3600 / stepSeconds);  // not lowered at the span's end
        search.smoothWindow = s.smoothWindow;
        const MeshFrame frame = result.frame;
        search.toPoint = [frame](const GridCell& c) {
            return MakeAcadPoint(frame.X(c.column), frame.Y(c.row), 0);
        };
        search.run = &run;
        TraceLevel(counts, mask, search, [&](const LevelContour& contour) {
            if (run.StopRequested()) return;
            const std::vector<TAcadPoint>& points = contour.points;
            std::vector<TLineEnt> chain;
            for (std::size_t i = 0; i < points.size(); ++i) {
                TLineEnt seg;
                seg.st = points[i];
                // The modulo joins the last point to the first and closes the loop.
                seg.ed = points[(i + 1) % points.size()];
                chain.push_back(seg);
            }
            std::vector<WallRun> runs = ClipToWall(chain, result.length, result.height);
            // A contour outside the wall is not counted; DrawWallShadows places the block only
            // when equalTimeLines is above zero.
            if (runs.empty()) return;
            level.contours.push_back(std::move(runs));
            level.holes.push_back(contour.hole);
            ++result.equalTimeLines;
        });
        result.levels.push_back(std::move(level));
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - started).count();
}
}  // namespace

// The times come first, then the levels. Stopping keeps what is finished: the loop ends, the
// levels are skipped or cut short, and the status becomes Stopped.
WallResult ComputeWall(const WallInput& input, ShadeCounts& counts, RunControl& run) {
    WallResult result;
    const WallSettings& s = input.settings;
    result.kabeSen = input.kabeSen;
    result.length = WallLength(input.kabeSen);
    result.height = WallHeight(input.kabeSen);
    const SolarContext ctx(s.season, s.latitude, s.northDeg);
    const OutlineOptions outlineOptions;
    const std::vector<double> times = HourlyTimes(s.startHours, s.endHours, s.intervalHours);
    run.BeginPhase("時刻", static_cast<std::int64_t>(times.size()));
    for (double t : times) {
        run.SetPhaseText("時刻：" + FormatTimeHM(t));
        if (!run.KeepGoing()) break;
        result.times.push_back(ComputeWallTime(outlineOptions, input.building, input.kabeSen, ctx, t));
        run.Advance();
    }
    if (!run.StopRequested()) ComputeWallLevels(input, counts, run, result);
    if (run.StopRequested()) result.status = StudyStatus::Stopped;
    return result;
}

}  // namespace umbrant
