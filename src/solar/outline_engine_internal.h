// The outline engine's working lists and steps, opened for the tests that check each step on its
// own. Program code uses the builds of outline_engine.h only.
#pragma once

#include "solar/outline_engine.h"

namespace umbrant {

class OutlineEngineInternals : public OutlineEngine {
  public:
    using OutlineEngine::MinCorner;
    using OutlineEngine::OutlineSegs;
    using OutlineEngine::StartVertex;
    using OutlineEngine::TempPoints;
    using OutlineEngine::TraceFrom;
    using OutlineEngine::WorkSegs;

    using OutlineEngine::FindMinCorner;
    using OutlineEngine::FindStartVertex;
    using OutlineEngine::JoinCollinearRuns;
    using OutlineEngine::MergeCollinearEdges;
    using OutlineEngine::PointInOutline;
    using OutlineEngine::PrepareGraph;
    using OutlineEngine::RemoveDanglingEdges;
    using OutlineEngine::RemoveDuplicateEdges;
    using OutlineEngine::RemoveEnclosedEdges;
    using OutlineEngine::RemoveOpenPieces;
    using OutlineEngine::RemoveOppositePairs;
    using OutlineEngine::RemoveTracedOutline;
    using OutlineEngine::SortPointsByDistance;
    using OutlineEngine::SplitEdgesAtCrossings;
    using OutlineEngine::TraceFromLowerLeft;
    using OutlineEngine::TraceOutline;
    using OutlineEngine::TurnAngle;
};

}  // namespace umbrant
