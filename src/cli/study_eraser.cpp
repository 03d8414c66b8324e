// Taking an earlier run of a study out of a drawing's file.
#include "cli/study_eraser.h"

#include <algorithm>
#include <set>

#include "dxf/text_encoding.h"

namespace umbrant::cli {

namespace {

// One object of the file: a 0 group and the groups up to the next one.
struct Span {
    // Indexes into the group list. end is one past the object's last group, so an object of three
    // groups starting at 4 has begin 4 and end 7.
    std::size_t begin = 0, end = 0;
};

// The spans cover the list in order with no gap or overlap, so copying all of them gives the same
// groups back. Groups before the first 0 group share a leading span of their own: the codes 999,
// 0, 2, 0 give [0,1), [1,3) and [3,4).
std::vector<Span> Objects(const std::vector<DxfGroup>& groups) {
    std::vector<Span> spans;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (groups[i].code == 0 || spans.empty())
            spans.push_back({i, i + 1});
        else
            spans.back().end = i + 1;
    }
    return spans;
}

// Strips padding and a carriage return left by CRLF line ends, for comparison only: the groups
// themselves keep their text. Text of nothing but blanks gives "".
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The value of the object's first group of that code, "" when it has none.
std::string Value(const std::vector<DxfGroup>& groups, const Span& s, int code) {
    // Starts after the object's first group, which holds its type.
    for (std::size_t i = s.begin + 1; i < s.end; ++i)
        if (groups[i].code == code) return Trimmed(groups[i].value);
    return {};
}

// A leading span without a 0 group has the type "", which matches no branch in Kept, so it stays
// in the file.
std::string Type(const std::vector<DxfGroup>& groups, const Span& s) {
    return groups[s.begin].code == 0 ? Trimmed(groups[s.begin].value) : std::string();
}

// Works in two passes: the constructor finds the names of the study's blocks, then Kept copies
// what stays. One pass would not do, because a block's record in TABLES comes before the
// definition whose contents decide whether it goes. It refers to the caller's groups, which must
// stay unchanged while it is in use.
class Eraser {
  public:
    Eraser(const std::vector<DxfGroup>& groups, const StudyOutput& study)
        : groups_(groups), objects_(Objects(groups)), prefix_(UpperAscii(study.blockPrefix)) {
        for (const std::string& layer : study.layers) layers_.insert(UpperAscii(layer));
        // Needs layers_ filled, since it asks OnStudyLayer about the contents of each block.
        FindStudyBlocks();
    }

    // Walks the objects once, tracking the section and table they lie in, and adds to the counts
    // it is given rather than resetting them.
    std::vector<DxfGroup> Kept(ErasedCounts& counts) {
        std::vector<DxfGroup> kept;
        std::string section, table;
        bool dropFollowers = false;  // the vertices or attributes of an entity taken out go with it
        bool inDroppedBlock = false;
        for (const Span& s : objects_) {
            const std::string type = Type(groups_, s);
            bool drop = false;
            if (type == "SECTION") {
                section = Value(groups_, s, 2);
            } else if (type == "TABLE") {
                table = Value(groups_, s, 2);
            } else if (type == "ENDTAB") {
                table.clear();
            } else if (type == "ENDSEC") {
                section.clear();
            } else if (section == "TABLES" && table == "BLOCK_RECORD" && type == "BLOCK_RECORD") {
                drop = blocks_.count(UpperAscii(Value(groups_, s, 2))) > 0;
            } else if (section == "BLOCKS" && type == "BLOCK") {
                // Holds until the matching ENDBLK, so everything inside the definition goes with
                // it, whatever its layer.
                inDroppedBlock = blocks_.count(UpperAscii(Value(groups_, s, 2))) > 0;
                counts.blocks += inDroppedBlock ? 1 : 0;
                drop = inDroppedBlock;
            } else if (section == "BLOCKS" && type == "ENDBLK") {
                // Read before it is cleared, or the ENDBLK of a dropped block would be left behind
                // without its BLOCK.
                drop = inDroppedBlock;
                inDroppedBlock = false;
            } else if (section == "BLOCKS" && inDroppedBlock) {
                drop = true;
            } else if (section == "ENTITIES" || section == "BLOCKS") {
                const bool follower = type == "VERTEX" || type == "ATTRIB" || type == "SEQEND";
                if (follower) {
                    // Followers share the fate of their owner and their own layer is not looked
                    // at. SEQEND closes the run, after its own fate is settled.
                    drop = dropFollowers;
                    if (type == "SEQEND") dropFollowers = false;
                } else {
                    // Group 67 with the value 1 marks paper space, so layer alone does not remove
                    // such an entity. A reference to a dropped block goes from any layer and also
                    // from the definitions of blocks that stay, as it would otherwise name a
                    // missing block.
                    drop = (section == "ENTITIES" && OnStudyLayer(s) && Value(groups_, s, 67) != "1") ||
                           (type == "INSERT" && blocks_.count(UpperAscii(Value(groups_, s, 2))) > 0);
                    // Set anew for each entity that is not a follower. An INSERT has attributes
                    // after it only when its group 66 is 1.
                    dropFollowers =
                        drop && (type == "POLYLINE" || (type == "INSERT" && Value(groups_, s, 66) == "1"));
                    counts.entities += drop && section == "ENTITIES" ? 1 : 0;
                }
            }
            if (!drop) kept.insert(kept.end(), groups_.begin() + s.begin, groups_.begin() + s.end);
        }
        return kept;
    }

