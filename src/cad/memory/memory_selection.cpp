// Selection in the built-in drawing: entity filters, window and crossing tests, and the selection
// sets of a drawing.
#include "cad/memory/memory_selection.h"

#include <algorithm>

#include "cad/memory/memory_document.h"
#include "cad/memory/memory_entities.h"
#include "cad/memory/memory_geometry.h"
#include "cad/memory/memory_tables.h"
#include "dxf/text_encoding.h"

namespace umbrant {

// Fills named selection sets with entities of a drawing, by window, crossing, last entity, all
// entities or scripted input. Select runs each candidate through PassesFilter first and works out
// its plan paths only if it passes and the mode needs them; InsideBox or TouchesBox then decides,
// and Add stores it once. Results accumulate over calls until Clear or Delete. A set refers weakly
// to its drawing, so selecting fails once the drawing is closed, while reading stored items still
// works. Filter conditions are joined by AND, the comma-separated names within one by OR.
bool PassesFilter(const CadEntity& entity, const CadSelectionFilter& filter) {
    for (const auto& item : filter) {
        std::string wanted;
        if (item.groupCode == 0) {
            wanted = DxfEntityName(entity.Kind());
        } else if (item.groupCode == 8) {
            // Folded to upper case because each part of the value is folded too, so layer "Walls"
            // passes the value "doors, WALLS".
            wanted = UpperAscii(entity.GetLayer());
        } else {
            throw CadError("selection filters of group code " + std::to_string(item.groupCode) +
                           " are not supported");
        }
        bool any = false;
        std::size_t pos = 0;
        // The <= lets an empty value give one empty part; after the last part pos is size + 1,
        // which ends the loop.
        while (pos <= item.value.size()) {
            std::size_t comma = item.value.find(',', pos);
            if (comma == std::string::npos) comma = item.value.size();
            std::string part = item.value.substr(pos, comma - pos);
            // A part of blanks only is emptied here, and the next line then computes npos + 1 = 0,
            // which is harmless on an empty string.
            part.erase(0, part.find_first_not_of(' '));
            part.erase(part.find_last_not_of(' ') + 1);
            // The asterisk counts only as a whole part; "WALL*" is compared literally.
            if (part == "*" || UpperAscii(part) == wanted) any = true;
            pos = comma + 1;
        }
        if (!any) return false;
    }
    return true;
}

// Testing the points is enough for straight segments, since a box is convex. Points on the edge
// count as inside, and an entity without points is never taken.
bool InsideBox(const std::vector<std::vector<CadPoint>>& paths, double x0, double y0, double x1, double y1) {
    bool anyPoint = false;
    for (const auto& path : paths) {
        for (const CadPoint& p : path) {
            if (p.x < x0 || p.x > x1 || p.y < y0 || p.y > y1) return false;
            anyPoint = true;
        }
    }
    return anyPoint;
}

// The edges are needed as well as the points: with a box from 0 to 10, a segment from (-5, 5) to
// (15, 5) has both ends outside but meets two sides. A box lying wholly within a closed outline
// touches nothing and gives false.
bool TouchesBox(const std::vector<std::vector<CadPoint>>& paths, double x0, double y0, double x1, double y1) {
    const CadPoint corners[5] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}, {x0, y0, 0}};
    for (const auto& path : paths) {
        for (std::size_t i = 0; i < path.size(); ++i) {
            const CadPoint& p = path[i];
            if (p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1) return true;
            // The first point has no segment leading to it. No closing segment is added either, so
            // a closed path has to repeat its first point.
            if (i == 0) continue;
            for (int k = 0; k < 4; ++k) {
                if (SegmentsMeet(path[i - 1], p, corners[k], corners[k + 1])) return true;
            }
        }
    }
    return false;
}

void MemorySelectionSet::CheckLive() const {
    if (deleted) throw CadError("the selection set " + name + " has been deleted");
}

int MemorySelectionSet::Count() const {
    CheckLive();
    return static_cast<int>(items.size());
}

