// Buildings for tests and benchmarks: boxes, extruded plans, the three-block study scene and
// random scenes.
#pragma once

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "geometry/building.h"

namespace umbrant::testing {

inline TLineEnt Edge(double x1, double y1, double z1, double x2, double y2, double z2) {
    TLineEnt e;
    e.st = MakeAcadPoint(x1, y1, z1);
    e.ed = MakeAcadPoint(x2, y2, z2);
    return e;
}

// A plan ring (x, y pairs in order) extruded from the ground to height h: bottom ring, top ring and
// the verticals, as acquisition makes them from a thick polyline.
inline void AddPrism(BuildingModel& m, const std::vector<std::pair<double, double>>& ring, double h) {
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto [x, y] = ring[i];
        const auto [x2, y2] = ring[(i + 1) % n];
        m.push_back(Edge(x, y, 0, x2, y2, 0));
        m.push_back(Edge(x, y, h, x2, y2, h));
        m.push_back(Edge(x, y, 0, x, y, h));
    }
}

// A box standing on the ground.
// A tower whose plan is an ellipse of semi-axes a and b (mm) about the origin, drawn as a closed
// ring of `vertices` chords, h high.
inline BuildingModel EllipseTower(int vertices, double aMm, double bMm, double h) {
    std::vector<std::pair<double, double>> ring;
    for (int i = 0; i < vertices; ++i) {
        const double t = 2 * 3.14159265358979323846 * i / vertices;
        ring.emplace_back(aMm * std::cos(t), bMm * std::sin(t));
    }
    BuildingModel m;
    AddPrism(m, ring, h);
    return m;
}

inline BuildingModel Box(double x0, double y0, double x1, double y1, double h) {
    BuildingModel m;
    AddPrism(m, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, h);
    return m;
}

// A plan ring standing from the ground to a height.
struct Prism {
    std::vector<std::pair<double, double>> ring;
    double heightMm = 0;
};

// The study scene of the benchmarks: three blocks of 10 to 40 m, one with a courtyard (about 100
// edges): an L-shaped 40 m tower, a 25 m ring block round a courtyard and a 10 m rotated slab.
inline std::vector<Prism> StudyScenePrisms() {
    std::vector<Prism> p;
    p.push_back({{{0, 0}, {30000, 0}, {30000, 12000}, {12000, 12000}, {12000, 30000}, {0, 30000}}, 40000});
    p.push_back({{{45000, 0}, {75000, 0}, {75000, 25000}, {45000, 25000}}, 25000});
    p.push_back({{{52000, 7000}, {52000, 18000}, {68000, 18000}, {68000, 7000}}, 25000});  // the courtyard
    const double c = std::cos(0.5), s = std::sin(0.5);
    std::vector<std::pair<double, double>> slab;
    for (auto [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {24000, 0}, {24000, 8000}, {0, 8000}})
        slab.emplace_back(20000 + x * c - y * s, -40000 + x * s + y * c);
    p.push_back({slab, 10000});
    // Chamfered corners on the tower and the ring give the scene its hundred edges.
    p.push_back({{{-9000, 35000},
                  {-3000, 35000},
                  {-1000, 37000},
                  {-1000, 43000},
                  {-3000, 45000},
                  {-9000, 45000},
                  {-11000, 43000},
                  {-11000, 37000}},
                 30000});
    p.push_back({{{80000, 30000},
                  {86000, 30000},
                  {88000, 32000},
                  {88000, 38000},
                  {86000, 40000},
                  {80000, 40000},
                  {78000, 38000},
                  {78000, 32000}},
                 20000});
    return p;
}

inline BuildingModel StudyScene() {
    BuildingModel m;
    for (const Prism& p : StudyScenePrisms()) AddPrism(m, p.ring, p.heightMm);
    return m;
}

// A few boxes of random size and height, possibly overlapping, some tilted or rotated, plus
// loose sloping edges.
inline BuildingModel RandomScene(std::mt19937& rng, int boxes) {
    std::uniform_real_distribution<double> pos(-30000, 30000), size(2000, 20000), height(3000, 40000),
        angle(0, 3.14159);
    BuildingModel m;
    for (int b = 0; b < boxes; ++b) {
        const double x = pos(rng), y = pos(rng), w = size(rng), d = size(rng), h = height(rng),
                     a = angle(rng);
        std::vector<std::pair<double, double>> ring;
        for (auto [u, v] : std::vector<std::pair<double, double>>{{0, 0}, {w, 0}, {w, d}, {0, d}})
            ring.emplace_back(x + u * std::cos(a) - v * std::sin(a), y + u * std::sin(a) + v * std::cos(a));
        AddPrism(m, ring, h);
    }
    m.push_back(Edge(pos(rng), pos(rng), height(rng), pos(rng), pos(rng), height(rng)));
    m.push_back(Edge(pos(rng), pos(rng), 0, pos(rng), pos(rng), height(rng)));
    return m;
}

}  // namespace umbrant::testing
