// Progress of umbrant-cli's runs on a terminal.
#include "cli/terminal_shell.h"

#include <unistd.h>

namespace umbrant::cli {

ProgressLine::ProgressLine(std::string label, std::FILE* out, bool enabled)
    : label_(std::move(label)), out_(out), enabled_(enabled) {}

void ProgressLine::SetMax(int max) {
    max_ = max;
    Draw();
}

void ProgressLine::SetPosition(int position) {
    position_ = position;
    Draw();
}

void ProgressLine::Draw() {
    if (!enabled_ || max_ <= 0 || position_ <= 0) return;
    const long long clamped = position_ < max_ ? position_ : max_;
    const int percent = static_cast<int>(clamped * 100 / max_);
    if (percent == shownPercent_) return;
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%3d%%", percent);
    const std::string line = " " + label_ + " " + std::string(text, static_cast<std::size_t>(n));
    std::fputs(("\r" + line).c_str(), out_);
    std::fflush(out_);
    shownPercent_ = percent;
    shownWidth_ = line.size();
}

void ProgressLine::End() {
    if (shownPercent_ < 0) return;
    std::fputs(("\r" + std::string(shownWidth_, ' ') + "\r").c_str(), out_);
    std::fflush(out_);
    shownPercent_ = -1;
    shownWidth_ = 0;
}

TerminalShell::TerminalShell(const std::string& label) : line_(label, stderr, ::isatty(2) == 1) {}

void TerminalShell::SetProgressMax(int max) {
    RecordingShell::SetProgressMax(max);
    line_.SetMax(max);
}

void TerminalShell::SetProgressPosition(int position) {
    RecordingShell::SetProgressPosition(position);
    line_.SetPosition(position);
}

}  // namespace umbrant::cli
