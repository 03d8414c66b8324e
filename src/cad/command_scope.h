// Scope guards of the commands: whatever a command opens or changes around its work (an undo
// group, the minimised window, a temporary selection set, a system variable) is closed or restored when the
// guard ends, on every path out of the command, errors included.
//
// Each guard has an explicit end (Close, Restore) for the normal path, where a host failure may
// still reach the caller; the destructor ends what is still open and, since it may run while an
// error unwinds, swallows a second host failure instead of ending the program.
#pragma once

#include <memory>
#include <string>

#include "cad/cad_host.h"
#include "cad/shell.h"

namespace umbrant {

// One undo group: everything added while it is open goes away with one undo.
class UndoGroup {
  public:
    explicit UndoGroup(CadDocument& doc);
    ~UndoGroup();
    void Close();

    UndoGroup(const UndoGroup&) = delete;
    UndoGroup& operator=(const UndoGroup&) = delete;

  private:
    CadDocument& doc_;
    bool open_ = true;
};

// The main window minimised while the user works in the CAD window.
class MinimizedWindow {
  public:
    explicit MinimizedWindow(Shell& shell);
    ~MinimizedWindow();
    void Restore();

    MinimizedWindow(const MinimizedWindow&) = delete;
    MinimizedWindow& operator=(const MinimizedWindow&) = delete;

  private:
    Shell& shell_;
    bool minimized_ = true;
};

// A selection set that is deleted from the drawing when the guard ends.
class TemporarySelectionSet {
  public:
    explicit TemporarySelectionSet(std::shared_ptr<CadSelectionSet> set);
    ~TemporarySelectionSet();
    CadSelectionSet& operator*() const { return *set_; }
    CadSelectionSet* operator->() const { return set_.get(); }
    void Delete();

    TemporarySelectionSet(const TemporarySelectionSet&) = delete;
    TemporarySelectionSet& operator=(const TemporarySelectionSet&) = delete;

  private:
    std::shared_ptr<CadSelectionSet> set_;
};

// A system variable saved when the guard starts and set back when it ends.
class SavedSystemVariable {
  public:
    SavedSystemVariable(CadDocument& doc, std::string name);
    ~SavedSystemVariable();
    void Restore();

    SavedSystemVariable(const SavedSystemVariable&) = delete;
    SavedSystemVariable& operator=(const SavedSystemVariable&) = delete;

  private:
    CadDocument& doc_;
    std::string name_;
    CadValue saved_;
    bool pending_ = true;
};

}  // namespace umbrant
