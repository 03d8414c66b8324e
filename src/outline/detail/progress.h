// The progress of the outline engine's long steps, told to the run control as the window's bar was
// once stepped: each step a phase that counts its items, the run's events let through every
// hundredth of them, the position back at 0 when the step is over.
#pragma once

#include <string>
#include <utility>

#include "base/run_control.h"

namespace umbrant::outline_detail {

// Lets the run's events through inside a step. A stop asked for meanwhile ends a walk at its next
// step, and the cut of the graph at the build's next safe point: a graph is never left half cut.
inline void LetEventsThrough(RunControl& run) {
    static_cast<void>(run.KeepGoing());
}

class StepProgress {
  public:
    // run: where the progress goes; none for a step that reports nothing.
    StepProgress(RunControl* run, std::string phase, long long items) : run_(run) {
        if (!run_) return;
        every_ = items <= 100 ? 1 : items / 100;
        run_->BeginPhase(std::move(phase), items);
    }
    ~StepProgress() {
        if (run_) run_->SetPosition(0);
    }
    StepProgress(const StepProgress&) = delete;
    StepProgress& operator=(const StepProgress&) = delete;

    // Call once per item.
    void Item() {
        if (!run_) return;
        run_->Advance();
        if (++count_ % every_ == 0) LetEventsThrough(*run_);
    }
    // Where a loop runs in parts, the first part (on the thread that made the run control) reports
    // progress for all: each of its items stands for one of every part.
    void ItemOfPart(unsigned part, unsigned parts) {
        if (part == 0)
            for (unsigned k = 0; k < parts; ++k) Item();
    }

  private:
    RunControl* run_;
    long long every_ = 1;
    long long count_ = 0;
};

}  // namespace umbrant::outline_detail
