// The inside test of many points against one outline, through grids of the outline's segments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "geometry/line_ent.h"
#include "outline/detail/finer_grid.h"
#include "outline/detail/point_in_outline.h"
#include "outline/plan_grid.h"

namespace umbrant::outline_detail {

// The inside test of many points against one outline. A cell of the outline's grid that no
// outline segment touches lies wholly inside or wholly outside: its state is found once, by the
// full test at its centre. A point in such a cell takes that state; a point at least kClear from
// every outline segment counts the outline's crossings of the ray to its right up to the first
// such cell (a half-open count, so a vertex on the ray is counted once) and flips that cell's state
// by their parity. Points nearer the outline than that get the full test, whose tolerances decide
// on them.
constexpr double kClear = 1e-3;

// The outline is a line through the plan, not an area: with one segment per cell of its box on
// average, the cells it passes would hold dozens where it runs in fine steps. Cells a quarter of
// that size (sixteen per segment) keep those few, as far as its steps are not much finer than that.
constexpr long double kInsideCellDivisor = 4;

// Whether points lie on or inside an outline. A copy shares the outline's grids and keeps its own
// notes of the searches, so that each thread may ask its own copy.
class OutlineInside {
  public:
    // threads: as the engine's options, for the work done once per outline.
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

    bool operator()(const TAcadPoint& p);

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
        void FileCrowdedCells();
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

}  // namespace umbrant::outline_detail
