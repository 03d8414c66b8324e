// The run control across threads: a stop asked for on one thread ends a loop on another, progress
// advanced on several threads at once adds up, and the observer hears of every change of phase.
// These tests run in the thread-sanitizer lane too (scripts/test).
#include "base/run_control.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace umbrant {
namespace {

// Spins until the flag is set (the other thread has started its work).
void WaitFor(const std::atomic<bool>& flag) {
    while (!flag.load()) std::this_thread::yield();
}

TEST(RunControl, AStopFromAnotherThreadEndsALoopOnKeepGoing) {
    RunControl run;
    const RunScope scope(run);
    std::atomic<bool> looping{false};
    std::atomic<long long> rounds{0};
    std::thread worker([&] {
        while (run.KeepGoing()) {
            ++rounds;
            looping = true;
        }
    });
    std::thread stopper([&] {
        WaitFor(looping);
        run.RequestStop();
    });
    stopper.join();
    worker.join();  // returns only because the loop saw the stop
    EXPECT_GT(rounds.load(), 0);
    EXPECT_TRUE(run.StopRequested());
    EXPECT_TRUE(run.Running());
}

TEST(RunControl, TheOwnThreadLoopsAndPumpsWhileAnotherAsksForTheStop) {
    // The pump runs on the thread that made the control, at each safe point, and never on another.
    std::atomic<int> pumped{0};
    const std::thread::id owner = std::this_thread::get_id();
    std::atomic<bool> pumpedElsewhere{false};
    RunControl run([&] {
        ++pumped;
        if (std::this_thread::get_id() != owner) pumpedElsewhere = true;
    });
    std::atomic<bool> looping{false};
    std::thread stopper([&] {
        WaitFor(looping);
        run.RequestStop();
    });
    long long rounds = 0;
    while (run.KeepGoing()) {
        ++rounds;
        looping = true;
    }
    stopper.join();
    EXPECT_EQ(pumped.load(), rounds + 1);
    // Asked on another thread, the control answers without pumping.
    std::thread other([&] { EXPECT_FALSE(run.KeepGoing()); });
    other.join();
    EXPECT_EQ(pumped.load(), rounds + 1);
    EXPECT_FALSE(pumpedElsewhere.load());
}

TEST(RunControl, AdvanceFromSeveralThreadsSumsExactly) {
    constexpr int kThreads = 4;
    constexpr std::int64_t kSteps = 25000;
    RunControl run;
    std::atomic<int> told{0};
    run.SetObserver([&](const RunControl::Progress& p) {
        ++told;
        EXPECT_EQ(p.phase, "counting");
        EXPECT_EQ(p.maximum, kThreads * kSteps);
    });
    run.BeginPhase("counting", kThreads * kSteps);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (std::int64_t k = 0; k < kSteps; ++k) {
                if (t % 2 == 0)
                    run.Advance();
                else if (k % 2 == 0)
                    run.Advance(2);
            }
        });
    for (std::thread& t : threads) t.join();
    const RunControl::Progress done = run.Snapshot();
    EXPECT_EQ(done.position, kThreads * kSteps);
    EXPECT_EQ(done.maximum, kThreads * kSteps);
    // Told of the phase and of each thousandth of the way once (every step adds at most one), not
    // of every step.
    EXPECT_EQ(told.load(), 1 + 1000);
}

TEST(RunControl, TheObserverIsToldOnPhaseChange) {
    RunControl run;
    std::vector<RunControl::Progress> heard;
    run.SetObserver([&](const RunControl::Progress& p) { heard.push_back(p); });
    run.BeginPhase("tracing", 10);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard.back().phase, "tracing");
    EXPECT_EQ(heard.back().maximum, 10);
    EXPECT_EQ(heard.back().position, 0);
    run.Advance(3);
    const std::size_t afterAdvance = heard.size();
    EXPECT_EQ(heard.back().position, 3);
    // A new text keeps the counts; the same text again tells nothing.
    run.SetPhaseText("tracing 3.5 h");
    ASSERT_EQ(heard.size(), afterAdvance + 1);
    EXPECT_EQ(heard.back().phase, "tracing 3.5 h");
    EXPECT_EQ(heard.back().maximum, 10);
    EXPECT_EQ(heard.back().position, 3);
    run.SetPhaseText("tracing 3.5 h");
    EXPECT_EQ(heard.size(), afterAdvance + 1);
    // A new phase starts from 0, also when set from another thread.
    std::thread other([&] { run.BeginPhase("removing", 4); });
    other.join();
    ASSERT_EQ(heard.size(), afterAdvance + 2);
    EXPECT_EQ(heard.back().phase, "removing");
    EXPECT_EQ(heard.back().maximum, 4);
    EXPECT_EQ(heard.back().position, 0);
    // The end of a run empties the progress, and says so.
    run.Begin();
    run.End();
    EXPECT_EQ(heard.back().phase, "");
    EXPECT_EQ(heard.back().maximum, 0);
    EXPECT_FALSE(run.Running());
}

}  // namespace
}  // namespace umbrant
