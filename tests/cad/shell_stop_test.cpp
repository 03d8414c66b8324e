// A stop asked from another thread, as a window's stop button does while a command computes on its
// own thread: the command ends with its result stopped and draws nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "cad/memory/memory_host.h"
#include "equaltime/equaltime_command.h"
#include "hourly/hourly_command.h"
#include "support/scenes.h"

namespace umbrant {
namespace {

// Asks the shell's run to stop once it has been running for a moment.
class StopButton {
  public:
    explicit StopButton(RunControl& run)
        : thread_([&run, this] {
              while (!run.Running() && !done_) std::this_thread::yield();
              std::this_thread::sleep_for(std::chrono::milliseconds(50));
              run.RequestStop();
          }) {}
    ~StopButton() {
        done_ = true;
        thread_.join();
    }

  private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Large enough that each run lasts seconds: a round tower of thousands of edges.
BuildingModel Tower() {
    std::vector<std::pair<double, double>> ring;
    for (int i = 0; i < 1600; ++i) {
        const double a = 2 * 3.14159265358979323846 * i / 1600;
        ring.emplace_back(20000 * std::cos(a), 12000 * std::sin(a));
    }
    BuildingModel m;
    testing::AddPrism(m, ring, 30000);
    return m;
}

TEST(ShellStop, AStopFromAnotherThreadEndsTheRunAndNothingIsDrawn) {
    struct Case {
        const char* name;
        // Runs the command; answers whether its result says stopped.
        std::function<bool(MemoryConnection&, RecordingShell&, const BuildingModel&)> run;
    };
    const Case cases[] = {
        {"equal-time",
         [](MemoryConnection& cad, RecordingShell& shell, const BuildingModel& model) {
             EqualTimeSettings s;
             s.evalSeconds = 10;  // 10-second steps: thousands of instants
             ShadeCounts counts;
             const std::optional<EqualTimeResult> r = DrawToujikan5A(s, cad, shell, model, counts);
             return r && r->Stopped();
         }},
        {"hourly",
         [](MemoryConnection& cad, RecordingShell& shell, const BuildingModel& model) {
             HourlySettings s;
             s.intervalHours = 0.05;
             const std::optional<HourlyResult> r = DrawShadowLine(s, cad, shell, model, false);
             return r && r->Stopped() && r->steps.size() < 161;
         }},
    };
    const BuildingModel model = Tower();
    for (const Case& c : cases) {
        MemoryConnection cad;
        RecordingShell shell;
        bool stopped = false;
        {
            const StopButton button(shell.Run());
            stopped = c.run(cad, shell, model);
        }
        EXPECT_TRUE(stopped) << c.name;
        EXPECT_FALSE(shell.Run().Running()) << c.name;
        // The hourly run draws the times finished before the stop; the others draw nothing.
        if (std::string(c.name) != "hourly") {
            EXPECT_EQ(cad.Document().GetModelSpace()->Count(), 0) << c.name;
        }
    }
}

}  // namespace
}  // namespace umbrant
