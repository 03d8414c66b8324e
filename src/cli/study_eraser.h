// --replace: what an earlier run of a study drew into a drawing, taken out of the drawing's file
// before the study runs again, so that the output holds one set.
#pragma once

#include <string>
#include <vector>

#include "dxf/dxf_reader.h"

namespace umbrant::cli {

// What a study draws: the layers of its entities and the prefix of its numbered blocks.
struct StudyOutput {
    std::vector<std::string> layers;
    std::string blockPrefix;  // empty: the study makes no blocks
};

struct ErasedCounts {
    long long entities = 0;  // model-space entities (a polyline with its vertices counts once)
    long long blocks = 0;    // block definitions
};

// Takes out of the file's groups the model-space entities on the study's layers (letter case
// ignored), the block definitions named with the study's prefix that hold an entity on one of its
// layers, their block records and every reference to them (with its attributes). Groups of other
// sections pass unchanged.
ErasedCounts EraseStudyGroups(std::vector<DxfGroup>& groups, const StudyOutput& study);

// The groups as ASCII DXF text, a line for the code and a line for the value.
std::string GroupsText(const std::vector<DxfGroup>& groups);

// The message that tells what --replace erased: "--replace: erased 24 entities of an earlier run on
// the layer UMBRANT_JIKOKU" (and the block definitions, when there were any).
std::string ErasedMessage(const ErasedCounts& erased, const StudyOutput& study);

}  // namespace umbrant::cli
