// The one channel between a long computation and whoever waits for it: progress with the name of
// its phase, the stop request, and an optional event pump.
//
// A computation reads the stop request at its safe points (KeepGoing) and reports progress; any
// other thread may ask for a stop or read the progress at any time. A window that computes on its
// own thread gives the control a pump that lets its events through at those safe points; the pump
// only ever runs on the thread that made the control.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace umbrant {

class RunControl {
  public:
    struct Progress {
        std::string phase;  // what the run does now: "counting 1 234 / 2 879 instants"
        std::int64_t maximum = 0;
        std::int64_t position = 0;
    };
    using Pump = std::function<void()>;
    using Observer = std::function<void(const Progress&)>;

    RunControl() = default;
    explicit RunControl(Pump pump) : pump_(std::move(pump)) {}
    RunControl(const RunControl&) = delete;
    RunControl& operator=(const RunControl&) = delete;

    // --- any thread -------------------------------------------------------------------------
    void RequestStop() noexcept { stop_.store(true, std::memory_order_relaxed); }
    bool StopRequested() const noexcept { return stop_.load(std::memory_order_relaxed); }
    // True between Begin and End: a command is running.
    bool Running() const noexcept { return running_.load(std::memory_order_relaxed); }
    Progress Snapshot() const;

    // --- the side that runs the computation ---------------------------------------------------
    // A run starts: no stop requested, empty progress. End: the run is over, progress emptied and
    // the stop request dropped.
    void Begin();
    void End();
    // A new phase with its own count of steps, from 0.
    void BeginPhase(std::string phase, std::int64_t maximum);
    // Renames the phase, keeping its counts ("tracing 3.5 h").
    void SetPhaseText(std::string phase);
    void SetPosition(std::int64_t position);
    // One (or `steps`) more steps done; cheap enough to call from worker threads per item.
    void Advance(std::int64_t steps = 1);
    // A safe point: lets the window's events through (on the control's own thread) and answers
    // whether the computation should go on.
    bool KeepGoing();
    // Told of every change of phase and of every thousandth of the way, on the computing thread
    // (one call at a time): the command-line tool's progress line and the window's bar.
    void SetObserver(Observer observer);

  private:
    void Notify();

    Pump pump_;
    std::thread::id owner_ = std::this_thread::get_id();
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::atomic<std::int64_t> maximum_{0};
    std::atomic<std::int64_t> position_{0};
    mutable std::mutex phaseMutex_;
    std::string phase_;
    std::mutex observerMutex_;
    Observer observer_;
};

// Raises the control's running state for one command and lowers it on every way out.
class RunScope {
  public:
    explicit RunScope(RunControl& run) : run_(run) { run_.Begin(); }
    ~RunScope() { run_.End(); }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

  private:
    RunControl& run_;
};

}  // namespace umbrant