  private:
    bool OnStudyLayer(const Span& s) const { return layers_.count(UpperAscii(Value(groups_, s, 8))) > 0; }

    // The blocks named with the prefix that hold something on the study's layers.
    void FindStudyBlocks() {
        // An empty prefix would match the start of every name, and any block with something on the
        // study's layers would be taken out.
        if (prefix_.empty()) return;
        std::string section, block;
        for (const Span& s : objects_) {
            const std::string type = Type(groups_, s);
            if (type == "SECTION") section = Value(groups_, s, 2);
            if (section != "BLOCKS") continue;
            if (type == "BLOCK") {
                const std::string name = UpperAscii(Value(groups_, s, 2));
                // Matches at position 0 only: the prefix "AB" takes "AB12" but not "CAB1". The
                // name alone does not condemn a block: it must also hold an object on a study
                // layer.
                block = name.rfind(prefix_, 0) == 0 ? name : std::string();
            } else if (type == "ENDBLK") {
                block.clear();
            } else if (!block.empty() && OnStudyLayer(s)) {
                blocks_.insert(block);
            }
        }
    }

    const std::vector<DxfGroup>& groups_;
    std::vector<Span> objects_;
    std::string prefix_;
    std::set<std::string> layers_;
    std::set<std::string> blocks_;  // upper case
};

}  // namespace

// The new list is complete before it replaces the old one, which the Eraser reads until then.
ErasedCounts EraseStudyGroups(std::vector<DxfGroup>& groups, const StudyOutput& study) {
    ErasedCounts counts;
    groups = Eraser(groups, study).Kept(counts);
    return counts;
}

std::string GroupsText(const std::vector<DxfGroup>& groups) {
    std::string text;
    for (const DxfGroup& g : groups) text += std::to_string(g.code) + "\n" + g.value + "\n";
    return text;
}

std::string ErasedMessage(const ErasedCounts& erased, const StudyOutput& study) {
    std::string layers;
    // The test for the first name comes before the test for the last, so a single layer gets no
    // separator. Three layers read "A, B and C".
    for (std::size_t i = 0; i < study.layers.size(); ++i)
        layers += (i == 0 ? "" : i + 1 == study.layers.size() ? " and " : ", ") + study.layers[i];
    std::string message = "--replace: erased " + std::to_string(erased.entities) +
                          (erased.entities == 1 ? " entity" : " entities") + " of an earlier run on the " +
                          (study.layers.size() == 1 ? "layer " : "layers ") + layers;
    if (erased.blocks > 0)
        message += ", and " + std::to_string(erased.blocks) +
                   (erased.blocks == 1 ? " block definition " : " block definitions ") + study.blockPrefix +
                   "... with their references";
    return message;
}

}  // namespace umbrant::cli
