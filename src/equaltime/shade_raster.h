// The raster of the equal-time studies: the counter grid that accumulates, per mesh cell, the
// number of sampled instants at which the cell lies in shadow, the one-bit shadow mask of one
// instant, and the fill of shadow quadrilaterals into either.
//
// Cells are addressed [row][column]; row 0 is the northern edge of the mesh (largest y), column 0
// the western edge. A quadrilateral is given by its corners in cell coordinates (column, row, both
// whole numbers once the drawing points are mapped to cells). A cell is covered when its closed
// unit square, centred on the cell, meets the closed quadrilateral: the fill includes the outline,
// and the shadow is never drawn smaller than it is.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "base/run_control.h"
#include "geometry/line_ent.h"
#include "solar/solar_context.h"

namespace umbrant {

// The largest mesh: cells per side of the counter grid.
inline constexpr int kShadeGridSide = 2000;

// 2000 x 2000 unsigned 16-bit counters, allocated once and reused by every run; a run uses the
// top-left N x N part.
class ShadeCounts {
  public:
    ShadeCounts();
    std::uint16_t* Row(int row) { return cells_.data() + static_cast<std::size_t>(row) * kShadeGridSide; }
    const std::uint16_t* Row(int row) const {
        return cells_.data() + static_cast<std::size_t>(row) * kShadeGridSide;
    }
    std::uint16_t& At(int row, int column) { return Row(row)[column]; }
    std::uint16_t At(int row, int column) const { return Row(row)[column]; }
    void Clear();
    std::size_t Bytes() const { return cells_.size() * sizeof(std::uint16_t); }

  private:
    std::vector<std::uint16_t> cells_;
};

// An N x N one-bit raster, 1 = white = sunlit, 0 = black = shaded, stored row by row with the
// leftmost cell of each byte in its most significant bit.
class ShadowMask {
  public:
    explicit ShadowMask(int side);
    int Side() const { return side_; }
    int RowBytes() const { return rowBytes_; }
    void ClearWhite();
    bool IsBlack(int row, int column) const {
        return (bytes_[Index(row, column)] & (0x80u >> (column & 7))) == 0;
    }
    void SetBlack(int row, int column) {
        bytes_[Index(row, column)] &= static_cast<std::uint8_t>(~(0x80u >> (column & 7)));
    }
    // Blackens columns first..last of a row (both inside the mesh).
    void BlackenRun(int row, int first, int last);
    const std::uint8_t* RowData(int row) const {
        return bytes_.data() + static_cast<std::size_t>(row) * rowBytes_;
    }

  private:
    std::size_t Index(int row, int column) const {
        return static_cast<std::size_t>(row) * rowBytes_ + static_cast<std::size_t>(column >> 3);
    }
    int side_;
    int rowBytes_;
    std::vector<std::uint8_t> bytes_;
};

// Mapping between the drawing and a mesh of N cells per side with origin (x0, y0) and cell size m.
struct MeshFrame {
    int N = 0;
    double m = 0;  // drawing units per cell
    double x0 = 0, y0 = 0;

