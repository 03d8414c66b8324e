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

void RecordingShell::ProcessPendingEvents() {
    if (stopAtEventCall >= 0 && pendingEventCalls == stopAtEventCall) runFlag_ = false;
    ++pendingEventCalls;
}

}  // namespace umbrant
