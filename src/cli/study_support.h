// What the study subcommands share: the building acquisition, the picture's title block and the
// pieces of the JSON output.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cad/memory/svg_writer.h"
#include "cli/drawing_session.h"
#include "cli/json.h"
#include "cli/options.h"
#include "geometry/building.h"

namespace umbrant::cli {

// "36°00′00″" as the window's latitude fields read.
std::string LatitudeText(const LatitudeDms& l);

// The title block's line naming the latitude (and the listed place it came from).
std::pair<std::string, std::string> LatitudeLine(const SolarOptions& solar);
// "latitude":[deg,min,sec] and, for a listed place, "city".
void WriteLatitude(JsonWriter& w, const SolarOptions& solar);

// "冬至  winter solstice" and the like.
std::string SeasonText(Season season);

// The picture's title block: the study, the drawing's file name, the lines given before, then of
// the options the command has the date (season), the times, the measurement plane and north, the
// walls a flat plan was stood up to (--height), then the lines given after.
SvgTitleBlock TitleBlock(std::string title, const SessionOptions& session, const OptionSet& options,
                         std::vector<std::pair<std::string, std::string>> before = {},
                         const std::vector<std::pair<std::string, std::string>>& after = {});

// What a study reads a building from, for the refusals.
inline constexpr const char* kBuildingKinds =
    "a building is read from lines, arcs, circles, ellipses and polylines, and block references are not "
    "exploded";
// The refusal of a selection that gave nothing to read: "nothing selected on ..." when the layers
// hold nothing, else "no WHAT among the entities on ... (KINDS); READFROM".
// A study's refusal as the command line says it: the command's name, the message, and for a
// selection that lies flat in one plane (a plan drawn without heights) how --height stands it up.
UsageError Refused(DrawingSession& session, const Refusal& refusal, const BuildingModel& model);

UsageError NothingToRead(DrawingSession& session, const std::string& what, const std::string& readFrom);

// Acquires the building from the session's selection exactly as "取得" does; UsageError when the
// selection holds no building edges.
BuildingModel Acquire(DrawingSession& session);

// Whether the points are given one by one (the option `point`, X,Y then `fields`) rather than
// taken from the marks of a layer (--marks; the options exclude each other); UsageError naming the
// command when neither is given. `what` names the points in that message.
bool PointsGivenOneByOne(const OptionSet& options, Opt point, const std::string& command,
                         const std::string& what, const std::string& fields);

// The circles of the layer, each named by a text of the layer beside it, selected as the user
// would select point marks; UsageError when the layer is missing or has no circle. `what` names
// the points in that message.
std::vector<TTempPoint> MarkPoints(DrawingSession& session, const std::string& layer,
                                   const std::string& what);

// "block" and "placed": the numbered block the study drew into and what became of it. "placed" is
// "exploded" (placed, then exploded into its entities and the definition deleted: the drawing holds
// the entities only), "block reference" (placed and kept as a reference to the block) or "none".
void WritePlacement(JsonWriter& w, const std::string& blockName, bool placed, bool keptAsReference);

void WriteSelection(JsonWriter& w, const SessionOptions& o);
void WriteXY(JsonWriter& w, const TAcadPoint& p);
// The key "holes" of a level: the indexes, in the level's list of lines, of the lines that go round a
// hole of a region (the ground inside them does not reach the level). Written only when there is one,
// so the level of a region without holes reads as it always has.
void WriteHoles(JsonWriter& w, const std::vector<bool>& holes);

}  // namespace umbrant::cli