std::shared_ptr<CadEntity> MemorySelectionSet::Item(int index) const {
    CheckLive();
    if (index < 0 || index >= static_cast<int>(items.size())) throw CadError("selection index out of range");
    return items[index];
}

void MemorySelectionSet::Clear() {
    CheckLive();
    // Both containers must be emptied together: an address left in members would make Add skip
    // that entity.
    items.clear();
    members.clear();
}

void MemorySelectionSet::Add(const std::shared_ptr<CadEntity>& entity) {
    // The raw pointers in members stay valid because items owns the same entities. Selection order
    // is kept, and a repeat is ignored.
    if (members.insert(entity.get()).second) items.push_back(entity);
}

void MemorySelectionSet::Select(int mode, const CadPoint& corner1, const CadPoint& corner2,
                                const CadSelectionFilter& filter) {
    CheckLive();
    auto document = doc.lock();
    if (!document) throw CadError("the drawing of the selection set is closed");
    // The corners are ignored in this mode, and a drawing with no last entity adds nothing.
    if (mode == kSelectLast) {
        auto last = document->LastEntity();
        if (last && PassesFilter(*last, filter)) Add(last);
        return;
    }
    if (mode != kSelectWindow && mode != kSelectCrossing && mode != kSelectAll) {
        throw CadError("selection mode " + std::to_string(mode) + " is not supported");
    }
    // Corners may come in any order; which one is on the left does not switch between window and
    // crossing.
    double x0 = std::min(corner1.x, corner2.x), x1 = std::max(corner1.x, corner2.x);
    double y0 = std::min(corner1.y, corner2.y), y1 = std::max(corner1.y, corner2.y);
    for (const auto& entity : document->ModelSpace()->entities) {
        if (!PassesFilter(*entity, filter)) continue;
        bool take = mode == kSelectAll;
        if (!take) {
            auto paths = Core(*entity).PlanPaths();
            take =
                mode == kSelectWindow ? InsideBox(paths, x0, y0, x1, y1) : TouchesBox(paths, x0, y0, x1, y1);
        }
        if (take) Add(entity);
    }
}

void MemorySelectionSet::SelectOnScreen(const CadSelectionFilter& filter) {
    CheckLive();
    auto document = doc.lock();
    if (!document) throw CadError("the drawing of the selection set is closed");
    ScriptedInput input = document->NextInput();
    // Ending the prompt without a selection is no error and leaves the set as it was.
    if (input.kind == ScriptedInput::Kind::kEnter || input.kind == ScriptedInput::Kind::kCancel) return;
    if (input.kind != ScriptedInput::Kind::kSelection) {
        throw CadError("scripted input: a selection was expected");
    }
    for (const auto& entity : document->ScriptedSelection(input, filter)) Add(entity);
}

void MemorySelectionSet::Delete() {
    // Deleting twice throws, but a set whose drawing is already closed can still be deleted.
    CheckLive();
    auto document = doc.lock();
    if (document) {
        auto& sets = document->SelectionSets();
        sets.erase(std::remove_if(sets.begin(), sets.end(), [&](const auto& s) { return s.get() == this; }),
                   sets.end());
    }
    deleted = true;
    items.clear();
    members.clear();
}

// ---- collection ----

int MemSelectionSets::Count() const {
    return static_cast<int>(doc_->SelectionSets().size());
}

std::shared_ptr<CadSelectionSet> MemSelectionSets::Item(int index) const {
    if (index < 0 || index >= Count()) throw CadError("selection set index out of range");
    return doc_->SelectionSets()[index];
}

// Found by a scan that ignores ASCII case; an unknown name throws rather than giving null.
std::shared_ptr<CadSelectionSet> MemSelectionSets::Item(const std::string& name) const {
    for (const auto& set : doc_->SelectionSets()) {
        if (SameName(set->name, name)) return set;
    }
    throw CadError("no selection set named " + name);
}

std::shared_ptr<CadSelectionSet> MemSelectionSets::AddSelectionSet(const std::string& name) {
    return doc_->AddSelectionSetRecord(name);
}

}  // namespace umbrant
