// The narrow channel through which long computations report progress and let the window breathe.
#pragma once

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

}  // namespace umbrant
