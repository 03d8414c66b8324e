// The deemed boundary lines without a host: the site outline offset outward by 5 m and 10 m, convex
// corners rounded on arcs around the site's corners, concave corners cut where the offsets cross.
#pragma once

#include <span>
#include <vector>

#include "base/run_control.h"
#include "base/study_status.h"
#include "geometry/line_ent.h"
#include "geometry/vector.h"
#include "outline/outline.h"

namespace umbrant {

// The lines lie i × kBoundaryStepMm outside the site for i = 1 and 2.
inline constexpr double kBoundaryStepMm = 5000;

// A vertex of a light-weight polyline: a plan point, and the bulge of the segment that starts here.
struct BoundaryVertex : PlanVec {
    double bulge = 0;
};

// One deemed boundary line: a closed polyline at the given distance outside the site.
struct BoundaryOffset {
    double distance = 0;
    std::vector<BoundaryVertex> vertices;
};

struct BoundaryBuild {
    bool traced = false;                  // a closed site outline was found
    bool otherFiguresIgnored = false;     // the selection held further separate figures (not used)
    std::vector<TLineEnt> outline;        // the traced site outline (counter-clockwise chain)
    std::vector<BoundaryOffset> offsets;  // distance 5000 then 10000
};

// Builds the site outline from the site's plan segments (TraceSiteOutline, outline/outline.h) and
// offsets it at 5000 and 10000. Two segments or fewer: nothing is traced. Only the outline with the
// leftmost vertex gets lines; otherFiguresIgnored tells whether the selection held more.
BoundaryBuild MakeKyoukaisen(std::vector<TLineEnt> siteSegs);

// The offset of one traced counter-clockwise chain at distance d = distanceMm: a closed polyline that keeps
// the distance d from the site everywhere (the outer boundary of the site swept by a disc of radius d). Each
// segment's offset is joined to the next one's where they cross (a concave corner) or by an arc of radius d
// around the site corner (a convex corner); the first vertex is the end of the first segment's offset, and
// the closing polyline segment runs along that offset. Where offsets of a short edge miss each other or the
// line meets a distant part of itself (a narrow inlet), the pieces that come closer than d to the site are
// cut away. Fewer than 3 segments: no vertices.
BoundaryOffset OffsetOutline(std::span<const TLineEnt> chain, double distanceMm);

// The words of a site from which no closed outline could be traced.
inline constexpr const char* kBoundaryFailedMessage = "みなし境界線の作成に失敗しました.";

// A boundary run: the site's plan segments.
struct BoundaryInput {
    std::vector<TLineEnt> siteSegs;
};
struct BoundaryResult : StudyOutcome {
    BoundaryBuild build;
};
// The deemed boundary lines of a site. Two segments or fewer give nothing (done, nothing traced);
// three or more from which no closed outline can be traced are refused with
// kBoundaryFailedMessage.
BoundaryResult ComputeBoundary(const BoundaryInput& input, RunControl& run);

}  // namespace umbrant
