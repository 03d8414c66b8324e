// The drawing helpers on the built-in host: numbered blocks, linetypes, layers and the
// interactive insertion.
#include "cad/drawing.h"

#include <gtest/gtest.h>

#include "cad/memory/memory_host.h"

namespace umbrant {
namespace {

// The next number is one more than the highest number found behind the prefix, not the first free
// one: with 1 and 7 present the answer is 8. The lower-case umbrant_7 counts, UMBRANT_X has no
// number and is passed over, and TENKU_4 and OTHER_9 belong to other prefixes.
TEST(AddNumberedBlock, NextNumberAfterThePrefix) {
    struct Case {
        std::vector<std::string> existing;
        std::string expected;
    };
    const Case cases[] = {
        {{"UMBRANT_1", "umbrant_7", "UMBRANT_X"}, "UMBRANT_8"},
        {{}, "UMBRANT_1"},
        {{"TENKU_4", "OTHER_9"}, "UMBRANT_1"},
    };
    for (const auto& c : cases) {
        // A fresh document per case, so that blocks added by one case do not raise the number
        // expected by the next.
        auto doc = MemoryDocument::Create();
        for (const auto& name : c.existing) doc->GetBlocks()->AddBlock(CadPoint{}, name);
        EXPECT_EQ(AddNumberedBlock(*doc, kUmbrantBlockPrefix)->GetName(), c.expected);
    }
}

// The second call spells the name in lower case. The unchanged count shows that the lookup ignores
// letter case.
TEST(EnsureLinetype, LoadsOnceInAnyLetterCase) {
    auto doc = MemoryDocument::Create();
    const int before = doc->GetLinetypes()->Count();
    EXPECT_TRUE(EnsureLinetype(*doc, "HIDDEN2", "iso.lin"));
    EXPECT_EQ(doc->GetLinetypes()->Count(), before + 1);
    EXPECT_TRUE(EnsureLinetype(*doc, "hidden2", "iso.lin"));  // present: no second load
    EXPECT_EQ(doc->GetLinetypes()->Count(), before + 1);
    // A type that the file does not define raises an error instead of returning false.
    EXPECT_THROW(EnsureLinetype(*doc, "NO_SUCH_TYPE", "iso.lin"), CadError);
}

TEST(EnsureLayer, KeepsAnExistingLayer) {
    auto doc = MemoryDocument::Create();
    auto layer = doc->GetLayers()->AddLayer("日影");
    // A colour set by the user must survive, so the helper may add a missing layer but not reset
    // one that is there.
    layer->SetColor(3);
    EXPECT_TRUE(EnsureLayer(*doc, "日影"));
    EXPECT_EQ(doc->GetLayers()->Item("日影")->GetColor(), 3);
    EXPECT_TRUE(EnsureLayer(*doc, "NEW"));
    EXPECT_NO_THROW(doc->GetLayers()->Item("NEW"));
}

TEST(LastEntityId, EmptyDrawingAndAfterAdding) {
    auto doc = MemoryDocument::Create();
    EXPECT_EQ(LastEntityId(*doc), 0);
    doc->GetModelSpace()->AddLine({0, 0, 0}, {1, 0, 0});
    // The circle is added after the line, so its id is the one expected.
    auto second = doc->GetModelSpace()->AddCircle({0, 0, 0}, 5);
    EXPECT_EQ(LastEntityId(*doc), second->GetObjectId());
    // The temporary selection set is gone again.
    for (int i = 0; i < doc->GetSelectionSets()->Count(); ++i)
        EXPECT_NE(doc->GetSelectionSets()->Item(i)->GetName(), "ssTemp");
}

TEST(InsertBlockInteractively, PlacedExplodedAndDefinitionRemoved) {
    MemoryConnection cad;
    MemoryDocument& doc = cad.Document();
    RecordingShell shell;
    // The click has to be queued before the call, because the placement takes its point from the
    // script.
    doc.PushInput(ScriptedInput::Point({1000, 2000, 0}));
    const InsertResult r =
        InsertBlockInteractively(cad.App(), doc, shell, kUmbrantBlockPrefix, [](CadBlock& b) {
            // Drawn relative to the block's origin: with the click at (1000, 2000) the end (10, 0)
            // lands at (1010, 2000).
            b.AddLine({0, 0, 0}, {10, 0, 0});
            b.AddCircle({5, 5, 0}, 1);
        });
    EXPECT_TRUE(r.placed);
    EXPECT_EQ(r.blockName, "UMBRANT_1");
    EXPECT_EQ(r.insertionPoint, (CadPoint{1000, 2000, 0}));
    // Two plain entities in model space where the user clicked, no reference, no definition.
    auto ms = doc.GetModelSpace();
    ASSERT_EQ(ms->Count(), 2);
    auto line = CadAs<CadLine>(ms->Item(0));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->GetStartPoint(), (CadPoint{1000, 2000, 0}));
    EXPECT_EQ(line->GetEndPoint(), (CadPoint{1010, 2000, 0}));
    // Looking up a missing name throws, which here proves that the definition was deleted.
    EXPECT_THROW(doc.GetBlocks()->Item("UMBRANT_1"), CadError);
    // The window was minimised for the placement and restored.
    EXPECT_EQ(shell.events.front(), "minimize");
    EXPECT_EQ(std::count(shell.events.begin(), shell.events.end(), "restore"), 1);
    // One undo removes everything.
    EXPECT_TRUE(doc.Undo());
    EXPECT_EQ(doc.GetModelSpace()->Count(), 0);
}

TEST(InsertBlockInteractively, CancelledPlacementLeavesTheDefinition) {
    MemoryConnection cad;
    MemoryDocument& doc = cad.Document();
    RecordingShell shell;
    // No scripted point: the placement is cancelled as with Esc.
    const InsertResult r =
        InsertBlockInteractively(cad.App(), doc, shell, kUmbrantBlockPrefix, [](CadBlock& b) {
            b.AddLine({0, 0, 0}, {10, 0, 0});
        });
    EXPECT_FALSE(r.placed);
    EXPECT_EQ(doc.GetModelSpace()->Count(), 0);
    // The definition stays behind, so its number is used up and the next numbered block gets a
    // higher one.
    EXPECT_NO_THROW(doc.GetBlocks()->Item(r.blockName));
}

}  // namespace
}  // namespace umbrant
