// How every study's result says how its computation ended.
//
// A result carries one status, the refusal when the input was refused before anything was
// computed, and notes on single items (an instant whose outline failed or overlapped, an hour
// without sun, a level refused at the mesh's edge). The computation never shows a message: the
// command shows the refusal and the notes after computing, and draws what was computed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/app_texts.h"
#include "base/refusal.h"

namespace umbrant {

enum class StudyStatus {
    Done,     // every item computed
    Refused,  // the input was refused; nothing computed (see refusal)
    Stopped,  // the run was asked to stop; what was computed before is kept
    Partial,  // finished, but some items could not be computed (see notes)
};

// A remark on one item of a run, in the words the window shows it.
struct StudyNote {
    std::string item;     // which item: a time "10:30:00", a level "3.0h", a point's name
    std::string message;  // the message as the window shows it
    std::string caption = kAppTitle;
};

// The status part of every study's result.
struct StudyOutcome {
    StudyStatus status = StudyStatus::Done;
    std::optional<Refusal> refusal;  // set exactly when status is Refused
    std::vector<StudyNote> notes;

    bool Refused() const { return status == StudyStatus::Refused; }
    bool Stopped() const { return status == StudyStatus::Stopped; }
    // Marks the result refused with the refusal's message.
    void Refuse(Refusal r) {
        status = StudyStatus::Refused;
        refusal = std::move(r);
    }
    // Adds a note on an item; a finished run with notes is partial.
    void Note(std::string item, std::string message) {
        notes.push_back({std::move(item), std::move(message)});
        if (status == StudyStatus::Done) status = StudyStatus::Partial;
    }
};

}  // namespace umbrant
