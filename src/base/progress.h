// The narrow channel through which long computations report progress and let the window breathe.
#pragma once

#include "base/run_control.h"

namespace umbrant {

class ProgressSink {
  public:
    virtual ~ProgressSink() = default;
    virtual void SetProgressMax(int max) = 0;
    virtual void SetProgressPosition(int position) = 0;
    virtual int ProgressPosition() const = 0;
    // Lets the window process pending events (repaint, a press of a stop button).
    virtual void ProcessPendingEvents() = 0;
};

// Steps a progress bar over n items: at most 100 steps, one every n / 100 items.
class ItemProgress {
  public:
    ItemProgress(ProgressSink* sink, long long items);
    // Call once per item.
    void Item();
    ~ItemProgress();

    ItemProgress(const ItemProgress&) = delete;
    ItemProgress& operator=(const ItemProgress&) = delete;

  private:
    ProgressSink* sink_;
    long long every_ = 1;
    long long count_ = 0;
};

// The progress of a routine that reports to a sink, passed on to a run control (the phase's
// name stays; the pending events are the control's safe point).
class RunProgress : public ProgressSink {
  public:
    explicit RunProgress(RunControl& run) : run_(run) {}
    void SetProgressMax(int max) override { run_.BeginPhase(run_.Snapshot().phase, max); }
    void SetProgressPosition(int position) override { run_.SetPosition(position); }
    int ProgressPosition() const override { return static_cast<int>(run_.Snapshot().position); }
    void ProcessPendingEvents() override { run_.KeepGoing(); }

  private:
    RunControl& run_;
};

}  // namespace umbrant
