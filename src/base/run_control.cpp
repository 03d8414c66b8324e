// Progress, phase and stop request of a long computation.
#include "base/run_control.h"

namespace umbrant {

namespace {
// The thousandth of the way a position stands at (observers are told when it changes).
std::int64_t Permille(std::int64_t position, std::int64_t maximum) {
    if (maximum <= 0) return 0;
    if (position >= maximum) return 1000;
    return position * 1000 / maximum;
}
}  // namespace

RunControl::Progress RunControl::Snapshot() const {
    Progress p;
    {
        const std::lock_guard<std::mutex> lock(phaseMutex_);
        p.phase = phase_;
    }
    p.maximum = maximum_.load(std::memory_order_relaxed);
    p.position = position_.load(std::memory_order_relaxed);
    return p;
}

void RunControl::Begin() {
    stop_.store(false, std::memory_order_relaxed);
    running_.store(true, std::memory_order_relaxed);
    BeginPhase({}, 0);
}

void RunControl::End() {
    // A stop asked for this run ends with it: the next computation (a run, or the mesh-size
    // pre-pass between runs) starts afresh.
    stop_.store(false, std::memory_order_relaxed);
    running_.store(false, std::memory_order_relaxed);
    BeginPhase({}, 0);
}

void RunControl::BeginPhase(std::string phase, std::int64_t maximum) {
    {
        const std::lock_guard<std::mutex> lock(phaseMutex_);
        phase_ = std::move(phase);
    }
    maximum_.store(maximum, std::memory_order_relaxed);
    position_.store(0, std::memory_order_relaxed);
    Notify();
}

void RunControl::SetPhaseText(std::string phase) {
    {
        const std::lock_guard<std::mutex> lock(phaseMutex_);
        if (phase_ == phase) return;
        phase_ = std::move(phase);
    }
    Notify();
}

void RunControl::SetPosition(std::int64_t position) {
    const std::int64_t before = position_.exchange(position, std::memory_order_relaxed);
    const std::int64_t maximum = maximum_.load(std::memory_order_relaxed);
    if (Permille(before, maximum) != Permille(position, maximum)) Notify();
}

void RunControl::Advance(std::int64_t steps) {
    const std::int64_t before = position_.fetch_add(steps, std::memory_order_relaxed);
    const std::int64_t maximum = maximum_.load(std::memory_order_relaxed);
    if (Permille(before, maximum) != Permille(before + steps, maximum)) Notify();
}

bool RunControl::KeepGoing() {
    if (pump_ && std::this_thread::get_id() == owner_) pump_();
    return !StopRequested();
}

void RunControl::SetObserver(Observer observer) {
    const std::lock_guard<std::mutex> lock(observerMutex_);
    observer_ = std::move(observer);
}

void RunControl::Notify() {
    const std::lock_guard<std::mutex> lock(observerMutex_);
    if (observer_) observer_(Snapshot());
}

}  // namespace umbrant
