// The shell of umbrant-cli: it records what a command shows, as RecordingShell does, and draws the
// progress of a long run on one line of stderr, "\r hourly  45%", when stderr is a terminal. When
// stderr is a file or a pipe it stays silent there, so that stderr holds nothing but errors.
#pragma once

#include <cstdio>
#include <string>

#include "cad/shell.h"

namespace umbrant::cli {

// The progress line itself: a label and a whole percentage, redrawn in place when the percentage
// changes. A position of 0 (the bar emptied at the start and at the end of a run) draws nothing.
class ProgressLine {
  public:
    // Draws on `out` only when `enabled`.
    ProgressLine(std::string label, std::FILE* out, bool enabled);
    ~ProgressLine() { End(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void SetMax(int max);
    void SetPosition(int position);
    // Clears the line if anything was drawn, leaving the cursor at its start.
    void End();

  private:
    void Draw();

    std::string label_;
    std::FILE* out_;
    bool enabled_;
    int max_ = 0;
    int position_ = 0;
    int shownPercent_ = -1;  // -1: the line is clear
    std::size_t shownWidth_ = 0;
};

class TerminalShell : public RecordingShell {
  public:
    // Shows progress on stderr when stderr is a terminal.
    explicit TerminalShell(const std::string& label);

    void SetProgressMax(int max) override;
    void SetProgressPosition(int position) override;
    // Clears the progress line: called when the run has ended, before anything else is printed.
    void EndProgress() { line_.End(); }

  private:
    ProgressLine line_;
};

}  // namespace umbrant::cli