    // column = RoundHalfAway((x - x0) / m), row = N - RoundHalfAway((y - y0) / m).
    long long Column(double x) const;
    long long Row(double y) const;
    // The drawing point of a cell's centre, the inverse of the mapping above.
    double X(double column) const { return column * m + x0; }
    double Y(double row) const { return (N - row) * m + y0; }
};

// A quadrilateral in cell coordinates (column, row); convex or degenerate (a triangle, a segment).
struct CellQuad {
    std::array<long long, 4> column{};
    std::array<long long, 4> row{};
    long long topRow = 0, bottomRow = 0;  // the rows it spans, topRow <= bottomRow
    // Rows whose run the counting pass takes from the quadrilateral's chain instead (none when
    // skipFrom > skipTo).
    long long skipFrom = 1, skipTo = 0;
};
CellQuad MakeCellQuad(const std::array<long long, 4>& columns, const std::array<long long, 4>& rows);

// The columns first..last that the quadrilateral covers in a row of its span (first > last when
// it covers none, which a convex figure only does outside its span), worked out row by row in
// floating point.
void QuadRowRun(const CellQuad& q, long long row, long long& first, long long& last);

// The same runs for the rows from r0 to r1 at once, worked out in integers: first[i] and last[i]
// for row r0 + i (first > last where the row is not covered). The vectors are resized to fit.
void QuadRuns(const CellQuad& q, long long r0, long long r1, std::vector<long long>& first,
              std::vector<long long>& last);

// The cell box of what a mask fill drew, clamped to the mesh.
struct CellBox {
    int minColumn = 0, maxColumn = 0, topRow = 0, bottomRow = 0;
};

// The shadow quadrilaterals of the building at one sun position, in cell coordinates: one per edge
// whose two ends stand above the plane (st, ed, ed', st'). `box` receives the cell box of all the
// corners, seeded with the st of the first edge of the model.
void ShadowQuads(std::span<const TLineEnt> model, const MeshFrame& frame, double planeHeightMm, double R,
                 double thetaRad, std::vector<CellQuad>& quads, CellBox& box);

// Blackens the cells the quadrilaterals cover within the mask's first n rows and columns.
void FillQuads(ShadowMask& mask, std::span<const CellQuad> quads, int n);

// Rasterises the building's shadow at solar time `hours` into the mask (which the caller cleared
// to white), and gives the box of the cells it touched; none, drawing nothing, for an empty model
// or a cell size not above 0.
std::optional<CellBox> DrawShadowMask(ShadowMask& mask, std::span<const TLineEnt> model,
                                      const SolarContext& ctx, const MeshFrame& frame, double planeHeightMm,
                                      double hours);

// Adds one to the counter of every black cell of the mask within the box, scanning whole bytes:
// all-white bytes are skipped, all-black bytes add to eight counters at once.
void CountMask(const ShadowMask& mask, const CellBox& box, ShadeCounts& counts);

// Evenly spaced instants: start + k * step for k = first .. last.
struct InstantRange {
    double startHours = 0;
    double stepSeconds = 0;
    long long first = 1, last = 0;
    std::size_t Count() const { return last >= first ? static_cast<std::size_t>(last - first + 1) : 0; }
    double At(std::size_t i) const {
        return startHours + static_cast<double>(first + static_cast<long long>(i)) * stepSeconds / 3600.0;
    }
};

// The counting pass over many instants, the fast way: per instant and mesh row, the covered runs of
// all quadrilaterals are merged and each run adds +1 at its first column and -1 after its last;
// one sweep along each row at the end turns these differences into counts (all in 16-bit modular
// arithmetic, so the grid holds nothing but its counters). The grid is cleared first. Rows are
// shared out between threads; the result does not depend on how many. The run, when given, is asked
// whether to go on before each instant (on the calling thread) and advanced one step per instant;
// a stop ends the pass and leaves the grid undefined. Returns false when stopped. The cells of the building's
// footprint above the plane (geometry/footprint.h) count every instant at which the sun is up.
bool CountInstants(std::span<const TLineEnt> model, const SolarContext& ctx, const MeshFrame& frame,
                   double planeHeightMm, const InstantRange& instants, ShadeCounts& counts,
                   RunControl* run = nullptr, int threads = 0);

// The shadow quadrilaterals of one instant on some plane, in the cells of the frame.
using QuadMaker = std::function<void(const MeshFrame& frame, double hours, std::vector<CellQuad>& quads)>;
// The building's shadow quadrilaterals on the measurement plane at one instant.
QuadMaker GroundQuadMaker(std::span<const TLineEnt> model, const SolarContext& ctx, double planeHeightMm);
// The same counting pass for the quadrilaterals of any plane (the ground, a wall).
bool CountInstantsWith(const QuadMaker& makeQuads, const MeshFrame& frame, const InstantRange& instants,
                       ShadeCounts& counts, RunControl* run = nullptr, int threads = 0);

}  // namespace umbrant
