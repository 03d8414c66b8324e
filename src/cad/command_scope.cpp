// Scope guards of the commands.
#include "cad/command_scope.h"

namespace umbrant {

// If StartUndoMark throws, the constructor fails and the destructor does not run, so no end mark
// is sent for a group that was not started.
UndoGroup::UndoGroup(CadDocument& doc) : doc_(doc) {
    doc_.StartUndoMark();
}

void UndoGroup::Close() {
    if (!open_) return;
    // Cleared before the host call, so the destructor does not send the end mark again when
    // EndUndoMark throws out of an explicit Close.
    open_ = false;
    doc_.EndUndoMark();
}

UndoGroup::~UndoGroup() {
    try {
        Close();
    } catch (const CadError&) {
        // Already leaving on an error; the host reports its own failure there.
    }
}

MinimizedWindow::MinimizedWindow(Shell& shell) : shell_(shell) {
    shell_.MinimizeMainWindow();
}

void MinimizedWindow::Restore() {
    if (!minimized_) return;
    minimized_ = false;
    shell_.RestoreMainWindow();
}

MinimizedWindow::~MinimizedWindow() {
    Restore();
}

TemporarySelectionSet::TemporarySelectionSet(std::shared_ptr<CadSelectionSet> set) : set_(std::move(set)) {}

void TemporarySelectionSet::Delete() {
    if (!set_) return;
    // Moving the pointer out empties set_ first, so a failed Delete is not repeated; from here on
    // the operators must not be used.
    std::shared_ptr<CadSelectionSet> set = std::move(set_);
    set->Delete();
}

TemporarySelectionSet::~TemporarySelectionSet() {
    try {
        Delete();
    } catch (const CadError&) {
        // See UndoGroup.
    }
}

SavedSystemVariable::SavedSystemVariable(CadDocument& doc, std::string name)
    : doc_(doc), name_(std::move(name)), saved_(doc_.GetSystemVariable(name_)) {}

void SavedSystemVariable::Restore() {
    if (!pending_) return;
    pending_ = false;
    doc_.SetSystemVariable(name_, saved_);
}

SavedSystemVariable::~SavedSystemVariable() {
    try {
        Restore();
    } catch (const CadError&) {
        // See UndoGroup.
    }
}

}  // namespace umbrant
