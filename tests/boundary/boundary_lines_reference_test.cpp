// The indexed deemed boundary lines against the line built by comparing every pair of its elements:
// the same vertices, in the same order, to the last bit.
#include "boundary/boundary_lines.h"
#include "outline/outline.h"
#include "support/reference_boundary_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace umbrant {
namespace {

struct Pt {
    double x, y;
};
using Ring = std::vector<Pt>;

std::vector<TLineEnt> Sides(const Ring& r) {
    std::vector<TLineEnt> s;
    for (std::size_t i = 0; i < r.size(); ++i) {
        TLineEnt e;
        e.st = MakeAcadPoint(r[i].x, r[i].y, 0);
        e.ed = MakeAcadPoint(r[(i + 1) % r.size()].x, r[(i + 1) % r.size()].y, 0);
        s.push_back(e);
    }
    return s;
}

Ring Moved(Ring r, double dx, double dy) {
    for (Pt& p : r) p = {p.x + dx, p.y + dy};
    return r;
}

// A round site of the given radius whose edge waves `depth` in and out, `perWave` corners to a wave.
Ring Wavy(int corners, double radius, double depth, int perWave) {
    Ring r;
    const int waves = corners / perWave;
    for (int i = 0; i < corners; ++i) {
        const double a = 2 * std::numbers::pi * i / corners;
        const double q = radius + depth * std::sin(waves * a);
        r.push_back({q * std::cos(a), q * std::sin(a)});
    }
    return r;
}

// n corners at random angles round the origin, at random distances: spikes, narrow inlets and short
// sides beside concave corners.
Ring RandomStar(unsigned seed, int n) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> angle(0, 2 * std::numbers::pi), radius(3000, 30000);
    std::vector<double> w(static_cast<std::size_t>(n));
    for (double& x : w) x = angle(rng);
    std::sort(w.begin(), w.end());
    Ring r;
    for (double x : w) {
        const double q = radius(rng);
        r.push_back({std::round(q * std::cos(x)), std::round(q * std::sin(x))});
    }
    return r;
}

// Columns side by side on a 500 mm grid, each with its own bottom and top: notches from above and
// below, many narrower than the lines' distances.
Ring RandomSkyline(unsigned seed, int columns) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> width(1, 24), bottom(0, 16), top(8, 60);
    Ring low, high;
    double x = 0;
    for (int i = 0; i < columns; ++i) {
        const double w = 500.0 * width(rng), b = 500.0 * bottom(rng), t = 500.0 * top(rng);
        low.push_back({x, b});
        low.push_back({x + w, b});
        high.push_back({x + w, t});
        high.push_back({x, t});
        x += w;
    }
    Ring r = low;
    r.insert(r.end(), high.rbegin(), high.rend());
    return r;
}

struct Site {
    std::string name;
    Ring ring;
};

std::vector<Site> Sites() {
    std::vector<Site> sites{
        {"rectangle", {{0, 0}, {20000, 0}, {20000, 30000}, {0, 30000}}},
        {"L", {{0, 0}, {30000, 0}, {30000, 10000}, {10000, 10000}, {10000, 25000}, {0, 25000}}},
        // A 1 m step beside a concave corner: the offsets of the corner miss each other.
        {"short step",
         {{0, 0}, {30000, 0}, {30000, 10000}, {15000, 10000}, {15000, 11000}, {1000, 11000}, {0, 20000}}},
        // An inlet 4 m wide: both lines run across it.
        {"narrow inlet",
         {{0, 0},
          {40000, 0},
          {40000, 30000},
          {22000, 30000},
          {22000, 8000},
          {18000, 8000},
          {18000, 30000},
          {0, 30000}}},
        {"fine polygon", Wavy(720, 40000, 0, 10)},
        {"wavy 300", Wavy(300, 30000, 1500, 10)},
        {"wavy 2000", Wavy(2000, 50000, 2000, 10)},
        {"wavy far from the origin", Moved(Wavy(400, 30000, 1500, 8), -35'000'000, 120'000'000)},
    };
    for (unsigned seed = 1; seed <= 12; ++seed)
        sites.push_back({"star " + std::to_string(seed), RandomStar(seed, 6 + static_cast<int>(seed) * 15)});
    for (unsigned seed = 1; seed <= 6; ++seed)
        sites.push_back(
            {"skyline " + std::to_string(seed), RandomSkyline(seed, 4 + static_cast<int>(seed) * 10)});
    return sites;
}

bool SameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

void ExpectSameLine(const BoundaryOffset& line, const BoundaryOffset& reference, const std::string& what) {
    EXPECT_TRUE(SameBits(line.distance, reference.distance)) << what;
    ASSERT_EQ(line.vertices.size(), reference.vertices.size()) << what;
    for (std::size_t k = 0; k < line.vertices.size(); ++k) {
        const BoundaryVertex& v = line.vertices[k];
        const BoundaryVertex& r = reference.vertices[k];
        ASSERT_TRUE(SameBits(v.x, r.x) && SameBits(v.y, r.y) && SameBits(v.bulge, r.bulge))
            << what << ", vertex " << k << ": (" << v.x << ", " << v.y << ", " << v.bulge << ") against ("
            << r.x << ", " << r.y << ", " << r.bulge << ")";
    }
}

TEST(BoundaryLinesReference, CommandLinesAreThoseOfThePairwiseLine) {
    for (const Site& site : Sites()) {
        const BoundaryBuild build = MakeKyoukaisen(Sides(site.ring));
        ASSERT_TRUE(build.traced) << site.name;
        ASSERT_EQ(build.offsets.size(), 2u) << site.name;
        for (std::size_t i = 0; i < 2; ++i) {
            const double d = static_cast<double>(i + 1) * kBoundaryStepMm;
            ExpectSameLine(build.offsets[i], testing::ReferenceOffsetOutline(build.outline, d),
                           site.name + " at " + std::to_string(d));
        }
    }
}

TEST(BoundaryLinesReference, OtherDistancesGiveThePairwiseLine) {
    // Distances from far below the sites' features to far above them.
    for (const Site& site : Sites()) {
        const SiteOutline outline = TraceSiteOutline(Sides(site.ring));
        ASSERT_TRUE(outline.traced) << site.name;
        for (const double d : {300.0, 2500.0, 20000.0}) {
            ExpectSameLine(OffsetOutline(outline.outline, d),
                           testing::ReferenceOffsetOutline(outline.outline, d),
                           site.name + " at " + std::to_string(d));
        }
    }
}

}  // namespace
}  // namespace umbrant
