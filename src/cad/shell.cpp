// The recording shell used where there is no window.
#include "cad/shell.h"

namespace umbrant {

void RecordingShell::ShowMessage(const std::string& text, const std::string& caption) {
    messages.push_back({text, caption});
}

void RecordingShell::MinimizeMainWindow() {
    events.push_back("minimize");
}

void RecordingShell::RestoreMainWindow() {
    events.push_back("restore");
}

void RecordingShell::BringToFront(std::intptr_t) {
    events.push_back("front");
}

void RecordingShell::Sleep(int milliseconds) {
    events.push_back("sleep " + std::to_string(milliseconds));
}

// The pump callback compares before it counts, so stopAtEventCall = 0 asks for the stop at the
// first call and 2 at the third; the default -1 never does.
RecordingShell::RecordingShell()
    : run_([this] {
          if (stopAtEventCall >= 0 && pendingEventCalls == stopAtEventCall) run_.RequestStop();
          ++pendingEventCalls;
      }) {
    run_.SetObserver([this](const RunControl::Progress& p) { OnProgress(p); });
}

void RecordingShell::OnProgress(const RunControl::Progress& p) {
    // A report with maximum 0 leaves progressMax alone, so the last announced size stays readable
    // while the position still follows.
    if (p.maximum > 0) progressMax = p.maximum;
    progressPosition = p.position;
}

}  // namespace umbrant
