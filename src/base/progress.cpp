// Item-counting progress steps shared by the long routines.
#include "base/progress.h"

namespace umbrant {

// Moves a sink's progress bar one step per block of items and puts it back to 0 on destruction;
// with a null sink nothing happens.
ItemProgress::ItemProgress(ProgressSink* sink, long long items) : sink_(sink) {
    if (!sink_) return;
    if (items <= 100) {
        sink_->SetProgressMax(static_cast<int>(items));
        every_ = 1;
    } else {
        sink_->SetProgressMax(100);
        every_ = items / 100;
    }
}

void ItemProgress::Item() {
    if (!sink_) return;
    // With 1000 items every_ is 10, so items 10, 20 and so on step the bar.
    if (++count_ % every_ != 0) return;
    sink_->SetProgressPosition(sink_->ProgressPosition() + 1);
    sink_->ProcessPendingEvents();
}

ItemProgress::~ItemProgress() {
    if (sink_) sink_->SetProgressPosition(0);
}

}  // namespace umbrant
