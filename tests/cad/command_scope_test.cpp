// Commands leave nothing half-set when the host fails or the user presses Esc in the middle: the
// window comes back, the undo group is closed, temporary selection sets are gone, the run flag is
// down and the progress bar empty.
#include "cad/command_scope.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "boundary/boundary_command.h"
#include "cad/acquisition.h"
#include "cad/drawing.h"
#include "cad/memory/memory_host.h"
#include "hourly/hourly_command.h"

namespace umbrant {
namespace {

BuildingModel Box() {
    BuildingModel m;
    const double xs[] = {0, 10000, 10000, 0};
    const double ys[] = {0, 0, 10000, 10000};
    for (int i = 0; i < 4; ++i) {
        TLineEnt e;
        e.st = MakeAcadPoint(xs[i], ys[i], 10000);
        e.ed = MakeAcadPoint(xs[(i + 1) % 4], ys[(i + 1) % 4], 10000);
        m.push_back(e);
    }
    return m;
}

// A selection during which the host fails.
ScriptedInput FailingSelection() {
    return ScriptedInput::SelectWhere([](const CadEntity&) -> bool { throw CadError("selection failed"); });
}

struct Interrupted {
    const char* name;
    // Runs the command; it must end with a CadError.
    std::function<void(MemoryConnection&, RecordingShell&)> run;
};

TEST(CommandScope, NothingLeftHalfSetAfterAnError) {
    const Interrupted cases[] = {
        // The host fails while the user selects.
        {"acquisition",
         [](MemoryConnection& cad, RecordingShell& shell) {
             cad.Document().PushInput(FailingSelection());
             BuildingModel model;
             AcquireBuilding(cad, shell, model);
         }},
        {"boundary",
         [](MemoryConnection& cad, RecordingShell& shell) {
             cad.Document().PushInput(FailingSelection());
             DrawBoundaryLines(cad, shell);
         }},
        // A layer name the drawing cannot hold fails after the undo group and the run flag were set.
        {"hourly on a bad layer",
         [](MemoryConnection& cad, RecordingShell& shell) {
             HourlySettings s;
             s.layer = "bad<name";
             DrawShadowLine(s, cad, shell, Box(), false);
         }},
        {"insertion whose filling fails",
         [](MemoryConnection& cad, RecordingShell& shell) {
             MemoryDocument& doc = cad.Document();
             InsertBlockInteractively(*cad.Application(), doc, shell, "UMBRANT_",
                                      [](CadBlock&) { throw CadError("cannot fill"); });
         }},
    };
    for (const Interrupted& c : cases) {
        MemoryConnection cad;
        cad.Document().GetModelSpace()->AddLine({0, 0, 0}, {1000, 0, 0});
        RecordingShell shell;
        EXPECT_THROW(c.run(cad, shell), CadError) << c.name;
        MemoryDocument& doc = cad.Document();
        EXPECT_EQ(doc.OpenUndoGroups(), 0) << c.name;
        EXPECT_TRUE(doc.SelectionSets().empty()) << c.name;
        EXPECT_FALSE(shell.Run().Running()) << c.name;
        int minimized = 0;
        for (const std::string& e : shell.events) minimized += e == "minimize" ? 1 : e == "restore" ? -1 : 0;
        EXPECT_EQ(minimized, 0) << c.name << ": the window stays minimised";
        EXPECT_EQ(doc.GetModelSpace()->Count(), 1) << c.name << ": only the drawing's own line";
    }
}

TEST(CommandScope, SystemVariableComesBack) {
    MemoryConnection cad;
    MemoryDocument& doc = cad.Document();
    const CadValue before = doc.GetSystemVariable("SNAPMODE");
    try {
        SavedSystemVariable saved(doc, "SNAPMODE");
        doc.SetSystemVariable("SNAPMODE", std::get<int>(before) == 0 ? 1 : 0);
        throw CadError("interrupted");
    } catch (const CadError&) {
    }
    EXPECT_EQ(doc.GetSystemVariable("SNAPMODE"), before);
}

TEST(CommandScope, ExplicitEndsHappenOnce) {
    MemoryConnection cad;
    RecordingShell shell;
    MemoryDocument& doc = cad.Document();
    {
        UndoGroup undo(doc);
        MinimizedWindow minimized(shell);
        EXPECT_EQ(doc.OpenUndoGroups(), 1);
        minimized.Restore();
        undo.Close();
        EXPECT_EQ(doc.OpenUndoGroups(), 0);
    }
    EXPECT_EQ(doc.OpenUndoGroups(), 0);
    EXPECT_EQ(shell.events, (std::vector<std::string>{"minimize", "restore"}));
}

}  // namespace
}  // namespace umbrant
