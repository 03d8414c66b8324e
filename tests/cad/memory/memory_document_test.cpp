// Tests of the document's block lookup by name: after additions, renames, deletions and their undo,
// and for names that differ only in the case of ASCII letters.
#include "cad/memory/memory_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cad/memory/memory_entities.h"
#include "cad/memory/memory_tables.h"

namespace umbrant {
namespace {

std::shared_ptr<MemoryBlock> Block(MemoryDocument& doc, const std::string& name) {
    auto block = doc.FindBlock(name);
    if (!block) throw CadError("test set-up: no block " + name);
    return block;
}

// Each case changes a drawing that holds the definitions "Tree" and "Bush", then looks names up:
// the name found ("" for none) is worked out from the rule that names are the same when they
// differ only in the case of ASCII letters.
TEST(MemoryDocumentTest, FindBlockAfterEachChangeOfTheBlockList) {
    struct Case {
        const char* what;
        std::function<void(MemoryDocument&)> change;
        std::vector<std::pair<std::string, std::string>> found;  // looked up, name found
    };
    const Case cases[] = {
        {"added",
         [](MemoryDocument&) {},
         {{"Tree", "Tree"}, {"TREE", "Tree"}, {"tReE", "Tree"}, {"Tre", ""}, {"Tree ", ""}}},
        {"model and paper space",
         [](MemoryDocument&) {},
         {{"*MODEL_SPACE", "*Model_Space"}, {"*paper_space", "*Paper_Space"}}},
        {"added again in capitals keeps the first spelling",
         [](MemoryDocument& d) {
             d.AddBlockDefinition({5, 5, 0}, "TREE");
         },
         {{"tree", "Tree"}}},
        {"renamed",
         [](MemoryDocument& d) { d.RenameBlockDefinition(Block(d, "Tree"), "Oak"); },
         {{"tree", ""}, {"OAK", "Oak"}, {"bush", "Bush"}}},
        {"renamed in case only",
         [](MemoryDocument& d) { d.RenameBlockDefinition(Block(d, "Tree"), "TREE"); },
         {{"tree", "TREE"}, {"Tree", "TREE"}}},
        {"renamed, then undone",
         [](MemoryDocument& d) {
             d.StartUndoMark();
             d.RenameBlockDefinition(Block(d, "Tree"), "Oak");
             d.EndUndoMark();
             d.Undo();
         },
         {{"oak", ""}, {"TREE", "Tree"}}},
        {"deleted",
         [](MemoryDocument& d) { d.RemoveBlockDefinition(Block(d, "Tree")); },
         {{"Tree", ""}, {"BUSH", "Bush"}}},
        {"deleted, then undone",
         [](MemoryDocument& d) {
             d.StartUndoMark();
             d.RemoveBlockDefinition(Block(d, "Tree"));
             d.EndUndoMark();
             d.Undo();
         },
         {{"tree", "Tree"}, {"bush", "Bush"}}},
        {"deleted and made anew in capitals",
         [](MemoryDocument& d) {
             d.RemoveBlockDefinition(Block(d, "Tree"));
             d.AddBlockDefinition({0, 0, 0}, "TREE");
         },
         {{"tree", "TREE"}}},
        {"added, then undone",
         [](MemoryDocument& d) {
             d.StartUndoMark();
             d.AddBlockDefinition({0, 0, 0}, "Pine");
             d.EndUndoMark();
             d.Undo();
         },
         {{"PINE", ""}, {"tree", "Tree"}}},
        // Only ASCII letters fold: "Ä" (C3 84) and "ä" (C3 A4) are different names.
        {"letters beyond ASCII",
         [](MemoryDocument& d) {
             d.AddBlockDefinition({0, 0, 0}, "\xC3\x84pfel");
         },
         {{"\xC3\x84PFEL", "\xC3\x84pfel"}, {"\xC3\xA4pfel", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = MemoryDocument::Create();
        doc->AddBlockDefinition({0, 0, 0}, "Tree");
        doc->AddBlockDefinition({0, 0, 0}, "Bush");
        c.change(*doc);
        for (const auto& [name, expected] : c.found) {
            auto block = doc->FindBlock(name);
            EXPECT_EQ(block ? block->Name() : "", expected) << name;
        }
    }
}

TEST(MemoryDocumentTest, RenamedBlockTakesItsReferencesAlongAndUndoTakesThemBack) {
    auto doc = MemoryDocument::Create();
    auto tree = doc->GetBlocks()->AddBlock({0, 0, 0}, "Tree");
    tree->AddLine({0, 0, 0}, {1, 0, 0});
    auto reference = doc->GetModelSpace()->InsertBlock({0, 0, 0}, "TREE", 1, 1, 1, 0);
    doc->StartUndoMark();
    doc->RenameBlockDefinition(Block(*doc, "Tree"), "Oak");
    doc->EndUndoMark();
    EXPECT_EQ(reference->GetName(), "Oak");
    EXPECT_EQ(doc->GetBlocks()->Item("oak"), tree);
    EXPECT_THROW(doc->GetBlocks()->Item("Tree"), CadError);
    doc->Undo();
    EXPECT_EQ(reference->GetName(), "Tree");
    EXPECT_EQ(doc->GetBlocks()->Item("tree"), tree);
    EXPECT_EQ(doc->FindBlock("Oak"), nullptr);
}

TEST(MemoryDocumentTest, RenameRefusesATakenNameLayoutsAndInvalidNames) {
    auto doc = MemoryDocument::Create();
    auto tree = doc->AddBlockDefinition({0, 0, 0}, "Tree");
    doc->AddBlockDefinition({0, 0, 0}, "Bush");
    EXPECT_THROW(doc->RenameBlockDefinition(tree, "BUSH"), CadError);
    EXPECT_THROW(doc->RenameBlockDefinition(tree, "a/b"), CadError);
    EXPECT_THROW(doc->RenameBlockDefinition(doc->ModelSpace(), "Model"), CadError);
    doc->RemoveBlockDefinition(tree);
    EXPECT_THROW(doc->RenameBlockDefinition(tree, "Oak"), CadError);
    EXPECT_EQ(Block(*doc, "bush")->Name(), "Bush");
    EXPECT_EQ(doc->Blocks().size(), 3u);  // model space, paper space, Bush
}

// A file whose definitions "Door" and "DOOR" are one block to the CAD system: the second adds its
// circle to the first, and the insertion spelt "door" shows that block under its first spelling.
TEST(MemoryDocumentTest, LoadedNamesThatDifferInCaseAreOneBlock) {
    const auto path = std::filesystem::temp_directory_path() / "umbrant_memory_document_test_case.dxf";
    std::ofstream(path, std::ios::binary)
        << "0\nSECTION\n2\nBLOCKS\n"
           "0\nBLOCK\n2\nDoor\n10\n0\n20\n0\n30\n0\n"
           "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n900\n21\n0\n31\n0\n0\nENDBLK\n"
           "0\nBLOCK\n2\nDOOR\n10\n0\n20\n0\n30\n0\n"
           "0\nCIRCLE\n8\n0\n10\n0\n20\n0\n30\n0\n40\n900\n0\nENDBLK\n"
           "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
           "0\nINSERT\n8\n0\n2\ndoor\n10\n0\n20\n0\n30\n0\n"
           "0\nENDSEC\n0\nEOF\n";
    auto doc = MemoryDocument::Create();
    doc->LoadDxf(path.string());
    std::filesystem::remove(path);
    ASSERT_EQ(doc->Blocks().size(), 3u);
    auto door = Block(*doc, "door");
    EXPECT_EQ(door->Name(), "Door");
    EXPECT_EQ(door->Count(), 2);
    ASSERT_EQ(doc->ModelSpace()->Count(), 1);
    EXPECT_EQ(doc->ModelSpace()->Item(0)->Kind(), CadEntityKind::kBlockReference);
    EXPECT_EQ(CadAs<CadBlockReference>(doc->ModelSpace()->Item(0))->GetName(), "Door");
}

}  // namespace
}  // namespace umbrant
