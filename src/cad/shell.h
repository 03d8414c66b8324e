// What a command may ask of the window around it: messages, status labels, minimising while the
// user picks in the drawing, and the run control that carries a run's progress and stop request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/run_control.h"

namespace umbrant {

// The window's status texts that long runs keep up to date.
enum class StatusLabel {
    Progress,  // the phase of the run: the instant, the level, the elapsed time
    MeshSize,  // the cell size of the equal-time mesh
};

class Shell {
  public:
    virtual ~Shell() = default;
    // Shows a status text (an empty text clears it). A shell without such labels ignores it.
    virtual void ShowStatus(StatusLabel /*label*/, const std::string& /*text*/) {}
    // An OK message box owned by the main window.
    virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
    virtual void MinimizeMainWindow() = 0;
    virtual void RestoreMainWindow() = 0;
    // Brings the CAD main window (a native handle, 0 for none) to the front.
    virtual void BringToFront(std::intptr_t window) = 0;
    // Waits, without processing the window's events.
    virtual void Sleep(int milliseconds) = 0;
    // The run control of the commands run from this shell: a command raises it for its run
    // (RunScope) and hands it to its computation; the stop buttons ask it to stop, the progress
    // bar follows it.
    virtual RunControl& Run() = 0;
};

// A shell without a window: it records what a command showed. Used by the tests and the
// command-line tool. Stop requests can be scripted: a stop is asked at a given call of the run
// control's event pump (the safe points of a run on this thread).
class RecordingShell : public Shell {
  public:
    struct Message {
        std::string text;
        std::string caption;
    };
    std::vector<Message> messages;
    std::vector<std::string> events;    // "minimize", "restore", "front", "sleep 100", ...
    std::int64_t progressMax = 0;       // the size of the last progress bar a run announced
    std::int64_t progressPosition = 0;  // the bar's last position (0 once the run has ended)
    int pendingEventCalls = 0;
    std::string progressStatus;  // the last texts shown by ShowStatus
    std::string meshSizeStatus;
    // When >= 0: a stop is asked at that call of the event pump (0 = the first).
    int stopAtEventCall = -1;

    RecordingShell();

    void ShowMessage(const std::string& text, const std::string& caption) override;
    void ShowStatus(StatusLabel label, const std::string& text) override {
        (label == StatusLabel::Progress ? progressStatus : meshSizeStatus) = text;
    }
    void MinimizeMainWindow() override;
    void RestoreMainWindow() override;
    void BringToFront(std::intptr_t window) override;
    void Sleep(int milliseconds) override;
    RunControl& Run() override { return run_; }

  protected:
    // Records the progress a run reports (called on the computing thread).
    virtual void OnProgress(const RunControl::Progress& progress);

  private:
    RunControl run_;
};

}  // namespace umbrant
