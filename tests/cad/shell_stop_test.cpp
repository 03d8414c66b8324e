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
#include "points/shadow_times.h"
#include "sky/sky_recompute.h"
#include "support/scenes.h"
#include "wall/wall_shadow.h"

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
    return testing::EllipseTower(1600, 20000, 12000, 30000);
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

// Every long computation hears a stop asked from another thread at its next safe point and ends
// with its status stopped. The time from the request to the return is recorded with the test
// (--gtest_output=xml shows it); it is no assertion, since a shared machine may pause any thread.
TEST(ShellStop, EveryLongComputationEndsStoppedWhenAskedFromAnotherThread) {
    using Clock = std::chrono::steady_clock;
    const BuildingModel tower = Tower();
    struct Case {
        const char* name;
        std::function<StudyStatus(RunControl&)> compute;
    };
    const Case cases[] = {
        {"equal-time",
         [&](RunControl& run) {
             EqualTimeInput input{tower, {}};
             input.settings.evalSeconds = 10;
             ShadeCounts counts;
             return ComputeEqualTime(input, counts, run).status;
         }},
        {"hourly",
         [&](RunControl& run) {
             HourlyInput input{tower, {}};
             input.settings.intervalHours = 0.05;
             return ComputeHourly(input, run).status;
         }},
        {"wall",
         [&](RunControl& run) {
             TLineEnt wall;
             wall.st = MakeAcadPoint(-30000, 30000, 0);
             wall.ed = MakeAcadPoint(30000, 30000, 0);
             OrientWall(wall, tower);
             SetWallHeights(wall);
             WallInput input{tower, wall, {}};
             input.settings.evalSeconds = 10;
             ShadeCounts counts;
             return ComputeWall(input, counts, run).status;
         }},
        {"points",
         [&](RunControl& run) {
             ShadowTimesInput input;
             input.building = tower;
             for (int k = 0; k < 400; ++k)
                 input.points.push_back({-40000 + 200.0 * k, 30000, std::to_string(k + 1), 0});
             input.settings.evalSeconds = 10;
             input.settings.fine = true;
             return ComputeShadowTimes(input, run).status;
         }},
        {"sky",
         [&](RunControl& run) {
             SkyFactorsInput input;
             input.building = tower;
             for (int k = 0; k < 400; ++k)
                 input.points.push_back({-40000 + 200.0 * k, 40000, std::to_string(k + 1), 0});
             return ComputeSkyFactors(input, run).status;
         }},
    };
    for (const Case& c : cases) {
        RunControl run;
        std::atomic<Clock::rep> askedAt{0};
        std::thread button([&] {
            while (run.Snapshot().phase.empty()) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            askedAt = Clock::now().time_since_epoch().count();
            run.RequestStop();
        });
        const StudyStatus status = c.compute(run);
        const Clock::rep returnedAt = Clock::now().time_since_epoch().count();
        button.join();
        EXPECT_EQ(status, StudyStatus::Stopped) << c.name;
        const double ms =
            std::chrono::duration<double, std::milli>(Clock::duration(returnedAt - askedAt)).count();
        RecordProperty(std::string(c.name) + "_stop_ms", std::to_string(ms));
    }
}

}  // namespace
}  // namespace umbrant
