// Layers, linetypes, numbered blocks and the interactive block insertion.
#include "cad/drawing.h"

#include "cad/command_scope.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "dxf/text_encoding.h"

namespace umbrant {

namespace {
// The whole text as a decimal integer, else 0.
long long NumberOrZero(const std::string& s) {
    // from_chars takes no leading blank or plus sign. "12" gives 12; "12A" stops at the A, and an
    // empty text or a number beyond long long sets an error, so these give 0.
    long long v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return 0;
    return v;
}

constexpr const char* kTempSelectionSet = "ssTemp";

// The last entity of the drawing, selected into "ssTemp", which is deleted again afterwards.
std::shared_ptr<CadEntity> LastEntity(CadDocument& doc) {
    // This takes over the shared "ssTemp" set: a set of that name that a caller still holds is
    // cleared here and then deleted.
    std::shared_ptr<CadSelectionSet> set = GetEmptySelectionSet(doc);
    std::shared_ptr<CadEntity> last;
    try {
        set->Select(kSelectLast, CadPoint{}, CadPoint{});
        if (set->Count() > 0) last = set->Item(0);
    } catch (...) {
        set->Delete();
        throw;
    }
    set->Delete();
    return last;
}
}  // namespace

std::shared_ptr<CadBlock> AddNumberedBlock(CadDocument& doc, const std::string& prefix) {
    const std::string p = UpperAscii(prefix);
    long long n = 0;
    std::shared_ptr<CadBlocks> blocks = doc.GetBlocks();
    for (int i = 0; i < blocks->Count(); ++i) {
        const std::string name = UpperAscii(blocks->Item(i)->GetName());
        if (name.rfind(p, 0) != 0) continue;
        // With UMBRANT_2, umbrant_7 and UMBRANT_X present, the numbers are 2, 7 and 0, so the new
        // block is UMBRANT_8; with no match n stays 0 and the first name ends in 1.
        n = std::max(n, NumberOrZero(name.substr(p.size())));
    }
    return blocks->AddBlock(CadPoint{0, 0, 0}, prefix + std::to_string(n + 1));
}

bool EnsureLinetype(CadDocument& doc, const std::string& name, const std::string& file) {
    std::shared_ptr<CadLinetypes> types = doc.GetLinetypes();
    const std::string wanted = UpperAscii(name);
    for (int i = 0; i < types->Count(); ++i)
        if (UpperAscii(types->Item(i)->GetName()) == wanted) return true;
    types->LoadLinetype(name, file);
    return types->Count() > 0;
}

bool EnsureLayer(CadDocument& doc, const std::string& name) {
    doc.GetLayers()->AddLayer(name);
    return true;
}

void DeleteBlockDefinition(CadDocument& doc, const std::string& name) {
    try {
        std::shared_ptr<CadBlocks> blocks = doc.GetBlocks();
        const std::string wanted = UpperAscii(name);
        for (int i = 0; i < blocks->Count(); ++i) {
            std::shared_ptr<CadBlock> b = blocks->Item(i);
            if (UpperAscii(b->GetName()) == wanted) {
                // Deleting changes the collection being indexed, so the loop must not go on after
                // it.
                b->Delete();
                return;
            }
        }
    } catch (const CadError&) {
        // The definition stays; nothing else depends on its removal.
    }
}

std::shared_ptr<CadSelectionSet> GetNamedSelectionSet(CadDocument& doc, const std::string& name) {
    std::shared_ptr<CadSelectionSets> sets = doc.GetSelectionSets();
    for (int i = 0; i < sets->Count(); ++i) {
        std::shared_ptr<CadSelectionSet> s = sets->Item(i);
        if (s->GetName() == name) {
            s->Clear();
            return s;
        }
    }
    return sets->AddSelectionSet(name);
}

std::shared_ptr<CadSelectionSet> GetEmptySelectionSet(CadDocument& doc) {
    return GetNamedSelectionSet(doc, kTempSelectionSet);
}

std::int64_t LastEntityId(CadDocument& doc) {
    std::shared_ptr<CadEntity> last = LastEntity(doc);
    return last ? last->GetObjectId() : 0;
}

std::optional<CadPoint> ExplodeLastInsert(CadDocument& doc, const std::string& blockName) {
    try {
        std::shared_ptr<CadEntity> last = LastEntity(doc);
        if (!last || last->GetObjectName() != "AcDbBlockReference") return std::nullopt;
        std::shared_ptr<CadBlockReference> ref = CadAs<CadBlockReference>(last);
        if (!ref || ref->GetName() != blockName) return std::nullopt;
        // Read first, because the reference no longer exists after Delete.
        const CadPoint insertionPoint = ref->GetInsertionPoint();
        ref->Explode();
        ref->Delete();
        return insertionPoint;
    } catch (const CadError&) {
        return std::nullopt;
    }
}

std::string InsertCommandText(const std::string& blockName, const std::string& rotationText) {
    // Each \r is an Enter. S with 1.0 and R with the angle are options answered at the insertion
    // point prompt, so the text ends with that prompt still open and the command waiting for the
    // point.
    return "-INSERT\r" + blockName + "\rS\r1.0\rR\r" + rotationText + "\r";
}

void PlaceBlockInteractively(CadApplication& app, CadDocument& doc, Shell& shell,
                             const std::string& blockName, bool explode, InsertResult& result,
                             const std::string& rotationText) {
    // How often the CAD system is asked whether the user has finished placing the block.
    constexpr int kPollMilliseconds = 100;
    result.blockName = blockName;
    // Taken before the command runs: a cancelled insertion adds no entity, so an unchanged id
    // afterwards means nothing was placed.
    const std::int64_t before = LastEntityId(doc);
    MinimizedWindow minimized(shell);
    doc.SendCommand(InsertCommandText(blockName, rotationText));
    // SendCommand can return while the command still waits for the point, so the state is polled
    // until the command has ended. The built-in host plays its scripted user input inside
    // GetState.
    shell.Sleep(kPollMilliseconds);
    while (!app.GetState().IsQuiescent()) shell.Sleep(kPollMilliseconds);
    // Brings the window back before the result is read; if the polling throws, the destructor does
    // it.
    minimized.Restore();
    if (LastEntityId(doc) == before) return;
    if (!explode) {
        std::shared_ptr<CadBlockReference> ref = CadAs<CadBlockReference>(LastEntity(doc));
        if (ref && ref->GetName() == blockName) {
            result.placed = true;
            result.insertionPoint = ref->GetInsertionPoint();
        }
        return;
    }
    // placed stays false when the last entity is something else or a host call fails, and the
    // definition is then kept because a reference may still need it.
    if (const std::optional<CadPoint> at = ExplodeLastInsert(doc, blockName)) {
        result.insertionPoint = *at;
        result.placed = true;
        DeleteBlockDefinition(doc, blockName);
    }
}

InsertResult InsertBlockInteractively(CadApplication& app, CadDocument& doc, Shell& shell,
                                      const std::string& prefix, const std::function<void(CadBlock&)>& fill) {
    InsertResult result;
    UndoGroup undo(doc);
    std::shared_ptr<CadBlock> block = AddNumberedBlock(doc, prefix);
    if (fill) fill(*block);
    PlaceBlockInteractively(app, doc, shell, block->GetName(), true, result);
    // The group stays open through the placement, so that one undo takes back the block, the
    // insertion, the explode and the deletion together. An exception from fill or the placement
    // closes it through the guard.
    undo.Close();
    doc.Regen(0);
    return result;
}

}  // namespace umbrant
