// What a command may ask of the window around it: messages, the progress bar, minimising while the
// user picks in the drawing, and the stop flag.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/progress.h"

namespace umbrant {

// The window's status texts that long runs keep up to date.
enum class StatusLabel {
    Progress,  // the phase of the run: the instant, the level, the elapsed time
    MeshSize,  // the cell size of the equal-time mesh
};

class Shell : public ProgressSink {
  public:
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
    // The stop flag of long runs: true while a run may go on; the stop buttons clear it.
    virtual bool RunFlag() const = 0;
    virtual void SetRunFlag(bool run) = 0;
};

// A shell without a window: it records what a command showed. Used by the tests and the
// command-line tool. Stop requests can be scripted: the run flag drops after a given number of
// ProcessPendingEvents calls.
class RecordingShell : public Shell {
  public:
    struct Message {
        std::string text;
        std::string caption;
    };
    std::vector<Message> messages;
    std::vector<std::string> events;  // "minimize", "restore", "front", "sleep 100", ...
    int progressMax = 0;
    int progressPosition = 0;
    int pendingEventCalls = 0;
    std::string progressStatus;  // the last texts shown by ShowStatus
    std::string meshSizeStatus;
    // When >= 0: the run flag is cleared at that ProcessPendingEvents call (0 = the first).
    int stopAtEventCall = -1;

    void ShowMessage(const std::string& text, const std::string& caption) override;
    void ShowStatus(StatusLabel label, const std::string& text) override {
        (label == StatusLabel::Progress ? progressStatus : meshSizeStatus) = text;
    }
    void MinimizeMainWindow() override;
    void RestoreMainWindow() override;
    void BringToFront(std::intptr_t window) override;
    void Sleep(int milliseconds) override;
    bool RunFlag() const override { return runFlag_; }
    void SetRunFlag(bool run) override { runFlag_ = run; }
    void SetProgressMax(int max) override { progressMax = max; }
    void SetProgressPosition(int position) override { progressPosition = position; }
    int ProgressPosition() const override { return progressPosition; }
    void ProcessPendingEvents() override;

  private:
    bool runFlag_ = false;
};

}  // namespace umbrant
