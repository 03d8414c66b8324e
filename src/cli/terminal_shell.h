// The shell of umbrant-cli: it records what a command shows, as RecordingShell does, and draws the
// progress of a long run on one line of stderr, "\r hourly 時刻：10:00  45%" (the command, the
// phase the run names, the share of the phase done), when stderr is a terminal. When
// stderr is a file or a pipe it stays silent there, so that stderr holds nothing but errors.
#pragma once

#include <cstdio>
#include <string>

#include "cad/shell.h"

namespace umbrant::cli {

// The progress line itself: a label, the phase and a whole percentage, redrawn in place when the
// phase or the percentage changes. A position of 0 (the bar emptied at the start and at the end of
// a phase) draws nothing.
class ProgressLine {
  public:
    // Draws on `out` only when `enabled`.
    ProgressLine(std::string label, std::FILE* out, bool enabled);
    ~ProgressLine() { End(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Set(const std::string& phase, long long max, long long position);
    // Clears the line if anything was drawn, leaving the cursor at its start.
    void End();

  private:
    void Draw();

    std::string label_;
    std::FILE* out_;
    bool enabled_;
    std::string phase_;
    long long max_ = 0;
    long long position_ = 0;
    std::string shown_;  // empty: the line is clear
    std::size_t shownWidth_ = 0;
};

class TerminalShell : public RecordingShell {
  public:
    // Shows progress on stderr when stderr is a terminal.
    explicit TerminalShell(const std::string& label);

    // Clears the progress line: called when the run has ended, before anything else is printed.
    void EndProgress() { line_.End(); }

  protected:
    void OnProgress(const RunControl::Progress& progress) override;

  private:
    ProgressLine line_;
};

}  // namespace umbrant::cli
