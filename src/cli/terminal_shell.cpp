// Progress of umbrant-cli's runs on a terminal.
#include "cli/terminal_shell.h"

#include <unistd.h>

namespace umbrant::cli {

namespace {
// The columns a UTF-8 text takes on a terminal: East Asian wide characters (kana, kanji, the
// full-width forms) take two, half-width katakana and everything else one.
std::size_t DisplayWidth(const std::string& text) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        const bool halfWidth = c >= 0xFF61 && c <= 0xFF9F;
        width += c >= 0x1100 && !halfWidth ? 2 : 1;
        i += length;
    }
    return width;
}
}  // namespace

ProgressLine::ProgressLine(std::string label, std::FILE* out, bool enabled)
    : label_(std::move(label)), out_(out), enabled_(enabled) {}

void ProgressLine::Set(const std::string& phase, long long max, long long position) {
    phase_ = phase;
    max_ = max;
    position_ = position;
    Draw();
}

void ProgressLine::Draw() {
    if (!enabled_ || max_ <= 0 || position_ <= 0) return;
    const long long clamped = position_ < max_ ? position_ : max_;
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%3d%%", static_cast<int>(clamped * 100 / max_));
    const std::string line = " " + label_ + (phase_.empty() ? "" : " " + phase_) + " " +
                             std::string(text, static_cast<std::size_t>(n));
    if (line == shown_) return;
    // Pads over the end of a longer line shown before.
    const std::size_t width = DisplayWidth(line), shownWidth = DisplayWidth(shown_);
    const std::size_t pad = shownWidth > width ? shownWidth - width : 0;
    std::fputs(("\r" + line + std::string(pad, ' ')).c_str(), out_);
    std::fflush(out_);
    shown_ = line;
}

void ProgressLine::End() {
    if (shown_.empty()) return;
    std::fputs(("\r" + std::string(DisplayWidth(shown_), ' ') + "\r").c_str(), out_);
    std::fflush(out_);
    shown_.clear();
}

TerminalShell::TerminalShell(const std::string& label) : line_(label, stderr, ::isatty(2) == 1) {}

void TerminalShell::OnProgress(const RunControl::Progress& progress) {
    RecordingShell::OnProgress(progress);
    line_.Set(progress.phase, progress.maximum, progress.position);
}

}  // namespace umbrant::cli
